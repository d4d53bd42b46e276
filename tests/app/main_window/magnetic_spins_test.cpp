// The spin table's moment representations and irrep menus, driven as a person would: the header menu of
// the Spin column and its conversions (Cartesian, spherical, spin vector, susceptibility tensor), the
// captions and tool tips they leave, the ties between susceptibility elements while typing, and the irrep
// menu of each moment box.
#include "app/document/magnetic_spins_calc.h"
#include "structure_fixture.h"

#include "model/atominfo.h"
#include "model/domain.h"
#include "model/magmode.h"
#include "model/tensorrestriction.h"
#include "symmetry/symmetry_operator.h"
#include "widgets/theme.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QChar chi(0x03c7), theta(0x03b8), varphi(0x03d5);

class Spins : public ::testing::Test
{
protected:
    MainWindowUnderTest& m() { return w.window(); }
    QTableWidget* table() { return m().findChild<QTableWidget*>(QStringLiteral("spinTable")); }
    QHeaderView* header() { return table()->horizontalHeader(); }
    QString caption(int c) { return table()->horizontalHeaderItem(c)->text(); }
    QString tip(int c) { return table()->horizontalHeaderItem(c)->toolTip(); }

    // A cubic iron phase (a along x, c along z) with `labels` on general positions.
    void cubicPhase(const std::vector<QString>& labels)
    {
        w.typeGroup(QStringLiteral("P1"));
        w.typeCell(4, 4, 4, 90, 90, 90);
        std::vector<TypedSite> sites;
        for (std::size_t i = 0; i < labels.size(); ++i)
            sites.push_back({labels[i], Eigen::Vector3d(0.1 * double(i + 1), 0.2, 0.3)});
        w.typeSites(sites);
        w.apply();
    }
    // Types value c of a row into its cell as a person does (the editor opened, the text typed, Return).
    void typeValue(int row, int c, double value)
    {
        ASSERT_TRUE(typeIntoCell(table(), row, c + 1, QString::number(value))) << row << " " << c;
    }
    void typeRow(int row, const std::vector<double>& values)
    {
        for (std::size_t c = 0; c < values.size(); ++c)
            typeValue(row, int(c), values[c]);
    }
    std::vector<double> row(int r) { return m().spinRows.values(r); }
    // Right click on the header section `section`; the menu it opens, or null.
    QMenu* headerMenu(int section)
    {
        const auto before = header()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        const QPoint pos(header()->sectionViewportPosition(section) + 3, 3);
        emit header()->customContextMenuRequested(pos);
        for (QMenu* menu : header()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            if (!before.contains(menu)) return menu;
        return nullptr;
    }
    QStringList entries(const QMenu* menu)
    {
        QStringList t;
        for (const QAction* a : menu->actions())
            t << a->text();
        return t;
    }
    // Chooses `text` in the Spin header's menu; the boxes of the apply it ends in are answered.
    QStringList convert(const QString& text)
    {
        QPointer<QMenu> menu = headerMenu(0);
        EXPECT_TRUE(menu);
        if (!menu) return {};
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == text) chosen = a;
        EXPECT_TRUE(chosen) << text.toStdString();
        if (!chosen) return {};
        menu->hide(); // as a chosen entry closes its menu: a box it shows is not the menu's
        return texts(boxesShownBy([chosen] { chosen->trigger(); }));
    }
    AtomInfo& site(int i) { return *w.phase().sites[std::size_t(i)]; }
    // Chooses the operator table's rows after the identity (x, y, z, u, v, w texts of each) and applies.
    void typeTable(const std::vector<std::array<const char*, 6>>& rows)
    {
        w.count("irrepnum")->setValue(1);
        w.count("symopnum")->setValue(int(rows.size()) + 1);
        std::vector<QComboBox*>* columns[] = {&m().symopX, &m().symopY, &m().symopZ,
                                              &m().symopU, &m().symopV, &m().symopW};
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int i = 0; i < 6; ++i) {
                QComboBox* box = (*columns[i])[r + 1];
                const int at = box->findText(QLatin1String(rows[r][std::size_t(i)]));
                ASSERT_GE(at, 0) << rows[r][std::size_t(i)];
                box->setCurrentIndex(at);
            }
        const QStringList said = w.apply();
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
    }
    // An iron at the origin of Pm-3m in one irrep whose table is the identity alone, given by its local
    // susceptibility tensor; the table's second row then added and typed as the 4-fold along c, not applied.
    void fourFoldTypedOverTheIdentity(const std::function<void()>& beforeTheRow = {})
    {
        w.typeGroup(QStringLiteral("Pm-3m"));
        w.typeCell(4, 4, 4, 90, 90, 90);
        w.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0, 0, 0)}});
        w.apply();
        w.count("irrepnum")->setValue(1);
        w.count("symopnum")->setValue(1);
        ASSERT_TRUE(w.apply().isEmpty());
        convert(QStringLiteral("use local susceptibility tensor"));
        ASSERT_TRUE(w.phase().localSusceptibility);
        if (beforeTheRow) beforeTheRow();
        w.count("symopnum")->setValue(2);
        const char* cells[] = {"-y", "x", "z", "-v", "u", "w"};
        std::vector<QComboBox*>* columns[] = {&m().symopX, &m().symopY, &m().symopZ,
                                              &m().symopU, &m().symopV, &m().symopW};
        for (int i = 0; i < 6; ++i) {
            QComboBox* box = (*columns[i])[1];
            const int at = box->findText(QLatin1String(cells[i]));
            ASSERT_GE(at, 0) << cells[i];
            box->setCurrentIndex(at);
        }
    }
    // chi33 and chi11 typed under the 4-fold, chi22 following chi11; Apply keeps the tensor without a word.
    void expectTypedTensorKeptUnderTheFourFold()
    {
        typeValue(0, 2, 1.5);
        typeValue(0, 0, 2.5);
        EXPECT_DOUBLE_EQ(m().spinRows.value(0, 1), 2.5);
        const QStringList said = w.apply();
        EXPECT_TRUE(said.filter(QStringLiteral("local susceptibility")).isEmpty()) << said.join('\n').toStdString();
        Eigen::Matrix3d expected = Eigen::Matrix3d::Zero();
        expected.diagonal() << 2.5, 2.5, 1.5;
        EXPECT_TRUE(site(0).localChi->isApprox(expected)) << *site(0).localChi;
    }
    StructureWindow w;
};

TEST_F(Spins, CartesianAndSphericalComponentsConvertBothWays)
{
    cubicPhase({"MFE3"});
    typeRow(0, {1, 0, 0, 0, 0, 2});
    convert(QStringLiteral("convert to spherical coordinates"));
    const std::vector<double> spherical = row(0);
    EXPECT_DOUBLE_EQ(spherical[0], 1);
    EXPECT_DOUBLE_EQ(spherical[1], 90);
    EXPECT_DOUBLE_EQ(spherical[2], 0);
    EXPECT_DOUBLE_EQ(spherical[3], 2); // along c: the azimuth is 0 at the pole
    EXPECT_DOUBLE_EQ(spherical[4], 0);
    EXPECT_DOUBLE_EQ(spherical[5], 0);
    EXPECT_TRUE(w.phase().sphericalCoordinates);
    EXPECT_EQ(caption(1), QStringLiteral("Rm"));
    EXPECT_EQ(caption(2), "R" + QString(theta));
    EXPECT_EQ(tip(6), varphi + QStringLiteral(" angle of imaginary part"));
    EXPECT_DOUBLE_EQ(m().spinRows.range(0, 0).lo, 0);
    EXPECT_DOUBLE_EQ(m().spinRows.range(0, 1).lo, -180);
    EXPECT_TRUE(site(0).momentReal.isApprox(Eigen::Vector3d(1, 0, 0))); // the apply read the angles back

    convert(QStringLiteral("convert to Cartesian coordinates"));
    const std::vector<double> back = row(0);
    for (int c = 0; c < 6; ++c)
        EXPECT_NEAR(back[std::size_t(c)], (std::vector<double>{1, 0, 0, 0, 0, 2})[std::size_t(c)], 5e-4);
    EXPECT_FALSE(w.phase().sphericalCoordinates);
    EXPECT_EQ(caption(1), QStringLiteral("Rx"));
    EXPECT_EQ(tip(6), QStringLiteral("imaginary z comopnent"));
}

// A conversion is one edit of the document: the representation and the converted moments go in together,
// marked and told once. One the cell budget refuses (40 magnetic sites in 100,001 domains of P1: 4,000,040
// magnetic atoms) leaves the representation, the moments and the rows as they were.
TEST_F(Spins, AConversionIsOneEditAndARefusedOneChangesNothing)
{
    m().settings.checkspecial = false;
    w.typeGroup(QStringLiteral("P1"));
    w.typeCell(4, 4, 4, 90, 90, 90);
    std::vector<TypedSite> sites;
    for (int i = 0; i < 40; ++i)
        sites.push_back({QStringLiteral("MFE3"), Eigen::Vector3d(0.011 + 0.017 * i, 0.2, 0.3)});
    w.typeSites(sites);
    ASSERT_TRUE(w.apply().isEmpty());
    typeRow(0, {1, 0, 0, 0, 0, 2});
    m().modified = false;
    std::vector<ModelChange> told;
    QObject::connect(&m().project.notifier(), &ModelNotifier::changed,
                     [&told](const ModelChange& c) { told.push_back(c); });
    EXPECT_TRUE(convert(QStringLiteral("convert to spherical coordinates")).isEmpty());
    EXPECT_TRUE(w.phase().sphericalCoordinates);
    EXPECT_DOUBLE_EQ(row(0)[1], 90);
    EXPECT_TRUE(m().modified);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].touchesPhase(0));

    m().set_dom(0, std::vector<Domain>(100001, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())));
    m().modified = false;
    told.clear();
    const std::vector<double> shown = row(0);
    const QStringList said = convert(QStringLiteral("convert to Cartesian coordinates"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].contains(QStringLiteral("magnetic atoms"))) << said[0].toStdString();
    EXPECT_TRUE(w.phase().sphericalCoordinates);
    EXPECT_TRUE(site(0).momentReal.isApprox(Eigen::Vector3d(1, 0, 0)));
    EXPECT_EQ(row(0), shown);
    EXPECT_FALSE(m().modified);
    EXPECT_TRUE(told.empty());
}

TEST_F(Spins, NegativeComponentsSurviveTheWayBackFromSpherical)
{
    cubicPhase({"MFE3"});
    typeRow(0, {-1.5, 0.5, -0.25, -2, 0, 0});
    convert(QStringLiteral("convert to spherical coordinates"));
    EXPECT_NEAR(row(0)[2], 180 - std::atan2(0.5, 1.5) * 180 / M_PI, 1e-3); // azimuth of (-1.5, 0.5)
    convert(QStringLiteral("convert to Cartesian coordinates"));
    const std::vector<double> back = row(0);
    // the modulus box (range 0 .. 99.99) is widened before it takes the negative component
    EXPECT_NEAR(back[0], -1.5, 1e-3);
    EXPECT_NEAR(back[1], 0.5, 1e-3);
    EXPECT_NEAR(back[2], -0.25, 1e-3);
    EXPECT_NEAR(back[3], -2, 1e-3);
    EXPECT_DOUBLE_EQ(m().spinRows.range(0, 0).lo, -99.99);
    EXPECT_TRUE(site(0).momentReal.isApprox(Eigen::Vector3d(-1.5, 0.5, -0.25), 1e-9));
}

TEST_F(Spins, AConversionDropsTheFitConstraintsOnComponents)
{
    cubicPhase({"MFE3", "MFE3"});
    const auto row = [](const QString& a, const QString& b) { return QStringList{a, "=", "1", b, "+", "0"}; };
    m().fitConstraints[0] = {row("M1rx", "M2rx"), row("M1ph", "M2ph")};
    m().modified = false;
    std::vector<ModelChange> told;
    std::vector<std::size_t> rowsWhenTold;
    const QMetaObject::Connection heard =
        QObject::connect(&m().project.notifier(), &ModelNotifier::changed, [&](const ModelChange& c) {
            told.push_back(c);
            rowsWhenTold.push_back(m().fitConstraints[0].size());
        });
    const QStringList shown = convert(QStringLiteral("convert to spherical coordinates"));
    QObject::disconnect(heard);
    // The constraints go in the conversion's own edit: the windows are told once, of the phase, with the
    // row gone already, and the document is marked (the zero moments read the same in either form).
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].touchesPhase(0));
    EXPECT_EQ(rowsWhenTold[0], 1u);
    EXPECT_TRUE(m().modified);
    EXPECT_TRUE(
        shown.contains(QStringLiteral("Spin coordinates changed, 1 fit constraints deleted, 0 modified!")))
        << shown.join('|').toStdString();
    ASSERT_EQ(m().fitConstraints[0].size(), 1u);
    EXPECT_EQ(m().fitConstraints[0][0].front(), QStringLiteral("M1ph"));
    // nothing left to delete: no message
    EXPECT_FALSE(
        convert(QStringLiteral("convert to Cartesian coordinates")).join('|').contains("Spin coordinates"));
}

// A row of another phase's list that names the converted phase's component goes too, and the windows are
// told of that phase in the conversion's one change.
TEST_F(Spins, AConversionTellsOfThePhasesWhoseConstraintsItChanged)
{
    cubicPhase({"MFE3"});
    QAction* duplicate = w.phaseMenuEntry(QStringLiteral("Duplicate current phase"));
    ASSERT_TRUE(duplicate);
    boxesShownBy([duplicate] { duplicate->trigger(); });
    ASSERT_EQ(m().phases.size(), 2u);
    w.count("modnum")->setValue(1);
    ASSERT_EQ(m().getCurrentPhase(), 0);
    m().fitConstraints[0].clear();
    m().fitConstraints[1] = {{"M1rx_ph1", "=", "1", "M1rx_ph2", "+", "0"}};
    std::vector<ModelChange> told;
    const QMetaObject::Connection heard =
        QObject::connect(&m().project.notifier(), &ModelNotifier::changed,
                         [&told](const ModelChange& c) { told.push_back(c); });
    convert(QStringLiteral("convert to spherical coordinates"));
    QObject::disconnect(heard);
    EXPECT_TRUE(m().fitConstraints[1].empty());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].touchesPhase(0));
    EXPECT_TRUE(told[0].touchesPhase(1));
}

TEST_F(Spins, AVanishingMomentIsZeroInBothForms)
{
    cubicPhase({"MFE3"});
    typeRow(0, {0, 0, 0, 0, 0, 0});
    convert(QStringLiteral("convert to spherical coordinates"));
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(row(0)[std::size_t(c)], 0.0);
    convert(QStringLiteral("convert to Cartesian coordinates"));
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(row(0)[std::size_t(c)], 0.0);
}

TEST_F(Spins, TensorAndSpinVectorShowTheStoredValuesOfEachRowsSite)
{
    // magnetic sites at site rows 2 and 4
    cubicPhase({"O", "MFE3", "O", "MFE3"});
    ASSERT_EQ(w.phase().magneticSites, (std::vector<int>{1, 3}));
    typeRow(0, {1, 2, 3, 0, 0, 0});
    typeRow(1, {-1, 0, 0.5, 0, 0, 0});
    m().spinRows.setValue(1, 6, 0.25);
    w.apply();
    site(1).localChi.edit() << 2, 0.1, 0.2, 0.1, 3, 0.3, 0.2, 0.3, 4;
    w.phase().appliedField = Eigen::Vector3d(0, 3, 4);

    convert(QStringLiteral("use local susceptibility tensor"));
    EXPECT_TRUE(w.phase().localSusceptibility);
    EXPECT_EQ(row(0), (std::vector<double>{2, 3, 4, 0.1, 0.2, 0.3, 5}));
    EXPECT_DOUBLE_EQ(m().spinRows.value(1, 6), 5); // the field's length on every row
    EXPECT_DOUBLE_EQ(m().spinRows.range(1, 6).lo, 0);
    EXPECT_DOUBLE_EQ(m().spinRows.range(1, 6).hi, 99.99);
    EXPECT_EQ(caption(7), QStringLiteral("H"));
    EXPECT_EQ(caption(1), chi + QStringLiteral("11"));
    EXPECT_EQ(tip(4),
              QStringLiteral("local susceptibility tensor element ") + chi + QStringLiteral("<sub>12</sub>"));
    EXPECT_EQ(tip(7), QStringLiteral("magnetic field H"));

    QPointer<QMenu> menu = headerMenu(0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), QStringList{QStringLiteral("use spin vector")});
    delete menu;

    convert(QStringLiteral("use spin vector"));
    EXPECT_FALSE(w.phase().localSusceptibility);
    EXPECT_EQ(row(0), (std::vector<double>{1, 2, 3, 0, 0, 0, 0}));
    EXPECT_EQ(row(1), (std::vector<double>{-1, 0, 0.5, 0, 0, 0, 0.25}));
    EXPECT_DOUBLE_EQ(m().spinRows.range(1, 6).lo, -10);
    EXPECT_EQ(caption(1), QStringLiteral("Rx"));
}

TEST_F(Spins, TheHeaderMenuOpensOnTheSpinColumnOfMomentsOnly)
{
    cubicPhase({"O"});
    EXPECT_FALSE(headerMenu(0)); // no magnetic site
    cubicPhase({"MFE3"});
    for (int c = 1; c < 8; ++c)
        EXPECT_FALSE(headerMenu(c)) << c;
    QPointer<QMenu> menu = headerMenu(0);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu),
              (QStringList{"convert to spherical coordinates", "use local susceptibility tensor"}));
    delete menu;
    w.phase().useBasisVectors = true;
    EXPECT_FALSE(headerMenu(0));
}

TEST_F(Spins, BasisVectorCaptionsFollowTheArgument)
{
    cubicPhase({"MFE3"});
    m().BVswitch(true);
    EXPECT_EQ(caption(3), QStringLiteral("C3"));
    EXPECT_EQ(tip(3), QStringLiteral("coefficient for basis vector 3"));
    EXPECT_EQ(tip(7),
              QStringLiteral("magnetic phase factor (fraction of 2") + QChar(0x03c0) + QStringLiteral(")"));
    m().BVswitch(false);
    EXPECT_EQ(caption(3), QStringLiteral("Rz"));
    w.phase().localSusceptibility = true; // the tensor wins over the argument
    m().BVswitch(true);
    EXPECT_EQ(caption(3), chi + QStringLiteral("33"));
}

TEST_F(Spins, TypedSusceptibilityElementsTieTheOthersOfTheirSite)
{
    // bcc iron with a table of the cubic rotations (4 along z, 3 along [111]): the site at the origin has
    // cubic symmetry (code 17)
    w.typeBccIron(QStringLiteral("MFE3"));
    w.apply();
    typeTable({{"-y", "x", "z", "-v", "u", "w"}, {"z", "x", "y", "w", "u", "v"}});
    convert(QStringLiteral("use local susceptibility tensor"));
    ASSERT_EQ(site(0).betaConstraint, 17);
    EXPECT_FALSE(m().spinRows.enabled(0, 1));
    typeValue(0, 0, 2.5);
    EXPECT_DOUBLE_EQ(m().spinRows.value(0, 1), 2.5);
    EXPECT_DOUBLE_EQ(m().spinRows.value(0, 2), 2.5);
    w.apply();
    EXPECT_TRUE(site(0).localChi->isApprox(2.5 * Eigen::Matrix3d::Identity()));
}

TEST_F(Spins, ATwoFoldAxisAlong120TiesChi12AndChi23)
{
    // P312: the two-fold axis -x+y, y, -z runs along [120]; a site on it has code 13 (the table holds it)
    w.typeGroup(QStringLiteral("P312"));
    w.typeCell(5, 5, 6, 90, 90, 120);
    w.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.2, 0.4, 0)}});
    w.apply();
    typeTable({{"y-x", "y", "-z", "v-u", "v", "-w"}});
    convert(QStringLiteral("use local susceptibility tensor"));
    ASSERT_EQ(site(0).betaConstraint, 13);
    typeValue(0, 0, 1);
    typeValue(0, 1, 3);
    EXPECT_NEAR(m().spinRows.value(0, 3), std::sqrt(3.0), 5e-4);
    typeValue(0, 4, 1.5);
    EXPECT_NEAR(m().spinRows.value(0, 5), -1.5 / std::sqrt(3.0), 5e-4);
}

// An operator table that is a proper subgroup of the space group (the 4-fold along c of Pm-3m) ties the
// tensor as the fit rows and Apply do, by its own operations: chi22 follows chi11, chi33 is free. The
// table of the identity alone ties nothing.
TEST_F(Spins, TheSusceptibilityTiesFollowTheOperatorTable)
{
    w.typeGroup(QStringLiteral("Pm-3m"));
    w.typeCell(4, 4, 4, 90, 90, 90);
    w.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0, 0, 0)}});
    w.apply();
    convert(QStringLiteral("use local susceptibility tensor"));
    for (int c = 0; c < 6; ++c)
        EXPECT_TRUE(m().spinRows.enabled(0, c)) << c;
    // back to moments: the tensor's ties tie nothing
    convert(QStringLiteral("use spin vector"));
    EXPECT_TRUE(m().spinRows.enabled(0, 1));
    typeValue(0, 0, 1);
    EXPECT_DOUBLE_EQ(m().spinRows.value(0, 1), 0);
    typeValue(0, 0, 0);
    typeTable({{"-y", "x", "z", "-v", "u", "w"}});
    convert(QStringLiteral("use local susceptibility tensor"));
    ASSERT_TRUE(w.phase().localSusceptibility);
    EXPECT_FALSE(m().spinRows.enabled(0, 1));
    EXPECT_TRUE(m().spinRows.enabled(0, 2));
    EXPECT_FALSE(m().spinRows.enabled(0, 3));
    typeValue(0, 2, 1.5);
    typeValue(0, 0, 2.5);
    EXPECT_DOUBLE_EQ(m().spinRows.value(0, 1), 2.5);
    EXPECT_DOUBLE_EQ(m().spinRows.value(0, 2), 1.5);
    const QStringList said = w.apply();
    EXPECT_TRUE(said.filter(QStringLiteral("local susceptibility")).isEmpty()) << said.join('\n').toStdString();
    Eigen::Matrix3d expected = Eigen::Matrix3d::Zero();
    expected.diagonal() << 2.5, 2.5, 1.5;
    EXPECT_TRUE(site(0).localChi->isApprox(expected)) << *site(0).localChi;
}

// The ties while typing follow the operator table as typed, which Apply commits and averages over: the 4-fold
// along c typed (not applied) over an identity table ties chi22 to a typed chi11, and Apply keeps the tensor
// without a word (chi22 left at 0 would have been averaged to 1.25 with chi11).
TEST_F(Spins, TheSusceptibilityTiesFollowTheOperatorTableAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(fourFoldTypedOverTheIdentity());
    typeValue(0, 0, 0);
    expectTypedTensorKeptUnderTheFourFold();
}

// The cells follow the ties of the operator table as typed, before Apply: the 4-fold along c typed over an
// identity table locks chi22 (it follows chi11) and the off-diagonal elements (held at 0), each with a tip
// naming what fixes it; a locked cell takes no typing, and Apply keeps the tensor as typed without a word.
// Dropping the row frees the cells again.
TEST_F(Spins, TheSusceptibilityCellsLockByTheOperatorTableAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(fourFoldTypedOverTheIdentity([this] {
        for (int c = 0; c < 6; ++c)
            EXPECT_TRUE(m().spinRows.enabled(0, c)) << c;
    }));
    QCoreApplication::processEvents();
    // chi11, chi22, chi33, chi12, chi13, chi23: which take an edit, and what fixes the others.
    const bool editable[6] = {true, false, true, false, false, false};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(m().spinRows.enabled(0, c), editable[c]) << c;
        EXPECT_EQ(bool(table()->item(0, c + 1)->flags() & Qt::ItemIsEditable), editable[c]) << c;
        EXPECT_EQ(m().spinRows.toolTip(0, c).isEmpty(), editable[c]) << c;
    }
    EXPECT_TRUE(m().spinRows.toolTip(0, 1).contains(chi + QStringLiteral("11")))
        << m().spinRows.toolTip(0, 1).toStdString();
    EXPECT_TRUE(m().spinRows.toolTip(0, 3).contains(QStringLiteral("held at 0")));
    // a locked cell opens no editor: what a person types there goes nowhere
    EXPECT_FALSE(typeIntoCell(table(), 0, 2, QStringLiteral("7")));
    EXPECT_FALSE(typeIntoCell(table(), 0, 4, QStringLiteral("0.5")));
    EXPECT_DOUBLE_EQ(m().spinRows.value(0, 1), 0);
    EXPECT_DOUBLE_EQ(m().spinRows.value(0, 3), 0);
    expectTypedTensorKeptUnderTheFourFold();
    QCoreApplication::processEvents();
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(m().spinRows.enabled(0, c), editable[c]) << c;
        EXPECT_EQ(m().spinRows.toolTip(0, c).isEmpty(), editable[c]) << c;
    }
    // the 4-fold row dropped (not applied): nothing ties the cells, the values stay as they are
    w.count("symopnum")->setValue(1);
    QCoreApplication::processEvents();
    for (int c = 0; c < 6; ++c) {
        EXPECT_TRUE(m().spinRows.enabled(0, c)) << c;
        EXPECT_TRUE(m().spinRows.toolTip(0, c).isEmpty()) << c;
    }
    EXPECT_DOUBLE_EQ(m().spinRows.value(0, 1), 2.5);
}

// A tensor that breaks the symmetry of its site (chi12 and chi23 on a 2-fold along b of an oblique cell, b
// along the local y) is averaged over the operations of the table that keep the site on Apply, with a
// word: the model and the spin table then hold chi12 = chi23 = 0, the other elements as typed.
TEST_F(Spins, ASusceptibilityTensorThatBreaksItsSiteIsAveragedOnApply)
{
    w.typeGroup(QStringLiteral("P2"));
    w.typeCell(5, 6, 7, 90, 100, 90);
    w.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0, 0.3, 0)}});
    w.apply();
    w.count("irrepnum")->setValue(1);
    w.count("symopnum")->setValue(2);
    const char* cells[] = {"-x", "y", "-z", "-u", "v", "-w"};
    std::vector<QComboBox*>* columns[] = {&m().symopX, &m().symopY, &m().symopZ,
                                          &m().symopU, &m().symopV, &m().symopW};
    for (int i = 0; i < 6; ++i) {
        QComboBox* box = (*columns[i])[1];
        const int at = box->findText(QLatin1String(cells[i]));
        ASSERT_GE(at, 0) << cells[i];
        box->setCurrentIndex(at);
    }
    ASSERT_TRUE(w.apply().isEmpty());
    convert(QStringLiteral("use local susceptibility tensor"));
    ASSERT_TRUE(w.phase().localSusceptibility);
    // chi11, chi22, chi33, chi12, chi13, chi23 as a pasted row gives them, past the table's ties.
    const double typed[6] = {1, 2, 3, 0.3, -0.2, 0.5};
    for (int c = 0; c < 6; ++c)
        m().spinRows.setValue(0, c, typed[c]);
    const QStringList said = w.apply();
    // the word names the tensor as typed and as averaged
    EXPECT_EQ(said.filter(QStringLiteral("its local susceptibility tensor (chi11 1, chi22 2, chi33 3, chi12 0.3, "
                                         "chi13 -0.2, chi23 0.5) breaks the symmetry of its site (2 operations "
                                         "keep it) and is averaged over them: chi11 1, chi22 2, chi33 3, chi12 0, "
                                         "chi13 -0.2, chi23 0"))
                  .size(),
              1)
        << said.join('\n').toStdString();
    const double kept[6] = {1, 2, 3, 0, -0.2, 0};
    const Eigen::Matrix3d& held = site(0).localChi;
    const double model[6] = {held(0, 0), held(1, 1), held(2, 2), held(0, 1), held(0, 2), held(1, 2)};
    for (int c = 0; c < 6; ++c) {
        EXPECT_NEAR(model[c], kept[c], 1e-9) << c;
        EXPECT_NEAR(m().spinRows.value(0, c), kept[c], 1e-9) << c;
    }
    EXPECT_TRUE(w.apply().filter(QStringLiteral("local susceptibility")).isEmpty());
}

// The cells follow a site typed onto the 4-fold axis of the table, not yet applied, as Apply will average over
// the operations that keep it there: chi22 follows chi11, the off-diagonal elements are held at 0, and Apply
// keeps what was typed without a word. Typed back off the axis, every cell is free again.
TEST_F(Spins, TheSusceptibilityCellsFollowASiteTypedOntoAnAxis)
{
    w.typeGroup(QStringLiteral("P1"));
    w.typeCell(4, 4, 5, 90, 90, 90);
    w.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.1, 0.2, 0.3)}});
    w.apply();
    typeTable({{"-y", "x", "z", "-v", "u", "w"}});
    convert(QStringLiteral("use local susceptibility tensor"));
    ASSERT_TRUE(w.phase().localSusceptibility);
    for (int c = 0; c < 6; ++c)
        EXPECT_TRUE(m().spinRows.enabled(0, c)) << c;
    auto* atoms = m().findChild<QTableWidget*>(QStringLiteral("atomTable"));
    ASSERT_TRUE(typeIntoCell(atoms, 0, 1, QStringLiteral("0")));
    ASSERT_TRUE(typeIntoCell(atoms, 0, 2, QStringLiteral("0")));
    QCoreApplication::processEvents();
    const bool editable[6] = {true, false, true, false, false, false};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(m().spinRows.enabled(0, c), editable[c]) << c;
    typeValue(0, 2, 2);
    typeValue(0, 0, 1.5);
    EXPECT_DOUBLE_EQ(m().spinRows.value(0, 1), 1.5);
    const QStringList said = w.apply();
    EXPECT_TRUE(said.filter(QStringLiteral("local susceptibility")).isEmpty()) << said.join('\n').toStdString();
    EXPECT_TRUE(site(0).position.isApprox(Eigen::Vector3d(0, 0, 0.3)));
    Eigen::Matrix3d expected = Eigen::Matrix3d::Zero();
    expected.diagonal() << 1.5, 1.5, 2;
    EXPECT_TRUE(site(0).localChi->isApprox(expected)) << *site(0).localChi;
    ASSERT_TRUE(typeIntoCell(atoms, 0, 1, QStringLiteral("0.1")));
    QCoreApplication::processEvents();
    for (int c = 0; c < 6; ++c)
        EXPECT_TRUE(m().spinRows.enabled(0, c)) << c;
}

// Values typed while the table tied nothing, then a 4-fold along c typed over it (not applied): the values
// stay as typed, and each cell whose value Apply would average away is marked with a tip naming the value
// and what Apply makes of it (the mean over the four rotations, worked out here); mending them clears the
// marks, and Apply of what is left names the tensor before and after, as the moments' word does.
TEST_F(Spins, TypedValuesTheTypedTableBreaksAreMarkedAndApplyNamesThemBeforeAndAfter)
{
    const std::vector<double> typed = {1, 2, 3, 0.3, 0, 0.2};
    ASSERT_NO_FATAL_FAILURE(fourFoldTypedOverTheIdentity([this, &typed] { typeRow(0, typed); }));
    QCoreApplication::processEvents();
    // (1/4) sum of R chi R^T over the rotations about c (the local frame of a cubic cell is its axes)
    Eigen::Matrix3d chi, mean = Eigen::Matrix3d::Zero();
    chi << typed[0], typed[3], typed[4], typed[3], typed[1], typed[5], typed[4], typed[5], typed[2];
    Eigen::Matrix3d R;
    R << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    Eigen::Matrix3d Rn = Eigen::Matrix3d::Identity();
    for (int n = 0; n < 4; ++n, Rn = R * Rn)
        mean += Rn * chi * Rn.transpose() / 4;
    const int at[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    const QColor bad = theme::markColour(theme::Mark::Bad, false);
    const auto expectMarks = [&](const std::vector<double>& shown) {
        for (int c = 0; c < 6; ++c) {
            const double gives = mean(at[c][0], at[c][1]);
            const bool moves = std::abs(gives - shown[std::size_t(c)]) > 1e-9;
            EXPECT_DOUBLE_EQ(m().spinRows.value(0, c), shown[std::size_t(c)]) << c;
            EXPECT_EQ(m().spinRows.marked(0, c), moves) << c;
            if (moves) {
                EXPECT_EQ(table()->item(0, c + 1)->foreground().color(), bad) << c;
            }
            const QString tip = m().spinRows.toolTip(0, c);
            EXPECT_EQ(tip.contains(QStringLiteral("Apply averages")), moves) << c << tip.toStdString();
            if (moves) {
                EXPECT_TRUE(tip.contains(QStringLiteral("= %1 breaks").arg(shown[std::size_t(c)])) &&
                            tip.contains(QStringLiteral("4 operations")) &&
                            tip.endsWith(QStringLiteral("makes it %1").arg(gives)))
                    << c << tip.toStdString();
            }
        }
    };
    expectMarks(typed); // chi11, chi22, chi12, chi23 marked; chi33 and chi13 kept
    // chi11 typed: chi22 follows it, both kept by Apply now; the held chi12 and chi23 stay marked
    typeValue(0, 0, 1.5);
    expectMarks({1.5, 1.5, 3, 0.3, 0, 0.2});
    const QStringList said = w.apply();
    EXPECT_EQ(said.filter(QStringLiteral("site 1 (MFE3): its local susceptibility tensor (chi11 1.5, chi22 1.5, "
                                         "chi33 3, chi12 0.3, chi13 0, chi23 0.2) breaks the symmetry of its site "
                                         "(4 operations keep it) and is averaged over them: chi11 1.5, chi22 1.5, "
                                         "chi33 3, chi12 0, chi13 0, chi23 0"))
                  .size(),
              1)
        << said.join('\n').toStdString();
    EXPECT_TRUE(site(0).localChi->isApprox(mean)) << *site(0).localChi;
    for (int c = 0; c < 6; ++c) {
        EXPECT_NEAR(m().spinRows.value(0, c), mean(at[c][0], at[c][1]), 1e-12) << c;
        EXPECT_FALSE(m().spinRows.marked(0, c)) << c;
        EXPECT_FALSE(m().spinRows.toolTip(0, c).contains(QStringLiteral("Apply averages"))) << c;
    }
}

namespace {

// The group a list of operations (R, t) generates, translations in [0, 1).
std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>>
generatedGroup(const std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>>& generators)
{
    const auto reduced = [](Eigen::Vector3d t) {
        for (int i = 0; i < 3; ++i) {
            t[i] -= std::floor(t[i] + 1e-9);
            if (std::abs(t[i]) < 1e-9) t[i] = 0;
        }
        return t;
    };
    std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> group{
        {Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()}};
    for (std::size_t i = 0; i < group.size(); ++i)
        for (const auto& g : generators) {
            const std::pair<Eigen::Matrix3d, Eigen::Vector3d> p{g.first * group[i].first,
                                                               reduced(g.first * group[i].second + g.second)};
            const bool known = std::any_of(group.begin(), group.end(), [&p](const auto& q) {
                return (q.first - p.first).cwiseAbs().maxCoeff() < 1e-9 && (q.second - p.second).norm() < 1e-9;
            });
            if (!known) group.push_back(p);
        }
    return group;
}

// The 6 x 6 map of T -> Q T Q^T on the components 11 22 33 12 13 23.
Eigen::Matrix<double, 6, 6> onComponents(const Eigen::Matrix3d& Q)
{
    const int at[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    Eigen::Matrix<double, 6, 6> M;
    for (int j = 0; j < 6; ++j) {
        Eigen::Matrix3d T = Eigen::Matrix3d::Zero();
        T(at[j][0], at[j][1]) = T(at[j][1], at[j][0]) = 1;
        const Eigen::Matrix3d U = Q * T * Q.transpose();
        for (int i = 0; i < 6; ++i)
            M(i, j) = U(at[i][0], at[i][1]);
    }
    return M;
}

} // namespace

struct LockCase
{
    const char* name;
    double cell[6];
    Eigen::Vector3d k, site;
    struct Row
    {
        std::array<const char*, 6> texts;
        const char* phase;
    };
    std::vector<Row> rows;
    const char* retyped; // the first row's phase typed again
};

void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpinsAtK : public Spins, public ::testing::WithParamInterface<LockCase>
{
};

// At k != 0, with phase factors typed beside the operations: the susceptibility cells lock by the whole
// operations as the cell generation applies them to the tensor, and no phase box moves them. A local
// susceptibility couples the induced moment to the uniform applied field, two axial vectors: each operation
// turns a copy's tensor as Q chi Q^T (Q its rotation in the local frame, x along a*, z along c), the
// determinant, the time reversal and the phase factor (the k-modulation of an ordered moment) dropping out.
// The tensors a site allows are worked out here: the group of the typed rows, its operations keeping the
// site, and the mean of Q chi Q^T over them. The free cells are exactly as many as that space has
// dimensions, anything typed into them lies in it, and Apply keeps it without a word.
TEST_P(SpinsAtK, TheSusceptibilityCellsLockByTheWholeTypedOperations)
{
    const LockCase& t = GetParam();
    const double deg = std::acos(-1.0) / 180;
    w.typeGroup(QStringLiteral("P1"));
    w.typeCell(t.cell[0], t.cell[1], t.cell[2], t.cell[3], t.cell[4], t.cell[5]);
    w.typeSites({{QStringLiteral("MFE3"), t.site}});
    w.typeK(t.k[0], t.k[1], t.k[2]);
    w.count("irrepnum")->setValue(1);
    w.count("symopnum")->setValue(1);
    ASSERT_TRUE(w.apply().isEmpty());
    convert(QStringLiteral("use local susceptibility tensor"));
    ASSERT_TRUE(w.phase().localSusceptibility);
    // the rows typed, their phases keyed in; not applied
    w.count("symopnum")->setValue(int(t.rows.size()) + 1);
    std::vector<QComboBox*>* columns[] = {&m().symopX, &m().symopY, &m().symopZ,
                                          &m().symopU, &m().symopV, &m().symopW};
    const auto keyPhase = [this](std::size_t r, const char* text) {
        QDoubleSpinBox* box = m().symopPhase[r];
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QLatin1String(text));
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(box->value(), QString::fromLatin1(text).toDouble());
    };
    std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> generators;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        for (int i = 0; i < 6; ++i) {
            QComboBox* box = (*columns[i])[r + 1];
            const int found = box->findText(QLatin1String(t.rows[r].texts[std::size_t(i)]));
            ASSERT_GE(found, 0) << t.rows[r].texts[std::size_t(i)];
            box->setCurrentIndex(found);
        }
        keyPhase(r + 1, t.rows[r].phase);
        const Symmetry_operator o(QStringList{t.rows[r].texts[0], t.rows[r].texts[1], t.rows[r].texts[2]},
                                  QStringLiteral("xyz"));
        generators.emplace_back(o.rotation, o.translation);
    }
    QCoreApplication::processEvents();
    // the local frame and the tensors the site allows
    const double* c = t.cell;
    const double cx = std::cos(c[4] * deg),
                 cy = (std::cos(c[3] * deg) - std::cos(c[4] * deg) * std::cos(c[5] * deg)) / std::sin(c[5] * deg);
    Eigen::Matrix3d A;
    A.col(0) = c[0] * Eigen::Vector3d(1, 0, 0);
    A.col(1) = c[1] * Eigen::Vector3d(std::cos(c[5] * deg), std::sin(c[5] * deg), 0);
    A.col(2) = c[2] * Eigen::Vector3d(cx, cy, std::sqrt(1 - cx * cx - cy * cy));
    const Eigen::Matrix3d B = A.inverse().transpose(); // columns a*, b*, c*
    Eigen::Matrix3d F;
    F.col(0) = B.col(0).normalized();
    F.col(2) = A.col(2).normalized();
    F.col(1) = F.col(2).cross(F.col(0));
    const Eigen::Matrix3d toLocal = F.transpose() * A;
    Eigen::Matrix<double, 6, 6> P = Eigen::Matrix<double, 6, 6>::Zero();
    int keeping = 0;
    for (const auto& [R, tr] : generatedGroup(generators)) {
        const Eigen::Vector3d d = R * t.site + tr - t.site;
        if ((A * (d - d.array().round().matrix())).norm() > 1e-6) continue;
        P += onComponents(toLocal * R * toLocal.inverse());
        ++keeping;
    }
    P /= keeping;
    const int allowed = int(std::lround(P.trace())); // P is a projection: its trace is its rank
    // the cells: as many free as the site allows, none marked
    int free = 0;
    for (int k = 0; k < 6; ++k) {
        free += m().spinRows.enabled(0, k) ? 1 : 0;
        EXPECT_FALSE(m().spinRows.marked(0, k)) << k;
    }
    EXPECT_EQ(free, allowed);
    // what a person types into the free cells lies in that space
    const double values[6] = {1.25, 0.75, 2.5, 0.4, -0.3, 0.2};
    for (int k = 0; k < 6; ++k)
        if (m().spinRows.enabled(0, k)) typeValue(0, k, values[k]);
    Eigen::Matrix<double, 6, 1> v;
    for (int k = 0; k < 6; ++k)
        v[k] = m().spinRows.value(0, k);
    EXPECT_LT((P * v - v).cwiseAbs().maxCoeff(), 1e-9) << v.transpose() << "\n" << (P * v).transpose();
    // another phase keyed into the first row: the same cells are free, the same values held
    std::array<bool, 6> before{};
    for (int k = 0; k < 6; ++k)
        before[std::size_t(k)] = m().spinRows.enabled(0, k);
    keyPhase(1, t.retyped);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(m().spinRows.enabled(0, k), before[std::size_t(k)]) << k;
        EXPECT_DOUBLE_EQ(m().spinRows.value(0, k), v[k]) << k;
        EXPECT_FALSE(m().spinRows.marked(0, k)) << k;
    }
    // Apply keeps the tensor as typed, without a word
    const QStringList said = w.apply();
    EXPECT_TRUE(said.filter(QStringLiteral("local susceptibility")).isEmpty()) << said.join('\n').toStdString();
    const Eigen::Matrix3d& held = site(0).localChi;
    const double model[6] = {held(0, 0), held(1, 1), held(2, 2), held(0, 1), held(0, 2), held(1, 2)};
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(model[k], v[k], 1e-12) << k;
}

const LockCase lockCases[] = {
    {"FourFoldAlongCPhaseQuarter", {4, 4, 4, 90, 90, 90}, {0, 0, 0.25}, {0, 0, 0},
     {{{"-y", "x", "z", "-v", "u", "w"}, "0.25"}}, "0.75"},
    {"ThreeFoldAlongCHexagonalPhaseThird", {5, 5, 6, 90, 90, 120}, {1.0 / 3, 1.0 / 3, 0}, {0, 0, 0.1},
     {{{"-y", "x-y", "z", "-v", "u-v", "w"}, "0.333"}}, "-0.333"},
    {"TwoFoldAlong110HexagonalPhaseHalf", {5, 5, 6, 90, 90, 120}, {0, 0, 0.5}, {0.2, 0.2, 0},
     {{{"y", "x", "-z", "v", "u", "-w"}, "0.5"}}, "0"},
    {"ThreeFoldAlong111RhombohedralAxesPhaseThird", {5, 5, 5, 70, 70, 70}, {1.0 / 3, 1.0 / 3, 1.0 / 3},
     {0.1, 0.1, 0.1}, {{{"z", "x", "y", "w", "u", "v"}, "0.333"}}, "0.667"},
    {"TwoFoldAlongBMonoclinicPhaseHalf", {5, 6, 7, 90, 100, 90}, {0, 0, 0.5}, {0, 0.3, 0},
     {{{"-x", "y", "-z", "-u", "v", "-w"}, "0.5"}}, "0.25"},
    {"InversionAndTwoFoldAlongCPhaseHalf", {4, 4, 5, 90, 90, 90}, {0, 0, 0.5}, {0, 0, 0},
     {{{"-x", "-y", "-z", "u", "v", "w"}, "0.5"}, {{"-x", "-y", "z", "-u", "-v", "w"}, "0.5"}}, "-0.5"},
};

INSTANTIATE_TEST_SUITE_P(Sites, SpinsAtK, ::testing::ValuesIn(lockCases),
                         [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// A moment typed a little off the direction its site allows (a 2-fold along [110] of the table keeps only
// m_x = m_y, m_z = 0) is projected on Apply onto (m_x + m_y)/2 along [110]; the cells show the change
// (1.002 becomes 1.001), so the word names the moment before and after, however small the change.
TEST_F(Spins, AMomentTypedSlightlyOffItsSiteIsNamedBeforeAndAfterOnApply)
{
    w.typeGroup(QStringLiteral("P1"));
    w.typeCell(4, 4, 4, 90, 90, 90);
    w.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.1, 0.1, 0)}});
    w.apply();
    typeTable({{"y", "x", "-z", "v", "u", "-w"}});
    ASSERT_FALSE(m().spinRows.enabled(0, 2));
    typeValue(0, 0, 1);
    typeValue(0, 1, 1.002);
    const QStringList said = w.apply();
    EXPECT_EQ(said.filter(QStringLiteral("site 1 (MFE3): its moment (1, 1.002, 0) breaks the magnetic symmetry of "
                                         "its site (2 operations keep it) and is projected onto the directions the "
                                         "site allows: (1.001, 1.001, 0)"))
                  .size(),
              1)
        << said.join('\n').toStdString();
    EXPECT_TRUE(site(0).momentReal.isApprox(Eigen::Vector3d(1.001, 1.001, 0), 1e-12)) << site(0).momentReal;
    EXPECT_NEAR(m().spinRows.value(0, 0), 1.001, 1e-12);
    EXPECT_NEAR(m().spinRows.value(0, 1), 1.001, 1e-12);
    EXPECT_TRUE(w.apply().filter(QStringLiteral("breaks the magnetic symmetry")).isEmpty());
}

// A moment beyond what a person types (a file's, a fit's) crosses a conversion whole, both ways: its box
// widens to hold it.
TEST_F(Spins, AConversionKeepsAMomentBeyondTheTypedRange)
{
    cubicPhase({QStringLiteral("MFE3")});
    const MagMode& phase = *m().phases[0];
    const double modulus = std::sqrt(150.0 * 150.0 + 120.0 * 120.0 + 0.25);
    const spincalc::RowSetting polar =
        spincalc::convertedRow(phase, spincalc::Conversion::ToSpherical, {150, -120, 0.5, 0, 0, 0, 12.5}, nullptr);
    EXPECT_NEAR(polar[0].value, modulus, 1e-9);
    EXPECT_GE(polar[0].hi, polar[0].value);
    const spincalc::RowSetting back = spincalc::convertedRow(
        phase, spincalc::Conversion::ToCartesian,
        {polar[0].value, polar[1].value, polar[2].value, polar[3].value, polar[4].value, polar[5].value, 12.5},
        nullptr);
    const double expected[3] = {150, -120, 0.5};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(back[std::size_t(c)].value, expected[c], 1e-9) << c;
        EXPECT_LE(back[std::size_t(c)].lo, back[std::size_t(c)].value) << c;
        EXPECT_GE(back[std::size_t(c)].hi, back[std::size_t(c)].value) << c;
    }
}

TEST(SpinCalc, SusceptibilityTies)
{
    const double r3 = std::sqrt(3.0);
    struct Case
    {
        int code, changed;
        spincalc::Chi expected;
    };
    const spincalc::Chi x = {1, 3, 5, 7, 11, 13};
    const std::vector<Case> cases = {
        {5, 0, {1, 1, 5, 7, 11, 13}},
        {16, 0, {1, 1, 5, 7, 11, 13}},
        {14, 0, {1, 3, 5, r3, 11, 13}},
        {17, 0, {1, 1, 1, 7, 11, 13}},
        {18, 0, {1, 1, 1, 7, 11, 13}},
        {9, 1, {1, 3, 3, 7, 11, 13}},
        {15, 1, {1, 3, 5, r3, 11, 13}},
        {6, 5, {1, 3, 5, 7, 13, 13}},
        {7, 5, {1, 3, 5, 7, -13, 13}},
        {15, 5, {1, 3, 5, 7, 13 / r3, 13}},
        {10, 4, {1, 3, 5, 11, 11, 13}},
        {11, 4, {1, 3, 5, -11, 11, 13}},
        {13, 4, {1, 3, 5, 7, 11, -11 / r3}},
        {18, 3, {1, 3, 5, 7, 7, 7}},
        {17, 1, x},
        /* a tied box changes nothing */ {0, 0, x},
        {4, 0, x},
        {13, 5, x},
    };
    for (const Case& c : cases) {
        const spincalc::Chi got = spincalc::tieChi(c.code, c.changed, x);
        for (std::size_t k = 0; k < 6; ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1e-12)
                << "code " << c.code << " changed " << c.changed << " k " << k;
        // a second pass over the tied values changes nothing further
        EXPECT_EQ(spincalc::tieChi(c.code, c.changed, got), got) << c.code;
    }
}

// The locks of a site are the tensors its rotations (in the local frame) leave unchanged: the named pattern
// where it describes exactly them (the 4-fold along c, code 8: chi11 free, chi22 following), the
// restriction's own free cells otherwise (a 2-fold along [110] of a hexagonal cell, 30 degrees off the local
// y axis, which the crystal-axis code names as along [110] of a square cell). Whatever a person types into
// the free cells, the tied ones make a tensor those rotations keep.
TEST(SpinCalc, LocksAreTheTensorsTheSitesRotationsKeep)
{
    const double r3 = std::sqrt(3.0);
    Eigen::Matrix3d fourFold, twoFold;
    fourFold << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    // the 2-fold about the unit vector at 60 degrees from the local y axis toward -x, in the xy plane
    const Eigen::Vector3d n(-r3 / 2, 0.5, 0);
    twoFold = 2 * n * n.transpose() - Eigen::Matrix3d::Identity();
    const struct
    {
        int code;
        Eigen::Matrix3d rotation;
        int free;
        bool pattern;
    } cases[] = {{8, fourFold, 2, true}, {7, twoFold, 4, false}, {6, twoFold, 4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const TensorRestriction allowed = TensorRestriction::invariantUnder({c.rotation});
        const spincalc::ChiLocks locks = spincalc::chiLocks(c.code, allowed);
        int free = 0;
        for (int k = 0; k < 6; ++k)
            free += locks.free[std::size_t(k)] ? 1 : 0;
        EXPECT_EQ(free, c.free);
        if (c.pattern) {
            EXPECT_TRUE(locks.free[0] && !locks.free[1] && locks.free[2]);
        }
        // typed cell by cell into the free cells, as a person types them
        const spincalc::Chi typed = {1.5, 0.5, 2.5, 0.3, -0.4, 0.7};
        spincalc::Chi chi{};
        for (int k = 0; k < 6; ++k) {
            if (!locks.free[std::size_t(k)]) continue;
            chi[std::size_t(k)] = typed[std::size_t(k)];
            chi = spincalc::tiedChi(locks, k, chi);
        }
        Eigen::Matrix3d T;
        T << chi[0], chi[3], chi[4], chi[3], chi[1], chi[5], chi[4], chi[5], chi[2];
        EXPECT_LT((c.rotation * T * c.rotation.transpose() - T).cwiseAbs().maxCoeff(), 1e-12) << T;
    }
}

// ---- irrep menus of the moment boxes

class IrrepMenus : public Spins
{
protected:
    // The menu a right click on value c of spin row r opens, or null.
    QMenu* menuOf(int r, int c)
    {
        QTableWidgetItem* item = table()->item(r, c + 1);
        if (!item) return nullptr;
        const auto before = table()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        emit table()->customContextMenuRequested(table()->visualItemRect(item).center());
        for (QMenu* menu : table()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            if (!before.contains(menu)) return menu;
        return nullptr;
    }
};

// Two phases with as many moment rows: showing one must not hand it the other's irrep of each component.
TEST_F(IrrepMenus, EachPhaseKeepsItsOwnAssignmentAcrossPhaseSwitches)
{
    cubicPhase({"MFE3", "MFE3", "MFE3"});
    w.count("irrepnum")->setValue(2);
    QPointer<QMenu> menu = menuOf(2, 4);
    ASSERT_TRUE(menu);
    menu->actions()[1]->trigger();
    delete menu;
    w.apply();
    ASSERT_EQ(w.phase().irrepOfComponent(2, 4), 1);

    // "Duplicate current phase" of the "Phase:" label's menu.
    auto* label = m().findChild<QWidget*>("mode_label");
    ASSERT_TRUE(label);
    m().mode_label_customContextMenuRequested(QPoint(2, 2));
    QAction* duplicate = nullptr;
    for (QMenu* pm : label->findChildren<QMenu*>())
        for (QAction* a : pm->actions())
            if (a->text() == QLatin1String("Duplicate current phase")) duplicate = a;
    ASSERT_TRUE(duplicate);
    texts(boxesShownBy([duplicate] { duplicate->trigger(); }));
    ASSERT_EQ(m().phases.size(), 2u);
    texts(boxesShownBy([this] { m().setCurrentPhase(1); }));
    menu = menuOf(2, 4);
    ASSERT_TRUE(menu);
    menu->actions()[0]->trigger(); // phase 2: back to irrep 1
    delete menu;
    texts(boxesShownBy([this] { w.apply(); }));
    ASSERT_EQ(m().phases[1]->irrepOfComponent(2, 4), 0);

    texts(boxesShownBy([this] { m().setCurrentPhase(0); }));
    EXPECT_EQ(m().phases[0]->irrepOfComponent(2, 4), 1);
    EXPECT_EQ(m().componentIrreps(2, 4), 1);
    texts(boxesShownBy([this] { m().setCurrentPhase(1); }));
    EXPECT_EQ(m().phases[1]->irrepOfComponent(2, 4), 0);
    EXPECT_EQ(m().componentIrreps(2, 4), 0);
}

TEST_F(IrrepMenus, ANewRowIsInIrrep1AndTheSecondIrrepIsChosenPerComponent)
{
    cubicPhase({"MFE3", "MFE3", "MFE3"});
    for (int c = 0; c < 6; ++c) {
        QPointer<QMenu> menu = menuOf(0, c);
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("irrep 1"));
        EXPECT_TRUE(menu->actions()[0]->isChecked());
        delete menu;
    }
    EXPECT_FALSE(menuOf(0, 6)); // the phase has none
    EXPECT_FALSE(menuOf(0, -1)); // nor the label

    w.count("irrepnum")->setValue(2);
    QPointer<QMenu> menu = menuOf(2, 4);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    menu->actions()[1]->trigger();
    EXPECT_EQ(m().componentIrreps(2, 4), 1);
    EXPECT_EQ(m().componentIrreps.sum(), 1);
    delete menu;
    menu = menuOf(2, 4);
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    delete menu;
    w.apply();
    EXPECT_EQ(w.phase().irrepOfComponent(2, 4), 1); // the apply copies the assignment into the phase

    // one irrep again: the left-over assignment shows "irrep 1" unticked, and choosing it resets it
    w.count("irrepnum")->setValue(1);
    menu = menuOf(2, 4);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    menu->actions()[0]->trigger();
    EXPECT_EQ(m().componentIrreps(2, 4), 0);
    delete menu;
}

} // namespace
