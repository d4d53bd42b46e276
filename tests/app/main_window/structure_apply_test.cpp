// The apply step driven as a person would: typing a real phase into the panels, applying, and checking the
// generated cell, the refusals (which change nothing), the enabled actions and the scene.
#include "structure_fixture.h"
#include "message_boxes.h"

#include "widgets/customwidgets.h"
#include "view3d/glwidget.h"

#include "model/domain.h"
#include "model/magmode.h"
#include "tests/fixture_path.h"
#include "view3d/glwidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

class Apply : public ::testing::Test
{
protected:
    QAction* action(const char* name) { return w.window().findChild<QAction*>(QLatin1String(name)); }
    StructureWindow w;
};

TEST_F(Apply, BccIronGivesTwoAtomsAndEnablesTheModelActions)
{
    w.typeBccIron();
    EXPECT_TRUE(w.apply().isEmpty());
    MagMode& p = w.phase();
    ASSERT_EQ(p.cellAtoms.size(), 2u); // (0,0,0) and the body centre
    EXPECT_DOUBLE_EQ(p.a, 2.8665);
    // V = a³ for a cubic cell.
    EXPECT_NEAR(p.volume, std::pow(2.8665, 3), 1e-9);
    EXPECT_TRUE(action("actionSave_as")->isEnabled());
    EXPECT_TRUE(action("actionFit")->isEnabled());
    EXPECT_TRUE(action("actionCif")->isEnabled());
    // Iron as an element carries no magnetic form factor: the magnetic actions stay off.
    EXPECT_FALSE(action("actionIrreps")->isEnabled());
    EXPECT_FALSE(action("actionMcif")->isEnabled());
    EXPECT_FALSE(action("actionMagnetization_density_map")->isEnabled());
    // "Full window" (the unit-cell window) opens once a structure is there.
    EXPECT_TRUE(w.window().findChild<QPushButton*>("detach")->isEnabled());
    EXPECT_FALSE(w.window().structureView->scene.actors.empty());
}

TEST_F(Apply, MagneticIronEnablesTheMagneticActions)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    w.typeK(0, 0, 1);
    EXPECT_TRUE(w.apply().isEmpty());
    MagMode& p = w.phase();
    EXPECT_EQ(p.magneticSites, std::vector<int>{0});
    EXPECT_TRUE(action("actionIrreps")->isEnabled());
    EXPECT_TRUE(action("actionMcif")->isEnabled());
    // The density map opens for a phase with magnetic sites.
    EXPECT_TRUE(action("actionMagnetization_density_map")->isEnabled());
    // The operator table's one row plus the body centring, whose phase is k·t = 1/2.
    ASSERT_EQ(p.operatorPhases.size(), 2u);
    EXPECT_DOUBLE_EQ(p.operatorPhases[1], 0.5);
    EXPECT_EQ(p.operatorTranslations[1], Eigen::Vector3d(0.5, 0.5, 0.5));
}

struct Refusal
{
    const char* what;
    std::function<void(StructureWindow&)> spoil;
    const char* message;
};

TEST_F(Apply, RefusalsChangeNothing)
{
    const Refusal cases[] = {
        // A symbol the entry does not understand (the entry's colour is only its mark).
        {"unknown group", [](StructureWindow& s) { s.typeGroup(QStringLiteral("Q9/z")); },
         "Space group unknown!"},
        {"all angles 120", [](StructureWindow& s) { s.typeCell(4, 4, 4, 120, 120, 120); },
         "Cell volume is 0!"},
        {"alpha 180", [](StructureWindow& s) { s.typeCell(4, 5, 6, 180, 90, 90); }, "Cell volume is 0!"},
        {"alpha = beta + gamma", [](StructureWindow& s) { s.typeCell(4, 5, 6, 100, 50, 50); },
         "Cell volume is 0!"},
        {"angle 0", [](StructureWindow& s) { s.number("cell_beta")->setValue(0); }, "Cell volume is 0!"},
        {"wrong label before a zero cell",
         [](StructureWindow& s) {
             s.typeCell(0, 0, 0, 90, 90, 90);
             s.window().siteRows.setLabel(0, QStringLiteral("Xq"));
         },
         "Wrong atom name in site 1: \"Xq\" names no element or ion."},
    };
    for (const Refusal& c : cases) {
        StructureWindow s;
        s.typeBccIron();
        ASSERT_TRUE(s.apply().isEmpty()) << c.what;
        MagMode& p = s.phase();
        const double a = p.a, alpha = p.alpha;
        const std::size_t atoms = p.cellAtoms.size();
        c.spoil(s);
        EXPECT_EQ(s.apply(), QStringList{QLatin1String(c.message)}) << c.what;
        EXPECT_EQ(p.a, a) << c.what;
        EXPECT_EQ(p.alpha, alpha) << c.what;
        EXPECT_EQ(p.cellAtoms.size(), atoms) << c.what;
    }
}

// A wavelength, an axis and a cell typed, then an Apply the cell budget refuses (25 magnetic sites in
// 100,000 domains under Im-3m's two operations: 5,000,000 magnetic atoms, past the 4,000,000 any memory
// allows): the model keeps every value, stays unmarked and tells nobody. Once the domains are gone the same
// form applies: the model takes the typed values, is marked, and tells once.
TEST_F(Apply, ARefusedApplyWritesNothingAndAGoodOneTellsOnce)
{
    w.window().settings.checkspecial = false;
    w.typeGroup(QStringLiteral("Im-3m"));
    w.typeCell(2.8665, 2.8665, 2.8665, 90, 90, 90);
    std::vector<TypedSite> sites;
    for (int i = 0; i < 25; ++i)
        sites.push_back({QStringLiteral("MFE3"), Eigen::Vector3d(0.011 + 0.017 * i, 0.13, 0.29), 0.35, 1});
    w.typeSites(sites);
    ASSERT_TRUE(w.apply().isEmpty());
    w.window().set_dom(
        0, std::vector<Domain>(100000, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())));
    w.window().modified = false;
    MagMode& p = w.phase();
    const std::size_t atoms = p.cellAtoms.size(), magneticAtoms = p.magneticCellAtoms.size();
    ASSERT_EQ(w.window().wavelength, 1.0);
    ASSERT_EQ(w.window().verticalSampleAxis, Eigen::Vector3d(0, 0, 1));

    std::vector<ModelChange> told;
    QObject::connect(&w.window().project.notifier(), &ModelNotifier::changed,
                     [&told](const ModelChange& c) { told.push_back(c); });
    w.number("lambda")->setValue(1.5);
    w.number("vert_x")->setValue(1);
    w.number("vert_y")->setValue(1);
    w.number("vert_z")->setValue(0);
    w.number("cell_a")->setValue(2.9);
    const QStringList refused = w.apply();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].contains(QStringLiteral("magnetic atoms"))) << refused[0].toStdString();
    EXPECT_EQ(w.window().wavelength, 1.0);
    EXPECT_EQ(w.window().verticalSampleAxis, Eigen::Vector3d(0, 0, 1));
    EXPECT_EQ(p.a, 2.8665);
    EXPECT_EQ(p.cellAtoms.size(), atoms);
    EXPECT_EQ(p.magneticCellAtoms.size(), magneticAtoms);
    EXPECT_FALSE(w.window().modified);
    EXPECT_TRUE(told.empty());
    // The form keeps what was typed.
    EXPECT_EQ(w.number("lambda")->value(), 1.5);
    EXPECT_EQ(w.number("vert_x")->value(), 1);

    w.window().set_dom(0, {Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())});
    w.window().modified = false;
    told.clear();
    EXPECT_TRUE(w.apply().isEmpty());
    EXPECT_EQ(w.window().wavelength, 1.5);
    EXPECT_EQ(w.window().verticalSampleAxis, Eigen::Vector3d(1, 1, 0));
    EXPECT_EQ(p.a, 2.9);
    EXPECT_TRUE(w.window().modified);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].touchesPhase(0));
    EXPECT_TRUE(told[0].has(ModelChange::ShownPhase));

    // The same form once more: one signal that the panels show the phase again, nothing to save.
    w.window().modified = false;
    told.clear();
    EXPECT_TRUE(w.apply().isEmpty());
    EXPECT_FALSE(w.window().modified);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].parts, unsigned(ModelChange::ShownPhase));
}

TEST_F(Apply, NoAtomsEnteredOnAnEmptyRow)
{
    w.typeGroup(QStringLiteral("Im-3m"));
    w.typeCell(2.8665, 2.8665, 2.8665, 90, 90, 90);
    EXPECT_EQ(w.apply(), QStringList{"No atoms entered!"});
    EXPECT_TRUE(w.phase().cellAtoms.empty());
    EXPECT_FALSE(action("actionSave_as")->isEnabled());
}

TEST_F(Apply, TypedThirdsOfThePropagationVectorAreExact)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    w.typeK(0.333, -0.667, 0.334);
    w.apply();
    EXPECT_EQ(w.phase().propagationVector, Eigen::Vector3d(1.0 / 3.0, -2.0 / 3.0, 0.334));
    EXPECT_EQ(w.phase().propagationVectorStar.front(), w.phase().propagationVector);
}

TEST_F(Apply, QSelectorFollowsTheStar)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    w.apply();
    QComboBox* q = w.window().qSelector;
    ASSERT_NE(q, nullptr);
    QStringList items;
    for (int i = 0; i < q->count(); ++i)
        items << q->itemText(i);
    EXPECT_EQ(items, (QStringList{"-q", "", "+q"}));
    EXPECT_EQ(q->currentIndex(), 1);
    w.phase().propagationVectorStar = {{0.5, 0, 0}, {0, 0.5, 0}};
    w.typeK(0.5, 0, 0);
    w.apply();
    items.clear();
    for (int i = 0; i < q->count(); ++i)
        items << q->itemText(i);
    EXPECT_EQ(items, (QStringList{"-q2", "-q1", "", "+q1", "+q2"}));
    EXPECT_EQ(q->currentText(), QString());
    QComboBox* along = w.window().perspectiveSelector;
    ASSERT_NE(along, nullptr);
    EXPECT_EQ(along->count(), 7);
    EXPECT_EQ(along->currentText(), QStringLiteral("custom"));
    EXPECT_TRUE(along->isEnabled());
}

TEST_F(Apply, FitResultsGoWhenTheAtomCountChanges)
{
    w.typeBccIron();
    w.apply();
    w.window().fitResults.values = Eigen::VectorXd::Ones(3);
    // Moving the site to the body centre (the same orbit) keeps every count.
    auto* table = w.window().findChild<QTableWidget*>(QStringLiteral("atomTable"));
    for (int column : {sitetable::X, sitetable::Y, sitetable::Z})
        ASSERT_TRUE(typeIntoCell(table, 0, column, QStringLiteral("0.5")));
    w.apply();
    EXPECT_EQ(w.window().fitResults.values.size(), 3);
    w.typeGroup(QStringLiteral("Pm-3m")); // one atom per cell instead of two
    w.apply();
    EXPECT_EQ(w.window().fitResults.values.size(), 0);
}

TEST_F(Apply, SpecialPositionWarningNamesTheSiteAndDistances)
{
    // A site 0.003 in x from the origin of Im-3m (2a): 0.003 a = 0.0086 A from it, and 0.003 a sqrt(2) =
    // 0.0122 A from its nearest image (under a fourfold axis through the origin).
    w.typeBccIron();
    ASSERT_TRUE(typeIntoCell(w.window().findChild<QTableWidget*>(QStringLiteral("atomTable")), 0, sitetable::X,
                             QStringLiteral("0.003")));
    const QStringList shown = w.apply();
    ASSERT_EQ(shown.size(), 1);
    const QString angstrom(QChar(0x212b));
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Atomic position 1 very close (0.009 ") + angstrom +
                                    QStringLiteral(") to special position 2a")))
        << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("shortest atomic distance 0.012 ") + angstrom))
        << shown[0].toStdString();
    w.window().settings.checkspecial = false;
    EXPECT_TRUE(w.apply().isEmpty());
}

// Opened from a file, the warning comes once the file's model is on the panels it speaks of: before, it was
// shown over the model the file replaced.
TEST_F(Apply, AFilesSpecialPositionWarningComesOverTheFilesModel)
{
    w.typeBccIron();
    ASSERT_TRUE(typeIntoCell(w.window().findChild<QTableWidget*>(QStringLiteral("atomTable")), 0, sitetable::X,
                             QStringLiteral("0.003")));
    ASSERT_EQ(w.apply().size(), 1);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("near.xml"));
    MainWindowUnderTest& m = w.window();
    m.askFileName = [&](const QString&, const QString&, const QString&, bool) { return file; };
    ASSERT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>(QStringLiteral("actionSave_as"))->trigger(); })).isEmpty());
    const double fileA = w.number("cell_a")->value();
    w.number("cell_a")->setValue(fileA + 1);
    ASSERT_EQ(w.apply().size(), 1);

    QStringList shownA;
    const std::vector<ShownBox> boxes = boxesAnswered(
        [&] { m.findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); },
        [&](QMessageBox& box) {
            if (box.text().contains(QStringLiteral("very close")))
                shownA << QString::number(w.number("cell_a")->value(), 'g', 17);
            if (QAbstractButton* discard = box.button(QMessageBox::Discard)) discard->click();
        });
    ASSERT_EQ(shownA.size(), 1) << texts(boxes).join('|').toStdString();
    EXPECT_DOUBLE_EQ(shownA.front().toDouble(), fileA);
    EXPECT_DOUBLE_EQ(w.phase().a, fileA);
}

// The e-glide symbols name their Wyckoff positions as the older symbols do: a site by the origin of
// Cmce (Cmca), on 4a (2/m), is named so.
TEST_F(Apply, SpecialPositionWarningKnowsTheEGlideSymbols)
{
    for (const char* group : {"Cmce", "Cmca"}) {
        w.typeGroup(QString::fromLatin1(group));
        w.typeCell(5, 6, 7, 90, 90, 90);
        w.typeSites({{QStringLiteral("Fe"), Eigen::Vector3d(0.001, 0, 0)}});
        const QStringList shown = w.apply();
        ASSERT_EQ(shown.size(), 1) << group;
        EXPECT_TRUE(shown[0].contains(QStringLiteral("to special position 4a (0 0 0)"))) << shown[0].toStdString();
    }
}

// Many sites beside mirror planes: one box for the apply, naming the first sites and counting the rest.
TEST_F(Apply, SpecialPositionWarningIsOneBoxForAllSites)
{
    struct Case
    {
        int near, onMirror;
        int listedNear;
        bool more;
    };
    // Sites at y = 0.0002 of b = 10 A lie 0.002 A from the mirror y = 0 of Pmmm (0.004 A from their
    // images); sites at y = 0 stand on it and are not named. The sites stand 0.6 A apart and away from
    // the other mirrors, further than the 0.5 A the check looks within.
    const Case cases[] = {{1, 2, 1, false}, {3, 0, 3, false}, {30, 5, 20, true}};
    for (const Case& c : cases) {
        w.typeGroup(QStringLiteral("Pmmm"));
        w.typeCell(10, 10, 10, 90, 90, 90);
        std::vector<TypedSite> sites;
        for (int i = 0; i < c.near + c.onMirror; ++i)
            sites.push_back({QStringLiteral("Fe"), Eigen::Vector3d(0.03 + 0.06 * (i % 7), i < c.near ? 0.0002 : 0,
                                                                   0.03 + 0.06 * (i / 7))});
        w.typeSites(sites);
        const QStringList shown = w.apply();
        ASSERT_EQ(shown.size(), 1) << c.near;
        EXPECT_EQ(shown[0].count(QStringLiteral("very close (")), c.listedNear) << shown[0].toStdString();
        for (int i = c.near; i < c.near + c.onMirror; ++i)
            EXPECT_FALSE(shown[0].contains(QStringLiteral("position %1 very").arg(i + 1))) << i;
        EXPECT_EQ(shown[0].contains(QStringLiteral("... and %1 more.").arg(c.near - c.listedNear)), c.more)
            << shown[0].toStdString();
        if (c.near > 1) {
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral("%1 atomic positions are very close").arg(c.near)));
        }
    }
}

TEST_F(Apply, AccessorsReadTheSpinBoxes)
{
    w.typeCell(3, 4, 5, 80, 95, 100);
    Eigen::Matrix<double, 6, 1> typed;
    typed << 3, 4, 5, 80, 95, 100;
    EXPECT_EQ(w.window().getcell(), typed); // before any apply stored it
    EXPECT_EQ(w.window().getCurrentDomain(), 0);
    w.window().set_dom(0, {Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()),
                           Domain(-Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())});
    EXPECT_EQ(w.count("domnum")->maximum(), 2);
    w.window().set_dom(5, {}); // names no phase: nothing changes
    EXPECT_EQ(w.window().phases[0]->magneticDomains.size(), 2u);
    w.window().set_twin(0, {Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())}, 0.02);
    EXPECT_DOUBLE_EQ(w.window().phases[0]->twinTolerance, 0.02);
    const int rows = w.count("sitenum")->value();
    w.window().increaseSitenum();
    EXPECT_EQ(w.count("sitenum")->value(), rows + 1);
    EXPECT_EQ(w.window().siteRows.count(), rows + 1);
}

// NiO in its doubled cubic cell, given by 4 operations times 32 centrings (16 of them anti-translations):
// the 32 Ni atoms and moments the file's script built, through File > Open, Ctrl+U, the mCIF export and
// its reopening.
struct CellAtom
{
    Eigen::Vector3d position, moment;
};

std::vector<CellAtom> nickelReference()
{
    QFile f(fixturePath(QStringLiteral("formats/data/nio_doubled_listed_cell.txt")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<CellAtom> atoms;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#'))) continue;
        const QStringList v = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (v.size() != 6) continue;
        atoms.push_back({{v[0].toDouble(), v[1].toDouble(), v[2].toDouble()},
                         {v[3].toDouble(), v[4].toDouble(), v[5].toDouble()}});
    }
    return atoms;
}

// Every reference atom once in the magnetic cell, with its moment; no other atom. The nuclear cell holds
// the 32 Ni and 32 O.
void expectNickelCell(const MagMode& p, const std::vector<CellAtom>& reference, const char* road)
{
    EXPECT_EQ(p.cellAtoms.size(), 64u) << road;
    ASSERT_EQ(p.magneticCellAtoms.size(), 1u) << road;
    const std::vector<AtomInfo*>& cell = p.magneticCellAtoms[0];
    EXPECT_EQ(cell.size(), reference.size()) << road;
    for (const CellAtom& r : reference) {
        int found = 0;
        for (const AtomInfo* a : cell) {
            Eigen::Vector3d d = a->position - r.position;
            d -= d.array().round().matrix();
            if (d.cwiseAbs().maxCoeff() > 1e-4) continue;
            ++found;
            EXPECT_LT((a->moment.real() - r.moment).norm(), 1e-6)
                << road << ": at " << r.position.transpose() << " " << a->moment.real().transpose();
            EXPECT_LT(a->moment.imag().norm(), 1e-9) << road;
        }
        EXPECT_EQ(found, 1) << road << ": at " << r.position.transpose();
    }
}

// The rows of a loop of operations in a magnetic CIF, after its tag.
int loopRows(const QString& text, const QString& tag)
{
    const int at = text.indexOf(tag + QLatin1Char('\n'));
    if (at < 0) return 0;
    int rows = 0;
    static const QRegularExpression row(QStringLiteral("^\\s*\\d+\\s+\\S+,\\S+,\\S+,[+-]1\\s*$"));
    for (const QString& line : text.mid(at + tag.size() + 1).split(QLatin1Char('\n'))) {
        if (!row.match(line).hasMatch()) break;
        ++rows;
    }
    return rows;
}

class ManyOperations : public ::testing::Test
{
protected:
    ManyOperations()
    {
        m().askFileName = [this](const QString&, const QString&, const QString&, bool) { return answer; };
        m().cifExportFileName = [this](const QString&, const QString&) { return answer; };
    }
    MainWindowUnderTest& m() { return w.window(); }
    QStringList open(const QString& file)
    {
        answer = file;
        return texts(boxesShownBy([&] { m().findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); }));
    }
    QStringList exportMcif(const QString& file)
    {
        answer = file;
        return texts(boxesShownBy([&] { m().findChild<QAction*>(QStringLiteral("actionMcif"))->trigger(); }));
    }
    // Ctrl+U as a person presses it, in the shown window.
    QStringList pressApply()
    {
        m().show();
        QApplication::setActiveWindow(&m());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&m()));
        return texts(boxesShownBy([&] { QTest::keyClick(&m(), Qt::Key_U, Qt::ControlModifier); }));
    }
    static QString about(const QStringList& boxes, const QString& word)
    {
        for (const QString& t : boxes)
            if (t.contains(word)) return t;
        return QString();
    }
    QTemporaryDir dir;
    QString answer;
    StructureWindow w;
};

TEST_F(ManyOperations, ApplyAndTheExportKeepTheAtomsAndMomentsOfTheFile)
{
    const std::vector<CellAtom> reference = nickelReference();
    ASSERT_EQ(reference.size(), 32u);
    const QStringList opened = open(fixturePath(QStringLiteral("formats/data/nio_doubled_listed.mcif")));
    EXPECT_TRUE(about(opened, QStringLiteral("symmetry operators")).isEmpty())
        << opened.join('\n').toStdString();
    const MagMode& p = *m().phases.front();
    // The table shows the whole group: the rows fit its twenty.
    EXPECT_LE(p.numberOfOperators, w.count("symopnum")->maximum());
    EXPECT_EQ(w.count("symopnum")->value(), p.numberOfOperators);
    expectNickelCell(p, reference, "opened");

    const QStringList applied = pressApply();
    EXPECT_TRUE(about(applied, QStringLiteral("symmetry operators")).isEmpty())
        << applied.join('\n').toStdString();
    expectNickelCell(*m().phases.front(), reference, "applied");
    pressApply();
    expectNickelCell(*m().phases.front(), reference, "applied twice");

    const QString exported = dir.filePath(QStringLiteral("nio.mcif"));
    const QStringList written = exportMcif(exported);
    QFile f(exported);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << written.join('\n').toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    // The magnetic group of the 32 moments: 4 operations times 32 translations, as the file gave it.
    EXPECT_EQ(loopRows(text, QStringLiteral("_space_group_symop_magn_operation.xyz")) *
                  loopRows(text, QStringLiteral("_space_group_symop_magn_centering.xyz")),
              128);
    open(exported);
    expectNickelCell(*m().phases.front(), reference, "exported and opened");
    pressApply();
    expectNickelCell(*m().phases.front(), reference, "exported, opened and applied");
}

// A phase that stores more operators than the table's rows (a sample file written so): an Apply of the
// rows as shown keeps them all; an Apply of edited rows is refused and changes nothing.
TEST_F(ManyOperations, RowsBeyondTheTableAreKeptOrTheApplyRefused)
{
    w.typeGroup(QStringLiteral("P1"));
    w.typeCell(4, 4, 4, 90, 90, 90);
    w.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.1, 0.2, 0.3)}});
    ASSERT_TRUE(w.apply().isEmpty());
    MagMode& p = w.phase();
    // Twenty identities, then the three half translations and the inversion: the rows beyond the table's
    // twenty give 16 atoms, the table's alone one.
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    p.operatorRotations.assign(20, I);
    p.operatorTranslations.assign(20, Eigen::Vector3d::Zero());
    for (const Eigen::Vector3d& t :
         {Eigen::Vector3d(0.5, 0, 0), Eigen::Vector3d(0, 0.5, 0), Eigen::Vector3d(0, 0, 0.5)}) {
        p.operatorRotations.push_back(I);
        p.operatorTranslations.push_back(t);
    }
    p.operatorRotations.push_back(-I);
    p.operatorTranslations.push_back(Eigen::Vector3d::Zero());
    p.operatorMomentMatrices.assign(24, I);
    p.operatorPhases.assign(24, 0.0);
    p.numberOfOperators = 24;
    p.numberOfIrreps = 1;
    const QStringList shown = texts(boxesShownBy([this] { m().on_modnum_valueChanged(1); }));
    EXPECT_FALSE(about(shown, QStringLiteral("has 24 symmetry operators")).isEmpty());
    ASSERT_EQ(w.count("symopnum")->value(), 20);

    const QStringList applied = w.apply();
    EXPECT_TRUE(about(applied, QStringLiteral("Nothing was changed")).isEmpty())
        << applied.join('\n').toStdString();
    ASSERT_EQ(w.phase().numberOfOperators, 24);
    ASSERT_EQ(w.phase().magneticCellAtoms.size(), 1u);
    EXPECT_EQ(w.phase().magneticCellAtoms[0].size(), 16u);

    // An edited row would lose rows 21 to 24: refused, the phase as it was.
    m().symopX[5]->setCurrentText(QStringLiteral("-x"));
    const std::vector<Eigen::Matrix3d> before = w.phase().operatorRotations;
    const QStringList refused = w.apply();
    EXPECT_FALSE(about(refused, QStringLiteral("Nothing was changed")).isEmpty())
        << refused.join('\n').toStdString();
    EXPECT_EQ(w.phase().numberOfOperators, 24);
    EXPECT_EQ(w.phase().operatorRotations, before);
    EXPECT_EQ(w.phase().magneticCellAtoms[0].size(), 16u);
}

} // namespace
