// Greyed-out actions say why: the reasons from the model's facts, and the tips a person finds on the main
// window's menus and toolbars before and after a structure is applied or a magnetic CIF opened.
#include "app/main_window/action_hints.h"
#include "structure_fixture.h"
#include "tests/fixture_path.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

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
    ModelFacts twoPhases = plain;
    twoPhases.phases = 2;
    ModelFacts multiq = twoPhases;
    multiq.multiq = true;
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
        // It names the transfer that puts the computed representations into the phase, which an open
        // Irreducible representations window alone does not.
        {"actionIrreps_table", magnetic, "choose \"Use "},
        {"actionMultiplication_table", magnetic, "right-click menu of its row label"},
        {"actionMultiplication_table", analysed, nullptr},
        // Where Irreducible representations is off itself, its reason is the one to act on.
        {"actionBasis_vector_table", plain, "magnetic sites in the shown phase: load or define a magnetic phase first"},
        {"actionIrreps_table", group, "magnetic space group"},
        {"actionMultiplication_table", patterns, "needs magnetic sites"},
        {"actionBatch_fit", none, "needs a structure"},
        {"actionBatch_fit", plain, "powder pattern"},
        {"actionBatch_fit", patterns, "run Fit first"},
        {"actionBatch_fit", fitted, nullptr},
        {"menuLaTeX_export", none, "needs a structure"},
        {"menuLaTeX_export", plain, nullptr},
        {"actionSave", none, "needs a structure"},
        {"actionSave", plain, "Save as"},
        {"actionBonds", none, "needs a structure"},
        {"actionPowder_pattern", plain, nullptr},
        {"actionSpin_correlations", none, "needs a structure"},
        {"actionSpin_correlations", plain, "needs magnetic sites"},
        {"actionMcif", magnetic, nullptr},
        {"actionPhase_transitions", plain, "two or more phases"},
        {"actionPhase_transitions", twoPhases, nullptr},
        {"actionMulti_q_structure", none, "needs a structure"},
        {"actionMulti_q_structure", plain, "two or more phases"},
        {"actionMulti_q_structure", twoPhases, "same atoms and different propagation vectors"},
        {"actionMulti_q_structure", multiq, nullptr},
        {"actionLoad", none, nullptr}, // never off: no rule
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
    // One phase without moments: what the multi-phase and magnetic entries wait for.
    const struct
    {
        const char* action;
        const char* says;
    } waiting[] = {{"actionSpin_correlations", "needs magnetic sites"},
                   {"actionMulti_q_structure", "two or more phases"},
                   {"actionPhase_transitions", "two or more phases"}};
    for (const auto& c : waiting) {
        auto* a = w.findChild<QAction*>(QLatin1String(c.action));
        EXPECT_FALSE(a->isEnabled()) << c.action;
        EXPECT_TRUE(a->toolTip().contains(QLatin1String(c.says))) << a->toolTip().toStdString();
    }
    // An action that is on has its plain tip.
    auto* table = w.findChild<QAction*>(QStringLiteral("actionIrreps_table"));
    table->setEnabled(true);
    EXPECT_EQ(table->toolTip(), table->text());
}

// Every entry of the menus and toolbars that is off on an empty model has a rule and says what it waits
// for, on the toolbar's buttons too.
TEST(ActionHints, EveryEntryOffOnAnEmptyModelSaysWhatItWaitsFor)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    const QStringList& explained = actionhints::explainedActions();
    for (QAction* a : w.findChildren<QAction*>()) {
        if (a->isEnabled() || a->isSeparator() || a->associatedWidgets().isEmpty()) continue;
        const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
        EXPECT_TRUE(explained.contains(name))
            << "'" << name.toStdString() << "' (" << a->text().toStdString() << ")";
        EXPECT_TRUE(a->toolTip().startsWith(a->text() + QStringLiteral(" ("))) << a->toolTip().toStdString();
    }
    for (const char* name : {"actionBonds", "actionPowder_pattern"}) {
        QAction* a = w.findChild<QAction*>(QLatin1String(name));
        int buttons = 0;
        for (QToolBar* bar : w.findChildren<QToolBar*>())
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
                ++buttons;
                EXPECT_FALSE(button->isEnabled()) << name;
                EXPECT_EQ(button->toolTip(), a->text() + QStringLiteral(" (needs a structure: enter one and "
                                                                        "press Apply, or open a file)"));
            }
        EXPECT_EQ(buttons, 1) << name;
    }
}

// The text of an entry as a person reads it in the menu.
QString shownText(const QAction* a) { return QString(a->text()).remove(QLatin1Char('&')).trimmed(); }

// On an empty model, iron without moments, magnetic iron with a propagation vector and a magnetic CIF (a
// phase of a magnetic space group): no greyed-out entry sends the person to an entry that is off itself.
TEST(ActionHints, NoReasonNamesAnEntryThatIsOff)
{
    QTemporaryDir dir;
    const QString mcif = dir.filePath(QStringLiteral("iron.mcif"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("formats/data/iron_bcc_ferro.mcif")), mcif));
    const struct
    {
        const char* state;
        std::function<void(StructureWindow&)> make;
    } states[] = {
        {"empty", [](StructureWindow&) {}},
        {"iron", [](StructureWindow& s) { s.typeBccIron(); ASSERT_TRUE(s.apply().isEmpty()); }},
        {"magnetic iron",
         [](StructureWindow& s) {
             s.typeBccIron(QStringLiteral("MFE3"));
             s.typeK(0, 0, 1);
             ASSERT_TRUE(s.apply().isEmpty());
         }},
        {"magnetic CIF",
         [&mcif](StructureWindow& s) {
             bool loaded = false;
             const std::vector<ShownBox> boxes = boxesShownBy([&] { loaded = s.window().loadCifFile(mcif, false); });
             ASSERT_TRUE(loaded) << texts(boxes).join('\n').toStdString();
         }},
    };
    for (const auto& state : states) {
        StructureWindow s;
        MainWindowUnderTest& w = s.window();
        state.make(s);
        QStringList off;
        for (QAction* a : w.findChildren<QAction*>())
            if (!a->isEnabled() && !a->isSeparator() && !shownText(a).isEmpty()) off << shownText(a);
        int explained = 0;
        for (const QString& name : actionhints::explainedActions()) {
            auto* menu = w.findChild<QMenu*>(name);
            QAction* a = menu ? menu->menuAction() : w.findChild<QAction*>(name);
            ASSERT_NE(a, nullptr) << name.toStdString();
            if (a->isEnabled()) continue;
            ++explained;
            const QString lead = a->text() + QStringLiteral(" (");
            ASSERT_TRUE(a->toolTip().startsWith(lead) && a->toolTip().endsWith(QLatin1Char(')')))
                << state.state << ": " << a->toolTip().toStdString();
            const QString why = a->toolTip().mid(lead.size()).chopped(1);
            for (const QString& entry : off) {
                if (entry == shownText(a)) continue; // an entry may name itself
                const QRegularExpression named(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(entry)));
                EXPECT_FALSE(named.match(why).hasMatch())
                    << state.state << ": " << name.toStdString() << " says \"" << why.toStdString()
                    << "\", and " << entry.toStdString() << " is off";
            }
        }
        EXPECT_GT(explained, 0) << state.state;
    }
}

// An opened magnetic CIF is one phase: Multi-q structure and Phase transitions say they wait for a
// second one, the magnetic entries are on with their plain tips.
TEST(ActionHints, AnOpenedMagneticCifSaysWhatTheMultiPhaseEntriesWaitFor)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    QFile source(fixturePath(QStringLiteral("formats/data/iron_bcc_ferro.mcif")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iron.mcif"));
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(source.readAll());
    copy.close();
    bool loaded = false;
    const std::vector<ShownBox> boxes = boxesShownBy([&] { loaded = w.loadCifFile(path, false); });
    ASSERT_TRUE(loaded) << texts(boxes).join('\n').toStdString();
    ASSERT_EQ(w.phases.size(), 1u);
    for (const char* name : {"actionMulti_q_structure", "actionPhase_transitions"}) {
        QAction* a = w.findChild<QAction*>(QLatin1String(name));
        EXPECT_FALSE(a->isEnabled()) << name;
        EXPECT_EQ(a->toolTip(),
                  a->text() + QStringLiteral(" (needs two or more phases: add one from the menu "
                                             "of the Phase label (right click))"));
    }
    for (const char* name : {"actionSpin_correlations", "actionMcif", "actionBonds"}) {
        QAction* a = w.findChild<QAction*>(QLatin1String(name));
        EXPECT_TRUE(a->isEnabled()) << name;
        EXPECT_EQ(a->toolTip(), a->text()) << name;
    }
}

} // namespace
