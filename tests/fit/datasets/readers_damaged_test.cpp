// Every reader on damaged copies of good files: cut short, bits flipped, counts and lines blown up. A
// reader either reads or refuses with a message (naming its line when there is one) and no record.

#include "datasets_test_files.h"
#include "fit/datasets/fli_io.h"
#include "fit/datasets/int_io.h"
#include "fit/datasets/integration_io.h"
#include "fit/datasets/rawrun_io.h"
#include "fit/datasets/savefile.h"
#include "../../core/model/regularfile_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace datasets;

namespace {

// The common shape to which the different read results are reduced, so that one check serves them
// all.
struct Result
{
    Outcome outcome;
    size_t records;
};

// One format under test: its name for failure messages, an undamaged file and a call that reads
// any bytes as that format.
struct Reader
{
    const char* name;
    QByteArray good;
    std::function<Result(const QByteArray&)> read;
};

// Builds the good files with the project's own writers where they are used, otherwise by hand, and
// pairs each with its reader. The damage tests work on copies, so the good bytes stay intact.
std::vector<Reader> readers()
{
    std::vector<Reader> out;
    QByteArray snp, fr, ints, frInt;
    writeFliSnp(dstest::snpRecords(20, 5), snp);
    writeFliFr(dstest::frRecords(20, 6), fr);
    Dataset set;
    for (int i = 0; i < 20; ++i) {
        Rawdata r;
        r.h = i % 4;
        r.k = i % 3;
        r.l = i;
        r.I = 10 + i;
        r.dI = 1;
        r.R = 1.1;
        r.dR = 0.01;
        r.wavelength = 0.84;
        r.verticalAxis = Eigen::Vector3d(0, 0, 1);
        set.push_back(r);
    }
    writeInt(set, nullptr, ints);
    auto fli = [](const QByteArray& b) {
        const FliRead r = readFli(b, "d.fli", SetValues(), nullptr);
        return Result{r.outcome, r.records.size()};
    };
    auto intensities = [](const QByteArray& b) {
        const IntRead r = readInt(b, "d.int", false, QString(), 1, false, MainValues());
        return Result{r.outcome, r.records.size()};
    };
    auto ratios = [](const QByteArray& b) {
        const IntRead r = readInt(b, "d.int", true, QString(), 1, false, MainValues());
        return Result{r.outcome, r.records.size()};
    };
    auto integration = [](const char* path) {
        // The path is captured by value because the returned lambda outlives this call; the
        // pointer stays valid as long as string literals are passed.
        return [path](const QByteArray& b) {
            const IntegrationRead r = readIntegration(b, path);
            return Result{r.outcome, r.records.size()};
        };
    };
    auto raw = [](const QByteArray& b) {
        const RawRunRead r = readRawRun(b, "run");
        // A raw run gives one record instead of a list, so the count is made up here: 1 only if
        // the run was read and not skipped.
        return Result{r.outcome, r.outcome.ok && !r.skipped ? size_t(1) : size_t(0)};
    };
    QByteArray col, bra;
    for (int i = 0; i < 20; ++i) {
        // For i = 4 this writes "4 1 0 1 104.5 7": number, h, k, l, intensity, sigma.
        col += QString::asprintf("%d %d 0 1 %d.5 %d\n", i, i % 3, 100 + i, 3 + i).toUtf8();
        bra += QString::asprintf("%d %d 0 1 %d.5 %d\n%d 1 2 3 4 5 6 7 8 9\na\nb\nc\nd\ne\n", i, i % 3,
                                 100 + i, 3 + i, i)
                   .toUtf8();
    }
    out.push_back({"SNP .fli", snp, fli});
    out.push_back({"FR .fli", fr, fli});
    out.push_back({"INT .int", ints, intensities});
    out.push_back({"FR .int", ints, ratios}); // only a header of eight fields makes it readable
    out.push_back({".col", col, integration("d.col")});
    out.push_back({".bra", bra, integration("d.bra")});
    out.push_back({"raw run", dstest::rawRunFile(dstest::simpleRun(5, 900, 300, 20)), raw});
    return out;
}

// The contract for damaged input. Damage may leave a file readable, such as a changed digit, so an
// accepted read passes unchecked; a refusal needs a message and no records, and when it has a line
// number the message must open with that same number.
void expectPromises(const Reader& reader, const QByteArray& bytes, const std::string& what)
{
    const Result r = reader.read(bytes);
    if (r.outcome.ok) return;
    EXPECT_FALSE(r.outcome.message.isEmpty()) << reader.name << " " << what;
    EXPECT_EQ(r.records, 0u) << reader.name << " " << what;
    if (r.outcome.line > 0) {
        EXPECT_TRUE(r.outcome.message.startsWith(QStringLiteral("line %1: ").arg(r.outcome.line)))
            << reader.name << " " << what << " " << r.outcome.message.toStdString();
    }
}

} // namespace

TEST(DamagedFiles, TheGoodFilesRead)
{
    for (const Reader& reader : readers()) {
        const Result r = reader.read(reader.good);
        // The name is a const char*, so it is turned into a std::string to compare the text and
        // not the pointers.
        if (std::string(reader.name) == "FR .int") {
            EXPECT_FALSE(r.outcome.ok); // an intensity header is no flipping-ratio header
            EXPECT_EQ(r.outcome.line, 3);
            continue;
        }
        EXPECT_TRUE(r.outcome.ok) << reader.name << " " << r.outcome.message.toStdString();
        // Rules out an empty success, which for the raw run would mean that it was skipped.
        EXPECT_GT(r.records, 0u);
    }
}

TEST(DamagedFiles, CutShort)
{
    for (const Reader& reader : readers())
        for (int cut = 0; cut < reader.good.size(); cut += 7)
            expectPromises(reader, reader.good.left(cut), "cut at " + std::to_string(cut));
}

TEST(DamagedFiles, CutInsideTheLastLineNamesIt)
{
    QByteArray snp;
    writeFliSnp(dstest::snpRecords(10, 5), snp);
    // Ten records stand on ten lines, and 30 bytes is less than one line, so the cut falls inside
    // the tenth.
    const QByteArray cut = snp.left(snp.size() - 30);
    const FliRead r = readFli(cut, "c.fli", SetValues(), nullptr);
    EXPECT_FALSE(r.outcome.ok);
    EXPECT_EQ(r.outcome.line, 10);
}

TEST(DamagedFiles, BitsFlipped)
{
    // The fixed seed repeats the same flips in each run with the same standard library. All
    // readers draw from this one generator, so a new entry in the list changes the flips of those
    // after it.
    std::mt19937 gen(42);
    for (const Reader& reader : readers()) {
        // Both bounds are inclusive, hence size - 1; an empty good file would make the range
        // invalid.
        std::uniform_int_distribution<int> at(0, reader.good.size() - 1), bit(0, 7);
        for (int trial = 0; trial < 150; ++trial) {
            QByteArray b = reader.good;
            const int i = at(gen);
            // The xor is done in int, and the cast brings it back to a byte; exactly one of the
            // eight bits changes.
            b[i] = static_cast<char>(b[i] ^ (1 << bit(gen)));
            expectPromises(reader, b, "flip at " + std::to_string(i));
        }
    }
}

TEST(DamagedFiles, OversizedCountsAndLines)
{
    // A raw run announcing two thousand million values or cycles allocates nothing for them.
    dstest::RawRun cycles = dstest::simpleRun(2, 900, 300, 20);
    // Two thousand million still fits a 32-bit int, so the number itself can be read and it is the
    // count that has to be refused.
    cycles.cycles = 2000000000;
    dstest::RawRun values = dstest::simpleRun(2, 900, 300, 20);
    values.valuesWritten = 2000000000;
    for (const dstest::RawRun& run : {cycles, values}) {
        const RawRunRead r = readRawRun(dstest::rawRunFile(run), "big");
        EXPECT_FALSE(r.outcome.ok);
        EXPECT_GT(r.outcome.line, 0) << r.outcome.message.toStdString();
    }
    const IntRead k =
        readInt("T\nF\n 1.0 0 0\n 2000000000 ! Number of Propagation vectors (star_k)\n1 0 0 0 1 1\n",
                "big.int", false, QString(), 1, false, MainValues());
    EXPECT_FALSE(k.outcome.ok);
    EXPECT_EQ(k.outcome.line, 4);
    const QByteArray longLine =
        "1 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n2 " + QByteArray(1 << 20, '7') + "\n";
    const FliRead f = readFli(longLine, "long.fli", SetValues(), nullptr);
    EXPECT_FALSE(f.outcome.ok);
    EXPECT_EQ(f.outcome.line, 2);
}

// The windows read data sets through readBytes: a folder, a pipe, a device or a file over the limit is
// refused with the reason before any byte is read.
TEST(DamagedFiles, OnlyRegularFilesUpToTheLimitAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<oddpaths::OddPath> odd = oddpaths::make(dir, regularfile::kDataSetLimit);
    // Without this an empty list would let the loop below pass with nothing tested.
    ASSERT_EQ(odd.size(), 4u);
    for (const oddpaths::OddPath& p : odd) {
        // Fresh in each round, so that neither bytes nor a reason from the previous path can be
        // mistaken for this one's.
        QByteArray bytes;
        QString why;
        EXPECT_FALSE(readBytes(p.path, bytes, &why)) << p.what;
        EXPECT_TRUE(why.contains(p.says)) << p.what << ": " << why.toStdString();
        EXPECT_TRUE(bytes.isEmpty()) << p.what;
    }
}
