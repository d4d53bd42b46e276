#include "widgets/message_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using messagelines::fit;

// Ten units a character: the lines of a case can be counted by hand.
int fixedWidth(const QString& text)
{
    return 10 * int(text.size());
}

// Narrow and wide letters, as a proportional font has them.
int proportionalWidth(const QString& text)
{
    int w = 0;
    for (QChar c : text)
        w += c == QLatin1Char('i') || c == QLatin1Char(' ') ? 3 : c == QLatin1Char('m') ? 12 : 7;
    return w;
}

TEST(MessageLines, CasesCountedByHand)
{
    const QString ellipsis(QChar(0x2026));
    const struct
    {
        const char* text;
        int room;
        int maxLines;
        QStringList lines;
        bool whole;
    } cases[] = {
        {"short", 100, 3, {"short"}, true},
        {"aa bb cc dd", 110, 3, {"aa bb cc dd"}, true}, // exactly the room
        {"aa bb cc dd", 50, 3, {"aa bb", "cc dd"}, true},
        {"aa  bb\tcc dd ", 50, 3, {"aa bb", "cc dd"}, true}, // runs of blanks are one space
        {"aa bb cc dd", 50, 1, {"aa " + ellipsis}, false},  // "aa bb …" is 70 wide
        {"aa bb cc dd ee ff gg", 50, 2, {"aa bb", "cc " + ellipsis}, false},
        {"abcdefghij", 40, 3, {"abcd", "efgh", "ij"}, true}, // a path wider than the room
        {"x abcdefghij", 40, 3, {"x", "abcd", "ef " + ellipsis}, false},
        {"abcdefghij", 40, 1, {"ab " + ellipsis}, false},
        {"", 40, 3, {}, true},
    };
    for (const auto& c : cases) {
        const messagelines::Shown shown = fit(QString::fromUtf8(c.text), fixedWidth, c.room, c.maxLines);
        const std::string what = std::string(c.text) + " in " + std::to_string(c.room);
        EXPECT_EQ(shown.whole, c.whole) << what;
        EXPECT_EQ(shown.lines, c.lines) << what;
    }
}

// Random messages in random rooms, checked line by line against what a line must be: within the room,
// ended only where the next word would not fit, every letter shown once in order, and where lines run
// out the first ones as without the limit and the last cut at a word with the ellipsis.
TEST(MessageLines, RandomMessagesAgainstWhatALineMustBe)
{
    std::mt19937 random(7);
    const QString letters = QStringLiteral("imabcdxyz;:/.");
    const QString ellipsis = QStringLiteral(" ") + QChar(0x2026);
    for (int round = 0; round < 2000; ++round) {
        QStringList words;
        const int count = 1 + int(random() % 30);
        for (int i = 0; i < count; ++i) {
            QString w;
            const int length = 1 + int(random() % (random() % 8 == 0 ? 40 : 9));
            for (int k = 0; k < length; ++k) w += letters[int(random() % unsigned(letters.size()))];
            words << w;
        }
        const QString text = words.join(QLatin1Char(' '));
        const int room = 20 + int(random() % 300);
        const int maxLines = 1 + int(random() % 4);
        const std::string what = text.toStdString() + " in " + std::to_string(room);
        std::vector<int> wordOf, wordStart; // of each letter, leaving out the spaces; of each word
        for (int k = 0; k < words.size(); ++k) {
            wordStart.push_back(int(wordOf.size()));
            wordOf.insert(wordOf.end(), std::size_t(words[k].size()), k);
        }

        const messagelines::Shown all = fit(text, proportionalWidth, room, 1000);
        ASSERT_TRUE(all.whole) << what;
        ASSERT_EQ(all.lines.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' '))) << what;
        int consumed = 0;
        for (int i = 0; i < all.lines.size(); ++i) {
            const QString& line = all.lines[i];
            ASSERT_TRUE(line.size() == 1 || proportionalWidth(line) <= room) << what;
            ASSERT_FALSE(line.startsWith(QLatin1Char(' ')) || line.endsWith(QLatin1Char(' '))) << what;
            if (i + 1 == all.lines.size()) continue;
            // Why the line ends: the next word would not fit after it, or is wider than any line and so
            // starts a line of its own; or, within a word that wide, its next character would not fit.
            consumed += int(QString(line).remove(QLatin1Char(' ')).size());
            const int word = wordOf[std::size_t(consumed)];
            if (consumed == wordStart[std::size_t(word)])
                ASSERT_TRUE(proportionalWidth(line + QLatin1Char(' ') + words[word]) > room ||
                            proportionalWidth(words[word]) > room)
                    << what;
            else
                ASSERT_GT(proportionalWidth(line + all.lines[i + 1].left(1)), room) << what;
        }

        const messagelines::Shown shown = fit(text, proportionalWidth, room, maxLines);
        ASSERT_EQ(shown.whole, all.lines.size() <= maxLines) << what;
        if (shown.whole) {
            ASSERT_EQ(shown.lines, all.lines) << what;
            continue;
        }
        ASSERT_EQ(shown.lines.size(), maxLines) << what;
        ASSERT_EQ(shown.lines.mid(0, maxLines - 1), all.lines.mid(0, maxLines - 1)) << what;
        const QString last = shown.lines.last();
        ASSERT_TRUE(last.endsWith(ellipsis) || last == QString(QChar(0x2026))) << what;
        ASSERT_LE(proportionalWidth(last), std::max(room, proportionalWidth(ellipsis))) << what;
        const QString kept = last.endsWith(ellipsis) ? last.left(last.size() - ellipsis.size()) : QString();
        ASSERT_TRUE(all.lines[maxLines - 1].startsWith(kept)) << what;
    }
}

} // namespace
