// The fit window's data sets driven as a person does: files written by the writers loaded through the
// window's readers, the data-set menu and its editors, Delete and Replace, the weights, the data table,
// the data-reduction hand-over and the reload of a stored setup at opening.
#include "data/synthetic_patterns.h"
#include "datasets/datasets_test_files.h"
#include "fit/cellpol.h"
#include "fit/datasets/fli_io.h"
#include "fit/datasets/int_io.h"
#include "fit/datasets/savefile.h"
#include "fit/datasets/weights.h"
#include "fit/viewdata.h"
#include "fit_fixture.h"
#include "fit_test_host.h"
#include "message_boxes.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_cellpol.h"
#include "ui_fit_window.h"
#include "ui_viewdata.h"
#include "widget_test_support.h"

#include "model/hkl.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "widgets/customplotzoom.h"
#include "widgets/file_question.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds n polarimetry records that differ in reflection, axes, polarisation and time, so that a
// mix-up of records shows. The reflection index runs h fastest and then l, with k = 1 + seed:
// record 5 of seed 0 is (2 1 1), record 5 of seed 1 is (2 2 1). Sets of different seeds therefore
// share no reflection.
Dataset snpSet(int n, int seed)
{
    // Pin walks through these four directions, and Pout does the same shifted by seed. With seed 0
    // both are equal in each record; with seed 1 record 0 goes in along x and comes out along y.
    static const Eigen::Vector3d axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
    Dataset set;
    for (int i = 0; i < n; ++i) {
        Rawdata r;
        // Hundreds are set aside for the seed, so run numbers of two seeds stay apart as long as n
        // is at most 100.
        r.numor = 1000 + seed * 100 + i;
        r.h = i % 3;
        r.k = 1 + seed;
        r.l = i / 3;
        r.temperature = 1.5;
        r.Pin = axes[i % 4];
        r.Pout = axes[(i + seed) % 4];
        // Steps of 0.1 from -0.3 to 0.3, repeating after seven records: both signs occur, and the
        // size stays below 1.
        r.pol = 0.1 * (i % 7) - 0.3;
        // The damaged-file test looks for the text 0.0100 in the written file and spoils it.
        // Another value here would leave that file undamaged.
        r.dpol = 0.01;
        r.R = 1.2;
        r.dR = 0.02;
        // The minute is the record's index, which gives rising times one minute apart. QTime
        // accepts minutes up to 59, so this holds for n up to 60.
        r.measured = QDateTime(QDate(2024, 3, 5), QTime(14, 7, i), Qt::LocalTime).toSecsSinceEpoch();
        set.push_back(r);
    }
    return set;
}

// Builds the n intensity records (0 1 2), (1 1 2), ... at one wavelength. All reflections differ,
// so a test that wants duplicates has to set them itself.
Dataset intSet(int n, double lambda)
{
    Dataset set;
    for (int i = 0; i < n; ++i) {
        Rawdata r;
        r.h = i;
        r.k = 1;
        r.l = 2;
        // The intensity carries the index, so a test can tell which record survived a deletion:
        // 101 is the record that was built second.
        r.I = 100 + i;
        // Must stay positive: the loader refuses a file in which an intensity has an uncertainty
        // of zero or less.
        r.dI = 3;
        r.wavelength = lambda;
        set.push_back(r);
    }
    return set;
}

// Dialogs raised while `run` runs: message boxes are recorded ("title: text") and answered with their
// default button; input dialogs and file questions take the next answer of `answers` (an empty answer
// cancels).
QStringList drive(const std::function<void()>& run, QStringList answers = {})
{
    // Collects each dialog in the order it appears, whatever its kind. Tests compare the whole
    // list, so an unexpected extra box fails them too.
    QStringList shown;
    // Answers are used up front to back by file questions and input dialogs alike. Once they run
    // out an empty string comes back, which counts as a cancel, so a forgotten answer can't leave
    // a dialog waiting.
    auto next = [&answers] { return answers.isEmpty() ? QString() : answers.takeFirst(); };
    // The file question is a static member of the window class and outlives this call. The current
    // handler is kept here and put back after the run, so the next test doesn't inherit a lambda
    // with references to dead locals.
    const auto before = Fit_window::fileQuestion.askFileName;
    Fit_window::fileQuestion.askFileName = [&](const QString& caption, const QString&, const QString&, bool) {
        shown << QStringLiteral("file dialog: ") + caption;
        return next();
    };
    // Held in a named variable so that it lives until the function returns; an unnamed temporary
    // would be destroyed at the end of this statement, before the run starts.
    const WhenShown<QInputDialog> input([&](QInputDialog& in) {
        shown << QStringLiteral("input: ") + in.windowTitle();
        const QString a = next();
        if (a.isEmpty()) {
            in.reject();
        } else {
            if (in.inputMode() == QInputDialog::DoubleInput)
                in.setDoubleValue(a.toDouble());
            else
                in.setTextValue(a);
            in.accept();
        }
    });
    // The run itself happens inside this call, after the handlers for file questions and input
    // dialogs are in place.
    boxesAnswered(run, [&shown](QMessageBox& box) {
        shown << box.windowTitle() + QStringLiteral(": ") + box.text();
        // A box without a default button is recorded but not clicked here.
        if (box.defaultButton()) box.defaultButton()->click();
    });
    Fit_window::fileQuestion.askFileName = before;
    // The activations the dialogs left behind are delivered while their windows still exist.
    QApplication::processEvents();
    return shown;
}

// Fixture around one host and its fit window. Most tests begin with open(); those that need a
// prepared host (stored files, a changed star) fill `main` and `fit` themselves. The helpers write
// files into a temporary directory, load them through the window's readers and drive its menus,
// with all dialogs answered by drive(). TearDown copes with both ways of starting.
struct FitDataTest : ::testing::Test
{
    // Owns the host. It may still be empty in TearDown when a test stopped early, hence the check
    // there.
    std::unique_ptr<FitTestHost> main;
    // Not owned. It dangles once the window has been closed and its deferred deletion delivered,
    // so a test that reopens the window must assign it again.
    FitWindowUnderTest* fit = nullptr;
    // Each test gets its own directory, which is removed with the fixture, so equal file names in
    // two tests don't meet.
    QTemporaryDir dir;

    // Settings are cleared before the host exists, so that nothing remembered from an earlier test
    // reaches the window. ASSERT macros need a function that returns void, and a failure there
    // leaves this function and not the calling test.
    void open()
    {
        clearTestSettings();
        main = fitfixture::host(false);
        fit = fitfixture::openFit(*main);
        ASSERT_NE(fit, nullptr);
    }
    // The order matters: close the window and answer its questions, let the deletions it asked for
    // happen, and then destroy the host the window was opened from.
    void TearDown() override
    {
        if (main && main->fitWindow) fitfixture::answering([this] { main->fitWindow->close(); });
        // No event loop runs between tests, so deleteLater() requests would stay pending. Sending
        // them here destroys the objects while the host still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
    }
    // Writes the bytes into the test's directory and returns the full path. EXPECT is used because
    // an ASSERT can't stand in a function that returns a value; after a failed write the path
    // still comes back and the load that follows reports the trouble.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QString why;
        EXPECT_TRUE(datasets::saveBytes(path, bytes, &why)) << why.toStdString();
        return path;
    }
    // Goes through the program's own writer, so the loading tests cover writer and reader as a
    // pair. Tests of damaged input write their bytes by hand with file().
    QString fliFile(const QString& name, const Dataset& set)
    {
        QByteArray bytes;
        EXPECT_TRUE(datasets::writeFliSnp(set, bytes).ok);
        return file(name, bytes);
    }
    // No phase is given to the writer here. The test with satellite reflections calls writeInt
    // itself, because its records carry propagation-vector codes that refer to a phase's star.
    QString intFile(const QString& name, const Dataset& set)
    {
        QByteArray bytes;
        EXPECT_TRUE(datasets::writeInt(set, nullptr, bytes).ok);
        return file(name, bytes);
    }
    // Returns what loadfli reports and drops the texts of the boxes. A test that checks a message
    // calls loadfli inside its own drive().
    bool loadFli(const QString& path)
    {
        bool ok = false;
        drive([&] { ok = fit->loadfli(path, 0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, -1); });
        return ok;
    }
    // The counterpart for intensity files: the dialogs are answered and their texts dropped, and
    // the result of loadint is what counts.
    bool loadInt(const QString& path)
    {
        bool ok = false;
        drive([&] { ok = fit->loadint(path, false, QString(), 1.0, false, -1); });
        return ok;
    }
    // Opens the list's data-set menu and triggers the entry `text`; the dialogs are driven.
    QStringList menuEntry(QListWidget* list, const QString& text, const QStringList& answers = {})
    {
        // Emitting the signal stands in for the right click. The tests choose the set beforehand
        // with setCurrentRow(), as the entries act on the current row.
        emit list->customContextMenuRequested(QPoint(4, 4));
        // A dialog closes the popup, which then deletes itself.
        QPointer<QMenu> menu = list->findChildren<QMenu*>().value(list->findChildren<QMenu*>().size() - 1);
        // With no menu among the children, the index above is -1 and QList::value() gives a null
        // pointer. The marker text makes a comparison of the returned list fail with a readable
        // reason.
        if (!menu) return {QStringLiteral("no menu")};
        QAction* action = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == text) action = a;
        // A missing entry is reported by its text instead of being skipped silently, so a renamed
        // menu entry is easy to spot.
        QStringList shown = action ? drive([action] { action->trigger(); }, answers)
                                   : QStringList{QStringLiteral("no entry ") + text};
        // The QPointer is null if the popup has deleted itself already, and deleting null does
        // nothing. Otherwise the menu has to go, or the next lookup of the last QMenu child could
        // find an old one.
        delete menu.data();
        return shown;
    }
    // Reads the entries without triggering one. An empty result means that no menu was made, which
    // is how the tests check a list without sets.
    QStringList menuTexts(QListWidget* list)
    {
        emit list->customContextMenuRequested(QPoint(4, 4));
        QStringList texts;
        const auto menus = list->findChildren<QMenu*>();
        if (menus.isEmpty()) return texts;
        for (QAction* a : menus.last()->actions())
            texts << a->text();
        // Removed at once, so that a later call finds a freshly made menu and not this one.
        delete menus.last();
        return texts;
    }
    Ui::Fit_window* ui() const { return fit->ui; }
};

// Loads 6 and 9 records and follows them through everything that depends on the sets: the lists,
// the record count, the weights, the stored setup and the controls.
TEST_F(FitDataTest, PolarimetryFilesBecomeRowsWithEqualWeightsAndTheSnpMode)
{
    open();
    ASSERT_TRUE(loadFli(fliFile(QStringLiteral("run1.fli"), snpSet(6, 0))));
    ASSERT_TRUE(loadFli(fliFile(QStringLiteral("run2.fli"), snpSet(9, 1))));
    ASSERT_EQ(fit->fliData.size(), 2u);
    // The count runs over all sets: 6 + 9.
    EXPECT_EQ(fit->fliRecordCount, 15);
    EXPECT_EQ(ui()->loadedFlis->count(), 2);
    // One entry more than there are sets. Entry 0 stands before them, so set s is found at entry s
    // + 1, as the comparison of entry 1 with row 0 below shows.
    EXPECT_EQ(ui()->plotData_fli->count(), 3);
    // Two sets share the weight equally, hence 0.5. The character 0x212b is the angstrom sign,
    // written as a code so that the source file's encoding plays no part.
    EXPECT_EQ(ui()->loadedFlis->item(1)->text(),
              QStringLiteral("run2.fli (1.2 ") + QChar(0x212b) + QStringLiteral(", p0 = 1, cell = 1, [0 0 1]||z, weight = 0.5)"));
    EXPECT_EQ(ui()->plotData_fli->itemText(1), ui()->loadedFlis->item(0)->text());
    for (std::size_t s = 0; s < 2; ++s)
        for (const Rawdata& r : fit->fliData[s]) {
            EXPECT_EQ(r.datasetIndex, int(s));
            EXPECT_DOUBLE_EQ(r.weight, 0.5);
            // snpSet() sets no wavelength, yet the loaded records must carry 1.2.
            EXPECT_DOUBLE_EQ(r.wavelength, 1.2);
        }
    EXPECT_FALSE(fit->flippingRatioMode);
    // The fit setup names both files with their settings.
    ASSERT_EQ(fit->session->setup().fliFiles.size(), 2u);
    // The single file name of the setup is the path of the first set, next to the full list of
    // files.
    EXPECT_EQ(fit->session->setup().fliFile, fit->fliData[0].front().path);
    EXPECT_DOUBLE_EQ(fit->session->setup().fliFiles[1].weight, 0.5);
    EXPECT_FALSE(ui()->apply->isHidden());
    EXPECT_TRUE(ui()->viewfli->isEnabled());
    EXPECT_TRUE(ui()->weightPolar->isEnabled());
    // Polarimetry is the one kind of data loaded, so it takes the whole weight.
    EXPECT_DOUBLE_EQ(ui()->weightPolar->value(), 1.0);
    EXPECT_EQ(ui()->label_weightPolar->text(), QStringLiteral("weight SNP:"));
    // The distinct reflections of the last file, in order of appearance.
    EXPECT_EQ(ui()->cellhkl->count(), 9);
    EXPECT_EQ(ui()->cellhkl->itemText(0), QStringLiteral("(0 2 0)"));
    // The polarimetry menu offers the cell efficiency.
    EXPECT_EQ(menuTexts(ui()->loadedFlis),
              (QStringList{"Delete", "Replace", "Change wavelength", "Change polarization", "Change cell efficiency",
                           "Change orientation", "Change weight"}));
}

// A refused file must leave the window as it was. Three refusals are tried: an unreadable number,
// a file without records, and flipping ratios offered while polarimetry is loaded.
TEST_F(FitDataTest, DamagedAndMixedFilesAreRefusedWithTheirLineAndChangeNothing)
{
    open();
    const QString good = fliFile(QStringLiteral("good.fli"), snpSet(4, 0));
    QByteArray bytes;
    ASSERT_TRUE(datasets::readBytes(good, bytes, nullptr));
    // A copy is spoilt and the good bytes stay on disk, because the good file is loaded further
    // down.
    QByteArray damaged = bytes;
    damaged.replace("0.0100", "0.0x00");
    const QString bad = file(QStringLiteral("bad.fli"), damaged);
    QStringList shown = drive([&] { fit->loadfli(bad, 0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, -1); });
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Error: "))) << shown[0].toStdString();
    // The first record is on the first line, and its uncertainty is already unreadable, so the
    // reader has to stop there.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("line 1"))) << shown[0].toStdString();
    EXPECT_TRUE(fit->fliData.empty());
    EXPECT_EQ(ui()->loadedFlis->count(), 0);
    // Comments only: no record, no set.
    shown = drive([&] { fit->loadfli(file("empty.fli", "! nothing\n"), 0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, -1); });
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(fit->fliData.empty());
    // Flipping ratios next to polarimetry sets.
    ASSERT_TRUE(loadFli(good));
    // One record is enough: the refusal rests on the kind "FR" meeting the loaded polarimetry set,
    // and the set count afterwards must still be 1.
    std::vector<Rawdata*> fr{new Rawdata};
    fr[0]->R = 1.3;
    shown = drive([&] { fit->setcoltoint(QStringLiteral("FR"), dir.filePath("fr.int"), fr); });
    EXPECT_EQ(shown, QStringList{QStringLiteral("Warning: SNP and FR files cannot be mixed!")});
    EXPECT_EQ(fit->fliData.size(), 1u);
}

// The messages are compared as a whole. That catches a path that is named twice, a second box for
// the same fault, and a wrong line number.
TEST_F(FitDataTest, AZeroUncertaintyRefusesTheFileOnceNamingFileAndLine)
{
    open();
    const QByteArray snp = "1 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n";
    const QString fli = file(QStringLiteral("zero.fli"), snp + "2 0 1 0 05/03/24 14:08:09 1.5 +z +z 0.5 0 3.0 0.1\n");
    QStringList shown = drive([&] { fit->loadfli(fli, 0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, -1); });
    EXPECT_EQ(shown, QStringList{QStringLiteral("Error: ") + fli +
                                 QStringLiteral(": line 2: the uncertainty 0 of the polarisation is not positive")});
    EXPECT_TRUE(fit->fliData.empty());
    EXPECT_EQ(ui()->loadedFlis->count(), 0);
    const QString in = file(QStringLiteral("negative.int"), "T\n(f)\n 0.84 0 0\n1 0 0 10 0.5\n0 1 1 20 -2\n");
    shown = drive([&] { fit->loadint(in, false, QString(), 1.0, false, -1); });
    EXPECT_EQ(shown, QStringList{QStringLiteral("Error: ") + in +
                                 QStringLiteral(": line 5: the uncertainty -2 of the intensity is not positive")});
    EXPECT_TRUE(fit->intData.empty());
    // A file that is not there: its path, then the reason, once.
    const QString gone = dir.filePath(QStringLiteral("gone.fli"));
    shown = drive([&] { fit->loadfli(gone, 0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, -1); });
    // Only the beginning of the text is compared, up to the colon; the reason that follows isn't
    // fixed by this test.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Error: Could not open file ") + gone + QStringLiteral(": ")))
        << shown[0].toStdString();
}

// Three sets of 3, 4 and 5 records, so that each change of the record count tells which set went.
// The editors are tried on the middle set, and then that set is deleted.
TEST_F(FitDataTest, IntensitySetsDeleteAndRenumberAndTheEditorsWriteEverySetRecord)
{
    open();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loadInt(intFile(QStringLiteral("xray_run%1.int").arg(i), intSet(3 + i, 0.84))));
    ASSERT_EQ(fit->intData.size(), 3u);
    EXPECT_EQ(fit->intRecordCount, 12);
    // The equal share of three sets is 1/3; the row shows it rounded to three digits, while the
    // records keep the full value, as the check with 1e-12 below shows.
    EXPECT_TRUE(ui()->loadedInts->item(2)->text().endsWith(QStringLiteral("weight = 0.333)")));
    // The file name begins with xray, yet the source is neutron: it isn't taken from the name.
    EXPECT_TRUE(ui()->loadedInts->item(0)->text().startsWith(QStringLiteral("xray_run0.int (neutron, 0.84 ")));
    // Change source toggles the field, whatever the file is called.
    ui()->loadedInts->setCurrentRow(1);
    menuEntry(ui()->loadedInts, QStringLiteral("Change source"));
    for (const Rawdata& r : fit->intData[1])
        EXPECT_EQ(r.source, QStringLiteral("xray"));
    EXPECT_TRUE(ui()->loadedInts->item(1)->text().contains(QStringLiteral("(xray, ")));
    // A wavelength typed; a Cancel changes nothing.
    menuEntry(ui()->loadedInts, QStringLiteral("Change wavelength"), {QStringLiteral("2.5")});
    for (const Rawdata& r : fit->intData[1])
        EXPECT_DOUBLE_EQ(r.wavelength, 2.5);
    // A wavelength of 0 is none: refused with what the set keeps.
    EXPECT_EQ(menuEntry(ui()->loadedInts, QStringLiteral("Change wavelength"), {QStringLiteral("0")}),
              (QStringList{QStringLiteral("input: Change wavelength"),
                           QStringLiteral("Warning: A wavelength must be positive: the set keeps 2.5 ") + QChar(0x212b) +
                               QStringLiteral(".")}));
    for (const Rawdata& r : fit->intData[1])
        EXPECT_DOUBLE_EQ(r.wavelength, 2.5);
    menuEntry(ui()->loadedInts, QStringLiteral("Change weight"), {QString()});
    // The empty answer cancelled the dialog, so the equal share from loading is still there.
    EXPECT_NEAR(fit->intData[1].front().weight, 1.0 / 3, 1e-12);
    // Deleting the middle set renumbers the sets behind it.
    fit->setupChanged = false;
    menuEntry(ui()->loadedInts, QStringLiteral("Delete"));
    ASSERT_EQ(fit->intData.size(), 2u);
    // The middle set had 4 records: 12 - 4 = 8.
    EXPECT_EQ(fit->intRecordCount, 8);
    // Two sets and the leading entry.
    EXPECT_EQ(ui()->plotData_int->count(), 3);
    EXPECT_EQ(ui()->loadedInts->count(), 2);
    // The set that was third is now in row 1, and the loop below checks that its records carry
    // that new index.
    EXPECT_TRUE(ui()->loadedInts->item(1)->text().startsWith(QStringLiteral("xray_run2.int")));
    for (std::size_t s = 0; s < 2; ++s)
        for (const Rawdata& r : fit->intData[s])
            EXPECT_EQ(r.datasetIndex, int(s));
    // The flag was cleared just before the deletion, so it is the deletion that set it and not the
    // loads or edits before.
    EXPECT_TRUE(fit->setupChanged);
    EXPECT_EQ(menuTexts(ui()->loadedInts),
              (QStringList{"Delete", "Replace", "Change source", "Change wavelength", "Change weight"}));
}

// The current row is set once and both replacements act on it: first with a file that is refused,
// then with a good one. Record counts differ from file to file, so an old set can be told from a
// new one.
TEST_F(FitDataTest, ReplaceReadsFirstAndKeepsTheSetWhenTheNewFileIsRefused)
{
    open();
    ASSERT_TRUE(loadInt(intFile(QStringLiteral("a.int"), intSet(4, 0.84))));
    ASSERT_TRUE(loadInt(intFile(QStringLiteral("b.int"), intSet(2, 0.84))));
    // The record line has two numbers where h, k, l, an intensity and its uncertainty are needed.
    const QString broken = file(QStringLiteral("broken.int"), "TITLE x\n(3i5,2F12.2,i5)\n  0.8400\n 1 2\n");
    ui()->loadedInts->setCurrentRow(0);
    QStringList shown = menuEntry(ui()->loadedInts, QStringLiteral("Replace"), {broken});
    ASSERT_EQ(fit->intData[0].size(), 4u) << shown.join('|').toStdString();
    // Still 4 + 2 records. Removing the old set before reading the new file would leave 2 here.
    EXPECT_EQ(fit->intRecordCount, 6);
    EXPECT_TRUE(shown.join('|').contains(QStringLiteral("Error: "))) << shown.join('|').toStdString();
    // A good file takes the set's row, its weight and index.
    const QString fresh = intFile(QStringLiteral("c.int"), intSet(5, 1.1));
    menuEntry(ui()->loadedInts, QStringLiteral("Replace"), {fresh});
    ASSERT_EQ(fit->intData[0].size(), 5u);
    // Five new records replace the four old ones, next to the two of the other set: 5 + 2.
    EXPECT_EQ(fit->intRecordCount, 7);
    EXPECT_EQ(ui()->loadedInts->count(), 2);
    EXPECT_TRUE(ui()->loadedInts->item(0)->text().startsWith(QStringLiteral("c.int (neutron, 1.1 ")));
    // Two sets at equal shares before, and the new file takes over the same 0.5.
    EXPECT_DOUBLE_EQ(fit->intData[0].front().weight, 0.5);
    EXPECT_EQ(fit->intData[0].front().datasetIndex, 0);
}

// The orientation entry takes either three numbers (an axis) or nine (a matrix). The test tries a
// wrong count, a singular matrix, a good matrix and an axis, then the sign rule between
// polarisation and cell efficiency, and at last removes the set.
TEST_F(FitDataTest, OrientationCellEfficiencyAndPolarisationEditors)
{
    open();
    ASSERT_TRUE(loadFli(fliFile(QStringLiteral("run.fli"), snpSet(3, 0))));
    QListWidget* list = ui()->loadedFlis;
    const Eigen::Vector3d axis = fit->fliData[0].front().verticalAxis;
    // Two numbers are neither an axis nor a matrix. The list shows both steps: the input dialog,
    // then the warning.
    EXPECT_EQ(menuEntry(list, QStringLiteral("Change orientation"), {QStringLiteral("1 2")}),
              (QStringList{"input: Change orientation", "Warning: Wrong input!"}));
    EXPECT_EQ(fit->fliData[0].front().verticalAxis, axis);
    // A singular matrix is refused; a proper one gives a unit axis.
    const QStringList singular = menuEntry(list, QStringLiteral("Change orientation"), {QStringLiteral("1 0 0 0 1 0 0 0 0")});
    EXPECT_EQ(singular.size(), 2);
    // A tolerance of 0 asks for exact zeros, so even a partly stored matrix would be noticed.
    EXPECT_TRUE(fit->fliData[0].front().UBmatrix.isZero(0));
    // The determinant is 0.2 * 0.2 * 0.1 = 0.004, so this matrix can be inverted, while the one
    // before had a zero on the diagonal. The vertical axis has to come out with length 1 though
    // the matrix isn't normalised.
    menuEntry(list, QStringLiteral("Change orientation"), {QStringLiteral("0.2 0 0 0 0.2 0 0 0 0.1")});
    for (const Rawdata& r : fit->fliData[0]) {
        EXPECT_NEAR(r.verticalAxis.norm(), 1.0, 1e-12);
        EXPECT_DOUBLE_EQ(r.UBmatrix(2, 2), 0.1);
    }
    menuEntry(list, QStringLiteral("Change orientation"), {QStringLiteral("0 0 0")});
    // A zero axis is accepted, and giving an axis clears the matrix typed before, so the two never
    // describe different orientations.
    EXPECT_TRUE(fit->fliData[0].front().verticalAxis.isZero(0));
    EXPECT_TRUE(fit->fliData[0].front().UBmatrix.isZero(0));
    // A negative p0 makes the typed efficiency negative; p0 = 0 stores 0.
    menuEntry(list, QStringLiteral("Change polarization"), {QStringLiteral("-0.9")});
    // This has to come after the polarisation: the typed 0.8 is stored as -0.8 because p0 is
    // already -0.9.
    menuEntry(list, QStringLiteral("Change cell efficiency"), {QStringLiteral("0.8")});
    for (const Rawdata& r : fit->fliData[0]) {
        EXPECT_DOUBLE_EQ(r.polarization, -0.9);
        EXPECT_DOUBLE_EQ(r.cellEfficiency, -0.8);
    }
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("p0 = -0.9, cell = -0.8, [0 0 0]||z")))
        << list->item(0)->text().toStdString();
    // Deleting the only set switches the polarisation controls off.
    menuEntry(list, QStringLiteral("Delete"));
    EXPECT_TRUE(fit->fliData.empty());
    EXPECT_FALSE(ui()->weightPolar->isEnabled());
    EXPECT_TRUE(ui()->apply->isHidden());
    EXPECT_FALSE(ui()->viewfli->isEnabled());
    // An empty list offers no menu.
    EXPECT_TRUE(menuTexts(list).isEmpty());
}

// Follows the three weights and the point that shows them. In the triangle the height is the
// polarimetry weight times kHeight, and the distance along the base is the pattern weight plus
// half the polarimetry weight. The intensity corner therefore lies at the origin.
TEST_F(FitDataTest, WeightsBalanceWhenTypedAndFollowTheTriangle)
{
    open();
    CustomPlotZoom* tri = ui()->fitTriangle;
    // The weight point is the last graph of the triangle; graph 0 carries the fill whose colour is
    // checked at the end.
    QCPGraph* marker = tri->graph(tri->graphCount() - 1);
    EXPECT_TRUE(marker->data()->isEmpty());
    ASSERT_TRUE(loadInt(intFile(QStringLiteral("a.int"), intSet(3, 0.84))));
    ASSERT_EQ(marker->data()->size(), 1);
    // Intensities alone have weight 1, which is the corner at x = 0.
    EXPECT_DOUBLE_EQ(marker->data()->begin()->key, 0.0);
    EXPECT_DOUBLE_EQ(ui()->weightInts->value(), 1.0);
    // Only intensities: a drag does nothing.
    fit->modifyWeight(0.5, 0.5);
    EXPECT_DOUBLE_EQ(ui()->weightInts->value(), 1.0);
    ASSERT_TRUE(loadFli(fliFile(QStringLiteral("b.fli"), snpSet(3, 0))));
    ui()->weightPolar->setValue(0.3);
    // With no patterns loaded the two weights add up to 1, so typing 0.3 for one makes the other
    // 0.7. The next lines try it in the other direction.
    EXPECT_NEAR(ui()->weightInts->value(), 0.7, 1e-9);
    ui()->weightInts->setValue(0.25);
    EXPECT_NEAR(ui()->weightPolar->value(), 0.75, 1e-9);
    // For a polarimetry weight of 0.75 the point stands at three quarters of the triangle's
    // height, about 0.65.
    EXPECT_NEAR(marker->data()->begin()->value, 0.75 * weights::kHeight, 1e-9);
    // A drag on the left edge: projected onto it.
    fit->modifyWeight(0.5, weights::kHeight);
    // The position (0.5, kHeight) is the upper corner, where polarimetry has the full weight. The
    // tolerance leaves room for the rounding of the weight fields.
    EXPECT_NEAR(ui()->weightPolar->value(), 1.0, 1e-3);
    EXPECT_NEAR(ui()->weightInts->value(), 0.0, 1e-3);
    // The last set of every kind gone: no point, a white triangle.
    ui()->loadedInts->setCurrentRow(0);
    menuEntry(ui()->loadedInts, QStringLiteral("Delete"));
    // When the intensities are gone, polarimetry is the last kind left and must hold the full
    // weight.
    EXPECT_NEAR(ui()->weightPolar->value(), 1.0, 1e-9);
    menuEntry(ui()->loadedFlis, QStringLiteral("Delete"));
    EXPECT_TRUE(marker->data()->isEmpty());
    EXPECT_EQ(tri->graph(0)->brush().color(), QColor(255, 255, 255, 50));
    // Without data there is nothing to fit.
    EXPECT_FALSE(ui()->fitButton->isEnabled());
}

// Records can also arrive from the data-reduction window as a list of pointers and a kind, "INT"
// or "FR". The test checks which list each kind ends up in, what is filled in on the way, and
// which load button it frees.
TEST_F(FitDataTest, TheDataReductionHandOverAddsSetsAndEnablesItsButton)
{
    open();
    std::vector<Rawdata*> reduced;
    for (int i = 0; i < 3; ++i) {
        // The records are made on the heap because the hand-over takes raw pointers.
        auto* r = new Rawdata;
        r->h = i;
        r->I = 10;
        r->dI = 1;
        r->wavelength = 0.9;
        reduced.push_back(r);
    }
    drive([&] { fit->setcoltoint(QStringLiteral("INT"), dir.filePath("scan.col"), reduced); });
    ASSERT_EQ(fit->intData.size(), 1u);
    // The records came without path and source: the path is taken from the name handed over, and
    // the source reads neutron.
    EXPECT_EQ(fit->intData[0].front().path, dir.filePath("scan.col"));
    EXPECT_EQ(fit->intData[0].front().source, QStringLiteral("neutron"));
    std::vector<Rawdata*> ratios{new Rawdata, new Rawdata};
    ratios[0]->R = ratios[1]->R = 1.4;
    drive([&] { fit->setcoltoint(QStringLiteral("FR"), dir.filePath("ratios.fli"), ratios); });
    ASSERT_EQ(fit->fliData.size(), 1u);
    // Ratios into an empty polarimetry list switch the mode instead of being refused. The label
    // and the menu follow it, and the menu no longer offers the cell efficiency.
    EXPECT_TRUE(fit->flippingRatioMode);
    EXPECT_EQ(ui()->label_weightPolar->text(), QStringLiteral("weight FR:"));
    EXPECT_EQ(menuTexts(ui()->loadedFlis),
              (QStringList{"Delete", "Replace", "Change wavelength", "Change polarization", "Change orientation",
                           "Change weight"}));
    // An empty hand-over makes no set.
    const QStringList shown = drive([&] { fit->setcoltoint(QStringLiteral("INT"), dir.filePath("none.col"), {}); });
    // One message is shown, and the set count stays at 1, so no empty set gets into the list.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(fit->intData.size(), 1u);
    // Both buttons are disabled first, so that each call shows which one it enables: "INT" frees
    // loadcol and leaves loadfli alone, "FR" frees loadfli.
    ui()->loadcol->setEnabled(false);
    ui()->loadfli->setEnabled(false);
    fit->enableLoadButton(QStringLiteral("INT"));
    EXPECT_TRUE(ui()->loadcol->isEnabled());
    EXPECT_FALSE(ui()->loadfli->isEnabled());
    fit->enableLoadButton(QStringLiteral("FR"));
    EXPECT_TRUE(ui()->loadfli->isEnabled());
    // Without a data-reduction window an integration file is refused with a message.
    const auto factory = Fit_window::dataReductionFactory;
    // The factory is a static member shared by all windows. It is put back before the check below,
    // so a failure there can't leave later tests without it.
    Fit_window::dataReductionFactory = nullptr;
    const QStringList col = drive([&] { fit->loadcol(file("x.col", "    1    1    0    0  100.0  5.0\n")); });
    Fit_window::dataReductionFactory = factory;
    EXPECT_EQ(col.size(), 1);
}

// The table is a second view on the set's records, so each deletion is checked in both the table
// and the window's data. The duplicate made here tells the two kinds of deletion apart.
TEST_F(FitDataTest, TheDataTableListsRecordsAndDeletesThemFromTheSet)
{
    open();
    std::vector<Rawdata*> set;
    for (const Rawdata& r : intSet(4, 0.84))
        set.push_back(new Rawdata(r));
    // With k and l equal throughout, copying h makes records 0 and 2 the same reflection (0 1 2),
    // though their intensities are 100 and 102.
    set[2]->h = set[0]->h; // rows 0 and 2 are the same reflection
    // One record gets a run number, so the tooltip can be checked both with a number and without
    // one.
    set[1]->numor = 77;
    drive([&] { fit->setcoltoint(QStringLiteral("INT"), dir.filePath("a.col"), set); });
    ASSERT_EQ(fit->intData.size(), 1u);
    fit->on_viewint_clicked();
    auto* view = qobject_cast<ViewData*>(fit->viewDataWindow.data());
    ASSERT_NE(view, nullptr);
    QTableWidget* t = view->ui->table;
    ASSERT_EQ(t->rowCount(), 4);
    ASSERT_EQ(t->columnCount(), 5);
    EXPECT_EQ(t->horizontalHeaderItem(3)->text(), QStringLiteral("I"));
    EXPECT_EQ(t->item(1, 3)->toolTip(), QStringLiteral("Numor: 77"));
    EXPECT_TRUE(t->item(0, 3)->toolTip().isEmpty());
    fit->setupChanged = false;
    // The deletion acts on the row of the last right click on the header, so the signal has to
    // come first. Two pixels below the row's upper edge is inside row 2.
    emit t->verticalHeader()->customContextMenuRequested(QPoint(4, t->rowViewportPosition(2) + 2));
    // Removes all records of the clicked reflection, not just the clicked row: rows 0 and 2 go, 1
    // and 3 stay.
    view->delete_alldata(true);
    EXPECT_EQ(t->rowCount(), 2);
    ASSERT_EQ(fit->intData[0].size(), 2u);
    EXPECT_EQ(fit->intRecordCount, 2);
    EXPECT_TRUE(fit->setupChanged);
    // The record that was in row 1 has moved to the front.
    EXPECT_DOUBLE_EQ(fit->intData[0][0].I, 101);
    // A set keeps its last record.
    emit t->verticalHeader()->customContextMenuRequested(QPoint(4, t->rowViewportPosition(0) + 2));
    // Removes the single record that was clicked and leaves one in the set.
    view->delete_data(true);
    EXPECT_EQ(fit->intData[0].size(), 1u);
    const QStringList shown = drive([&] { view->delete_data(true); });
    // One box is the refusal; the size after it shows that the last record stayed.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(fit->intData[0].size(), 1u);
    // Deleting the set closes its viewer.
    view->show();
    menuEntry(ui()->loadedInts, QStringLiteral("Delete"));
    EXPECT_FALSE(view->isVisible());
}

// The host's stored lists are replaced by two intensity entries, of which just one has a file
// behind it. The window must load that one, report the other, and give both back on accept, so
// that a file missing for a while isn't lost from the setup.
TEST_F(FitDataTest, OpeningReloadsStoredSetsAndKeepsThoseNotFound)
{
    clearTestSettings();
    // The host has to be filled before the window opens, because the reload happens at opening;
    // hence no open() here.
    main = fitfixture::host(true);
    // The lists hold raw pointers, so the records are deleted before clear(), which would drop the
    // pointers alone.
    for (Rawdata* r : main->fliFiles)
        delete r;
    main->fliFiles.clear();
    main->fliFile.clear();
    for (Rawdata* r : main->intFiles)
        delete r;
    main->intFiles.clear();
    const QString there = [this] {
        QByteArray bytes;
        datasets::writeInt(intSet(3, 0.84), nullptr, bytes);
        return file(QStringLiteral("there.int"), bytes);
    }();
    const QString gone = dir.filePath(QStringLiteral("gone.int"));
    for (const QString& p : {there, gone}) {
        auto* r = new Rawdata;
        r->path = p;
        // Source and weight differ from what a plain load gives (neutron, and 1 for a single set),
        // so finding them afterwards proves that they came from the stored entry.
        r->source = QStringLiteral("xray");
        r->weight = 0.25;
        main->intFiles.push_back(r);
    }
    main->intFile = there;
    QStringList shown;
    fit = fitfixture::openFit(*main, &shown);
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(fit->intData.size(), 1u);
    EXPECT_EQ(fit->intData[0].front().source, QStringLiteral("xray"));
    // The stored 0.25 stays although this is the one set loaded; a fresh equal share would be 1.
    EXPECT_DOUBLE_EQ(fit->intData[0].front().weight, 0.25);
    // The reason for the failure must appear once for the missing file, not again when the closing
    // warning lists it.
    EXPECT_EQ(shown.filter(QStringLiteral("Error: Could not open file ") + gone + QStringLiteral(": ")).size(), 1)
        << shown.join('|').toStdString();
    // After the failed read the window asks for the file with a dialog. It wasn't given one, so
    // the entry ends up among the unloaded files.
    EXPECT_TRUE(shown.contains(QStringLiteral("file dialog: Open int file")));
    const QStringList warned = shown.filter(QStringLiteral("Warning: These data files were not loaded"));
    ASSERT_EQ(warned.size(), 1);
    EXPECT_TRUE(warned[0].endsWith(gone));
    EXPECT_EQ(fit->unloadedDataFiles, QStringList{gone});
    // An accept hands the skipped one back unchanged, in its place.
    fitfixture::answering([this] { fit->acceptResults(); });
    ASSERT_EQ(main->intFiles.size(), 2u);
    // The order of the stored list is kept: the loaded file first and the skipped one after it.
    EXPECT_EQ(main->intFiles[0]->path, there);
    EXPECT_EQ(main->intFiles[1]->path, gone);
    EXPECT_EQ(main->intFiles[1]->source, QStringLiteral("xray"));
    EXPECT_DOUBLE_EQ(main->intFiles[1]->weight, 0.25);
}

// Four raw run files become one set, the repeated (1 1 0) runs give the decay of the helium cell,
// and the correction adds a second, merged set. The numbers of the runs are made from a known
// decay, so the fitted parameters can be checked at the end.
TEST_F(FitDataTest, RawRunsAreListedWeightedAndCorrectedIntoAMergedSet)
{
    open();
    // Three calibration runs of (1 1 0) with +z in and out two hours apart, polarisations on the decay
    // pHe0 = 0.7, t1 = 100 h at 1.2 A, and one run of (2 0 0) between them.
    struct Run
    {
        int numor;
        double h, k;
        const char* time;
        // The two values of each run add up to 1000, so the raw polarisation is their difference
        // over 1000. It falls from 0.5009 through 0.4927 to 0.4846 for the three calibration runs.
        double up, down;
    } runs[] = {{11, 1, 1, "10:00:00", 750.4546, 249.5454},
                {12, 1, 1, "12:00:00", 746.3494, 253.6506},
                {13, 2, 0, "13:00:00", 600, 400},
                {14, 1, 1, "14:00:00", 742.2825, 257.7175}};
    QStringList files;
    for (const Run& r : runs) {
        dstest::RawRun run = dstest::simpleRun(2, r.up, r.down, 0);
        run.numor = r.numor;
        run.h = r.h;
        run.k = r.k;
        run.time = QString::fromLatin1(r.time);
        // The files are kept in run order, and files[2] is the (2 0 0) run that the merged set is
        // checked against later.
        files << file(QString::number(r.numor), dstest::rawRunFile(run));
    }
    bool ok = false;
    drive([&] { ok = fit->loadRawRuns(files); });
    ASSERT_TRUE(ok);
    // The runs don't become a set each: four files make one set with a record per file.
    ASSERT_EQ(fit->fliData.size(), 1u);
    const Dataset& set = fit->fliData[0];
    ASSERT_EQ(set.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(set[std::size_t(i)].path, files[i]);
        EXPECT_DOUBLE_EQ(set[std::size_t(i)].wavelength, 1.2);
        EXPECT_DOUBLE_EQ(set[std::size_t(i)].polarization, 1.0);
    }
    // (750.4546 - 249.5454) / 1000 = 0.5009.
    EXPECT_NEAR(set[0].pol, 0.5009, 1e-4);
    EXPECT_EQ(ui()->loadedFlis->count(), 1);
    // The row is named after the first run's file.
    EXPECT_TRUE(ui()->loadedFlis->item(0)->text().startsWith(QStringLiteral("11 (1.2 ")));
    EXPECT_TRUE(ui()->weightPolar->isEnabled());
    EXPECT_TRUE(ui()->apply->isEnabled());
    // Four records but two different reflections, (1 1 0) and (2 0 0).
    EXPECT_EQ(ui()->cellhkl->count(), 2);
    // The three choosers together pick the calibration runs: the reflection and the directions of
    // the incoming and outgoing polarisation. Run 13 doesn't match and so takes no part in the
    // decay fit.
    ui()->cellhkl->setCurrentText(QStringLiteral("(1 1 0)"));
    ui()->cellhkl_pi->setCurrentText(QStringLiteral("+z"));
    ui()->cellhkl_pf->setCurrentText(QStringLiteral("+z"));
    // Cancelling the target changes nothing.
    drive([this] { fit->on_apply_clicked(); }, {QString()});
    EXPECT_EQ(fit->fliData.size(), 1u);
    EXPECT_TRUE(fit->he3Cells[0].empty());
    const QStringList shown = drive([this] { fit->on_apply_clicked(); }, {QStringLiteral("0.9")});
    EXPECT_EQ(shown, QStringList{QStringLiteral("input: He3 efficiency correction")}) << shown.join('|').toStdString();
    // The raw runs are at hand: one merged record per matrix element, as a listed, weighted set.
    ASSERT_EQ(fit->fliData.size(), 2u);
    ASSERT_EQ(fit->he3Cells[0].size(), 1u);
    // Runs 11, 12 and 14 merge into one record, and run 13 stays alone.
    EXPECT_EQ(fit->fliData[1].size(), 2u);
    EXPECT_EQ(ui()->loadedFlis->count(), 2);
    // The measured set is kept beside the merged one: 4 + 2 records.
    EXPECT_EQ(fit->fliRecordCount, 6);
    for (const Rawdata& m : fit->fliData[1]) {
        EXPECT_DOUBLE_EQ(m.wavelength, 1.2);
        // The typed 0.9 is in the merged records, while the raw ones were loaded with 1.
        EXPECT_DOUBLE_EQ(m.polarization, 0.9);
        EXPECT_DOUBLE_EQ(m.weight, 0.5);
        EXPECT_TRUE(m.timeDependentEfficiency);
        EXPECT_EQ(m.datasetIndex, 1);
    }
    // The second merged record is the (2 0 0) one, and it names the file of its own run and not
    // the first file of the set.
    EXPECT_EQ(fit->fliData[1][1].path, files[2]);
    EXPECT_TRUE(ui()->loadedFlis->item(1)->text().contains(QStringLiteral("cell = f(t)")));
    EXPECT_FALSE(ui()->apply->isEnabled());
    // The cell viewer of the measured set: its calibration points and the fitted decay.
    ui()->loadedFlis->setCurrentRow(0);
    // The cells belong to the measured set, so its row has to be selected before the viewer can be
    // opened.
    ASSERT_TRUE(ui()->viewcell->isEnabled());
    fit->on_viewcell_clicked();
    auto* cells = qobject_cast<CellPol*>(fit->cellPolWindow.data());
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->ui->cellnum->count(), 1);
    EXPECT_EQ(cells->ui->cellnum->itemText(0), QStringLiteral("Cell 1"));
    CustomPlotZoom* plot = cells->ui->cellplot;
    // One point for each (1 1 0) run.
    EXPECT_EQ(plot->graph(0)->data()->size(), 3);
    ASSERT_EQ(plot->graph(1)->data()->size(), 101);
    // The calibration runs span four hours, from 10:00 to 14:00, and the axis goes 5 % beyond
    // that, to 4.2.
    EXPECT_NEAR(plot->xAxis->range().upper, 1.05 * 4, 1e-9);
    EXPECT_DOUBLE_EQ(plot->yAxis->range().upper, 1.05);
    // The curve is the cell's fitted efficiency.
    const He3Cell& cell = fit->he3Cells[0][0];
    EXPECT_NEAR(cell.decayParameters(0), 0.7, 1e-3);
    EXPECT_NEAR(cell.decayParameters(1), 100, 1);
    // The 101 points divide 4.2 hours into 100 steps, so point 50 lies at 2.1 hours, which is 2 *
    // 3600 + 360 seconds after the start.
    EXPECT_NEAR(plot->graph(1)->data()->at(50)->value, cell.efficiency(1.2, cell.startTime + 2 * 3600 + 360), 1e-6);
    EXPECT_TRUE(cells->infoText->text().contains(QStringLiteral("p_He,0 = ")));
    // Raw runs cannot be read again from one file: the stored setup names no set of them.
    EXPECT_TRUE(fit->session->setup().fliFiles.empty());
}

// A round trip through the window: load, save the selected set under a new name, load that file as
// a second set and compare both. Afterwards two switches that act on the selected set or on each
// other are tried.
TEST_F(FitDataTest, TheSelectedSetsAreSavedAndReadBackThroughTheWindow)
{
    open();
    const Dataset snp = snpSet(5, 0);
    ASSERT_TRUE(loadFli(fliFile(QStringLiteral("run.fli"), snp)));
    ASSERT_TRUE(loadInt(intFile(QStringLiteral("run.int"), intSet(4, 0.84))));
    const QString fliOut = dir.filePath(QStringLiteral("out.fli")), intOut = dir.filePath(QStringLiteral("out.int"));
    // The list holds the file dialog alone, so it also shows that saving raised no message.
    EXPECT_EQ(drive([this] { fit->on_savefli_clicked(); }, {fliOut}), QStringList{"file dialog: Save fli-file..."});
    EXPECT_EQ(drive([this] { fit->on_saveint_clicked(); }, {intOut}), QStringList{"file dialog: Save int-file..."});
    ASSERT_TRUE(loadFli(fliOut));
    ASSERT_TRUE(loadInt(intOut));
    ASSERT_EQ(fit->fliData.size(), 2u);
    ASSERT_EQ(fit->fliData[1].size(), snp.size());
    for (std::size_t i = 0; i < snp.size(); ++i) {
        // Both sides have been through a file once or twice, so values that the writer rounds are
        // already rounded in the first set, and an exact comparison is fair.
        const Rawdata &a = fit->fliData[0][i], &b = fit->fliData[1][i];
        EXPECT_EQ(b.hklVector(), a.hklVector());
        EXPECT_EQ(b.Pin, a.Pin);
        EXPECT_EQ(b.Pout, a.Pout);
        EXPECT_DOUBLE_EQ(b.pol, a.pol);
        EXPECT_EQ(b.measured, a.measured);
    }
    ASSERT_EQ(fit->intData.size(), 2u);
    EXPECT_EQ(fit->intData[1].size(), 4u);
    EXPECT_DOUBLE_EQ(fit->intData[1][3].I, fit->intData[0][3].I);
    EXPECT_DOUBLE_EQ(fit->intData[1].front().wavelength, 0.84);
    // The pure-magnetic flag of the selected set; the efficiency switch locks the merging.
    ui()->loadedInts->setCurrentRow(0);
    ui()->puremag->click();
    // The flag goes to the selected set; the other one must not change with it.
    EXPECT_TRUE(fit->intData[0].front().purelyMagnetic);
    EXPECT_FALSE(fit->intData[1].front().purelyMagnetic);
    // Checked beforehand, so that the click below has something to undo: it must both clear the
    // box and lock it.
    ui()->mergerep->setChecked(true);
    ui()->useeff->click();
    EXPECT_FALSE(ui()->mergerep->isChecked());
    EXPECT_FALSE(ui()->mergerep->isEnabled());
    ui()->useeff->click();
    // The second click unlocks the box; whether it is checked again isn't tested.
    EXPECT_TRUE(ui()->mergerep->isEnabled());
}

// Links between patterns are stored as indices into the pattern list, so a deletion has to shift
// them or drop them. The test checks that, and then empties the list to see the controls that need
// a pattern go off.
TEST_F(FitDataTest, DeletingAPatternRenumbersTheLinksAndTheLastOneTakesItsWidgetsAlong)
{
    open();
    // Two patterns as the pattern panel lists them, the second linked to the first, a third to both.
    for (int i = 0; i < 3; ++i) {
        auto p = std::make_unique<PowderPattern>(10, 20, 0.5);
        p->file = dir.filePath(QStringLiteral("p%1.dat").arg(i));
        // The session takes over the pattern. The three widgets are filled by hand in the same
        // order, since row and pattern index have to agree for the menu to act on the right one.
        fit->session->addPattern(std::move(p));
        ui()->loadedPatterns->addItem(QStringLiteral("p%1.dat").arg(i));
        ui()->patternFileName->addItem(QStringLiteral("p%1.dat").arg(i));
        ui()->plotData_powder->addItem(QStringLiteral("p%1.dat").arg(i));
    }
    // The third pattern takes its zero from pattern 0 and its scale from pattern 1, so deleting
    // pattern 0 touches both links in different ways.
    fit->session->patterns()[2]->patternConstraints = {{"zero", 0}, {"scale", 1}};
    // Patterns put straight into the session leave the weight field as it was, so it is enabled
    // here; otherwise finding it disabled at the end would prove nothing.
    ui()->weightPatterns->setMaximum(1.0);
    ui()->weightPatterns->setEnabled(true);
    fit->visiblePlotData(0, 0, 3);
    ui()->loadedPatterns->setCurrentRow(0);
    EXPECT_EQ(menuTexts(ui()->loadedPatterns), (QStringList{"Delete", "Replace", "Change weight"}));
    menuEntry(ui()->loadedPatterns, QStringLiteral("Change weight"), {QStringLiteral("0.25")});
    // The typed weight goes to the pattern as well as to the row's text.
    EXPECT_DOUBLE_EQ(fit->session->patterns()[0]->weight, 0.25);
    EXPECT_EQ(ui()->loadedPatterns->item(0)->text(), QStringLiteral("p0.dat (weight = 0.25)"));
    menuEntry(ui()->loadedPatterns, QStringLiteral("Delete"));
    ASSERT_EQ(fit->session->patterns().size(), 2u);
    // The old third pattern is now number 1. Its zero link pointed at the deleted pattern and is
    // gone; its scale link pointed at pattern 1, which has become 0.
    EXPECT_EQ(fit->session->patterns()[1]->patternConstraints, (QMap<QString, int>{{"scale", 0}}));
    EXPECT_EQ(ui()->loadedPatterns->count(), 2);
    EXPECT_EQ(ui()->patternFileName->count(), 2);
    EXPECT_EQ(ui()->plotData_powder->count(), 2);
    // Row 0 is chosen again before each deletion because the list is shorter each time.
    for (int left = 2; left > 0; --left) {
        ui()->loadedPatterns->setCurrentRow(0);
        menuEntry(ui()->loadedPatterns, QStringLiteral("Delete"));
    }
    EXPECT_TRUE(fit->session->patterns().empty());
    EXPECT_FALSE(ui()->weightPatterns->isEnabled());
    EXPECT_FALSE(ui()->fitButton->isEnabled());
    QCPGraph* marker = ui()->fitTriangle->graph(ui()->fitTriangle->graphCount() - 1);
    EXPECT_TRUE(marker->data()->isEmpty());
}

// Delivers a mouse event at once, without the event queue, so its effect can be checked on the
// next line. `button` is the one that changed and `held` those down afterwards: a press has the
// left button in both, a move has no changed button, and a release has none held.
void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Uses real mouse events, so the search for the point under the cursor, the grab and the mapping
// from pixels to coordinates are covered too, which a call to modifyWeight() would skip.
TEST_F(FitDataTest, DraggingTheTrianglePointSetsTheThreeWeights)
{
    open();
    ASSERT_TRUE(loadInt(intFile(QStringLiteral("a.int"), intSet(3, 0.84))));
    ASSERT_TRUE(loadFli(fliFile(QStringLiteral("b.fli"), snpSet(3, 0))));
    ui()->weightPatterns->setMaximum(1.0); // the third kind available, as a loaded pattern makes it
    // The window must be shown and laid out, and the plot drawn, before coordinates can be turned
    // into pixels; until then the axes have no final size.
    fit->show();
    ui()->tabWidget->setCurrentWidget(ui()->tab_fit);
    QApplication::processEvents();
    CustomPlotZoom* tri = ui()->fitTriangle;
    tri->replot();
    QCPGraph* marker = tri->graph(tri->graphCount() - 1);
    // The event positions are whole pixels, so the target is rounded here. point() turns that
    // pixel back into coordinates, and the expected values are worked out from it and not from the
    // ideal target.
    auto pixel = [&](double x, double y) {
        return QPoint(int(std::lround(marker->keyAxis()->coordToPixel(x))),
                      int(std::lround(marker->valueAxis()->coordToPixel(y))));
    };
    auto point = [&](QPoint px) {
        return QPointF(marker->keyAxis()->pixelToCoord(px.x()), marker->valueAxis()->pixelToCoord(px.y()));
    };
    auto markerPixel = [&] { return pixel(marker->data()->begin()->key, marker->data()->begin()->value); };
    // Drags from the point to each target, checked against the barycentric rule for the point Q it
    // should land on: P = y / (sqrt(3)/2), W = x - P / 2, I = 1 - P - W.
    struct Case
    {
        QPointF target;
        // The second target lies below the base and is brought up to it with its x unchanged:
        // (0.3, -0.1) becomes (0.3, 0), which gives P = 0, W = 0.3 and I = 0.7.
        bool onTarget; // Q is the target itself (inside, away from the medians); else onto the base
    } cases[] = {{{0.35, 0.3}, true}, {{0.3, -0.1}, false}, {{0.62, 0.15}, true}};
    for (const Case& c : cases) {
        // Each drag starts where the last one ended, so the start is read from the marker anew.
        const QPoint from = markerPixel(), to = pixel(c.target.x(), c.target.y());
        sendMouse(tri, QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton); // the hover finds the point
        // The open hand shows that the hover found the point. Without it the press below would
        // grab nothing and the checks would fail for a less clear reason.
        ASSERT_EQ(tri->cursor().shape(), Qt::OpenHandCursor);
        sendMouse(tri, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // A stop halfway makes the drag consist of several moves, as a real one does. The result
        // must depend on the last position alone.
        sendMouse(tri, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        sendMouse(tri, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        sendMouse(tri, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        const QPointF p = point(to);
        const QPointF q = c.onTarget ? p : QPointF(p.x(), 0.0);
        EXPECT_NEAR(marker->data()->begin()->key, q.x(), 1e-12);
        EXPECT_NEAR(marker->data()->begin()->value, q.y(), 1e-12);
        // For the first target (0.35, 0.3) this gives about P = 0.346, W = 0.177 and I = 0.477.
        const double P = q.y() / weights::kHeight, W = q.x() - 0.5 * P, I = 1 - P - W;
        EXPECT_NEAR(ui()->weightPolar->value(), P, 5e-4) << c.target.x();
        EXPECT_NEAR(ui()->weightPatterns->value(), W, 5e-4) << c.target.x();
        EXPECT_NEAR(ui()->weightInts->value(), I, 5e-4) << c.target.x();
        // Each field may be off by 5e-4 from rounding, so the sum of three may be off by 1.5e-3.
        EXPECT_NEAR(ui()->weightPolar->value() + ui()->weightInts->value() + ui()->weightPatterns->value(), 1.0,
                    1.5e-3);
    }
    // Moving with the button held but without grabbing the point changes nothing.
    const double before = ui()->weightInts->value();
    // The last drag left the point near (0.62, 0.15), so this position is far enough away for the
    // press to miss it.
    const QPoint away = pixel(0.1, 0.05);
    sendMouse(tri, QEvent::MouseMove, away, Qt::NoButton, Qt::NoButton);
    sendMouse(tri, QEvent::MouseButtonPress, away, Qt::LeftButton, Qt::LeftButton);
    sendMouse(tri, QEvent::MouseMove, pixel(0.5, 0.5), Qt::NoButton, Qt::LeftButton);
    sendMouse(tri, QEvent::MouseButtonRelease, pixel(0.5, 0.5), Qt::LeftButton, Qt::NoButton);
    EXPECT_DOUBLE_EQ(ui()->weightInts->value(), before);
}

// The document keeps the three weights an accept hands back: the next opening shows them, not the corner or
// share they would get from the data alone.
TEST_F(FitDataTest, TheThreeWeightsOfAnAcceptComeBackWhenTheWindowOpensAgain)
{
    open();
    ASSERT_TRUE(loadInt(intFile(QStringLiteral("a.int"), intSet(3, 0.84))));
    ASSERT_TRUE(loadFli(fliFile(QStringLiteral("b.fli"), snpSet(3, 0))));
    const QString pattern = dir.filePath(QStringLiteral("c.qvx"));
    ASSERT_TRUE(syntheticpatterns::writeConstantWavelength(pattern));
    // The instrument type is chosen before the file is loaded.
    ui()->instrType->setCurrentIndex(0);
    drive([this] { ui()->loadPatternDat->click(); }, {pattern});
    ASSERT_EQ(fit->session->patterns().size(), 1u);
    fit->modifyWeight(0.62, 0.15); // a point inside the triangle: all three kinds share
    // The order polarimetry, intensities, patterns is also that of the host's fitWeights and of
    // the argument of weights::pointOf(), so one index serves for all three.
    const double set[3] = {ui()->weightPolar->value(), ui()->weightInts->value(), ui()->weightPatterns->value()};
    // Makes sure that the point is well inside. At a corner or on an edge the weights could come
    // back right by accident.
    for (double w : set)
        ASSERT_GT(w, 0.1);
    bool accepted = false;
    drive([&] { accepted = fit->acceptResults(); }); // Accept (its button waits for a fit)
    ASSERT_TRUE(accepted);
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(main->fitWeights[k], set[k]) << k;
    // The single older-style value is the intensity weight in percent, here about 29.
    EXPECT_DOUBLE_EQ(main->fitWeight, 100.0 * set[1]);
    // The deletion of the old window has to be delivered before the new one opens. The host's
    // pointer then reads null, and `fit` is invalid until it is assigned below.
    drive([this] { fit->close(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(main->fitWindow, nullptr);

    QStringList shown;
    fit = fitfixture::openFit(*main, &shown);
    ASSERT_NE(fit, nullptr);
    ASSERT_EQ(fit->fliData.size(), 1u) << shown.join(" | ").toStdString();
    ASSERT_EQ(fit->intData.size(), 1u);
    ASSERT_EQ(fit->session->patterns().size(), 1u);
    // Exact equality: the weights must come back as they were handed over and not be worked out
    // again from the number of sets.
    EXPECT_DOUBLE_EQ(ui()->weightPolar->value(), set[0]);
    EXPECT_DOUBLE_EQ(ui()->weightInts->value(), set[1]);
    EXPECT_DOUBLE_EQ(ui()->weightPatterns->value(), set[2]);
    // The triangle's point stands at them.
    QCPGraph* marker = ui()->fitTriangle->graph(ui()->fitTriangle->graphCount() - 1);
    ASSERT_EQ(marker->data()->size(), 1);
    // The marker's position is derived from the weights: the height is set[0] * kHeight, and the
    // distance along the base is set[2] + set[0] / 2.
    const Eigen::Vector2d q = weights::pointOf({set[0], set[1], set[2]});
    EXPECT_NEAR(marker->data()->begin()->key, q.x(), 1e-12);
    EXPECT_NEAR(marker->data()->begin()->value, q.y(), 1e-12);
    // What the sample file keeps of them is the main window's road (tests/app/main_window/fit_road_test.cpp).
}

// The pattern gets a weight and an excluded region that no file contains. They must outlast a
// refused file, a cancel and a successful replacement, while the points and what is derived from
// them change.
TEST_F(FitDataTest, ReplacingAPatternReadsTheNewFileFirstAndKeepsTheSetup)
{
    open();
    const QString a = dir.filePath(QStringLiteral("a.qvx")), b = dir.filePath(QStringLiteral("b.qvx"));
    ASSERT_TRUE(syntheticpatterns::writeConstantWavelength(a));
    ASSERT_TRUE(syntheticpatterns::write(b, 20.0, 80.0, 0.1, 50.0, {{40, 300, 0.2}}));
    const QString broken = file(QStringLiteral("broken.qvx"), QByteArray("TITLE x\nDATA 2theta counts\nten 20 x\n\x01\x02"));
    ui()->instrType->setCurrentIndex(0);
    drive([this] { ui()->loadPatternDat->click(); }, {a});
    ASSERT_EQ(fit->session->patterns().size(), 1u);
    PowderPattern* p = fit->session->patterns().front();
    p->weight = 0.4;
    // The region lies inside the range of the new file as well, so it can still be applied after
    // the replacement.
    p->excludedRegions = {PowderPattern::Range(30.0, 35.0)};
    const int points = p->x.size();
    ui()->loadedPatterns->setCurrentRow(0);

    // A damaged file: the message, and the pattern as it was.
    QStringList shown = menuEntry(ui()->loadedPatterns, QStringLiteral("Replace"), {broken});
    EXPECT_TRUE(shown.contains(
        QStringLiteral("Error: Wrong file format!\n\nline 3: the first row after the DATA line "
                       "holds no x, counts and sigma")))
        << shown.join(" | ").toStdString();
    EXPECT_EQ(p->file, a);
    // An unchanged number of points shows that the damaged file was read aside and not into this
    // pattern.
    EXPECT_EQ(p->x.size(), points);
    // Cancel changes nothing either.
    menuEntry(ui()->loadedPatterns, QStringLiteral("Replace"), {QString()});
    EXPECT_EQ(p->file, a);

    shown = menuEntry(ui()->loadedPatterns, QStringLiteral("Replace"), {b});
    EXPECT_FALSE(shown.join(" ").contains(QStringLiteral("Error"))) << shown.join(" | ").toStdString();
    ASSERT_EQ(fit->session->patterns().size(), 1u);
    // The pattern object itself is refilled. Pointers to it, such as the one held here, stay
    // valid.
    EXPECT_EQ(fit->session->patterns().front(), p);
    EXPECT_EQ(p->file, b);
    // From 20 to 80 in steps of 0.1: 600 steps and so 601 points.
    EXPECT_EQ(p->x.size(), 601);
    EXPECT_DOUBLE_EQ(p->x.first(), 20.0);
    EXPECT_EQ(p->yVec.size(), 601);
    EXPECT_DOUBLE_EQ(p->weight, 0.4);
    ASSERT_EQ(p->excludedRegions.size(), 1);
    EXPECT_DOUBLE_EQ(p->excludedRegions.front().lower, 30.0);
    // The split at the kept region follows the new points: everything but 30 ... 35 degrees.
    int included = 0;
    for (const QVector<double>& part : p->includedX)
        included += part.size();
    // Five degrees at 0.1 per point take out about 50 points. The tolerance of 2 leaves open
    // whether the points on the two edges count as excluded.
    EXPECT_NEAR(included, 601 - 50, 2);
    // Three widgets name the file, and each has to follow the replacement.
    EXPECT_EQ(ui()->loadedPatterns->item(0)->text(), QStringLiteral("b.qvx (weight = 0.4)"));
    EXPECT_EQ(ui()->patternFileName->itemText(0), QStringLiteral("b.qvx"));
    EXPECT_EQ(ui()->plotData_powder->itemText(0), QStringLiteral("b.qvx"));
    EXPECT_DOUBLE_EQ(ui()->tthMin->value(), 20.0);
    EXPECT_DOUBLE_EQ(ui()->tthMax->value(), 80.0);
}

// Reflections with hand-made calculated parts replace a real fit, so the expected result can be
// worked out in two lines. The test goes through the refusals (no fit, no target window, data
// changed since the fit) and then checks that records and reflections are paired correctly when
// there are several sets.
TEST_F(FitDataTest, TheCorrectedDataSetIsHandedToTheDataReductionWindow)
{
    open();
    ASSERT_TRUE(loadInt(intFile(QStringLiteral("run.int"), intSet(2, 0.84))));
    const Dataset set = fit->intData[0];
    // The fit's reflections of the two records, with their calculated parts.
    std::vector<hkl> reflections;
    const double mu[] = {0.5, 1.0}, Tbar[] = {0.4, 0.3};
    const double IN[] = {80, 60}, IM[] = {20, 0}, CN[] = {5, 2}, CM[] = {1, 0};
    for (std::size_t i = 0; i < 2; ++i) {
        reflections.emplace_back(set[i].h, set[i].k, set[i].l, fit->session->phases(), 1, Eigen::Vector3d(0, 0, 1), 0);
        // The reference holds until the next emplace_back(), which may move the elements, so it is
        // taken anew in each round.
        hkl& r = reflections.back();
        r.nuclearIntensity = IN[i];
        r.magneticIntensity = IM[i];
        r.nuclearIntensityHalf = CN[i];
        r.magneticIntensityHalf = CM[i];
        r.mu = mu[i];
        r.Tbar = Tbar[i];
    }
    struct HandOver
    {
        QString kind, file;
        Dataset records;
    } got;
    // The factory is a static member. Its value is kept in `saved` and put back at the end,
    // because the lambda set below refers to a local of this test.
    auto* const previous = &Fit_window::dataReductionFactory;
    const auto saved = *previous;
    // No real fit has run to offer the button, so it is shown and enabled by hand. The click then
    // reaches the handler, whose own checks are what is tested.
    auto clickCorrected = [this] {
        return drive([this] {
            ui()->viewCorrected->show();
            ui()->viewCorrected->setEnabled(true);
            ui()->viewCorrected->click();
        });
    };
    // No fit yet.
    QStringList shown = clickCorrected();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("run a fit first"))) << shown[0].toStdString();

    // The second argument is the number of polarisation rows that stand before the intensities: 0
    // here, 1 further down.
    fit->keepFitReflections(reflections, 0);
    // Without the data-reduction window the set has nowhere to go: said so.
    Fit_window::dataReductionFactory = nullptr;
    shown = clickCorrected();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Error: ")) && shown[0].contains(QStringLiteral("data-reduction window")))
        << shown[0].toStdString();

    Fit_window::dataReductionFactory = [&got](Fit_window* parent, const QString& kind, const Dataset& records,
                                              const QString& file, bool) -> QWidget* {
        got = {kind, file, records};
        // The window expects a widget back and keeps it, as the check of dataReductionWindow
        // shows. It is parented to the fit window, which deletes it in the end.
        return new QWidget(parent, Qt::Window);
    };
    EXPECT_TRUE(clickCorrected().isEmpty());
    EXPECT_EQ(got.kind, QStringLiteral("INT"));
    EXPECT_EQ(got.file, dir.filePath(QStringLiteral("run_corrected.int")));
    ASSERT_EQ(got.records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Without extinction: I' = (I - C_N - C_M) / A, sigma' = sigma / A, A = exp(-mu Tbar).
        const double A = std::exp(-mu[i] * Tbar[i]);
        // For record 0, A = exp(-0.2) = 0.8187 and (100 - 5 - 1) / A = 114.81. For record 1, A =
        // exp(-0.3) = 0.7408 and (101 - 2 - 0) / A = 133.64.
        EXPECT_NEAR(got.records[i].I, (set[i].I - CN[i] - CM[i]) / A, 1e-9) << i;
        EXPECT_NEAR(got.records[i].dI, set[i].dI / A, 1e-12) << i;
        EXPECT_EQ(got.records[i].hklVector(), set[i].hklVector());
    }
    EXPECT_DOUBLE_EQ(fit->intData[0][0].I, set[0].I); // the set itself is untouched
    // The load button is off after the hand-over; enableLoadButton() is the call that frees it
    // again.
    EXPECT_FALSE(ui()->loadcol->isEnabled());
    EXPECT_NE(fit->dataReductionWindow.data(), nullptr);

    // The data changed after the fit: refused.
    ASSERT_TRUE(loadInt(intFile(QStringLiteral("more.int"), intSet(3, 0.84))));
    // Entry 0 of the chooser isn't a set, so 1 is the first set. Even this unchanged set is
    // refused, since the kept reflections no longer match the data as a whole.
    ui()->plotData_int->setCurrentIndex(1);
    // Cleared so that records left from the successful hand-over can't hide a second one.
    got = {};
    shown = clickCorrected();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("changed since the last fit"))) << shown[0].toStdString();
    EXPECT_TRUE(got.records.empty());
    // A fit over both sets behind one polarisation row: the chooser's second set pairs its record i with
    // reflection 1 + 2 + i.
    std::vector<hkl> both;
    both.push_back(reflections.front()); // the polarisation row
    both.insert(both.end(), reflections.begin(), reflections.end());
    for (const Rawdata& r : fit->intData[1]) {
        both.push_back(reflections.front());
        // The indices have to match the record they are paired with; the calculated parts remain
        // those of the first reflection, which keeps the expected values simple.
        both.back().H = r.h;
        both.back().K = r.k;
        both.back().L = r.l;
    }
    // The list now has six entries: one polarisation row, two for the first set and three for the
    // second.
    fit->keepFitReflections(both, 1);
    ui()->plotData_int->setCurrentIndex(2);
    EXPECT_TRUE(clickCorrected().isEmpty());
    ASSERT_EQ(got.records.size(), 3u);
    EXPECT_EQ(got.file, dir.filePath(QStringLiteral("more_corrected.int")));
    const double A0 = std::exp(-mu[0] * Tbar[0]);
    // Record 2 of the second set has the intensity 102, so the result is (102 - 5 - 1) / 0.8187 =
    // 117.25.
    EXPECT_NEAR(got.records[2].I, (fit->intData[1][2].I - CN[0] - CM[0]) / A0, 1e-9);
    Fit_window::dataReductionFactory = saved;
}

// Switches the mode on and off directly on a loaded polarimetry set. Both directions are checked,
// because each label and control that changes has to find its way back.
TEST_F(FitDataTest, TheReducedModeSwitchDisablesTheSpinFilterControls)
{
    open();
    ASSERT_TRUE(loadFli(fliFile(QStringLiteral("b.fli"), snpSet(3, 0))));
    fit->refineFRs(true);
    EXPECT_TRUE(fit->flippingRatioMode);
    EXPECT_FALSE(ui()->useMPs->isHidden());
    // These controls are to be greyed out but remain in their place, so the loop checks both
    // states.
    for (QWidget* w : std::initializer_list<QWidget*>{ui()->label_correctSpinFilter, ui()->cellhkl, ui()->cellhkl_pi,
                                                      ui()->cellhkl_pf, ui()->apply, ui()->useeff, ui()->mergerep}) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
        // when just the window around it isn't shown.
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    }
    EXPECT_EQ(ui()->label_weightPolar->text(), QStringLiteral("weight FR:"));
    EXPECT_EQ(ui()->label_plotSNP->text(), QStringLiteral("FR:"));
    // The first text of the triangle is its polarisation corner.
    auto corner = [this]() -> QString {
        for (int i = 0; i < ui()->fitTriangle->itemCount(); ++i)
            if (auto* t = qobject_cast<QCPItemText*>(ui()->fitTriangle->item(i))) return t->text();
        return QString();
    };
    EXPECT_EQ(corner(), QStringLiteral("FR"));
    // Checked on purpose: leaving the mode must clear the box as well as hide it, or a hidden
    // option would stay in force.
    ui()->useMPs->setChecked(true);
    fit->refineFRs(false);
    EXPECT_FALSE(fit->flippingRatioMode);
    EXPECT_FALSE(ui()->useMPs->isChecked());
    EXPECT_TRUE(ui()->useMPs->isHidden());
    EXPECT_TRUE(ui()->mergerep->isEnabled());
    EXPECT_EQ(ui()->label_weightPolar->text(), QStringLiteral("weight SNP:"));
    EXPECT_EQ(ui()->label_plotSNP->text(), QStringLiteral("SNP:"));
    EXPECT_EQ(corner(), QStringLiteral("SNP"));
}

// A layout test: with the window at a fixed size, the captions beside the triangle must not be cut
// off.
TEST_F(FitDataTest, TheWeightCaptionsOfTheFitTabAreShownWhole)
{
    open();
    fit->resize(1200, 800);
    // Sizes are final only after the window is shown, the tab is in front and the pending layout
    // events have been handled.
    fit->show();
    ui()->tabWidget->setCurrentWidget(ui()->tab_fit);
    QApplication::processEvents();
    for (QLabel* l : {ui()->label_weightPolar, ui()->label_weightInts, ui()->label_weightPatterns})
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
    // The weights frame keeps at least its 200 pixels beside the triangle.
    EXPECT_GE(ui()->frame_16->width(), 200);
    EXPECT_EQ(ui()->fitTriangle->size(), QSize(200, 173));
}

} // namespace

namespace {

// The point a record's code names in `star`: H, H + k_i (2i+1) or H - k_i (2i+2).
Eigen::Vector3d namedPoint(const Rawdata& r, const std::vector<Eigen::Vector3d>& star)
{
    // Code 0 is a main reflection. A negative code marks a record that fits no arm of the star;
    // its indices then hold the measured point itself, so in both cases they are the answer.
    if (r.kCode <= 0) return r.hklVector();
    // Two codes belong to each arm: 1 and 2 give index 0, 3 and 4 give index 1. Odd codes add the
    // vector and even ones subtract it.
    const Eigen::Vector3d& k = star[std::size_t(r.kCode - 1) / 2];
    // The negated vector is made a Vector3d explicitly, because Eigen's -k is an expression of
    // another type and both branches have to agree.
    return r.hklVector() + (r.kCode % 2 == 1 ? k : Eigen::Vector3d(-k));
}

} // namespace

// Data measured off the star (an intensity list with its propagation-vector column, a polarimetry list
// with fractional indices) is loaded; the model's star changes; the window takes the model up: every
// record names the point it was measured at in the new star, or, where the new star misses it, says so,
// keeps the point, and a fit refuses it; the star put back codes it again.
TEST_F(FitDataTest, TakingUpTheModelCodesTheLoadedSetsAgainstTheNewStar)
{
    clearTestSettings();
    // The star must be in the model before the window opens, since the window works on its own
    // copy of the phases.
    main = fitfixture::host(false);
    const std::vector<Eigen::Vector3d> half = {{0.5, 0, 0}};
    // In a primitive lattice each integer triple is a lattice point, so a main reflection may move
    // by whole indices when a record is coded anew.
    main->phases.front()->centringLetter = QStringLiteral("P");
    main->phases.front()->propagationVectorStar = half;
    fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);

    // Measured at (1 2 3), (3/2 0 0), (3/2 1 0) and (1/2 1 1).
    Dataset ints = intSet(4, 1.2);
    // Together with the indices below: (1 0 0) + k is (3/2 0 0), (2 1 0) - k is (3/2 1 0), and (0
    // 1 1) + k is (1/2 1 1). Main reflection, plus and minus are all covered.
    const int codes[] = {0, 1, 2, 1};
    const Eigen::Vector3d mains[] = {{1, 2, 3}, {1, 0, 0}, {2, 1, 0}, {0, 1, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        ints[i].h = mains[i].x();
        ints[i].k = mains[i].y();
        ints[i].l = mains[i].z();
        ints[i].kCode = codes[i];
    }
    QByteArray bytes;
    // The phase is passed because the codes mean something just in connection with its star, which
    // the file has to describe.
    ASSERT_TRUE(datasets::writeInt(ints, main->phases.front().get(), bytes).ok);
    ASSERT_TRUE(loadInt(file(QStringLiteral("satellites.int"), bytes)));
    Dataset snp = snpSet(3, 0);
    // Polarimetry records hold the measured point directly, as fractional indices; the middle one
    // is a main reflection.
    const Eigen::Vector3d polarised[] = {{1.5, 0, 0}, {2, 2, 0}, {0.5, 1, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        snp[i].h = polarised[i].x();
        snp[i].k = polarised[i].y();
        snp[i].l = polarised[i].z();
    }
    ASSERT_TRUE(loadFli(fliFile(QStringLiteral("satellites.fli"), snp)));
    ASSERT_EQ(fit->intData.size(), 1u);
    ASSERT_EQ(fit->fliData.size(), 1u);
    // Taken from the loaded records and before the star changes. The codes are about to be
    // rewritten, so these points are the fixed reference for all later checks.
    std::vector<Eigen::Vector3d> measured;
    for (const Rawdata& r : fit->intData[0])
        measured.push_back(namedPoint(r, half));
    ASSERT_EQ(measured[2], Eigen::Vector3d(1.5, 1, 0));

    // The model's star changes as an Apply changes it; the window takes the model up from its notice.
    const auto changeStar = [&](const std::vector<Eigen::Vector3d>& star) {
        // The callback changes the host's phase and lists its index as changed. The window's copy
        // isn't touched by this, which is why it must report itself stale afterwards.
        ASSERT_TRUE(main->changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            phases.front()->propagationVectorStar = star;
            changed.push_back(0);
            return true;
        }));
        ASSERT_TRUE(fit->copiesStale());
    };
    const auto takeUp = [&] {
        // The returned list is empty when every record found its place in the new star.
        return drive([&] { QTest::mouseClick(fit->findChild<QPushButton*>("snapshotReload"), Qt::LeftButton); });
    };
    // The old vector is still there, but as the second arm and with the opposite sign. Records
    // that kept their old code would now point along c.
    const std::vector<Eigen::Vector3d> turned = {{0, 0, 0.5}, {-0.5, 0, 0}};
    changeStar(turned);
    EXPECT_TRUE(takeUp().isEmpty());
    EXPECT_FALSE(fit->copiesStale());
    const Dataset& taken = fit->intData[0];
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(taken[i].kCode, 0);
        // Two arms with two signs each make 4 the highest code.
        EXPECT_LE(taken[i].kCode, 4);
        // The main indices must be whole numbers again; the fractional part belongs to the arm.
        EXPECT_EQ(taken[i].hklVector(), taken[i].hklVector().array().round().matrix());
        EXPECT_LT((namedPoint(taken[i], turned) - measured[i]).norm(), 1e-9);
    }
    EXPECT_EQ(taken[0].kCode, 0);
    EXPECT_EQ(taken[1].kCode, 3); // (2 0 0) + (-1/2 0 0): the second arm
    EXPECT_EQ(taken[1].hklVector(), Eigen::Vector3d(2, 0, 0));
    // The polarimetry records keep their indices and take the arm and sign of the new star.
    const Dataset& polar = fit->fliData[0];
    // Arms are counted from zero, so 1 is (-1/2 0 0). The integer reflection (2 2 0) lies on no
    // arm and has -1.
    const int arms[] = {1, -1, 1}, signs[] = {2, 1, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(polar[i].hklVector(), polarised[i]) << i;
        EXPECT_EQ(polar[i].kIndex, arms[i]) << i;
        EXPECT_EQ(polar[i].pmk, signs[i]) << i;
    }

    // A star that misses the half along a: the five records measured there say so and a fit refuses them.
    changeStar({{0, 0, 0.5}});
    const QStringList warned = takeUp();
    // Five records are off the star: three intensities and two polarimetry records. The main
    // reflection of each set remains valid.
    ASSERT_EQ(warned.size(), 1);
    EXPECT_TRUE(warned[0].startsWith(QStringLiteral("Warning: Measured reflections of the loaded data sets on no "
                                                     "propagation vector of the model now: 5.")))
        << warned[0].toStdString();
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(fit->intData[0][i].kCode, -1) << i;
        // For an uncoded record the indices change from the main reflection to the measured point,
        // for example (3/2 0 0). This is what allows it to be coded again later.
        EXPECT_EQ(fit->intData[0][i].hklVector(), measured[i]) << i;
    }
    // Polarimetry records carry the same mark in pmk, and their indices stay as they were.
    EXPECT_EQ(fit->fliData[0][0].pmk, -1);
    EXPECT_EQ(fit->fliData[0][0].hklVector(), polarised[0]);
    const QStringList refused = drive([&] { QTest::mouseClick(ui()->fitButton, Qt::LeftButton); });
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].contains(QStringLiteral("fits no propagation vector"))) << refused[0].toStdString();
    // The fit was refused before it started, so nothing was added that could be undone.
    EXPECT_EQ(fit->fitCount(), 0);

    // The half back: every record names its measured point again.
    changeStar(half);
    EXPECT_TRUE(takeUp().isEmpty());
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_LT((namedPoint(fit->intData[0][i], half) - measured[i]).norm(), 1e-9) << i;
    // The star has a single arm again, so its index is 0.
    EXPECT_EQ(fit->fliData[0][0].kIndex, 0);
    EXPECT_EQ(fit->fliData[0][0].pmk, 2);
}
