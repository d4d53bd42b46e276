// Conversion to P1 and supercell on the main window: what they refuse (before anything changes), the
// rows they give real phases, and each as one edit of the document that the panels then show.
#include "failing_allocator.h"
#include "widgets/customwidgets.h"
#include "tests/app/document/pnma_cell.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "app/document/phase_edit.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "view3d/glwidget.h"
#include "symmetry/spacegroupsymbols.h"
#include "widget_test_support.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <gtest/gtest.h>

namespace {

class Supercell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
    }
    QDoubleSpinBox* box(const char* name) { return window->findChild<QDoubleSpinBox*>(name); }
    QSpinBox* sitenum() { return window->findChild<QSpinBox*>("sitenum"); }
    QLineEdit* spaceGroup() { return window->findChild<QLineEdit*>("space_group"); }

    // The shown phase as an apply would leave it: symbol, cell (also in the inputs), sites and cell atoms.
    void setPhase(const QString& symbol, double a, double b, double c,
                  const std::vector<std::pair<std::string, Eigen::Vector3d>>& sites)
    {
        spaceGroup()->setText(symbol); // as typed: the entry turns green and the apply step accepts it
        MagMode& p = *window->phases[0];
        SpaceGroupSymbols symbols;
        ASSERT_FALSE(symbols.getGenerators(symbol).isEmpty());
        p.spaceGroup = symbol;
        p.operators.assign(symbols.operators.begin(), symbols.operators.end());
        p.setCell(a, b, c, 90, 90, 90);
        p.setCenteringLabel();
        // The site table's first row stands for a site not yet typed.
        for (AtomInfo* s : p.sites)
            delete s;
        p.sites.clear();
        for (std::size_t i = 0; i < sites.size(); ++i) {
            p.sites.push_back(new AtomInfo(sites[i].first, sites[i].second, 1, 0, 1, 0.4));
            p.sites.back()->siteIndex = int(i);
            p.plotControls.show.push_back(true);
            p.plotControls.colors.emplace_back(0, 40 * int(i + 1), 0);
            p.plotControls.atomScale.push_back(10);
            p.plotControls.spinScale.push_back(1);
        }
        p.rebuildCell = true;
        p.gencell();
        box("cell_a")->setValue(a);
        box("cell_b")->setValue(b);
        box("cell_c")->setValue(c);
        for (const char* angle : {"cell_alpha", "cell_beta", "cell_gamma"})
            box(angle)->setValue(90);
    }

    // Runs the supercell slot answering its question with `text` (or cancelling); the boxes it showed.
    std::vector<ShownBox> supercell(const QString& text, bool cancel = false)
    {
        const WhenShown<QInputDialog> answer([&](QInputDialog& dialog) {
            asked = QStringList{dialog.windowTitle(), dialog.labelText(), dialog.textValue()};
            dialog.setTextValue(text);
            if (cancel)
                dialog.reject();
            else
                dialog.accept();
        });
        return boxesShownBy([&] { window->createSuperCell(); });
    }

    struct Panels
    {
        double a, b, c, kx;
        int sites;
        QString group;
        bool operator==(const Panels& o) const
        {
            return a == o.a && b == o.b && c == o.c && kx == o.kx && sites == o.sites && group == o.group;
        }
    };
    Panels panels()
    {
        return {box("cell_a")->value(), box("cell_b")->value(), box("cell_c")->value(), box("kx")->value(),
                sitenum()->value(), spaceGroup()->text()};
    }

    // A magnetic Pnma phase as the document holds it after Apply, shown in the panels: MMN3 on the general
    // position 8d with `moment`, O on 4c, the operator table the group's with R as moment parts. `expected`
    // is its cell worked out by hand.
    void setMagneticPnma(const Eigen::Vector3d& moment)
    {
        setPhase("Pnma", 5.537, 7.7, 5.5, {{"MMN3", mn}, {"O", oxygen}});
        QString why;
        const bool changed = window->changeModel(
            [&](std::vector<MagMode*>& phases, std::vector<int>& edited, QString*) {
                MagMode& p = *phases[0];
                phaseedit::PhaseEdit table;
                table.operatorCount = 8;
                for (const pnmacell::Operation& g : pnmacell::operations())
                    table.operators.push_back({g.R, g.t, g.R, 0.0});
                phaseedit::writeOperators(p, table);
                p.numberOfOperators = 8;
                p.numberOfIrreps = 1;
                p.sites[0]->momentReal = moment;
                edited = {0};
                return true;
            },
            &why);
        ASSERT_TRUE(changed) << why.toStdString();
        expected.clear();
        pnmacell::addOrbit(expected, "MMN3", mn, moment);
        pnmacell::addOrbit(expected, "O", oxygen, Eigen::Vector3d::Zero());
        ASSERT_EQ(expected.size(), 12u);
        expectCell(expected);
    }
    // The shown phase holds these cell atoms, and the magnetic ones with their moments.
    void expectCell(const std::vector<pnmacell::Atom>& atoms)
    {
        const MagMode& p = *window->phases[0];
        pnmacell::expectAtoms(atoms, p.cellAtoms, false);
        ASSERT_EQ(p.magneticCellAtoms.size(), 1u);
        pnmacell::expectAtoms(pnmacell::labelled(atoms, "MMN3"), p.magneticCellAtoms.front(), true);
    }
    // The shown phase committed again as the document's edit: the panels show it, as after Apply.
    void showInPanels()
    {
        QString why;
        const bool shown = window->changeModel(
            [](std::vector<MagMode*>&, std::vector<int>& edited, QString*) {
                edited = {0};
                return true;
            },
            &why);
        ASSERT_TRUE(shown) << why.toStdString();
        ASSERT_TRUE(panelsShowThePhase());
    }
    bool panelsShowThePhase() { return phaseedit::sameRecord(window->readForm(), window->recordOfPhase(*window->phases[0])); }

    QStringList asked;
    std::unique_ptr<MainWindowUnderTest> window;
    const Eigen::Vector3d mn{0.1, 0.05, 0.3}, oxygen{0.49, 0.25, 0.07};
    std::vector<pnmacell::Atom> expected;
};

TEST_F(Supercell, TheQuestionOffersTwoByTwoByOne)
{
    setPhase("P1", 4, 4, 6, {{"NI", {0.5, 0, 0}}});
    supercell(QString(), true);
    EXPECT_EQ(asked, QStringList({"Create supercell", "Multiples of present cell:", "2 x 2 x 1"}));
}

TEST_F(Supercell, RefusalsLeaveThePanelsAsTheyWere)
{
    setPhase("Im-3m", 6.2, 6.2, 6.2, {{"MN", {0, 0, 0}}, {"O", {0, 0.5, 0.5}}, {"NI", {0.3, 0.3, 0.3}}});
    ASSERT_EQ(window->phases[0]->cellAtoms.size(), 24u);
    box("kx")->setValue(0.5);
    const Panels before = panels();
    struct Case
    {
        const char* text;
        const char* says;
    } cases[] = {
        {"0 x 1 x 1", "at least 1"},
        {"17 x 17 x 17", "117912"},       // 24 * 4913 atoms, more than the window holds
        {"9999 x 9999 x 9999", "100000"}, // beyond 32 bits
        {"170 x 1 x 1", "1054"},          // a = 1054 Å is more than the input takes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<ShownBox> boxes = supercell(QString::fromLatin1(c.text));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Warning");
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String(c.says))) << boxes[0].text.toStdString();
        EXPECT_EQ(panels(), before);
        EXPECT_EQ(window->phases[0]->cellAtoms.size(), 24u);
    }
    EXPECT_TRUE(supercell("2 x 2 x 1", true).empty()); // cancelled
    EXPECT_EQ(panels(), before);
}

// A supercell of more rows than a person types, within what the window holds, is written whole.
TEST_F(Supercell, MoreRowsThanAPersonTypesAreAllWritten)
{
    setPhase("P1", 4, 4, 6, {{"NI", {0.5, 0, 0}}, {"O", {0, 0, 0.5}}});
    ASSERT_EQ(window->phases[0]->cellAtoms.size(), 2u);
    const Eigen::Vector3d last = window->phases[0]->cellAtoms.back()->position;
    const std::vector<ShownBox> boxes = supercell("20 x 20 x 13");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].shown(), "20 x 20 x 13 supercell created!");
    const int n = 2 * 20 * 20 * 13;
    EXPECT_EQ(sitenum()->value(), n);
    ASSERT_EQ(window->siteRows.count(), n);
    ASSERT_EQ(window->phases[0]->sites.size(), std::size_t(n)); // the apply the supercell ends in
    EXPECT_EQ(box("cell_a")->value(), 80);
    EXPECT_EQ(box("cell_c")->value(), 78);
    // The last row: the last cell atom in the far corner cell.
    const Eigen::Vector3d corner((19 + last[0]) / 20, (19 + last[1]) / 20, (12 + last[2]) / 13);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(window->siteRows.value(n - 1, sitetable::X + c), corner[c], 1e-12);
}

TEST_F(Supercell, P1OfAnEmptyCellIsRefused)
{
    const Panels before = panels();
    const std::vector<ShownBox> boxes = boxesShownBy([&] { window->convertToP1(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_EQ(panels(), before);
}

TEST_F(Supercell, ThreeSitesGiveTwentyFourP1Rows)
{
    setPhase("Im-3m", 6.2, 6.2, 6.2, {{"MN", {0, 0, 0}}, {"O", {0, 0.5, 0.5}}, {"NI", {0.3, 0.3, 0.3}}});
    std::vector<AtomInfo> atoms;
    for (const AtomInfo* a : window->phases[0]->cellAtoms)
        atoms.push_back(*a);
    ASSERT_EQ(atoms.size(), 24u);
    const std::vector<ShownBox> boxes = boxesShownBy([&] { window->convertToP1(); });
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    EXPECT_EQ(spaceGroup()->text(), "P1");
    ASSERT_EQ(sitenum()->value(), 24);
    ASSERT_GE(window->siteRows.count(), 24);
    for (std::size_t j = 0; j < 24; ++j) {
        SCOPED_TRACE(j);
        const int r = int(j);
        EXPECT_EQ(window->siteRows.label(r).toStdString(), atoms[j].label);
        EXPECT_NEAR(window->siteRows.value(r, sitetable::X), atoms[j].position[0], 1e-4);
        EXPECT_NEAR(window->siteRows.value(r, sitetable::Y), atoms[j].position[1], 1e-4);
        EXPECT_NEAR(window->siteRows.value(r, sitetable::Z), atoms[j].position[2], 1e-4);
        // Each row has the colour of the site it came from.
        const QColor colour(0, 40 * (atoms[j].siteIndex + 1), 0);
        EXPECT_EQ(window->siteRows.colour(r), colour);
        // and the phase takes it at the apply the conversion ends in.
        const std::vector<RgbaColor>& stored = window->phases[0]->plotControls.colors;
        ASSERT_GT(stored.size(), j);
        EXPECT_EQ(QColor(stored[j].red, stored[j].green, stored[j].blue), colour);
    }
}

TEST_F(Supercell, TwoByTwoByOneDoublesAAndB)
{
    setPhase("P1", 4, 4, 6, {{"NI", {0.5, 0, 0}}, {"O", {0, 0, 0.5}}});
    const std::vector<ShownBox> boxes = supercell("2 x 2 x 1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes[0].shown(), "2 x 2 x 1 supercell created!");
    EXPECT_EQ(box("cell_a")->value(), 8);
    EXPECT_EQ(box("cell_b")->value(), 8);
    EXPECT_EQ(box("cell_c")->value(), 6);
    ASSERT_EQ(sitenum()->value(), 8);
    ASSERT_GE(window->siteRows.count(), 8);
    std::vector<double> nickelX;
    for (int j = 0; j < 8; ++j)
        if (window->siteRows.label(j) == "NI") nickelX.push_back(window->siteRows.value(j, sitetable::X));
    std::sort(nickelX.begin(), nickelX.end());
    EXPECT_EQ(nickelX, std::vector<double>({0.25, 0.25, 0.75, 0.75}));
}

TEST_F(Supercell, TextThreeRewritesTheSameCell)
{
    setPhase("P1", 4, 4, 6, {{"NI", {0.5, 0, 0}}, {"O", {0, 0, 0.5}}});
    const std::vector<ShownBox> boxes = supercell("3");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].shown(), "1 x 1 x 1 supercell created!");
    EXPECT_EQ(box("cell_a")->value(), 4);
    EXPECT_EQ(sitenum()->value(), 2);
}

TEST_F(Supercell, ResetWithConvertBothCarriesCellAndPositionsBack)
{
    setPhase("P1", 4 * std::sqrt(2.0), 4 * std::sqrt(2.0), 6, {{"NI", {0.25, 0, 0.1}}});
    Eigen::Matrix3d P;
    P << 1, -1, 0, 1, 1, 0, 0, 0, 1;
    window->phases[0]->sgTransformation = Symmetry_operator(P, Eigen::Vector3d(0.5, 0, 0), 1);
    window->modified = false;
    int told = 0;
    QObject::connect(&window->project.notifier(), &ModelNotifier::changed, [&told] { ++told; });
    QAction both(QStringLiteral("convert both"));
    QObject::connect(&both, &QAction::triggered, window.get(), &MainWindow::resetTransformation);
    const std::vector<ShownBox> boxes = boxesShownBy([&] { both.trigger(); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(window->project.isModified());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(panelsShowThePhase());
    EXPECT_NEAR(box("cell_a")->value(), 4, 1e-4);
    EXPECT_NEAR(box("cell_b")->value(), 4, 1e-4);
    ASSERT_GE(window->siteRows.count(), 1);
    EXPECT_NEAR(window->siteRows.value(0, sitetable::X), 0.75, 1e-4);
    EXPECT_NEAR(window->siteRows.value(0, sitetable::Y), 0.25, 1e-4);
    EXPECT_TRUE(window->phases[0]->sgTransformation.rotation.isIdentity());
}

// A reset that finds no atom to carry is refused before the phase changes: its setting stays.
TEST_F(Supercell, ARefusedResetLeavesThePhasesSetting)
{
    setPhase("P1", 4 * std::sqrt(2.0), 4 * std::sqrt(2.0), 6, {});
    Eigen::Matrix3d P;
    P << 1, -1, 0, 1, 1, 0, 0, 0, 1;
    window->phases[0]->sgTransformation = Symmetry_operator(P, Eigen::Vector3d(0.5, 0, 0), 1);
    window->modified = false;
    int told = 0;
    QObject::connect(&window->project.notifier(), &ModelNotifier::changed, [&told] { ++told; });
    QAction both(QStringLiteral("convert both"));
    QObject::connect(&both, &QAction::triggered, window.get(), &MainWindow::resetTransformation);
    const std::vector<ShownBox> boxes = boxesShownBy([&] { both.trigger(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QLatin1String("no atom"))) << boxes[0].text.toStdString();
    EXPECT_EQ(window->phases[0]->sgTransformation.rotation, P);
    EXPECT_EQ(window->phases[0]->sgTransformation.translation, Eigen::Vector3d(0.5, 0, 0));
    EXPECT_NEAR(window->phases[0]->a, 4 * std::sqrt(2.0), 1e-12);
    EXPECT_FALSE(window->project.isModified());
    EXPECT_EQ(told, 0);
}

TEST_F(Supercell, P1SpinRowsTakeTheGeneratedMomentsInTheShownForm)
{
    setPhase("P1", 4, 5, 6, {{"MFE3", {0, 0, 0}}, {"O", {0.5, 0, 0}}});
    MagMode& p = *window->phases[0];
    auto* m = new AtomInfo("MFE3", {0, 0, 0}, 1, 0, 1, 0);
    m->moment = Eigen::Vector3cd(std::complex<double>(0, 1), 0, std::complex<double>(2, 0));
    p.magneticCellAtoms = {{m}};
    p.sphericalCoordinates = true;
    p.useBasisVectors = true; // the conversion switches basis vectors off
    const std::vector<ShownBox> boxes = boxesShownBy([&] { window->convertToP1(); });
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(window->spinRows.count(), 1);
    // Real part (0, 0, 2) and imaginary part (1, 0, 0) along orthogonal axes as (m, theta, phi).
    const double expected[7] = {2, 0, 0, 1, 90, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(window->spinRows.value(0, i), expected[i], 1e-9) << i;
    EXPECT_FALSE(p.useBasisVectors);
}

TEST_F(Supercell, UpdateFitConstraintsWorksOnTheShownPhase)
{
    // Twelve phases, phase 12 shown; site 1234 of it deleted.
    while (window->phases.size() < 12) {
        window->phases.push_back(std::make_unique<MagMode>());
        window->fitConstraints.emplace_back();
    }
    window->findChild<QSpinBox*>("modnum")->setMaximum(12);
    boxesShownBy([&] { window->findChild<QSpinBox*>("modnum")->setValue(12); }); // showing it applies it
    ASSERT_EQ(window->currentPhase(), 11);
    for (int s = 0; s < 1300; ++s)
        window->phases[11]->sites.push_back(nullptr);
    window->fitConstraints[11] = {{"A1235x_ph12", "=", "1", "A1235x_ph2", "+", "0"},
                                  {"A1234x_ph12", "=", "1", "A1x_ph12", "+", "0"}};
    window->phases[1]->constraintLinks.insert("position0", qMakePair(11, 1240));
    const Eigen::Vector4i counts = window->updateFitConstraints("deleteAtom", 1233, -1, -1);
    EXPECT_EQ(counts, Eigen::Vector4i(1, 0, 0, 0));
    ASSERT_EQ(window->fitConstraints[11].size(), 1u);
    EXPECT_EQ(window->fitConstraints[11][0], QStringList({"A1234x_ph12", "=", "1", "A1235x_ph2", "+", "0"}));
    EXPECT_EQ(window->phases[1]->constraintLinks.value("position0"), qMakePair(11, 1239));
    EXPECT_EQ(window->updateFitConstraints("no such edit", 0, -1, -1), Eigen::Vector4i::Zero());
    EXPECT_EQ(window->updateFitConstraints("generateCell", -1, -1, 12), Eigen::Vector4i::Zero());
    EXPECT_EQ(window->fitConstraints[11].size(), 1u);
}

// P1 of a magnetic Pnma phase and a 2 x 2 x 1 supercell of that, as a person runs them: each keeps every
// cell atom and moment (150 uB is beyond what a spin box holds, and is committed as it is), marks the
// document and is announced once; the panels then show the document's phase.
TEST_F(Supercell, P1AndSupercellOfAMagneticPnmaPhaseAreEditsOfTheDocument)
{
    for (const Eigen::Vector3d& moment : {Eigen::Vector3d(3, -1.5, 0.5), Eigen::Vector3d(150, 0, -2)}) {
        SCOPED_TRACE(moment.transpose());
        window = std::make_unique<MainWindowUnderTest>();
        setMagneticPnma(moment);
        const bool boxesHoldIt = moment.cwiseAbs().maxCoeff() < 99.99;
        const MagMode& p = *window->phases[0];
        int told = 0;
        QObject::connect(&window->project.notifier(), &ModelNotifier::changed, [&told] { ++told; });

        window->modified = false;
        std::vector<ShownBox> boxes = boxesShownBy([&] { window->convertToP1(); });
        EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
        EXPECT_EQ(p.spaceGroup, QStringLiteral("P1"));
        EXPECT_EQ(p.sites.size(), 12u);
        expectCell(expected);
        EXPECT_TRUE(window->project.isModified());
        EXPECT_EQ(told, 1);
        EXPECT_EQ(spaceGroup()->text(), QStringLiteral("P1"));
        EXPECT_EQ(window->originChoiceBox, nullptr);
        EXPECT_EQ(sitenum()->value(), 12);
        EXPECT_EQ(window->spinRows.count(), 8);
        if (boxesHoldIt) {
            EXPECT_TRUE(panelsShowThePhase());
        }

        window->modified = false;
        told = 0;
        boxes = supercell("2 x 2 x 1");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].shown(), "2 x 2 x 1 supercell created!");
        EXPECT_EQ(p.sites.size(), 48u);
        expectCell(pnmacell::enlarged(expected, 2, 2, 1));
        EXPECT_NEAR(p.a, 2 * 5.537, 1e-12);
        EXPECT_NEAR(p.b, 2 * 7.7, 1e-12);
        EXPECT_NEAR(p.c, 5.5, 1e-12);
        EXPECT_TRUE(window->project.isModified());
        EXPECT_EQ(told, 1);
        EXPECT_EQ(sitenum()->value(), 48);
        EXPECT_EQ(box("cell_a")->value(), 2 * 5.537);
        if (boxesHoldIt) {
            EXPECT_TRUE(panelsShowThePhase());
        }
    }
}

// A value typed and not applied goes in with the command, as Apply would take it; a refused command
// changes neither the model, nor the mark, nor the panels.
TEST_F(Supercell, TypedValuesGoInAndARefusedCommandChangesNothing)
{
    setMagneticPnma(Eigen::Vector3d(3, -1.5, 0.5));
    const MagMode& p = *window->phases[0];
    ASSERT_TRUE(panelsShowThePhase());
    box("cell_c")->setValue(5.75); // typed, not applied
    window->modified = false;
    int told = 0;
    QObject::connect(&window->project.notifier(), &ModelNotifier::changed, [&told] { ++told; });
    const phaseedit::PhaseEdit typed = window->readForm();

    const std::vector<ShownBox> refused = supercell("190 x 1 x 1"); // a = 1052 Å, beyond the cell input
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].title, "Warning");
    EXPECT_NEAR(p.c, 5.5, 1e-12);
    EXPECT_EQ(p.sites.size(), 2u);
    EXPECT_FALSE(window->project.isModified());
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(phaseedit::sameRecord(window->readForm(), typed));

    const std::vector<ShownBox> boxes = boxesShownBy([&] { window->convertToP1(); });
    EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    EXPECT_NEAR(p.c, 5.75, 1e-12);
    EXPECT_EQ(box("cell_c")->value(), 5.75);
    expectCell(expected); // fractional positions and moments as they were
    EXPECT_TRUE(window->project.isModified());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(panelsShowThePhase());
}

// P1 and a supercell with every allocation of the command at least as large as the record of the new
// phase's sites failed in turn (the trial, the commit, the upkeep, the rows of the site table, the scene's
// arrays). Each failure says one thing, and it is true: "nothing was changed" with the phase, the panels and
// the mark as they were, or "not enough memory to draw" with the command done and the view empty. Then the
// command works.
TEST_F(Supercell, ACellCommandThatRunsOutOfMemoryAnywhereSaysWhatItLeft)
{
    const struct
    {
        const char* name;
        std::function<void()> setUp;
        std::function<std::vector<ShownBox>()> run;
        int sites; // after the command
        QString group;
    } roads[] = {
        {"P1",
         [&] {
             setPhase("Pm-3m", 4, 4, 4, {{"NI", {0.1, 0.2, 0.3}}, {"O", {0.15, 0.27, 0.38}}});
             showInPanels();
         },
         [&] { return boxesShownBy([&] { window->convertToP1(); }); }, 96, QStringLiteral("P1")},
        {"supercell",
         [&] {
             setPhase("P1", 4, 4, 6, {{"NI", {0.5, 0, 0}}, {"O", {0, 0, 0.5}}});
             showInPanels();
         },
         [&] { return supercell("4 x 4 x 4"); }, 128, QStringLiteral("P1")},
    };
    int notDrawnOfAll = 0;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        const std::size_t bytes = sizeof(phaseedit::SiteRow) * std::size_t(road.sites);
        int undone = 0, notDrawn = 0;
        for (int served = 0;; ++served) {
            SCOPED_TRACE(served);
            ASSERT_LT(served, 200) << "the command makes no end of large requests";
            road.setUp();
            window->modified = false;
            const MagMode& phase = *window->phases[0];
            const std::size_t sites = phase.sites.size(), cellAtoms = phase.cellAtoms.size();
            const QString group = phase.spaceGroup;
            const double a = phase.a;
            const Panels before = panels();
            std::vector<ShownBox> boxes;
            bool failed = false;
            {
                FailingAllocation failing(bytes, FailingAllocation::Match::AtLeast, served);
                boxes = road.run();
                failed = failing.failed();
            }
            if (!failed) { // past the command's last large request
                ASSERT_LE(boxes.size(), 1u) << boxes.front().text.toStdString();
                EXPECT_TRUE(boxes.empty() || boxes[0].icon == QMessageBox::Information) << boxes[0].text.toStdString();
                EXPECT_EQ(phase.sites.size(), std::size_t(road.sites));
                EXPECT_EQ(sitenum()->value(), road.sites);
                EXPECT_TRUE(window->modified);
                break;
            }
            ASSERT_FALSE(boxes.empty());
            EXPECT_TRUE(boxes[0].text.contains(QLatin1String("not enough memory"))) << boxes[0].text.toStdString();
            if (boxes[0].text.contains(QLatin1String("draw the structure"))) {
                ++notDrawn;
                EXPECT_LE(boxes.size(), 2u); // and the supercell's note
                EXPECT_EQ(phase.spaceGroup, road.group);
                EXPECT_EQ(phase.sites.size(), std::size_t(road.sites));
                EXPECT_EQ(sitenum()->value(), road.sites);
                EXPECT_TRUE(window->modified);
                EXPECT_TRUE(window->structureView->drawingFailed());
                continue;
            }
            ++undone;
            ASSERT_EQ(boxes.size(), 1u) << boxes.back().text.toStdString(); // not empty: asserted above
            EXPECT_TRUE(boxes[0].text.contains(QLatin1String("nothing was changed"))) << boxes[0].text.toStdString();
            EXPECT_EQ(phase.spaceGroup, group);
            EXPECT_EQ(phase.sites.size(), sites);
            EXPECT_EQ(phase.cellAtoms.size(), cellAtoms);
            EXPECT_EQ(phase.a, a);
            EXPECT_FALSE(window->modified);
            EXPECT_EQ(panels(), before);
            EXPECT_TRUE(panelsShowThePhase());
        }
        // Today: P1 nine refusals, none while drawn (its scene is small); the supercell seven and two.
        EXPECT_GT(undone, 0);
        notDrawnOfAll += notDrawn;
    }
    EXPECT_GT(notDrawnOfAll, 0);
}

} // namespace
