// Writers of the powder patterns with their per-phase parameters and links, and of the batch results;
// the document frame and the save.

#include "samplefile.h"
#include "samplefile_write.h"

#include "files/filewrite.h"
#include "model/powderpattern_slots.h"

#include <QFileInfo>
#include <cmath>

namespace samplefile {
namespace {

// An index past the end gives the fallback, so a pattern whose per-phase lists are shorter than
// the model's phase list still writes a complete set of attributes instead of reading outside the
// vector.
double at(const std::vector<double>& v, std::size_t j, double fallback = 0.0)
{
    return j < v.size() ? v[j] : fallback;
}

// The same guard for integers. It also serves the flag rows, where a missing place reads as 0.
int at(const std::vector<int>& v, std::size_t j, int fallback = 0)
{
    return j < v.size() ? v[j] : fallback;
}

// One per-phase parameter: value list, name, place in the phase's block (powderslots::kSlots).
struct PhaseParameter
{
    // Pointer to member, so one constant table serves whichever pattern is being written:
    // p.*(q.values) picks the list out of the pattern, and the phase index then picks the value
    // out of the list.
    std::vector<double> PowderPattern::*values;
    const char* name;
    // Used twice: as the index into the phase's flag row and as the offset from the phase's start
    // in the result vector. A changed number therefore moves the flag and the uncertainty
    // together, and both must agree with powderslots.
    int place;
};

using P = PowderPattern;
// Together the tables below cover places 0 to 44 without gap or overlap, except for place 6, which
// belongs to Bov and is handled by hand in writePhaseParameters.
const PhaseParameter kLattice[] = {{&P::a, "a", 0},         {&P::b, "b", 1},   {&P::c, "c", 2},
                                   {&P::alpha, "alpha", 3}, {&P::beta, "beta", 4}, {&P::gamma, "gamma", 5}};
// The Mag tables hold what is written only for a phase with a magnetic contribution. Their places
// 23 to 41 follow the nuclear ones instead of being interleaved with them.
const PhaseParameter kLatticeMag[] = {{&P::qx, "qx", 23}, {&P::qy, "qy", 24}, {&P::qz, "qz", 25}};
const PhaseParameter kProfile[] = {{&P::eta, "eta", 11}, {&P::X, "X", 12}, {&P::Y, "Y", 13}, {&P::S1, "S1", 14}};
const PhaseParameter kProfileMag[] = {
    {&P::etaMag, "etaMag", 30}, {&P::Xmag, "Xmag", 31}, {&P::Ymag, "Ymag", 32}, {&P::S1mag, "S1mag", 33}};
// These places come before those of kProfile although the width element is written after the
// profile element. The order in the file is free of the order in the vector, because each entry
// carries its own place.
const PhaseParameter kWidth[] = {{&P::u, "u", 7}, {&P::v, "v", 8}, {&P::w, "w", 9}, {&P::Ig, "Ig", 10}};
const PhaseParameter kWidthMag[] = {
    {&P::deltaU, "deltaU", 26}, {&P::deltaV, "deltaV", 27}, {&P::deltaW, "deltaW", 28}, {&P::IgMag, "IgMag", 29}};
const PhaseParameter kAsymmetry[] = {{&P::A1, "A1", 15}, {&P::A2, "A2", 16},   {&P::A3, "A3", 17},
                                     {&P::A4, "A4", 18}, {&P::S_L, "S_L", 19}, {&P::D_L, "D_L", 20}};
const PhaseParameter kAsymmetryMag[] = {{&P::A1mag, "A1mag", 34}, {&P::A2mag, "A2mag", 35},
                                        {&P::A3mag, "A3mag", 36}, {&P::A4mag, "A4mag", 37},
                                        {&P::S_Lmag, "S_Lmag", 38}, {&P::D_Lmag, "D_Lmag", 39}};
const PhaseParameter kPreferred[] = {{&P::P1, "P1", 21}, {&P::P2, "P2", 22}};
const PhaseParameter kPreferredMag[] = {{&P::P1mag, "P1mag", 40}, {&P::P2mag, "P2mag", 41}};
// This group has no magnetic counterpart, so its three entries are written whether or not the
// phase is magnetic.
const PhaseParameter kAbsorption[] = {{&P::abs1, "abs1", 42}, {&P::abs2, "abs2", 43}, {&P::ext, "ext", 44}};

// Writes the plain values of one table for phase j into the element that is open at the call. The
// array is taken by reference so that its length comes from the table itself and a new row needs
// no count changed.
template <std::size_t N> void values(Writer& w, const P& p, std::size_t j, const PhaseParameter (&list)[N])
{
    for (const PhaseParameter& q : list)
        w.attrNum(q.name, at(p.*(q.values), j));
}

// Writes the refinement flags of one table. The suffix keeps the names apart from those of
// values(), since both go into the same element: a and aFlag stand side by side in lattice.
template <std::size_t N> void flags(Writer& w, const P& p, std::size_t j, const PhaseParameter (&list)[N])
{
    // The empty row stands in for a phase without flags, and at() then yields 0 for each place. It
    // is a named local because f is a reference and needs an object that lives as long as it does.
    const std::vector<int> none;
    const std::vector<int>& f = j < p.phaseFlags.size() ? p.phaseFlags[j] : none;
    for (const PhaseParameter& q : list)
        w.attrInt(QByteArray(q.name) + "Flag", at(f, std::size_t(q.place)));
}

template <std::size_t N>
void sigmas(Writer& w, const ErrorPos& fit, long long start, const PhaseParameter (&list)[N])
{
    for (const PhaseParameter& q : list)
        w.attr(q.name, esd(fit, start + q.place));
}

// Columns: the element written, the key in the phase's link map, and the key used instead when the
// pattern is not constant wavelength. A null third column means that the second key serves both
// kinds of pattern.
const char* kLinkKeys[][3] = {{"latticeParameters", "lattice", nullptr},
                              {"propagationVector", "q-vector", nullptr},
                              {"Bov", "Bov", nullptr},
                              {"profileNuclear", "profile (nuclear)", nullptr},
                              {"profileMagnetic", "profile (magnetic)", nullptr},
                              {"asymmetryNuclear", "asymmetry (nuclear)", "rise and decay (nuclear)"},
                              {"asymmetryMagnetic", "asymmetry (magnetic)", "rise and decay (magnetic)"},
                              {"preferredOrientationNuclear", "preferred orientation (nuclear)", nullptr},
                              {"preferredOrientationMagnetic", "preferred orientation (magnetic)", nullptr},
                              {"absorption", "absorption", nullptr},
                              {"extinction", "extinction", nullptr}};

// B is the entry where this pattern's phase blocks begin in the result vector, and e tells whether
// uncertainties are written. The number of phase elements follows the model's phase list and not
// the lengths of the pattern's own lists, so the element numbers match the phases.
void writePhaseParameters(Writer& w, const SampleFile& m, const P& p, long long B, bool e)
{
    const ErrorPos& fit = m.fitResults;
    w.open("phaseParameters");
    for (std::size_t j = 0; j < m.phases.size(); ++j) {
        // The phase blocks lie one after another: the third phase (j = 2) starts at B + 2 *
        // kPerPhase. The pattern's own parameters come after the last of them.
        const long long s = B + powderslots::kPerPhase * ll(j);
        // A phase beyond the end of the list counts as not magnetic, and its magnetic attributes
        // are then left out altogether instead of being written as zeros.
        const bool mag = j < p.magneticContribution.size() && p.magneticContribution[j];
        const std::vector<int> none;
        const std::vector<int>& f = j < p.phaseFlags.size() ? p.phaseFlags[j] : none;
        w.open(numbered("phase", ll(j) + 1));
        w.attrNum("Bov", at(p.Bov, j));
        // Place 6 lies between the lattice (0 to 5) and the widths (7 to 10). The value, the flag
        // and the uncertainty of Bov all sit directly on the phase element, which is why the
        // uncertainty needs the name sigmaBov.
        w.attrInt("BovFlag", at(f, 6));
        if (e) w.attr("sigmaBov", esd(fit, s + 6));
        w.attrBool("nuclearContribution", j < p.nuclearContribution.size() && p.nuclearContribution[j]);
        // The contribution types get a default text where the pattern holds none, so the attribute
        // is present for each phase.
        w.attrText("nuclearContributionType",
                   j < p.nuclearContributionType.size() ? p.nuclearContributionType[j] : QStringLiteral("Rietveld"));
        w.attrBool("magneticContribution", mag);
        w.attrText("magneticContributionType", j < p.magneticContributionType.size()
                                                   ? p.magneticContributionType[j]
                                                   : QStringLiteral("Rietveld"));
        w.attr("Rf", rounded(at(p.Rf, j), 2));
        if (mag) w.attr("Rfmag", rounded(at(p.Rfmag, j), 2));

        w.open("lattice");
        values(w, p, j, kLattice);
        if (mag) values(w, p, j, kLatticeMag);
        flags(w, p, j, kLattice);
        if (mag) flags(w, p, j, kLatticeMag);
        w.close();
        // The uncertainties follow in a sibling element that repeats the structure of the one
        // before it, including its magnetic part. The same pattern holds for the groups below, so
        // a table added to one element has to be added to its sigma element too.
        if (e) {
            w.open("sigmaLattice");
            sigmas(w, fit, s, kLattice);
            if (mag) sigmas(w, fit, s, kLatticeMag);
            w.close();
        }
        w.open("peakProfile");
        w.attrInt("peakFunction", at(p.peakFunction, j));
        values(w, p, j, kProfile);
        flags(w, p, j, kProfile);
        if (mag) {
            w.attrInt("peakFunctionMag", at(p.peakFunctionMag, j));
            values(w, p, j, kProfileMag);
            flags(w, p, j, kProfileMag);
        }
        w.close();
        if (e) {
            w.open("sigmaPeakProfile");
            sigmas(w, fit, s, kProfile);
            if (mag) sigmas(w, fit, s, kProfileMag);
            w.close();
        }
        w.open("peakWidth");
        values(w, p, j, kWidth);
        flags(w, p, j, kWidth);
        if (mag) {
            values(w, p, j, kWidthMag);
            flags(w, p, j, kWidthMag);
        }
        w.close();
        if (e) {
            w.open("sigmaPeakWidth");
            sigmas(w, fit, s, kWidth);
            if (mag) sigmas(w, fit, s, kWidthMag);
            w.close();
        }
        w.open("peakAsymmetry");
        w.attrNum("asymmetryLimit", at(p.asymmetryLimit, j));
        values(w, p, j, kAsymmetry);
        flags(w, p, j, kAsymmetry);
        if (mag) {
            values(w, p, j, kAsymmetryMag);
            flags(w, p, j, kAsymmetryMag);
        }
        w.close();
        if (e) {
            w.open("sigmaPeakAsymmetry");
            sigmas(w, fit, s, kAsymmetry);
            if (mag) sigmas(w, fit, s, kAsymmetryMag);
            w.close();
        }
        // The preferred direction falls back to 0 0 1 for a phase without one. The magnetic
        // direction gets the same default but is written only for a magnetic phase.
        const Eigen::Vector3d pv = j < p.prefVector.size() ? p.prefVector[j] : Eigen::Vector3d(0, 0, 1);
        const Eigen::Vector3d pm = j < p.prefVectorMag.size() ? p.prefVectorMag[j] : Eigen::Vector3d(0, 0, 1);
        w.open("preferredOrientation");
        w.attrInt("prefFunction", at(p.prefFunction, j));
        w.attrNum("prefVectorH", pv(0));
        w.attrNum("prefVectorK", pv(1));
        w.attrNum("prefVectorL", pv(2));
        values(w, p, j, kPreferred);
        flags(w, p, j, kPreferred);
        if (mag) {
            w.attrInt("prefFunctionMag", at(p.prefFunctionMag, j));
            w.attrNum("prefVectorMagH", pm(0));
            w.attrNum("prefVectorMagK", pm(1));
            w.attrNum("prefVectorMagL", pm(2));
            values(w, p, j, kPreferredMag);
            flags(w, p, j, kPreferredMag);
        }
        w.close();
        if (e) {
            w.open("sigmaPreferredOrientation");
            sigmas(w, fit, s, kPreferred);
            if (mag) sigmas(w, fit, s, kPreferredMag);
            w.close();
        }
        w.open("absorptionAndExtinction");
        w.attrInt("absModel", at(p.absModel, j));
        values(w, p, j, kAbsorption);
        flags(w, p, j, kAbsorption);
        w.close();
        if (e) {
            w.open("sigmaAbsorptionAndExtinction");
            sigmas(w, fit, s, kAbsorption);
            w.close();
        }
        // The element is opened only for a phase that has links, so its absence means that none
        // are held.
        if (j < p.phaseConstraints.size() && !p.phaseConstraints[j].isEmpty()) {
            const auto& links = p.phaseConstraints[j];
            w.open("phaseConstraints");
            for (const auto& row : kLinkKeys) {
                // Either name counts as a link being there; which of the two is looked up is
                // decided below by the kind of pattern.
                const bool present = links.contains(row[1]) || (row[2] && links.contains(row[2]));
                if (!present) continue;
                // For asymmetryNuclear a constant wavelength pattern looks up "asymmetry
                // (nuclear)" and another one "rise and decay (nuclear)". A name that is not in the
                // map gives the pair 0, 0.
                const char* key = row[2] && !p.constantWavelength ? row[2] : row[1];
                const QPair<int, int> v = links.value(key, qMakePair(0, 0));
                w.open(row[0]);
                w.attrInt("pattern", v.first);
                w.attrInt("phase", v.second);
                w.close();
            }
            w.close();
        }
        w.close();
    }
    w.close();
}

} // namespace

// resultStart is the entry of the result vector where the first pattern begins. From there the
// function keeps a running position, so the patterns must be written in the order in which the fit
// laid them out.
void writePowderPatterns(Writer& w, const SampleFile& m, long long resultStart)
{
    // Besides leaving out an empty element, this protects the front() below, which needs at least
    // one pattern.
    if (m.powderPatterns.empty()) return;
    const P& firstPattern = *m.powderPatterns.front();
    // Decided once for all patterns: uncertainties are written only if the first pattern's
    // powderWeight reaches 0.001 and the fit result holds esd digits. Otherwise the sigma elements
    // and attributes are left out, not written as zeros.
    const bool e = firstPattern.powderWeight >= 0.001 && !m.fitResults.esdDigits.empty();
    const ErrorPos& fit = m.fitResults;
    long long B = resultStart;
    w.open("powderPatterns");
    // This is the powderWeight of the first pattern, written once for the whole set. The weight
    // inside patternParameters is a different member that belongs to the single pattern.
    w.attrNum("weight", firstPattern.powderWeight);
    w.attrInt("peakProfileRange", m.settings.profileRange);
    w.attrBool("calcPatternExcluded", m.settings.calcPatternExcl);
    w.attrBool("constrainLattice", m.settings.constrainLattice);
    w.attrBool("constrainPropagationVector", m.settings.constrainKvec);
    for (const auto& pattern : m.powderPatterns) {
        const P& p = *pattern;
        // Start of the pattern's own parameters, behind its phase blocks: with two phases it is B
        // + 2 * kPerPhase. From Pp on come lambda (0), delta0, deltaX and deltaY (1 to 3), the
        // scale (4) and then the background from 5. The first five numbers are also the indices
        // into patternFlags.
        const long long Pp = B + powderslots::kPerPhase * ll(m.phases.size());
        const std::vector<int>& f = p.patternFlags;
        w.open("powderPattern");
        w.attrText("file", p.file);
        w.attrInt("type", p.type);
        w.open("patternParameters");
        w.attrNum("scale", p.scale);
        w.attrNum("weight", p.weight);
        w.attrNum("sampleRadius", p.sampleRadius);
        w.attrBool("purelyMagnetic", p.purelyMagnetic);
        w.attrInt("scaleFlag", at(f, 4));
        if (e) w.attr("sigmaScale", esd(fit, Pp + 4));
        w.attrNum("chiSquare", p.chiSquare);
        w.open("plotBoundaries");
        w.attrNum("twoThetaMin", p.plotXRange.lower);
        w.attrNum("twoThetaMax", p.plotXRange.upper);
        w.attrNum("yMin", p.plotYRange.lower);
        w.attrNum("yMax", p.plotYRange.upper);
        w.close();
        w.close();
        const bool xray = p.source == QLatin1String("xray");
        w.open("geometry");
        w.attrText("source", p.source);
        w.attrInt("xrayLambda", p.xrayLambda);
        w.attrNum("lambda", p.lambda);
        w.attrNum("lambda2", p.lambda2);
        w.attrNum("ratio", p.ratio);
        // K is written for an X-ray source only, while twoThetaM is also written for a pattern
        // that is not constant wavelength.
        if (xray) w.attr("K", full(p.K));
        if (xray || !p.constantWavelength) w.attrNum("twoThetaM", p.twoThetaM);
        // Known from the data file; kept for a pattern whose file cannot be read again.
        w.attrBool("constantWavelength", p.constantWavelength);
        w.attrInt("lambdaFlag", at(f, 0));
        if (e) w.attr("sigmaLambda", esd(fit, Pp));
        w.close();
        w.open("offsets");
        w.attrNum("delta0", p.delta0);
        w.attrNum("deltaX", p.deltaX);
        w.attrNum("deltaY", p.deltaY);
        w.attrInt("delta0Flag", at(f, 1));
        w.attrInt("deltaXFlag", at(f, 2));
        w.attrInt("deltaYFlag", at(f, 3));
        w.close();
        // The sigma element reuses the names of the offsets, so it has to be a sibling and cannot
        // be merged into offsets.
        if (e) {
            w.open("sigmaOffsets");
            w.attr("delta0", esd(fit, Pp + 1));
            w.attr("deltaX", esd(fit, Pp + 2));
            w.attr("deltaY", esd(fit, Pp + 3));
            w.close();
        }
        w.open("excludedRegions");
        w.attrInt("number", p.excludedRegions.size());
        for (int r = 0; r < p.excludedRegions.size(); ++r) {
            w.open(numbered("excludedRegion", r + 1));
            w.attrNum("twoThetaMin", p.excludedRegions[r].lower);
            w.attrNum("twoThetaMax", p.excludedRegions[r].upper);
            w.close();
        }
        w.close();
        w.open("background");
        w.attrInt("type", p.backgroundType);
        w.open("backgroundPoints");
        w.attrInt("number", p.backgroundX.size());
        for (int t = 0; t < p.backgroundX.size(); ++t) {
            w.open(numbered("backgroundPoint", t + 1));
            w.attrNum("twoTheta", p.backgroundX[t]);
            // The number of points follows backgroundX. Counts or flags that are missing for a
            // point are written as 0, so the three lists may differ in length.
            w.attrNum("counts", t < p.backgroundCounts.size() ? p.backgroundCounts[t] : 0.0);
            w.attrInt("countsFlag", t < p.backgroundFlags.size() ? p.backgroundFlags[t] : 0);
            // Only with background type 0 do the entries from Pp + 5 on belong to the points. The
            // third point (t = 2) is then read at Pp + 7; with another type the same entries hold
            // other parameters.
            if (e && p.backgroundType == 0) w.attr("sigmaCounts", esd(fit, Pp + 5 + t));
            w.close();
        }
        w.close();
        // The two helpers do for Eigen vectors what at() does for the standard ones: a coefficient
        // or flag past the end is written as 0, so the fixed loops below need no vector of full
        // length.
        auto coefficient = [](const Eigen::VectorXd& v, int i) { return i < v.size() ? v(i) : 0.0; };
        auto flag = [](const Eigen::VectorXi& v, int i) { return i < v.size() ? v(i) : 0; };
        w.open("polynomialBackground");
        w.attrNum("origin", p.origin);
        w.open("coefficients");
        // Twelve coefficients, C0 to C11, are written whatever the background type, so
        // coefficients of a type not in use survive a save.
        for (int k = 0; k < 12; ++k)
            w.attrNum(numbered("C", k), coefficient(p.polyCoefficients, k));
        w.close();
        w.open("flagsCoefficients");
        for (int k = 0; k < 12; ++k)
            w.attrInt(numbered("C", k), flag(p.polyCoefficientFlags, k));
        w.close();
        if (e && p.backgroundType >= 1 && p.backgroundType <= 3) {
            // Type 2 has uncertainties for twelve coefficients, types 1 and 3 for six. They start
            // at Pp + 6, one entry later than the points of type 0, so type 2 reads Pp + 6 to Pp +
            // 17.
            const int n = p.backgroundType == 2 ? 12 : 6;
            w.open("sigmaCoefficients");
            for (int k = 0; k < n; ++k)
                w.attr(numbered("C", k), esd(fit, Pp + 6 + k));
            w.close();
        }
        w.close();
        w.open("DebyeBackground");
        w.open("coefficients");
        for (int k = 0; k < 6; ++k)
            w.attrNum(numbered("Cp", k + 1), coefficient(p.debyeCoefficients, k));
        w.close();
        w.open("radii");
        for (int k = 0; k < 6; ++k)
            w.attrNum(numbered("r", k + 1), coefficient(p.debyeRadii, k));
        w.close();
        w.open("flagsCoefficients");
        for (int k = 0; k < 6; ++k)
            w.attrInt(numbered("Cp", k + 1), flag(p.debyeCoefficientFlags, k));
        w.close();
        w.open("flagsRadii");
        for (int k = 0; k < 6; ++k)
            w.attrInt(numbered("r", k + 1), flag(p.debyeRadiusFlags, k));
        w.close();
        // In type 3 the coefficients and radii alternate behind the six polynomial entries Pp + 6
        // to Pp + 11. Since k starts at 1, Cp1 is read at Pp + 12, r1 at Pp + 13, and the last
        // pair, Cp6 and r6, at Pp + 22 and Pp + 23.
        if (e && p.backgroundType == 3) {
            w.open("sigmaCoefficients");
            for (int k = 1; k <= 6; ++k)
                w.attr(numbered("Cp", k), esd(fit, Pp + 10 + 2 * k));
            w.close();
            w.open("sigmaRadii");
            for (int k = 1; k <= 6; ++k)
                w.attr(numbered("r", k), esd(fit, Pp + 11 + 2 * k));
            w.close();
        }
        w.close();
        w.close(); // background
        if (!p.patternConstraints.isEmpty()) {
            w.open("patternConstraints");
            // The fixed list sets the order of the elements and doubles as their names, so a key
            // has to be a valid element name. A link kind that is not listed here is not written.
            for (const char* key : {"wavelength", "offsets", "scale"}) {
                const auto it = p.patternConstraints.constFind(key);
                if (it == p.patternConstraints.constEnd()) continue;
                w.open(key);
                w.attrInt("pattern", it.value());
                w.close();
            }
            w.close();
        }
        // Takes B and not Pp: the phase blocks come before the pattern's own parameters in the
        // vector although they are written after them.
        writePhaseParameters(w, m, p, B, e);
        w.close(); // powderPattern
        // Steps over the five fixed entries and the background, whose size depends on the pattern.
        // A wrong step here would not fail but would give the following patterns the uncertainties
        // of other parameters.
        B = Pp + 5 + powderslots::backgroundSlots(p);
    }
    w.close();
}

// The values of one parameter go in runs of kBatchFilesPerElement files, each run a fitParameter and
// sigmaParameter pair of its own naming the same index: the parser checks each new attribute of an
// element against all before it, so one element per parameter for ten thousand files took seconds each,
// while every reader of the format reads a run into the entries its attribute names give.
void writeBatchFit(Writer& w, const SampleFile& m)
{
    if (m.batchFitResults.empty()) return;
    // The first result decides for the whole batch which parameters are listed and what the files
    // are ordered by. The other results are read at the same positions.
    const ErrorPos& first = m.batchFitResults.front();
    std::vector<long long> refined;
    for (Eigen::Index i = 0; i < first.refined.size(); ++i)
        if (first.refined(i) == 1) refined.push_back(i);
    std::vector<PowderPattern*> patterns;
    for (const auto& p : m.powderPatterns)
        patterns.push_back(p.get());
    const std::vector<MagMode*> phases = m.phasePointers();
    const std::size_t files = m.batchFitResults.size();
    // Rounded up: one file more than kBatchFilesPerElement gives two runs, the second with a
    // single file. The early return above guarantees at least one file and so at least one run.
    const std::size_t runs = (files + kBatchFilesPerElement - 1) / kBatchFilesPerElement;
    w.open("batchFit");
    w.attr("type", "powder");
    // Counts the written element pairs, not the distinct parameters: three refined parameters in
    // two runs give 6, which is also the last value that k reaches below.
    w.attrInt("numberOfParameters", ll(refined.size() * runs));
    w.attrInt("numberOfFiles", ll(files));
    w.attrText("orderedBy", first.xLabel);
    w.open("dataFiles");
    for (std::size_t f = 0; f < files; ++f) {
        w.open(numbered("dataFile", ll(f) + 1));
        w.attrText("fileName", m.batchFitResults[f].fileName);
        w.attrInt("fileFormat", ll(m.batchFitResults[f].fileFormat));
        w.close();
    }
    w.close();
    w.open("fitParameters");
    // Runs on through parameters and runs alike, so element names stay unique; the two elements of
    // a pair share the number.
    long long k = 0;
    for (const long long p : refined) {
        // Built once per parameter, outside the loop over the runs, since the runs of one
        // parameter repeat the same name and index.
        const QByteArray name = utf8(getParameterName(phases, patterns, int(p), false));
        for (std::size_t from = 0; from < files; from += kBatchFilesPerElement) {
            const std::size_t to = std::min(files, from + kBatchFilesPerElement);
            ++k;
            w.open(numbered("fitParameter", k));
            w.attr("name", name);
            w.attrInt("index", p);
            for (std::size_t f = from; f < to; ++f) {
                const ErrorPos& r = m.batchFitResults[f];
                // The attribute number is the file's place in the whole batch, not in the run: the
                // second run begins with the number kBatchFilesPerElement + 1. That is how a value
                // finds its file when the runs are put together again.
                w.attrNum(numbered("file", ll(f) + 1), p < r.values.size() ? r.values(p) : 0.0);
            }
            w.close();
            w.open(numbered("sigmaParameter", k));
            for (std::size_t f = from; f < to; ++f) {
                const ErrorPos& r = m.batchFitResults[f];
                const double e = p < r.errors.size() ? r.errors(p) : 0.0;
                // A NaN or infinite uncertainty is replaced by the marker kUndefinedEsd, while a
                // result too short to have the entry gives 0, so the two cases stay
                // distinguishable.
                w.attrNum(numbered("file", ll(f) + 1), std::isfinite(e) ? e : kUndefinedEsd);
            }
            w.close();
        }
    }
    w.close();
    w.close();
}

} // namespace samplefile

// Builds the whole document in memory and touches no file. The order of the calls is the order of
// the blocks in the document, and the root element has to be closed before the result is taken.
QByteArray writeSampleFile(const SampleFile& model)
{
    using namespace samplefile;
    Writer w;
    w.open("quorvexSampleFile");
    writeGeneral(w, model);
    writeUserDefinedElements(w, model);
    for (std::size_t i = 0; i < model.phases.size(); ++i)
        writePhase(w, model, int(i));
    writePlotPreferences(w, model);
    writeInstrument(w, model);
    // Computed once and shared, so that the flag blocks of the phases and the powder patterns use
    // the same positions in the result vector. The last start, passed on below, is where the
    // powder parameters begin.
    const FlagLayout flags = flagLayout(model);
    for (std::size_t i = 0; i < model.phases.size(); ++i)
        writeFitSetup(w, model, int(i), flags);
    writePowderPatterns(w, model, flags.starts.back());
    writeBatchFit(w, model);
    w.close();
    return w.result();
}

// Refuses or saves as a whole. The cheap tests on the model come first, then the document is built
// and read back, and only then is the target file touched, so a refusal leaves an existing file as
// it was.
SampleFileResult saveSampleFile(const SampleFile& model, const QString& path)
{
    SampleFileResult result;
    if (path.isEmpty()) {
        result.message = QStringLiteral("No file name to save the sample under.");
        return result;
    }
    if (model.phases.empty()) {
        result.message = QStringLiteral("%1: the model has no phase to save.").arg(path);
        return result;
    }
    for (std::size_t i = 0; i < model.phases.size(); ++i) {
        const MagMode* p = model.phases[i].get();
        // Exactly kMaxPhaseSites sites are still accepted. A null phase pointer is passed over by
        // this test, and the message counts phases from 1.
        if (p && p->sites.size() > std::size_t(samplefile::kMaxPhaseSites)) {
            result.message = QStringLiteral("%1: phase %2 has %3 sites, more than a sample file holds (%4).")
                                 .arg(path)
                                 .arg(i + 1)
                                 .arg(p->sites.size())
                                 .arg(samplefile::kMaxPhaseSites);
            return result;
        }
    }
    // The reader's own refusal, said before a batch too long to open is written out and read through.
    if (model.batchFitResults.size() > std::size_t(samplefile::kMaxBatchFiles)) {
        result.message = QStringLiteral("Not saved, the file would be refused when opened: %1: numberOfFiles = %2 "
                                        "of <batchFit> is outside 0..%3.")
                             .arg(path)
                             .arg(model.batchFitResults.size())
                             .arg(samplefile::kMaxBatchFiles);
        return result;
    }
    // The same bytes are checked and then written, so what the reader accepted is what ends up in
    // the file.
    const QByteArray bytes = writeSampleFile(model);
    // A file that could not be opened again must not replace one that can.
    const SampleFileResult readable = checkSampleFileBytes(bytes, path);
    if (!readable.ok) {
        result.message = QStringLiteral("Not saved, the file would be refused when opened: %1").arg(readable.message);
        return result;
    }
    QString why;
    // On failure the reason comes back through why and is put into the message together with the
    // path.
    if (!filewrite::replace(path, bytes, &why)) {
        result.message = QStringLiteral("Could not write %1: %2").arg(path, why);
        return result;
    }
    // Set only here, after the replacement has succeeded; the returns above leave ok as it was
    // constructed and carry a message instead.
    result.ok = true;
    return result;
}
