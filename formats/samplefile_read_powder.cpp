// Readers of the powder patterns (per-phase parameters and links included) and of the batch results.

#include "samplefile_read.h"

#include <algorithm>
#include <cmath>

namespace samplefile {

using P = PowderPattern;

// Each row ties a member vector of the pattern to the attribute name of its value, its place in
// the fit order, the child element holding value and flag, and the child element holding the esd.
// The place equals the row index, and readPhaseParameters relies on that: it appends to the fit
// lists in row order but stores the flag by place. Bov has null for both elements because its
// value, flag and esd are attributes of the phase element itself.
const PowderPhaseValue kPowderPhaseValues[45] = {
    {&P::a, "a", 0, "lattice", "sigmaLattice"},
    {&P::b, "b", 1, "lattice", "sigmaLattice"},
    {&P::c, "c", 2, "lattice", "sigmaLattice"},
    {&P::alpha, "alpha", 3, "lattice", "sigmaLattice"},
    {&P::beta, "beta", 4, "lattice", "sigmaLattice"},
    {&P::gamma, "gamma", 5, "lattice", "sigmaLattice"},
    {&P::Bov, "Bov", 6, nullptr, nullptr},
    {&P::u, "u", 7, "peakWidth", "sigmaPeakWidth"},
    {&P::v, "v", 8, "peakWidth", "sigmaPeakWidth"},
    {&P::w, "w", 9, "peakWidth", "sigmaPeakWidth"},
    {&P::Ig, "Ig", 10, "peakWidth", "sigmaPeakWidth"},
    {&P::eta, "eta", 11, "peakProfile", "sigmaPeakProfile"},
    {&P::X, "X", 12, "peakProfile", "sigmaPeakProfile"},
    {&P::Y, "Y", 13, "peakProfile", "sigmaPeakProfile"},
    {&P::S1, "S1", 14, "peakProfile", "sigmaPeakProfile"},
    {&P::A1, "A1", 15, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::A2, "A2", 16, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::A3, "A3", 17, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::A4, "A4", 18, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::S_L, "S_L", 19, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::D_L, "D_L", 20, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::P1, "P1", 21, "preferredOrientation", "sigmaPreferredOrientation"},
    {&P::P2, "P2", 22, "preferredOrientation", "sigmaPreferredOrientation"},
    {&P::qx, "qx", 23, "lattice", "sigmaLattice"},
    {&P::qy, "qy", 24, "lattice", "sigmaLattice"},
    {&P::qz, "qz", 25, "lattice", "sigmaLattice"},
    {&P::deltaU, "deltaU", 26, "peakWidth", "sigmaPeakWidth"},
    {&P::deltaV, "deltaV", 27, "peakWidth", "sigmaPeakWidth"},
    {&P::deltaW, "deltaW", 28, "peakWidth", "sigmaPeakWidth"},
    {&P::IgMag, "IgMag", 29, "peakWidth", "sigmaPeakWidth"},
    {&P::etaMag, "etaMag", 30, "peakProfile", "sigmaPeakProfile"},
    {&P::Xmag, "Xmag", 31, "peakProfile", "sigmaPeakProfile"},
    {&P::Ymag, "Ymag", 32, "peakProfile", "sigmaPeakProfile"},
    {&P::S1mag, "S1mag", 33, "peakProfile", "sigmaPeakProfile"},
    {&P::A1mag, "A1mag", 34, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::A2mag, "A2mag", 35, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::A3mag, "A3mag", 36, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::A4mag, "A4mag", 37, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::S_Lmag, "S_Lmag", 38, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::D_Lmag, "D_Lmag", 39, "peakAsymmetry", "sigmaPeakAsymmetry"},
    {&P::P1mag, "P1mag", 40, "preferredOrientation", "sigmaPreferredOrientation"},
    {&P::P2mag, "P2mag", 41, "preferredOrientation", "sigmaPreferredOrientation"},
    {&P::abs1, "abs1", 42, "absorptionAndExtinction", "sigmaAbsorptionAndExtinction"},
    {&P::abs2, "abs2", 43, "absorptionAndExtinction", "sigmaAbsorptionAndExtinction"},
    {&P::ext, "ext", 44, "absorptionAndExtinction", "sigmaAbsorptionAndExtinction"},
};

namespace {

// One fit parameter of the pattern itself, held back until the parameters of its phases are in the
// lists.
struct Entry
{
    double value;
    int flag;
    double esd;
};

// Buffers a parameter of the pattern itself; readPowderPatterns moves the buffer to the fit lists
// after the phases are read.
void collect(std::vector<Entry>& own, double value, int flag, double esd)
{
    own.push_back({value, flag, esd});
}

// Grows the three lists together, so that one index addresses the value, flag and esd of the same
// parameter. The size check before the fit result is built depends on this.
void append(FitLists& lists, double value, int flag, double esd)
{
    lists.values.push_back(value);
    lists.flags.push_back(flag);
    lists.esds.push_back(esd);
}

using P = PowderPattern;

// Column 0 is the element name in the file, column 1 the key in the link map, and column 2 the key
// used instead for a pattern without constant wavelength. A null in column 2 means that column 1
// serves both kinds of pattern.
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

// Fills the per-phase vectors of p, one entry per phase of m, and appends 45 parameters per phase
// straight to the fit lists. The vectors grow by push_back, so p must be a newly made pattern, and
// p.constantWavelength must already be final because the link keys depend on it.
void readPhaseParameters(const XMLElement* e, const SampleFile& m, P& p, FitLists& lists)
{
    const XMLElement* block = child(e, "phaseParameters");
    std::vector<double> Rf, Rfmag;
    // Phases are counted from 0 here but from 1 in the file, so j = 0 reads the element numbered
    // 1.
    for (std::size_t j = 0; j < m.phases.size(); ++j) {
        const XMLElement* ph = child(block, numbered("phase", ll(j) + 1));
        const bool nuclear = boolOr(ph, "nuclearContribution", false);
        const bool magnetic = boolOr(ph, "magneticContribution", false);
        p.nuclearContribution.push_back(nuclear);
        p.magneticContribution.push_back(magnetic);
        // The nuclear attribute decides for both types: without it the magnetic type is set to
        // Rietveld too, and its own attribute is not looked at.
        if (has(ph, "nuclearContributionType")) {
            p.nuclearContributionType.push_back(textOr(ph, "nuclearContributionType"));
            p.magneticContributionType.push_back(textOr(ph, "magneticContributionType", QStringLiteral("Rietveld")));
        } else {
            p.nuclearContributionType.push_back(QStringLiteral("Rietveld"));
            p.magneticContributionType.push_back(QStringLiteral("Rietveld"));
        }
        Rf.push_back(doubleOr(ph, "Rf", 0.0));
        Rfmag.push_back(doubleOr(ph, "Rfmag", 0.0)); // one entry per phase, 0 without a magnetic R factor
        // Indexed by place, so it needs one slot for each row of kPowderPhaseValues.
        std::vector<int> flags(45, 0);
        // The 45 entries in fit order (the table is in that order); places 23..41 only with magnetism.
        for (const PowderPhaseValue& q : kPowderPhaseValues) {
            // The range runs from qx at 23 to P2mag at 41; abs1, abs2 and ext at 42 to 44 belong
            // to a phase with or without magnetism.
            const bool magneticPlace = q.place >= 23 && q.place <= 41;
            const XMLElement* el = q.element ? child(ph, q.element) : ph;
            double value = 0.0;
            int flag = 0;
            double sigma = 0.0;
            // A phase without magnetism still gets its magnetic places, filled with value 0, flag
            // 0 and esd 0. Every phase therefore takes exactly 45 entries: Bov (place 6) of the
            // second phase lies 45 + 6 = 51 entries after the pattern's first one.
            if (!magneticPlace || magnetic) {
                readDouble(el, q.name, value);
                // The flag sits beside the value under the same name with "Flag" added, for
                // example "Bov" and "BovFlag".
                readInt(el, (QByteArray(q.name) + "Flag").constData(), flag);
                // The esd has the same attribute name as the value but lives in the sigma element;
                // only Bov, with no such element, takes it from sigmaBov on the phase.
                if (q.sigma) readDouble(child(ph, q.sigma), q.name, sigma);
                else readDouble(ph, "sigmaBov", sigma);
            }
            (p.*(q.values)).push_back(value);
            flags[std::size_t(q.place)] = flag;
            append(lists, value, flag, sigma);
        }
        const XMLElement* profile = child(ph, "peakProfile");
        const XMLElement* preferred = child(ph, "preferredOrientation");
        p.peakFunction.push_back(intOr(profile, "peakFunction", 0));
        // The magnetic choices are stored for a non-magnetic phase as well, as 0, which keeps the
        // vectors aligned by phase index.
        p.peakFunctionMag.push_back(magnetic ? intOr(profile, "peakFunctionMag", 0) : 0);
        p.prefFunction.push_back(intOr(preferred, "prefFunction", 0));
        p.prefFunctionMag.push_back(magnetic ? intOr(preferred, "prefFunctionMag", 0) : 0);
        p.asymmetryLimit.push_back(doubleOr(child(ph, "peakAsymmetry"), "asymmetryLimit", 0.0));
        p.prefVector.push_back(Eigen::Vector3d(doubleOr(preferred, "prefVectorH", 0.0),
                                               doubleOr(preferred, "prefVectorK", 0.0),
                                               doubleOr(preferred, "prefVectorL", 0.0)));
        // Without magnetism the direction is (0, 0, 1), the same vector that a magnetic phase gets
        // when its three attributes are missing.
        p.prefVectorMag.push_back(magnetic ? Eigen::Vector3d(doubleOr(preferred, "prefVectorMagH", 0.0),
                                                             doubleOr(preferred, "prefVectorMagK", 0.0),
                                                             doubleOr(preferred, "prefVectorMagL", 1.0))
                                           : Eigen::Vector3d(0, 0, 1));
        p.absModel.push_back(intOr(child(ph, "absorptionAndExtinction"), "absModel", 0));
        p.phaseFlags.push_back(flags);
        // Only links present in the file get a key, so a missing key means no link; a phase
        // without constraints still stores an empty map.
        QMap<QString, QPair<int, int>> links;
        if (const XMLElement* pc = child(ph, "phaseConstraints")) {
            for (const auto& row : kLinkKeys) {
                const XMLElement* l = child(pc, row[0]);
                if (!l) continue;
                // For asymmetryNuclear the key is "asymmetry (nuclear)" with constant wavelength
                // and "rise and decay (nuclear)" otherwise; "lattice" is the same in both cases.
                const char* key = row[2] && !p.constantWavelength ? row[2] : row[1];
                links[QString::fromLatin1(key)] = qMakePair(intOr(l, "pattern", 0), intOr(l, "phase", 0));
            }
        }
        p.phaseConstraints.push_back(links);
        // Empty containers, one per phase, so that these four vectors can be indexed by phase like
        // the others.
        p.phaseParameterLabels.emplace_back();
        p.phaseParameterNames.emplace_back();
        p.observedSatellites.emplace_back();
        p.calculatedSatellites.emplace_back();
    }
    p.Rf = Rf;
    p.Rfmag = Rfmag;
    // A type counts only when its contribution is switched on. Nuclear LeBail with magnetism off
    // sets hasLeBail alone, although the magnetic type may read Rietveld. Both flags can be true
    // when phases or contributions differ.
    p.hasRietveld = false;
    p.hasLeBail = false;
    for (std::size_t j = 0; j < m.phases.size(); ++j) {
        const bool n = p.nuclearContribution[j], g = p.magneticContribution[j];
        if ((n && p.nuclearContributionType[j] == QLatin1String("Rietveld")) ||
            (g && p.magneticContributionType[j] == QLatin1String("Rietveld")))
            p.hasRietveld = true;
        if ((n && p.nuclearContributionType[j] == QLatin1String("LeBail")) ||
            (g && p.magneticContributionType[j] == QLatin1String("LeBail")))
            p.hasLeBail = true;
    }
}

} // namespace

// Appends the parameters of each pattern to the lists in a fixed order: 45 per phase, then
// wavelength, three offsets, scale and background. The phases and the profile range in m must be
// set beforehand, since each pattern takes them over. Finally the complete lists, including what
// earlier readers put in, become the stored fit result, even when the file has no powder block.
void readPowderPatterns(const XMLElement* root, SampleFile& m, FitLists& lists, const SampleReadOptions& options)
{
    const XMLElement* block = child(root, "powderPatterns");
    // Must be taken before the patterns append anything, because afterwards it could no longer
    // tell whether the lists held earlier parameters.
    const bool valuesBefore = !lists.values.empty();
    if (block) {
        // One weight for the whole block, given to each pattern as powderWeight; the pattern's own
        // weight is read separately from its parameters.
        const double weight = doubleOr(block, "weight", 1.0);
        // peakProfileRange: readRangedSettings, before the patterns take it
        m.settings.calcPatternExcl = boolOr(block, "calcPatternExcluded", false);
        readBool(block, "constrainLattice", m.settings.constrainLattice);
        m.settings.constrainKvec = boolOr(block, "constrainPropagationVector", true);
        for (const XMLElement* e : children(block, "powderPattern")) {
            const QString file = textOr(e, "file");
            const int type = intOr(e, "type", 0);
            std::unique_ptr<P> made;
            if (options.readPatternData) {
                made = std::make_unique<P>(file, type);
            } else {
                made = std::make_unique<P>(0.0, -1.0, 0.0); // defaults, no data points
                made->file = file;
                made->type = type;
            }
            P& p = *made;
            // The pattern's parameters are read before its phases but follow them in the fit
            // lists, so they wait here.
            std::vector<Entry> own;
            const XMLElement* pp = child(e, "patternParameters");
            readDouble(pp, "scale", p.scale);
            readDouble(pp, "weight", p.weight);
            readDouble(pp, "sampleRadius", p.sampleRadius);
            readBool(pp, "purelyMagnetic", p.purelyMagnetic);
            // Flag and esd are read with the scale but used further down, since the scale comes
            // fifth, after wavelength and offsets.
            const int scaleFlag = intOr(pp, "scaleFlag", 0);
            const double scaleEsd = doubleOr(pp, "sigmaScale", 0.0);
            readDouble(pp, "chiSquare", p.chiSquare);
            const XMLElement* pb = child(pp, "plotBoundaries");
            readDouble(pb, "twoThetaMin", p.plotXRange.lower);
            readDouble(pb, "twoThetaMax", p.plotXRange.upper);
            readDouble(pb, "yMin", p.plotYRange.lower);
            readDouble(pb, "yMax", p.plotYRange.upper);
            const XMLElement* g = child(e, "geometry");
            readText(g, "source", p.source);
            p.phases = m.phasePointers();
            p.peakProfileRange = m.settings.profileRange;
            p.calcPatternExcluded = m.settings.calcPatternExcl ? 1 : 0;
            p.constrainLattice = m.settings.constrainLattice;
            p.constrainPropagationVector = m.settings.constrainKvec;
            p.powderWeight = weight;
            readInt(g, "xrayLambda", p.xrayLambda);
            readDouble(g, "lambda", p.lambda);
            readDouble(g, "lambda2", p.lambda2);
            readDouble(g, "ratio", p.ratio);
            readDouble(g, "K", p.K);
            readDouble(g, "twoThetaM", p.twoThetaM);
            // The stored flag applies only to a pattern without data points; with points loaded,
            // the pattern keeps the value it already has. This must happen before
            // readPhaseParameters, which picks link names by it.
            if (p.x.isEmpty()) readBool(g, "constantWavelength", p.constantWavelength);
            const int lambdaFlag = intOr(g, "lambdaFlag", 0);
            const double lambdaEsd = doubleOr(g, "sigmaLambda", 0.0);
            const XMLElement* off = child(e, "offsets");
            readDouble(off, "delta0", p.delta0);
            readDouble(off, "deltaX", p.deltaX);
            readDouble(off, "deltaY", p.deltaY);
            const int f0 = intOr(off, "delta0Flag", 0), fx = intOr(off, "deltaXFlag", 0),
                      fy = intOr(off, "deltaYFlag", 0);
            const XMLElement* so = child(e, "sigmaOffsets");
            // The order must match the first five collect calls below, so that patternFlags[i] and
            // own[i] describe the same parameter. Each later addition to one is paired with an
            // addition to the other.
            p.patternFlags = {lambdaFlag, f0, fx, fy, scaleFlag};
            collect(own, p.lambda, lambdaFlag, lambdaEsd);
            collect(own, p.delta0, f0, doubleOr(so, "delta0", 0.0));
            collect(own, p.deltaX, fx, doubleOr(so, "deltaX", 0.0));
            collect(own, p.deltaY, fy, doubleOr(so, "deltaY", 0.0));
            collect(own, p.scale, scaleFlag, scaleEsd);
            const XMLElement* ex = child(e, "excludedRegions");
            // The count comes from the file, so a negative number becomes 0 and a huge one is cut
            // to kMaxListEntries before it drives the loop.
            const int regions = std::clamp(intOr(ex, "number", 0), 0, kMaxListEntries);
            p.excludedRegions.clear();
            for (int r = 1; r <= regions; ++r) {
                const XMLElement* re = child(ex, numbered("excludedRegion", r));
                p.excludedRegions.append(P::Range(doubleOr(re, "twoThetaMin", 0.0), doubleOr(re, "twoThetaMax", 0.0)));
            }
            const XMLElement* bg = child(e, "background");
            readInt(bg, "type", p.backgroundType);
            const XMLElement* points = child(bg, "backgroundPoints");
            const int n = std::clamp(intOr(points, "number", 0), 0, kMaxListEntries);
            // Cleared first, then filled together, so that position, counts and flag of a point
            // share one index.
            p.backgroundX.clear();
            p.backgroundCounts.clear();
            p.backgroundFlags.clear();
            for (int t = 1; t <= n; ++t) {
                const XMLElement* pt = child(points, numbered("backgroundPoint", t));
                const double counts = doubleOr(pt, "counts", 0.0);
                const int flag = intOr(pt, "countsFlag", 0);
                p.backgroundX.append(doubleOr(pt, "twoTheta", 0.0));
                p.backgroundCounts.append(counts);
                p.backgroundFlags.append(flag);
                // Point counts are fit parameters only for background type 0. For other types the
                // points are still kept in the pattern but take no place in the lists.
                if (p.backgroundType == 0) {
                    p.patternFlags.push_back(flag);
                    collect(own, counts, flag, doubleOr(pt, "sigmaCounts", 0.0));
                }
            }
            const XMLElement* poly = child(bg, "polynomialBackground");
            readDouble(poly, "origin", p.origin);
            const XMLElement* coefficients = child(poly, "coefficients");
            const XMLElement* cflags = child(poly, "flagsCoefficients");
            // All 12 coefficients are read for every background type, named from C0 to C11; the
            // type decides below which of them join the fit.
            for (int k = 0; k < 12; ++k) {
                readDouble(coefficients, numbered("C", k).constData(), p.polyCoefficients(k));
                readInt(cflags, numbered("C", k).constData(), p.polyCoefficientFlags(k));
            }
            if (p.backgroundType >= 1 && p.backgroundType <= 3) {
                const XMLElement* sc = child(poly, "sigmaCoefficients");
                // The origin takes a place in the fit with flag 0 and esd 0, so it counts as not
                // refined and the coefficients start one place later.
                p.patternFlags.push_back(0);
                collect(own, p.origin, 0, 0.0);
                // With the five leading parameters and the origin, type 1 gives 5 + 1 + 6 = 12 own
                // entries and type 2 gives 5 + 1 + 12 = 18. Type 3 has the 12 of type 1 plus 12
                // Debye entries, 24 in all.
                const int count = p.backgroundType == 2 ? 12 : 6;
                for (int k = 0; k < count; ++k) {
                    p.patternFlags.push_back(p.polyCoefficientFlags(k));
                    collect(own, p.polyCoefficients(k), p.polyCoefficientFlags(k),
                            doubleOr(sc, numbered("C", k).constData(), 0.0));
                }
            }
            const XMLElement* debye = child(bg, "DebyeBackground");
            // Debye names count from 1 while the polynomial ones count from 0, so k = 0 reads Cp1
            // and r1. The values are stored for every background type.
            for (int k = 0; k < 6; ++k) {
                const QByteArray cp = numbered("Cp", k + 1), r = numbered("r", k + 1);
                readDouble(child(debye, "coefficients"), cp.constData(), p.debyeCoefficients(k));
                readInt(child(debye, "flagsCoefficients"), cp.constData(), p.debyeCoefficientFlags(k));
                readDouble(child(debye, "radii"), r.constData(), p.debyeRadii(k));
                readInt(child(debye, "flagsRadii"), r.constData(), p.debyeRadiusFlags(k));
            }
            if (p.backgroundType == 3) {
                const XMLElement* sc = child(debye, "sigmaCoefficients");
                const XMLElement* sr = child(debye, "sigmaRadii");
                // The esds are used only when both sigma elements exist; if one is missing, all
                // twelve become 0.
                const bool both = sc && sr;
                for (int k = 0; k < 6; ++k) {
                    const QByteArray cp = numbered("Cp", k + 1), r = numbered("r", k + 1);
                    // Coefficient and radius alternate in the fit order (Cp1, r1, Cp2, r2 and so
                    // on), unlike the file, which groups them in separate elements.
                    p.patternFlags.push_back(p.debyeCoefficientFlags(k));
                    collect(own, p.debyeCoefficients(k), p.debyeCoefficientFlags(k),
                            both ? doubleOr(sc, cp.constData(), 0.0) : 0.0);
                    p.patternFlags.push_back(p.debyeRadiusFlags(k));
                    collect(own, p.debyeRadii(k), p.debyeRadiusFlags(k), both ? doubleOr(sr, r.constData(), 0.0) : 0.0);
                }
            }
            if (const XMLElement* pc = child(e, "patternConstraints")) {
                // Only links found in the file get an entry; one without a pattern number is
                // stored as 0.
                for (const char* key : {"wavelength", "offsets", "scale"})
                    if (const XMLElement* l = child(pc, key)) p.patternConstraints[key] = intOr(l, "pattern", 0);
            }
            // Appends the phase parameters directly to the lists, so it has to run before the
            // buffered entries are added. It also fills the R factors copied in the next lines.
            readPhaseParameters(e, m, p, lists);
            m.fitResults.RfPowder.push_back(p.Rf);
            m.fitResults.RfmagPowder.push_back(p.Rfmag);
            // Two phases and a type 0 background with 4 points give 2 * 45 = 90 phase entries
            // followed by 5 + 4 = 9 from here, 99 for the pattern.
            for (const Entry& x : own)
                append(lists, x.value, x.flag, x.esd);
            // Ownership passes to the sample last; made is empty afterwards, while the pattern
            // object itself stays where it was.
            m.powderPatterns.push_back(std::move(made));
        }
    }
    // The stored fit result from the lists, when every parameter has its value, flag and esd.
    const std::size_t n = lists.values.size();
    // Nothing is stored when the lists were empty on entry, whatever the patterns added. The equal
    // sizes matter because the maps below read n elements from each list without checking.
    if (n > 0 && valuesBefore && lists.flags.size() == n && lists.esds.size() == n) {
        ErrorPos& f = m.fitResults;
        f.values = Eigen::Map<const Eigen::VectorXd>(lists.values.data(), Eigen::Index(n));
        f.errors = Eigen::Map<const Eigen::VectorXd>(lists.esds.data(), Eigen::Index(n));
        f.refined = Eigen::Map<const Eigen::VectorXi>(lists.flags.data(), Eigen::Index(n));
        // Only esds of parameters with flag 1 go through storedEsd; the others stay as read.
        for (Eigen::Index i = 0; i < f.errors.size(); ++i)
            if (f.refined(i) == 1) f.errors(i) = storedEsd(f.errors(i));
        // Comes last, once values, errors and flags are all in place.
        f.caldec();
    }
}

// Builds one ErrorPos per file of the batch, starting from a copy of m.fitResults, so the stored
// fit must be read first. Without a batchFit element the results in m are left as they are.
void readBatchFit(const XMLElement* root, SampleFile& m)
{
    const XMLElement* b = child(root, "batchFit");
    if (!b) return;
    const QString orderedBy = textOr(b, "orderedBy");
    // This P is a parameter count and hides the PowderPattern alias of the same name inside this
    // function.
    const int P = std::clamp(intOr(b, "numberOfParameters", 0), 0, kMaxListEntries);
    const int F = std::clamp(intOr(b, "numberOfFiles", 0), 0, kMaxListEntries);
    // Slot f - 1 belongs to file f, so the vector has to provide F slots for the loop below.
    const std::vector<const XMLElement*> files = numberedChildren(child(b, "dataFiles"), "dataFile", F);
    std::vector<ErrorPos> entries;
    for (int f = 1; f <= F; ++f) {
        // The copy gives every parameter a starting value and esd, so places that the batch data
        // do not mention keep those of the stored fit.
        ErrorPos e(m.fitResults);
        e.covariance.resize(0, 0); // the file keeps no covariance of a batch entry
        const XMLElement* file = files[std::size_t(f - 1)];
        e.fileName = textOr(file, "fileName");
        // Files written before the format was stored read as format 0.
        e.fileFormat = std::clamp(intOr(file, "fileFormat", 0), 0, 7);
        e.xLabel = orderedBy;
        entries.push_back(e);
    }
    const XMLElement* parameters = child(b, "fitParameters");
    const std::vector<const XMLElement*> values = numberedChildren(parameters, "fitParameter", P);
    const std::vector<const XMLElement*> sigmas = numberedChildren(parameters, "sigmaParameter", P);
    for (int k = 0; k < P; ++k) {
        // The position in the fit order comes from the value element and is used for the esd
        // element of the same k too. A missing index gives -1, which readInto rejects, so that
        // parameter changes no entry.
        const int p = intOr(values[std::size_t(k)], "index", -1);
        // Each attribute file<f> goes to entry f; an element may hold any run of the files. A position
        // outside the stored result has no place in the entry.
        const auto readInto = [&](const XMLElement* e, bool sigma) {
            // Walks the attributes actually present instead of asking for all F names, and does
            // nothing when the slot has no element.
            for (const tinyxml2::XMLAttribute* a = e ? e->FirstAttribute() : nullptr; a; a = a->Next()) {
                const long long f = numberAfter(a->Name(), "file");
                // With F = 3, file2 goes to entries[1], while file4 is skipped; the check also
                // keeps f - 1 within the vector.
                if (f < 1 || f > F) continue;
                Eigen::VectorXd& target = sigma ? entries[std::size_t(f - 1)].errors : entries[std::size_t(f - 1)].values;
                // Checked against the vector chosen above, because values and errors each have
                // their own size.
                if (p < 0 || p >= target.size()) continue;
                readDouble(e, a->Name(), target(p));
                // Each esd read here is converted whatever its refinement flag, unlike in the
                // stored fit, where only those with flag 1 are.
                if (sigma) target(p) = storedEsd(target(p));
            }
        };
        readInto(values[std::size_t(k)], false);
        readInto(sigmas[std::size_t(k)], true);
    }
    // Replaces earlier batch results as a whole; a batchFit element with zero files leaves the
    // list empty.
    m.batchFitResults = std::move(entries);
}

} // namespace samplefile
