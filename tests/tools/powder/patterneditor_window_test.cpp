// The pattern editor driven as a person would: opened on a document's host as the program's launcher
// opens it, patterns written by the test loaded, rows edited, combined, saved, loaded again, mapped over
// temperature, and the window's geometry kept across a restart.
#include "tools/powder/patterneditor_window.h"
#include "ui_patterneditor_window.h"

#include "widgets/customwidgets.h"
#include "app/color_window.h"
#include "app/tool_windows.h"
#include "message_boxes.h"
#include "model/powderpattern.h"
#include "project_host.h"
#include "tools/powder/patterneditor_calc.h"
#include "tools/powder/powder_windows.h"
#include "widgets/theme_notifier.h"
#include "widget_test_support.h"
#include "first_pass.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// A pattern in the plain "x y sigma" format with a temperature line: counts of a Gaussian peak on a
// background, so every point differs.
QString writeXys(const QString& path, double x0, double step, int n, double scale, double temperature)
{
    QFile f(path);
    // The failure shows only as an empty path; the test then finds no pattern loaded.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return QString();
    QTextStream out(&f);
    out << "XYDATA test pattern\n";
    // The loader takes these as Tsamp, Treg and Tset in that order: a temperature of 10 gives 10,
    // 11 and 12. The sorting test depends on Tset being 2 above Tsamp.
    out << "TEMP " << temperature << ' ' << temperature + 1 << ' ' << temperature + 2 << '\n';
    for (int j = 0; j < n; ++j) {
        const double x = x0 + step * j;
        // The peak stands at x = 30 and reaches 1000 times the scale; far from it the counts are
        // 100 times the scale.
        const double y = scale * (100 + 900 * std::exp(-(x - 30) * (x - 30) / 2.0));
        // Three decimals are written, so tests compare with the pattern as loaded and not with
        // this formula.
        out << QString::asprintf("%.3f %.3f %.3f\n", x, y, std::sqrt(y));
    }
    return path;
}

// Each test gets its own folder, host and table of window factories. An editor has the host as its
// parent, so the host deletes any editor still open and the tests need not do so themselves.
class PatternEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings outlive a window and a host, so they are cleared before either exists.
        // Otherwise the geometry stored by an earlier test would shape the next editor.
        clearTestSettings();
        host = std::make_unique<ProjectHost>();
        addPowderWindows(table);
    }
    // As the program's launcher opens an editor: made by the family's factory, shown, raised, activated.
    PatternEditor_window* open()
    {
        // The entry is used without a check, so it must have been registered by addPowderWindows
        // in SetUp.
        QWidget* w = table.find(QStringLiteral("actionPattern_editor"))->make(host.get(), 0);
        w->show();
        w->raise();
        w->activateWindow();
        // The cast is unchecked: it holds as long as the factory under this action name makes a
        // pattern editor.
        return static_cast<PatternEditor_window*>(w);
    }
    // As the settings dialog and the mode shortcut switch: the preferences, then the program's theme.
    void setStylesheet(const QString& colour, bool dark)
    {
        // The preferences change before the announcement, so a listener that reads them from the
        // host finds the new values.
        host->changePreferences([&](App_settings& p) {
            p.themeColor = colour;
            p.darkMode = dark;
        });
        ThemeNotifier::instance().announce(colour, dark);
    }
    // Runs the entry `text` of a header or row menu (searching submenus) on the editor.
    static void choose(QMenu* menu, const QString& text)
    {
        // The search descends into submenus and takes the first entry with this exact text, so a
        // text used twice in one menu reaches only the first.
        for (QAction* a : menu->findChildren<QAction*>())
            if (a->text() == text) {
                // The entry belongs to the menu, so it must run before the menu is deleted. This
                // helper takes over the menu it is given; a caller must not use it afterwards.
                a->trigger();
                delete menu;
                return;
            }
        delete menu;
        // A missing entry marks the test as failed but returns only from this helper; the calling
        // test runs on.
        FAIL() << "no entry " << text.toStdString();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Declared first and so destroyed last: the files are still there while the host and its
    // windows go.
    QTemporaryDir dir;
    std::unique_ptr<ProjectHost> host;
    toolwindows::Factories table;
};

TEST_F(PatternEditor, OpensAsANewWindowOnEachRequest)
{
    PatternEditor_window* first = open();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Pattern editor");
    // The parent owns the window, which is why replacing or ending the host also ends its editors.
    EXPECT_EQ(first->parentWidget(), host.get());
    EXPECT_EQ(table.find(QStringLiteral("actionPattern_editor"))->instances, toolwindows::Instances::NewEach);
    PatternEditor_window* second = open();
    PatternEditor_window* third = open();
    EXPECT_NE(second, first);
    EXPECT_NE(third, second);
    // Each one closed tells its host it is gone.
    third->close();
    first->close();
    // The list follows the order of closing, not of opening; the second editor is still open and
    // must not appear in it.
    EXPECT_EQ(host->forgotten, (std::vector<QWidget*>{third, first}));
    // Empty window: only Load and the create field are usable.
    EXPECT_TRUE(second->ui->loadButton->isEnabled());
    for (QWidget* w : {(QWidget*)second->ui->saveButton, (QWidget*)second->ui->clearButton,
                       (QWidget*)second->ui->exportButton, (QWidget*)second->ui->pushButton,
                       (QWidget*)second->ui->createButton, (QWidget*)second->ui->legendButton})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(second->ui->cellFinderButton->isEnabled());
}

// "Load" asks for the format and then the files; both questions answered as a person would.
TEST_F(PatternEditor, LoadAsksFormatAndFiles)
{
    PatternEditor_window* w = open();
    const QString a = writeXys(path("a.dat"), 10, 0.1, 21, 1.0, 10),
                  b = writeXys(path("b.dat"), 10, 0.1, 21, 1.0, 20);
    QStringList seen;
    // The file question is replaced by a function, so no system file dialog opens; what it was
    // asked is noted for the checks below.
    w->fileQuestion.askFileNames = [&](const QString& caption, const QString& start, const QString& filter) {
        seen << caption + " | " + start + " | " + filter;
        return QStringList{a, b};
    };
    // This has to be in place before the click, because the format question comes up during the
    // click and needs its answer there. The first note in the list then proves that the format is
    // asked before the files.
    const WhenShown<QInputDialog> answer([&](QInputDialog& chooser) {
        seen << chooser.windowTitle() + " | " + chooser.labelText() + " | " + chooser.comboBoxItems().join(";");
        chooser.setTextValue("x y sigma (Ins 10)");
        chooser.accept();
    });
    // Read before loading, since loading moves the start folder to that of the chosen files.
    const QString start = w->opendir;
    w->ui->loadButton->click();
    ASSERT_EQ(seen.size(), 2);
    // The order of the entries matters beyond the wording: the other tests load with format 0 for
    // the program's own files and 1 for "x y sigma", the places of these two in the list.
    EXPECT_EQ(
        seen[0],
        "Load pattern(s) | Format: | Quorvex format;x y sigma (Ins 10);V4H, V6K (Ins 6);V4P, V57 (Ins 3);"
        "free format (Ins 0);DMC, HRPT (Ins 8);GSAS TOF (Ins 12);ISIS TOF (Ins 14)");
    EXPECT_EQ(seen[1], "Load pattern(s) | " + start + " | Pattern files (*)");
    ASSERT_EQ(w->patterns.size(), 2u);
    EXPECT_EQ(w->patterns[0]->file, a);
    EXPECT_EQ(w->patterns[1]->file, b);
    // The folder is kept with its closing slash, so a file name can be appended directly.
    EXPECT_EQ(w->opendir, dir.path() + "/");
    EXPECT_TRUE(w->ui->saveButton->isEnabled());
    EXPECT_TRUE(w->ui->pushButton->isEnabled());
}

// Loading patterns lets events through; a close, Esc or deletion given at its first pass waits until it
// has returned, and the editor goes then with the patterns it held.
TEST_F(PatternEditor, LoadingOutlivesEachEndingGivenAtItsFirstPass)
{
    const QStringList files{writeXys(path("a.dat"), 10, 0.05, 401, 1.0, 10), writeXys(path("b.dat"), 10, 0.05, 401, 2.0, 20),
                            writeXys(path("c.dat"), 10, 0.05, 401, 3.0, 30)};
    for (const WindowEnding& ending : windowEndings()) {
        // The guarded pointer turns null when the editor is deleted, which is how the test sees
        // the end without touching a dead window.
        const QPointer<PatternEditor_window> w = open();
        {
            // The ending is given from inside loadFiles, while that method is still running on the
            // same window. Deleting the editor at once would leave loadFiles working on freed
            // members, so it must survive until the call returns.
            AtFirstPass at([&](QWidget& window) { ending.give(window); });
            boxesShownBy([&] { w->loadFiles(1, files); }, QMessageBox::No);
            // Without this check a load that never let events through would pass, with the ending
            // never given.
            EXPECT_TRUE(at.done) << ending.name;
        }
        // Only now, with loading over, are the waiting endings carried out.
        boxesShownBy(settleEndings, QMessageBox::No);
        EXPECT_TRUE(w.isNull()) << ending.name << ": the editor is kept";
        // Does nothing when the editor is gone. After a failure it removes the one left over, so
        // the next ending starts without it.
        delete w.data();
    }
}

TEST_F(PatternEditor, PatternRoundTripsThroughSaveAndLoadWithItsShifts)
{
    PatternEditor_window* w = open();
    const QString file = writeXys(path("run12.dat"), 10, 0.05, 401, 1.0, 12.5);
    w->loadFiles(1, {file});
    ASSERT_EQ(w->patterns.size(), 1u);
    // A copy made before the offsets are set; the saved file is compared with these unshifted
    // values.
    const PowderPattern original = *w->patterns[0];
    EXPECT_EQ(w->nameEdits[0]->text(), "run12.dat");
    EXPECT_DOUBLE_EQ(w->temperatureBoxes[0]->value(), 12.5);
    w->xOffsetBoxes[0]->setValue(0.25);
    w->yOffsetBoxes[0]->setValue(-40);
    w->wavelengthBoxes[0]->setValue(2.45);
    // Saving goes to the loaded file's folder under the row's name with its extension replaced:
    // run12.dat becomes run12.qvx, and the source stays untouched.
    choose(w->rowMenu(0), "Save pattern");
    ASSERT_TRUE(QFile::exists(path("run12.qvx")));

    PatternEditor_window* again = open();
    again->loadFiles(0, {path("run12.qvx")});
    ASSERT_EQ(again->patterns.size(), 1u);
    const PowderPattern& back = *again->patterns[0];
    ASSERT_EQ(back.x.size(), original.x.size());
    for (int j = 0; j < back.x.size(); ++j) {
        // The offsets are written into the data: a point at 10.05 is saved at 10.3, and reading it
        // back needs no offset. Sigma takes no part in the shift.
        EXPECT_EQ(back.x[j], original.x[j] + 0.25);
        EXPECT_EQ(back.y[j], original.y[j] - 40);
        EXPECT_EQ(back.sigma[j], original.sigma[j]);
    }
    EXPECT_DOUBLE_EQ(back.lambda, 2.45);
    // The file was written with 12.5, 13.5 and 14.5, so an exchange of any two temperatures on the
    // way would show.
    EXPECT_DOUBLE_EQ(back.Tsamp, 12.5);
    EXPECT_DOUBLE_EQ(back.Treg, 13.5);
    EXPECT_DOUBLE_EQ(back.Tset, 14.5);
    // "Save pattern" writes no composition line; "Save all" does.
    QFile f(path("run12.qvx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("COMP"));
    f.close();
    // The second editor saves onto the same run12.qvx, so the file has to be closed before and
    // opened again after.
    again->ui->saveButton->click();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\nCOMP       x =   0.000 \n"));
}

// A pattern of each kind saved by "Save pattern" and "Save all" reads back with every value it holds, bit
// for bit: two wavelengths with their ratio, time of flight with D1 and D2, temperatures and composition.
TEST_F(PatternEditor, SavedPatternsOfEachKindReadBackBitForBit)
{
    // Comparing the bytes is stricter than comparing the numbers: 0.0 and -0.0 are equal as
    // doubles but differ here. The copy through memcpy reads the bits without breaking the
    // language's aliasing rules.
    auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    const struct
    {
        const char* name;
        const char* header;
        double x0, step;
        // The row menu entry that saves the pattern; null means the "Save all" button is used.
        const char* entry;
    } kinds[] = {
        {"cw.qvx",
         "TITLE   two wavelengths\n"
         "WAVE      L1 = 2.5246317    L2 = 2.5289417123  ratio = 0.4987654321\n"
         "TEMP    Tset = 1.23456789  Treg = 10.125  Tsamp = 300.015625\n"
         "COMP       x = 0.0123456789 \n"
         "DATA       2theta       counts        sigma\n",
         20.0, 0.1234567891, "Save pattern"},
        {"tof.qvx",
         "TITLE   time of flight\n"
         "WAVE      L1 = 1.798197    L2 = 1.798197  ratio = 0.00000\n"
         "TOFD      D1 = 12345.67891  D2 = -4.123456789  \n"
         "TEMP    Tset = 4.2  Treg = 4.25  Tsamp = 4.3\n"
         "DATA        TOF         counts        sigma\n",
         5000.0, 51.234567891, "Save pattern"},
        {"all.qvx",
         "TITLE   saved with Save all\n"
         "WAVE      L1 = 1.540598    L2 = 1.544426  ratio = 0.5\n"
         "TEMP    Tset = 0  Treg = 0  Tsamp = 0\n"
         "DATA       2theta       counts        sigma\n",
         5.0, 0.01, nullptr},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        QString text = QString::fromLatin1(k.header);
        for (int j = 0; j < 50; ++j) {
            // A third of 1000 has no finite binary or decimal form, so any rounding while saving
            // changes the bits.
            const double x = k.x0 + j * k.step, y = 1000.0 / 3.0 + 7.25 * j;
            // Seventeen significant digits are enough to recover a double exactly, so the loaded
            // values are the ones computed here.
            text += QStringLiteral("    %1 %2 %3\n")
                        .arg(QString::number(x, 'g', 17), QString::number(y, 'g', 17),
                             QString::number(std::sqrt(y), 'g', 17));
        }
        // The source has a different name from the saved file. Otherwise a save that wrote nothing
        // would pass by reading the source again.
        const QString source = path(QStringLiteral("in-") + QString::fromLatin1(k.name));
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        f.close();
        PatternEditor_window* w = open();
        w->loadFiles(0, {source});
        ASSERT_EQ(w->patterns.size(), 1u);
        const PowderPattern held = *w->patterns[0];
        // The name typed in the row decides the file that is written, here next to the source.
        w->nameEdits[0]->setText(QString::fromLatin1(k.name));
        if (k.entry)
            choose(w->rowMenu(0), QString::fromLatin1(k.entry));
        else
            w->ui->saveButton->click();
        // The file is read by the pattern class itself, so nothing an editor might add while
        // loading can hide a loss.
        const PowderPattern back(path(QString::fromLatin1(k.name)), 0);
        ASSERT_FALSE(back.fileError) << back.fileErrorReason.toStdString();
        // The flag tells the two kinds apart; a time-of-flight pattern holds the file's D1 and D2
        // in deltaX and deltaY.
        EXPECT_EQ(back.constantWavelength, held.constantWavelength);
        const double h[] = {held.lambda, held.lambda2, held.ratio,      held.Tset,
                            held.Treg,   held.Tsamp,   held.composition};
        const double b[] = {back.lambda, back.lambda2, back.ratio,      back.Tset,
                            back.Treg,   back.Tsamp,   back.composition};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(bits(b[i]), bits(h[i])) << "value " << i << ": " << h[i] << " saved as " << b[i];
        if (!held.constantWavelength) {
            EXPECT_EQ(held.deltaX, 12345.67891);
            EXPECT_EQ(bits(back.deltaX), bits(held.deltaX));
            EXPECT_EQ(bits(back.deltaY), bits(held.deltaY));
        }
        EXPECT_EQ(held.lambda2 == held.lambda, std::string(k.name) == "tof.qvx"); // the file's L2, not L1
        ASSERT_EQ(back.x.size(), held.x.size());
        for (int j = 0; j < held.x.size(); ++j) {
            EXPECT_EQ(bits(back.x[j]), bits(held.x[j])) << j;
            EXPECT_EQ(bits(back.y[j]), bits(held.y[j])) << j;
            EXPECT_EQ(bits(back.sigma[j]), bits(held.sigma[j])) << j;
        }
    }
}

TEST_F(PatternEditor, CreatePlusSaveAllLosesNothing)
{
    PatternEditor_window* w = open();
    w->loadFiles(
        1, {writeXys(path("a.dat"), 10, 0.1, 201, 1.0, 10), writeXys(path("b.dat"), 10, 0.1, 201, 2.0, 20)});
    ASSERT_EQ(w->patterns.size(), 2u);
    // Typed key by key, so the field passes through unfinished texts such as "2*"; only the
    // complete expression has to turn green.
    QTest::keyClicks(w->ui->lineEdit, "2*p1");
    EXPECT_EQ(w->ui->lineEdit->styleSheet(), "color: green;");
    ASSERT_TRUE(w->ui->createButton->isEnabled());
    w->ui->createButton->click();
    ASSERT_EQ(w->patterns.size(), 3u);
    EXPECT_EQ(w->ui->patternTable->rowCount(), 3);
    // The list holds pointers, so these references stay good while the patterns live, whatever
    // happens to the list itself.
    const PowderPattern &a = *w->patterns[0], &made = *w->patterns[2];
    for (int j = 0; j < a.x.size(); ++j) {
        EXPECT_DOUBLE_EQ(made.y[j], 2 * a.y[j]);
        // A single term doubles sigma along with the counts; no quadrature sum shows up with only
        // one pattern.
        EXPECT_DOUBLE_EQ(made.sigma[j], 2 * a.sigma[j]);
    }
    // The new row is named after the pattern it was made from, so "Save all" writes it to a file
    // of its own and does not overwrite a.qvx.
    EXPECT_EQ(w->nameEdits[2]->text(), "a_comb.dat");
    w->ui->saveButton->click();
    struct Expect
    {
        const char* file;
        const PowderPattern* pattern;
    };
    for (const Expect& e :
         {Expect{"a.qvx", w->patterns[0]}, Expect{"b.qvx", w->patterns[1]}, Expect{"a_comb.qvx", &made}}) {
        PowderPattern read(path(e.file), 0);
        ASSERT_FALSE(read.fileError) << e.file;
        ASSERT_EQ(read.y.size(), e.pattern->y.size()) << e.file;
        // Every twentieth point is enough here; the comparison of each value down to the last bit
        // is made by the test above.
        for (int j = 0; j < read.y.size(); j += 20)
            EXPECT_NEAR(read.y[j], e.pattern->y[j], 5e-4) << e.file;
    }
}

TEST_F(PatternEditor, SaveAllRefusesTwoRowsOntoOneFile)
{
    PatternEditor_window* w = open();
    // The two names differ only in the extension, which saving replaces, so both rows lead to
    // a.qvx.
    w->loadFiles(
        1, {writeXys(path("a.dat"), 10, 0.1, 51, 1.0, 10), writeXys(path("a.xye"), 10, 0.1, 51, 2.0, 20)});
    ASSERT_EQ(w->patterns.size(), 2u);
    const auto boxes = boxesShownBy([&] { w->ui->saveButton->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_TRUE(boxes[0].text.contains("rows 1 and 2")) << boxes[0].text.toStdString();
    // The clash is found before anything is written: not even the first of the two rows is saved.
    EXPECT_FALSE(QFile::exists(path("a.qvx")));
}

TEST_F(PatternEditor, CreateRechecksRowsAndRefusesUnequalGrids)
{
    PatternEditor_window* w = open();
    // The third pattern covers the same range, 10 to 20, but in steps of 0.2 with 51 points
    // against 101, so its points do not match those of the first.
    w->loadFiles(1, {writeXys(path("a.dat"), 10, 0.1, 101, 1.0, 10),
                     writeXys(path("b.dat"), 10, 0.1, 101, 2.0, 20),
                     writeXys(path("c.dat"), 10, 0.2, 51, 1.0, 30)});
    ASSERT_EQ(w->patterns.size(), 3u);
    w->ui->lineEdit->setText("0.5*p1+0.5*p3");
    // The field checks only the form and the row numbers. Whether the grids agree comes out at the
    // click, which warns and adds no row.
    ASSERT_TRUE(w->ui->createButton->isEnabled());
    auto boxes = boxesShownBy([&] { w->ui->createButton->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_EQ(w->patterns.size(), 3u);
    // The expression was valid for three rows; after a removal it names a row that is gone.
    choose(w->rowMenu(1), "Remove pattern");
    // The same index again: after the first removal the third pattern has moved up to row 1.
    choose(w->rowMenu(1), "Remove pattern");
    ASSERT_EQ(w->patterns.size(), 1u);
    // A disabled button ignores click(), so the single box shows that the button was still enabled
    // and that the click itself checked the rows again.
    boxes = boxesShownBy([&] { w->ui->createButton->click(); });
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(w->patterns.size(), 1u);
    // That check also brings the field up to date: p3 no longer exists, so the text turns red and
    // the button is switched off.
    EXPECT_FALSE(w->ui->createButton->isEnabled());
    EXPECT_EQ(w->ui->lineEdit->styleSheet(), "color: red;");
}

TEST_F(PatternEditor, SaveFailureIsReported)
{
    PatternEditor_window* w = open();
    QDir(dir.path()).mkdir("sub");
    w->loadFiles(1, {writeXys(path("sub/a.dat"), 10, 0.1, 21, 1.0, 10)});
    ASSERT_EQ(w->patterns.size(), 1u);
    // The pattern is held in memory, so removing its folder leaves the row as it was and only the
    // saving can fail.
    ASSERT_TRUE(QDir(path("sub")).removeRecursively());
    const auto boxes = boxesShownBy([&] { w->ui->saveButton->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_TRUE(boxes[0].text.contains("sub/a.qvx")) << boxes[0].text.toStdString();
}

TEST_F(PatternEditor, FilesWithoutPointsAreListedAsUnreadable)
{
    PatternEditor_window* w = open();
    {
        // The inner block closes the file, which writes it out before the editor reads it.
        QFile f(path("empty.qvx"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TITLE   nothing\nDATA       2theta       counts        sigma\n");
    }
    const QString good = writeXys(path("good.qvx"), 10, 0.1, 21, 1.0, 10);
    w->loadFiles(1, {good});
    ASSERT_EQ(w->patterns.size(), 1u);
    // Needed before format 0 can be used: good.qvx was written as "x y sigma" in spite of its
    // extension, and this save replaces it under the same name.
    w->ui->saveButton->click(); // good.qvx in the own format
    const auto boxes = boxesShownBy([&] {
        // The bad file stands between two good ones, so the count of three rows below (one from
        // before, two new) shows that loading goes on after it.
        w->loadFiles(0, {path("good.qvx"), path("empty.qvx"), path("good.qvx")});
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text.toStdString(), "Wrong file format!\n\nempty.qvx (line 2: no data rows (each "
                                           "ended by a line break) follow the DATA line)\n");
    EXPECT_EQ(w->patterns.size(), 3u);
}

// A folder chosen as a pattern is named with the reason; the good file beside it loads.
TEST_F(PatternEditor, AFolderIsNamedWithTheReason)
{
    PatternEditor_window* w = open();
    const QString good = writeXys(path("good.xys"), 10, 0.1, 21, 1.0, 10);
    // The extension makes the folder look like a pattern; only opening it can tell the difference.
    ASSERT_TRUE(QDir().mkpath(path("folder.xys")));
    const auto boxes = boxesShownBy([&] { w->loadFiles(1, {path("folder.xys"), good}); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Wrong file format!\n\nfolder.xys (" + path("folder.xys") + " is a directory, not a file)\n");
    EXPECT_EQ(w->patterns.size(), 1u);
}

TEST_F(PatternEditor, TemperatureMapRowsLieEvenlyInTemperatureOrder)
{
    PatternEditor_window* w = open();
    // Loaded out of temperature order on purpose, 50, 10, 20, so the map has to sort the rows
    // itself.
    w->loadFiles(1, {writeXys(path("t50.dat"), 10, 0.1, 201, 3.0, 50),
                     writeXys(path("t10.dat"), 10, 0.1, 201, 1.0, 10),
                     writeXys(path("t20.dat"), 10, 0.1, 201, 2.0, 20)});
    ASSERT_TRUE(w->ui->pushButton->isEnabled());
    w->ui->pushButton->click();
    ASSERT_TRUE(w->mapShown());
    // The lowest and highest temperatures are true, the middle row is not: the 20 K pattern is
    // drawn at 30, halfway between the ends.
    EXPECT_EQ(w->mapTemperatures, (QVector<double>{10, 30, 50}));
    // Fetched once and read again after each change below, so the map must refill this data object
    // and not put another in its place.
    QCPColorMapData* d = w->colorMap->data();
    EXPECT_EQ(d->valueSize(), 3);
    EXPECT_EQ(d->keySize(), 201);
    EXPECT_DOUBLE_EQ(d->valueRange().lower, 10);
    EXPECT_DOUBLE_EQ(d->valueRange().upper, 50);
    // Row 1 of the map (30 K) holds the 20 K pattern (counts twice those of the 10 K one).
    EXPECT_NEAR(d->cell(100, 1), 2 * d->cell(100, 0), 1e-3);
    // Column 100 is x = 20, far from the peak, where the counts are about 100, 200 and 300 for the
    // three scales.
    EXPECT_NEAR(d->cell(100, 2), 3 * d->cell(100, 0), 1e-3);

    // One qualifying pattern: a band around its temperature.
    w->ui->yMax->setValue(15);
    // While the map is shown yMax limits the temperature: 15 leaves only the 10 K pattern, which
    // is then drawn as two equal rows half a kelvin either side.
    EXPECT_EQ(w->mapTemperatures.size(), 2);
    EXPECT_DOUBLE_EQ(d->valueRange().lower, 9.5);
    EXPECT_DOUBLE_EQ(d->valueRange().upper, 10.5);
    // None: an empty map.
    choose(w->headerMenu(10), "Hide all");
    // Hiding every row has to leave an empty map and not the last picture; showing them again
    // brings the rows back.
    EXPECT_TRUE(w->mapTemperatures.isEmpty());
    choose(w->headerMenu(10), "Show all");
    w->ui->yMax->setValue(50);
    // The limit includes its own value: at 50 the 50 K pattern is in the map again.
    EXPECT_EQ(w->mapTemperatures.size(), 3);
    // Back to the overlay with the counts range it had.
    w->ui->pushButton->click();
    EXPECT_FALSE(w->mapShown());
    EXPECT_EQ(w->ui->patternPlot->graphCount(), 3);
}

TEST_F(PatternEditor, MapTakesCopiesShorterThanTheFirst)
{
    PatternEditor_window* w = open();
    w->loadFiles(1, {writeXys(path("long.dat"), 10, 0.1, 201, 1.0, 10),
                     writeXys(path("short.dat"), 10, 0.1, 80, 2.0, 20)});
    w->ui->pushButton->click();
    ASSERT_TRUE(w->mapShown());
    QCPColorMapData* d = w->colorMap->data();
    // The columns come from the coldest pattern, here the long one, and the others are laid onto
    // them by index.
    EXPECT_EQ(d->keySize(), 201);
    EXPECT_NEAR(d->cell(50, 1), w->patterns[1]->y[50], 1e-9);
    // The short pattern has 80 points and ends at 17.9. Column 50 (x = 15) still holds its counts,
    // column 150 (x = 25) lies past its end and stays 0.
    EXPECT_EQ(d->cell(150, 1), 0.0);
}

TEST_F(PatternEditor, MapOfAnXWindowBeyondTheFirstCopyIsEmpty)
{
    PatternEditor_window* w = open();
    w->loadFiles(1, {writeXys(path("short.dat"), 10, 0.1, 60, 1.0, 10),
                     writeXys(path("long.dat"), 10, 0.1, 201, 1.0, 20)});
    w->ui->pushButton->click();
    ASSERT_EQ(w->mapTemperatures.size(), 2);
    w->ui->tthMin->setValue(22); // the first copy (10 K) ends at 15.9
    // The second pattern reaches 30 and has points above 22, but the columns are taken from the
    // first, which has none left, so the whole map is empty.
    EXPECT_TRUE(w->mapTemperatures.isEmpty());
    EXPECT_EQ(w->colorMap->data()->keySize(), 0);
    // Moving the limit back to 12 must restore both rows; the empty state is not final.
    w->ui->tthMin->setValue(12);
    EXPECT_EQ(w->mapTemperatures.size(), 2);
}

TEST_F(PatternEditor, PeaksPickedBeyondTheDataKeepTheirIndexInRange)
{
    PatternEditor_window* w = open();
    w->loadFiles(1, {writeXys(path("a.dat"), 10, 0.1, 101, 1.0, 10)});
    PowderPattern* p = w->peakPattern();
    ASSERT_NE(p, nullptr);
    // The data run from 10 to 20, so all three positions lie outside them. Each peak keeps the
    // position it was given and takes the counts of the nearest end.
    w->addPeak(30.0);
    w->addPeak(500.0);
    w->addPeak(-90.0);
    // A reference to the pattern's own list, so the checks further down see each later change.
    const QMap<double, double>& peaks = p->observedSatellites.front();
    ASSERT_EQ(peaks.size(), 3);
    EXPECT_DOUBLE_EQ(peaks.value(500.0), p->y.last());
    EXPECT_DOUBLE_EQ(peaks.value(-90.0), p->y.first());
    // Peaks are numbered by position: -90, 30, 500. Number 1 is therefore the peak at 30, not the
    // second one added.
    w->modifyPeak(1, 1000.0);
    EXPECT_DOUBLE_EQ(peaks.value(1000.0), p->y.last());
    w->modifyPeak(9, 12.0); // no such peak: nothing happens
    w->removePeak(9);
    EXPECT_EQ(peaks.size(), 3);
}

TEST_F(PatternEditor, SortKeepsRowStylesInPlace)
{
    PatternEditor_window* w = open();
    w->loadFiles(
        1, {writeXys(path("a.dat"), 10, 0.1, 21, 1.0, 10), writeXys(path("b.dat"), 10, 0.1, 21, 1.0, 5),
            writeXys(path("c.dat"), 10, 0.1, 21, 1.0, 10), writeXys(path("d.dat"), 10, 0.1, 21, 1.0, 1)});
    // The offset belongs to the row and not to the pattern: after sorting, row 0 holds d.dat but
    // still shows 1.5.
    w->xOffsetBoxes[0]->setValue(1.5);
    choose(w->headerMenu(2), "ascending");
    QStringList names;
    for (CustomLineEdit* e : w->nameEdits)
        names << e->text();
    // a.dat and c.dat are both at 10 and keep the order in which they were loaded.
    EXPECT_EQ(names, (QStringList{"d.dat", "b.dat", "a.dat", "c.dat"}));
    EXPECT_DOUBLE_EQ(w->temperatureBoxes[0]->value(), 1);
    EXPECT_DOUBLE_EQ(w->xOffsetBoxes[0]->value(), 1.5);
    choose(w->headerMenu(2), "setpoint");
    // The same menu also switches which temperature the column shows: d.dat was written with Tsamp
    // 1, so its Tset is 3.
    EXPECT_DOUBLE_EQ(w->temperatureBoxes[0]->value(), 3);
    EXPECT_EQ(w->ui->patternTable->horizontalHeaderItem(2)->text(), "Tset");
}

// A row's colour button opens the colour dialog on that row's colour, also after the rows were sorted
// and after a colour was chosen for another row.
TEST_F(PatternEditor, ColourDialogStartsFromTheRowsColour)
{
    PatternEditor_window* w = open();
    w->loadFiles(1, {writeXys(path("a.dat"), 10, 0.1, 21, 1.0, 10), writeXys(path("b.dat"), 10, 0.1, 21, 1.0, 5),
                     writeXys(path("c.dat"), 10, 0.1, 21, 1.0, 1)});
    choose(w->headerMenu(2), "ascending");
    ASSERT_EQ(w->colorButtons.size(), 3u);
    // The rows are visited out of order, so a dialog still holding the colour of the row before,
    // or the next one in line, would be caught.
    for (int row : {2, 0, 1}) {
        const QColor expected = w->colors[std::size_t(row)];
        QTest::mouseClick(w->colorButtons[std::size_t(row)], Qt::LeftButton);
        // The pointer is read anew for each row, as each click may bring a different dialog.
        ASSERT_NE(w->colorWindow, nullptr) << row;
        Color_window* dialog = w->colorWindow;
        EXPECT_EQ(dialog->colour(), expected) << row;
        // The spin box is checked as well, since the dialog's stored colour could be right while
        // its controls still show an old one.
        EXPECT_EQ(dialog->findChild<QSpinBox*>(QStringLiteral("G_val"))->value(), expected.green()) << row;
        // A new colour for this row; the next rows' dialogs still start from their own.
        dialog->findChild<QSpinBox*>(QStringLiteral("R_val"))->setValue((expected.red() + 77) % 256);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // Adding 77 modulo 256 always gives a different red within 0 to 255: 200 becomes 21. A
        // dialog that changed nothing would therefore fail.
        EXPECT_EQ(w->colors[std::size_t(row)].red(), (expected.red() + 77) % 256) << row;
    }
}

TEST_F(PatternEditor, MenusOnNoRowOrColumnDoNothing)
{
    PatternEditor_window* w = open();
    w->loadFiles(
        1, {writeXys(path("a.dat"), 10, 0.1, 21, 1.0, 10), writeXys(path("b.dat"), 10, 0.1, 21, 1.0, 5)});
    // For row -1 the menu still has its entries, or choose would fail, but running them must
    // neither remove nor save a pattern.
    choose(w->rowMenu(-1), "Remove pattern");
    choose(w->rowMenu(-1), "Save pattern");
    EXPECT_EQ(w->patterns.size(), 2u);
    EXPECT_FALSE(QFile::exists(path("a.qvx")));
    // For column -1, in contrast, the menu has no entries at all.
    EXPECT_TRUE(w->headerMenu(-1)->actions().isEmpty());
}

// The wavelength box holds five decimals, as the main window's: 2.5246 typed is 2.5246 in the pattern (two
// decimals made it 2.52, and every d spacing 0.18 % short), "Set as first" copies it and a save keeps it.
TEST_F(PatternEditor, TheWavelengthKeepsTheDigitsTyped)
{
    PatternEditor_window* w = open();
    w->loadFiles(
        1, {writeXys(path("a.dat"), 20, 0.1, 41, 1.0, 10), writeXys(path("b.dat"), 20, 0.1, 41, 1.0, 5)});
    ASSERT_EQ(w->patterns.size(), 2u);
    QDoubleSpinBox* box = w->wavelengthBoxes[0];
    EXPECT_EQ(box->decimals(), 5);
    box->setFocus();
    // Selects the old value so that the typed digits replace it; without this they would be added
    // to the text already there.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("2.5246"));
    // Return completes the entry as a person would, so the check does not depend on the field
    // losing the focus.
    QTest::keyClick(box, Qt::Key_Return);
    // An exact comparison: the pattern must hold the double nearest to 2.5246, with no rounding
    // left over from the box.
    EXPECT_EQ(w->patterns[0]->lambda, 2.5246);
    EXPECT_EQ(box->text(), QStringLiteral("2.52460"));
    choose(w->headerMenu(1), "Set as first");
    // The value is checked in the pattern and then in the box, since either could be changed
    // without the other.
    EXPECT_EQ(w->patterns[1]->lambda, 2.5246);
    EXPECT_EQ(w->wavelengthBoxes[1]->text(), QStringLiteral("2.52460"));
    choose(w->rowMenu(0), "Save pattern");
    PatternEditor_window* again = open();
    again->loadFiles(0, {path("a.qvx")});
    ASSERT_EQ(again->patterns.size(), 1u);
    EXPECT_DOUBLE_EQ(again->patterns[0]->lambda, 2.5246);
}

TEST_F(PatternEditor, XUnitCyclesThroughQAndDAndBack)
{
    PatternEditor_window* w = open();
    w->loadFiles(1, {writeXys(path("a.dat"), 20, 0.1, 401, 1.0, 10)});
    // Set before the unit changes, because both Q and d are computed from the wavelength.
    w->wavelengthBoxes[0]->setValue(2.0);
    // A copy of the range in degrees; the member itself is converted at each click.
    const QCPRange measured = w->xRange;
    w->ui->xAxisButton->click();
    EXPECT_EQ(w->patterns[0]->xAxis, 1);
    EXPECT_EQ(w->ui->tthMin->decimals(), 3);
    EXPECT_EQ(w->ui->label_2thmin->text(), "Q<sub>min</sub> =");
    // Q = 4 pi sin(theta) / lambda of the range's ends.
    EXPECT_NEAR(w->xRange.lower, 4 * M_PI * std::sin(measured.lower * M_PI / 360) / 2.0, 1e-9);
    // The stored positions are full scattering angles in degrees, so pi / 360 gives half the angle
    // in radians. At 60 degrees and a wavelength of 2, Q is 4 pi * 0.5 / 2 = 3.14.
    EXPECT_NEAR(w->xRange.upper, 4 * M_PI * std::sin(measured.upper * M_PI / 360) / 2.0, 1e-9);
    w->ui->xAxisButton->click();
    EXPECT_EQ(w->ui->label_2thmin->text(), "d<sub>min</sub> =");
    // d falls as the angle rises, so the ends change places: the upper limit of d comes from the
    // lower angle.
    EXPECT_NEAR(w->xRange.upper, 2.0 / (2 * std::sin(measured.lower * M_PI / 360)), 1e-9);
    w->ui->xAxisButton->click();
    EXPECT_EQ(w->patterns[0]->xAxis, 0);
    EXPECT_EQ(w->ui->tthMin->decimals(), 1);
    // The range has been through two conversions and back. It must come out where it began, or
    // each round of the button would shift the view a little.
    EXPECT_NEAR(w->xRange.lower, measured.lower, 1e-9);
    EXPECT_NEAR(w->xRange.upper, measured.upper, 1e-9);
}

TEST_F(PatternEditor, ThemeOfTheMainWindowReachesTheEditor)
{
    PatternEditor_window* w = open();
    // Dark first and then light, so a window that follows only the first change is caught by the
    // second check.
    setStylesheet("Purple", true);
    EXPECT_EQ(w->ui->patternPlot->xAxis->basePen().color(), QColor(Qt::white));
    EXPECT_TRUE(w->darkMode);
    setStylesheet("Blue", false);
    EXPECT_EQ(w->ui->patternPlot->xAxis->basePen().color(), QColor(Qt::black));
    EXPECT_FALSE(w->ui->legendButton->icon().isNull());
}

TEST_F(PatternEditor, GeometryKeysSurviveARestart)
{
    PatternEditor_window* w = open();
    w->resize(900, 520);
    w->move(140, 90);
    // Read back after the calls rather than taken from their arguments, since the platform may
    // adjust both size and place.
    const QSize size = w->size();
    const QPoint at = w->pos();
    // The settings are looked at only after the close, the last moment at which the editor can
    // store its geometry.
    w->close();
    {
        QSettings s;
        s.beginGroup("Quorvex");
        EXPECT_EQ(s.value("PEsize").toSize(), size);
        EXPECT_EQ(s.value("PEpos").toPoint(), at);
        EXPECT_FALSE(s.value("PEsplitterState").toByteArray().isEmpty());
    }
    // The new host is built before the old one is deleted. The settings are not cleared here, as
    // they are all that carries the geometry over.
    host = std::make_unique<ProjectHost>(); // a new start
    PatternEditor_window* next = open();
    EXPECT_EQ(next->size(), size);
    EXPECT_EQ(next->pos(), at);
}

TEST_F(PatternEditor, ExportWritesAPdf)
{
    PatternEditor_window* w = open();
    w->loadFiles(1, {writeXys(path("a.dat"), 10, 0.1, 201, 1.0, 10)});
    // Called with a path directly, so no file dialog needs an answer.
    w->exportPlot(path("plot.pdf"));
    QFile f(path("plot.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // These five bytes open every PDF file, so an empty file or a picture in another format fails.
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

// Pictures of the window in light and dark mode for a person to look at, when a folder is named.
TEST_F(PatternEditor, Pictures)
{
    const QString out = qEnvironmentVariable("QUORVEX_SHOT_DIR");
    if (out.isEmpty()) GTEST_SKIP() << "set QUORVEX_SHOT_DIR to write the pictures";
    for (bool dark : {false, true}) {
        // Closing the editor at the end of the first round stores its geometry, which would
        // otherwise shape the second picture.
        clearTestSettings(); // the form's own size and split
        setStylesheet(dark ? "Purple" : "Blue", dark);
        PatternEditor_window* w = open();
        w->loadFiles(1, {writeXys(path("t10.dat"), 10, 0.05, 801, 1.0, 10),
                         writeXys(path("t20.dat"), 10, 0.05, 801, 1.4, 20),
                         writeXys(path("t50.dat"), 10, 0.05, 801, 1.8, 50)});
        // Announced a second time now that rows and graphs exist, so the pictures show them in the
        // theme as well.
        setStylesheet(dark ? "Purple" : "Blue", dark);
        w->ui->legendButton->click();
        choose(w->headerMenu(11), "Set T");
        // Lets pending paint and layout events run, so the picture shows the finished window.
        QTest::qWait(50);
        w->grab().save(out + (dark ? "/editor_dark.png" : "/editor_light.png"));
        w->ui->pushButton->click();
        QTest::qWait(50);
        w->grab().save(out + (dark ? "/map_dark.png" : "/map_light.png"));
        w->close();
    }
}

} // namespace

namespace {
// The program's own format: the DATA line, then 3,100 rows (row k on line k + 1) with `replace` in place.
QString writeOwn(const QString& path, const std::map<int, QByteArray>& replace)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    f.write("DATA       2theta       counts        sigma\n");
    for (int k = 1; k <= 3100; ++k) {
        const auto r = replace.find(k);
        // The replacement is written as it stands, without column formatting, so a test can place
        // any broken text on a chosen row; the line break is added after it.
        f.write(r != replace.end()
                    ? r->second
                    : QString::asprintf("    %13.3f%13.3f%13.3f", 10.0 + 0.01 * k, 100.0 + k, 10.0).toLatin1());
        f.write("\n");
    }
    return path;
}
} // namespace

// Patterns that end at row 100 of 3,100 or hold a sigma not above 0 load with what they hold, and one
// warning names each file, the line and the points read or the points the fit refuses.
TEST_F(PatternEditor, LoadSaysWhereTheDataEndAndWhichSigmasTheFitRefuses)
{
    PatternEditor_window* w = open();
    const QString cut = writeOwn(path("cut.qvx"), {{100, "    abc  110.000  10.000"}});
    const QString sigma = writeOwn(path("sigma.qvx"), {{7, "           10.070      107.000       -2.000"}});
    const QString whole = writeOwn(path("whole.qvx"), {});
    // The whole file is loaded between the two others, so the message must pick out files by what
    // they hold and not by their place.
    const auto boxes = boxesShownBy([&] { w->loadFiles(0, {cut, whole, sigma}); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    const QString text = boxes[0].text;
    EXPECT_TRUE(text.startsWith(
        "Read, but:\n\ncut.qvx:\nline 101: \"abc  110.000  10.000\" holds no x, counts and "
        "sigma; the data end here: 99 points were read (lines 2 to 100)\n\nsigma.qvx:\nline 8: "
        "a negative sigma (-2); kept as read"))
        << qPrintable(text);
    // A file without a finding is not mentioned, even though it shares the load with two that are.
    EXPECT_FALSE(text.contains("whole.qvx"));
    ASSERT_EQ(w->patterns.size(), 3u);
    EXPECT_EQ(w->patterns[0]->x.size(), 99);
    EXPECT_EQ(w->patterns[2]->x.size(), 3100);
    // Index 6 is row 7: the sigma stays as the file has it, neither set right nor dropped, and the
    // pattern keeps all of its points.
    EXPECT_EQ(w->patterns[2]->sigma[6], -2.0);
}
