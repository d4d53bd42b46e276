// The space-group tables driven as a person would: opened on a document's host with a bcc iron phase, groups
// chosen by system, list and typed label, the origin chooser, basis texts typed right and wrong, a group
// transferred and the symmetry reset, a transfer refused while another phase is shown, the geometry kept over
// a close, and the preview's free coordinates moved by slider and spin box.
#include "tools/crystal/spacegroupinfo_window.h"
#include "ui_spacegroupinfo_window.h"

#include "app/snapshot_notice.h"
#include "crystal_project_host.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "tests/core/model/wyckoff_settings_rows.h"
#include "tests/fixture_path.h"
#include "widget_test_support.h"
#include "widgets/customwidgets.h"
#include "widgets/theme.h"
#include "widgets/widget_rows.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

class SpaceGroupTablesFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        QSettings store(QStringLiteral("KRN"), QStringLiteral("Quorvex"));
        store.remove(QStringLiteral("Quorvex/SGWsize"));
        store.remove(QStringLiteral("Quorvex/SGWpos"));
        typeBccIron();
    }
    // As the main window opens it: deleted on close, kept on top.
    SpaceGroupInfo_window* open()
    {
        auto* w = new SpaceGroupInfo_window(&host, magneticTablesOfTheRun(),
                                            std::make_unique<ProjectCrystalHost>(host, &superSpace));
        w->setAttribute(Qt::WA_DeleteOnClose);
        windowplace::keepOnTop(*w);
        w->show();
        return w;
    }
    bool forgotten(QWidget* w) const
    {
        return std::find(host.forgotten.begin(), host.forgotten.end(), w) != host.forgotten.end();
    }
    // The group, cell, sites and propagation vector typed into the panels and applied to phase `index`
    // (one past the last: a new phase); empty when done, else what was refused.
    QString type(const QString& group, const structurecalc::Cell& cell, std::vector<phaseedit::SiteRow> sites,
                 const Eigen::Vector3d& k = Eigen::Vector3d::Zero(), int index = 0)
    {
        phaseedit::PhaseEdit r = host.recordOfGroup(group, cell);
        r.sites = std::move(sites);
        r.k = k;
        r.wavelength = 1;
        r.verticalAxis = Eigen::Vector3d::UnitZ();
        return host.applyTyped(group, r, index);
    }
    static structurecalc::Cell cubic(double a)
    {
        return (structurecalc::Cell() << a, a, a, 90, 90, 90).finished();
    }
    // Im-3m, one site at the origin (B 0.35): a magnetic label gives it a zero moment.
    void typeBccIron(const QString& label = QStringLiteral("Fe"),
                     const Eigen::Vector3d& k = Eigen::Vector3d::Zero())
    {
        ASSERT_EQ(
            type(QStringLiteral("Im-3m"), cubic(2.8665), {ProjectHost::siteRow(label, {0, 0, 0}, 0.35)}, k),
            QString());
    }
    // As the main window's "add phase": a copy of the shown phase, then shown.
    void addPhase()
    {
        phaseedit::Surroundings around;
        around.elements = &host.project.userDefinedElements();
        around.wavelength = host.project.wavelength();
        around.verticalAxis = host.project.verticalSampleAxis();
        const phaseedit::PhaseEdit copy = phaseedit::recordOf(phase(), around);
        const int index = int(host.phaseList().size());
        ASSERT_EQ(host.applyTyped(copy.groupSymbol, copy, index), QString());
        host.showPhase(index);
    }
    // As the settings dialog and the mode shortcut switch: the preferences, then the program's theme.
    void mode(bool dark)
    {
        host.changePreferences([&](App_settings& p) { p.darkMode = dark; });
        theme::apply(host.settings, host.settings.themeColor, dark, int(host.settings.fontsize));
        QApplication::processEvents();
    }
    const MagMode& phase() { return *host.phaseList()[std::size_t(host.shown)]; }
    static void retype(QLineEdit* edit, const QString& text)
    {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    MagneticSuperSpaceGroups superSpace; // empty unless a test reads one; outlives the host's windows
    ShownPhaseHost host;
};

TEST_F(SpaceGroupTablesFlow, BrowsesGroupsAndSettings)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    EXPECT_EQ(w->windowTitle(), "Space group tables");
    EXPECT_EQ(f.sgLabel->text(), "Im-3m");
    EXPECT_TRUE(f.sgOutput->toPlainText().startsWith("96 operators in space group Im-3m:"));
    EXPECT_TRUE(f.sgOutput->toPlainText().contains("(1/2 1/2 1/2)+ set"));
    EXPECT_TRUE(f.sgOutput->toPlainText().contains("Wyckoff positions:"));
    EXPECT_EQ(f.TstringSG->text(), "(a, b, c; 0, 0, 0)");
    EXPECT_EQ(f.TrotSG->item(1, 1)->text(), "1");
    EXPECT_EQ(f.TrotSG->item(0, 1)->text(), "0");

    retype(f.TstringSG, "(b,a,-c;0,0,0)");
    EXPECT_EQ(f.TstringSG->styleSheet(), "color: green;");
    const char* rows[3][3] = {{"0", "1", "0"}, {"1", "0", "0"}, {"0", "0", "-1"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(f.TrotSG->item(r, c)->text(), rows[r][c]);
    EXPECT_TRUE(f.transformSG->isEnabled());
    retype(f.TstringSG, "word");
    EXPECT_EQ(f.TstringSG->styleSheet(), "color: red;");
    EXPECT_EQ(f.TrotSG->item(0, 1)->text(), "1"); // tables as they were
    EXPECT_FALSE(f.transformSG->isEnabled());
    EXPECT_FALSE(f.transferSG->isEnabled());
    // A translation cell rewrites the basis text from the tables, which is then understood again.
    f.TtransSG->item(0, 0)->setText("0.5000001");
    EXPECT_EQ(f.TtransSG->item(0, 0)->text(), "0.5");
    EXPECT_EQ(f.TstringSG->styleSheet(), "color: green;");
    EXPECT_TRUE(f.TstringSG->text().contains("1/2")) << f.TstringSG->text().toStdString();
    EXPECT_TRUE(f.transformSG->isEnabled());

    f.sgSystem->setCurrentText("tetragonal");
    EXPECT_EQ(f.sgLabel->text(), "P4");
    f.sgSystem->setCurrentText("cubic");
    EXPECT_EQ(f.sgList->count(), 36);
    EXPECT_EQ(f.sgLabel->text(), "P23");
    retype(f.sgLabel, "62#");
    EXPECT_EQ(f.sgLabel->text(), "Pnma");
    EXPECT_EQ(f.sgSystem->currentText(), "orthorhombic");
    EXPECT_EQ(f.sgList->currentText(), "62: Pnma");

    retype(f.sgLabel, "Fd-3m");
    ASSERT_NE(w->originChoice, nullptr);
    EXPECT_EQ(w->originChoice->currentText(), "Origin choice 2");
    EXPECT_TRUE(f.sgOutput->toPlainText().startsWith("192 operators in space group Fd-3m (Origin choice 2):"));
    w->originChoice->setCurrentIndex(0);
    EXPECT_TRUE(f.sgOutput->toPlainText().startsWith("192 operators in space group Fd-3m (Origin choice 1):"));
    EXPECT_EQ(f.sgLabel->text(), "Fd-3m");
    retype(f.sgLabel, "Pnma");
    EXPECT_EQ(w->originChoice, nullptr);
    retype(f.sgLabel, "Xyz");
    EXPECT_EQ(f.sgLabel->styleSheet(), "color: red;");
    EXPECT_FALSE(f.transferSG->isEnabled());
    EXPECT_TRUE(f.sgOutput->toPlainText().contains("space group Pnma")); // the last output stays
}

// In a narrow window the lines of operators and Wyckoff positions wrap between their triplets: every
// wrapped line of a tabbed row starts after a tab, never inside "x+1/2, -y, z".
TEST_F(SpaceGroupTablesFlow, NarrowOutputWrapsBetweenTriplets)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    w->show();
    for (QTextEdit* box : {w->ui->sgOutput, w->ui->msgOutput}) {
        // The box's own tab shown, as a person reads it: a box on a hidden tab is not laid out.
        for (int i = 0; i < w->ui->tabWidget->count(); ++i)
            if (w->ui->tabWidget->widget(i)->isAncestorOf(box)) w->ui->tabWidget->setCurrentIndex(i);
        // The magnetic tab opens on P1 (one operator): a group whose rows do need a wrap.
        if (box == w->ui->msgOutput) retype(w->ui->msgLabel, QStringLiteral("62.446"));
        box->setFixedWidth(260);
        QApplication::processEvents();
        int wrapped = 0;
        for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
            const QString text = b.text();
            if (!text.contains(QLatin1Char('\t')) || !b.layout()) continue;
            for (int i = 1; i < b.layout()->lineCount(); ++i) {
                const int at = b.layout()->lineAt(i).textStart();
                if (text.at(at - 1) == QChar::LineSeparator) continue; // a line break of the text itself
                ++wrapped;
                EXPECT_EQ(text.at(at - 1), QLatin1Char('\t')) << text.left(at).toStdString() << " | "
                                                              << text.mid(at).toStdString();
            }
        }
        EXPECT_GT(wrapped, 0) << box->objectName().toStdString();
        // What keeps a minus with its symbol is layout: a copy pasted elsewhere reads "-x", not "-\u2060x".
        box->selectAll();
        box->copy();
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_TRUE(copied);
        EXPECT_TRUE(copied->text().contains(QLatin1Char('-'))) << box->objectName().toStdString();
        EXPECT_FALSE(copied->text().contains(QChar(0x2060)));
        EXPECT_FALSE(copied->html().contains(QChar(0x2060)));
    }
}

TEST_F(SpaceGroupTablesFlow, TransferThenResetRestoresTheGroupCellAndSites)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    retype(f.sgLabel, "I4/mmm");
    f.tabWidget->setCurrentIndex(3);
    QTest::mouseClick(f.transferSG, Qt::LeftButton);
    EXPECT_EQ(phase().spaceGroup, "I4/mmm");
    EXPECT_EQ(phase().operators.size(), 32u);
    EXPECT_EQ(phase().crystalSystem, "tetragonal");

    // In a setting typed without Transform: the operations are those of that setting, C-centred here.
    f.tabWidget->setCurrentIndex(0);
    retype(f.sgLabel, "P4/mmm");
    retype(f.TstringSG, "(a-b,a+b,c;0,0,0)");
    f.tabWidget->setCurrentIndex(3);
    QTest::mouseClick(f.transferSG, Qt::LeftButton);
    EXPECT_EQ(phase().spaceGroup, "P4/mmm");
    EXPECT_EQ(phase().operators.size(), 32u);
    EXPECT_EQ(phase().sgTransformation.rotation(0, 1), 1.0);
    EXPECT_EQ(phase().sgTransformation.rotation(1, 0), -1.0);

    QTest::mouseClick(f.resetSymmetry, Qt::LeftButton);
    EXPECT_EQ(phase().spaceGroup, "Im-3m");
    EXPECT_TRUE(sginfo::isIdentity(phase().sgTransformation));
    EXPECT_EQ(phase().operators.size(), 96u);
    EXPECT_EQ(phase().a, 2.8665);
    ASSERT_EQ(phase().sites.size(), 1u);
    EXPECT_EQ(phase().sites[0]->position, Eigen::Vector3d::Zero());
    EXPECT_EQ(phase().cellAtoms.size(), 2u); // regenerated
}

TEST_F(SpaceGroupTablesFlow, RefusesWhileAnotherPhaseIsShown)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    const MagMode* first = &phase();
    addPhase(); // a copy of the phase, shown
    ASSERT_EQ(host.phaseList().size(), 2u);
    ASSERT_EQ(host.currentPhase(), 1);
    retype(w->ui->sgLabel, "Pm-3m");
    const std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(w->ui->transferSG, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("phase 1")) << boxes[0].text.toStdString();
    EXPECT_EQ(host.phaseList()[1]->spaceGroup, "Im-3m");
    EXPECT_EQ(first->spaceGroup, "Im-3m");
    // Shown again, its phase takes the transfer.
    host.showPhase(0);
    QTest::mouseClick(w->ui->transferSG, Qt::LeftButton);
    EXPECT_EQ(host.phaseList()[0]->spaceGroup, "Pm-3m");
    EXPECT_EQ(host.phaseList()[1]->spaceGroup, "Im-3m");
}

TEST_F(SpaceGroupTablesFlow, GeometrySurvivesClosing)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size().height(), 650);
    w->resize(1010, 790);
    w->close();
    QApplication::processEvents();
    EXPECT_TRUE(forgotten(w));
    QSettings store(QStringLiteral("KRN"), QStringLiteral("Quorvex"));
    EXPECT_EQ(store.value("Quorvex/SGWsize").toSize(), QSize(1010, 790));
    w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->size(), QSize(1010, 790));
}

class SpaceGroupPreviewFlow : public SpaceGroupTablesFlow
{
protected:
    void SetUp() override
    {
        SpaceGroupTablesFlow::SetUp();
        const QString refused =
            type(QStringLiteral("Pnma"), (structurecalc::Cell() << 5.5, 7.7, 5.4, 90, 90, 90).finished(),
                 {ProjectHost::siteRow(QStringLiteral("Fe"), {0, 0, 0}),
                  ProjectHost::siteRow(QStringLiteral("O"), {0.1, 0.25, 0.3})});
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        ASSERT_EQ(phase().sites[1]->wyckoffSymbol, "4c");
    }
    // A change of the shown phase made elsewhere, through the document's edit call as the main window makes
    // it.
    void elsewhere(const std::function<void(MagMode&)>& change)
    {
        ASSERT_TRUE(host.changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            change(*phases[std::size_t(host.shown)]);
            changed.push_back(host.shown);
            return true;
        }));
    }
    static QDoubleSpinBox* spin(QTableWidget* t, int row) { return qobject_cast<QDoubleSpinBox*>(t->cellWidget(row, 3)); }
    static QSlider* slider(QTableWidget* t, int row) { return qobject_cast<QSlider*>(t->cellWidget(row, 4)); }
    static QString text(QTableWidget* t, int row, int column)
    {
        auto* l = qobject_cast<QLabel*>(t->cellWidget(row, column));
        return l ? l->text().trimmed() : QString();
    }
};

// A phase of more free coordinates than the window lists says so in one row and makes no row widgets (a
// box and a slider per coordinate of 10,000 sites took 10 s to open and close); one of few lists them.
TEST_F(SpaceGroupPreviewFlow, AParameterTableTooLongToListSaysWhyAndMakesNoRows)
{
    const std::size_t sites = widgetrows::kMostRows / 3 + 1;
    std::vector<phaseedit::SiteRow> rows;
    for (std::size_t i = 0; i < sites; ++i)
        rows.push_back(ProjectHost::siteRow(QStringLiteral("O"), {0.1 + 0.8 * double(i) / double(sites), 0.2, 0.3}));
    ASSERT_EQ(type(QStringLiteral("P1"), cubic(6), rows), QString());
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    QTableWidget* t = w->ui->crystalParameters;
    ASSERT_EQ(t->rowCount(), 1);
    ASSERT_NE(t->item(0, 0), nullptr);
    EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("The phase has %1 free coordinates, more than this window lists "
                                                    "(2000): change them in the main window.")
                                         .arg(3 * sites));
    EXPECT_EQ(t->columnSpan(0, 0), t->columnCount());
    EXPECT_TRUE(w->findChildren<QSlider*>().isEmpty());
    w->close();

    ASSERT_EQ(type(QStringLiteral("P1"), cubic(6), {rows.front()}), QString());
    w = open();
    t = w->ui->crystalParameters;
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->item(0, 0), nullptr);
    EXPECT_EQ(t->columnSpan(0, 0), 1);
    EXPECT_EQ(text(t, 2, 2), QStringLiteral("z"));
    ASSERT_NE(slider(t, 2), nullptr);
    EXPECT_DOUBLE_EQ(spin(t, 0)->value(), 0.1);
    w->close();
}

TEST_F(SpaceGroupPreviewFlow, FreeCoordinatesMoveWithinTheirWyckoffPosition)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    f.tabWidget->setCurrentIndex(3);
    QTableWidget* t = f.crystalParameters;
    // The iron on 4a (0,0,0) has nothing free; the oxygen on x,1/4,z has x and z, both rows site 2.
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->verticalHeaderItem(0)->text(), "2");
    EXPECT_EQ(t->verticalHeaderItem(1)->text(), "2");
    EXPECT_EQ(text(t, 0, 1), "4c");
    EXPECT_EQ(text(t, 0, 2), "x");
    EXPECT_EQ(text(t, 1, 2), "z");
    EXPECT_EQ(spin(t, 0)->value(), 0.1);
    EXPECT_EQ(slider(t, 1)->value(), 30000);
    EXPECT_EQ(f.magneticParameters->rowCount(), 0);

    // Dragged: the spin box follows at once, the phase once the event loop has run.
    slider(t, 0)->setValue(20000);
    slider(t, 0)->setValue(12345);
    EXPECT_DOUBLE_EQ(spin(t, 0)->value(), 0.12345);
    EXPECT_EQ(phase().sites[1]->position[0], 0.1);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(phase().sites[1]->position[0], 0.12345);
    EXPECT_EQ(phase().sites[1]->position[1], 0.25);
    EXPECT_EQ(phase().sites[1]->position[2], 0.3);
    EXPECT_EQ(phase().sites[1]->wyckoffSymbol, "4c");
    EXPECT_EQ(phase().cellAtoms.size(), 8u); // 4a and 4c regenerated

    spin(t, 1)->setValue(0.25);
    EXPECT_EQ(slider(t, 1)->value(), 25000);
    QApplication::processEvents();
    EXPECT_EQ(phase().sites[1]->position[2], 0.25);

    QTest::mouseClick(f.resetParameters, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(spin(t, 0)->value(), 0.1);
    EXPECT_EQ(phase().sites[1]->position, Eigen::Vector3d(0.1, 0.25, 0.3));
}

// The issue's road: a changed elsewhere after the window opened, then Reset symmetry: the window changed
// nothing, so nothing is put back and nothing asked.
TEST_F(SpaceGroupPreviewFlow, ResetSymmetryKeepsACellChangedElsewhereWhenTheWindowChangedNothing)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    f.tabWidget->setCurrentIndex(3);
    elsewhere([](MagMode& p) { p.setCell(6.5, 7.7, 5.4, 90, 90, 90); });
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(f.resetSymmetry, Qt::LeftButton); }).empty());
    EXPECT_EQ(phase().a, 6.5);
    EXPECT_EQ(phase().spaceGroup, "Pnma");
    EXPECT_EQ(phase().sites[1]->position, Eigen::Vector3d(0.1, 0.25, 0.3));
    // Nothing of this window's for the change to be overwritten by: no notice.
    auto* notice = w->findChild<SnapshotNotice*>();
    EXPECT_TRUE(notice && !notice->stale());
}

// After a Transfer of the window's, a changed elsewhere is shown on the notice and asked about before Reset
// symmetry overwrites it: No keeps everything, Yes returns to the phase as the window found it. Reload
// makes the phase as it is now the one to return to.
TEST_F(SpaceGroupPreviewFlow, ResetSymmetrySaysWhatItOverwritesAfterAChangeMadeElsewhere)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    auto* notice = w->findChild<SnapshotNotice*>();
    ASSERT_NE(notice, nullptr);
    for (const char* road : {"No", "Yes", "Reload"}) {
        SCOPED_TRACE(road);
        retype(f.sgLabel, "P1");
        f.tabWidget->setCurrentIndex(3);
        QTest::mouseClick(f.transferSG, Qt::LeftButton);
        ASSERT_EQ(phase().spaceGroup, "P1");
        EXPECT_FALSE(notice->stale());
        elsewhere([](MagMode& p) { p.setCell(6.5, 7.7, 5.4, 90, 90, 90); });
        EXPECT_TRUE(notice->stale());
        EXPECT_TRUE(notice->text()->text().contains("a 5.5 -> 6.5")) << notice->text()->text().toStdString();
        if (std::string(road) == "Reload") {
            QTest::mouseClick(notice->reloadButton(), Qt::LeftButton);
            EXPECT_FALSE(notice->stale());
            EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(f.resetSymmetry, Qt::LeftButton); }).empty());
            EXPECT_EQ(phase().spaceGroup, "P1");
            EXPECT_EQ(phase().a, 6.5);
            continue;
        }
        const QMessageBox::StandardButton answer =
            std::string(road) == "Yes" ? QMessageBox::Yes : QMessageBox::No;
        const std::vector<ShownBox> boxes =
            boxesShownBy([&] { QTest::mouseClick(f.resetSymmetry, Qt::LeftButton); }, answer);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Warning");
        EXPECT_EQ(boxes[0].text,
                  "Since this window changed the phase, it was changed elsewhere too: a 5.5 -> 6.5.");
        if (answer == QMessageBox::No) {
            EXPECT_EQ(phase().spaceGroup, "P1");
            EXPECT_EQ(phase().a, 6.5);
            EXPECT_TRUE(notice->stale());
            // The answer stands for this reset only: the next asks again; Yes then.
            ASSERT_EQ(
                boxesShownBy([&] { QTest::mouseClick(f.resetSymmetry, Qt::LeftButton); }, QMessageBox::Yes)
                    .size(),
                1u);
        }
        EXPECT_EQ(phase().spaceGroup, "Pnma");
        EXPECT_EQ(phase().a, 5.5);
        EXPECT_FALSE(notice->stale());
    }
}

// Reset parameters takes back the rows this window moved, on the phase as it is now: O's z moved elsewhere
// stays; a row the window moved and that was changed elsewhere afterwards stays too, and is named.
TEST_F(SpaceGroupPreviewFlow, ResetParametersTakesBackOnlyTheWindowsOwnMoves)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    f.tabWidget->setCurrentIndex(3);
    QTableWidget* t = f.crystalParameters;
    spin(t, 0)->setValue(0.15);
    QApplication::processEvents();
    ASSERT_EQ(phase().sites[1]->position[0], 0.15);
    elsewhere([](MagMode& p) { p.sites[1]->position[2] = 0.35; });
    EXPECT_EQ(spin(t, 1)->value(), 0.35);
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(f.resetParameters, Qt::LeftButton); }).empty());
    QApplication::processEvents();
    EXPECT_EQ(phase().sites[1]->position, Eigen::Vector3d(0.1, 0.25, 0.35));
    EXPECT_EQ(spin(t, 0)->value(), 0.1);

    spin(t, 1)->setValue(0.4);
    QApplication::processEvents();
    elsewhere([](MagMode& p) { p.sites[1]->position[2] = 0.45; });
    const std::vector<ShownBox> boxes =
        boxesShownBy([&] { QTest::mouseClick(f.resetParameters, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Changed elsewhere after this window moved it, and kept as it is now: O z.");
    EXPECT_EQ(phase().sites[1]->position, Eigen::Vector3d(0.1, 0.25, 0.45));
}

TEST_F(SpaceGroupPreviewFlow, TablesFollowTheTransferAndTheReset)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    // Into P1 every coordinate of both sites is free.
    retype(f.sgLabel, "P1");
    f.tabWidget->setCurrentIndex(3);
    QTest::mouseClick(f.transferSG, Qt::LeftButton);
    ASSERT_EQ(phase().spaceGroup, "P1");
    EXPECT_EQ(f.crystalParameters->rowCount(), 6);
    QTest::mouseClick(f.resetSymmetry, Qt::LeftButton);
    EXPECT_EQ(phase().spaceGroup, "Pnma");
    EXPECT_EQ(f.crystalParameters->rowCount(), 2);

    // A preview change waits for its phase to be shown.
    addPhase();
    slider(f.crystalParameters, 0)->setValue(40000);
    const std::vector<ShownBox> boxes = boxesShownBy([] { QApplication::processEvents(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("phase 1")) << boxes[0].text.toStdString();
    EXPECT_EQ(host.phaseList()[0]->sites[1]->position[0], 0.1);
    EXPECT_EQ(host.phaseList()[1]->sites[1]->position[0], 0.1);
}

class MagneticGroupsFlow : public SpaceGroupTablesFlow
{
protected:
    void SetUp() override
    {
        SpaceGroupTablesFlow::SetUp();
        typeBccIron(QStringLiteral("MFE3"));
    }
};

TEST_F(MagneticGroupsFlow, BrowsesMagneticGroups)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    ASSERT_TRUE(f.tabWidget->isTabEnabled(1));
    f.tabWidget->setCurrentIndex(1);
    EXPECT_EQ(f.msgLabel->text(), "P1");
    EXPECT_EQ(f.msgList->count(), 1651);

    // A BNS number ends as its symbol, with its system and entry chosen.
    retype(f.msgLabel, "62.446");
    EXPECT_EQ(f.msgLabel->styleSheet(), "color: green;");
    EXPECT_EQ(f.msgLabel->text(), w->magneticSpaceGroup.bnsSymbol);
    EXPECT_EQ(f.msgSystem->currentText(), "orthorhombic");
    EXPECT_EQ(f.msgList->count(), 660 - 99 + 1);
    EXPECT_TRUE(f.msgList->currentText().startsWith("62.446: "));
    EXPECT_TRUE(f.msgOutput->toPlainText().startsWith("8 operators in space group " + f.msgLabel->text()));
    EXPECT_TRUE(f.msgOutput->toPlainText().contains("Wyckoff positions:"));
    // Blanks do not matter; a symbol stays as typed.
    const QString symbol = f.msgLabel->text();
    QString spaced = symbol;
    spaced.insert(1, ' ');
    retype(f.msgLabel, spaced);
    EXPECT_EQ(f.msgLabel->styleSheet(), "color: green;");
    EXPECT_EQ(f.msgLabel->text(), spaced);
    EXPECT_EQ(w->magneticSpaceGroup.bnsNumber, "62.446");

    retype(f.msgLabel, "Xyz");
    EXPECT_EQ(f.msgLabel->styleSheet(), "color: red;");
    EXPECT_FALSE(f.transformMSG->isEnabled());
    EXPECT_FALSE(f.transferMSG->isEnabled());
    EXPECT_TRUE(f.msgOutput->toPlainText().contains(symbol)); // the last output stays

    f.msgSystem->setCurrentText("trigonal");
    EXPECT_EQ(f.msgList->count(), 108);
    EXPECT_TRUE(f.msgList->itemText(0).endsWith(": " + f.msgLabel->text()));
    EXPECT_EQ(f.msgLabel->styleSheet(), "color: green;");

    // A setting: the tables follow the text, the transform the title.
    retype(f.msgLabel, "Pnma");
    retype(f.TstringMSG, "(b,a,-c;0,0,0)");
    EXPECT_EQ(f.TrotMSG->item(0, 1)->text(), "1");
    EXPECT_EQ(f.TrotMSG->item(2, 2)->text(), "-1");
    QTest::mouseClick(f.transformMSG, Qt::LeftButton);
    EXPECT_TRUE(f.msgOutput->toPlainText().startsWith("8 operators in space group Pnma (b,a,-c;0,0,0)"))
        << f.msgOutput->toPlainText().left(80).toStdString();
    retype(f.TstringMSG, "word");
    EXPECT_FALSE(f.transferMSG->isEnabled());
}

TEST_F(MagneticGroupsFlow, TransferMovesThePhaseIntoTheGroupAndResetReturns)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    f.tabWidget->setCurrentIndex(1);
    retype(f.msgLabel, "I4/mm'm'");
    ASSERT_EQ(f.msgLabel->styleSheet(), "color: green;");
    f.tabWidget->setCurrentIndex(3);
    ASSERT_TRUE(f.transferMSG->isEnabled());
    QTest::mouseClick(f.transferMSG, Qt::LeftButton);
    const MagMode& p = phase();
    EXPECT_TRUE(p.useMSG);
    EXPECT_TRUE(p.useBasisVectors);
    EXPECT_EQ(p.spaceGroup, "I4/mm'm'");
    EXPECT_EQ(p.magneticSpaceGroup.bnsSymbol, "I4/mm'm'");
    EXPECT_EQ(p.magneticSpaceGroup.spaceGroupLabel, "Im-3m");
    EXPECT_EQ(p.propagationVector, Eigen::Vector3d::Zero());
    EXPECT_FALSE(p.inBrillouinZone); // +k = -k
    EXPECT_EQ(p.cellAtoms.size(), 2u);
    EXPECT_EQ(w->previewGroupType, "MSG");

    // On 2a of 4/mm'm' the moment may point along c only: one coefficient.
    QTableWidget* m = f.magneticParameters;
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(m->cellWidget(0, 2))->text().trimmed(), "C1");
    EXPECT_TRUE(qobject_cast<QLabel*>(m->cellWidget(0, 2))->toolTip().startsWith("BV1: (0 0 1)"))
        << qobject_cast<QLabel*>(m->cellWidget(0, 2))->toolTip().toStdString();
    auto* slider = qobject_cast<QSlider*>(m->cellWidget(0, 4));
    auto* spin = qobject_cast<QDoubleSpinBox*>(m->cellWidget(0, 3));
    slider->setValue(-150);
    EXPECT_DOUBLE_EQ(spin->value(), -1.5);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(phase().sites[0]->momentReal[0], -1.5);
    EXPECT_NEAR(phase().sites[0]->moment.real().norm(), 1.5, 1e-9);

    // Reopened on the magnetic phase, the window shows its group on the magnetic tab.
    w->close();
    QApplication::processEvents();
    w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ui->tabWidget->currentIndex(), 1);
    EXPECT_EQ(w->ui->msgLabel->text(), "I4/mm'm'");
    EXPECT_EQ(w->ui->sgLabel->text(), "Im-3m"); // the parent the group was transferred from
    EXPECT_EQ(w->ui->magneticParameters->rowCount(), 1);
}

// The type-I group of a monoclinic cell choice typed by its label lists the setting's Wyckoff positions, as
// cctbx gives them (core/model/data/wyckoff_settings.txt): I 1 2 1's 2b at 0, y, 1/2 (1/2, y, 1/2 is 2a
// with the centring) and A 1 2/m 1's 4e at 0, 1/4, 3/4.
TEST_F(MagneticGroupsFlow, ACellChoiceByItsLabelListsTheSettingsPositions)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    f.tabWidget->setCurrentIndex(1);
    const std::pair<const char*, const char*> cases[] = {{"I121", "0, y, 1/2"}, {"A12/m1", "0, 1/4, 3/4"}};
    for (const auto& [label, first] : cases) {
        SCOPED_TRACE(label);
        retype(f.msgLabel, QLatin1String(label));
        EXPECT_EQ(f.msgLabel->styleSheet(), "color: green;");
        QString text = f.msgOutput->toPlainText();
        text.replace(QChar::Nbsp, QLatin1Char(' ')).remove(QChar(0x2060));
        const QString letter = QLatin1String(label) == QLatin1String("I121") ? QStringLiteral("2 b")
                                                                             : QStringLiteral("4 e");
        QString row;
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (line.section(QLatin1Char('\t'), 0, 0).simplified() == letter) row = line;
        EXPECT_TRUE(row.section(QLatin1Char('\t'), 1).trimmed().startsWith(QLatin1String(first)))
            << text.toStdString();
    }
}

// A BNS number carried by Transform and Transfer into a labelled setting by cctbx's change of basis (I 1 2/m
// 1 of C2/m by x, y, -x+z, which differs from the label's transformation by an element of the group's
// normaliser; P 4_2/n c m in origin choice 1) lists, and gives the phase, a site on each Wyckoff position's
// point with the setting's letter, as spglib's per-setting tables give it
// (core/model/data/wyckoff_settings.txt).
TEST_F(MagneticGroupsFlow, ANumberCarriedIntoALabelledSettingTakesTheSettingsLetters)
{
    const std::vector<wyckoffsettings::SettingRows> settings =
        wyckoffsettings::read(fixturePath(QStringLiteral("core/model/data/wyckoff_settings.txt")));
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    MagneticSpaceGroups& groups = magneticTablesOfTheRun();
    const auto expectLetters = [](const wyckoffsettings::SettingRows& s, const QString& centring,
                                  const MagneticSpaceGroups::MagneticSpaceGroup& g) {
        ASSERT_FALSE(g.bnsWyckoffPositions.isEmpty());
        const wyckoff::Matcher matcher(s.cell, centring, g.bnsWyckoffPositions);
        for (const auto& [symbol, point] : s.points)
            EXPECT_EQ(matcher.identify(point).symbol.toStdString(), symbol.toStdString())
                << point.transpose();
    };
    for (const char* name : {"P_42/n_c_m_:1", "I_1_2/m_1"}) {
        SCOPED_TRACE(name);
        const auto s =
            std::find_if(settings.begin(), settings.end(), [name](const wyckoffsettings::SettingRows& r) {
                return r.name == QLatin1String(name);
            });
        ASSERT_NE(s, settings.end());
        const QString key = s->keys.front();
        const QString number =
            groups.getMSG(groups.getMSGfromSGlabel(key), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())
                .bnsNumber;
        f.tabWidget->setCurrentIndex(1);
        retype(f.msgLabel, number);
        ASSERT_EQ(f.msgLabel->styleSheet(), "color: green;");
        // The basis text of cctbx's change of coordinates x' = P x + p: its inverse.
        retype(f.TstringMSG, MagneticSpaceGroups::conversionOperatorToString(s->fromReference.inverse()));
        ASSERT_TRUE(f.transformMSG->isEnabled());
        QTest::mouseClick(f.transformMSG, Qt::LeftButton);
        expectLetters(*s, key.left(1), w->magneticSpaceGroup);
        f.tabWidget->setCurrentIndex(3);
        ASSERT_TRUE(f.transferMSG->isEnabled());
        QTest::mouseClick(f.transferMSG, Qt::LeftButton);
        ASSERT_TRUE(phase().useMSG);
        expectLetters(*s, key.left(1), phase().magneticSpaceGroup);
        QTest::mouseClick(f.resetSymmetry, Qt::LeftButton);
        ASSERT_FALSE(phase().useMSG);
    }
}

TEST_F(MagneticGroupsFlow, ResetSymmetryAfterAMagneticTransfer)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    retype(f.msgLabel, "Im'-3'm");
    QTest::mouseClick(f.transferMSG, Qt::LeftButton);
    ASSERT_TRUE(phase().useMSG);
    QTest::mouseClick(f.resetSymmetry, Qt::LeftButton);
    EXPECT_FALSE(phase().useMSG);
    EXPECT_EQ(phase().spaceGroup, "Im-3m");
    EXPECT_EQ(phase().operators.size(), 96u);
    EXPECT_EQ(f.magneticParameters->rowCount(), 0);
}

TEST_F(MagneticGroupsFlow, MarksReadInTheDarkMode)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    retype(w->ui->msgLabel, "Xyz");
    // The mode switched while the window is open: the marks take the colours that read on it.
    mode(true);
    EXPECT_EQ(w->ui->sgLabel->styleSheet(), theme::markStyle(theme::Mark::Good, true));
    EXPECT_EQ(w->ui->msgLabel->styleSheet(), theme::markStyle(theme::Mark::Bad, true));
    retype(w->ui->msgLabel, "Pnma");
    EXPECT_EQ(w->ui->msgLabel->styleSheet(), theme::markStyle(theme::Mark::Good, true));
    mode(false);
    EXPECT_EQ(w->ui->msgLabel->styleSheet(), "color: green;");
}

// The superspace tab on the test suite's small table, handed to the window as the program's table.
class SuperSpaceGroupsFlow : public SpaceGroupTablesFlow
{
protected:
    void SetUp() override
    {
        SpaceGroupTablesFlow::SetUp();
        superSpace = MagneticSuperSpaceGroups(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
        superSpace.magneticSpaceGroups = &magneticTablesOfTheRun();
        ASSERT_EQ(superSpace.groupsByIndex.size(), 9);
    }
    // Asked for, the window in the light and the dark mode.
    void shoot(QWidget* w, const QString& name)
    {
        if (!qEnvironmentVariableIsSet("QUORVEX_SHOT_DIR")) return;
        const QString dir = qEnvironmentVariable("QUORVEX_SHOT_DIR") + '/';
        w->grab().save(dir + name + "_light.png");
        mode(true);
        w->grab().save(dir + name + "_dark.png");
        mode(false);
    }
};

TEST_F(SpaceGroupTablesFlow, WithoutASuperSpaceTableTheTabSaysSo)
{
    QTemporaryDir dir;
    superSpace = MagneticSuperSpaceGroups(dir.filePath(QStringLiteral("none.txt")));
    ASSERT_TRUE(superSpace.groupsByIndex.isEmpty());
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    ASSERT_TRUE(f.tabWidget->isTabEnabled(2));
    f.tabWidget->setCurrentIndex(2);
    EXPECT_TRUE(f.mssgMissing->isVisibleTo(w));
    EXPECT_TRUE(f.mssgMissing->text().contains("without the table of magnetic superspace groups"));
    if (qEnvironmentVariableIsSet("QUORVEX_SHOT_DIR"))
        w->grab().save(qEnvironmentVariable("QUORVEX_SHOT_DIR") + "/mssg_missing.png");
    EXPECT_FALSE(f.mssgLabel->isEnabled());
    EXPECT_FALSE(f.transformMSSG->isEnabled());
    EXPECT_EQ(f.mssgList->count(), 0);
    f.tabWidget->setCurrentIndex(3);
    EXPECT_FALSE(f.transferMSSG->isEnabled());
    EXPECT_FALSE(f.transferMSSG->toolTip().isEmpty());
    // The other transfers are untouched by the missing table.
    EXPECT_TRUE(f.transferSG->isEnabled());
    // Choosing another group elsewhere does not wake the superspace transfer.
    retype(f.msgLabel, "Pnma");
    EXPECT_FALSE(f.transferMSSG->isEnabled());
}

TEST_F(SuperSpaceGroupsFlow, BrowsesGroupsAndTheMagneticTabFollows)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    f.tabWidget->setCurrentIndex(2);
    EXPECT_FALSE(f.mssgMissing->isVisibleTo(w));
    EXPECT_EQ(f.mssgLabel->text(), "P1.1(a,b,g)0");
    EXPECT_EQ(f.mssgLabel->styleSheet(), "color: green;");
    EXPECT_EQ(f.mssgSystem->count(), 7); // no cubic superspace groups
    EXPECT_EQ(f.mssgSystem->currentText(), "triclinic");
    EXPECT_EQ(f.mssgList->count(), 4);
    f.mssgSystem->setCurrentText("all");
    EXPECT_EQ(f.mssgList->count(), 9);
    EXPECT_EQ(f.TstringMSSG->text(), "(a, b, c, t; 0, 0, 0, 0)");

    // A number ends as its symbol; the magnetic tab shows the basic group.
    retype(f.mssgLabel, "2.1.1.1.m4.1");
    EXPECT_EQ(f.mssgLabel->text(), "P-1.1(a,b,g)0");
    EXPECT_EQ(f.mssgLabel->styleSheet(), "color: green;");
    EXPECT_EQ(f.mssgSystem->currentText(), "triclinic");
    EXPECT_TRUE(f.mssgList->currentText().startsWith("2.1.1.1.m4.1: "));
    EXPECT_TRUE(f.mssgOutput->toPlainText().contains("Wyckoff positions:"));
    EXPECT_FALSE(f.mssgOutput->toPlainText().section("Wyckoff positions:", 1).contains('[')); // coordinates only
    EXPECT_EQ(f.msgLabel->text(), "P-1");
    EXPECT_TRUE(f.msgOutput->toPlainText().startsWith("2 operators in space group P-1:"));
    // The basic group's setting in the title is the basis text the Transform gives the magnetic tab.
    QTest::mouseClick(f.transformMSSG, Qt::LeftButton);
    EXPECT_EQ(f.TstringMSG->text(), "(a, b, c; -3/4, -1/4, -3/4)");
    EXPECT_TRUE(f.mssgOutput->toPlainText().startsWith("2 operators in space group P-1.1(a,b,g)0 [basic MSG: P-1 " +
                                                       f.TstringMSG->text() + "]:"))
        << f.mssgOutput->toPlainText().left(80).toStdString();

    // The list by system, and a symbol (one dot) stays as typed.
    f.mssgSystem->setCurrentText("hexagonal");
    EXPECT_EQ(f.mssgList->count(), 2);
    EXPECT_EQ(f.mssgLabel->text(), "P6.1(0,0,g)0");
    EXPECT_EQ(f.msgLabel->text(), w->magneticSuperSpaceGroup.basicGroup.bnsSymbol);
    shoot(w, "mssg_tab");

    // A refused label: red, the output stays, nothing can be transferred, the magnetic tab untouched.
    const QString basic = f.msgLabel->text();
    retype(f.mssgLabel, "Xyz");
    EXPECT_EQ(f.mssgLabel->styleSheet(), "color: red;");
    EXPECT_TRUE(f.mssgOutput->toPlainText().contains("P6.1(0,0,g)0"));
    EXPECT_FALSE(f.transformMSSG->isEnabled());
    EXPECT_FALSE(f.transferMSSG->isEnabled());
    EXPECT_EQ(f.msgLabel->text(), basic);

    // A superspace setting: the tables follow the text, a table edit the text; a 3-D text is refused.
    retype(f.mssgLabel, "P1.1(a,b,g)0");
    retype(f.TstringMSSG, "(a,b,c,t;1/2,0,0,0)");
    EXPECT_EQ(f.TstringMSSG->styleSheet(), "color: green;");
    EXPECT_EQ(f.TtransMSSG->item(0, 0)->text(), "0.5");
    EXPECT_EQ(f.TrotMSSG->item(3, 3)->text(), "1");
    f.TtransMSSG->item(3, 0)->setText("0.5");
    EXPECT_TRUE(f.TstringMSSG->text().endsWith("1/2, 0, 0, 1/2)")) << f.TstringMSSG->text().toStdString();
    f.TtransMSSG->item(3, 0)->setText("0");
    // The superspace basis text names the new axes and origin (x_old = S x_new + s) as the magnetic one
    // does: the transform carries its 3-D part over to the magnetic tab as typed, and the title names the
    // basic group's setting in the form the magnetic tab shows it.
    QTest::mouseClick(f.transformMSSG, Qt::LeftButton);
    EXPECT_EQ(f.TstringMSG->text(), "(a, b, c; 1/2, 0, 0)");
    EXPECT_TRUE(f.mssgOutput->toPlainText().startsWith("1 operators in space group P1.1(a,b,g)0 " + f.TstringMSSG->text() +
                                                       " [basic MSG: P1 " + f.TstringMSG->text() + "]:"))
        << f.mssgOutput->toPlainText().left(90).toStdString();
    EXPECT_TRUE(f.msgOutput->toPlainText().startsWith("1 operators in space group P1 (a, b, c; 1/2, 0, 0)"))
        << f.msgOutput->toPlainText().left(80).toStdString();
    retype(f.TstringMSSG, "(a,b,c;0,0,0)");
    EXPECT_EQ(f.TstringMSSG->styleSheet(), "color: red;");
    EXPECT_FALSE(f.transformMSSG->isEnabled());
    EXPECT_FALSE(f.transferMSSG->isEnabled());
}

TEST_F(SuperSpaceGroupsFlow, TransferKeepsTheModulationAndResetReturns)
{
    typeBccIron(QStringLiteral("Fe"), {0, 0, 0.3});
    const Eigen::Vector3d k = phase().propagationVector;
    const bool zone = phase().inBrillouinZone;
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    f.tabWidget->setCurrentIndex(2);
    retype(f.mssgLabel, "P-1.1(a,b,g)0");
    f.tabWidget->setCurrentIndex(3);
    ASSERT_TRUE(f.transferMSSG->isEnabled());
    QTest::mouseClick(f.transferMSSG, Qt::LeftButton);
    const MagMode& p = phase();
    EXPECT_TRUE(p.useMSSG);
    EXPECT_FALSE(p.useMSG);
    EXPECT_FALSE(p.useBasisVectors); // the moments stay components
    EXPECT_EQ(p.spaceGroup, "P-1.1(a,b,g)0");
    EXPECT_EQ(p.magneticSuperSpaceGroup.symbol, "P-1.1(a,b,g)0");
    EXPECT_EQ(p.magneticSuperSpaceGroup.basicGroup.bnsSymbol, "P-1");
    EXPECT_EQ(p.propagationVector, k);
    EXPECT_EQ(p.inBrillouinZone, zone);
    EXPECT_EQ(w->previewGroupType, "MSSG");
    shoot(w, "mssg_preview");

    // Reopened on the superspace phase, the window shows its group on the superspace tab.
    w->close();
    QApplication::processEvents();
    w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ui->tabWidget->currentIndex(), 2);
    EXPECT_EQ(w->ui->mssgLabel->text(), "P-1.1(a,b,g)0");
    EXPECT_EQ(w->ui->msgLabel->text(), "P-1");
    EXPECT_EQ(w->previewGroupType, "MSSG");

    // Back to the phase as this window found it: still the superspace group.
    QTest::mouseClick(w->ui->resetSymmetry, Qt::LeftButton);
    EXPECT_TRUE(phase().useMSSG);
    w->close();
    QApplication::processEvents();
}

TEST_F(SuperSpaceGroupsFlow, ResetSymmetryAfterASuperSpaceTransfer)
{
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SpaceGroupInfo_window& f = *w->ui;
    retype(f.mssgLabel, "P1.1'(a,b,g)0s");
    QTest::mouseClick(f.transferMSSG, Qt::LeftButton);
    ASSERT_TRUE(phase().useMSSG);
    QTest::mouseClick(f.resetSymmetry, Qt::LeftButton);
    EXPECT_FALSE(phase().useMSSG);
    EXPECT_EQ(phase().spaceGroup, "Im-3m");
    EXPECT_EQ(phase().operators.size(), 96u);
    EXPECT_EQ(w->previewGroupType, "SG");
    EXPECT_EQ(f.magneticParameters->rowCount(), 0);
}

// A magnetic site in P1.1(a,b,g)0: no operation constrains the modulated moment, whose cosine and sine
// parts give six coefficients.
TEST_F(SuperSpaceGroupsFlow, MagneticSiteGetsItsSixCoefficients)
{
    typeBccIron(QStringLiteral("MFE3"), {0, 0, 0.3});
    SpaceGroupInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    retype(w->ui->mssgLabel, "P1.1(a,b,g)0");
    QTest::mouseClick(w->ui->transferMSSG, Qt::LeftButton);
    ASSERT_TRUE(phase().useMSSG);
    QTableWidget* m = w->ui->magneticParameters;
    ASSERT_EQ(m->rowCount(), 6);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(qobject_cast<QLabel*>(m->cellWidget(r, 2))->text().trimmed(), QStringLiteral("C%1").arg(r + 1));
}

} // namespace
