// Greyed-out actions say why: the reasons from the model's facts, and the tips a person finds on the main
// window's menus before and after a structure is applied.
#include "app/main_window/action_hints.h"
#include "structure_fixture.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

using actionhints::ModelFacts;

TEST(ActionHints, EachReasonNamesWhatIsMissingFirst)
{
    ModelFacts none;
    ModelFacts plain;
    plain.hasModel = true;
    ModelFacts magnetic = plain;
    magnetic.magnetic = true;
    ModelFacts group = magnetic;
    group.magneticGroup = true;
    ModelFacts analysed = magnetic;
    analysed.analysed = true;
    ModelFacts patterns = plain;
    patterns.patterns = true;
    ModelFacts fitted = patterns;
    fitted.fitResults = true;
    struct Case
    {
        const char* action;
        ModelFacts facts;
        const char* says; // a part of the reason; null: no reason
    };
    const Case cases[] = {
        {"actionIrreps", none, "needs a structure"},
        {"actionIrreps", plain, "needs magnetic sites"},
        {"actionIrreps", group, "magnetic space group"},
        {"actionIrreps", magnetic, nullptr},
        {"actionIrreps_table", none, "needs a structure"},
        {"actionIrreps_table", magnetic, "Irreducible representations first"},
        {"actionMultiplication_table", analysed, nullptr},
        {"actionBasis_vector_table", plain, "Irreducible representations first"},
        {"actionBatch_fit", none, "needs a structure"},
        {"actionBatch_fit", plain, "powder pattern"},
        {"actionBatch_fit", patterns, "run Fit first"},
        {"actionBatch_fit", fitted, nullptr},
        {"menuLaTeX_export", none, "needs a structure"},
        {"menuLaTeX_export", plain, nullptr},
        {"actionSave", none, nullptr}, // no rule
    };
    for (const Case& c : cases) {
        const QString why = actionhints::whyOff(QLatin1String(c.action), c.facts);
        if (c.says)
            EXPECT_TRUE(why.contains(QLatin1String(c.says))) << c.action << ": " << why.toStdString();
        else
            EXPECT_TRUE(why.isEmpty()) << c.action << ": " << why.toStdString();
    }
    EXPECT_EQ(actionhints::tip("Batch fit", true, "x"), "Batch fit");
    EXPECT_EQ(actionhints::tip("Batch fit", false, "x"), "Batch fit (x)");
    EXPECT_EQ(actionhints::tip("Batch fit", false, ""), "Batch fit");
}

TEST(ActionHints, TheMenusShowWhyAnActionIsOffAndTheTipFollowsTheModel)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    for (const QString& name : actionhints::explainedActions()) {
        auto* menu = w.findChild<QMenu*>(name);
        QAction* a = menu ? menu->menuAction() : w.findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name.toStdString();
        EXPECT_FALSE(a->isEnabled()) << name.toStdString();
        EXPECT_TRUE(a->toolTip().contains(QLatin1String("needs a structure"))) << a->toolTip().toStdString();
        EXPECT_EQ(a->statusTip(), a->toolTip());
        bool inMenu = false;
        for (QWidget* holder : a->associatedWidgets())
            if (auto* menu = qobject_cast<QMenu*>(holder)) {
                inMenu = true;
                EXPECT_TRUE(menu->toolTipsVisible()) << menu->objectName().toStdString();
            }
        EXPECT_TRUE(inMenu) << name.toStdString();
    }
    // Iron under its element label: a structure without magnetic sites.
    s.typeBccIron();
    ASSERT_TRUE(s.apply().isEmpty());
    auto* irreps = w.findChild<QAction*>(QStringLiteral("actionIrreps"));
    EXPECT_FALSE(irreps->isEnabled());
    EXPECT_TRUE(irreps->toolTip().contains(QLatin1String("needs magnetic sites")))
        << irreps->toolTip().toStdString();
    auto* batch = w.findChild<QAction*>(QStringLiteral("actionBatch_fit"));
    EXPECT_TRUE(batch->toolTip().contains(QLatin1String("powder pattern"))) << batch->toolTip().toStdString();
    // An action that is on has its plain tip.
    auto* table = w.findChild<QAction*>(QStringLiteral("actionIrreps_table"));
    table->setEnabled(true);
    EXPECT_EQ(table->toolTip(), table->text());
}

} // namespace
