// The model is the truth: the panels commit exactly what was typed, imports keep every digit through
// Apply, Save and Open, tool windows change phases through the main window's one model operation, the
// wavelength box reaches the Fit launcher without an apply, the displacement dialogs know their phase
// by an identity no later phase takes over, and the open tool windows follow every change of the model.
#include "structure_fixture.h"

#include "../../tools/irreps/irreps_test_phases.h"

#include "app/app_host.h"
#include "widgets/customwidgets.h"
#include "app/main_window/baniso_window.h"
#include "formats/cif_import.h"
#include "formats/samplefile.h"
#include "app/main_window/shown_values.h"
#include "model/atominfo.h"
#include "model/irreps.h"
#include "model/magmode.h"
#include "tables/elementtables.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"
#include "tools/crystal/crystalcalculator.h"
#include "tools/crystal/spacegroupinfo_window.h"
#include "tools/maps/magdensity_files.h"
#include "tools/maps/reflist.h"
#include "tools/powder/powder_window.h"
#include "tools/sample/sampleinfo_window.h"
#include "tools/maps/magdensity_window.h"
#include "tools/spincorr/spincorr_window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTabWidget>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QDialogButtonBox>
#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A monoclinic iron oxide as a refinement program writes it: more digits than any box shows.
const char* const precise = R"(data_precise
_symmetry_space_group_name_H-M    'P 1 21/c 1'
_cell_length_a                    5.12345678
_cell_length_b                    6.23456789
_cell_length_c                    7.34567891
_cell_angle_alpha                 90
_cell_angle_beta                  89.53511639
_cell_angle_gamma                 90
_diffrn_radiation_wavelength      0.71073
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
_atom_site_occupancy
Fe1 Fe 0.1234567 0.2345678 0.3456789 0.000111453 0.987654
O1 O 0.4123456 0.0734567 0.1876543 0.00321987 1
)";

class ModelOperation : public ::testing::Test
{
protected:
    MainWindowUnderTest& m() { return w.window(); }
    QTableWidget* table() { return m().findChild<QTableWidget*>(QStringLiteral("atomTable")); }
    QAction* action(const char* name) { return m().findChild<QAction*>(QLatin1String(name)); }
    // Tools > Apply as a person clicks it; the texts of the boxes it showed.
    QStringList clickApply() { return texts(boxesShownBy([&] { action("actionTest_action")->trigger(); })); }
    QString write(const char* name, const char* text)
    {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    StructureWindow w;
    QTemporaryDir dir;
};

TEST_F(ModelOperation, ApplyCommitsTheTypedNumbersAndRegeneratesTheCell)
{
    w.typeBccIron();
    ASSERT_TRUE(clickApply().isEmpty());
    ASSERT_EQ(w.phase().cellAtoms.size(), 2u); // corner and body centre
    w.number("cell_a")->setValue(2.9123);
    ASSERT_TRUE(typeIntoCell(table(), 0, sitetable::B, QStringLiteral("0.777")));
    // A second site at the face centres of the I cell's faces: 6b gives three more atoms per cell.
    w.count("sitenum")->setValue(2);
    ASSERT_TRUE(typeIntoCell(table(), 1, sitetable::Y, QStringLiteral("0.5")));
    ASSERT_TRUE(typeIntoCell(table(), 1, sitetable::Z, QStringLiteral("0.5")));
    m().siteRows.setLabel(1, QStringLiteral("Co"));
    ASSERT_TRUE(clickApply().isEmpty());
    const MagMode& p = w.phase();
    // Cubic: b and c follow a.
    EXPECT_EQ(p.a, 2.9123);
    EXPECT_EQ(p.c, 2.9123);
    EXPECT_EQ(p.sites[0]->B, 0.777);
    ASSERT_EQ(p.sites.size(), 2u);
    EXPECT_EQ(p.sites[1]->label, "CO");
    // Im-3m 6b (0, 1/2, 1/2): six positions in the conventional cell.
    EXPECT_EQ(p.cellAtoms.size(), 2u + 6u);
}

TEST_F(ModelOperation, CifImportKeepsEveryDigitThroughApplySaveAndOpen)
{
    const QString cif = write("precise.cif", precise);
    ASSERT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(cif, false)); })).isEmpty());

    // What the file says, read without the window.
    cif::Structure structure;
    QString why;
    QFile f(cif);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(cif::readCif(f.readAll(), structure, &why)) << why.toStdString();
    const double eightPiSquared = 8 * M_PI * M_PI;
    const auto expectExact = [&](const char* when) {
        SCOPED_TRACE(when);
        const MagMode& p = *m().phases.front();
        EXPECT_EQ(p.a, 5.12345678);
        EXPECT_EQ(p.beta, 89.53511639);
        EXPECT_EQ(m().wavelength, 0.71073);
        ASSERT_EQ(p.sites.size(), 2u);
        ASSERT_NE(p.sites[0], nullptr);
        EXPECT_EQ(p.sites[0]->position.x(), 0.1234567);
        EXPECT_EQ(p.sites[0]->occupancy, 0.987654);
        EXPECT_NEAR(p.sites[0]->B / eightPiSquared, 0.000111453, 1e-18);
        EXPECT_NEAR(p.sites[1]->B / eightPiSquared, 0.00321987, 1e-17);
    };
    expectExact("after the import");
    // The boxes show rounded numbers.
    EXPECT_EQ(w.number("cell_beta")->value(), 89.535);
    EXPECT_EQ(w.number("lambda")->value(), 0.711);

    ASSERT_TRUE(clickApply().isEmpty());
    expectExact("after Apply");

    // Saved and opened again, the window holds what the file holds, digit for digit.
    const QString xml = dir.filePath(QStringLiteral("precise.xml"));
    ASSERT_TRUE(m().saveSampleFile(xml));
    SampleFile stored;
    ASSERT_TRUE(::loadSampleFile(xml, stored, SampleReadOptions()).ok);
    ASSERT_EQ(stored.phases.size(), 1u);
    ASSERT_TRUE(texts(boxesShownBy([&] { m().on_actionReset_triggered(); })).isEmpty());
    ASSERT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(xml, false)); })).isEmpty());
    const MagMode& p = *m().phases.front();
    const MagMode& s = *stored.phases.front();
    EXPECT_EQ(m().wavelength, stored.wavelength);
    EXPECT_EQ(p.a, s.a);
    EXPECT_EQ(p.beta, s.beta);
    ASSERT_EQ(p.sites.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(p.sites[i]->position, s.sites[i]->position) << i;
        EXPECT_EQ(p.sites[i]->B, s.sites[i]->B) << i;
        EXPECT_EQ(p.sites[i]->occupancy, s.sites[i]->occupancy) << i;
    }

    // A typed number counts as typed.
    w.number("cell_beta")->setValue(89.25);
    ASSERT_TRUE(clickApply().isEmpty());
    EXPECT_EQ(m().phases.front()->beta, 89.25);
    EXPECT_EQ(m().phases.front()->a, s.a);
}

// What the panels show of every phase, down to the last bit, and which site records hold it.
struct ShownModel
{
    std::vector<double> numbers;
    std::vector<std::string> labels;
    std::vector<const void*> records;
    std::vector<int> magneticSites, irreps;
    std::size_t cellAtoms = 0, magneticCellAtoms = 0;
    bool operator==(const ShownModel& o) const
    {
        return numbers == o.numbers && labels == o.labels && records == o.records &&
               magneticSites == o.magneticSites && irreps == o.irreps && cellAtoms == o.cellAtoms &&
               magneticCellAtoms == o.magneticCellAtoms;
    }
};

ShownModel shownModel(PhaseView phases)
{
    ShownModel s;
    for (const MagMode* p : phases) {
        s.numbers.insert(s.numbers.end(), {p->a, p->b, p->c, p->alpha, p->beta, p->gamma, p->propagationVector.x(),
                                           p->propagationVector.y(), p->propagationVector.z()});
        for (const AtomInfo* a : p->sites) {
            s.records.push_back(a);
            if (!a) continue;
            s.labels.push_back(a->label);
            s.numbers.insert(s.numbers.end(), {a->position.x(), a->position.y(), a->position.z(), a->B, a->occupancy,
                                               a->momentReal.x(), a->momentReal.y(), a->momentReal.z(),
                                               a->momentImag.x(), a->momentImag.y(), a->momentImag.z(), a->phase});
        }
        s.magneticSites.insert(s.magneticSites.end(), p->magneticSites.begin(), p->magneticSites.end());
        for (Eigen::Index i = 0; i < p->irrepOfComponent.size(); ++i)
            s.irreps.push_back(p->irrepOfComponent.data()[i]);
        s.cellAtoms += p->cellAtoms.size();
        s.magneticCellAtoms += p->magneticCellAtoms.size();
    }
    return s;
}

TEST_F(ModelOperation, APhaseSwitchChangesNoModelValue)
{
    // Phase 1: antiferromagnetic iron whose moment has more digits than its box shows.
    w.typeBccIron(QStringLiteral("MFE3"));
    w.typeK(0, 0, 1);
    ASSERT_TRUE(clickApply().isEmpty());
    ASSERT_TRUE(m().changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        phases.front()->sites[0]->momentReal = Eigen::Vector3d(0.123456789, 0, 2.2345678912);
        changed.push_back(0);
        return true;
    }));
    // Phase 2: the monoclinic oxide, more digits than any box shows.
    const QString cif = write("precise.cif", precise);
    ASSERT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadCifFile(cif, true)); })).isEmpty());
    ASSERT_EQ(m().phases.size(), 2u);
    const ShownModel before = shownModel(m().phases);

    QSpinBox* phaseBox = w.count("modnum");
    for (int shown : {1, 2, 1, 2}) {
        const QStringList boxes = texts(boxesShownBy([&] { phaseBox->setValue(shown); }));
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
        EXPECT_TRUE(shownModel(m().phases) == before) << "after showing phase " << shown;
    }
    // The panels show phase 2 rounded, and phase 1's moment rounded by its cell, which keeps it in full.
    EXPECT_EQ(w.number("cell_beta")->value(), 89.535);
    phaseBox->setValue(1);
    ASSERT_EQ(m().spinRows.count(), 1);
    auto* spins = m().findChild<QTableWidget*>(QStringLiteral("spinTable"));
    QStyleOptionViewItem option;
    const QModelIndex rz = spins->model()->index(0, 3);
    qobject_cast<const sitetable::Delegate*>(spins->itemDelegate(rz))->initStyleOption(&option, rz);
    EXPECT_EQ(option.text, QStringLiteral("2.235"));
    EXPECT_EQ(m().spinRows.value(0, 2), 2.2345678912);
    EXPECT_TRUE(shownModel(m().phases) == before);
    // Apply after the switches commits what the boxes were given, digit for digit.
    ASSERT_TRUE(clickApply().isEmpty());
    EXPECT_EQ(m().phases.front()->sites[0]->momentReal.z(), 2.2345678912);
    EXPECT_EQ(m().phases[1]->beta, 89.53511639);
}

// Open builds the phases without the panels: a sample file opened, edited in a box, saved and opened again
// holds every digit it was given, the edit included.
TEST_F(ModelOperation, ASampleFileOpenedEditedSavedAndReopenedKeepsEveryDigit)
{
    // Phase 1: antiferromagnetic iron whose moment has more digits than its box shows; phase 2: the oxide.
    w.typeBccIron(QStringLiteral("MFE3"));
    w.typeK(0, 0, 1);
    ASSERT_TRUE(clickApply().isEmpty());
    ASSERT_TRUE(m().changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        phases.front()->sites[0]->momentReal = Eigen::Vector3d(0.123456789, 0, 2.2345678912);
        changed.push_back(0);
        return true;
    }));
    ASSERT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadCifFile(write("precise.cif", precise), true)); }))
                    .isEmpty());
    const QString xml = dir.filePath(QStringLiteral("two phases.xml"));
    ASSERT_TRUE(m().saveSampleFile(xml));
    const ShownModel saved = shownModel(m().phases);

    const auto open = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(texts(boxesShownBy([&] { m().on_actionReset_triggered(); })).isEmpty());
        const QStringList shown = texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(xml, false)); }));
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        ASSERT_EQ(m().phases.size(), 2u);
    };
    open("first open");
    // The same values, bit for bit, in new records.
    const ShownModel reopened = shownModel(m().phases);
    EXPECT_EQ(reopened.numbers, saved.numbers);
    EXPECT_EQ(reopened.labels, saved.labels);
    EXPECT_EQ(reopened.magneticSites, saved.magneticSites);
    EXPECT_EQ(reopened.irreps, saved.irreps);
    EXPECT_EQ(reopened.cellAtoms, saved.cellAtoms);
    EXPECT_EQ(reopened.magneticCellAtoms, saved.magneticCellAtoms);
    // The last phase is shown, and its panels hold the file's values as the boxes round them.
    EXPECT_EQ(w.count("modnum")->value(), 2);
    EXPECT_EQ(w.number("cell_beta")->value(), 89.535);
    EXPECT_EQ(m().phases[1]->cellAtoms.size(), 8u); // two general sites of P21/c

    // An edit as a person makes it: a cell length typed into its box, then Apply.
    w.number("cell_b")->setValue(6.5);
    ASSERT_TRUE(clickApply().isEmpty());
    ASSERT_TRUE(texts(boxesShownBy([&] { m().on_actionSave_triggered(); })).isEmpty());
    open("after the edit");
    const MagMode& oxide = *m().phases[1];
    EXPECT_EQ(oxide.b, 6.5);
    EXPECT_EQ(oxide.a, 5.12345678);
    EXPECT_EQ(oxide.beta, 89.53511639);
    EXPECT_EQ(m().wavelength, 0.71073);
    ASSERT_EQ(oxide.sites.size(), 2u);
    EXPECT_EQ(oxide.sites[0]->position, Eigen::Vector3d(0.1234567, 0.2345678, 0.3456789));
    EXPECT_EQ(oxide.sites[0]->occupancy, 0.987654);
    EXPECT_NEAR(oxide.sites[1]->B / (8 * M_PI * M_PI), 0.00321987, 1e-17);
    const MagMode& iron = *m().phases[0];
    EXPECT_EQ(iron.sites[0]->momentReal, Eigen::Vector3d(0.123456789, 0, 2.2345678912));
    EXPECT_EQ(iron.magneticSites, std::vector<int>{0});
    EXPECT_EQ(iron.propagationVector, Eigen::Vector3d(0, 0, 1));
}

// A tool window may list a site as magnetic under a plain element label ("Fe", no ion key): the spin table
// shows it, and neither the model operation nor Apply drops it or the representation analysis on it.
TEST_F(ModelOperation, AMagneticSiteUnderAPlainElementLabelKeepsItsMomentAndIrreps)
{
    ASSERT_TRUE(m().changeContents([](Project::Contents& m, std::vector<int>& changed, QString*) {
        std::unique_ptr<MagMode> p = irreps_phases::splitting({{"Fe", irreps_phases::general, true, 0.7, 0.9}});
        std::vector<AtomInfo*> records(p->sites.begin(), p->sites.end());
        p->irreps = Irreps(p->spaceGroup, p->centringLetter, p->operators, p->propagationVector, records,
                           p->cellAtoms, p->magneticSites, Eigen::Vector3d(p->a, p->b, p->c));
        p->sites[0]->momentReal = Eigen::Vector3d(0, 1.2345678912, 0);
        m.phases.front() = std::move(p);
        changed.push_back(0);
        return true;
    }));
    const auto expectKept = [&](const char* when) {
        SCOPED_TRACE(when);
        const MagMode& p = w.phase();
        EXPECT_EQ(p.magneticSites, std::vector<int>{0});
        EXPECT_FALSE(p.irreps.irrepMatrices.empty());
        ASSERT_NE(p.sites[0], nullptr);
        EXPECT_EQ(p.sites[0]->momentReal, Eigen::Vector3d(0, 1.2345678912, 0));
        EXPECT_EQ(m().spinRows.count(), 1);
    };
    expectKept("after the model operation");
    const QStringList shown = clickApply();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    expectKept("after Apply");
}

TEST_F(ModelOperation, ATypedLabelReachesThePhaseOnceWhenTheEditIsFinished)
{
    w.typeBccIron();
    // A second site just off the 6b position (0, 1/2, 1/2): every commit warns about it once.
    w.count("sitenum")->setValue(2);
    ASSERT_TRUE(typeIntoCell(table(), 1, sitetable::Y, QStringLiteral("0.5")));
    ASSERT_TRUE(typeIntoCell(table(), 1, sitetable::Z, QStringLiteral("0.50001")));
    m().siteRows.setLabel(1, QStringLiteral("Co"));
    m().buildSpinTable();
    QStringList shown = texts(boxesAnsweredWhenShown([&] { action("actionTest_action")->trigger(); }));
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    const MagMode& p = w.phase();
    ASSERT_EQ(p.sites.size(), 2u);
    const AtomInfo* record = p.sites[1];
    const std::size_t atoms = p.cellAtoms.size();

    // The label cell's editor, opened as F2 opens it.
    const auto openLabel = [this] {
        table()->setCurrentCell(1, sitetable::Label);
        QTest::keyClick(table(), Qt::Key_F2);
        return qobject_cast<QLineEdit*>(table()->indexWidget(table()->model()->index(1, sitetable::Label)));
    };
    QLineEdit* label = openLabel();
    ASSERT_TRUE(label);
    label->selectAll();
    shown = texts(boxesAnsweredWhenShown([&] {
        QTest::keyClicks(label, QStringLiteral("MNI2"));
        QCoreApplication::processEvents();
    }));
    // Typing changes the panels only: the same record, no magnetic site, no message.
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(p.sites[1], record);
    EXPECT_EQ(p.sites[1]->label, "CO");
    EXPECT_TRUE(p.magneticSites.empty());
    EXPECT_EQ(p.cellAtoms.size(), atoms);
    ASSERT_EQ(m().spinRows.count(), 1); // the spin table follows the labels
    // Return finishes the edit: one commit, whose warning is read while the editor closes behind it. The
    // editor lives until the commit is over (deleted under it, Qt's commit went on in freed memory).
    bool deletedUnderTheBox = false;
    QObject::connect(label, &QObject::destroyed, [&deletedUnderTheBox] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top) && top->isVisible()) deletedUnderTheBox = true;
    });
    shown = texts(boxesAnsweredWhenShown([&] {
        QTest::keyClick(label, Qt::Key_Return);
        QCoreApplication::processEvents();
    }));
    EXPECT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_FALSE(deletedUnderTheBox);
    EXPECT_EQ(p.sites[1]->label, "MNI2");
    EXPECT_EQ(p.magneticSites, std::vector<int>{1});
    EXPECT_EQ(p.magneticCellAtoms.size() > 0, true);
    // Leaving the box without typing is no edit.
    label = openLabel();
    ASSERT_TRUE(label);
    shown = texts(boxesAnsweredWhenShown([&] {
        QTest::keyClick(label, Qt::Key_Return);
        QCoreApplication::processEvents();
    }));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
}

TEST_F(ModelOperation, AToolWindowChangeLeavesModelPanelsAndCellInStep)
{
    w.typeBccIron();
    ASSERT_TRUE(clickApply().isEmpty());
    QWidget tool(&m());
    AppHost* host = appHostOf(&tool);
    ASSERT_EQ(host, static_cast<AppHost*>(&m()));
    // A site moved off its special position and a cell with more digits than the boxes show.
    const bool ok = host->changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        MagMode& p = *phases.front();
        p.sites[0]->position = Eigen::Vector3d(0.123456789, 0, 0);
        p.a = p.b = p.c = 2.86654321;
        p.latstar();
        changed.push_back(0);
        return true;
    });
    EXPECT_TRUE(ok);
    const MagMode& p = w.phase();
    EXPECT_EQ(p.sites[0]->position.x(), 0.123456789);
    EXPECT_EQ(p.a, 2.86654321);
    // The cell shows the number rounded and keeps it in full.
    EXPECT_EQ(m().siteRows.value(0, sitetable::X), 0.123456789);
    EXPECT_EQ(sitetable::shownText(sitetable::X, m().siteRows.value(0, sitetable::X)), QStringLiteral("0.12346"));
    EXPECT_EQ(w.number("cell_a")->value(),
              QString::number(2.86654321, 'f', w.number("cell_a")->decimals()).toDouble());
    // Im-3m 12e (x, 0, 0): the regenerated cell holds the twelve images (and nothing of the old 2a).
    EXPECT_EQ(p.cellAtoms.size(), 12u);

    // An edit that refuses changes nothing and says why.
    QString why;
    EXPECT_FALSE(host->changeModel(
        [](std::vector<MagMode*>&, std::vector<int>&, QString* reason) {
            *reason = QStringLiteral("no");
            return false;
        },
        &why));
    EXPECT_EQ(why, "no");
    EXPECT_EQ(p.cellAtoms.size(), 12u);
}

// Typing a wavelength or an axis changes the form only; Tools > Fit takes them into the model as an edit
// of its own (marked and told), without an apply of the rest of the panels. A box without a wavelength is
// not taken: the launcher says so and the model, unmarked and untold, keeps its own.
TEST_F(ModelOperation, TheWavelengthBoxReachesTheFitLauncherWithoutAnApply)
{
    w.typeBccIron();
    ASSERT_TRUE(clickApply().isEmpty());
    m().modified = false;
    int told = 0;
    QObject::connect(&m().project.notifier(), &ModelNotifier::changed, [&told] { ++told; });
    w.number("lambda")->setValue(0);
    EXPECT_EQ(m().wavelength, 1.0);
    EXPECT_EQ(told, 0);
    const QStringList refused = texts(boxesShownBy([&] { action("actionFit")->trigger(); }));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("No wavelength given!"))) << refused[0].toStdString();
    EXPECT_EQ(m().wavelength, 1.0);
    EXPECT_FALSE(m().modified);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(m().fitWindow, nullptr);

    w.number("lambda")->setValue(2.346);
    for (const char* name : {"vert_x", "vert_y", "vert_z"})
        w.number(name)->setValue(name[5] == 'y' ? 1 : 0);
    EXPECT_EQ(m().wavelength, 1.0);
    EXPECT_EQ(m().verticalSampleAxis, Eigen::Vector3d(0, 0, 1));
    const QStringList shown = texts(boxesShownBy([&] { action("actionFit")->trigger(); }));
    EXPECT_FALSE(shown.contains(QStringLiteral("No wavelength given!")));
    EXPECT_EQ(m().wavelength, 2.346);
    EXPECT_EQ(m().verticalSampleAxis, Eigen::Vector3d(0, 1, 0));
}

// The model holds the wavelength the box shows from the start, after a file and after File > Reset (a
// fresh window refused Tools > Fit with "No wavelength given!" beside a box showing 1.000).
TEST_F(ModelOperation, TheModelHoldsTheShownWavelengthFromTheStartAndAfterAReset)
{
    EXPECT_EQ(w.number("lambda")->value(), 1.0);
    EXPECT_EQ(m().wavelength, 1.0);
    const QString cif = write("precise.cif", precise);
    ASSERT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(cif, false)); })).isEmpty());
    EXPECT_EQ(m().wavelength, 0.71073);
    boxesShownBy([&] { action("actionReset")->trigger(); });
    EXPECT_EQ(w.number("lambda")->value(), 1.0);
    EXPECT_EQ(m().wavelength, 1.0);

    w.typeBccIron();
    ASSERT_TRUE(clickApply().isEmpty());
    EXPECT_FALSE(texts(boxesShownBy([&] { action("actionFit")->trigger(); }))
                     .contains(QStringLiteral("No wavelength given!")));
    EXPECT_NE(m().fitWindow, nullptr);
}

// The dialog of a deleted phase is stale even when a new phase lives at the old place and address.
TEST_F(ModelOperation, ADisplacementDialogOfAPhaseMadeAnewAtItsAddressIsStale)
{
    w.typeBccIron();
    ASSERT_TRUE(clickApply().isEmpty());
    Baniso_window* dialog = openBanisoWindow(m(), 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isStale());

    MagMode* place = m().phases.front().get();
    const MagMode copy(*place);
    place->~MagMode();
    new (place) MagMode(copy); // same address, same sites: another phase
    ASSERT_EQ(m().phases.front().get(), place);
    EXPECT_TRUE(dialog->isStale());
    const Eigen::Matrix3d before = place->sites[0]->Baniso;
    QTableWidget* table = dialog->findChild<QTableWidget*>(QStringLiteral("Baniso"));
    table->item(0, 0)->setText(QStringLiteral("0.5"));
    auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_EQ(texts(boxesShownBy([&] { QTest::mouseClick(ok, Qt::LeftButton); })),
              QStringList{QStringLiteral("The site of this dialog no longer exists; nothing was changed.")});
    EXPECT_EQ(*place->sites[0]->Baniso, before);
}

TEST_F(ModelOperation, ResetAndGatherReachTheDisplacementDialogs)
{
    w.typeBccIron();
    ASSERT_TRUE(clickApply().isEmpty());
    m().move(100, 100);
    Baniso_window* dialog = openBanisoWindow(m(), 0);
    ASSERT_NE(dialog, nullptr);
    dialog->move(1500, 1100);
    m().gatherOpenWindows();
    EXPECT_NE(dialog->pos(), QPoint(1500, 1100));
    EXPECT_LT(dialog->pos().x(), 1500);

    // OK of a live dialog writes the betas through the model operation.
    QTableWidget* table = dialog->findChild<QTableWidget*>(QStringLiteral("Baniso"));
    table->item(0, 0)->setText(QStringLiteral("0.0125"));
    auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(texts(boxesShownBy([&] { QTest::mouseClick(ok, Qt::LeftButton); })).isEmpty());
    EXPECT_EQ(w.phase().sites[0]->Baniso(0, 0), 0.0125);
    EXPECT_TRUE(m().banisoWindows.empty());

    Baniso_window* second = openBanisoWindow(m(), 0);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(m().banisoWindows.size(), 1u);
    EXPECT_TRUE(texts(boxesShownBy([&] { action("actionReset")->trigger(); })).isEmpty());
    EXPECT_TRUE(m().banisoWindows.empty());
    EXPECT_EQ(m().banisoWindow, nullptr);
}

} // namespace

// Faces written through the model bound the first phase's crystal at once: its planes follow the faces
// and their frame, and an edit that leaves them alone keeps the planes.
TEST_F(ModelOperation, FacesWrittenThroughTheModelBoundTheCrystal)
{
    w.typeBccIron();
    ASSERT_TRUE(clickApply().isEmpty());
    const Eigen::Matrix3d UB = Eigen::Matrix3d::Identity() / 2.87;
    QString why;
    ASSERT_TRUE(m().changeOrientation(nullptr, &UB, &why)) << why.toStdString();
    // A box of 2 x 2 x 2 mm, then one face moved out by 1 mm: 8 and 12 mm³.
    const auto writeFaces = [this](double xDistance) {
        return m().changeModel([xDistance](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            AbsorptionCorrection& a = phases.front()->absorption;
            Eigen::MatrixXd f(6, 5);
            f << 1, 0, 0, xDistance, 0, -1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, -1, 1, 0;
            a.faces = f;
            a.frameRight = QStringLiteral("+x");
            a.frameUp = QStringLiteral("+z");
            changed.push_back(0);
            return true;
        });
    };
    ASSERT_TRUE(writeFaces(1));
    const AbsorptionCorrection& crystal = m().phases.front()->absorption;
    ASSERT_EQ(crystal.planes.size(), 6u);
    EXPECT_NEAR(crystal.calculateVolume(), 8, 1e-9);
    ASSERT_TRUE(writeFaces(2));
    EXPECT_NEAR(crystal.calculateVolume(), 12, 1e-9);
    ASSERT_TRUE(m().changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        phases.front()->absorption.zoom = 3;
        changed.push_back(0);
        return true;
    }));
    EXPECT_EQ(crystal.planes.size(), 6u);
    ASSERT_TRUE(m().changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        phases.front()->absorption.faces = Eigen::MatrixXd(0, 5);
        changed.push_back(0);
        return true;
    }));
    EXPECT_TRUE(crystal.planes.empty());
}

