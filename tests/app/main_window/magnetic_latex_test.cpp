// Tools > LaTeX export: the actions put the tables of the shown phase on the clipboard, warn on an empty
// analysis and end at a cancelled choice of irrep or site (the texts themselves: tests/formats).
#include "tests/app/main_window/main_window_under_test.h"
#include "formats/latex_tables.h"
#include "latex_fixture.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "widget_test_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using latex_fixture::magnetite;
using latex_fixture::smallAnalysis;

namespace {

class LatexActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        window->phases[0] = magnetite();
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }
    QAction* action(const char* name) { return window->findChild<QAction*>(name); }
    std::unique_ptr<MainWindowUnderTest> window;
};

// Answers the integer dialogs that open while `run` runs with the values in order (0, or no value left,
// cancels); returns how many opened.
size_t withIntAnswers(const std::vector<int>& answers, const std::function<void()>& run)
{
    size_t next = 0;
    const WhenShown<QInputDialog> answer([&](QInputDialog& d) {
        const int v = next < answers.size() ? answers[next] : 0;
        ++next;
        if (v == 0) return d.reject();
        d.setIntValue(v);
        d.accept();
    });
    run();
    return next;
}

} // namespace

TEST_F(LatexActions, TheActionsPutTheTextsOnTheClipboard)
{
    const auto boxes = boxesShownBy([&] { action("actionNuclear_structure_table")->trigger(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("LaTeX export"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Nuclear structure table copied to clipboard."));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information); // a confirmation, not a warning
    EXPECT_EQ(QApplication::clipboard()->text(), latextables::nuclearTable(*window->phases[0], {}));

    boxesShownBy([&] { action("actionMagnetic_structure_table")->trigger(); });
    EXPECT_EQ(QApplication::clipboard()->text(), latextables::magneticTable(*window->phases[0], {}));
}

TEST_F(LatexActions, AnEmptyAnalysisWarnsAndLeavesTheClipboard)
{
    for (const char* name : {"actionMultiplication_table", "actionIrreps_table", "actionBasis_vector_table"}) {
        const auto boxes = boxesShownBy([&] { action(name)->trigger(); });
        ASSERT_EQ(boxes.size(), 1u) << name;
        EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before")) << name;
    }
}

TEST_F(LatexActions, ACancelledDialogEndsTheBasisVectorTable)
{
    MagMode& p = *window->phases[0];
    smallAnalysis(p);
    const auto trigger = [&] { return boxesShownBy([&] { action("actionBasis_vector_table")->trigger(); }); };
    // two irreps, one site: one dialog
    EXPECT_EQ(withIntAnswers({0}, [&] { EXPECT_TRUE(trigger().empty()); }), 1u);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    // two sites: cancelling the irrep dialog ends it before the site dialog, cancelling the site one too
    p.irreps.orbitOperators.push_back({Symmetry_operator()});
    p.irreps.orbits.push_back(p.irreps.orbits[0]);
    EXPECT_EQ(withIntAnswers({0, 1}, [&] { EXPECT_TRUE(trigger().empty()); }), 1u);
    EXPECT_EQ(withIntAnswers({2, 0}, [&] { EXPECT_TRUE(trigger().empty()); }), 2u);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));

    EXPECT_EQ(withIntAnswers({2, 1}, [&] { EXPECT_EQ(trigger().size(), 1u); }), 2u);
    QString expected, why;
    ASSERT_TRUE(latextables::basisVectorTable(p, 1, 0, &expected, &why));
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}
