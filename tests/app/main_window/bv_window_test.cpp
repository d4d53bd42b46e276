// The basis-vector dialog over a real magnetic phase: opening from the action, OK writing the matrices,
// Cancel writing nothing, and a stored matrix of more than six rows kept.
#include "widgets/customwidgets.h"
#include "app/main_window/basis_vectors.h"
#include "app/main_window/bv_window.h"
#include "app/app_host.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "message_boxes.h"
#include "widget_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class BasisVectors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        structure = std::make_unique<StructureWindow>();
        structure->typeBccIron(QStringLiteral("MFE3"));
        structure->apply();
    }
    MagMode& phase() { return structure->phase(); }
    BV_window* open()
    {
        structure->window().findChild<QAction*>("actionBasis_vectors")->trigger();
        return structure->window().bvWindow;
    }
    void ok(BV_window* w)
    {
        boxesShownBy([w] { QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton); });
    }
    std::unique_ptr<StructureWindow> structure;
};

TEST_F(BasisVectors, OkWritesTheTypedMatricesAndFlags)
{
    ASSERT_FALSE(phase().magneticSites.empty());
    BV_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Basis vectors");
    EXPECT_FALSE(w->findChild<QComboBox*>("selectedPhase")->isVisible()); // one phase
    QTest::mouseClick(w->findChild<QCheckBox*>("useBVs"), Qt::LeftButton);
    ASSERT_TRUE(w->findChild<CustomSpinBox*>("numBV")->isEnabled());
    w->findChild<CustomSpinBox*>("numBV")->setValue(2);
    w->bvRx[0]->setValue(1.0);
    w->bvIz[1]->setValue(-0.5);
    ok(w);
    EXPECT_EQ(structure->window().bvWindow, nullptr);
    EXPECT_TRUE(phase().useBasisVectors);
    ASSERT_EQ(phase().basisVectors.size(), phase().magneticSites.size());
    const Eigen::MatrixXd& B = phase().basisVectors[0];
    ASSERT_EQ(B.rows(), 2);
    ASSERT_EQ(B.cols(), 6);
    EXPECT_DOUBLE_EQ(B(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(B(1, 5), -0.5);
    // The spin table now holds coefficients of the basis vectors.
    auto* spins = structure->window().findChild<QTableWidget*>("spinTable");
    ASSERT_NE(spins, nullptr);
    QStringList headers;
    for (int c = 1; c <= 6 && c < spins->columnCount(); ++c)
        headers << (spins->horizontalHeaderItem(c) ? spins->horizontalHeaderItem(c)->text() : QString());
    EXPECT_EQ(headers, QStringList({"C1", "C2", "C3", "C4", "C5", "C6"}));
}

// A flag switched elsewhere while the dialog is open (through the document's edit call) stays at OK when
// the dialog left it as it found it.
TEST_F(BasisVectors, OkKeepsAFlagSwitchedElsewhere)
{
    BV_window* w = open();
    ASSERT_NE(w, nullptr);
    AppHost* host = appHostOf(&structure->window());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(host->changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
        phases[0]->useBasisVectors = true;
        changed.push_back(0);
        return true;
    }));
    ok(w);
    EXPECT_TRUE(phase().useBasisVectors);
}

TEST_F(BasisVectors, CancelWritesNothing)
{
    BV_window* w = open();
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->findChild<QCheckBox*>("useBVs"), Qt::LeftButton);
    w->findChild<CustomSpinBox*>("numBV")->setValue(3);
    QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_FALSE(phase().useBasisVectors);
    EXPECT_EQ(structure->window().bvWindow, nullptr);
}

TEST_F(BasisVectors, MoreThanSixRowsAreShownAsSixAndKept)
{
    Eigen::MatrixXd eight = Eigen::MatrixXd::Zero(8, 6);
    for (int r = 0; r < 8; ++r)
        eight(r, r % 3) = 0.1 * (r + 1);
    phase().basisVectors.assign(phase().magneticSites.size(), eight);
    phase().useBasisVectors = true;
    BV_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<CustomSpinBox*>("numBV")->value(), 6);
    EXPECT_FALSE(w->findChild<QLabel*>("moreLabel")->isHidden());
    ok(w);
    EXPECT_EQ(phase().basisVectors[0].rows(), 8); // unedited: unchanged
    EXPECT_TRUE(phase().basisVectors[0].isApprox(eight));

    w = open();
    w->bvRx[0]->setValue(0.5);
    ok(w);
    ASSERT_EQ(phase().basisVectors[0].rows(), 8); // edited: the first six replaced, the rest kept
    EXPECT_DOUBLE_EQ(phase().basisVectors[0](0, 0), 0.5);
    EXPECT_DOUBLE_EQ(phase().basisVectors[0](7, 1), 0.8);
}

TEST(BasisVectorCopies, IrrepsText)
{
    Irreps ir;
    ir.selectedIrreps[0] = true;
    ir.selectedIrreps[1] = false;
    ir.selectedIrreps[2] = true;
    EXPECT_EQ(basisvectors::irrepsText(ir), QString(QChar(0x0393)) + "1+" + QChar(0x0393) + "3");
    ir.selectedIrreps.clear();
    EXPECT_EQ(basisvectors::irrepsText(ir), "");
}

} // namespace

namespace {

// A phase given by its own operator table, 2 along b (-x, y, -z; -u, v, -w): a magnetic iron at the origin,
// on the axis, where only a moment along b is kept, and one in a general position.
void typeTableWithTwofold(StructureWindow& s)
{
    MainWindowUnderTest& m = s.window();
    s.typeGroup(QStringLiteral("P2"));
    s.typeCell(5, 6, 7, 90, 100, 90);
    s.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d::Zero(), 0.5, 1},
                 {QStringLiteral("MFE3"), Eigen::Vector3d(0.13, 0.27, 0.41), 0.5, 1}});
    s.apply();
    s.count("irrepnum")->setValue(1);
    s.count("symopnum")->setValue(2);
    const char* texts[] = {"-x", "y", "-z", "-u", "v", "-w"};
    std::vector<QComboBox*>* columns[] = {&m.symopX, &m.symopY, &m.symopZ, &m.symopU, &m.symopV, &m.symopW};
    for (int i = 0; i < 6; ++i)
        (*columns[i])[1]->setCurrentIndex((*columns[i])[1]->findText(QLatin1String(texts[i])));
    s.apply();
}

} // namespace

// The person's own basis vectors of an operator table's phase: OK keeps a vector the site allows as it is,
// without a word, and projects one against the site onto what the operations keeping it allow (here the
// b axis), with a word; the site's moment is then its coefficient times the projected vector. A sample
// file with such a vector is projected with a word on open.
TEST_F(BasisVectors, AVectorAgainstItsSiteInAnOperatorTableIsProjectedWithAWord)
{
    structure = std::make_unique<StructureWindow>();
    typeTableWithTwofold(*structure);
    ASSERT_FALSE(phase().useMSG);
    ASSERT_EQ(phase().operatorRotations.size(), 2u);
    ASSERT_EQ(phase().magneticSites.size(), 2u);
    const QString word = QStringLiteral("is projected onto the directions the site allows");
    struct Row
    {
        Eigen::Vector3d typed, kept;
    };
    const Row rows[] = {{{0, 0.8, 0}, {0, 0.8, 0}}, {{1, 1, 0.5}, {0, 1, 0}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed.transpose());
        BV_window* w = open();
        ASSERT_NE(w, nullptr);
        if (!w->findChild<QCheckBox*>("useBVs")->isChecked())
            QTest::mouseClick(w->findChild<QCheckBox*>("useBVs"), Qt::LeftButton);
        w->findChild<CustomSpinBox*>("numBV")->setValue(1);
        w->bvRx[0]->setValue(r.typed[0]);
        w->bvRy[0]->setValue(r.typed[1]);
        w->bvRz[0]->setValue(r.typed[2]);
        const QStringList said = texts(boxesShownBy([w] {
            QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
        }));
        const bool breaks = r.typed != r.kept;
        EXPECT_EQ(said.filter(word).size(), breaks ? 1 : 0) << said.join('\n').toStdString();
        ASSERT_TRUE(phase().useBasisVectors);
        const Eigen::MatrixXd& B = phase().basisVectors[0];
        ASSERT_EQ(B.rows(), 1);
        EXPECT_LT((B.row(0).head<3>().transpose() - r.kept).cwiseAbs().maxCoeff(), 1e-12) << B;
        EXPECT_EQ(B.row(0).tail<3>().cwiseAbs().maxCoeff(), 0);
    }
    // The coefficient 2: the site's moment and every image of it along b.
    structure->window().spinRows.setValue(0, 0, 2);
    ASSERT_TRUE(structure->apply().isEmpty());
    const AtomInfo& site = *phase().sites[std::size_t(phase().magneticSites[0])];
    EXPECT_LT((site.moment.real() - Eigen::Vector3d(0, 2, 0)).norm(), 1e-12) << site.moment.transpose();

    // A saved file whose first basis vector is made (1, 1, 0.5) again.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vectors.xml"));
    MainWindowUnderTest& m = structure->window();
    m.askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
    ASSERT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>("actionSave_as")->trigger(); })).isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString xml = QString::fromUtf8(f.readAll());
    f.close();
    const QRegularExpression vector(QStringLiteral("<BV1 [^>]*>"));
    const QRegularExpressionMatch first = vector.match(xml);
    ASSERT_TRUE(first.hasMatch()) << xml.toStdString();
    QString tag = first.captured(0);
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"Rx", "1"}, {"Ry", "1"}, {"Rz", "0.5"}})
        tag.replace(QRegularExpression(QStringLiteral(" %1=\"[^\"]*\"").arg(QLatin1String(name))),
                    QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), QLatin1String(value)));
    ASSERT_NE(tag, first.captured(0));
    xml.replace(first.capturedStart(), first.capturedLength(), tag);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml.toUtf8());
    f.close();
    const QStringList opened = texts(boxesShownBy([&] { m.findChild<QAction*>("actionLoad")->trigger(); }));
    EXPECT_EQ(opened.filter(word).size(), 1) << opened.join('\n').toStdString();
    ASSERT_EQ(phase().basisVectors.size(), 2u);
    EXPECT_LT((phase().basisVectors[0].row(0).head<3>().transpose() - Eigen::Vector3d(0, 1, 0)).cwiseAbs().maxCoeff(),
              1e-12);
}

// The same iron on the 2-fold with a table of two irreps, 2 along b in the first (-u, v, -w: a moment along
// b kept) and 2' in the second (u, -v, w: a moment in the ac plane kept), the site's second slot given to the
// second irrep by the spin table's menu. Each of the person's vectors is projected by its own irrep's block,
// the mean over the site's 2-fold and the identity worked out here: (1, 1, 0.5) becomes (0, 1, 0) as the
// first vector and (1, 0, 0.5) as the second, each with a word.
TEST_F(BasisVectors, VectorsOfTwoIrrepsAreProjectedEachByItsIrrep)
{
    structure = std::make_unique<StructureWindow>();
    typeTableWithTwofold(*structure);
    MainWindowUnderTest& m = structure->window();
    structure->count("irrepnum")->setValue(2);
    const char* primed[] = {"-x", "y", "-z", "u", "-v", "w"};
    std::vector<QComboBox*>* columns[] = {&m.symopX, &m.symopY, &m.symopZ, &m.symopU, &m.symopV, &m.symopW};
    for (int i = 0; i < 6; ++i) {
        QComboBox* box = (*columns[i])[3];
        const int at = box->findText(QLatin1String(primed[i]));
        ASSERT_GE(at, 0) << primed[i];
        box->setCurrentIndex(at);
    }
    ASSERT_TRUE(structure->apply().isEmpty());
    ASSERT_EQ(phase().numberOfIrreps, 2);
    auto* spins = m.findChild<QTableWidget*>(QStringLiteral("spinTable"));
    ASSERT_NE(spins, nullptr);
    const auto before = spins->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    emit spins->customContextMenuRequested(spins->visualItemRect(spins->item(0, 2)).center());
    QMenu* menu = nullptr;
    for (QMenu* q : spins->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        if (!before.contains(q)) menu = q;
    ASSERT_TRUE(menu && menu->actions().size() == 2);
    menu->actions()[1]->trigger();
    delete menu;
    ASSERT_TRUE(structure->apply().isEmpty());
    ASSERT_EQ(phase().irrepOfComponent(0, 1), 1);

    BV_window* w = open();
    ASSERT_NE(w, nullptr);
    if (!w->findChild<QCheckBox*>("useBVs")->isChecked())
        QTest::mouseClick(w->findChild<QCheckBox*>("useBVs"), Qt::LeftButton);
    w->findChild<CustomSpinBox*>("numBV")->setValue(2);
    for (int v = 0; v < 2; ++v) {
        w->bvRx[std::size_t(v)]->setValue(1);
        w->bvRy[std::size_t(v)]->setValue(1);
        w->bvRz[std::size_t(v)]->setValue(0.5);
    }
    const QStringList said = texts(boxesShownBy([w] {
        QTest::mouseClick(w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }));
    EXPECT_EQ(said.join('\n').count(QStringLiteral("is projected onto the directions the site allows")), 2)
        << said.join('\n').toStdString();
    ASSERT_TRUE(phase().useBasisVectors);
    const Eigen::MatrixXd& B = phase().basisVectors[0];
    ASSERT_EQ(B.rows(), 2);
    // The mean of the identity and the block's moment matrix on (1, 1, 0.5).
    const Eigen::Vector3d typed(1, 1, 0.5);
    const Eigen::Vector3d first = (typed + Eigen::Vector3d(-1, 1, -1).cwiseProduct(typed)) / 2;
    const Eigen::Vector3d second = (typed + Eigen::Vector3d(1, -1, 1).cwiseProduct(typed)) / 2;
    EXPECT_LT((B.row(0).head<3>().transpose() - first).cwiseAbs().maxCoeff(), 1e-12) << B;
    EXPECT_LT((B.row(1).head<3>().transpose() - second).cwiseAbs().maxCoeff(), 1e-12) << B;
}
