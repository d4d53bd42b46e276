// The "Save dat-file..." table of a synthetic run: the sections the data mode names, the calculated
// polarisation of a purely nuclear reflection (nuclear scattering keeps the polarisation, so an element
// is the analyser factor times Pf . Pi), the run's intensities and the powder reflections' intensities.
#include "fit/result_export.h"
#include "model/parameterstate.h"
#include "model/powderpattern.h"
#include "viewer_results_fixture.h"

#include "../../core/model/hkl_test_helpers.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Splits on runs of spaces and converts each word from index `from` on. A word that is no number,
// such as the label +z, becomes 0, while nan stays NaN; starting at 5 skips h k l and the two
// labels of a polarimetry row.
std::vector<double> numbers(const QString& line, int from = 0)
{
    std::vector<double> out;
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = from; i < w.size(); ++i)
        out.push_back(w[i].toDouble());
    return out;
}

// Owns all a run points at. The data sets in `entry` hold raw pointers to the records; `entry` is
// declared last and therefore destroyed first, before the records and the phase.
struct ExportRun
{
    std::unique_ptr<MagMode> phase;
    std::vector<std::unique_ptr<Rawdata>> records;
    std::unique_ptr<ParameterState> entry;

    // Each record is allocated on its own, so the returned pointer stays valid when the vector
    // grows.
    Rawdata* record(double h, double k, double l, const QString& path)
    {
        records.push_back(std::make_unique<Rawdata>());
        Rawdata* r = records.back().get();
        r->h = h;
        r->k = k;
        r->l = l;
        r->path = path;
        return r;
    }
};

// One iron atom in a 4 Å cube; two polarimetry records and two intensity records.
ExportRun makeRun(const QString& mode, bool listFiles)
{
    ExportRun run;
    run.phase = hkltest::makePhase(4, 4, 4);
    hkltest::addCellAtom(*run.phase, hkltest::elementAtom("FE", Eigen::Vector3d::Zero(), 1.0, 0.0));
    run.phase->twins.assign(1, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    run.phase->magneticDomains.assign(1, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    std::vector<MagMode*> phases = {run.phase.get()};
    run.entry = std::make_unique<ParameterState>(Eigen::VectorXi::Zero(1), Eigen::VectorXd(), Eigen::VectorXd::Zero(1),
                                                 mode, phases);
    ParameterState& E = *run.entry;
    E.fromListFiles = listFiles;
    // The first record has Pi and Pf both along z, which gives 0.95 * 0.9 = 0.855; in the second
    // they are perpendicular, which gives 0.
    struct Pol
    {
        Eigen::Vector3d q, pin, pout;
        double pol, dpol;
    } pols[] = {{{1, 1, 0}, {0, 0, 1}, {0, 0, 1}, 0.83, 0.012}, {{2, 0, 0}, {0, -1, 0}, {1, 0, 0}, 0.05, 0.02}};
    QVector<Rawdata*> polSet;
    for (const Pol& p : pols) {
        Rawdata* r = run.record(p.q(0), p.q(1), p.q(2), QStringLiteral("/d/snp.fli"));
        r->pol = p.pol;
        r->dpol = p.dpol;
        // For list files the labels follow the reflection: the second record holds -y in both
        // fields, yet its row must read -y and +x. For raw scans they follow the record, whose (0,
        // -1, 1) lies 45 degrees from the vertical on the -y side.
        r->Pin = r->Pout = listFiles ? p.pin : Eigen::Vector3d(0, -1, 1);
        hkl H(p.q(0), p.q(1), p.q(2), phases, 1, Eigen::Vector3d(0, 0, 1), 0);
        H.setdata(Eigen::VectorXd(), 1.2, 1.0, false, false, true);
        // The incoming vector is shorter than 1, which scales the calculated value but must leave
        // the axis label as it is.
        H.Pin = 0.9 * p.pin;
        H.Pout = p.pout;
        H.polarisation = 0.95;
        E.observations.push_back(H);
        polSet << r;
    }
    E.polDataSets << polSet;
    QVector<Rawdata*> intSet;
    for (const Eigen::Vector3d& q : {Eigen::Vector3d(1, 0, -1), Eigen::Vector3d(2, 2, 0)}) {
        // The path ends in blanks, which the section heading must not show.
        Rawdata* r = run.record(q(0), q(1), q(2), QStringLiteral("/d/nuc.int  "));
        hkl H(q(0), q(1), q(2), phases, 1, Eigen::Vector3d(0, 0, 1), 0);
        E.observations.push_back(H);
        intSet << r;
    }
    E.intDataSets << intSet;
    // These lists cover the intensity records only; the observed polarisations are read from pol
    // and dpol of their records. Values and records match by position, so both keep the same
    // order.
    E.observedValues << QVector<double>{120.5, 33.25};
    E.calculatedValues << QVector<double>{118.126, 35.5};
    E.observedErrors << QVector<double>{4.5, 2.0};
    return run;
}

// F2 goes to the nuclear part for type 1 and to the magnetic part otherwise. Every reflection
// carries q = (0, 0, 0.5), but only type 0 is printed shifted by it: (1 0 0) becomes (1 0 -0.5),
// while type 1 keeps its h k l.
PowderPattern::Reflection reflection(double h, double k, double l, int type, int m, double F2, double lor,
                                     double absorption, double pref, double ext)
{
    PowderPattern::Reflection r;
    r.h = h;
    r.k = k;
    r.l = l;
    r.type = type;
    r.q = Eigen::Vector3d(0, 0, 0.5);
    r.multiplicity = m;
    r.F2 = F2;
    r.lorentz = lor;
    r.absorption = absorption;
    r.prefOrientation = pref;
    r.extinction = ext;
    r.position = 41.25;
    r.shift = -0.012;
    r.d = 2.1875;
    r.fwhm = 0.315;
    r.Iobs = 512.5;
    r.sigmaIobs = 22.75;
    r.F2nuclear = type == 1 ? F2 : 0;
    r.F2magnetic = type == 1 ? 0 : F2;
    return r;
}

TEST(ResultExport, EverySectionOfTheModeWithItsNumbers)
{
    const ExportRun run = makeRun(QStringLiteral("fliAndIntAndPowder"), true);
    PowderPattern pattern(QString(), 0);
    pattern.file = QStringLiteral("/d/pattern.dat");
    // The outer list runs over the phases, the inner one over their reflections, so this pattern
    // gives two blocks, with two rows and one row.
    pattern.joinedReflections = {{reflection(1, 1, 0, 1, 12, 85.5, 2.5, 0.9, 1.1, 0.98),
                                  reflection(1, 0, 0, 0, 6, 4.75, 3.25, 0.92, 1.0, 1.0)},
                                 {reflection(2, 0, 0, 1, 6, 40.0, 1.5, 0.8, 0.95, 0.99)}};
    const QStringList lines = QString::fromUtf8(resulttables::exportText(*run.entry, {&pattern})).split('\n');
    // Polarimetry and intensities take five lines each, with their closing blank line; the powder
    // blocks take four and three, with no blank between them. The last, empty string comes from
    // splitting after the final newline.
    ASSERT_EQ(lines.size(), 18);
    EXPECT_EQ(lines[0], "// Polarimetry data: /d/snp.fli");
    EXPECT_EQ(lines[1], "      h      k      l    Pi    Pf       cal       obs      dobs   3He");
    // Nuclear scattering keeps the polarisation: cal = 0.95 * Pf . (0.9 Pi).
    EXPECT_TRUE(lines[2].contains(" +z    +z ")) << lines[2].toStdString();
    const std::vector<double> first = numbers(lines[2]);
    ASSERT_EQ(first.size(), 9u); // h k l, two labels, cal obs dobs 3He
    EXPECT_EQ(first[0], 1);
    EXPECT_NEAR(numbers(lines[2], 5)[0], 0.95 * 0.9, 1e-6);
    EXPECT_NEAR(numbers(lines[2], 5)[1], 0.83, 1e-6);
    EXPECT_NEAR(numbers(lines[2], 5)[2], 0.012, 1e-6);
    EXPECT_NEAR(numbers(lines[2], 5)[3], 0.95, 1e-3);
    EXPECT_TRUE(lines[3].contains(" -y    +x ")) << lines[3].toStdString();
    EXPECT_NEAR(numbers(lines[3], 5)[0], 0.0, 1e-6); // Pf perpendicular to the kept Pi
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "// Integrated intensity data: /d/nuc.int");
    EXPECT_EQ(lines[6], "      h      k      l      Ical      Iobs     dIobs");
    // Two decimals are printed, so 118.126 reads 118.13. Exact comparison works because the same
    // decimal text converts to the same double.
    EXPECT_EQ(numbers(lines[7]), (std::vector<double>{1, 0, -1, 118.13, 120.5, 4.5}));
    EXPECT_EQ(numbers(lines[8]), (std::vector<double>{2, 2, 0, 35.5, 33.25, 2}));
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], "// Powder data: /d/pattern.dat, phase 1");
    EXPECT_EQ(lines[11], "      h      k      l   m     2th   D2th    dval   FWHM      Ical      Iobs     dIobs"
                         "     F2nuc     F2mag");
    const std::vector<double> main = numbers(lines[12]);
    ASSERT_EQ(main.size(), 13u);
    EXPECT_EQ(std::vector<double>(main.begin(), main.begin() + 4), (std::vector<double>{1, 1, 0, 12}));
    // Ical is the product of F2, Lorentz factor, absorption, preferred orientation, extinction and
    // multiplicity: here 2488.563, checked to the printed two decimals.
    EXPECT_NEAR(main[8], 85.5 * 2.5 * 0.9 * 1.1 * 0.98 * 12, 0.005);
    EXPECT_EQ(std::vector<double>(main.begin() + 4, main.begin() + 8), (std::vector<double>{41.25, -0.012, 2.1875, 0.315}));
    EXPECT_EQ(main[11], 85.5);
    EXPECT_EQ(main[12], 0);
    // The H - k satellite is printed with its own indices.
    const std::vector<double> satellite = numbers(lines[13]);
    EXPECT_EQ(std::vector<double>(satellite.begin(), satellite.begin() + 3), (std::vector<double>{1, 0, -0.5}));
    // Preferred orientation and extinction are 1 for this reflection, so they are left out of the
    // product.
    EXPECT_NEAR(satellite[8], 4.75 * 3.25 * 0.92 * 6, 0.005);
    EXPECT_EQ(satellite[12], 4.75);
    EXPECT_EQ(lines[14], "// Powder data: /d/pattern.dat, phase 2");
    EXPECT_NEAR(numbers(lines[16])[8], 40.0 * 1.5 * 0.8 * 0.95 * 0.99 * 6, 0.005);
    EXPECT_EQ(lines[17], "");
    EXPECT_EQ(lines.size(), 18);
}

TEST(ResultExport, TheModeChoosesTheSections)
{
    struct Case
    {
        const char* mode;
        QStringList headers;
    } cases[] = {
        {"fli", {"// Polarimetry data: /d/snp.fli"}},
        {"int", {"// Integrated intensity data: /d/nuc.int"}},
        {"both", {"// Polarimetry data: /d/snp.fli", "// Integrated intensity data: /d/nuc.int"}},
        {"powder", {"// Powder data: /d/p.dat, phase 1"}},
        {"intAndPowder", {"// Integrated intensity data: /d/nuc.int", "// Powder data: /d/p.dat, phase 1"}},
    };
    PowderPattern pattern(QString(), 0);
    pattern.file = QStringLiteral("/d/p.dat");
    pattern.joinedReflections = {{reflection(1, 1, 0, 1, 12, 85.5, 2.5, 0.9, 1.1, 0.98)}};
    for (const Case& c : cases) {
        // Each run holds both polarimetry and intensity data and a pattern is passed every time,
        // so a section can be absent only because of the mode.
        const ExportRun run = makeRun(QString::fromLatin1(c.mode), true);
        const QStringList lines = QString::fromUtf8(resulttables::exportText(*run.entry, {&pattern})).split('\n');
        // Keeps the heading lines alone; comparing the whole list also checks their order and that
        // no other section appears.
        EXPECT_EQ(lines.filter(QRegularExpression("^// ")), c.headers) << c.mode;
    }
    // Without patterns (the powder weight was below 0.001) the section has no blocks.
    const ExportRun run = makeRun(QStringLiteral("powder"), true);
    // The polarimetry and intensity data of the run must not show up here either.
    EXPECT_TRUE(resulttables::exportText(*run.entry, {}).isEmpty());
}

TEST(ResultExport, RawScanLabelsAndFlippingRatioRows)
{
    // Raw scans: both labels are the angle of the polarisation from the vertical, negative for -y.
    const ExportRun raw = makeRun(QStringLiteral("fli"), false);
    const QStringList lines = QString::fromUtf8(resulttables::exportText(*raw.entry, {})).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[2].contains(" yz-45 yz-45 ")) << lines[2].toStdString();

    const viewerfixture::Synthetic s = viewerfixture::make(QStringLiteral("FRs"));
    const QStringList fr = QString::fromUtf8(resulttables::exportText(s.results->history.back(), {})).split('\n');
    // Heading, column titles, three records, the closing blank line and the empty string after the
    // last newline.
    ASSERT_EQ(fr.size(), 7);
    EXPECT_EQ(fr[0], "// Flipping ratio data: /tmp/view-data/scan7.fli");
    EXPECT_EQ(fr[1], "      h      k      l      Rcal      Robs     dRobs");
    // The fixture's run: observed 100 + n, calculated 101.25 + n, sigma 2.
    EXPECT_EQ(numbers(fr[4]), (std::vector<double>{2, 1, 1, 103.25, 102, 2}));
    EXPECT_EQ(fr[5], "");
}

// With nothing in the cell that scatters (the one atom empty) a polarisation is 0/0: the export writes nan
// for it, as for a direction without a label, never a number made of rounding noise.
TEST(ResultExport, AReflectionThatScattersNothingHasNoCalculatedPolarisation)
{
    const ExportRun run = makeRun(QStringLiteral("fli"), true);
    // The run computes on its own copies of the phases.
    for (MagMode& phase : run.entry->phases) {
        // The occupancy is cleared in both atom lists, as the phase keeps cell atoms and sites
        // separately. Entries of `sites` can be null.
        for (AtomInfo* atom : phase.cellAtoms)
            atom->occupancy = 0;
        for (AtomInfo* atom : phase.sites)
            if (atom) atom->occupancy = 0;
    }
    const QStringList lines = QString::fromUtf8(resulttables::exportText(*run.entry, {})).split('\n');
    ASSERT_GE(lines.size(), 4);
    for (int row : {2, 3}) {
        const std::vector<double> values = numbers(lines[row], 5);
        // The nan still fills its column, so cal, obs, dobs and 3He keep their places.
        ASSERT_EQ(values.size(), 4u) << lines[row].toStdString();
        EXPECT_TRUE(std::isnan(values[0])) << lines[row].toStdString();
        // Only the calculated value is lost; the observed one is printed as measured.
        EXPECT_DOUBLE_EQ(values[1], row == 2 ? 0.83 : 0.05);
    }
}

} // namespace
