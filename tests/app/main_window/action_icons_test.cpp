// The icon table and the one function that forms icon paths, checked against the resources the build drew.
#include "app/main_window/action_icons.h"
#include "widgets/theme.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace actionicons;

// Every path the function can form for any accent, picture, hover flag and mode names a drawn picture.
TEST(ActionIcons, EveryPathThatCanBeFormedExists)
{
    // Counts the pictures reached, because the loops would pass without a single check if one of
    // the name lists came back empty.
    int checked = 0;
    for (const QString& accent : theme::accentNames())
        for (const QString& name : allIconNames())
            for (bool hover : {false, true}) {
                // Three of the 35 names have no hover picture, so no hover path is asked for them.
                if (hover && !hoverIconNames().contains(name)) continue;
                for (bool dark : {false, true}) {
                    // For an accent without dark pictures the dark path is the light one again, so
                    // the count is of combinations, not of distinct files.
                    const QString path = iconPath(accent, name, hover, dark);
                    QImage img(path);
                    ASSERT_FALSE(img.isNull()) << qPrintable(path);
                    // 48 is also the largest toolbar size tested below, so a picture of this width
                    // need not be enlarged for it.
                    EXPECT_GE(img.width(), 48) << qPrintable(path);
                    ++checked;
                }
            }
    // 7 accents x (35 normal + 32 hover) x 2 modes
    EXPECT_EQ(checked, 7 * (35 + 32) * 2);
}

TEST(ActionIcons, DarkFilesOnlyWhereTheAccentHasThem)
{
    for (const QString& accent : theme::accentNames()) {
        const bool darkForms = accent == "Purple" || accent == "Red" || accent == "Yellow";
        EXPECT_EQ(hasDarkVariants(accent), darkForms) << qPrintable(accent);
        // Without dark forms both modes must give the same path; with them the paths must differ.
        // Blue expects equal, Red expects different.
        EXPECT_EQ(iconPath(accent, "open", false, true) == iconPath(accent, "open", false, false), !darkForms);
        // The path is put together by hand here, so the resources themselves are checked
        // independently of iconPath. It also demands that the other accents have no such file.
        EXPECT_EQ(QFile::exists(":/resources/icons/" + accent + "/icon_open_hover_dark.png"), darkForms);
    }
    EXPECT_EQ(iconPath("Blue", "open", false, false), ":/resources/icons/Blue/icon_open.png");
    EXPECT_EQ(iconPath("Red", "open", true, true), ":/resources/icons/Red/icon_open_hover_dark.png");
    // Falling back from dark to light keeps the hover form: Green loses only the dark suffix.
    EXPECT_EQ(iconPath("Green", "open", true, true), ":/resources/icons/Green/icon_open_hover.png");
}

// The hover picture must look different from the normal one, and a dark one from the light one.
TEST(ActionIcons, HoverAndDarkPicturesDiffer)
{
    for (const QString& name : hoverIconNames()) {
        // Red is used because it has dark pictures; with Blue the light and dark paths are the
        // same and the dark comparison below would fail. QImage compares contents, so identical
        // pictures under different names are caught.
        const QImage normal(iconPath("Red", name, false, false));
        EXPECT_NE(normal, QImage(iconPath("Red", name, true, false))) << qPrintable(name);
        EXPECT_NE(normal, QImage(iconPath("Red", name, false, true))) << qPrintable(name);
        EXPECT_NE(normal, QImage(iconPath("Blue", name, false, false))) << qPrintable(name);
    }
}

TEST(ActionIcons, TableRowsFollowTheToolbarOrder)
{
    const auto& rows = toolbarActions();
    ASSERT_EQ(rows.size(), 32u);
    int bar = 0;
    for (const ToolbarAction& r : rows) {
        // The toolbar index may stay or rise from row to row but never fall: 0, 0, 1 passes, 1, 0
        // does not. A toolbar name missing from the list gives -1 and fails at once, since bar
        // starts at 0.
        const int at = toolBarNames().indexOf(r.toolBar);
        ASSERT_GE(at, bar) << r.action;
        bar = at;
    }
    EXPECT_EQ(hoverIconNames().size(), 32);
    EXPECT_EQ(allIconNames().size(), 35);
}

TEST(ActionIcons, NamesFoundByText)
{
    struct Case
    {
        const char *bar, *text, *icon;
    };
    // Several texts may lead to one picture, as the two spellings for domains show, so a text can
    // change with the state of its action and still find its icon.
    const Case cases[] = {
        {"structureToolBar", "Phases, domains and twins", "domains"},
        {"structureToolBar", "Domains and twins", "domains"},
        {"structureToolBar", "Domains And Twins", ""}, // the rule is case-sensitive
        {"otherToolBar", "Settings", "settings"},
        {"mainToolBar", "Settings", ""}, // only within its own toolbar
        {"geometryToolBar", "Orientation matrix", "UB"},
        {"toolsToolBar", "Crystal calculator", "crystalCalculator"},
        {"toolsToolBar", "Unknown", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(iconNameForText(c.bar, c.text), c.icon) << c.bar << " " << c.text;
}

TEST(ActionIcons, SizeInEffectIsTheFirstCheckedEntry)
{
    // With nothing checked, or no entries at all, the result is an invalid QSize that a caller can
    // tell from a real size.
    EXPECT_FALSE(iconSizeInEffect({false, false, false, false, false}).isValid());
    EXPECT_FALSE(iconSizeInEffect({}).isValid());
    // Position decides the size: index 1 stands for 24 and index 4 for 48. Both are checked here
    // and the earlier one wins.
    EXPECT_EQ(iconSizeInEffect({false, true, false, false, true}), QSize(24, 24));
    EXPECT_EQ(iconSizeInEffect({false, false, false, false, true}), QSize(48, 48));
    EXPECT_EQ(iconSizeInEffect({true, false, false, false, false}), QSize(16, 16));
}

} // namespace
