// The sample-file commands of the main window as a person uses them: Save as, Open, Save, Open recent and
// "Load from file", with the file names given where the dialogs would ask.
#include "failing_allocator.h"
#include "samplefile_fixture.h"
#include "structure_fixture.h"

#include "app/settings_window.h"
#include "widgets/customwidgets.h"
#include "fit/datasets/rawdata.h"
#include "formats/cif_symmetry.h"
#include "model/magmode.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"
#include "tests/fixture_path.h"

#include <QAction>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The first line in which two documents differ, with both versions; empty when they are the same.
std::string firstDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    for (int i = 0; i < std::max(la.size(), lb.size()); ++i)
        if (la.value(i) != lb.value(i))
            return "line " + std::to_string(i + 1) + ":\n" + la.value(i).toStdString() + "\n" +
                   lb.value(i).toStdString();
    return std::string();
}

QByteArray fixtureBytes(const char* name)
{
    return bytesOf(fixturePath(QStringLiteral("formats/data/") + QLatin1String(name)));
}

QStringList menuTexts(MainWindowUnderTest& m)
{
    QStringList out;
    for (QAction* a : m.findChild<QMenu*>(QStringLiteral("menuOpen_recent"))->actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}

class SampleFiles : public ::testing::Test
{
protected:
    SampleFiles()
    {
        // Readable by others: the failed-save test drops its rights while writing into it.
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther |
                                              QFile::ReadGroup | QFile::ExeGroup);
        m().askFileName = [this](const QString& caption, const QString&, const QString& filter, bool save) {
            asked << caption + QLatin1Char('|') + filter + QLatin1Char('|') + (save ? "save" : "open");
            return answer;
        };
    }
    MainWindowUnderTest& m() { return w.window(); }
    QAction* action(const char* name) { return m().findChild<QAction*>(QLatin1String(name)); }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QStringList run(const std::function<void()>& f) { return texts(boxesShownBy(f)); }
    QStringList trigger(const char* name, const QString& file)
    {
        answer = file;
        return run([this, name] { action(name)->trigger(); });
    }
    QAction* phaseMenuEntry(const QString& text)
    {
        auto* label = m().findChild<QWidget*>("mode_label");
        qDeleteAll(label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly));
        m().mode_label_customContextMenuRequested(QPoint(2, 2));
        for (QMenu* menu : label->findChildren<QMenu*>())
            for (QAction* a : menu->actions())
                if (a->text() == text) return a;
        return nullptr;
    }

    // Two phases (magnetic bcc iron with k = (0 0 1), and a copy with another vector and cell), a
    // wavelength, a drawn cell range, a stored data set and a constraint.
    void typeModel()
    {
        w.typeBccIron(QStringLiteral("MFE3"));
        w.typeK(0, 0, 1);
        w.number("lambda")->setValue(2.36);
        ASSERT_TRUE(w.apply().isEmpty());
        ASSERT_TRUE(run([this] { phaseMenuEntry(QStringLiteral("Duplicate current phase"))->trigger(); }).isEmpty());
        w.typeK(0.5, 0, 0);
        w.number("cell_a")->setValue(2.9);
        ASSERT_TRUE(w.apply().isEmpty());
        w.number("box_amax")->setValue(2);
        m().fitWeight = 12.5;
        auto* data = new Rawdata();
        data->path = QStringLiteral("/data/set 1.fli");
        data->wavelength = 0.84;
        m().fliFiles.push_back(data);
        m().fliFile = data->path;
        m().fitConstraints[0] = {{"A1x_ph1", "1", "0", "A1y_ph1"}};
    }

    QTemporaryDir dir;
    StructureWindow w;
    QString answer;
    QStringList asked;
};

TEST_F(SampleFiles, SaveReopenSaveGivesTheSameBytes)
{
    typeModel();
    const QString file = path(QStringLiteral("run1"));
    EXPECT_TRUE(trigger("actionSave_as", file).isEmpty());
    EXPECT_EQ(asked.value(0), QStringLiteral("Save Quorvex file...|*.xml|save"));
    const QByteArray first = bytesOf(file + ".xml");
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(m().sampleFileName, file + ".xml");
    EXPECT_TRUE(action("actionSave")->isEnabled());
    EXPECT_EQ(m().opendir, dir.path() + QLatin1Char('/'));

    // Open into a changed model: the file's model comes back whole.
    w.number("cell_a")->setValue(5);
    w.apply();
    const QStringList opened = trigger("actionLoad", file + ".xml");
    EXPECT_TRUE(opened.isEmpty()) << opened.join('|').toStdString();
    EXPECT_EQ(asked.value(1), QStringLiteral("Open file|Quorvex sample files (*.xml *.cif *.mcif)|open"));
    ASSERT_EQ(m().phases.size(), 2u);
    EXPECT_DOUBLE_EQ(m().phases[0]->a, 2.8665);
    EXPECT_DOUBLE_EQ(m().phases[1]->a, 2.9);
    EXPECT_DOUBLE_EQ(m().phases[1]->propagationVector[0], 0.5);
    EXPECT_EQ(m().phases[0]->cellAtoms.size(), 2u);
    EXPECT_EQ(m().phases[0]->sites.front()->label, "MFE3");
    EXPECT_DOUBLE_EQ(m().wavelength, 2.36);
    EXPECT_DOUBLE_EQ(w.number("box_amax")->value(), 2);
    EXPECT_DOUBLE_EQ(m().fitWeight, 12.5);
    ASSERT_EQ(m().fliFiles.size(), 1u);
    EXPECT_EQ(m().fliFiles[0]->path, QStringLiteral("/data/set 1.fli"));
    ASSERT_FALSE(m().fitConstraints[0].empty());
    EXPECT_EQ(m().fitConstraints[0][0].value(0), QStringLiteral("A1x_ph1"));
    EXPECT_EQ(m().sampleFileName, file + ".xml");
    EXPECT_FALSE(m().structureView->scene.actors.empty());

    // Ctrl+S writes back the same document.
    EXPECT_TRUE(run([this] { action("actionSave")->trigger(); }).isEmpty());
    EXPECT_EQ(bytesOf(file + ".xml"), first);
    EXPECT_EQ(menuTexts(m()), (QStringList{file + ".xml", "|", "Clear Menu"}));
}

// A magnetic cell whose nuclear operations are no space group of the table, opened from its magnetic
// CIF, saved and opened again: the phase keeps its listed operations, its BNS record (its operations in
// the file's setting of the group too) and both cells, and a second save writes the same bytes.
TEST_F(SampleFiles, ListedOperationsSurviveSaveAndOpen)
{
    const struct
    {
        const char* fixture;
        const char* bns;
        std::size_t operators, cellAtoms, recordOperations; // 0: not checked
    } cases[] = {
        // 16 operations with and without the centring translation; Mn, O1 and O2 twice each. A black-white
        // lattice group of P4/mmm: its 16 point operations, each also with the anti-translation.
        {"tetragonal_afm_along_a.mcif", "124.360", 32, 6, 32},
        // a subgroup of C_c2/c listed in the setting c,-b,a;1/4,0,0 of the group, which the record keeps
        {"monoclinic_setting_subgroup.mcif", "15.90", 0, 0, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_TRUE(run([this] { m().on_actionReset_triggered(); }).isEmpty());
        const QString mcif = path(QStringLiteral("listed.mcif"));
        writeBytes(mcif, fixtureBytes(c.fixture));
        const QStringList opened = trigger("actionLoad", mcif);
        EXPECT_TRUE(opened.isEmpty()) << opened.join('\n').toStdString();
        ASSERT_EQ(m().phases.size(), 1u);
        const auto snapshot = [this] {
            const MagMode& p = *m().phases.front();
            std::vector<std::size_t> cells{p.operators.size(), p.cellAtoms.size()};
            for (const auto& domain : p.magneticCellAtoms)
                cells.push_back(domain.size());
            // The group record: the BNS number, its OG number and its operations (from the table).
            const MagneticSpaceGroups::MagneticSpaceGroup& g = p.magneticSpaceGroup;
            cells.push_back(std::size_t(g.bnsOperators.size()));
            QStringList record{g.bnsNumber, g.bnsSymbol, g.ogNumber, g.spaceGroupLabel};
            QStringList operations;
            for (const Symmetry_operator& o : g.bnsOperators) {
                Eigen::Vector3d t = o.translation;
                for (int k = 0; k < 3; ++k)
                    t[k] = std::round((t[k] - std::floor(t[k] + 1e-9)) * 24) / 24 + 0.0;
                operations << cif::tripletText(o.rotation, t, o.timeReversal, true);
            }
            operations.sort();
            return std::make_pair(cells, record + operations);
        };
        const auto imported = snapshot();
        if (c.operators) {
            EXPECT_EQ(imported.first[0], c.operators);
        }
        if (c.cellAtoms) {
            EXPECT_EQ(imported.first[1], c.cellAtoms);
        }
        EXPECT_EQ(imported.second.value(0), QLatin1String(c.bns));
        EXPECT_EQ(imported.first.back(), c.recordOperations);
        EXPECT_FALSE(imported.second.value(2).isEmpty());

        const QString file = path(QStringLiteral("listed.xml"));
        EXPECT_TRUE(trigger("actionSave_as", file).isEmpty());
        const QByteArray first = bytesOf(file);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_TRUE(run([this] { m().on_actionReset_triggered(); }).isEmpty());
        EXPECT_TRUE(trigger("actionLoad", file).isEmpty());
        EXPECT_EQ(snapshot(), imported);
        EXPECT_TRUE(run([this] { action("actionSave")->trigger(); }).isEmpty());
        const QByteArray second = bytesOf(file);
        EXPECT_TRUE(first == second) << firstDifference(first, second);
    }
}

// The vertical axis the boxes show is the model's from the start, after a CIF is opened and after File >
// Reset, so the saved file holds the model's axis and reopens to it.
TEST_F(SampleFiles, TheModelHoldsTheShownVerticalAxisFromTheStartAndThroughFiles)
{
    const auto shown = [this] {
        return Eigen::Vector3d(w.number("vert_x")->value(), w.number("vert_y")->value(),
                               w.number("vert_z")->value());
    };
    EXPECT_EQ(shown(), Eigen::Vector3d(0, 0, 1));
    EXPECT_EQ(m().verticalSampleAxis, Eigen::Vector3d(0, 0, 1));
    const QString cif = path(QStringLiteral("spinel.cif"));
    writeBytes(cif, fixtureBytes("spinel_origin2.cif"));
    ASSERT_TRUE(trigger("actionLoad", cif).isEmpty());
    EXPECT_EQ(m().verticalSampleAxis, Eigen::Vector3d(0, 0, 1));
    const QString file = path(QStringLiteral("spinel.xml"));
    ASSERT_TRUE(trigger("actionSave_as", file).isEmpty());
    SampleFile saved;
    ASSERT_TRUE(loadSampleFile(file, saved).ok);
    EXPECT_EQ(saved.verticalSampleAxis, Eigen::Vector3d(0, 0, 1));
    ASSERT_TRUE(trigger("actionLoad", file).isEmpty());
    EXPECT_EQ(m().verticalSampleAxis, shown());
    EXPECT_EQ(m().verticalSampleAxis, Eigen::Vector3d(0, 0, 1));

    // An axis typed and applied, then File > Reset: the boxes and the model are back at (0, 0, 1).
    w.number("vert_x")->setValue(1);
    w.number("vert_z")->setValue(0);
    EXPECT_EQ(m().verticalSampleAxis, Eigen::Vector3d(0, 0, 1)); // the form only, until the apply
    ASSERT_TRUE(run([this] { m().on_actionTest_action_triggered(); }).isEmpty());
    EXPECT_EQ(m().verticalSampleAxis, Eigen::Vector3d(1, 0, 0));
    ASSERT_TRUE(run([this] { action("actionReset")->trigger(); }).isEmpty());
    EXPECT_EQ(shown(), Eigen::Vector3d(0, 0, 1));
    EXPECT_EQ(m().verticalSampleAxis, Eigen::Vector3d(0, 0, 1));
}

// A CIF phase counts one operator row: the model holds it (the identity, the centrings after it), the save
// writes it once, and the reopened phase has the same rows. Centrings of the F, R and P lattices: 3, 2, 0.
// "Number of symmetry operators" counts the rows of the magnetic operator table, not the space group's
// operations: it reads 1 on every road, while the phase's group keeps its whole order (Fd-3m 48 x 4,
// R-3c on hexagonal axes 12 x 3, P21/n 4 x 1).
TEST_F(SampleFiles, AnImportedPhaseKeepsItsOperatorRowsThroughSaveAndOpen)
{
    struct Case {
        const char* name;
        std::size_t centrings, pointOperations;
    };
    for (const Case& c : {Case{"spinel_origin2.cif", 3, 48}, Case{"corundum_hexagonal.cif", 2, 12},
                          Case{"monoclinic_labels.cif", 0, 4}}) {
        const char* const name = c.name;
        const std::size_t centrings = c.centrings, pointOperations = c.pointOperations;
        SCOPED_TRACE(name);
        const auto panel = [this] {
            EXPECT_EQ(w.count("symopnum")->value(), 1);
            ASSERT_FALSE(m().symopX.empty());
            EXPECT_EQ(m().symopX[0]->currentText() + m().symopY[0]->currentText() + m().symopZ[0]->currentText() +
                          m().symopU[0]->currentText() + m().symopV[0]->currentText() + m().symopW[0]->currentText(),
                      QStringLiteral("xyzuvw"));
        };
        const auto groupOrder = [this, centrings, pointOperations] {
            // The group closed by brute force: products of the phase's operations, translations modulo 1.
            std::vector<Symmetry_operator> group = m().phases.front()->operators;
            const auto reduced = [](Symmetry_operator o) {
                for (int i = 0; i < 3; ++i)
                    o.translation[i] -= std::floor(o.translation[i] + 1e-9);
                return o;
            };
            const auto known = [&group](const Symmetry_operator& o) {
                return std::any_of(group.begin(), group.end(), [&o](const Symmetry_operator& g) {
                    const Eigen::Vector3d d = g.translation - o.translation;
                    return g.rotation.isApprox(o.rotation) && (d - d.array().round().matrix()).norm() < 1e-6;
                });
            };
            for (std::size_t i = 0; i < group.size() && group.size() < 1000; ++i)
                for (std::size_t j = 0; j < group.size() && group.size() < 1000; ++j) {
                    const Symmetry_operator p = reduced(group[i] * group[j]);
                    if (!known(p)) group.push_back(p);
                }
            std::vector<Eigen::Matrix3d> rotations;
            for (const Symmetry_operator& o : group)
                if (std::none_of(rotations.begin(), rotations.end(),
                                 [&o](const Eigen::Matrix3d& r) { return r.isApprox(o.rotation); }))
                    rotations.push_back(o.rotation);
            EXPECT_EQ(rotations.size(), pointOperations);
            EXPECT_EQ(group.size(), pointOperations * (1 + centrings));
        };
        const QString cif = path(QLatin1String(name));
        writeBytes(cif, fixtureBytes(name));
        ASSERT_TRUE(trigger("actionLoad", cif).isEmpty());
        const auto rows = [this] {
            const MagMode& p = *m().phases.front();
            std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> out;
            for (std::size_t i = 0; i < p.operatorRotations.size(); ++i)
                out.emplace_back(p.operatorRotations[i], p.operatorTranslations[i]);
            return std::make_pair(p.numberOfOperators, out);
        };
        const auto imported = rows();
        panel();
        groupOrder();
        EXPECT_EQ(imported.first, 1);
        ASSERT_EQ(imported.second.size(), 1 + centrings);
        EXPECT_EQ(imported.second[0].first, Eigen::Matrix3d::Identity());
        EXPECT_EQ(imported.second[0].second, Eigen::Vector3d::Zero());
        const QString file = path(QStringLiteral("rows.xml"));
        ASSERT_TRUE(trigger("actionSave_as", file).isEmpty());
        EXPECT_EQ(bytesOf(file).count("<operator "), 1);
        panel();
        ASSERT_TRUE(trigger("actionLoad", file).isEmpty());
        EXPECT_EQ(rows(), imported);
        panel();
        // Apply in the panels changes no row either.
        ASSERT_TRUE(w.apply().isEmpty());
        EXPECT_EQ(rows(), imported);
        panel();
        groupOrder();
    }
}

// A model with every block (three phases, form-factor models, domains, faces, bonds, guides, data sets,
// patterns, batch results) opened in the window: what the window saves it reads back and saves again alike.
TEST_F(SampleFiles, AModelWithEveryBlockSavesAlikeAfterReopening)
{
    const QString written = path(QStringLiteral("every block.xml"));
    // The window takes no site it cannot name (the plain model keeps one to test the reader).
    QByteArray bytes = writeSampleFile(samplefile_fixture::fullModel());
    bytes.replace("label=\"NOSUCH\"", "label=\"O\"");
    writeBytes(written, bytes);
    // The visible box is widened to the view's shape: a view of the same size each time.
    m().structureView->resize(400, 300);
    const QStringList opened = trigger("actionLoad", written);
    EXPECT_TRUE(opened.isEmpty()) << opened.join('|').toStdString();
    ASSERT_EQ(m().phases.size(), 3u);
    EXPECT_EQ(m().powderPatterns.size(), 4u);
    EXPECT_FALSE(m().batchFitResults.empty());
    EXPECT_GT(m().fitResults.values.size(), 0);

    const QString first = path(QStringLiteral("first.xml")), second = path(QStringLiteral("second.xml"));
    ASSERT_TRUE(trigger("actionSave_as", first).isEmpty());
    const QStringList again = trigger("actionLoad", first);
    EXPECT_TRUE(again.isEmpty()) << again.join('|').toStdString();
    ASSERT_TRUE(trigger("actionSave_as", second).isEmpty());
    const QByteArray a = bytesOf(first), b = bytesOf(second);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(firstDifference(a, b), std::string());
}

// A phase added and never filled in is saved and opened again without complaint.
TEST_F(SampleFiles, AnUnfilledPhaseComesBackUnfilled)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    ASSERT_TRUE(w.apply().isEmpty());
    ASSERT_TRUE(run([this] { phaseMenuEntry(QStringLiteral("New phase"))->trigger(); }).isEmpty());
    const QString file = path(QStringLiteral("unfilled.xml"));
    ASSERT_TRUE(trigger("actionSave_as", file).isEmpty());
    const QStringList boxes = trigger("actionLoad", file);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    ASSERT_EQ(m().phases.size(), 2u);
    EXPECT_EQ(m().phases[0]->cellAtoms.size(), 2u);
    EXPECT_TRUE(m().phases[1]->cellAtoms.empty());
    ASSERT_TRUE(trigger("actionSave_as", path(QStringLiteral("again.xml"))).isEmpty());
    EXPECT_EQ(firstDifference(bytesOf(file), bytesOf(path(QStringLiteral("again.xml")))), std::string());
}

TEST_F(SampleFiles, SaveAsKeepsAnUpperCaseEndingAndSaveWithoutNameAsks)
{
    typeModel();
    // Without a current file Save asks for a name.
    // The ending is the sample file's in any case: the name is kept as typed.
    answer = path(QStringLiteral("run1.XML"));
    EXPECT_TRUE(run([this] { m().on_actionSave_triggered(); }).isEmpty());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("run1.XML"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("run1.XML.xml"))));
    answer.clear(); // a cancelled dialog writes nothing
    const QStringList none = trigger("actionSave_as", QString());
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(m().sampleFileName, path(QStringLiteral("run1.XML")));
    // Any other ending gets the sample file's added.
    EXPECT_TRUE(trigger("actionSave_as", path(QStringLiteral("run2.Xm"))).isEmpty());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("run2.Xm.xml"))));
    EXPECT_TRUE(trigger("actionSave_as", path(QStringLiteral("run3.xMl"))).isEmpty());
    EXPECT_EQ(m().sampleFileName, path(QStringLiteral("run3.xMl")));
}

TEST_F(SampleFiles, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    typeModel();
    const QString file = path(QStringLiteral("kept.xml"));
    ASSERT_TRUE(trigger("actionSave_as", file).isEmpty());
    const QByteArray old = bytesOf(file);
    const QStringList recentBefore = menuTexts(m());
    w.number("cell_a")->setValue(3.5);
    w.apply();

    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    // The superuser writes into read-only folders; the save runs with an ordinary user's rights then.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    const QStringList boxes = run([this] { action("actionSave")->trigger(); });
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(file)) << boxes[0].toStdString();
    EXPECT_EQ(bytesOf(file), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.xml"}); // no temporary file left
    EXPECT_EQ(menuTexts(m()), recentBefore);
}

// Save and Save as of a model whose phase holds many domains, with every allocation at least as large as
// the list of its domains failed in turn (the record's copy of the phase): each says memory ran out,
// writes nothing and keeps the file name and the unsaved mark; past the last such request the file is
// written.
TEST_F(SampleFiles, ASaveThatRunsOutOfMemoryWritesNothingAndKeepsTheMark)
{
    typeModel();
    const std::size_t domains = 2000;
    m().phases[0]->magneticDomains.assign(domains, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    const QString saved = path(QStringLiteral("kept.xml")), other = path(QStringLiteral("other.xml"));
    ASSERT_TRUE(trigger("actionSave_as", saved).isEmpty());
    QByteArray onDisk = bytesOf(saved);
    ASSERT_FALSE(onDisk.isEmpty());
    const struct
    {
        const char* action;
        QString file;
    } roads[] = {{"actionSave", saved}, {"actionSave_as", other}};
    double a = 2.87;
    for (const auto& road : roads) {
        SCOPED_TRACE(road.action);
        int refused = 0;
        for (int served = 0;; ++served) {
            SCOPED_TRACE(served);
            ASSERT_LT(served, 200) << "the road makes no end of large requests";
            if (!m().modified) {
                w.number("cell_a")->setValue(a += 0.01);
                ASSERT_TRUE(w.apply().isEmpty());
                ASSERT_TRUE(m().modified);
            }
            QStringList boxes;
            bool failed = false;
            {
                FailingAllocation failing(sizeof(Domain) * domains, FailingAllocation::Match::AtLeast, served);
                boxes = trigger(road.action, road.file);
                failed = failing.failed();
            }
            if (!failed) {
                EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
                EXPECT_FALSE(m().modified);
                EXPECT_EQ(m().sampleFileName, road.file);
                EXPECT_NE(bytesOf(road.file), onDisk);
                onDisk = bytesOf(saved);
                break;
            }
            ++refused;
            ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
            EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
            EXPECT_TRUE(m().modified);
            EXPECT_EQ(m().sampleFileName, saved);
            EXPECT_EQ(bytesOf(saved), onDisk);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.xml"}); // nor a temporary file
        }
        EXPECT_GT(refused, 0) << "the record's copy of the phase is refused";
    }
}

TEST_F(SampleFiles, AnUnusableFileKeepsTheModel)
{
    typeModel();
    const QString good = path(QStringLiteral("good.xml"));
    ASSERT_TRUE(trigger("actionSave_as", good).isEmpty());
    const QByteArray bytes = bytesOf(good);
    QByteArray badLabel = bytes;
    badLabel.replace("label=\"MFE3\"", "label=\"MQE3\"");
    QByteArray badGroup = bytes;
    badGroup.replace("spaceGroup=\"Im-3m\"", "spaceGroup=\"Xq-9\"");
    QByteArray nan = bytes;
    nan.replace("a=\"2.8665\"", "a=\"nan\"");
    QByteArray noWavelength = bytes;
    noWavelength.replace("wavelength=\"2.36\"", "wavelength=\"-1\"");
    QByteArray surplusAtoms = bytes;
    surplusAtoms.replace("sites=\"1\"", "sites=\"0\"");
    const struct
    {
        const char* name;
        QByteArray content;
        const char* says;
    } cases[] = {
        {"truncated.xml", bytes.left(bytes.size() / 2), "XML"},
        {"empty.xml", QByteArray(), "empty"},
        {"noroot.xml", "<other/>", "root"},
        {"label.xml", badLabel, "MQE3"},
        {"group.xml", badGroup, "Xq-9"},
        {"nan.xml", nan, "finite"},
        {"wavelength.xml", noWavelength,
         "wavelength = -1 of <instrument> is neither 0 (none given) nor a length"},
        {"atoms.xml", surplusAtoms, "<atoms> announces 0 sites and holds 1 atoms"},
        {"notes.txt", bytes, ".xml"},
        {"missing.xml", QByteArray(), "Could not open"},
    };
    // A model that differs from every file: a third phase.
    ASSERT_TRUE(run([this] { phaseMenuEntry(QStringLiteral("Duplicate current phase"))->trigger(); }).isEmpty());
    const QStringList recent = menuTexts(m());
    for (const auto& c : cases) {
        const QString file = path(QLatin1String(c.name));
        if (QByteArray(c.name) != "missing.xml") writeBytes(file, c.content);
        const QStringList boxes = trigger("actionLoad", file);
        ASSERT_EQ(boxes.size(), 1) << c.name << ": " << boxes.join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(file)) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String(c.says))) << c.name << ": " << boxes[0].toStdString();
        EXPECT_EQ(m().phases.size(), 3u) << c.name;
        EXPECT_DOUBLE_EQ(m().phases[0]->a, 2.8665) << c.name;
        EXPECT_EQ(m().sampleFileName, good) << c.name;
        EXPECT_EQ(menuTexts(m()), recent) << c.name;
    }
}

// Tools > Fit never takes a box without a wavelength (0 or nothing typed) into the model: it says so, names
// the box, opens no window and the model keeps its wavelength, which a saved file carries. A file an earlier
// program wrote with wavelength="0" still opens as "none given". The box offers no negative wavelength,
// which a file may not hold.
TEST_F(SampleFiles, ABoxWithoutAWavelengthStaysOutOfTheModelAndAFileWithNoneOpens)
{
    typeModel();
    const double kept = m().wavelength;
    ASSERT_EQ(kept, 2.36);
    QDoubleSpinBox* box = w.number("lambda");
    EXPECT_EQ(box->minimum(), 0.0);
    const std::function<void()> empties[] = {
        [box] { box->setValue(0); },
        [box] {
            box->setValue(1.5);
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(box, Qt::Key_Backspace);
        },
    };
    for (const auto& empty : empties) {
        empty();
        const QStringList said = run([this] { action("actionFit")->trigger(); });
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].startsWith(QString::fromUtf8("No wavelength given! The wavelength box (\u03bb) holds no "
                                                         "positive wavelength")))
            << said[0].toStdString();
        EXPECT_TRUE(said[0].endsWith(QString::fromUtf8("The model keeps its wavelength of 2.36 \u212b.")))
            << said[0].toStdString();
        EXPECT_EQ(m().wavelength, kept);
        EXPECT_EQ(static_cast<QWidget*>(m().fitWindow), nullptr);
    }
    box->setValue(0);
    const QString file = path(QStringLiteral("kept.xml"));
    ASSERT_TRUE(trigger("actionSave_as", file).isEmpty());
    QByteArray bytes = bytesOf(file);
    ASSERT_TRUE(bytes.contains("wavelength=\"2.36\"")) << bytes.left(2000).constData();
    // The same model as an earlier program wrote it after such a Tools > Fit.
    const QString none = path(QStringLiteral("none given.xml"));
    writeBytes(none, bytes.replace("wavelength=\"2.36\"", "wavelength=\"0\""));
    box->setValue(1.5);
    const QStringList boxes = trigger("actionLoad", none);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(m().wavelength, 0.0);
    EXPECT_EQ(box->value(), 0.0);
    EXPECT_EQ(m().phases.size(), 2u);
}

// A file's wavelength, cell edge and propagation vector beyond what the boxes once held (99.99 Å, 2) and at
// the ends of their ranges now (settingranges): opened, each box shows the value whole, an Apply keeps it,
// and saved and opened again the model holds it as the file did. The reader refuses a step beyond.
TEST_F(SampleFiles, ValuesUpToTheEndsOfTheBoxesOpenWholeAndComeBackAsTheyWere)
{
    typeModel();
    const QString typed = path(QStringLiteral("typed.xml"));
    ASSERT_TRUE(trigger("actionSave_as", typed).isEmpty());
    const struct
    {
        double lambda, a, kz;
    } cases[] = {{150, 120.125, 2.5}, {1000, 1000, -100}, {99.995, 99.99999, 2.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lambda);
        SampleFile model;
        ASSERT_TRUE(::loadSampleFile(typed, model).ok);
        model.wavelength = c.lambda;
        for (const std::unique_ptr<MagMode>& p : model.phases) {
            p->setCell(c.a, c.a, c.a, 90, 90, 90);
            p->propagationVector = Eigen::Vector3d(0, 0, c.kz);
            p->propagationVectorStar = {p->propagationVector};
        }
        const QString file = path(QStringLiteral("ends.xml"));
        ASSERT_TRUE(::saveSampleFile(model, file).ok);
        const auto expectHeld = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(m().wavelength, c.lambda);
            for (const auto& p : m().phases) {
                EXPECT_EQ(p->a, c.a);
                EXPECT_EQ(p->propagationVector[2], c.kz);
            }
            const std::pair<const char*, double> shown[] = {{"lambda", c.lambda}, {"cell_a", c.a}, {"kz", c.kz}};
            for (const auto& [name, v] : shown) {
                QDoubleSpinBox* box = w.number(name);
                EXPECT_EQ(box->text(), QString::number(v, 'f', box->decimals())) << name;
            }
        };
        QStringList boxes = trigger("actionLoad", file);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        expectHeld("opened");
        boxes = w.apply();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        expectHeld("applied");
        const QString again = path(QStringLiteral("again.xml"));
        ASSERT_TRUE(trigger("actionSave_as", again).isEmpty());
        w.number("lambda")->setValue(1.5);
        boxes = trigger("actionLoad", again);
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
        expectHeld("saved and opened again");
    }
    // A step beyond the wavelength box's end (which the writer does not write): the file is refused by its
    // line and the model kept.
    QByteArray bytes = bytesOf(typed);
    ASSERT_TRUE(bytes.contains("wavelength=\"2.36\""));
    bytes.replace("wavelength=\"2.36\"", "wavelength=\"1000.5\"");
    const QString beyond = path(QStringLiteral("beyond.xml"));
    QFile out(beyond);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    out.close();
    const QStringList boxes = trigger("actionLoad", beyond);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().contains(QLatin1String("wavelength = 1000.5 of <instrument> lies outside 0 to 1000")))
        << boxes.front().toStdString();
    EXPECT_EQ(m().wavelength, 99.995);
    EXPECT_EQ(w.number("lambda")->text(), QStringLiteral("99.995"));
}

// A stored file whose domains name the first arm where their operations carry k onto the second opens,
// and so do its phases added to a model, with the domains on that arm and one warning naming them.
TEST_F(SampleFiles, DomainsNamedOnAnotherArmThanTheirOperationsGiveOpenOnThatArmWithAWarning)
{
    const QString stored = path(QStringLiteral("arms.xml"));
    writeBytes(stored, fixtureBytes("domains_named_on_another_arm.xml"));
    const auto arms = [](const MagMode& p) {
        std::vector<int> out;
        for (const Domain& d : p.magneticDomains)
            out.push_back(d.kDomain);
        return out;
    };
    const auto namesBoth = [](const QString& box) {
        return box.contains(QLatin1String("magnetic domain 2 named arm q1")) &&
               box.contains(QLatin1String("magnetic domain 4 named arm q1")) &&
               box.count(QLatin1String("read on q2")) == 2;
    };
    const QStringList opened = trigger("actionLoad", stored);
    ASSERT_EQ(opened.size(), 1) << opened.join('|').toStdString();
    EXPECT_TRUE(namesBoth(opened.front())) << opened.front().toStdString();
    ASSERT_EQ(m().phases.size(), 1u);
    EXPECT_EQ(arms(*m().phases[0]), std::vector<int>({0, 1, 0, 1}));

    answer = stored;
    QAction* add = phaseMenuEntry(QStringLiteral("Load from file"));
    ASSERT_TRUE(add);
    const QStringList added = run([add] { add->trigger(); });
    ASSERT_EQ(added.size(), 1) << added.join('|').toStdString();
    EXPECT_TRUE(namesBoth(added.front())) << added.front().toStdString();
    ASSERT_EQ(m().phases.size(), 2u);
    EXPECT_EQ(arms(*m().phases[1]), std::vector<int>({0, 1, 0, 1}));
}

// A file's preferences are read in the ranges of the settings window's boxes: the ends of the boxes open
// as written and the boxes show them; a step beyond opens as the defaults, with one warning naming each
// line, and the wavelength box shows the file's wavelength.
TEST_F(SampleFiles, PreferencesBeyondTheSettingsBoxesOpenAsTheDefaultsWithOneWarning)
{
    struct Key
    {
        const char* box;
        const char* from; // the attribute with the fixture's value, as written
        const char* attribute;
        bool atMaximum; // which end of the box the case lies at
        double App_settings::*real;
        int App_settings::*whole;
    };
    const Key keys[] = {
        {"p0", "polarization=\"0.95\"", "polarization", false, &App_settings::p0, nullptr},
        {"celleff", "cellEfficiency=\"0.98\">", "cellEfficiency", true, &App_settings::celleff, nullptr},
        {"convcrit", "convergenceCriterium=\"0.005\"", "convergenceCriterium", false, &App_settings::convcrit,
         nullptr},
        {"maxiter", "maxIterations=\"77\"", "maxIterations", true, nullptr, &App_settings::maxiter},
        {"profileWidth", "peakProfileRange=\"9\"", "peakProfileRange", true, nullptr,
         &App_settings::profileRange},
        {"axesFontSize", "<axesLabels fontSize=\"19\"", "<axesLabels fontSize", true, nullptr,
         &App_settings::axesFontSize},
        {"legendScale", "<legend scale=\"0.75\"", "<legend scale", false, &App_settings::legendScale,
         nullptr},
        {"aDx", "aDx=\"0.123457\"", "aDx", false, &App_settings::aDx, nullptr},
    };
    auto value = [](const App_settings& p, const Key& k) { return k.real ? p.*k.real : double(p.*k.whole); };
    // The ends of the boxes, as the settings window offers them.
    ASSERT_TRUE(run([this] { action("actionSettings")->trigger(); }).isEmpty());
    ASSERT_TRUE(m().settingsWindow);
    std::vector<double> ends;
    for (const Key& k : keys) {
        auto* box = m().settingsWindow->findChild<QAbstractSpinBox*>(QLatin1String(k.box));
        ASSERT_TRUE(box) << k.box;
        const auto* real = qobject_cast<QDoubleSpinBox*>(box);
        const auto* whole = qobject_cast<QSpinBox*>(box);
        ASSERT_TRUE(real || whole) << k.box;
        ends.push_back(real ? (k.atMaximum ? real->maximum() : real->minimum())
                            : double(k.atMaximum ? whole->maximum() : whole->minimum()));
    }
    m().settingsWindow->reject();

    QByteArray model = writeSampleFile(samplefile_fixture::fullModel());
    model.replace("label=\"NOSUCH\"", "label=\"O\"");
    auto edited = [&](double beyond) {
        QByteArray b = model;
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            const double x = ends[i] + (keys[i].atMaximum ? beyond : -beyond);
            const QByteArray from(keys[i].from);
            QByteArray to = QByteArray(keys[i].attribute) + "=\"" + QByteArray::number(x, 'g', 17) + '"';
            if (from.endsWith('>')) to += '>';
            EXPECT_EQ(b.count(from), 1) << keys[i].from;
            b.replace(from, to);
        }
        return b;
    };

    const QString atTheEnds = path(QStringLiteral("ends.xml"));
    writeBytes(atTheEnds, edited(0));
    const QStringList quiet = trigger("actionLoad", atTheEnds);
    EXPECT_TRUE(quiet.isEmpty()) << quiet.join('|').toStdString();
    for (std::size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(value(m().settings, keys[i]), ends[i]) << keys[i].box;
    ASSERT_TRUE(run([this] { action("actionSettings")->trigger(); }).isEmpty());
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        auto* box = m().settingsWindow->findChild<QAbstractSpinBox*>(QLatin1String(keys[i].box));
        const auto* real = qobject_cast<QDoubleSpinBox*>(box);
        EXPECT_EQ(real ? real->value() : double(qobject_cast<QSpinBox*>(box)->value()), ends[i])
            << keys[i].box;
    }
    m().settingsWindow->reject();

    const QString beyond = path(QStringLiteral("beyond.xml"));
    const QByteArray bytes = edited(1);
    writeBytes(beyond, bytes);
    const QStringList boxes = trigger("actionLoad", beyond);
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    EXPECT_EQ(m().sampleFileName, beyond);
    EXPECT_EQ(m().phases.size(), 3u);
    const QStringList lines = boxes[0].split('\n');
    EXPECT_EQ(lines.size(), int(std::size(keys))) << boxes[0].toStdString();
    const App_settings defaults;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(keys[i].box);
        EXPECT_EQ(value(m().settings, keys[i]), value(defaults, keys[i]));
        const QByteArray attribute = QByteArray(keys[i].attribute).split(' ').last();
        const int line = bytes.left(bytes.indexOf(QByteArray(keys[i].attribute) + "=\"")).count('\n') + 1;
        const QString said = QStringLiteral("%1: line %2: ").arg(beyond).arg(line);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.startsWith(said) && l.contains(QLatin1String(" " + attribute + " = ")) &&
                   l.contains("lies outside");
        })) << boxes[0].toStdString();
    }
    EXPECT_DOUBLE_EQ(m().wavelength, 0.825);
    EXPECT_DOUBLE_EQ(w.number("lambda")->value(), 0.825);
}

TEST_F(SampleFiles, PathsBeyondAsciiAndUpperCaseEndingsOpen)
{
    typeModel();
    const QString file = path(QStringLiteral("Müller ø Δ.XML"));
    answer = file;
    ASSERT_TRUE(run([this] { m().on_actionSave_as_triggered(); }).isEmpty());
    // Save as and opening take the ending in any case.
    const QString renamed = file;
    ASSERT_TRUE(QFile::exists(renamed));
    const QStringList boxes = trigger("actionLoad", renamed);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(m().phases.size(), 2u);
    EXPECT_EQ(m().sampleFileName, renamed);
    EXPECT_EQ(menuTexts(m()).value(0), renamed);
}

TEST_F(SampleFiles, RecentFilesSurviveARestartAndOpen)
{
    typeModel();
    const QString a = path(QStringLiteral("a.xml")), b = path(QStringLiteral("b ü.xml"));
    ASSERT_TRUE(trigger("actionSave_as", a).isEmpty());
    ASSERT_TRUE(trigger("actionSave_as", b).isEmpty());

    // A new main window, as at the next start (the old one never closed).
    auto next = std::make_unique<MainWindowUnderTest>();
    EXPECT_EQ(menuTexts(*next), (QStringList{b, a, "|", "Clear Menu"}));
    EXPECT_EQ(next->opendir, dir.path() + QLatin1Char('/'));
    QAction* entry = next->findChild<QMenu*>(QStringLiteral("menuOpen_recent"))->actions().value(1);
    const QStringList boxes = texts(boxesShownBy([entry] { entry->trigger(); }));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(next->sampleFileName, a);
    EXPECT_EQ(next->phases.size(), 2u);
    EXPECT_EQ(menuTexts(*next), (QStringList{a, b, "|", "Clear Menu"}));

    // "Clear Menu" empties the store as well.
    next->findChild<QMenu*>(QStringLiteral("menuOpen_recent"))->actions().last()->trigger();
    next.reset();
    MainWindowUnderTest third;
    EXPECT_EQ(menuTexts(third), QStringList{"Clear Menu"});
}

TEST_F(SampleFiles, LoadFromFileAddsThePhasesAndABadFileAddsNone)
{
    w.typeBccIron(QStringLiteral("MFE3"));
    w.typeK(0, 0, 1);
    ASSERT_TRUE(w.apply().isEmpty());
    const QString file = path(QStringLiteral("one.xml"));
    ASSERT_TRUE(trigger("actionSave_as", file).isEmpty());
    const QByteArray bytes = bytesOf(file);

    // Another model: nickel on a face-centred cell.
    w.typeGroup(QStringLiteral("Fm-3m"));
    w.typeCell(3.52, 3.52, 3.52, 90, 90, 90);
    w.typeSites({{QStringLiteral("Ni"), {0, 0, 0}, 0.3, 1}});
    w.typeK(0, 0, 0);
    ASSERT_TRUE(w.apply().isEmpty());
    const QString current = m().sampleFileName;
    const QStringList recent = menuTexts(m());

    answer = file;
    const QStringList boxes = run([this] { phaseMenuEntry(QStringLiteral("Load from file"))->trigger(); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    ASSERT_EQ(m().phases.size(), 2u);
    EXPECT_EQ(m().phases[0]->sites.front()->label, "NI");
    EXPECT_EQ(m().phases[1]->sites.front()->label, "MFE3");
    EXPECT_DOUBLE_EQ(m().phases[1]->a, 2.8665);
    EXPECT_EQ(m().phases[1]->cellAtoms.size(), 2u);
    EXPECT_EQ(m().getCurrentPhase(), 1);
    EXPECT_EQ(w.count("modnum")->maximum(), 2);
    EXPECT_EQ(m().fitConstraints.size(), 2u);
    EXPECT_EQ(m().sampleFileName, current);
    EXPECT_EQ(menuTexts(m()), recent);

    // A damaged file adds nothing.
    QByteArray damaged = bytes;
    damaged.replace("<magneticSymmetry", "<magneticSymmetryX");
    const QString bad = path(QStringLiteral("bad.xml"));
    writeBytes(bad, damaged);
    answer = bad;
    const QStringList refused = run([this] { phaseMenuEntry(QStringLiteral("Load from file"))->trigger(); });
    ASSERT_EQ(refused.size(), 1) << refused.join('|').toStdString();
    EXPECT_TRUE(refused[0].contains(bad));
    EXPECT_EQ(m().phases.size(), 2u);
    EXPECT_EQ(m().fitConstraints.size(), 2u);
    EXPECT_EQ(w.count("modnum")->maximum(), 2);
}

} // namespace

// A CIF or mCIF opened (File > Open, Open recent; lower- and upper-case endings), edited and applied: File >
// Save asks for a sample-file name instead of writing the program's XML over the person's CIF, and so does
// the Save that File > Open offers; a cancelled dialog writes nothing and leaves the model unsaved; picking the CIF
// itself in the dialog writes beside it. On every road the CIF's bytes stay as they were; once saved, Save
// writes the sample file without asking.
TEST_F(SampleFiles, SaveAfterOpeningACifAsksForASampleFileAndLeavesTheCifAsItWas)
{
    struct Road
    {
        const char* fixture;
        const char* copy;
        bool recent;
    };
    for (const Road road : {Road{"lamno3_pnma.mcif", "lamno3.mcif", false}, Road{"spinel_origin2.cif", "spinel.cif", false},
                            Road{"iron_bcc_ferro.mcif", "IRON.MCIF", true}}) {
        SCOPED_TRACE(road.copy);
        const QString cif = path(QLatin1String(road.copy));
        const QByteArray original = fixtureBytes(road.fixture);
        ASSERT_FALSE(original.isEmpty());
        writeBytes(cif, original);
        if (road.recent) {
            // Listed in Open recent by an earlier open.
            ASSERT_TRUE(trigger("actionLoad", cif).isEmpty());
            typeModel();
            m().modified = false;
            QAction* entry = nullptr;
            for (QAction* a : m().findChild<QMenu*>(QStringLiteral("menuOpen_recent"))->actions())
                if (a->text() == cif) entry = a;
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(run([entry] { entry->trigger(); }).isEmpty());
        } else {
            ASSERT_TRUE(trigger("actionLoad", cif).isEmpty());
        }
        ASSERT_FALSE(m().phases.empty());
        EXPECT_FALSE(m().modified) << "a file just opened holds no unsaved change";
        EXPECT_EQ(m().sampleFileName, cif) << "the file shown as open is the one read";

        const auto edit = [this] {
            QDoubleSpinBox* a = w.number("cell_a");
            a->setValue(a->value() + 0.0125);
            ASSERT_TRUE(w.apply().isEmpty());
            ASSERT_TRUE(m().modified);
        };
        ASSERT_NO_FATAL_FAILURE(edit());
        const double edited = m().phases.front()->a;

        // Save asks; cancelled, nothing is written and the change stays unsaved.
        asked.clear();
        EXPECT_TRUE(trigger("actionSave", QString()).isEmpty());
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.front().endsWith(QLatin1String("|save"))) << asked.front().toStdString();
        EXPECT_EQ(bytesOf(cif), original);
        EXPECT_TRUE(m().modified);

        // The Save that File > Open (as Quit and Reset) offers asks the same; cancelled, the open waits.
        asked.clear();
        m().unsavedChangesAnswer = [] { return int(QMessageBox::Save); };
        EXPECT_TRUE(trigger("actionLoad", QString()).isEmpty());
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.front().endsWith(QLatin1String("|save"))) << asked.front().toStdString();
        EXPECT_EQ(bytesOf(cif), original);
        EXPECT_TRUE(m().modified);

        // The CIF itself picked in the dialog: the sample file goes beside it.
        asked.clear();
        EXPECT_TRUE(trigger("actionSave", cif).isEmpty());
        EXPECT_EQ(asked.size(), 1);
        EXPECT_EQ(bytesOf(cif), original);
        const QString beside = cif + QStringLiteral(".xml");
        ASSERT_TRUE(QFile::exists(beside));
        EXPECT_FALSE(m().modified);
        EXPECT_EQ(m().sampleFileName, beside);

        // A sample file now: Save writes it without asking, and it opens with the edit.
        ASSERT_NO_FATAL_FAILURE(edit());
        asked.clear();
        EXPECT_TRUE(trigger("actionSave", QString()).isEmpty());
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_FALSE(m().modified);
        EXPECT_EQ(bytesOf(cif), original);
        ASSERT_TRUE(trigger("actionLoad", beside).isEmpty());
        EXPECT_NEAR(m().phases.front()->a, edited + 0.0125, 1e-9);
        m().unsavedChangesAnswer = nullptr;
    }
}
