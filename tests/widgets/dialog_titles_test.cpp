// Small dialogs shown with a long title are widened until the title fits, as a person sees them on a
// desktop; a dialog that is wide enough, or cannot grow, keeps its width.
#include "widgets/dialog_titles.h"

#include "message_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QObject>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Shows `dialog` as the static QInputDialog helpers do, reads its width once shown and closes it.
int shownWidth(QDialog& dialog)
{
    int width = -1;
    const WhenShown<QDialog> read([&width](QDialog& shown) {
        width = shown.width();
        shown.reject();
    });
    dialog.exec();
    return width;
}

TEST(DialogTitles, InputDialogsAreAsWideAsTheirTitles)
{
    struct Case
    {
        const char* title;
        int maximumWidth;
        bool widened;
    };
    const Case cases[] = {{"Export reflection list", QWIDGETSIZE_MAX, true},
                          {"Initialize sample model", QWIDGETSIZE_MAX, true},
                          {"A", QWIDGETSIZE_MAX, false},
                          {"Export reflection list", 120, false}};
    for (const Case& c : cases) {
        // The same dialog shown with and without the widener: what the widener alone changes.
        const auto width = [&c](bool widen, int* needed) {
            std::unique_ptr<QObject> owner;
            if (widen) {
                owner = std::make_unique<QObject>();
                dialogtitles::install(owner.get());
            }
            // An input dialog sets its own maximum from its layout when shown: the capped case is a plain one.
            QInputDialog input;
            input.setComboBoxItems({QStringLiteral("full output"), QStringLiteral("Q8")});
            QDialog capped;
            capped.setMaximumWidth(c.maximumWidth);
            QDialog& dialog = c.maximumWidth < QWIDGETSIZE_MAX ? capped : static_cast<QDialog&>(input);
            dialog.setWindowTitle(QString::fromLatin1(c.title));
            if (needed) *needed = dialogtitles::widthFor(dialog.windowTitle(), dialog.font());
            return shownWidth(dialog);
        };
        int needed = 0;
        const int natural = width(false, &needed);
        const int widened = width(true, nullptr);
        if (c.widened) {
            EXPECT_LT(natural, needed) << c.title; // the case is meaningful: the title did not fit
            EXPECT_GE(widened, needed) << c.title;
        } else {
            EXPECT_EQ(widened, natural) << c.title;
        }
    }
}

// Bold text is wider than the plain text of the same title, and the allowance for the frame is added.
TEST(DialogTitles, TheNeededWidthHoldsTheBoldTitleAndTheFrame)
{
    const QFont font = QApplication::font();
    QFont bold = font;
    bold.setBold(true);
    const QString title = QStringLiteral("Initialize sample model");
    EXPECT_GE(dialogtitles::widthFor(title, font), QFontMetrics(bold).horizontalAdvance(title) + 100);
    EXPECT_GT(dialogtitles::widthFor(title, font), dialogtitles::widthFor(QStringLiteral("Init"), font));
}

} // namespace
