// The menus of the cell and propagation-vector labels: the cell or q of the shown phase to and from the
// copies the stored powder patterns keep, driven by right click and menu entry.
#include "failing_allocator.h"
#include "structure_fixture.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "widget_test_support.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

class CellTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
    }
    QDoubleSpinBox* box(const char* name) { return window->findChild<QDoubleSpinBox*>(name); }
    QLabel* label(const char* name) { return window->findChild<QLabel*>(name); }

    // A pattern whose phase-k copies of the cell and q are given.
    void addPattern(const std::vector<double>& cell, const std::vector<double>& q)
    {
        auto* p = new PowderPattern(5, 100, 0.1);
        std::vector<double>* lists[9] = {&p->a, &p->b, &p->c, &p->alpha, &p->beta, &p->gamma, &p->qx, &p->qy, &p->qz};
        for (int i = 0; i < 9; ++i)
            lists[i]->assign(window->phases.size(), i < 6 ? cell[std::size_t(i)] : q[std::size_t(i - 6)]);
        window->powderPatterns.push_back(p);
    }

    // Right click on the label; the submenus of the menu that opens, "to" first.
    std::vector<QMenu*> rightClick(QLabel* l)
    {
        for (QMenu* old : l->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            delete old;
        emit l->customContextMenuRequested(QPoint(3, 3));
        std::vector<QMenu*> subs;
        for (QMenu* m : l->findChildren<QMenu*>())
            if (m->parent() != l) subs.push_back(m);
        return subs;
    }
    static QAction* entry(QMenu* sub, const QString& text)
    {
        for (QAction* a : sub->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    std::unique_ptr<MainWindowUnderTest> window;
};

TEST_F(CellTransfer, LabelsOfferCustomMenus)
{
    EXPECT_EQ(label("label_cell")->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(label("label_q")->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(CellTransfer, WithoutPatternsBothSubmenusAreThereButDisabled)
{
    for (const char* name : {"label_cell", "label_q"}) {
        const std::vector<QMenu*> subs = rightClick(label(name));
        ASSERT_EQ(subs.size(), 2u) << name;
        const QString kind = QString::fromLatin1(name) == QLatin1String("label_cell") ? "cell" : "q";
        EXPECT_EQ(subs[0]->title(), "transfer " + kind + " to powder model");
        EXPECT_EQ(subs[1]->title(), "transfer " + kind + " from powder model");
        for (QMenu* s : subs) {
            EXPECT_FALSE(s->isEnabled());
            EXPECT_TRUE(s->actions().isEmpty());
            EXPECT_EQ(s->menuAction()->toolTip(), s->title() + " (needs a stored powder pattern)");
        }
    }
}

TEST_F(CellTransfer, QIsOfferedOnlyForAMagneticPhase)
{
    addPattern({5, 5, 5, 90, 90, 90}, {0, 0, 0.5});
    addPattern({6, 6, 6, 90, 90, 90}, {0.5, 0, 0});
    std::vector<QMenu*> cell = rightClick(label("label_cell")), q = rightClick(label("label_q"));
    ASSERT_EQ(cell.size(), 2u);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_TRUE(cell[0]->isEnabled());
    EXPECT_TRUE(entry(cell[0], "pattern 1") && entry(cell[0], "pattern 2"));
    EXPECT_FALSE(q[0]->isEnabled());
    EXPECT_FALSE(q[1]->isEnabled());
    EXPECT_TRUE(q[0]->menuAction()->toolTip().endsWith(" (needs magnetic sites in the shown phase)"));
    window->phases[0]->magneticSites = {0};
    q = rightClick(label("label_q"));
    EXPECT_TRUE(q[1]->isEnabled());
    EXPECT_EQ(q[1]->menuAction()->toolTip(), q[1]->title());
    EXPECT_TRUE(entry(q[1], "pattern 2"));
}

TEST_F(CellTransfer, CellToTheSecondPatternChangesOnlyItsCopy)
{
    addPattern({5, 5, 5, 90, 90, 90}, {0, 0, 0});
    addPattern({6, 6, 6, 90, 90, 90}, {0, 0, 0});
    box("cell_a")->setValue(3.1);
    box("cell_b")->setValue(3.2);
    box("cell_c")->setValue(7.3);
    box("cell_alpha")->setValue(91);
    box("cell_beta")->setValue(92);
    box("cell_gamma")->setValue(93);
    const double stored = window->phases[0]->a;
    QAction* to2 = entry(rightClick(label("label_cell"))[0], "pattern 2");
    ASSERT_TRUE(to2);
    to2->trigger();
    const PowderPattern& first = *window->powderPatterns[0];
    const PowderPattern& second = *window->powderPatterns[1];
    EXPECT_EQ(second.a[0], 3.1);
    EXPECT_EQ(second.b[0], 3.2);
    EXPECT_EQ(second.c[0], 7.3);
    EXPECT_EQ(second.alpha[0], 91);
    EXPECT_EQ(second.beta[0], 92);
    EXPECT_EQ(second.gamma[0], 93);
    EXPECT_EQ(first.a[0], 5);
    EXPECT_EQ(window->phases[0]->a, stored); // the phase stays as it is
}

TEST_F(CellTransfer, QToAPatternIsThePhasesStoredVector)
{
    addPattern({5, 5, 5, 90, 90, 90}, {0, 0, 0});
    window->phases[0]->magneticSites = {0};
    window->phases[0]->propagationVector = Eigen::Vector3d(0.5, 0, 0.25);
    box("kx")->setValue(0.1); // typed, not applied
    entry(rightClick(label("label_q"))[0], "pattern 1")->trigger();
    const PowderPattern& p = *window->powderPatterns[0];
    EXPECT_EQ(p.qx[0], 0.5);
    EXPECT_EQ(p.qy[0], 0);
    EXPECT_EQ(p.qz[0], 0.25);
}

TEST_F(CellTransfer, FromAPatternFillsTheInputs)
{
    addPattern({5.5, 6.5, 7.5, 80, 85, 95}, {0.25, 0.5, 0});
    window->phases[0]->magneticSites = {0};
    // The transfer ends in the apply step, which refuses this model without atoms (the inputs stay filled).
    QAction* cell = entry(rightClick(label("label_cell"))[1], "pattern 1");
    boxesShownBy([&] { cell->trigger(); });
    EXPECT_EQ(box("cell_a")->value(), 5.5);
    EXPECT_EQ(box("cell_b")->value(), 6.5);
    EXPECT_EQ(box("cell_c")->value(), 7.5);
    EXPECT_EQ(box("cell_alpha")->value(), 80);
    EXPECT_EQ(box("cell_beta")->value(), 85);
    EXPECT_EQ(box("cell_gamma")->value(), 95);
    QAction* q = entry(rightClick(label("label_q"))[1], "pattern 1");
    boxesShownBy([&] { q->trigger(); });
    EXPECT_EQ(box("kx")->value(), 0.25);
    EXPECT_EQ(box("ky")->value(), 0.5);
    EXPECT_EQ(box("kz")->value(), 0);
}

TEST_F(CellTransfer, APatternWithoutTheShownPhaseIsRefused)
{
    addPattern({5, 5, 5, 90, 90, 90}, {0, 0, 0});
    window->powderPatterns[0]->a.clear();
    box("cell_a")->setValue(4);
    QAction* from = entry(rightClick(label("label_cell"))[1], "pattern 1");
    ASSERT_TRUE(from);
    const std::vector<ShownBox> boxes = boxesShownBy([&] { from->trigger(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_EQ(box("cell_a")->value(), 4);
}

// The cell of a pattern into a phase of many cell atoms with every allocation of the transfer at least as
// large as the phase's list of them failed in turn (the backup, the cells built again, the panels and the
// scene): each failure says so once, and one that says "nothing was changed" leaves the phase, its cells,
// the panels and the mark as they were. Then the transfer works.
TEST_F(CellTransfer, ATransferThatRunsOutOfMemoryAnywhereSaysWhatItLeft)
{
    StructureWindow s;
    MainWindowUnderTest& m = s.window();
    m.settings.checkspecial = false; // general positions: nothing special to ask about
    s.typeGroup(QStringLiteral("Fm-3m"));
    s.typeCell(8, 8, 8, 90, 90, 90);
    s.typeSites({{QStringLiteral("O"), {0.11, 0.23, 0.37}}, {QStringLiteral("NI"), {0.07, 0.19, 0.31}}});
    const QStringList applied = s.apply();
    ASSERT_TRUE(applied.isEmpty()) << applied.join('|').toStdString();
    const std::size_t cellAtoms = m.phases[0]->cellAtoms.size();
    ASSERT_GT(cellAtoms, 200u);
    auto* pattern = new PowderPattern(5, 100, 0.1);
    for (std::vector<double>* list : {&pattern->a, &pattern->b, &pattern->c})
        list->assign(1, 8.25);
    for (std::vector<double>* list : {&pattern->alpha, &pattern->beta, &pattern->gamma})
        list->assign(1, 90);
    for (std::vector<double>* list : {&pattern->qx, &pattern->qy, &pattern->qz})
        list->assign(1, 0);
    m.powderPatterns.push_back(pattern);
    m.modified = false;
    QLabel* cellLabel = m.findChild<QLabel*>(QStringLiteral("label_cell"));
    const std::size_t bytes = sizeof(void*) * cellAtoms;
    int undone = 0;
    for (int served = 0;; ++served) {
        SCOPED_TRACE(served);
        ASSERT_LT(served, 200) << "the transfer makes no end of large requests";
        QAction* from = entry(rightClick(cellLabel)[1], QStringLiteral("pattern 1"));
        ASSERT_TRUE(from);
        std::vector<ShownBox> boxes;
        bool failed = false;
        {
            FailingAllocation failing(bytes, FailingAllocation::Match::AtLeast, served);
            boxes = boxesShownBy([&] { from->trigger(); });
            failed = failing.failed();
        }
        if (!failed) {
            EXPECT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
            break;
        }
        // Done, and its scene drawn once the view let its old arrays go, or said not drawn: the last.
        if (boxes.empty() || boxes[0].text.contains(QLatin1String("draw the structure"))) break;
        ASSERT_EQ(boxes.size(), 1u) << texts(boxes).join('|').toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String("not enough memory"))) << boxes[0].text.toStdString();
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String("nothing was changed"))) << boxes[0].text.toStdString();
        ++undone;
        EXPECT_EQ(m.phases[0]->a, 8);
        EXPECT_EQ(m.phases[0]->cellAtoms.size(), cellAtoms);
        EXPECT_EQ(s.number("cell_a")->value(), 8);
        EXPECT_FALSE(m.modified);
    }
    EXPECT_GT(undone, 0);
    EXPECT_EQ(m.phases[0]->a, 8.25);
    EXPECT_EQ(m.phases[0]->cellAtoms.size(), cellAtoms);
    EXPECT_EQ(s.number("cell_a")->value(), 8.25);
    EXPECT_TRUE(m.modified);
}

} // namespace
