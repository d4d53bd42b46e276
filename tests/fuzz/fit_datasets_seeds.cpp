// Writes the seed files of the data-set fuzz targets: list files from the program's own writers,
// integration files and raw runs in the layouts their readers take. Usage: fit_datasets_seeds <folder>.

#include "../fit/datasets/datasets_test_files.h"
#include "fit/datasets/fli_io.h"
#include "fit/datasets/int_io.h"
#include "model/magmode.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Builds records and file texts in memory and stores each one as folder/target/name, so that a
// fuzz target's folder serves as its starting corpus. The steps in main are chained through ok:
// the first failed write skips the writes after it and the program returns 1. Opening for writing
// truncates, so a second run replaces older seeds of the same name, and a short write counts as a
// failure.
bool put(const QString& folder, const QString& target, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder + QLatin1Char('/') + target);
    QFile f(folder + QLatin1Char('/') + target + QLatin1Char('/') + name);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fit_datasets_seeds <folder>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    bool ok = true;

    QByteArray snp, fr;
    std::vector<Rawdata> records = dstest::snpRecords(6, 1);
    // fli_fuzz reads with a star holding the arm (0, 0, 0.5), so h and k become whole and l
    // half-integer: (1.2, -0.1, 1.9) turns into (1, 0, 2.5), a lattice point plus that arm.
    for (Rawdata& r : records) {
        r.h = std::round(r.h);
        r.k = std::round(r.k);
        r.l = std::round(r.l) + 0.5;
    }
    ok = ok && datasets::writeFliSnp(records, snp).ok && datasets::writeFliFr(dstest::frRecords(6, 2), fr).ok;
    ok = ok && put(out, "fli_fuzz", "snp.fli", snp) && put(out, "fli_fuzz", "fr.fli", fr) &&
         // A cell line first: the first line decides the variant, and a comment there is no SNP line.
         put(out, "fli_fuzz", "cells.fli",
             "New cell : A1 x y 0.8 0.72 a b 05 03 24 at 14:07\n! cells\n" + snp +
                 "New cell : B2 x y 0.9 0.70 a b 06 03 24 at 08:00\n" + snp) &&
         put(out, "fli_fuzz", "cells_after_data.fli",
             snp + "New cell : C3 x y 0.7 0.65 a b 28 02 24 at 23:59\n" + snp);

    // Same cell and arms, in the same order, as the phase int_fuzz reads with, so an arm number
    // means the same vector on both sides.
    MagMode phase;
    phase.setCell(5, 5, 5, 90, 90, 90);
    phase.propagationVectorStar = {Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d(0.5, 0, 0)};
    std::vector<Rawdata> ints;
    // The kCode values run 0, 1, 2, 3, 4, 0, 1, 2, covering the 0 to 4 that int_fuzz accepts, and
    // l = i keeps the eight reflections distinct.
    for (int i = 0; i < 8; ++i) {
        Rawdata r;
        r.h = i % 3;
        r.k = i % 2;
        r.l = i;
        r.I = 100 + i;
        r.dI = 3 + i;
        r.kCode = i % 5;
        r.wavelength = 1.17;
        r.R = 1.1 + i / 100.0;
        r.dR = 0.01;
        r.polarization = 0.95;
        r.verticalAxis = Eigen::Vector3d(0, 0, 1);
        r.UBmatrix = Eigen::Matrix3d::Identity() * 0.2;
        ints.push_back(r);
    }
    QByteArray withK, plain, frInt;
    ok = ok && datasets::writeInt(ints, &phase, withK).ok;
    // Clearing the arm numbers has to wait until withK is written, because the same records serve
    // the two lists that follow.
    for (Rawdata& r : ints)
        r.kCode = 0;
    ok = ok && datasets::writeInt(ints, &phase, plain).ok && datasets::writeIntFr(ints, &phase, frInt).ok;
    // int_fuzz takes the low bit of the first byte as the variant: 0 for intensities, 1 for
    // flipping ratios. QByteArray(1, 0) is one byte of value 0, not an empty array.
    ok = ok && put(out, "int_fuzz", "int_k.bin", QByteArray(1, 0) + withK) &&
         put(out, "int_fuzz", "int.bin", QByteArray(1, 0) + plain) &&
         put(out, "int_fuzz", "fr.bin", QByteArray(1, 1) + frInt);

    // The leading byte is the index into integration_fuzz's suffix list, 0 to 3. The second .col
    // rows carry uncertainties 0 and nan, neither of which that target allows in a kept
    // reflection.
    ok = ok &&
         put(out, "integration_fuzz", "fixed.col",
             QByteArray(1, 0) +
                 "     1  1.00  0.00  0.00     100   5\n     2  0.00  2.00  0.00      -5   0\n") &&
         put(out, "integration_fuzz", "free.col", QByteArray(1, 0) + "1 1 0 0 10 2\n\n2 0 1 0 20 nan\n") &&
         put(out, "integration_fuzz", "a.fsq",
             QByteArray(1, 1) + "     1   1.00   0.00   0.00     50.00      5.00\n     1   9.00   9.00   "
                                "9.00      1.00      1.00\n") &&
         put(out, "integration_fuzz", "a.sf", QByteArray(1, 2) + "# F\n1 0 0 3 0.1\n0 0 1 0 0.5\n") &&
         put(out, "integration_fuzz", "a.bra",
             QByteArray(1, 3) + "1 1 2 3 100 4\n7 1 2 3 4 5 6 7 8 9\nx\nx\nx\nx\nx\n");

    dstest::RawRun run = dstest::simpleRun(3, 900, 300, 20);
    dstest::RawRun extra = dstest::simpleRun(2, 800, 200, 10);
    extra.flags[4] = 1;
    extra.extraFlag = 1;
    extra.B = 100;
    dstest::RawRun skipped = dstest::simpleRun(2, 700, 100, 10);
    skipped.check = 20;
    // Must match the separator in rawruns_fuzz byte for byte, newline included, or the runs reach
    // the reader as one file. It stands only between runs, since the splitter takes the rest as
    // the last file.
    const QByteArray next("=== next run ===\n");
    ok = ok && put(out, "rawrun_fuzz", "run", dstest::rawRunFile(run)) &&
         put(out, "rawrun_fuzz", "run_extra", dstest::rawRunFile(extra)) &&
         put(out, "rawruns_fuzz", "two_runs", dstest::rawRunFile(run) + next + dstest::rawRunFile(extra)) &&
         put(out, "rawruns_fuzz", "with_skipped",
             dstest::rawRunFile(extra) + next + dstest::rawRunFile(skipped) + next + dstest::rawRunFile(run));
    if (!ok) std::fprintf(stderr, "fit_datasets_seeds: could not write the seeds\n");
    return ok ? 0 : 1;
}
