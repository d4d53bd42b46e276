// The window's shortcuts with the focus in an editor: Ctrl+U, typed into a cell or site box, commits the
// box's text and applies it; keys that are no shortcut of the window stay the editor's.
#include "app/main_window/shortcut_commit.h"
#include "structure_fixture.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "widget_test_support.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// What a line edit does with Ctrl+U on an X11 desktop (delete the whole line), which the offscreen
// platform's key bindings lack: it claims the key before the shortcuts see it, then empties itself.
class LineDeletingEditor : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_U || k->modifiers() != Qt::ControlModifier) return false;
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();
            return true;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) edit->clear();
        if (auto* box = qobject_cast<QAbstractSpinBox*>(watched)) box->clear();
        return true;
    }
};

class ShortcutWithFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s.typeGroup(QStringLiteral("P1"));
        s.typeCell(5.1, 6.2, 7.3, 80, 85, 95);
        s.typeSites({{QStringLiteral("Fe"), {0.1, 0.2, 0.3}, 0.4, 1}});
        ASSERT_TRUE(s.apply().isEmpty());
        MainWindowUnderTest& w = s.window();
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    // Selects the box's text, types `text` and presses Ctrl+U, all with the focus in the box.
    void typeThenApply(QWidget* box, const QString& text)
    {
        // The key reaches the box (the focus widget) and its line edit.
        box->installEventFilter(&x11Editor);
        for (QLineEdit* edit : box->findChildren<QLineEdit*>())
            edit->installEventFilter(&x11Editor);
        box->setFocus();
        QApplication::processEvents();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        shown = boxesShownBy([&] { QTest::keyClick(box, Qt::Key_U, Qt::ControlModifier); });
    }

    LineDeletingEditor x11Editor;
    StructureWindow s;
    std::vector<ShownBox> shown;
};

TEST_F(ShortcutWithFocus, CtrlUInEachCellBoxAppliesTheTypedValue)
{
    struct Case
    {
        const char* box;
        const char* typed;
        double expected;
        double MagMode::*field;
    };
    const Case cases[] = {{"cell_a", "11.0867", 11.0867, &MagMode::a},
                          {"cell_b", "12.3456", 12.3456, &MagMode::b},
                          {"cell_c", "9.87654", 9.87654, &MagMode::c},
                          {"cell_alpha", "81.5", 81.5, &MagMode::alpha},
                          {"cell_beta", "86.25", 86.25, &MagMode::beta},
                          {"cell_gamma", "97.125", 97.125, &MagMode::gamma}};
    for (const Case& c : cases) {
        QDoubleSpinBox* box = s.number(c.box);
        ASSERT_NE(box, nullptr) << c.box;
        typeThenApply(box, QString::fromLatin1(c.typed));
        EXPECT_TRUE(shown.empty()) << c.box;
        EXPECT_NEAR(s.phase().*c.field, c.expected, 1e-9) << c.box;
        // The box keeps what was typed; Ctrl+U no longer empties it.
        EXPECT_NEAR(box->value(), c.expected, 1e-9) << c.box;
        EXPECT_FALSE(box->text().isEmpty()) << c.box;
    }
}

TEST_F(ShortcutWithFocus, CtrlUInSiteBoxesAppliesTheTypedPosition)
{
    MainWindowUnderTest& w = s.window();
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("atomTable"));
    // The cell's editor, opened as F2 opens it.
    const auto editor = [table](int column) {
        table->setCurrentCell(0, column);
        QTest::keyClick(table, Qt::Key_F2);
        return table->indexWidget(table->model()->index(0, column));
    };
    for (const auto& [column, typed] : {std::pair{int(sitetable::X), "0.375"}, std::pair{int(sitetable::Y), "-0.125"},
                                        std::pair{int(sitetable::B), "1.25"}}) {
        QWidget* box = editor(column);
        ASSERT_NE(box, nullptr) << column;
        typeThenApply(box, QString::fromLatin1(typed));
    }
    ASSERT_FALSE(s.phase().sites.empty());
    ASSERT_NE(s.phase().sites[0], nullptr);
    EXPECT_NEAR(s.phase().sites[0]->position.x(), 0.375, 1e-12);
    EXPECT_NEAR(s.phase().sites[0]->position.y(), -0.125, 1e-12);
    EXPECT_NEAR(s.phase().sites[0]->position.z(), 0.3, 1e-12);
    EXPECT_NEAR(w.siteRows.value(0, sitetable::X), 0.375, 1e-12);
    auto* open = qobject_cast<QAbstractSpinBox*>(table->indexWidget(table->model()->index(0, sitetable::B)));
    if (open) {
        EXPECT_FALSE(open->text().isEmpty());
    }
}

TEST_F(ShortcutWithFocus, OnlyTheWindowsOwnEnabledShortcutsAreTaken)
{
    MainWindowUnderTest& w = s.window();
    const auto key = [](int k, Qt::KeyboardModifiers m) { return QKeyEvent(QEvent::ShortcutOverride, k, m); };
    EXPECT_TRUE(shortcutcommit::isWindowShortcut(&w, key(Qt::Key_U, Qt::ControlModifier)));
    EXPECT_TRUE(shortcutcommit::isWindowShortcut(&w, key(Qt::Key_8, Qt::AltModifier))); // dark mode
    EXPECT_TRUE(shortcutcommit::isWindowShortcut(&w, key(Qt::Key_3, Qt::ControlModifier))); // a preset
    // The editors keep copy, undo and plain letters.
    EXPECT_FALSE(shortcutcommit::isWindowShortcut(&w, key(Qt::Key_C, Qt::ControlModifier)));
    EXPECT_FALSE(shortcutcommit::isWindowShortcut(&w, key(Qt::Key_Z, Qt::ControlModifier)));
    EXPECT_FALSE(shortcutcommit::isWindowShortcut(&w, key(Qt::Key_U, Qt::NoModifier)));
    EXPECT_FALSE(shortcutcommit::isWindowShortcut(nullptr, key(Qt::Key_U, Qt::ControlModifier)));

    // Ctrl+C in a cell box copies and changes nothing.
    QDoubleSpinBox* a = s.number("cell_a");
    a->setFocus();
    QTest::keyClick(a, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(a, Qt::Key_C, Qt::ControlModifier);
    EXPECT_NEAR(a->value(), 5.1, 1e-12);
    EXPECT_FALSE(a->text().isEmpty());
}

// A theme shortcut fired without its key (as a menu or a program fires it): the label typed into the
// open editor of the site table is kept, not reset by the restyling of the table's marks.
TEST_F(ShortcutWithFocus, ThemeShortcutWithoutAKeyKeepsTheTypedLabel)
{
    MainWindowUnderTest& w = s.window();
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("atomTable"));
    QShortcut* darkMode = nullptr;
    for (QShortcut* sc : w.findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        if (sc->key() == QKeySequence(QStringLiteral("Alt+8"))) darkMode = sc;
    ASSERT_NE(darkMode, nullptr);
    for (const char* typed : {"MMN2", "Co3"}) {
        table->setCurrentCell(0, sitetable::Label);
        table->setFocus();
        QTest::keyClick(table, Qt::Key_F2);
        auto* edit = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(0, sitetable::Label)));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        emit darkMode->activated();
        QApplication::processEvents();
        if (auto* open = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(0, sitetable::Label)))) {
            EXPECT_EQ(open->text(), QString::fromLatin1(typed));
        }
        EXPECT_EQ(table->item(0, sitetable::Label)->text(), QString::fromLatin1(typed));
        table->setFocus(); // the editor closes
        QApplication::processEvents();
        EXPECT_EQ(table->item(0, sitetable::Label)->text(), QString::fromLatin1(typed));
    }
}

} // namespace
