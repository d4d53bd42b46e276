// Small dialogs shown with a long title are widened until the title fits, as a person sees them on a
// desktop; a dialog that is wide enough, or cannot grow, keeps its width.
#include "widgets/dialog_titles.h"

#include <QApplication>
#include <QInputDialog>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Shows `dialog` as the static QInputDialog helpers do, reads its width once shown and closes it.
int shownWidth(QDialog& dialog)
{
    int width = -1;
    QTimer::singleShot(0, &dialog, [&] {
        width = dialog.width();
        dialog.reject();
    });
    dialog.exec();
    return width;
}

TEST(DialogTitles, InputDialogsAreAsWideAsTheirTitles)
{
    QObject owner;
    dialogtitles::install(&owner);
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
        QInputDialog dialog;
        dialog.setWindowTitle(QString::fromLatin1(c.title));
        dialog.setComboBoxItems({QStringLiteral("full output"), QStringLiteral("Q8")});
        dialog.setMaximumWidth(c.maximumWidth);
        dialog.adjustSize();
        const int natural = dialog.width();
        const int needed = dialogtitles::widthFor(dialog.windowTitle(), dialog.font());
        const int width = shownWidth(dialog);
        if (c.widened) {
            EXPECT_LT(natural, needed) << c.title; // the case is meaningful: the title did not fit
            EXPECT_GE(width, needed) << c.title;
        } else {
            EXPECT_EQ(width, natural) << c.title;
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
