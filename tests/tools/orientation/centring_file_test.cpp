/*
 * Checks centringfile::read, which turns the bytes of a centring file into peaks of three indices
 * and three or four angles, the number of angles being chosen by the caller. Each reflection line
 * gives h, k, l, one number that is dropped, then the angles. On failure the reader returns false,
 * gives a reason and leaves the caller's vector as it was.
 */
#include "tools/orientation/centring_file.h"

#include <gtest/gtest.h>

TEST(CentringFile, ReadsReflectionsAndSkipsEmptyLines)
{
    std::vector<centringfile::Peak> peaks;
    QString why;
    ASSERT_TRUE(centringfile::read("1 0 0 99 10.5 20 30 40\n\n  \r\n0 2 -1 7 11 21 31 41 trailing text\n", 4, peaks, &why))
        << why.toStdString();
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_EQ(peaks[0].hkl, Eigen::Vector3d(1, 0, 0));
    EXPECT_EQ(peaks[0].angles, Eigen::Vector4d(10.5, 20, 30, 40)); // the 99 is dropped
    EXPECT_EQ(peaks[1].hkl, Eigen::Vector3d(0, 2, -1));
    EXPECT_EQ(peaks[1].angles, Eigen::Vector4d(11, 21, 31, 41));
    // normal beam: three angles, an eighth number is ignored
    ASSERT_TRUE(centringfile::read("1 1 0 5 -30 12 4 8", 3, peaks));
    // A successful read replaces the two peaks of the earlier call instead of adding to them.
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_EQ(peaks[0].angles, Eigen::Vector4d(-30, 12, 4, 0));
}

TEST(CentringFile, RefusesNamingTheLine)
{
    const struct
    {
        const char* label;
        QByteArray bytes;
        int angles;
        const char* reason;
    } cases[] = {
        {"short line", "1 0 0 1 2 3 4 5\n1 1 0 1 2 3\n", 4, "line 2: 6 numbers where a reflection needs 8"},
        {"word", "1 0 0 1 2 3 4 5\n\n1 x 0 1 2 3 4 5\n", 4, "line 3: field 2 (\"x\") is no number"},
        {"not a number", "1 0 0 1 2 nan 4 5\n", 4, "line 1: field 6"},
        {"binary", QByteArray("\x01\x02\xff\x00 7 8", 8), 3, "line 1"},
        {"empty", "", 4, "The file holds no reflection."},
        {"blank lines", "\n  \r\n\t\n", 3, "The file holds no reflection."},
    };
    for (const auto& c : cases) {
        // Starts with one element, so that a vector cleared on failure would show.
        std::vector<centringfile::Peak> peaks(1);
        QString why;
        EXPECT_FALSE(centringfile::read(c.bytes, c.angles, peaks, &why)) << c.label;
        EXPECT_TRUE(why.contains(c.reason)) << c.label << ": " << why.toStdString();
        EXPECT_EQ(peaks.size(), 1u) << c.label; // untouched
    }
    QByteArray many;
    for (int i = 0; i < 100; ++i)
        many += "1 0 0 0 1 2 3\n";
    std::vector<centringfile::Peak> peaks;
    QString why;
    EXPECT_FALSE(centringfile::read(many, 3, peaks, &why));
    EXPECT_TRUE(why.contains("line 100: the file holds more than 99")) << why.toStdString();
    // One line is 14 bytes with its newline, so this leaves 99 reflections, the most a file may
    // hold.
    many.chop(14);
    EXPECT_TRUE(centringfile::read(many, 3, peaks));
    EXPECT_EQ(peaks.size(), 99u);
}
