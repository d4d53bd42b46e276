// The irreducible-representations window's road through the main window: its menu entry opens one window
// at a time (a second request raises it), closing it by its title bar or Esc forgets it, and the next
// request opens a new one; a transfer into an opened sample file that runs out of memory says so once and
// keeps the model and the file's state. The window itself is tested on a document's host
// (irreps_window_test.cpp).

#include "tools/irreps/irreps_window.h"

#include "failing_allocator.h"
#include "irreps_test_phases.h"
#include "irreps_transfer_menu.h"
#include "message_boxes.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "widget_test_support.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class IrrepsWindowRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        window->show();
    }
    Irreps_window* open()
    {
        window->findChild<QAction*>(QStringLiteral("actionIrreps"))->trigger();
        return window->irrepsWindow;
    }
    std::unique_ptr<MainWindowUnderTest> window;
};

// What a refused transfer leaves as it was: the phases, their sites and moments, both cells, the file.
struct Held
{
    std::size_t phases = 0;
    std::vector<std::string> labels;
    std::vector<Eigen::Vector3d> positions, moments;
    std::vector<int> magneticSites;
    bool irreps = false;
    std::vector<Eigen::Vector3d> cell;
    std::vector<Eigen::Vector3cd> magneticCell;
    QString fileName;
    bool modified = false;

    static Held of(MainWindowUnderTest& m)
    {
        Held h;
        h.phases = m.phases.size();
        const MagMode& p = *m.phases.front();
        for (const AtomInfo* s : p.sites) {
            h.labels.push_back(s->label);
            h.positions.push_back(s->position);
            h.moments.push_back(s->momentReal);
        }
        h.magneticSites = p.magneticSites;
        h.irreps = p.useIrrepsBasisVectors;
        for (const AtomInfo* a : p.cellAtoms)
            h.cell.push_back(a->position);
        for (const std::vector<AtomInfo*>& atoms : p.magneticCellAtoms)
            for (const AtomInfo* a : atoms)
                h.magneticCell.push_back(a->moment);
        h.fileName = m.sampleFileName;
        h.modified = m.modified;
        return h;
    }
    void expectSame(const Held& now) const
    {
        EXPECT_EQ(now.phases, phases);
        EXPECT_EQ(now.labels, labels);
        EXPECT_EQ(now.positions, positions);
        EXPECT_EQ(now.moments, moments);
        EXPECT_EQ(now.magneticSites, magneticSites);
        EXPECT_EQ(now.irreps, irreps);
        EXPECT_EQ(now.cell, cell);
        EXPECT_EQ(now.magneticCell, magneticCell);
        EXPECT_EQ(now.fileName, fileName);
        EXPECT_EQ(now.modified, modified);
    }
};

// The texts of the boxes shown while `run` runs, each answered when shown.
QStringList textsShownBy(const std::function<void()>& run)
{
    QStringList out;
    for (const ShownBox& box : boxesAnsweredWhenShown(run))
        out << box.shown();
    return out;
}

// The irreps table's row-header menu on the first irrep, its one entry chosen; the boxes it showed.
QStringList transferFirstIrrep(Irreps_window& w)
{
    QAction* entry = firstIrrepTransferEntry(w);
    if (!entry) return {};
    return textsShownBy([entry] { entry->trigger(); });
}

} // namespace

// A sample file of one magnetic site that splits into two orbits beside 500 oxygen sites, opened; the
// window analyses it, and the transfer is made with a request as large as the nuclear cell's list refused
// (the cell is the largest thing the road makes: such requests are the cell's, its copies' and the records
// of its sites). The first is refused, and then each later one the edit makes, before and after it wrote the
// phase: one message says the memory ran out, and the phase, its moments and cells, the file name and the
// unsaved mark are as they were. The same transfer made again goes through.
TEST_F(IrrepsWindowRoad, ATransferThatRunsOutOfMemoryKeepsTheModel)
{
    window->wavelength = 1.2;
    // The oxygen sites crowd the cell: the special-position notes are not asked about.
    window->settings.checkspecial = false;
    std::vector<irreps_phases::Site> sites{{"MFE3", irreps_phases::general, true, 0.7, 0.9}};
    for (int i = 0; i < 500; ++i)
        sites.push_back(
            {"O",
             Eigen::Vector3d(0.02 + 0.04 * (i % 10), 0.03 + 0.04 * (i / 10 % 10), 0.05 + 0.04 * (i / 100)),
             false});
    std::unique_ptr<MagMode> built = irreps_phases::splitting(sites);
    ASSERT_TRUE(window->changeContents([&built](Project::Contents& m, std::vector<int>& changed, QString*) {
        m.phases.front() = std::move(built);
        changed.push_back(0);
        return true;
    }));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sample = dir.filePath(QStringLiteral("split.xml"));
    window->askFileName = [&sample](const QString&, const QString&, const QString&, bool) { return sample; };
    for (const char* action : {"actionSave_as", "actionLoad"}) {
        const QStringList boxes =
            textsShownBy([&] { window->findChild<QAction*>(QLatin1String(action))->trigger(); });
        ASSERT_TRUE(boxes.isEmpty()) << action << ": " << boxes.join('|').toStdString();
    }
    ASSERT_EQ(window->sampleFileName, sample);
    ASSERT_FALSE(window->modified);
    ASSERT_EQ(window->phases.front()->sites.size(), 501u);
    ASSERT_EQ(window->phases.front()->cellAtoms.size(), 501u * 4);

    Irreps_window* w = open();
    ASSERT_NE(w, nullptr);
    const Held before = Held::of(*window);
    const struct
    {
        const char* where;
        int served; // such requests served before the one refused, in the order the road makes them today
    } cases[] = {
        {"the first: the transfer's copy of the analysis", 0},
        {"the transfer's cell list", 4},
        {"the record the panels are filled from", 5},
        {"the record of the shown phase committed again", 6},
        {"the record of the phase before that commit", 7},
        {"that commit's write", 8},
        {"that commit's cells", 10},
        {"the record after that commit", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QStringList boxes;
        {
            FailingAllocation failing(sizeof(void*) * before.cell.size(), FailingAllocation::Match::AtLeast,
                                      c.served);
            boxes = transferFirstIrrep(*w);
            EXPECT_TRUE(failing.failed());
        }
        ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
        before.expectSame(Held::of(*window));
        ASSERT_EQ(window->irrepsWindow, w);
        EXPECT_TRUE(w->rowsInsertedByLastTransfer().empty());
    }

    const QStringList boxes = transferFirstIrrep(*w);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    const Held after = Held::of(*window);
    EXPECT_EQ(after.labels.size(), 502u);
    EXPECT_EQ(after.magneticSites, (std::vector<int>{0, 1}));
    EXPECT_TRUE(after.irreps);
    EXPECT_EQ(after.cell.size(), before.cell.size());
    EXPECT_FALSE(after.magneticCell.empty());
    EXPECT_EQ(after.fileName, sample);
    EXPECT_TRUE(after.modified);
    EXPECT_EQ(w->rowsInsertedByLastTransfer(), std::vector<int>{1});
}

TEST_F(IrrepsWindowRoad, OpensFromItsMenuAndASecondRequestRaisesIt)
{
    Irreps_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentWidget(), window.get());
    EXPECT_EQ(open(), w);
    EXPECT_EQ(window->findChildren<Irreps_window*>().size(), 1);
    w->close();
    EXPECT_EQ(window->irrepsWindow, nullptr);
    EXPECT_NE(open(), nullptr);
}

TEST_F(IrrepsWindowRoad, EscapeClosesAndForgetsTheWindow)
{
    Irreps_window* w = open();
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(window->irrepsWindow, nullptr);
    Irreps_window* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
}
