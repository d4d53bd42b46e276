#include "widgets/status_message.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// A window as the program has it: the message label first, a permanent note after it, a menu whose entry
// has a long status tip.
struct Window
{
    explicit Window(int fontSize)
    {
        QFont f = QApplication::font();
        f.setPixelSize(fontSize);
        window.setFont(f);
        label = new statusmessage::Label(window);
        note = new QLabel(QStringLiteral("Software OpenGL"));
        window.statusBar()->addPermanentWidget(note);
        QMenu* menu = window.menuBar()->addMenu(QStringLiteral("File"));
        action = menu->addAction(QStringLiteral("Export"));
        action->setStatusTip(QStringLiteral("Writes the shown structure, its magnetic moments and every "
                                            "phase's cell to a file of the chosen format, which other "
                                            "programs read"));
        window.setCentralWidget(new QWidget);
        window.resize(700, 400);
        window.show();
        settle();
    }
    QStringList lines() const { return label->text().split(QLatin1Char('\n')); }

    QMainWindow window;
    statusmessage::Label* label = nullptr;
    QLabel* note = nullptr;
    QAction* action = nullptr;
};

// A menu entry's status tip, sent as the menu sends it, keeps one line cut at a word with the whole tip in
// the tooltip, at fonts 13 and 40: the bar keeps its height as the pointer moves over the entries. The
// note beside it stays whole and uncovered, and the tip goes when the menu sends an empty one.
TEST(StatusMessage, AStatusTipKeepsOneLine)
{
    const struct
    {
        int size, width;
    } cases[] = {{13, 600}, {40, 1500}};
    for (const auto& [size, width] : cases) {
        SCOPED_TRACE("font " + std::to_string(size));
        Window w(size);
        w.window.resize(width, 400);
        settle();
        QStatusBar& bar = *w.window.statusBar();
        const int height = bar.height();
        ASSERT_TRUE(w.action->showStatusText(w.window.menuBar()));
        settle();
        EXPECT_EQ(bar.currentMessage(), w.action->statusTip());
        ASSERT_TRUE(w.label->isVisible());
        ASSERT_EQ(w.lines().size(), 1) << w.label->text().toStdString();
        EXPECT_TRUE(w.label->text().endsWith(QChar(0x2026))) << w.label->text().toStdString();
        EXPECT_LE(w.label->fontMetrics().horizontalAdvance(w.label->text()), w.label->contentsRect().width());
        EXPECT_EQ(w.label->toolTip(), w.action->statusTip());
        EXPECT_EQ(bar.height(), height);
        EXPECT_FALSE(w.label->geometry().intersects(w.note->geometry()));
        EXPECT_GE(w.note->width(), w.note->sizeHint().width());

        QStatusTipEvent none{QString()};
        QCoreApplication::sendEvent(w.window.menuBar(), &none);
        settle();
        EXPECT_TRUE(bar.currentMessage().isEmpty());
        EXPECT_FALSE(w.label->isVisible());
    }
}

// A message the program shows takes the lines it needs, up to three, and the bar grows to hold them; a
// larger font or a narrower window lays it out anew; a message with a timeout goes with it. Beside the
// renderer's short note a file's message reads whole at font 40 in a 1500 px window (the note's sentence
// left it two lines ending in "...").
TEST(StatusMessage, AMessageTakesTheLinesItNeeds)
{
    const QString message = QStringLiteral("lamno3.mcif: the magnetic cell is built from the listed operations "
                                           "of the parent group; site Mn1: occupancy '?' read as 1; site "
                                           "O2: occupancy '?' read as 1");
    const struct
    {
        int font, width;
        int lines; // at the least
        bool whole;
    } cases[] = {{13, 1500, 1, true}, {13, 700, 2, true}, {40, 1500, 3, true}, {40, 1000, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("font " + std::to_string(c.font) + ", " + std::to_string(c.width) + " px");
        Window w(c.font);
        w.window.resize(c.width, 600);
        settle();
        QStatusBar& bar = *w.window.statusBar();
        const int height = bar.height();
        bar.showMessage(message);
        settle();
        const QStringList lines = w.lines();
        EXPECT_GE(lines.size(), c.lines);
        EXPECT_LE(lines.size(), statusmessage::kMaxLines);
        for (const QString& line : lines)
            EXPECT_LE(w.label->fontMetrics().horizontalAdvance(line), w.label->contentsRect().width());
        const QFontMetrics fm(w.label->font());
        EXPECT_GE(w.label->height(), fm.lineSpacing() * (lines.size() - 1) + fm.height());
        EXPECT_EQ(lines.join(QLatin1Char(' ')) == message, c.whole);
        EXPECT_EQ(w.label->toolTip(), c.whole ? QString() : message);
        EXPECT_EQ(bar.height() > height, lines.size() > 1);
        EXPECT_FALSE(w.label->geometry().intersects(w.note->geometry()));
        EXPECT_EQ(w.window.width(), c.width);

        bar.showMessage(QStringLiteral("Written: structure.png"), 20);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.label->isVisible(); }, 5000));
        settle();
        EXPECT_EQ(bar.height(), height);
    }
}

// A message shown while the window has no height to spare keeps one line cut at a word; made taller, the
// window shows it whole in the lines it needs (it kept the one line it was shown in).
TEST(StatusMessage, AMessageTakesTheLinesOfAWindowMadeTaller)
{
    const QString message = QStringLiteral("Pairs are summed up to 8.660 A, half the width of the spin box.");
    Window w(40);
    w.window.resize(1000, 100);
    settle();
    const int least = w.window.minimumSizeHint().height();
    w.window.resize(1000, least);
    settle();
    w.window.statusBar()->showMessage(message);
    settle();
    ASSERT_EQ(w.window.height(), least);
    ASSERT_EQ(w.lines().size(), 1) << w.label->text().toStdString();
    EXPECT_EQ(w.label->toolTip(), message);

    const QFontMetrics fm(w.label->font());
    w.window.resize(1000, least + (statusmessage::kMaxLines + 1) * fm.lineSpacing());
    settle();
    const QStringList lines = w.lines();
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(QLatin1Char(' ')).toStdString(), message.toStdString());
    EXPECT_TRUE(w.label->toolTip().isEmpty());
    for (const QString& l : lines)
        EXPECT_LE(fm.horizontalAdvance(l), w.label->contentsRect().width());
    EXPECT_GE(w.label->height(), fm.lineSpacing() * (lines.size() - 1) + fm.height());
}

} // namespace
