// A file that cannot be built (cells past the budget, or a machine that runs out of memory while they are
// made) is refused through File > Open and "Load from file" as a person meets it: one message, and the
// model, its file name and its unsaved-changes mark as they were. The large files are made here: a few
// sites against a budget lowered for the test, or the size of the cell's list refused by the allocator.
#include "failing_allocator.h"
#include "large_files.h"
#include "structure_fixture.h"
#include "tests/fit/support/fit_window_under_test.h"

#include "app/document/phase_edit.h"
#include "model/magmode.h"
#include "model/magmode_budget.h"
#include "tools/maps/reflist.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using largefiles::ironMcif;
using largefiles::spinelCif;

// What the refused load must leave as it was.
struct Kept
{
    std::size_t phases = 0, sites = 0, cellAtoms = 0;
    QString group, fileName;
    double a = 0, wavelength = 0;
    bool modified = false;
};

class RefusedLoads : public ::testing::Test
{
public: // the load paths' table makes its files through these
    RefusedLoads()
    {
        m().askFileName = [this](const QString&, const QString&, const QString&, bool) { return answer; };
        // The generated sites crowd the threefold axes: the special-position notes are not asked about.
        m().settings.checkspecial = false;
    }
    ~RefusedLoads() override { cellbudget::overrideLimit(0); }
    MainWindowUnderTest& m() { return w.window(); }
    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return path(name);
    }
    // File > Open, or the phase menu's "Load from file", with `file` given where the dialog would ask.
    QStringList open(const QString& file, bool asNewPhases = false)
    {
        return texts(boxesShownBy([&] { trigger(file, asNewPhases); }));
    }
    void trigger(const QString& file, bool asNewPhases)
    {
        answer = file;
        if (!asNewPhases) {
            m().findChild<QAction*>(QStringLiteral("actionLoad"))->trigger();
            return;
        }
        QAction* entry = w.phaseMenuEntry(QStringLiteral("Load from file"));
        ASSERT_TRUE(entry);
        entry->trigger();
    }
    QStringList saveAs(const QString& file)
    {
        answer = file;
        return texts(
            boxesShownBy([&] { m().findChild<QAction*>(QStringLiteral("actionSave_as"))->trigger(); }));
    }
    Kept kept()
    {
        Kept k;
        k.phases = m().phases.size();
        const MagMode& p = *m().phases.front();
        k.sites = p.sites.size();
        k.cellAtoms = p.cellAtoms.size();
        k.group = p.spaceGroup;
        k.a = p.a;
        k.wavelength = m().wavelength;
        k.fileName = m().sampleFileName;
        k.modified = m().modified;
        return k;
    }
    // `panels`: the panels show the kept phase too (they keep what a refused Apply typed).
    void expectKept(const Kept& k, bool panels = true)
    {
        const Kept now = kept();
        EXPECT_EQ(now.phases, k.phases);
        EXPECT_EQ(now.sites, k.sites);
        EXPECT_EQ(now.cellAtoms, k.cellAtoms);
        EXPECT_EQ(now.group, k.group);
        EXPECT_EQ(now.a, k.a);
        EXPECT_EQ(now.wavelength, k.wavelength);
        EXPECT_EQ(now.fileName, k.fileName);
        EXPECT_EQ(now.modified, k.modified);
        if (panels) {
            EXPECT_EQ(w.number("cell_a")->value(), k.a);
            EXPECT_EQ(w.number("lambda")->value(), k.wavelength);
        }
    }

protected:
    // The good model: three-site spinel opened, then its cell edge and the wavelength changed and applied
    // (unsaved).
    void openGoodModel()
    {
        ASSERT_TRUE(open(write(QStringLiteral("spinel.cif"), spinelCif(3))).isEmpty());
        ASSERT_EQ(m().phases.front()->cellAtoms.size(), 56u); // 8 + 16 + 32
        w.number("cell_a")->setValue(8.1);
        w.number("lambda")->setValue(1.25);
        ASSERT_TRUE(w.apply().isEmpty());
        ASSERT_TRUE(m().modified);
        ASSERT_EQ(m().wavelength, 1.25);
    }
    // The bytes of the list of pointers the shown phase's cell is generated into.
    std::size_t cellListBytes()
    {
        return sizeof(void*) * std::min(cellbudget::kMaxCellAtoms,
                                        cellbudget::cellAtoms(cellbudget::ofPhase(*m().phases.front())));
    }

    QTemporaryDir dir;
    StructureWindow w;
    QString answer;
};

// The large file of each load path, made and opened once as it is (it opens: only the budget or the memory
// refuse it), and how it is loaded again.
struct LoadPath
{
    const char* name;
    std::function<QString(RefusedLoads&, int sites)> make;
    bool asNewPhases;
};

class RefusedLoadsTable : public RefusedLoads
{
protected:
    // Writes the large file of the path, opens it as it is, and returns the size of its cell's list.
    std::size_t makeLarge(const LoadPath& path, int sites, QString& file)
    {
        file = path.make(*this, sites);
        const QStringList boxes = open(file);
        EXPECT_TRUE(boxes.isEmpty()) << path.name << ": " << boxes.join('|').toStdString();
        EXPECT_GT(m().phases.front()->cellAtoms.size(), 0u) << path.name;
        return cellListBytes();
    }
};

// A sample file of the spinel with `n` sites, saved by the window from the opened CIF.
QString largeSampleFile(RefusedLoads& t, int n)
{
    EXPECT_TRUE(t.open(t.write(QStringLiteral("large.cif"), spinelCif(n))).isEmpty());
    const QString xml = t.path(QStringLiteral("large.xml"));
    EXPECT_TRUE(t.saveAs(xml).isEmpty());
    return xml;
}

const LoadPath loadPaths[] = {
    {"CIF", [](RefusedLoads& t, int n) { return t.write(QStringLiteral("large.cif"), spinelCif(n)); }, false},
    {"magnetic CIF",
     [](RefusedLoads& t, int n) { return t.write(QStringLiteral("large.mcif"), ironMcif(n)); }, false},
    {"sample file", largeSampleFile, false},
    {"CIF as a new phase",
     [](RefusedLoads& t, int n) { return t.write(QStringLiteral("large.cif"), spinelCif(n)); }, true},
    {"sample file as new phases", largeSampleFile, true},
};

TEST_F(RefusedLoadsTable, CellsPastTheBudgetAreRefusedOnceAndKeepTheModel)
{
    // The good model makes at most 3 x 192 = 576 atoms; twenty sites make 3,840 (spinel) and 1,280
    // (iron: 20 x 32 nuclear and as many magnetic).
    for (const LoadPath& p : loadPaths) {
        SCOPED_TRACE(p.name);
        QString file;
        makeLarge(p, 20, file);
        openGoodModel();
        const Kept before = kept();
        cellbudget::overrideLimit(1000);
        const QStringList boxes = open(file, p.asNewPhases);
        cellbudget::overrideLimit(0);
        ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String("not built"))) << boxes[0].toStdString();
        expectKept(before);
    }
}

TEST_F(RefusedLoadsTable, AnAllocationThatFailsRefusesTheFileAndKeepsTheModel)
{
    for (const LoadPath& p : loadPaths) {
        SCOPED_TRACE(p.name);
        QString file;
        const std::size_t bytes = makeLarge(p, 400, file);
        openGoodModel();
        const Kept before = kept();
        QStringList boxes;
        {
            FailingAllocation failing(bytes);
            boxes = open(file, p.asNewPhases);
            EXPECT_TRUE(failing.failed());
        }
        ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
        expectKept(before);
    }
}

// Each load path with every allocation it makes at least as large as the file's cell list failed in
// turn (the reader's cells, the cells built again as the phase is committed, the panels' records, the
// scene): each failure says memory ran out, over the panels of the good model, and leaves the good
// model, its file name, mark, wavelength and panels as they were - or, once the file is in, says only
// that the structure is not drawn. Past the last such request the file opens.
TEST_F(RefusedLoadsTable, EveryLargeRequestOfALoadThatFailsKeepsTheModel)
{
    for (const LoadPath& p : loadPaths) {
        SCOPED_TRACE(p.name);
        QString file;
        const std::size_t bytes = makeLarge(p, 100, file);
        const std::size_t sites = m().phases.front()->sites.size();
        int undone = 0;
        for (int served = 0;; ++served) {
            SCOPED_TRACE(served);
            ASSERT_LT(served, 200) << "the road makes no end of large requests";
            openGoodModel();
            const Kept before = kept();
            QStringList boxes;
            bool failed = false;
            std::vector<int> sitesBehind; // the panels' site count while each box is read
            {
                FailingAllocation failing(bytes, FailingAllocation::Match::AtLeast, served);
                boxes = texts(boxesAnswered([&] { trigger(file, p.asNewPhases); },
                                            [&](QMessageBox&) { sitesBehind.push_back(w.count("sitenum")->value()); }));
                failed = failing.failed();
            }
            const bool in =
                !failed || (boxes.size() == 1 && boxes[0].contains(QLatin1String("draw the structure")));
            if (in) { // the file went in
                EXPECT_EQ(boxes.size(), std::size_t(failed)) << boxes.join('|').toStdString();
                EXPECT_EQ(m().phases.size(), p.asNewPhases ? 2u : 1u);
                EXPECT_EQ(m().phases.back()->sites.size(), sites);
                EXPECT_EQ(m().sampleFileName, p.asNewPhases ? before.fileName : file);
                EXPECT_EQ(m().modified, p.asNewPhases);
                if (!failed) break;
                continue;
            }
            ++undone;
            ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
            EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
            EXPECT_EQ(sitesBehind, std::vector<int>{3}) << "the box is read over the model it says is kept";
            expectKept(before);
            EXPECT_EQ(m().phases.front()->sites.size(), 3u);
            EXPECT_EQ(w.count("sitenum")->value(), 3);
            EXPECT_FALSE(m().structureView->drawingFailed());
        }
        EXPECT_GT(undone, 1) << "the reader's build and the commit's are both refused";
    }
}

// A tool window open on the good model stays open through a File > Open that runs out of memory, and
// shows that model still (the reflection list's index range follows the cell edge and wavelength:
// h up to 2a/lambda); the same file, opened with memory enough, closes it.
TEST_F(RefusedLoadsTable, ARefusedOpenLeavesTheToolWindowsOpenOnTheModel)
{
    for (const LoadPath& p : loadPaths) {
        if (p.asNewPhases) continue; // a phase added leaves the windows open either way
        SCOPED_TRACE(p.name);
        QString file;
        const std::size_t bytes = makeLarge(p, 400, file);
        openGoodModel();
        const int hmax = int(std::floor(2 * 8.1 / 1.25));
        boxesShownBy([&] { m().findChild<QAction*>(QStringLiteral("actionReflection_list"))->trigger(); });
        const QPointer<QWidget> reflist = m().reflist.get();
        ASSERT_TRUE(reflist && reflist->isVisible());
        ASSERT_EQ(reflist->findChild<QSpinBox*>(QStringLiteral("hmax"))->value(), hmax);
        QStringList boxes;
        {
            FailingAllocation failing(bytes);
            boxes = open(file);
            EXPECT_TRUE(failing.failed());
        }
        ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(reflist);
        EXPECT_TRUE(reflist->isVisible());
        EXPECT_EQ(static_cast<QWidget*>(m().reflist.get()), reflist.data());
        EXPECT_EQ(reflist->findChild<QSpinBox*>(QStringLiteral("hmax"))->value(), hmax);

        EXPECT_TRUE(open(file).isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(!reflist || !reflist->isVisible());
        EXPECT_EQ(m().reflist.get(), nullptr);
    }
}

// The fit window holds results not taken into the model: File > Open asks about them first, while the
// model they belong to is open, and the file's model then closes the window without asking again (its
// model never held them); a refused file leaves the window open with its results.
TEST_F(RefusedLoadsTable, AnOpenedFileAsksAboutTheFitResultsFirstAndClosesTheWindowWithoutAskingAgain)
{
    QString file;
    const std::size_t bytes = makeLarge(loadPaths[0], 400, file);
    openGoodModel();
    boxesShownBy([&] { m().findChild<QAction*>(QStringLiteral("actionFit"))->trigger(); });
    const QPointer<FitWindowUnderTest> fit = m().fitWindowUnderTest();
    ASSERT_TRUE(fit);
    fit->resultsSaved = false;
    const QString question = QStringLiteral("The last fitting results were not saved.");
    const auto openAnsweringNo = [&] { return texts(boxesShownBy([&] { trigger(file, false); }, QMessageBox::No)); };
    {
        FailingAllocation failing(bytes);
        const QStringList shown = openAnsweringNo();
        EXPECT_TRUE(failing.failed());
        ASSERT_EQ(shown.size(), 2) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(shown[0], question);
    }
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->isVisible());
    EXPECT_FALSE(fit->resultsSaved);

    const QStringList shown = openAnsweringNo();
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown[0], question) << "asked once, about the model still open";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fit);
    EXPECT_EQ(m().phases.front()->sites.size(), 400u);
    EXPECT_FALSE(m().modified);
}

// Apply and the conversion to P1 on a phase whose new cells cannot be allocated: one message, the phase
// and its cells as they were.
TEST_F(RefusedLoads, ApplyAndP1ThatRunOutOfMemoryKeepThePhase)
{
    const QString large = write(QStringLiteral("large.cif"), spinelCif(400));
    const struct
    {
        const char* name;
        std::function<std::size_t()> bytes; // of the cell's list the road generates
        std::function<void()> run;
    } roads[] = {
        {"Apply", [this] { return cellListBytes(); },
         [this] {
             w.number("cell_a")->setValue(8.2);
             m().findChild<QAction*>(QStringLiteral("actionTest_action"))->trigger();
         }},
        {"P1", [this] { return sizeof(void*) * m().phases.front()->cellAtoms.size(); },
         [this] { m().convertToP1(); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        ASSERT_TRUE(open(large).isEmpty());
        const Kept before = kept();
        QStringList boxes;
        {
            FailingAllocation failing(road.bytes());
            boxes = texts(boxesShownBy(road.run));
            EXPECT_TRUE(failing.failed());
        }
        ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
        expectKept(before, false);
    }
}


// Apply on a large phase with every allocation of the road that is at least as large as the record of its
// sites failed in turn (the panels' record, the commit's copy and cells, the record after the commit, the
// upkeep and the scene's arrays). Each failure says one thing, and it is true: "nothing was changed" with
// the model, its file name and its mark as they were (the panels show it again once the commit had been
// made), or "not enough memory to draw" with the phase committed and the view empty. Then Apply works.
TEST_F(RefusedLoads, AnApplyThatRunsOutOfMemoryAnywhereSaysWhatItLeft)
{
    ASSERT_TRUE(open(write(QStringLiteral("large.cif"), spinelCif(100))).isEmpty());
    ASSERT_TRUE(saveAs(path(QStringLiteral("large.xml"))).isEmpty());
    ASSERT_FALSE(m().modified);
    const std::size_t cellAtoms = m().phases.front()->cellAtoms.size();
    ASSERT_GT(cellAtoms, 800u);
    // The record's rows: smaller than the cell lists and the scene's arrays, larger than the road's small
    // records, so that every large request the road makes is matched, in the order it makes them (the
    // same each run: `served` walks through them until the road makes no further one).
    const std::size_t bytes = sizeof(phaseedit::SiteRow) * m().phases.front()->sites.size();
    int undone = 0, refilled = 0, notDrawn = 0;
    for (int served = 0;; ++served) {
        SCOPED_TRACE(served);
        ASSERT_LT(served, 200) << "the road makes no end of large requests";
        const Kept before = kept();
        const double typed = QString::number(8.11 + 0.01 * served, 'f', 2).toDouble();
        w.number("cell_a")->setValue(typed);
        QStringList boxes;
        bool failed = false;
        {
            FailingAllocation failing(bytes, FailingAllocation::Match::AtLeast, served);
            boxes = w.apply();
            failed = failing.failed();
        }
        if (!failed) { // past the road's last large request
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
            EXPECT_EQ(m().phases.front()->a, typed);
            break;
        }
        ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
        const MagMode& phase = *m().phases.front();
        if (boxes[0].contains(QLatin1String("draw the structure"))) {
            ++notDrawn;
            EXPECT_EQ(phase.a, typed);
            EXPECT_EQ(phase.cellAtoms.size(), cellAtoms);
            EXPECT_TRUE(m().modified);
            EXPECT_EQ(m().sampleFileName, before.fileName);
            EXPECT_TRUE(m().structureView->drawingFailed());
        } else {
            ++undone;
            EXPECT_TRUE(boxes[0].contains(QLatin1String("nothing was changed"))) << boxes[0].toStdString();
            expectKept(before, false);
            // A commit undone shows the model again; one refused before it keeps what was typed.
            if (w.number("cell_a")->value() == before.a) {
                ++refilled;
            } else {
                EXPECT_EQ(w.number("cell_a")->value(), typed);
            }
            EXPECT_FALSE(m().structureView->drawingFailed());
        }
    }
    // Today: 14 refusals before the commit, one after it, three while the scene is built.
    EXPECT_GT(undone, 0);
    EXPECT_GT(refilled, 0);
    EXPECT_GT(notDrawn, 0);

    w.number("cell_a")->setValue(8.0806);
    const QStringList boxes = w.apply();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(m().phases.front()->a, 8.0806);
    EXPECT_EQ(m().phases.front()->cellAtoms.size(), cellAtoms);
    EXPECT_TRUE(m().modified);
    EXPECT_FALSE(m().structureView->drawingFailed());
}

// In a fresh window (nothing applied yet) the cell boxes show the fresh model, right angles included; a file
// refused as it goes in leaves both so, the angles not put to 0.000.
TEST_F(RefusedLoads, ARefusedOpenInAFreshWindowKeepsTheCellBoxes)
{
    const QString file = write(QStringLiteral("large.cif"), spinelCif(400));
    const char* cellBoxes[] = {"cell_a", "cell_b", "cell_c", "cell_alpha", "cell_beta", "cell_gamma"};
    std::vector<double> shown;
    for (const char* name : cellBoxes)
        shown.push_back(w.number(name)->value());
    const auto modelCell = [&] {
        const MagMode& p = *m().phases.front();
        return std::vector<double>{p.a, p.b, p.c, p.alpha, p.beta, p.gamma};
    };
    EXPECT_EQ(modelCell(), shown); // the fresh panels show the fresh model
    EXPECT_EQ(shown[3], 90.0);
    const Kept before = kept();
    QStringList boxes;
    {
        // The list of the cell's atoms: 400 sites, 192 operations of F d -3 m each.
        FailingAllocation failing(sizeof(void*) * 400 * 192);
        boxes = open(file);
        ASSERT_TRUE(failing.failed());
    }
    ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
    EXPECT_TRUE(boxes[0].contains(QLatin1String("not enough memory"))) << boxes[0].toStdString();
    expectKept(before, false);
    EXPECT_EQ(modelCell(), shown);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(w.number(cellBoxes[i])->value(), shown[i]) << cellBoxes[i];
}

} // namespace
