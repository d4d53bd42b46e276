// "set moments parallel" from the menu of the vertical-axis label, driven as a person would: the moments
// typed into the spin table turned along the vertical sample axis and the operator table reset to the
// group's generators, as one edit of the document; refused by the cell budget, nothing changes; off, with
// the reason in its tip, for a phase without magnetic sites.
#include "structure_fixture.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/magmode_budget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

constexpr double a = 4, b = 5, c = 7;

class MomentsParallel : public ::testing::Test
{
protected:
    ~MomentsParallel() override { cellbudget::overrideLimit(0); }
    MainWindowUnderTest& m() { return w->window(); }
    QTableWidget* spinTable() { return m().findChild<QTableWidget*>(QStringLiteral("spinTable")); }
    // An orthorhombic Pmmm phase (unit axes along x, y, z) with one magnetic site on a general position.
    void orthorhombicPhase()
    {
        leaveSession(w);
        w = std::make_unique<StructureWindow>();
        w->typeGroup(QStringLiteral("Pmmm"));
        w->typeCell(a, b, c, 90, 90, 90);
        w->typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.1, 0.2, 0.3)}});
        ASSERT_TRUE(w->apply().isEmpty());
    }
    // Chooses `text` in the menu of `widget` that a right click on `clicked` (the widget itself, or the
    // viewport of a scrolling one) opens; the boxes shown, answered as they open.
    std::vector<ShownBox> choose(QWidget* widget, const QString& text, QWidget* clicked = nullptr)
    {
        if (!clicked) clicked = widget;
        const auto before = widget->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), clicked->mapToGlobal(QPoint(3, 3)));
        QApplication::sendEvent(clicked, &event);
        QPointer<QMenu> menu;
        for (QMenu* candidate : widget->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            if (!before.contains(candidate)) menu = candidate;
        EXPECT_TRUE(menu) << text.toStdString();
        if (!menu) return {};
        QAction* entry = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == text) entry = action;
        EXPECT_TRUE(entry && entry->isEnabled()) << text.toStdString();
        if (!entry || !entry->isEnabled()) return {};
        menu->hide(); // as a chosen entry closes its menu: a box it shows is not the menu's
        const std::vector<ShownBox> shown = boxesAnsweredWhenShown([entry] { entry->trigger(); });
        if (menu) menu->close();
        return shown;
    }
    void typeSpinRow(const std::vector<double>& values)
    {
        for (std::size_t col = 0; col < values.size(); ++col)
            ASSERT_TRUE(typeIntoCell(spinTable(), 0, int(col) + 1, QString::number(values[col])));
    }
    std::unique_ptr<StructureWindow> w;
};

// Each case types a moment into the spin row and a turned moment part into the operator table, then asks
// for the moments parallel to the vertical axis (1 0 2) in reciprocal components, typed into its boxes.
// Taken, the model holds the typed length 5 along the Cartesian vertical (1/a, 0, 2/c), in the site and
// in every magnetic cell atom, without imaginary part; the operator rows are the generators with the
// identity moment part; the document is marked and the windows are told once; the form shows the model.
// Refused by the cell budget, the model, the form and the mark stay, and one box says why.
TEST_F(MomentsParallel, TheLabelMenuCommandIsOneEditOfTheDocument)
{
    struct Case
    {
        const char* name;
        bool spherical;
        std::vector<double> typed; // the spin row, in the case's representation
        std::size_t budget;        // cell atoms allowed (0: the usual limit)
    };
    const Case cases[] = {
        {"Cartesian moments", false, {3, 0, 4, 0.5, 0, 0}, 0},
        {"spherical moments", true, {5, 30, 40, 0.5, 0, 0}, 0},
        {"past the cell budget", false, {3, 0, 4, 0.5, 0, 0}, 8},
    };
    const Eigen::Vector3d vertical(1, 0, 2);
    const Eigen::Vector3d along = Eigen::Vector3d(1 / a, 0, 2 / c).normalized();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        orthorhombicPhase();
        if (k.spherical) {
            QHeaderView* header = spinTable()->horizontalHeader();
            const std::vector<ShownBox> converted =
                choose(header, QStringLiteral("convert to spherical coordinates"), header->viewport());
            ASSERT_TRUE(texts(converted).isEmpty());
            ASSERT_TRUE(w->phase().sphericalCoordinates);
        }
        typeSpinRow(k.typed);
        // A second operation, the identity with the moment reversed, beside the table's identity.
        w->count("symopnum")->setValue(2);
        ASSERT_EQ(m().symopU.size(), 2u);
        m().symopU[1]->setCurrentText(QStringLiteral("-u"));
        const char* boxes[] = {"vert_x", "vert_y", "vert_z"};
        for (int i = 0; i < 3; ++i)
            w->number(boxes[i])->setValue(vertical[i]);

        const Eigen::Vector3d momentBefore = w->phase().sites[0]->momentReal;
        const std::vector<Eigen::Matrix3d> momentPartsBefore = w->phase().operatorMomentMatrices;
        const std::vector<double> rowBefore = m().spinRows.values(0);
        const int operatorsBefore = w->count("symopnum")->value();
        m().modified = false;
        std::vector<ModelChange> told;
        const QMetaObject::Connection heard =
            QObject::connect(&m().project.notifier(), &ModelNotifier::changed,
                             [&told](const ModelChange& t) { told.push_back(t); });
        cellbudget::overrideLimit(k.budget);
        const QStringList said = texts(choose(m().findChild<QLabel*>(QStringLiteral("label_14")),
                                              QStringLiteral("set moments parallel")));
        cellbudget::overrideLimit(0);
        QObject::disconnect(heard);

        const MagMode& phase = w->phase();
        if (k.budget > 0) {
            ASSERT_EQ(said.size(), 1) << said.join('|').toStdString();
            EXPECT_TRUE(said[0].contains(QStringLiteral("not built"))) << said[0].toStdString();
            EXPECT_EQ(phase.sites[0]->momentReal, momentBefore);
            EXPECT_EQ(phase.operatorMomentMatrices, momentPartsBefore);
            EXPECT_EQ(m().spinRows.values(0), rowBefore);
            EXPECT_EQ(m().symopU[1]->currentText(), QStringLiteral("-u"));
            EXPECT_EQ(w->count("symopnum")->value(), operatorsBefore);
            EXPECT_FALSE(m().modified);
            EXPECT_TRUE(told.empty());
            continue;
        }
        EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
        const AtomInfo& site = *phase.sites[0];
        EXPECT_NEAR(site.momentReal.norm(), 5, 1e-9);
        EXPECT_TRUE(site.momentReal.normalized().isApprox(along, 1e-9)) << site.momentReal.transpose();
        EXPECT_TRUE(site.momentImag.isZero(1e-12)) << site.momentImag.transpose();
        ASSERT_FALSE(phase.magneticCellAtoms.empty());
        ASSERT_EQ(phase.magneticCellAtoms[0].size(), 8u);
        for (const AtomInfo* atom : phase.magneticCellAtoms[0]) {
            EXPECT_TRUE(atom->moment.real().isApprox(5 * along, 1e-9)) << atom->moment.real().transpose();
            EXPECT_TRUE(atom->moment.imag().isZero(1e-9)) << atom->moment.imag().transpose();
        }
        EXPECT_EQ(phase.numberOfIrreps, 1);
        EXPECT_EQ(phase.numberOfOperators, w->count("symopnum")->value());
        for (const Eigen::Matrix3d& part : phase.operatorMomentMatrices)
            EXPECT_EQ(part, Eigen::Matrix3d::Identity());
        EXPECT_TRUE(m().project.verticalSampleAxis().isApprox(vertical));
        EXPECT_TRUE(m().modified);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_TRUE(told[0].touchesPhase(0));
        // The form shows the model: the row in the phase's representation, the moment part unturned.
        const Eigen::Vector3d shown = k.spherical ? phase.xyz2sph(site.momentReal) : site.momentReal;
        const std::vector<double> row = m().spinRows.values(0);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(row[std::size_t(i)], shown[i], 1e-9) << i;
        for (int i = 3; i < 6; ++i)
            EXPECT_EQ(row[std::size_t(i)], 0.0) << i;
        EXPECT_EQ(m().symopU[1]->currentText(), QStringLiteral("u"));
    }
    leaveSession(w);
}

// A phase without magnetic sites: the entry is there but off, and its tip says what it waits for.
TEST_F(MomentsParallel, WithoutMagneticSitesTheEntrySaysWhatItWaitsFor)
{
    w = std::make_unique<StructureWindow>();
    w->typeBccIron();
    ASSERT_TRUE(w->apply().isEmpty());
    auto* label = m().findChild<QLabel*>(QStringLiteral("label_14"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), label->mapToGlobal(QPoint(3, 3)));
    QApplication::sendEvent(label, &event);
    const QList<QMenu*> menus = label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(menus.size(), 1);
    ASSERT_EQ(menus[0]->actions().size(), 1);
    const QAction* entry = menus[0]->actions()[0];
    EXPECT_FALSE(entry->isEnabled());
    EXPECT_EQ(entry->toolTip(),
              QStringLiteral("set moments parallel (needs magnetic sites in the shown phase)"));
    EXPECT_TRUE(menus[0]->toolTipsVisible());
    menus[0]->close();
    leaveSession(w);
}

} // namespace
