// The reduced-data files byte by byte, and the int files read back by the fit window's int reader.
#include "tools/datared/datared_export.h"

#include "fit/datasets/int_io.h"
#include "model/magmode.h"
#include "tools/maps/magdensity_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Builds records by hand, lets writeReduced turn them into a byte array, and compares that with
// the expected bytes or reads it back and compares the numbers. Intensities and flipping ratios go
// back through datasets::readInt, the factor lists through magdensityfiles::readFactors, so writer
// and readers are held to the same column layout. A file with satellites can be read back only
// with a phase in MainValues, as the reader matches its records against that phase's propagation
// vectors. Refused exports are checked for a message, and in one case for output left as it was.
Rawdata merged(int h, int k, int l, double x, double s, bool intensities, int kCode = 0)
{
    Rawdata r;
    r.h = h;
    r.k = k;
    r.l = l;
    (intensities ? r.I : r.R) = x;
    (intensities ? r.dI : r.dR) = s;
    r.kCode = kCode;
    r.wavelength = 0.8302;
    return r;
}

TEST(DataredExport, IntensitiesWithoutSatellites)
{
    datared::ExportInput in;
    // The intensities flag is left at its default here, which is the intensity form; the ratio
    // tests switch it off.
    in.lambda = 0.8302;
    const std::vector<Rawdata> records = {merged(1, 1, 1, 1234.5678, 12.3456, true),
                                          merged(-2, 0, 0, 5.5, 0.25, true)};
    QByteArray out;
    QString why;
    ASSERT_TRUE(datared::writeReduced(datared::ExportForm::Int, in, records, out, &why)) << why.toStdString();
    // Numbers carry seven significant figures and fill their 12 columns from the right, so
    // 1234.5678 becomes 1234.568 and 0.25 becomes 0.2500000. The two decimals of the format line
    // do not limit them, since in Fortran input a written decimal point takes precedence over the
    // format.
    EXPECT_EQ(out.toStdString(), "TITLE   Quorvex merged data file\n"
                                 "(3i5,2F12.2,i5)\n"
                                 "  0.8302   0   0\n"
                                 "    1    1    1    1234.568    12.34560    1\n"
                                 "   -2    0    0    5.500000   0.2500000    1\n");
    // Without satellites the reader needs no phase, so the main values stay empty.
    MainValues main;
    const IntRead back = datasets::readInt(out, QStringLiteral("x.int"), false, QString(), 1, false, main);
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    ASSERT_EQ(back.records.size(), 2u);
    // The expected number is the rounded one in the file, not the 1234.5678 that went into the
    // record.
    EXPECT_DOUBLE_EQ(back.records[0].I, 1234.568);
    EXPECT_DOUBLE_EQ(back.records[1].dI, 0.25);
    // The records in the file have no wavelength column; this one comes from the header line.
    EXPECT_DOUBLE_EQ(back.records[1].wavelength, 0.8302);
}

TEST(DataredExport, IntensitiesWithPropagationVectors)
{
    MagMode phase;
    phase.propagationVectorStar = {Eigen::Vector3d(0.5, 0, 0)};
    datared::ExportInput in;
    in.lambda = 0.8302;
    in.hasSatellites = true;
    // One vector is passed, but the header is expected to list two, k and −k, numbered 1 and 2 to
    // agree with the codes in the records.
    in.kvectors = phase.propagationVectorStar;
    const std::vector<Rawdata> records = {merged(1, 0, 0, 40.12346, 2.5, true, 1),
                                          merged(2, 0, 0, 900, 10, true, 0), merged(3, 0, 0, 1, 1, true, -1)};
    QByteArray out;
    // The message pointer may be null when the caller does not want a reason.
    ASSERT_TRUE(datared::writeReduced(datared::ExportForm::Int, in, records, out, nullptr));
    // Negating the zero components gives negative zeros, which print as -0.0000 and belong to the
    // expected bytes. The code column holds 1 for the satellite, 0 for the integral reflection and
    // −1 for the record without a vector.
    EXPECT_EQ(out.toStdString(),
              "TITLE   Quorvex merged data file\n"
              "(3i4,i5,2F14.4,i5,4f8.2)\n"
              "  0.83020   0   0\n"
              "     2  ! Number of Propagation vectors (star_k)\n"
              "   1    0.5000    0.0000    0.0000\n"
              "   2   -0.5000   -0.0000   -0.0000\n"
              "   1   0   0    1      40.12346      2.500000    1    0.00    0.00    0.00    0.00\n"
              "   2   0   0    0      900.0000      10.00000    1    0.00    0.00    0.00    0.00\n"
              "   3   0   0   -1      1.000000      1.000000    1    0.00    0.00    0.00    0.00\n");
    MainValues main;
    // The reader compares the vectors in the file with those of this phase, so it has to be set
    // before the call.
    main.firstPhase = &phase;
    const IntRead back = datasets::readInt(out, QStringLiteral("x.int"), false, QString(), 1, false, main);
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    // The record that matches no propagation vector is left out by the reader, and said so.
    EXPECT_TRUE(back.starMismatch);
    // Two of three records remain, and the checks below rely on their order being kept.
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_EQ(back.records[0].kCode, 1);
    EXPECT_DOUBLE_EQ(back.records[0].I, 40.12346);
}

TEST(DataredExport, FlippingRatiosWithFourDecimalWavelength)
{
    MagMode phase;
    phase.setCell(5, 5, 5, 90, 90, 90);
    datared::ExportInput in;
    in.intensities = false;
    in.lambda = 0.8302;
    in.firstPhase = &phase;
    Rawdata a = merged(1, 1, 0, 1.234567, 0.012345, false), b = merged(0, 0, 2, 0.9, 0.02, false);
    // The ratio header takes the polarization and the UB matrix from the records, so they must be
    // filled before writing. Here UB is 0.2 times the identity, the 1/a of the 5 Å cubic cell.
    for (Rawdata* r : {&a, &b}) {
        r->polarization = 0.92;
        r->verticalAxis = Eigen::Vector3d(0, 0, 1);
        r->UBmatrix = Eigen::Matrix3d::Identity() * 0.2;
    }
    QByteArray out;
    ASSERT_TRUE(datared::writeReduced(datared::ExportForm::Int, in, {a, b}, out, nullptr));
    // sin² of the angle to (0 0 1): 1 for (1 1 0), 0 for (0 0 2).
    EXPECT_EQ(out.toStdString(),
              "TITLE   Quorvex merged data file\n"
              "(3i4,2f10.6,i5,f8.5,3f8.2,a)\n"
              "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf\n"
              "  0.83020    2       0      0.9200    0.9200    1      0       0\n"
              "    0.2000000     0.0000000     0.0000000\n"
              "    0.0000000     0.2000000     0.0000000\n"
              "    0.0000000     0.0000000     0.2000000\n"
              "   1   1   0  1.234567 0.0123450    1 1.00000    0.00    0.00    0.00\n"
              "   0   0   2 0.9000000 0.0200000    1 0.00000    0.00    0.00    0.00\n");
    MainValues main;
    // The third argument tells the reader to expect flipping ratios instead of intensities.
    const IntRead back = datasets::readInt(out, QStringLiteral("x.int"), true, QString(), 1, false, main);
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_DOUBLE_EQ(back.records[0].R, 1.234567);
    EXPECT_DOUBLE_EQ(back.records[0].wavelength, 0.8302);
    // A single polarization is stored per record, but the header gives it twice, under Polarp and
    // Polarm, and it has to come back from there.
    EXPECT_DOUBLE_EQ(back.records[1].polarization, 0.92);
    // No record: nothing to take the header from.
    QString why;
    // An empty list is refused with a reason instead of producing a file that has only a header.
    EXPECT_FALSE(datared::writeReduced(datared::ExportForm::Int, in, {}, out, &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(DataredExport, ListsExtractedFromFlippingRatios)
{
    Rawdata r = merged(1, -1, 0, 1.3, 0.1, false);
    r.Fn = 2.5;
    r.Fm = -0.12346;
    r.dFm = 0.01;
    r.ratio = -0.04938;
    // The values are already short enough for seven figures, so the expected bytes show padding
    // with zeros and no rounding: -0.04938 becomes -0.04938000.
    r.dratio = 0.004;
    datared::ExportInput in;
    in.intensities = false;
    struct Case
    {
        datared::ExportForm form;
        // Each line is three indices of 4 columns and two fields of 14. The nuclear list writes
        // its uncertainty as 0.000000, and the γ in the last title is spelled as its two UTF-8
        // bytes to keep the comparison independent of the source encoding.
        const char* bytes;
    } cases[] = {
        {datared::ExportForm::MagneticFactors,
         "TITLE   Quorvex magnetic structure factors data file extracted from flipping ratios\n"
         "   1  -1   0    -0.1234600    0.01000000\n"},
        {datared::ExportForm::NuclearFactors,
         "TITLE   Quorvex nuclear structure factors data file extracted from flipping ratios\n"
         "   1  -1   0      2.500000      0.000000\n"},
        {datared::ExportForm::Ratios,
         "TITLE   Quorvex \xce\xb3 = Fm/Fn data file extracted from flipping ratios\n"
         "   1  -1   0   -0.04938000   0.004000000\n"},
    };
    for (const Case& c : cases) {
        QByteArray out;
        ASSERT_TRUE(datared::writeReduced(c.form, in, {r}, out, nullptr));
        EXPECT_EQ(out.toStdString(), std::string(c.bytes));
        // The entry shown for a form must lead back to the same form, so the two mappings have to
        // be changed together.
        EXPECT_EQ(datared::formOfItem(datared::formItem(c.form)), c.form);
    }
    // The entry for the ratios themselves has no form of its own and selects the int file.
    EXPECT_EQ(datared::formOfItem(QStringLiteral("flipping ratios R")), datared::ExportForm::Int);
    EXPECT_EQ(datared::formCaption(datared::ExportForm::Ratios), QStringLiteral("Save mng-file..."));
}

// Corrected intensities are of order 1 and below: each record reads back to seven significant figures,
// in the columns of the file's format line, with satellites and without.
TEST(DataredExport, IntensitiesKeepSevenSignificantFigures)
{
    // The list spans several decades and includes negative values, zero, and 9.99999996, which
    // rounds up to 10.00000 and so gains a digit before the point.
    const double values[] = {0.0123456789, 0.0987654321, 0.987654321, 1.23456789, 9.99999996, 12.3456789,
                             123.456789, 9999.87654, 65432.1987, -0.0345678912, -5.678912345, 0.0};
    MagMode phase;
    phase.propagationVectorStar = {Eigen::Vector3d(0.5, 0, 0)};
    MainValues main;
    main.firstPhase = &phase;
    for (bool satellites : {false, true}) {
        datared::ExportInput in;
        in.lambda = 0.8302;
        in.hasSatellites = satellites;
        in.kvectors = phase.propagationVectorStar;
        std::vector<Rawdata> records;
        // The constant added to the uncertainty keeps it above zero even for the value 0, because
        // the writer refuses an uncertainty that would appear as zero.
        for (double v : values)
            records.push_back(merged(int(records.size()) + 1, 0, 0, v, std::fabs(v) / 7 + 0.001234567, true,
                                     satellites ? 1 : 0));
        QByteArray out;
        QString why;
        ASSERT_TRUE(datared::writeReduced(datared::ExportForm::Int, in, records, out, &why)) << why.toStdString();
        // (3i5,2F12.2,i5) and (3i4,i5,2F14.4,i5,4f8.2): each value ends where its field does.
        const QList<QByteArray> lines = out.split('\n');
        // Without satellites there are 3 header lines and the first value ends at 3·5 + 12 = 27.
        // With them the count and the two vectors make 6 lines, and the first value ends at 3·4 +
        // 5 + 14 = 31.
        const int first = satellites ? 6 : 3, end = satellites ? 31 : 27, width = satellites ? 14 : 12;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const QByteArray line = lines[first + int(i)];
            for (int f = 0; f < 2; ++f) {
                const QByteArray cell = line.mid(end - width + f * width, width);
                // The leading blank keeps a number from running into its neighbour, and the
                // non-blank last character, checked next, shows that it is right-aligned in its
                // field.
                EXPECT_TRUE(cell.startsWith(' ') && cell.contains('.')) << line.toStdString();
                EXPECT_NE(cell.right(1), " ") << line.toStdString();
            }
        }
        const IntRead back = datasets::readInt(out, QStringLiteral("x.int"), false, QString(), 1, false, main);
        ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
        ASSERT_EQ(back.records.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Rounding to seven figures costs at most 5e-7 of the value, so 1e-6 leaves room while
            // six figures would fail. For the value 0 the tolerance is 0 as well, so it must read
            // back exactly.
            EXPECT_NEAR(back.records[i].I, records[i].I, 1e-6 * std::fabs(records[i].I)) << out.toStdString();
            EXPECT_NEAR(back.records[i].dI, records[i].dI, 1e-6 * records[i].dI) << out.toStdString();
        }
    }
}

// Factors extracted from flipping ratios are small: each list keeps seven significant figures in the
// columns it always had (3i4 then two fields of 14), and reads back through the density window's reader,
// as a list written with four decimals still does.
TEST(DataredExport, FactorListsKeepSevenSignificantFigures)
{
    const double values[] = {0.000123456789, -0.000987654321, 0.0123456789, -0.0345678912, 0.987654321,
                             1.23456789,     -5.678912345,    12.3456789,   9.99999996,    123.456789,
                             -999.876543,    65432.1987,      0.0};
    datared::ExportInput in;
    in.intensities = false;
    std::vector<Rawdata> records;
    for (double v : values) {
        Rawdata r = merged(int(records.size()) + 1, -1, 0, 1.3, 0.1, false);
        // Fn, Fm and ratio get different multiples of the same value, so a list that took the
        // wrong quantity would fail the comparison.
        r.Fn = -3 * v;
        r.Fm = v;
        r.dFm = std::fabs(v) / 7 + 0.0001234567;
        r.ratio = v / 3;
        r.dratio = std::fabs(v) / 11 + 0.0004567891;
        records.push_back(r);
    }
    for (datared::ExportForm form :
         {datared::ExportForm::MagneticFactors, datared::ExportForm::NuclearFactors, datared::ExportForm::Ratios}) {
        QByteArray out;
        ASSERT_TRUE(datared::writeReduced(form, in, records, out, nullptr));
        const QList<QByteArray> lines = out.split('\n');
        // A text ending in a newline splits into one extra, empty piece, which together with the
        // title gives the 2.
        ASSERT_EQ(lines.size(), int(records.size()) + 2); // the title, the records, the last newline
        for (std::size_t i = 0; i < records.size(); ++i) {
            const QByteArray line = lines[1 + int(i)];
            // 3·4 + 2·14 = 40 columns, with nothing after the second field.
            EXPECT_EQ(line.size(), 40) << line.toStdString();
            for (int f = 0; f < 2; ++f) {
                const QByteArray cell = line.mid(12 + 14 * f, 14);
                EXPECT_TRUE(cell.startsWith(' ') && cell.contains('.')) << line.toStdString();
                EXPECT_NE(cell.right(1), " ") << line.toStdString();
            }
        }
        const magdensityfiles::FactorRead back = magdensityfiles::readFactors(out);
        ASSERT_TRUE(back.ok) << back.message.toStdString();
        ASSERT_EQ(back.records.size(), records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const Rawdata& r = records[i];
            const double value = form == datared::ExportForm::MagneticFactors ? r.Fm
                                 : form == datared::ExportForm::Ratios        ? r.ratio
                                                                              : r.Fn;
            // Nuclear factors are expected with an uncertainty of 0. The tolerance below is
            // relative, so that 0 has to come back exactly.
            const double sigma = form == datared::ExportForm::MagneticFactors ? r.dFm
                                 : form == datared::ExportForm::Ratios        ? r.dratio
                                                                              : 0.0;
            EXPECT_EQ(back.records[i].h, double(i + 1));
            EXPECT_NEAR(back.records[i].value, value, 1e-6 * std::fabs(value)) << lines[1 + int(i)].toStdString();
            EXPECT_NEAR(back.records[i].sigma, sigma, 1e-6 * sigma) << lines[1 + int(i)].toStdString();
        }
    }
    // Here four decimals stand in the same 14-wide fields, so the reader must take the numbers as
    // written and not count on seven figures.
    const magdensityfiles::FactorRead old = magdensityfiles::readFactors(
        "TITLE   Quorvex magnetic structure factors data file extracted from flipping ratios\n"
        "   1  -1   0       -0.1235        0.0100\n");
    ASSERT_TRUE(old.ok) << old.message.toStdString();
    ASSERT_EQ(old.records.size(), 1u);
    EXPECT_EQ(old.records[0].value, -0.1235);
    EXPECT_EQ(old.records[0].sigma, 0.01);
}

TEST(DataredExport, AnUncertaintyTheFileWouldWriteAsZeroIsRefused)
{
    datared::ExportInput in;
    in.lambda = 1;
    // Starts with some content so that the check below can tell an untouched output from one that
    // was cleared before the refusal.
    QByteArray out = "old";
    QString why;
    // An uncertainty of 4e-10 is too small for its column and would appear as zero, so the whole
    // export is refused rather than the one record dropped.
    EXPECT_FALSE(datared::writeReduced(datared::ExportForm::Int, in, {merged(1, 0, 0, 5, 4e-10, true)}, out, &why));
    EXPECT_EQ(out, QByteArray("old"));
    EXPECT_TRUE(why.contains(QStringLiteral("decimals"))) << why.toStdString();
}

// A typed k of 1/3 reads back from the header to 1e-9, and the flipping ratios keep seven significant
// figures as their 10-wide columns allow, both through the fit window's reader.
TEST(DataredExport, PropagationVectorsAndFlippingRatiosReadBack)
{
    MagMode phase;
    phase.setCell(5, 5, 5, 90, 90, 90);
    // None of the three components can be written exactly with four decimals, so a header limited
    // to those would miss the tolerance of 1e-9.
    phase.propagationVectorStar = {Eigen::Vector3d(1.0 / 3, 2.0 / 7, 0.1234567891)};
    datared::ExportInput in;
    in.lambda = 0.8302;
    in.hasSatellites = true;
    in.kvectors = phase.propagationVectorStar;
    QByteArray out;
    // The two records carry the codes 1 and 2, one for k and one for −k, so both header vectors
    // are used on reading.
    ASSERT_TRUE(datared::writeReduced(datared::ExportForm::Int, in,
                                      {merged(1, 0, 0, 40.5, 2.5, true, 1), merged(2, 0, 0, 9, 1, true, 2)}, out,
                                      nullptr));
    const QList<QByteArray> lines = out.split('\n');
    for (int j = 0; j < 2; ++j) {
        const QList<QByteArray> w = lines[4 + j].simplified().split(' ');
        ASSERT_EQ(w.size(), 4) << lines[4 + j].toStdString();
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(w[1 + c].toDouble(), (j ? -1 : 1) * in.kvectors[0][c], 1e-9) << lines[4 + j].toStdString();
    }
    MainValues main;
    main.firstPhase = &phase;
    const IntRead back = datasets::readInt(out, QStringLiteral("k.int"), false, QString(), 1, false, main);
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_EQ(back.records[1].kCode, 2);
    EXPECT_DOUBLE_EQ(back.records[1].I, 9);

    datared::ExportInput fr;
    fr.intensities = false;
    fr.lambda = 0.8302;
    fr.firstPhase = &phase;
    std::vector<Rawdata> ratios = {merged(1, 1, 0, 0.123456789, 0.0123456, false),
                                   merged(0, 0, 2, 0.987654321, 0.00234567, false)};
    for (Rawdata& r : ratios) {
        r.polarization = 0.92;
        r.verticalAxis = Eigen::Vector3d(0, 0, 1);
        r.UBmatrix = Eigen::Matrix3d::Identity() * 0.2;
    }
    // Reuses the byte array of the satellite file, so writeReduced has to replace earlier content
    // and not append to it.
    ASSERT_TRUE(datared::writeReduced(datared::ExportForm::Int, fr, ratios, out, nullptr));
    // Empty main values are enough here, since the ratio file brings its own wavelength,
    // polarization and UB matrix.
    const IntRead again = datasets::readInt(out, QStringLiteral("r.int"), true, QString(), 1, false, MainValues());
    ASSERT_TRUE(again.outcome.ok) << again.outcome.message.toStdString();
    ASSERT_EQ(again.records.size(), 2u);
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        EXPECT_NEAR(again.records[i].R, ratios[i].R, 1e-6 * ratios[i].R) << out.toStdString();
        // The tolerance is absolute because a small uncertainty has seven decimals in its 10
        // columns, not seven figures: 0.00234567 is written as 0.0023457. Half a unit of the last
        // decimal is 5e-8, and the rest is slack for floating-point rounding.
        EXPECT_NEAR(again.records[i].dR, ratios[i].dR, 5.01e-8) << out.toStdString();
    }
}

} // namespace
