// The room a limit on address space leaves: the 3-D views start only where the GL driver fits, and the
// program not at all below what its first paint needs; either way the text says the numbers.
#include "widgets/gl_room.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t MiB = 1024ull * 1024ull;

TEST(GlRoom, TheViewsStartOnlyWhereTheDriverFitsUnderTheLimit)
{
    // Measured on 15 cores: the driver aborted up to 540 MB and started at 0.7 GB; the need grows with
    // the driver's threads, one per core up to 32.
    EXPECT_GT(glroom::neededFor(15), 715 * MiB);
    EXPECT_GT(glroom::neededFor(2), 460 * MiB);
    EXPECT_LT(glroom::neededFor(2), glroom::neededFor(15));
    EXPECT_EQ(glroom::neededFor(32), glroom::neededFor(64));
    EXPECT_EQ(glroom::neededFor(0), glroom::neededFor(1));

    struct Case
    {
        std::uint64_t limit;
        int cores;
        bool on;
    };
    const std::uint64_t need = glroom::neededFor(15);
    for (const Case& c : {Case{0, 15, true}, Case{6144 * MiB, 15, true}, Case{need, 15, true},
                          Case{need - 1, 15, false}, Case{500 * MiB, 15, false}, Case{256 * MiB, 2, false},
                          Case{glroom::neededFor(2), 2, true}}) {
        const QString why = glroom::reasonFor(c.limit, c.cores);
        EXPECT_EQ(why.isEmpty(), c.on) << c.limit / MiB << " MB, " << c.cores << " cores";
        if (!c.on) {
            EXPECT_TRUE(why.contains(QString::number(c.limit / MiB) + QStringLiteral(" MB"))) << why.toStdString();
            EXPECT_TRUE(why.contains(QString::number(glroom::neededFor(c.cores) / MiB))) << why.toStdString();
        }
    }
}

TEST(GlRoom, BelowWhatTheFirstPaintNeedsTheProgramSaysSoInsteadOfStarting)
{
    EXPECT_TRUE(glroom::startRefusal(0).isEmpty());
    EXPECT_TRUE(glroom::startRefusal(250 * MiB).isEmpty()); // starts, without views
    const QString no = glroom::startRefusal(150 * MiB);     // ended in its first paint
    EXPECT_TRUE(no.contains(QStringLiteral("150 MB"))) << no.toStdString();
    EXPECT_TRUE(no.contains(QStringLiteral("not enough memory"))) << no.toStdString();
}

TEST(GlRoom, TheNoteInAViewsPlaceReadsTheReasonInForce)
{
    glroom::setOffReason(QStringLiteral("no room"));
    EXPECT_FALSE(glroom::viewsOn());
    QLabel* note = glroom::offNote(nullptr);
    EXPECT_EQ(note->objectName(), QStringLiteral("viewOffNote"));
    EXPECT_EQ(note->text(), QStringLiteral("no room"));
    EXPECT_TRUE(note->wordWrap());
    delete note;
    glroom::setOffReason(QString());
    EXPECT_TRUE(glroom::viewsOn());
}

} // namespace
