// Work that only a window holds, ended by each road a person takes: values typed in the panels and not
// applied (File > Save, Quit, Open, Reset), a fit's results not accepted, patterns made in the pattern
// editor (also by its Clear), data reduced in the fit window's data reduction and a corrected set it was
// opened on (also by the fit window's own close), form factor models edited and a new element typed (the
// window's title bar and Esc, File > Quit, Open, Reset), the wavelength and temperature of loaded patterns
// edited in the pattern editor, scans converted (and a cell typed) in the file converter (also by its
// Load), and a corrected set accepted into the fit window, in no file until asked about (the fit
// window's own close and the main window's roads). The question is asked once; its Yes
// keeps the work (applied, accepted, saved) and the saved file opens again with it, No drops it and the
// road goes on, Cancel changes nothing and the road stops. A No followed by a Cancel further up the road
// leaves the work held, and the next close asks again.
#include "fit_road_fixture.h"
#include "first_pass.h"
#include "message_boxes.h"
#include "tests/fit/data/fit_run_data.h"
#include "tests/fit/support/fit_run_fixture.h"
#include "tests/fixture_path.h"
#include "widget_test_support.h"

#include "model/absorptioncorrection.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "fit/datasets/datasets_common.h"
#include "fit/datasets/fli_io.h"
#include "fit/datasets/int_io.h"
#include "fit/datasets/savefile.h"
#include "fit/datasets/rawdata.h"
#include "app/formfactors/manage_ff.h"
#include "app/formfactors/multipoles_window.h"
#include "tools/datared/datared_window.h"
#include "tools/datared/fliconverter.h"
#include "tools/powder/patterneditor_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// Corrected: the fit window's "Create corrected dataset", untouched in the data reduction it opens;
// CorrectedInFit: that set accepted into the fit window, fitted, accepted and the model saved; Edited: a
// wavelength, a temperature, an x and a y offset typed on loaded patterns; Converted: the file converter's table.
enum class Kind { Typed, Fit, Patterns, Reduced, Models, Element, Corrected, CorrectedInFit, Edited, Converted };
// Clear: the pattern editor's button; FitClose: the title bar of the fit window the reduction belongs to;
// Load: the file converter's, which replaces its table.
enum class Road { TitleBar, Esc, Quit, Open, Reset, Save, Clear, FitClose, Load };
enum class Answer { Keep, Drop, Cancel };

const char* name(Kind k)
{
    const char* names[] = {"typed values",  "fit results",   "made patterns",     "reduced data",
                           "form factor models", "a new element", "a corrected set", "a corrected set in the fit",
                           "edited patterns", "converted scans"};
    return names[int(k)];
}
const char* name(Road r)
{
    const char* names[] = {"title bar", "Esc",   "Quit",  "Open", "Reset", "Save", "Clear", "the fit window's close",
                           "the converter's Load"};
    return names[int(r)];
}
const char* name(Answer a) { return a == Answer::Keep ? "Yes" : a == Answer::Drop ? "No" : "Cancel"; }

// The question's title and the button of each answer, per kind.
QString questionTitle(Kind k)
{
    const char* titles[] = {"Values not applied",    "Save changes",          "Unsaved patterns",
                            "Reduced data not kept", "Form factor models not applied", "New element not saved",
                            "Reduced data not kept", "Data set not in a file", "Unsaved patterns",
                            "Converted scans not saved"};
    return QLatin1String(titles[int(k)]);
}
QMessageBox::StandardButton button(Kind k, Answer a)
{
    if (a == Answer::Cancel) return QMessageBox::Cancel;
    if (k == Kind::Typed) return a == Answer::Keep ? QMessageBox::Apply : QMessageBox::Discard;
    return a == Answer::Keep ? QMessageBox::Yes : QMessageBox::No;
}

constexpr double kTyped = 6.1234; // typed into the cell's a; the model holds 4.1
constexpr double kMonopole = 0.5; // a model's C00, a new element's <j0> A
constexpr double kWavelength = 1.54321, kTemperature = 55.25; // typed on the loaded patterns a and b
constexpr double kXOffset = 0.25, kYOffset = 75; // typed on the loaded patterns c and d: written into their files

// A triple-axis scan of one setting zz at (h 0 0), as the file converter reads it.
QByteArray scan(int numor, double h)
{
    const auto pad = [](double v) { return QString::number(v, 'f', 4).rightJustified(9); };
    QString s = QStringLiteral("FILE_: %1\nDATE_: 05-Mar-24 12:34:56\nCOMND: sc qh 1 0 0 0 np 3\n").arg(numor);
    s += "POSQE: QH=" + pad(h) + " QK= " + pad(0) + " QL= " + pad(0) + "\n";
    s += "PARAM: TT=    2.0000\nDATA_:\nPNT PAL PX1 PY1 PZ1 PX2 PY2 PZ2 I9 I10 CNTS\n";
    const int same[3] = {10, 1010, 30}, opposite[3] = {20, 220, 20};
    for (int i = 0; i < 3; ++i)
        s += QStringLiteral("%1 1 0 0 1 0 0 1 1 1 %2\n%1 1 0 0 1 0 0 1 1 -1 %3\n").arg(i + 1).arg(same[i]).arg(opposite[i]);
    return s.toUtf8();
}

// Typed key by key into a box and confirmed.
void typeInto(QDoubleSpinBox* box, double value)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, Qt::Key_Return);
}

// A pattern of a Gaussian peak on a background in the plain "x y sigma" format.
QString writeXys(const QString& path, double scale)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return QString();
    QTextStream out(&f);
    out << "XYDATA test pattern\nTEMP 10 11 12\n";
    for (int j = 0; j < 101; ++j) {
        const double x = 10 + 0.2 * j, y = scale * (100 + 900 * std::exp(-(x - 20) * (x - 20) / 2.0));
        out << QString::asprintf("%.3f %.3f %.3f\n", x, y, std::sqrt(y));
    }
    return path;
}

struct HeldWorkRoad : fitfixture::FerromagnetFitRun<MainWindowUnderTest>
{
    std::unique_ptr<MainWindowUnderTest> makeHolder() override { return fitfixture::mainWindow(false); }
    FitWindowUnderTest* openFitOn(MainWindowUnderTest& m) override { return fitfixture::openFit(m); }

    QTemporaryDir dir;
    QString start, other;
    int modelQuestions = 0;
    QPointer<QWidget> window; // the tool window that holds the work
    QPointer<PatternEditor_window> editor;
    QPointer<Datared_window> reduction;
    QPointer<FliConverter> converter;
    QStringList scans; // the converter's files
    Dataset arrived; // the records the data reduction was opened on

    QString path(const char* file) const { return dir.filePath(QLatin1String(file)); }

    // The ferromagnet saved as the start file and opened from it, so the panels show the file; then the
    // work of kind `k`.
    void begin(Kind k)
    {
        clearTestSettings();
        ASSERT_TRUE(dir.isValid());
        start = path("start.xml");
        other = path("corundum.cif");
        QFile::remove(other);
        ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("formats/data/corundum_hexagonal.cif")), other));
        main = makeHolder();
        fitrundata::makeFerromagnet(*main->phases[0], fitrundata::kStartMoment);
        main->show();
        fitfixture::answering([this] { main->on_modnum_valueChanged(1); });
        ASSERT_TRUE(main->saveSampleFile(start));
        fitfixture::answering([this] { ASSERT_TRUE(main->loadSampleFile(start)); });
        // The moment to refine, as the fit window's boxes tick it (a file keeps the ticks of an accepted fit).
        main->phases[0]->sites[0]->momentRefine.head<3>().setOnes();
        main->askFileName = [this](const QString&, const QString&, const QString&, bool save) {
            return save ? start : other;
        };
        main->typedValuesAnswer = nullptr; // the real question
        modelQuestions = 0;
        main->unsavedChangesAnswer = [this] {
            ++modelQuestions;
            return int(QMessageBox::Save);
        };
        switch (k) {
        case Kind::Typed: {
            QDoubleSpinBox* a = main->findChild<QDoubleSpinBox*>(QStringLiteral("cell_a"));
            a->setFocus();
            a->selectAll();
            QTest::keyClicks(a, QString::number(kTyped));
            ASSERT_DOUBLE_EQ(a->value(), kTyped);
            ASSERT_DOUBLE_EQ(main->phases[0]->a, 4.1);
            break;
        }
        case Kind::Fit:
            fit = openFitOn(*main);
            ASSERT_NE(fit, nullptr);
            loadRecords();
            clickFit();
            ASSERT_EQ(fit->fitCount(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
            ASSERT_FALSE(workingMoment().isApprox(fitrundata::kStartMoment, 1e-3));
            window = fit;
            break;
        case Kind::Patterns:
            main->findChild<QAction*>(QStringLiteral("actionPattern_editor"))->trigger();
            editor = main->patternEditorWindow.get();
            ASSERT_NE(editor, nullptr);
            editor->loadFiles(1, {writeXys(path("a.dat"), 1.0), writeXys(path("b.dat"), 2.0)});
            ASSERT_EQ(editor->patterns.size(), 2u);
            QTest::keyClicks(editor->findChild<QLineEdit*>(QStringLiteral("lineEdit")), "2*p1");
            editor->findChild<QPushButton*>(QStringLiteral("createButton"))->click();
            ASSERT_EQ(editor->patterns.size(), 3u);
            window = editor;
            break;
        case Kind::Reduced: {
            fit = openFitOn(*main);
            ASSERT_NE(fit, nullptr);
            const QString col = path("fe.col");
            QFile f(col);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("1  1  1  0  100  5\n2  0  1  1  110 10\n3  2  0  0   50  2\n4  0  0  2   52  2\n"
                    "5  1  0  0    3  1\n6  2  1  1   30  3\n");
            f.close();
            ASSERT_TRUE(fit->loadcol(col));
            reduction = qobject_cast<Datared_window*>(fit->dataReductionWindow.data());
            ASSERT_NE(reduction, nullptr);
            ASSERT_FALSE(reduction->holdsReduction()) << "opening reduced nothing of the person's";
            // The person's reduction: the records merged under the triclinic group they type.
            auto* group = reduction->findChild<QLineEdit*>(QStringLiteral("spg"));
            group->setFocus();
            group->selectAll();
            QTest::keyClicks(group, "P-1");
            ASSERT_TRUE(reduction->holdsReduction());
            Datared_window::fileAnswer = [this](const QString&) { return path("reduced.int"); };
            window = reduction;
            break;
        }
        case Kind::Corrected:
        case Kind::CorrectedInFit: {
            // A fit of intensities through a bounded crystal (which offers the corrected set), its results
            // accepted and saved: only the corrected set is held, by the window it opens in.
            main->phases[0]->absorption.planes = AbsorptionCorrection::boundingPlanes(
                {Plane(Eigen::Vector3d(1, 0, 0), 0.4), Plane(Eigen::Vector3d(-1, 0, 0), 0.4),
                 Plane(Eigen::Vector3d(0, 1, 0), 0.5), Plane(Eigen::Vector3d(0, -1, 0), 0.5),
                 Plane(Eigen::Vector3d(0, 0, 1), 0.6), Plane(Eigen::Vector3d(0, 0, -1), 0.6)});
            fit = openFitOn(*main);
            ASSERT_NE(fit, nullptr);
            const std::unique_ptr<MagMode> truth = fitrundata::ferromagnet(fitrundata::kTrueMoment);
            Dataset set = fitrundata::records(12, false);
            fitrundata::fillFromModel(*truth, set, false, 0.01, 5);
            for (std::size_t i = 0; i < set.size(); ++i) {
                set[i].Tbar = 0.6 + 0.05 * double(i);
                set[i].path = path("fe.int");
            }
            if (k == Kind::CorrectedInFit) {
                // The measured set in its file, which the saved setup loads again.
                QByteArray bytes;
                ASSERT_TRUE(datasets::writeInt(set, main->phases[0].get(), bytes).ok);
                QFile f(path("fe.int"));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
            }
            fit->intData = {set};
            fit->ui->ontheflyAbsorption->setEnabled(true);
            fit->ui->ontheflyAbsorption->setChecked(true);
            fit->ui->weightPolar->setValue(0);
            fit->ui->weightInts->setMaximum(1);
            fit->ui->weightInts->setEnabled(true);
            fit->ui->weightInts->setValue(1);
            fit->ui->weightPatterns->setValue(0);
            fit->ui->fitButton->setEnabled(true);
            clickFit();
            ASSERT_EQ(fit->fitCount(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
            ASSERT_TRUE(!fit->ui->viewCorrected->isHidden() && fit->ui->viewCorrected->isEnabled());
            arrived = fit->correctedSet().records;
            ASSERT_EQ(arrived.size(), set.size());
            const QStringList shown =
                fitfixture::answering([this] { QTest::mouseClick(fit->ui->viewCorrected, Qt::LeftButton); });
            ASSERT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
            reduction = qobject_cast<Datared_window*>(fit->dataReductionWindow.data());
            ASSERT_NE(reduction, nullptr);
            EXPECT_TRUE(reduction->holdsReduction()) << "the corrected set is in no file from the start";
            fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
            ASSERT_TRUE(fit->resultsSaved);
            ASSERT_TRUE(main->saveSampleFile(start));
            ASSERT_FALSE(main->project.isModified());
            ASSERT_TRUE(reduction && reduction->isVisible());
            Datared_window::fileAnswer = [this](const QString&) { return path("reduced.int"); };
            window = reduction;
            if (k == Kind::Corrected) break;
            // Into the fit window as a set of its own, fitted with the measured one and accepted: the
            // setup saved with the model names the set's file, which nothing wrote.
            QTest::mouseClick(reduction->findChild<QPushButton*>(QStringLiteral("accept")), Qt::LeftButton);
            ASSERT_FALSE(reduction && reduction->isVisible());
            ASSERT_EQ(fit->intData.size(), 2u);
            ASSERT_EQ(fit->intData[1].front().path, path("fe_corrected.int"));
            fit->ui->ontheflyAbsorption->setChecked(false); // the corrected set has no beam paths
            clickFit();
            ASSERT_EQ(fit->fitCount(), 2) << boxes.join(QLatin1Char('\n')).toStdString();
            fitfixture::answering([this] { QTest::mouseClick(fit->ui->acceptButton, Qt::LeftButton); });
            ASSERT_TRUE(fit->resultsSaved);
            ASSERT_TRUE(main->saveSampleFile(start));
            ASSERT_FALSE(main->project.isModified());
            ASSERT_FALSE(QFile::exists(path("fe_corrected.int")));
            window = fit;
            break;
        }
        case Kind::Edited:
            main->findChild<QAction*>(QStringLiteral("actionPattern_editor"))->trigger();
            editor = main->patternEditorWindow.get();
            ASSERT_NE(editor, nullptr);
            editor->loadFiles(1, {writeXys(path("a.dat"), 1.0), writeXys(path("b.dat"), 2.0),
                                  writeXys(path("c.dat"), 3.0), writeXys(path("d.dat"), 4.0)});
            ASSERT_EQ(editor->patterns.size(), 4u);
            ASSERT_TRUE(editor->unsavedRows().empty()) << "loading made nothing of the person's";
            typeInto(editor->wavelengthBoxes[0], kWavelength);
            typeInto(editor->temperatureBoxes[1], kTemperature);
            typeInto(editor->xOffsetBoxes[2], kXOffset);
            typeInto(editor->yOffsetBoxes[3], kYOffset);
            ASSERT_EQ(editor->unsavedRows(), std::vector<int>({0, 1, 2, 3}));
            window = editor;
            break;
        case Kind::Converted: {
            scans.clear();
            for (int n : {101, 102}) {
                scans << dir.filePath(QString::number(n));
                QFile f(scans.back());
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(scan(n, n == 101 ? 1 : 2));
            }
            FliConverter::openAnswer = [this] { return scans; };
            FliConverter::saveAnswer = [this] { return path("scans.fli"); };
            main->findChild<QAction*>(QStringLiteral("action_fli_file_2"))->trigger();
            converter = main->findChild<FliConverter*>();
            ASSERT_NE(converter, nullptr);
            ASSERT_TRUE(boxesShownBy([this] {
                            QTest::mouseClick(converter->findChild<QPushButton*>(QStringLiteral("load")), Qt::LeftButton);
                        }).empty());
            auto* table = converter->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
            ASSERT_EQ(table->rowCount(), 2);
            ASSERT_EQ(table->item(1, 8)->text(), QStringLiteral("+z"));
            table->item(1, 8)->setText(QStringLiteral("-y")); // the analyser's direction typed
            ASSERT_TRUE(converter->holdsTable());
            window = converter;
            break;
        }
        case Kind::Models: {
            main->findChild<QAction*>(QStringLiteral("actionMultipoles"))->trigger();
            auto* models = main->findChild<Multipoles_window*>();
            ASSERT_NE(models, nullptr);
            models->findChild<QComboBox*>(QStringLiteral("expansionType"))->setCurrentText(QStringLiteral("multipole expansion"));
            models->findChild<QDoubleSpinBox*>(QStringLiteral("C00"))->setValue(kMonopole);
            ASSERT_TRUE(models->holdsEdits());
            window = models;
            break;
        }
        case Kind::Element: {
            main->findChild<QAction*>(QStringLiteral("actionManage_user_defined"))->trigger();
            auto* elements = main->findChild<Manage_ff*>();
            ASSERT_NE(elements, nullptr);
            QTest::keyClicks(elements->findChild<QLineEdit*>(QStringLiteral("newsymbol")), "Qx1");
            elements->findChild<QDoubleSpinBox*>(QStringLiteral("A"))->setValue(kMonopole);
            ASSERT_TRUE(elements->holdsNewElement());
            window = elements;
            break;
        }
        }
    }
    void give(Road r)
    {
        const auto trigger = [this](const char* action) { main->findChild<QAction*>(QLatin1String(action))->trigger(); };
        switch (r) {
        case Road::TitleBar:
            windowEndings()[0].give(*window);
            break;
        case Road::Esc:
            windowEndings()[1].give(*window);
            break;
        case Road::Quit:
            trigger("actionQuit");
            break;
        case Road::Open:
            trigger("actionLoad");
            break;
        case Road::Reset:
            trigger("actionReset");
            break;
        case Road::Save:
            trigger("actionSave");
            break;
        case Road::Clear:
            editor->findChild<QPushButton*>(QStringLiteral("clearButton"))->click();
            break;
        case Road::FitClose:
            windowEndings()[0].give(*fit);
            break;
        case Road::Load:
            QTest::mouseClick(converter->findChild<QPushButton*>(QStringLiteral("load")), Qt::LeftButton);
            break;
        }
        settleEndings();
    }
    // The start file as File > Open reads it in a second main window.
    std::unique_ptr<MainWindowUnderTest> reopened()
    {
        auto m = fitfixture::mainWindow(false);
        fitfixture::answering([&] { EXPECT_TRUE(m->loadSampleFile(start)); });
        return m;
    }
    void TearDown() override
    {
        Datared_window::fileAnswer = nullptr;
        FliConverter::openAnswer = nullptr;
        FliConverter::saveAnswer = nullptr;
        if (main) {
            main->typedValuesAnswer = [] { return int(QMessageBox::Discard); };
            main->unsavedChangesAnswer = [] { return int(QMessageBox::Discard); };
            boxesShownBy([this] { main->findChild<QAction*>(QStringLiteral("actionReset"))->trigger(); },
                         QMessageBox::No);
            settleEndings();
        }
        FerromagnetFitRun::TearDown();
    }
};

void checkCase(HeldWorkRoad& t, Kind k, Road road, Answer answer)
{
    const std::string what = std::string(name(k)) + " by " + name(road) + " answered " + name(answer);
    ASSERT_NO_FATAL_FAILURE(t.begin(k)) << what;
    const QByteArray startBytes = [&] {
        QFile f(t.start);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const std::vector<ShownBox> boxes = boxesAnswered([&] { t.give(road); }, [&](QMessageBox& box) {
        if (box.windowTitle() != questionTitle(k)) return;
        if (QAbstractButton* b = box.button(button(k, answer))) b->click();
    });
    int asked = 0;
    for (const ShownBox& b : boxes) {
        if (b.title == questionTitle(k))
            ++asked;
        else
            ADD_FAILURE() << what << ": another box: " << b.title.toStdString() << ": " << b.text.toStdString();
    }
    EXPECT_EQ(asked, 1) << what;

    const bool roadOfMain = road == Road::Quit || road == Road::Open || road == Road::Reset || road == Road::Save;
    const bool wentOn = answer != Answer::Cancel;
    const bool mainEnds = road == Road::Quit;
    EXPECT_EQ(t.main->isVisible(), !(mainEnds && wentOn)) << what;
    if (roadOfMain && road != Road::Save && road != Road::Quit) {
        // Open reads the other file, Reset leaves a blank model; a cancel leaves the start file's.
        const bool startModel = t.main->project.fileName() == t.start && !t.main->phases[0]->sites.empty() &&
                                t.main->phases[0]->sites[0];
        EXPECT_EQ(startModel, !wentOn) << what;
    }
    // Clear ends the patterns and Load the table, not the window.
    if (k != Kind::Typed) {
        EXPECT_EQ(bool(t.window) && t.window->isVisible(), !wentOn || road == Road::Clear || road == Road::Load)
            << what;
    }
    // The model question follows only work kept into the model on a road of the main window.
    const bool intoFile = k == Kind::Patterns || k == Kind::Reduced || k == Kind::Corrected ||
                          k == Kind::CorrectedInFit || k == Kind::Edited || k == Kind::Converted;
    const bool intoModel = !intoFile && answer == Answer::Keep;
    EXPECT_EQ(t.modelQuestions, intoModel && roadOfMain && road != Road::Save ? 1 : 0) << what;

    // Kept work that went into the model is in the file once it is saved: by the model question on the
    // main window's roads (Save writes it itself), by File > Save after the window's own close.
    if (intoModel && !roadOfMain) {
        EXPECT_TRUE(t.main->project.isModified()) << what;
        t.main->findChild<QAction*>(QStringLiteral("actionSave"))->trigger();
    }
    const QByteArray endBytes = [&] {
        QFile f(t.start);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    switch (k) {
    case Kind::Typed: {
        const std::unique_ptr<MainWindowUnderTest> again = t.reopened();
        EXPECT_DOUBLE_EQ(again->phases[0]->a, intoModel ? kTyped : 4.1) << what;
        if (!wentOn) {
            EXPECT_DOUBLE_EQ(t.main->findChild<QDoubleSpinBox*>(QStringLiteral("cell_a"))->value(), kTyped) << what << ": the typed value went";
            EXPECT_DOUBLE_EQ(t.main->phases[0]->a, 4.1) << what;
        } else if (road == Road::Save) {
            // Saved either way; what the panels show is what the model holds and the file has.
            EXPECT_DOUBLE_EQ(t.main->findChild<QDoubleSpinBox*>(QStringLiteral("cell_a"))->value(), again->phases[0]->a) << what;
        }
        if (!intoModel && road != Road::Save) {
            EXPECT_EQ(endBytes, startBytes) << what;
        }
        break;
    }
    case Kind::Fit: {
        const std::unique_ptr<MainWindowUnderTest> again = t.reopened();
        const Eigen::Vector3d moment = again->phases[0]->sites[0]->momentReal;
        if (intoModel) {
            EXPECT_FALSE(moment.isApprox(fitrundata::kStartMoment, 1e-3)) << what << ": the accepted moment was not saved";
        } else {
            EXPECT_EQ(endBytes, startBytes) << what;
        }
        if (!wentOn) {
            EXPECT_EQ(t.fit->fitCount(), 1) << what;
            EXPECT_TRUE(t.main->phases[0]->sites[0]->momentReal.isApprox(fitrundata::kStartMoment, 1e-12)) << what;
        }
        break;
    }
    case Kind::Patterns: {
        const QString made = t.path("a_comb.qvx");
        EXPECT_EQ(QFile::exists(made), answer == Answer::Keep) << what;
        if (QFile::exists(made)) {
            PowderPattern back(made, 0);
            PowderPattern a(t.path("a.dat"), 1);
            ASSERT_FALSE(back.fileError) << what;
            ASSERT_EQ(back.y.size(), a.y.size()) << what;
            for (int j = 0; j < a.y.size(); j += 10)
                EXPECT_NEAR(back.y[j], 2 * a.y[j], 1e-3) << what;
        }
        if (!wentOn) {
            EXPECT_EQ(t.editor->patterns.size(), 3u) << what;
        }
        if (road == Road::Clear) {
            EXPECT_EQ(t.editor->patterns.size(), wentOn ? 0u : 3u) << what;
        }
        EXPECT_EQ(endBytes, startBytes) << what;
        break;
    }
    case Kind::Reduced: {
        const QString made = t.path("reduced.int");
        EXPECT_EQ(QFile::exists(made), answer == Answer::Keep) << what;
        QFile f(made);
        if (f.open(QIODevice::ReadOnly)) {
            // The six records merged under P-1: (1 1 0), (0 1 1), (2 0 0), (0 0 2), (1 0 0), (2 1 1), none
            // of them Friedel mates of another, read back by the loader the fit window uses.
            const IntRead back = datasets::readInt(f.readAll(), made, false, QString(), 1, false, MainValues());
            ASSERT_TRUE(back.outcome.ok) << what << ": " << back.outcome.message.toStdString();
            ASSERT_EQ(back.records.size(), 6u) << what;
            double sum = 0;
            for (const Rawdata& r : back.records)
                sum += r.I;
            EXPECT_NEAR(sum, 100 + 110 + 50 + 52 + 3 + 30, 0.05) << what;
        }
        if (!wentOn) {
            EXPECT_TRUE(t.reduction && t.reduction->holdsReduction()) << what;
        }
        EXPECT_EQ(endBytes, startBytes) << what;
        break;
    }
    case Kind::Corrected: {
        const QString made = t.path("reduced.int");
        EXPECT_EQ(QFile::exists(made), answer == Answer::Keep) << what;
        QFile f(made);
        if (f.open(QIODevice::ReadOnly)) {
            // Twelve distinct reflections in P1: the set as it arrived, read back by the fit window's loader.
            const IntRead back = datasets::readInt(f.readAll(), made, false, QString(), 1, false, MainValues());
            ASSERT_TRUE(back.outcome.ok) << what << ": " << back.outcome.message.toStdString();
            ASSERT_EQ(back.records.size(), t.arrived.size()) << what;
            for (const Rawdata& r : back.records) {
                const auto same = std::find_if(t.arrived.begin(), t.arrived.end(), [&r](const Rawdata& a) {
                    return a.hklVector() == r.hklVector();
                });
                ASSERT_NE(same, t.arrived.end()) << what << ": " << r.h << " " << r.k << " " << r.l;
                // Seven significant figures.
                EXPECT_NEAR(r.I, same->I, 1e-6 * std::fabs(same->I)) << what;
                EXPECT_NEAR(r.dI, same->dI, 1e-6 * same->dI) << what;
            }
        }
        if (!wentOn) {
            EXPECT_TRUE(t.reduction && t.reduction->holdsReduction()) << what;
        }
        EXPECT_EQ(endBytes, startBytes) << what;
        break;
    }
    case Kind::CorrectedInFit: {
        const QString made = t.path("fe_corrected.int");
        EXPECT_EQ(QFile::exists(made), answer == Answer::Keep) << what;
        QFile f(made);
        if (f.open(QIODevice::ReadOnly)) {
            const IntRead back = datasets::readInt(f.readAll(), made, false, QString(), 1, false, MainValues());
            ASSERT_TRUE(back.outcome.ok) << what << ": " << back.outcome.message.toStdString();
            ASSERT_EQ(back.records.size(), t.arrived.size()) << what;
            for (const Rawdata& r : back.records) {
                const auto same = std::find_if(t.arrived.begin(), t.arrived.end(), [&r](const Rawdata& a) {
                    return a.hklVector() == r.hklVector();
                });
                ASSERT_NE(same, t.arrived.end()) << what << ": " << r.h << " " << r.k << " " << r.l;
                EXPECT_NEAR(r.I, same->I, 1e-6 * std::fabs(same->I)) << what;
                EXPECT_NEAR(r.dI, same->dI, 1e-6 * same->dI) << what;
            }
            // The saved file opened again: its fit setup loads both sets, the corrected one from its file.
            const std::unique_ptr<MainWindowUnderTest> again = t.reopened();
            QStringList shown;
            FitWindowUnderTest* fit = fitfixture::openFit(*again, &shown);
            ASSERT_NE(fit, nullptr) << what;
            EXPECT_TRUE(shown.isEmpty()) << what << ": " << shown.join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(fit->intData.size(), 2u) << what;
            EXPECT_EQ(fit->intData[1].front().path, made) << what;
            EXPECT_EQ(fit->intData[1].size(), t.arrived.size()) << what;
            boxesShownBy([fit] { fit->close(); }, QMessageBox::No);
        }
        if (!wentOn) {
            EXPECT_EQ(t.fit->intData.size(), 2u) << what;
        }
        EXPECT_EQ(endBytes, startBytes) << what;
        break;
    }
    case Kind::Edited: {
        for (const char* made : {"a.qvx", "b.qvx", "c.qvx", "d.qvx"})
            EXPECT_EQ(QFile::exists(t.path(made)), answer == Answer::Keep) << what << ": " << made;
        if (answer == Answer::Keep) {
            // Written as Save all writes them, the typed values read back as typed.
            PowderPattern a(t.path("a.qvx"), 0), b(t.path("b.qvx"), 0);
            ASSERT_FALSE(a.fileError || b.fileError) << what;
            EXPECT_DOUBLE_EQ(a.constantWavelength ? a.lambda : a.deltaX, kWavelength) << what;
            EXPECT_DOUBLE_EQ(b.Tsamp, kTemperature) << what;
            EXPECT_DOUBLE_EQ(a.Tsamp, 10) << what;
            // The offsets are in the points written, against the points each file was loaded from.
            PowderPattern c0(t.path("c.dat"), 1), c(t.path("c.qvx"), 0), d0(t.path("d.dat"), 1), d(t.path("d.qvx"), 0);
            ASSERT_FALSE(c0.fileError || c.fileError || d0.fileError || d.fileError) << what;
            ASSERT_EQ(c.x.size(), c0.x.size()) << what;
            ASSERT_EQ(d.y.size(), d0.y.size()) << what;
            for (int i = 0; i < c.x.size(); ++i) {
                EXPECT_NEAR(c.x[i], c0.x[i] + kXOffset, 1e-9) << what << " point " << i;
                EXPECT_NEAR(c.y[i], c0.y[i], 1e-9) << what << " point " << i;
                EXPECT_NEAR(d.x[i], d0.x[i], 1e-9) << what << " point " << i;
                EXPECT_NEAR(d.y[i], d0.y[i] + kYOffset, 1e-9) << what << " point " << i;
            }
        }
        if (!wentOn) {
            ASSERT_EQ(t.editor->patterns.size(), 4u) << what;
            EXPECT_EQ(t.editor->unsavedRows(), std::vector<int>({0, 1, 2, 3})) << what;
        }
        if (road == Road::Clear) {
            EXPECT_EQ(t.editor->patterns.size(), wentOn ? 0u : 4u) << what;
        }
        EXPECT_EQ(endBytes, startBytes) << what;
        break;
    }
    case Kind::Converted: {
        const QString made = t.path("scans.fli");
        EXPECT_EQ(QFile::exists(made), answer == Answer::Keep) << what;
        QByteArray bytes;
        QString why;
        if (QFile::exists(made)) {
            // Read by the fit window's polarimetry loader: the typed direction is in the list.
            ASSERT_TRUE(datasets::readBytes(made, bytes, &why)) << what << why.toStdString();
            MainValues values;
            values.wavelength = t.main->wavelength;
            values.firstPhase = values.currentPhase = t.main->phases[0].get();
            SetValues set;
            bool fresh = false;
            ASSERT_TRUE(datasets::polarisationSetValues(0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1,
                                                        values, set, fresh, &why))
                << what << why.toStdString();
            const FliRead read = datasets::readFli(bytes, made, set, values.currentPhase);
            ASSERT_TRUE(read.outcome.ok) << what << read.outcome.message.toStdString();
            ASSERT_EQ(read.records.size(), 2u) << what;
            EXPECT_EQ(read.records[1].Pout, Eigen::Vector3d(0, -1, 0)) << what;
        }
        if (t.converter) {
            auto* table = t.converter->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
            ASSERT_EQ(table->rowCount(), 2) << what;
            // Load converted the scans again in place of the typed cell; a cancelled road kept it.
            EXPECT_EQ(table->item(1, 8)->text(), wentOn ? QStringLiteral("+z") : QStringLiteral("-y")) << what;
        }
        EXPECT_EQ(endBytes, startBytes) << what;
        break;
    }
    case Kind::Models: {
        const std::unique_ptr<MainWindowUnderTest> again = t.reopened();
        const Multipoles& m = *again->phases[0]->sites[0]->multipoles;
        EXPECT_EQ(m.expansionType == QStringLiteral("multipole expansion") && m.monopoles[0] == kMonopole, intoModel) << what;
        if (!intoModel) {
            EXPECT_EQ(endBytes, startBytes) << what;
        }
        if (!wentOn) {
            EXPECT_EQ(t.main->phases[0]->sites[0]->multipoles->expansionType, m.expansionType) << what;
        }
        break;
    }
    case Kind::Element: {
        const std::unique_ptr<MainWindowUnderTest> again = t.reopened();
        const auto& user = again->project.userDefinedElements();
        const auto e = user.find("QX1");
        EXPECT_EQ(e != user.end(), intoModel) << what;
        if (e != user.end()) {
            EXPECT_DOUBLE_EQ(e->second.magneticFormFactor[0], kMonopole) << what;
        }
        if (!intoModel) {
            EXPECT_EQ(endBytes, startBytes) << what;
        }
        break;
    }
    }
}

TEST_F(HeldWorkRoad, TypedValuesOnEachRoadAskAndDoWhatTheAnswerSays)
{
    for (Road road : {Road::Save, Road::Quit, Road::Open, Road::Reset})
        for (Answer answer : {Answer::Keep, Answer::Drop, Answer::Cancel}) {
            checkCase(*this, Kind::Typed, road, answer);
            TearDown();
        }
}

TEST_F(HeldWorkRoad, FitResultsOnEachRoadAskAndDoWhatTheAnswerSays)
{
    for (Road road : {Road::TitleBar, Road::Esc, Road::Quit, Road::Open, Road::Reset})
        for (Answer answer : {Answer::Keep, Answer::Drop, Answer::Cancel}) {
            checkCase(*this, Kind::Fit, road, answer);
            TearDown();
        }
}

TEST_F(HeldWorkRoad, MadePatternsOnEachRoadAskAndDoWhatTheAnswerSays)
{
    for (Road road : {Road::TitleBar, Road::Esc, Road::Quit, Road::Open, Road::Reset, Road::Clear})
        for (Answer answer : {Answer::Keep, Answer::Drop, Answer::Cancel}) {
            checkCase(*this, Kind::Patterns, road, answer);
            QFile::remove(path("a_comb.qvx"));
            TearDown();
        }
}

TEST_F(HeldWorkRoad, ReducedDataOnEachRoadAskAndDoWhatTheAnswerSays)
{
    for (Road road : {Road::TitleBar, Road::Esc, Road::FitClose, Road::Quit, Road::Open, Road::Reset})
        for (Answer answer : {Answer::Keep, Answer::Drop, Answer::Cancel}) {
            checkCase(*this, Kind::Reduced, road, answer);
            QFile::remove(path("reduced.int"));
            TearDown();
        }
}

TEST_F(HeldWorkRoad, ACorrectedSetOnEachRoadAsksAndDoesWhatTheAnswerSays)
{
    for (Road road : {Road::TitleBar, Road::Esc, Road::FitClose, Road::Quit, Road::Open, Road::Reset})
        for (Answer answer : {Answer::Keep, Answer::Drop, Answer::Cancel}) {
            checkCase(*this, Kind::Corrected, road, answer);
            QFile::remove(path("reduced.int"));
            TearDown();
        }
}

TEST_F(HeldWorkRoad, ACorrectedSetInTheFitWindowOnEachRoadAsksAndWhatYesWritesOpensAgain)
{
    for (Road road : {Road::TitleBar, Road::Esc, Road::Quit, Road::Open, Road::Reset})
        for (Answer answer : {Answer::Keep, Answer::Drop, Answer::Cancel}) {
            checkCase(*this, Kind::CorrectedInFit, road, answer);
            QFile::remove(path("fe_corrected.int"));
            TearDown();
        }
}

TEST_F(HeldWorkRoad, EditedPatternsOnEachRoadAskAndDoWhatTheAnswerSays)
{
    for (Road road : {Road::TitleBar, Road::Esc, Road::Quit, Road::Open, Road::Reset, Road::Clear})
        for (Answer answer : {Answer::Keep, Answer::Drop, Answer::Cancel}) {
            checkCase(*this, Kind::Edited, road, answer);
            for (const char* made : {"a.qvx", "b.qvx", "c.qvx", "d.qvx"})
                QFile::remove(path(made));
            TearDown();
        }
}

TEST_F(HeldWorkRoad, ConvertedScansOnEachRoadAskAndDoWhatTheAnswerSays)
{
    for (Road road : {Road::TitleBar, Road::Esc, Road::Quit, Road::Open, Road::Reset, Road::Load})
        for (Answer answer : {Answer::Keep, Answer::Drop, Answer::Cancel}) {
            checkCase(*this, Kind::Converted, road, answer);
            QFile::remove(path("scans.fli"));
            TearDown();
        }
}

// No to the reduced data, then Cancel to a question further up the same road (the fit window's results,
// or the model's after the results were accepted): nothing closes, the data are still held, and the next
// close of the data reduction asks again and its Yes writes them.
TEST_F(HeldWorkRoad, ReducedDataAnsweredNoThenCancelledFurtherUpAreAskedAgain)
{
    const QString reducedTitle = questionTitle(Kind::Reduced), fitTitle = questionTitle(Kind::Fit);
    for (Road road : {Road::FitClose, Road::Quit, Road::Open, Road::Reset})
        for (bool atModel : {false, true}) {
            if (atModel && road == Road::FitClose) continue; // no model question on that road
            const std::string what = std::string("reduced data by ") + name(road) + ", No, then Cancel at " +
                                     (atModel ? "the model's question" : "the fit window's");
            ASSERT_NO_FATAL_FAILURE(begin(Kind::Reduced)) << what;
            loadRecords();
            clickFit();
            ASSERT_EQ(fit->fitCount(), 1) << what << boxes.join(QLatin1Char('\n')).toStdString();
            ASSERT_FALSE(fit->resultsSaved) << what;
            main->unsavedChangesAnswer = [this] {
                ++modelQuestions;
                return int(QMessageBox::Cancel);
            };
            std::vector<ShownBox> shown = boxesAnswered([&] { give(road); }, [&](QMessageBox& box) {
                const QMessageBox::StandardButton b =
                    box.windowTitle() == reducedTitle ? QMessageBox::No
                    : box.windowTitle() == fitTitle  ? (atModel ? QMessageBox::Yes : QMessageBox::Cancel)
                                                     : QMessageBox::NoButton;
                if (QAbstractButton* button = box.button(b)) button->click();
            });
            QStringList titles;
            for (const ShownBox& b : shown)
                titles << b.title;
            EXPECT_EQ(titles, QStringList({reducedTitle, fitTitle})) << what;
            EXPECT_EQ(modelQuestions, atModel ? 1 : 0) << what;
            ASSERT_TRUE(reduction && reduction->isVisible()) << what;
            EXPECT_TRUE(reduction->holdsReduction()) << what;
            EXPECT_TRUE(fit && fit->isVisible()) << what;
            EXPECT_TRUE(main->isVisible()) << what;
            EXPECT_EQ(main->project.fileName(), start) << what;

            // The next close asks again, and Yes writes what it promises.
            shown = boxesAnswered([&] { give(Road::TitleBar); }, [&](QMessageBox& box) {
                if (box.windowTitle() == reducedTitle) box.button(QMessageBox::Yes)->click();
            });
            titles.clear();
            for (const ShownBox& b : shown)
                titles << b.title;
            EXPECT_EQ(titles, QStringList({reducedTitle})) << what;
            EXPECT_FALSE(reduction && reduction->isVisible()) << what;
            QFile f(path("reduced.int"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << what;
            const IntRead back = datasets::readInt(f.readAll(), f.fileName(), false, QString(), 1, false, MainValues());
            ASSERT_TRUE(back.outcome.ok) << what << ": " << back.outcome.message.toStdString();
            EXPECT_EQ(back.records.size(), 6u) << what;
            f.close();
            QFile::remove(path("reduced.int"));
            TearDown();
        }
}

TEST_F(HeldWorkRoad, FormFactorWorkOnEachRoadAsksAndDoesWhatTheAnswerSays)
{
    for (Kind k : {Kind::Models, Kind::Element})
        for (Road road : {Road::TitleBar, Road::Esc, Road::Quit, Road::Open, Road::Reset})
            for (Answer answer : {Answer::Keep, Answer::Drop, Answer::Cancel}) {
                checkCase(*this, k, road, answer);
                TearDown();
            }
}

} // namespace
