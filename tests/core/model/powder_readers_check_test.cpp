// A failed read leaves a loaded pattern as it was, for every reader and every way its own file can be cut
// short or emptied.

#include "powder_file_helpers.h"
#include "model/powderpattern.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
using powdertest::dataFile;
using powdertest::readAll;

// Truncate matters because the test writes every cut to the same path, so bytes of an earlier file
// must not remain behind a shorter one. The file closes when f goes out of scope, before a reader
// opens it.
bool writeAll(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

// The readers take no path, so p.file has to be set before the call. A format outside 0 to 7 gives
// -1, which the test also counts as a failed read.
int readAs(PowderPattern& p, int format)
{
    switch (format) {
    case 0:
        return p.openFileType0();
    case 1:
        return p.openFileType1();
    case 2:
        return p.openFileType2();
    case 3:
        return p.openFileType3();
    case 4:
        return p.openFileType4();
    case 5:
        return p.openFileType5();
    case 6:
        return p.openFileType6();
    case 7:
        return p.openFileType7();
    }
    return -1;
}

// Compares exactly, without tolerance: p began as a copy of before, so a failed read has no reason
// to change even the last digit.
void expectUnchanged(const PowderPattern& p, const PowderPattern& before, const std::string& what)
{
    EXPECT_EQ(p.x, before.x) << what;
    EXPECT_EQ(p.y, before.y) << what;
    EXPECT_EQ(p.sigma, before.sigma) << what;
    EXPECT_EQ(p.title, before.title) << what;
    EXPECT_EQ(p.lambda, before.lambda) << what;
    EXPECT_EQ(p.lambda2, before.lambda2) << what;
    EXPECT_EQ(p.ratio, before.ratio) << what;
    EXPECT_EQ(p.Tset, before.Tset) << what;
    EXPECT_EQ(p.Treg, before.Treg) << what;
    EXPECT_EQ(p.Tsamp, before.Tsamp) << what;
    EXPECT_EQ(p.monitor, before.monitor) << what;
    EXPECT_EQ(p.constantWavelength, before.constantWavelength) << what;
}
} // namespace

TEST(PowderReadersCheck, FailedReadOfACutOrEmptyFileLeavesTheLoadedPattern)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* file;
        int format;
    } files[] = {{"powder_own.qvx", 0}, {"powder_own_tof.qvx", 0},  {"powder_xys.dat", 1},
                 {"powder_v4h.dat", 2}, {"powder_v4p.dat", 3},      {"powder_free.dat", 4},
                 {"powder_dmc.dat", 5}, {"powder_gsas_alt.dat", 6}, {"powder_gsas_fxye.dat", 6},
                 {"powder_isis.dat", 7}};
    const PowderPattern loaded(dataFile("powder_own.qvx"), 0);
    ASSERT_FALSE(loaded.fileError);
    ASSERT_FALSE(loaded.x.isEmpty());
    const QString name = dir.filePath("cut.dat");
    int failures = 0;
    for (const auto& fc : files) {
        const QByteArray good = readAll(dataFile(fc.file));
        ASSERT_FALSE(good.isEmpty()) << fc.file;
        // The whole file reads in place of the loaded one, and replaces its points.
        PowderPattern whole = loaded;
        whole.file = dataFile(fc.file);
        ASSERT_NE(readAs(whole, fc.format), -1) << fc.file;
        const int full = int(whole.x.size());
        // Length 0 is the empty file and the last cut lacks one byte; a file of 3 bytes is tried
        // at 0, 1 and 2.
        for (int len = 0; len < good.size(); ++len) {
            ASSERT_TRUE(writeAll(name, good.left(len)));
            PowderPattern p = loaded;
            // Set after the copy, which brings along the path of the loaded file.
            p.file = name;
            const int r = readAs(p, fc.format);
            if (r == -1) {
                ++failures;
                expectUnchanged(p, loaded, std::string(fc.file) + " cut at " + std::to_string(len));
            } else {
                // A cut file may still read successfully. Only the counts are checked then, since
                // a cut inside a number, 12.34 to 12.3, can leave another valid number.
                EXPECT_FALSE(p.x.isEmpty()) << fc.file << " cut at " << len;
                EXPECT_LE(int(p.x.size()), full) << fc.file << " cut at " << len;
                EXPECT_EQ(p.x.size(), p.y.size());
                EXPECT_EQ(p.x.size(), p.sigma.size());
            }
        }
        // Read without an earlier pattern, so equality shows that no points of the loaded one
        // remain in whole.
        PowderPattern fresh(dataFile(fc.file), fc.format);
        EXPECT_EQ(whole.x, fresh.x) << fc.file;
        EXPECT_EQ(whole.y, fresh.y) << fc.file;
    }
    // Without failed reads expectUnchanged would never run and the test would pass without
    // checking anything.
    EXPECT_GT(failures, 10);
}
