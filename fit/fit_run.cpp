/*
 * Turns phases, powder patterns and measured records into one least-squares run, runs it and
 * carries the result back to the caller's model. prepare() picks the mode from the weights, works
 * on copies of the phases and patterns, builds one observation per record and splits the parameter
 * vector into free and fixed values; execute() hands these to fit_mag, and writeBack() or
 * calculatedReflections() reads the full result vector afterwards. They all share one layout: the
 * phase parameters first, then for each pattern 45 slots per phase, five values of its own and its
 * background. A refusal comes back as null or false, with a sentence in why when the caller passed
 * one.
 */
#include "fit_run.h"

#include "fit/fit_report.h"
#include "fit/fit_run_rawruns.h"
#include "fit/parameters/constraint_apply.h"
#include "model/fit_mag.h"
#include "model/magmode.h"
#include "model/polmat.h"
#include "model/powderpattern.h"
#include "model/powderpattern_slots.h"
#include "symmetry/rotmats.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>

namespace fitrun {

namespace {

// Looks texts up in the "Fit_window" translation context; under another context name the existing
// translations of these strings would not be found.
QString tr(const char* text)
{
    return QCoreApplication::translate("Fit_window", text);
}

using powderslots::kSlots;
// Position of Bov among the 45 slots of a phase. prepare() uses it to index phaseFlags, whose
// order is that of kSlots, so it has to move along if the slots are reordered.
constexpr int kBovSlot = 6;

double slotValue(const PowderPattern& p, int s, std::size_t j)
{
    // kSlots holds pointers to members: each slot is a vector of the pattern with one entry per
    // phase. A vector too short for phase j reads as 0, so that a phase still fills all its 45
    // places and later positions do not shift.
    const std::vector<double>& v = p.*kSlots[s];
    return j < v.size() ? v[j] : 0.0;
}

// A flag list may be shorter than the values it describes; a missing flag counts as 0, which keeps
// that value fixed.
int flagAt(const std::vector<int>& flags, std::size_t i)
{
    return i < flags.size() ? flags[i] : 0;
}

// The pattern's own values after the 45-slot blocks: wavelength, offsets, scale, then the background.
std::vector<double> ownValues(const PowderPattern& p)
{
    // These five stand first, in this order. writePatternBlocks reads them back by offset,
    // peakParameterFree tests flags 0 to 4 for them and backgroundFree starts at flag 5, so a
    // sixth value would have to be added in all of these places.
    std::vector<double> out = {p.lambda, p.delta0, p.deltaX, p.deltaY, p.scale};
    switch (p.backgroundType) {
    case 0:
        // The length of this background follows the number of counts the pattern holds, so adding
        // or removing a background point changes the length of the whole vector.
        for (double c : p.backgroundCounts)
            out.push_back(c);
        break;
    case 1:
    case 2:
    case 3: {
        out.push_back(p.origin);
        // Type 2 has 12 coefficients, types 1 and 3 have 6. With the five values and the origin
        // this makes 12 own values for type 1, 18 for type 2 and 24 for type 3, whose six
        // coefficient and radius pairs add 12 more.
        const int n = p.backgroundType == 2 ? 12 : 6;
        for (int k = 0; k < n; ++k)
            out.push_back(k < p.polyCoefficients.size() ? p.polyCoefficients(k) : 0.0);
        if (p.backgroundType == 3)
            for (int k = 0; k < 6; ++k) {
                // Coefficient and radius alternate, and writePatternBlocks takes them back in the
                // same alternation. A missing coefficient is padded with 0, a missing radius with
                // 1.
                out.push_back(k < p.debyeCoefficients.size() ? p.debyeCoefficients(k) : 0.0);
                out.push_back(k < p.debyeRadii.size() ? p.debyeRadii(k) : 1.0);
            }
        break;
    }
    default:
        break;
    }
    return out;
}

// Measures the section by building it with appendPatternBlocks and counting, so the length follows
// from the layout code itself and needs no second formula. Null patterns add nothing.
int patternSectionLength(const std::vector<PowderPattern*>& patterns)
{
    std::vector<double> v;
    std::vector<int> f;
    appendPatternBlocks(patterns, v, f);
    return static_cast<int>(v.size());
}

// The length of the vector tells the models apart: three entries for Becker-Coppens, the tensor's
// entries for the anisotropic form, a single one otherwise. Becker-Coppens is tested first and so
// wins over shelXtype.
Eigen::VectorXd extinctionOf(const MagMode& p)
{
    if (p.useBeckerCoppens) {
        Eigen::VectorXd e(3);
        // The sign of the third entry carries the distribution: +1 for "Lorentzian", -1 for any
        // other text.
        e << p.domainRadius, p.mosaicSpread, p.distribution == QLatin1String("Lorentzian") ? 1.0 : -1.0;
        return e;
    }
    if (p.shelXtype == QLatin1String("anisotropic")) return p.extinctionTensor.transpose();
    return Eigen::VectorXd::Constant(1, p.extinctionX);
}

// Takes zero-based indices and shows them from one: set 0, record 4 becomes record 5 of data set
// 1.
QString recordName(int set, std::size_t record, const char* kind)
{
    return tr("Record %1 of %2 data set %3").arg(record + 1).arg(QLatin1String(kind)).arg(set + 1);
}

// The observation of one record with the settings every observation shares.
bool makeObservation(const std::vector<MagMode*>& phases, const Input& in, const Rawdata& r, double H,
                     double K, double L, int type, int arm, const Eigen::Vector3d& vertical, hkl& out,
                     QString* why, const QString& name)
{
    // Written as !(x > 0) so that NaN is refused together with zero and negative values; isfinite
    // then catches infinity.
    if (!(r.wavelength > 0) || !std::isfinite(r.wavelength)) {
        if (why) *why = tr("%1 has no wavelength: nothing refined.").arg(name);
        return false;
    }
    // The phase list must not be empty here; buildObservations checks that before its loops.
    const MagMode& first = *phases.front();
    out = hkl(H, K, L, phases, type, vertical, arm);
    // Extinction and scale come from the first phase, and the scale is its first entry (1 if it
    // has none), whichever set the record belongs to. This has to precede calcFn(), which works on
    // the observation as set up so far.
    out.setdata(extinctionOf(first), r.wavelength, first.scale.empty() ? 1.0 : first.scale.front(),
                in.firstPhaseOnly, false, true);
    out.calcFn();
    out.weight = r.weight;
    return true;
}

} // namespace

bool takesPart(double weight)
{
    // The refusal text in prepare() spells this threshold out as 0.001, so a change of the
    // constant has to be repeated there.
    return weight >= kMinimumWeight; // false for NaN
}

// Builds the mode name step by step: polarisation sets a first name, intensities and then patterns
// extend it. Polarimetry with patterns goes from "fli" to "fliAndPowder"; with intensities as well
// it goes from "fli" through "both" to "fliAndIntAndPowder". Flipping ratios combine with nothing
// else. On a refusal the mode is still filled in, so a caller has to look at refusal first; an
// empty mode without a refusal means that no kind takes part.
DataMode chooseDataMode(const Weights& w, bool flippingRatios)
{
    DataMode m;
    m.polar = takesPart(w.polar);
    m.ints = takesPart(w.ints);
    m.patterns = takesPart(w.patterns);
    if (m.polar) m.mode = flippingRatios ? QStringLiteral("FRs") : QStringLiteral("fli");
    if (m.ints) {
        if (m.mode == QLatin1String("FRs")) {
            m.refusal = tr("Flipping ratios and integrated intensities cannot be co-refined yet!");
            return m;
        }
        m.mode = m.mode == QLatin1String("fli") ? QStringLiteral("both") : QStringLiteral("int");
    }
    if (m.patterns) {
        if (m.mode == QLatin1String("FRs")) {
            m.refusal = tr("Flipping ratios and powder patterns cannot be co-refined yet!");
            return m;
        }
        if (m.mode.isEmpty())
            m.mode = QStringLiteral("powder");
        else if (m.mode == QLatin1String("fli"))
            m.mode = QStringLiteral("fliAndPowder");
        else if (m.mode == QLatin1String("both"))
            m.mode = QStringLiteral("fliAndIntAndPowder");
        else
            m.mode = QStringLiteral("intAndPowder");
    }
    return m;
}

namespace {

QString offStar(const QString& name, const Rawdata& r)
{
    return tr("%1 (%2 %3 %4) fits no propagation vector of the first phase: nothing refined.")
        .arg(name)
        .arg(r.h)
        .arg(r.k)
        .arg(r.l);
}

} // namespace

// Builds the observation list with all polarisation records first and the intensities after them;
// counts holds the two lengths. Row i of observed and sigma belongs to list[i]. Any record that
// cannot be used ends the whole build, so no row is skipped and fillHistory can walk sets and rows
// side by side. After a false return the contents of out are incomplete and must not be used.
bool buildObservations(const std::vector<MagMode*>& phases, const Input& in, const DataMode& mode,
                       Observations& out, QString* why)
{
    out = Observations();
    if (phases.empty() || !phases.front()) {
        if (why) *why = tr("There is no phase to refine.");
        return false;
    }
    std::vector<double> observed, sigma;
    const MagMode& first = *phases.front();
    if (mode.polar)
        for (std::size_t d = 0; d < in.polSets.size(); ++d)
            for (std::size_t i = 0; i < in.polSets[d].size(); ++i) {
                const Rawdata& r = in.polSets[d][i];
                const QString name = recordName(int(d), i, "polarisation");
                // Local copies of the indices: the lookup works on these, and they go into the
                // observation, while the messages go on quoting the record's own h, k and l.
                double h = r.h, k = r.k, l = r.l;
                int arm = 0, type = 1;
                first.getKvecPmk(h, k, l, arm, type, true);
                // A negative arm or type is the sign that the reflection belongs to no propagation
                // vector of the first phase.
                if (arm < 0 || type < 0) {
                    if (why)
                        *why = offStar(name, r);
                    return false;
                }
                // A placeholder that makeObservation overwrites with the real observation.
                hkl o(0, 0, 0, {}, 1, Eigen::Vector3d::Zero(), 0);
                // A flipping ratio with its own matrix takes the field from it directly: its setting
                // (which may be out of reach) would only be replaced.
                FlippingRatioBeam beam;
                QString reason;
                // Both calls deliver the vertical axis in beam, but for polarimetry only that
                // member is filled, so beam.polarisation and beam.Pin are read in the
                // flipping-ratio branch alone.
                const bool vertical = in.flippingRatios
                                          ? flippingRatioBeam(r, in, phases, beam, &reason)
                                          : recordVertical(r, in.instrument, in.verticalAxis, beam.verticalAxis,
                                                           &reason);
                if (!vertical) {
                    if (why)
                        *why = tr("%1 (%2 %3 %4): %5: nothing refined.")
                                   .arg(name)
                                   .arg(r.h)
                                   .arg(r.k)
                                   .arg(r.l)
                                   .arg(reason);
                    return false;
                }
                if (!makeObservation(phases, in, r, h, k, l, type, arm, beam.verticalAxis, o, why, name))
                    return false;
                // The indices and the vertical axis are both reciprocal-lattice vectors: one along the
                // other stays so in any cell the refinement steps to.
                if (!in.flippingRatios && !o.hasPolarisationFrame()) {
                    if (why)
                        *why = tr("%1 (%2 %3 %4): its scattering vector lies along the vertical axis, so the "
                                  "polarisation frame (x along the scattering vector, z along the vertical "
                                  "axis) has no y and z and the element has no value: nothing refined.")
                                   .arg(name)
                                   .arg(r.h)
                                   .arg(r.k)
                                   .arg(r.l);
                    return false;
                }
                // A record's own polarisation wins when it is not zero; zero stands for "not
                // given" and falls back to the value for the whole run. With 0 in the record, 0.9
                // for the run and Pin (0, 0, 1), the observation gets (0, 0, 0.9).
                const double p = r.polarization != 0.0 ? r.polarization : in.beamPolarisation;
                if (in.flippingRatios) {
                    o.beamPolarisation = beam.polarisation;
                    o.Pin = beam.Pin;
                    observed.push_back(r.R);
                    sigma.push_back(r.dR);
                } else {
                    o.Pin = p * r.Pin;
                    // Pout stays unscaled, unlike Pin. fillHistory relies on this when it finds
                    // the outgoing axis by a component of exactly 1 in size.
                    o.Pout = r.Pout;
                    o.polarisation = r.cellEfficiency; // the analyser's factor, with the sign of p0
                    observed.push_back(r.pol);
                    sigma.push_back(r.dpol);
                }
                out.list.push_back(std::move(o));
            }
    // Taken before the intensities are added, while the list holds polarisation records alone; it
    // is also the row at which the intensities start.
    out.counts(0) = static_cast<int>(out.list.size());
    if (mode.ints)
        for (std::size_t d = 0; d < in.intSets.size(); ++d)
            for (std::size_t i = 0; i < in.intSets[d].size(); ++i) {
                const Rawdata& r = in.intSets[d][i];
                const QString name = recordName(int(d), i, "intensity");
                int type = 1, arm = 0;
                // A negative code marks a reflection that was not matched to a propagation vector;
                // zero leaves type 1 and arm 0 as they are.
                if (r.kCode < 0) {
                    if (why)
                        *why = offStar(name, r);
                    return false;
                }
                if (r.kCode > 0) {
                    // Positive codes come in pairs per propagation vector, odd for type 2 and even
                    // for type 0. Code 1 gives arm 0, type 2; code 2 arm 0, type 0; code 3 arm 1,
                    // type 2; code 4 arm 1, type 0.
                    arm = (r.kCode - 1) / 2;
                    type = r.kCode % 2 == 1 ? 2 : 0;
                    // The arm is an index into the first phase's vectors. With two of them, codes
                    // 1 to 4 pass, while code 5 gives arm 2 and is refused.
                    if (arm >= static_cast<int>(first.propagationVectorStar.size())) {
                        if (why)
                            *why = tr("%1 names propagation vector %2, which the first phase does not have: "
                                      "nothing refined.")
                                       .arg(name)
                                       .arg(arm + 1);
                        return false;
                    }
                }
                hkl o(0, 0, 0, {}, 1, Eigen::Vector3d::Zero(), 0);
                // Intensities need no setting of the crystal, so every one of them gets the same
                // vertical (0, 0, 1), and no check of a polarisation frame follows.
                if (!makeObservation(phases, in, r, r.h, r.k, r.l, type, arm, Eigen::Vector3d(0, 0, 1), o, why,
                                     name))
                    return false;
                o.magneticOnly = r.purelyMagnetic;
                o.dataset = static_cast<int>(d);
                // Without this the observation keeps its default path, and the check for
                // Becker-Coppens extinction in prepare() looks for a path above 0.
                if (in.absorptionPaths) o.Tbar = r.Tbar;
                if (in.applyAbsorption) {
                    // The first record of a set works out mu at the set's wavelength on the run's phases;
                    // the beam paths were made with that same mu.
                    o.applyAbsorption = true;
                    o.updateAbsorption = i == 0;
                }
                observed.push_back(r.I);
                sigma.push_back(r.dI);
                out.list.push_back(std::move(o));
            }
    out.counts(1) = static_cast<int>(out.list.size()) - out.counts(0);
    if (!out.list.empty()) {
        // The phases are shared by all observations, so the first row alone carries the requests
        // to regenerate their cells, whichever kind of data it is. The nuclear part is requested
        // only when nuclear parameters are refined.
        out.list.front().regenerateMagneticCells = true;
        out.list.front().regenerateCells = in.refineNuclear;
    }
    // The maps are mere views of the two local vectors; the assignment copies the values before
    // those vectors go out of scope.
    out.observed = Eigen::Map<const Eigen::VectorXd>(observed.data(), Eigen::Index(observed.size()));
    out.sigma = Eigen::Map<const Eigen::VectorXd>(sigma.data(), Eigen::Index(sigma.size()));
    return true;
}

// Defines the layout of the pattern section. Values and flags grow together, one flag per value,
// so both keep the same length. One pattern with two phases and background type 1 adds 2 x 45 + 5
// + 1 + 6 = 102 entries. Null patterns are skipped here and in writePatternBlocks alike, which
// keeps the positions equal.
void appendPatternBlocks(const std::vector<PowderPattern*>& patterns, std::vector<double>& values,
                         std::vector<int>& flags)
{
    for (const PowderPattern* p : patterns) {
        if (!p) continue;
        for (std::size_t j = 0; j < p->phases.size(); ++j)
            for (int s = 0; s < 45; ++s) {
                values.push_back(slotValue(*p, s, j));
                // The flag has the same slot number s as the value; a phase without a flag list
                // has all its slots fixed.
                flags.push_back(j < p->phaseFlags.size() ? flagAt(p->phaseFlags[j], std::size_t(s)) : 0);
            }
        const std::vector<double> own = ownValues(*p);
        for (std::size_t i = 0; i < own.size(); ++i) {
            values.push_back(own[i]);
            flags.push_back(flagAt(p->patternFlags, i));
        }
    }
}

// The mirror image of appendPatternBlocks: q walks through the full vector from start in exactly
// the order in which the values were appended. The patterns must therefore have the same order,
// phases, background type and number of background counts as when the vector was made. Any change
// to one of the two functions or to ownValues has to be made in the others too.
void writePatternBlocks(const std::vector<PowderPattern*>& patterns, const Eigen::VectorXd& full, int start)
{
    int q = start;
    // A position outside the vector reads as 0 instead of failing, so a mismatch of lengths would
    // go unnoticed here; writeBack compares them before it calls this.
    auto at = [&](int i) { return i >= 0 && i < full.size() ? full(i) : 0.0; };
    for (PowderPattern* p : patterns) {
        if (!p) continue;
        for (std::size_t j = 0; j < p->phases.size(); ++j)
            for (int s = 0; s < 45; ++s) {
                std::vector<double>& v = p->*kSlots[s];
                // Grows a short slot at once to the number of phases: an empty slot of a pattern
                // with three phases becomes three zeros, and the next two phases find their place
                // ready.
                if (v.size() <= j) v.resize(std::max(j + 1, p->phases.size()), 0.0);
                v[j] = at(q++);
            }
        p->lambda = at(q);
        p->delta0 = at(q + 1);
        p->deltaX = at(q + 2);
        p->deltaY = at(q + 3);
        p->scale = at(q + 4);
        q += 5;
        switch (p->backgroundType) {
        case 0:
            // The number of counts is the pattern's own; the vector does not record it.
            for (int k = 0; k < p->backgroundCounts.size(); ++k)
                p->backgroundCounts[k] = at(q++);
            break;
        case 1:
        case 2:
        case 3: {
            p->origin = at(q++);
            const int n = p->backgroundType == 2 ? 12 : 6;
            if (p->polyCoefficients.size() < 12) p->polyCoefficients.conservativeResize(12);
            for (int k = 0; k < n; ++k)
                p->polyCoefficients(k) = at(q++);
            if (p->backgroundType == 3) {
                p->debyeCoefficients.conservativeResize(6);
                p->debyeRadii.conservativeResize(6);
                for (int k = 0; k < 6; ++k) {
                    // Takes a pair at a time, coefficient before radius, as ownValues wrote them.
                    p->debyeCoefficients(k) = at(q++);
                    p->debyeRadii(k) = at(q++);
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

// Gives an empty list when patterns take no part, although the copies still exist. Code that goes
// through this list therefore needs no test of the mode of its own. The pointers are borrowed from
// the run and end with it.
std::vector<PowderPattern*> Prepared::patternList() const
{
    std::vector<PowderPattern*> out;
    if (!mode.patterns) return out;
    for (const auto& p : patterns)
        out.push_back(p.get());
    return out;
}

// Keeps the order of the input phases. prepare() and calculatedReflections() translate between
// copies and originals by this index.
std::vector<MagMode*> Prepared::phaseList() const
{
    std::vector<MagMode*> out;
    for (const auto& p : phases)
        out.push_back(p.get());
    return out;
}

namespace {

// The observed series of the history entry that the plots read.
void fillHistory(ParameterState& h, const Prepared& run, const Input& in)
{
    h.weights = Eigen::Vector3d(in.weights.polar, in.weights.ints, in.weights.patterns);
    // The entry stores pointers to the records in the run's shared vectors. Those vectors must
    // live as long as the pointers are used and must not be resized, as that could move the
    // records.
    for (Dataset& set : *run.polRecords) {
        QVector<Rawdata*> list;
        for (Rawdata& r : set)
            list << &r;
        h.polDataSets << list;
    }
    for (Dataset& set : *run.intRecords) {
        QVector<Rawdata*> list;
        for (Rawdata& r : set)
            list << &r;
        h.intDataSets << list;
    }
    h.observations = run.observations.list;
    h.fromListFiles = in.fromListFiles;
    const bool fr = run.mode.mode == QLatin1String("FRs");
    const bool fli = run.mode.polar && !fr;
    // Flipping ratios or intensities: per set, observed values, errors, sin(theta)/lambda, numbers.
    const std::vector<Dataset>* sets = fr ? &in.polSets : (run.mode.ints ? &in.intSets : nullptr);
    // The running row into the observation list, carried on across the sets. Flipping ratios start
    // at 0 because they exclude the other kinds; intensities start behind the polarisation
    // records, at row 40 if there are 40 of those.
    std::size_t row = fr ? 0 : std::size_t(run.observations.counts(0));
    if (sets)
        for (const Dataset& set : *sets) {
            QVector<double> obs, err, stl, num;
            for (std::size_t i = 0; i < set.size(); ++i, ++row) {
                const hkl& o = run.observations.list[row];
                obs << run.observations.observed(Eigen::Index(row));
                err << run.observations.sigma(Eigen::Index(row));
                // Bragg's law, lambda = 2 d sin(theta), gives sin(theta)/lambda = 1/(2d): d = 2
                // becomes 0.25. A spacing that is not positive is plotted at 0.
                stl << (o.d > 0 ? 0.5 / o.d : 0.0);
                num << double(i + 1);
                h.maxObserved = std::max(h.maxObserved, obs.back());
                h.maxSinThetaOverLambda = std::max(h.maxSinThetaOverLambda, stl.back());
                h.minSinThetaOverLambda = std::min(h.minSinThetaOverLambda, stl.back());
            }
            h.maxSetSize = std::max(h.maxSetSize, double(set.size()));
            h.observedValues << obs;
            h.observedErrors << err;
            h.sinThetaOverLambda << stl;
            h.recordNumbers << num;
        }
    // Raw runs: per set and label, the measurements against the angle of their incident polarisation.
    if (fli && !in.fromListFiles)
        fillRawRunSeries(h, in.polSets, run.observations.list, run.observations.observed,
                         run.observations.sigma, int(run.phases.front()->propagationVectorStar.size()));
    // Polarimetry: one group per matrix element, measurements at their label's index.
    if (fli && in.fromListFiles) {
        const int starSize = int(run.phases.front()->propagationVectorStar.size());
        std::size_t r = 0;
        for (const Dataset& set : in.polSets) {
            QMap<QString, int> labels;
            QStringList texts;
            QVector<double> indices;
            std::array<ParameterState::ElementSeries, 9> e;
            // Each of the nine elements gets one series per set, even if it stays empty, so that a
            // set has the same index in all of them.
            for (auto& block : e) {
                block.xLeft << QVector<double>();
                block.xRight << QVector<double>();
                block.observed << QVector<double>();
                block.errors << QVector<double>();
            }
            for (std::size_t i = 0; i < set.size(); ++i, ++r) {
                const hkl& o = run.observations.list[r];
                const QString label = listFileLabel(o, starSize);
                if (!labels.contains(label)) {
                    // A label gets the count of labels so far as its index, so they are numbered
                    // from 0 in the order of their first appearance. The map keeps the full label
                    // as its key, while the text shown drops the last two characters.
                    labels.insert(label, labels.size());
                    texts << label.chopped(2);
                    indices << double(indices.size());
                }
                int a = -1, b = -1;
                for (int c = 0; c < 3; ++c)
                    if (a < 0 && o.Pin(c) != 0.0) a = c;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(o.Pout(c)) == 1.0 && o.Pout.norm() == 1.0) b = c;
                // A record without clear axes is left out of the plot but keeps its label; the
                // loop header still advances r, so the later rows stay aligned.
                if (a < 0 || b < 0) continue;
                // Elements are numbered by row of the incoming axis: incoming z (2) and outgoing x
                // (0) give block 6.
                auto& block = e[std::size_t(3 * a + b)];
                const double x = labels.value(label);
                // Two positions around the label's index, so that two series can stand side by
                // side: label 3 gives 2.8 and 3.2.
                block.xLeft.back() << x - 0.2;
                block.xRight.back() << x + 0.2;
                block.observed.back() << run.observations.observed(Eigen::Index(r));
                block.errors.back() << run.observations.sigma(Eigen::Index(r));
            }
            for (std::size_t k = 0; k < 9; ++k) {
                h.elementSeries[k].xLeft << e[k].xLeft.back();
                h.elementSeries[k].xRight << e[k].xRight.back();
                h.elementSeries[k].observed << e[k].observed.back();
                h.elementSeries[k].errors << e[k].errors.back();
            }
            h.labelMaps << labels;
            h.labelTexts << texts;
            h.labelIndices << indices;
        }
    }
    for (const PowderPattern* p : run.patternList()) {
        h.patternX << p->x;
        h.patternXCopy << p->x;
        h.patternObserved << p->y;
        h.patternBackground << p->backgroundX;
        double lo = 0, hi = 0;
        // min_element of an empty range gives the end iterator, which must not be read; an empty
        // pattern keeps 0 for both limits.
        if (!p->y.isEmpty()) {
            lo = *std::min_element(p->y.begin(), p->y.end());
            hi = *std::max_element(p->y.begin(), p->y.end());
        }
        h.patternMaximum << hi;
        h.patternMinimum << lo;
        h.patternPhaseCount << double(p->nuclearPositions.size());
        h.backgroundTypes << p->backgroundType;
        // The first five flags belong to wavelength, offsets and scale, so the rest is the number
        // of background parameters.
        h.patternParameterCounts << int(p->patternFlags.size()) - 5;
        h.observedPointsX << p->includedX;
        h.observedPointsY << p->includedY;
        h.observedPointsErrors << p->includedSigma;
        h.excludedPointsX << p->excludedX;
        h.excludedPointsY << p->excludedY;
        h.excludedPointsErrors << p->excludedSigma;
    }
}

// Points of a pattern that enter the fit: those of its included ranges.
int includedPoints(const PowderPattern& p)
{
    long n = 0;
    for (Eigen::Index r = 0; r < p.includedRanges.rows(); ++r) {
        // Ranges are pairs of point indices with both ends included, cut to the points that exist.
        // With 100 points the range 95 to 120 becomes 95 to 99 and counts 5. A pattern without
        // points gives last = -1 and counts 0.
        const long first = std::max(0L, long(p.includedRanges(r, 0)));
        const long last = std::min(long(p.x.size()) - 1, long(p.includedRanges(r, 1)));
        if (last >= first) n += last - first + 1;
    }
    return int(n);
}

std::size_t reflectionCount(const PowderPattern& p)
{
    std::size_t n = 0;
    // Nuclear and magnetic lists count together: one reflection of either kind in any phase is
    // enough to give the pattern a peak.
    for (const auto* lists : {&p.nuclearReflections, &p.magneticReflections})
        for (const std::vector<PowderPattern::Reflection>& list : *lists)
            n += list.size();
    return n;
}

// The pattern's own flags after its five values are its background's.
bool backgroundFree(const PowderPattern& p)
{
    for (std::size_t k = 5; k < p.patternFlags.size(); ++k)
        if (p.patternFlags[k] != 0) return true;
    return false;
}

// A free parameter of the pattern's peaks: its phases' slots or its five values (wavelength, offsets, scale).
bool peakParameterFree(const PowderPattern& p)
{
    for (std::size_t k = 0; k < 5 && k < p.patternFlags.size(); ++k)
        if (p.patternFlags[k] != 0) return true;
    for (const auto& phaseSlots : p.phaseFlags)
        for (int f : phaseSlots)
            if (f != 0) return true;
    return false;
}

QString patternName(const PowderPattern& p, std::size_t index)
{
    // The file name is shown without its folder; index counts from zero and is shown from one.
    const QString file = QFileInfo(p.file).fileName();
    return file.isEmpty() ? tr("Powder pattern %1").arg(index + 1)
                          : tr("Powder pattern %1 (%2)").arg(index + 1).arg(file);
}

QString patternRange(const PowderPattern& p)
{
    if (p.x.isEmpty()) return tr("its range");
    const QString from = QString::number(p.x.first(), 'g', 6), to = QString::number(p.x.last(), 'g', 6);
    if (!p.constantWavelength) return tr("its range (time of flight %1 to %2)").arg(from, to);
    // Each arg() call fills the lowest markers still open, so the order matters: theta for %1, the
    // two limits for %2 and %3, the degree sign for %4.
    return tr("its range (2%1 = %2 to %3%4)").arg(QChar(0x03b8)).arg(from, to).arg(QChar(0x00b0));
}

// The values that place the pattern's peaks, as the fit names them: a start far off in any of them can
// leave every reflection outside the range.
QString peakPlacement(const PowderPattern& p)
{
    const auto num = [](double v) { return QString::number(v, 'g', 10); };
    QStringList parts;
    if (p.constantWavelength) {
        parts << QStringLiteral("lambda = %1").arg(num(p.lambda))
              << QStringLiteral("zero = %1").arg(num(p.delta0));
        // At constant wavelength both offsets are mentioned only when they are not zero; for time
        // of flight deltaX is named in any case.
        if (p.deltaX != 0.0) parts << QStringLiteral("deltaX = %1").arg(num(p.deltaX));
        if (p.deltaY != 0.0) parts << QStringLiteral("deltaY = %1").arg(num(p.deltaY));
    } else {
        parts << QStringLiteral("zero = %1").arg(num(p.delta0))
              << QStringLiteral("deltaX = %1").arg(num(p.deltaX));
        if (p.deltaY != 0.0) parts << QStringLiteral("deltaY = %1").arg(num(p.deltaY));
    }
    // Stops at the shortest of the lists, since a pattern may hold fewer cell values than phases.
    for (std::size_t j = 0; j < p.phases.size() && j < p.a.size() && j < p.b.size() && j < p.c.size(); ++j)
        parts << tr("a, b, c = %1, %2, %3 (phase %4)").arg(num(p.a[j]), num(p.b[j]), num(p.c[j])).arg(j + 1);
    // The lists also stay empty where they would walk more index triples than any real pattern needs.
    return tr("its peaks are placed by %1; a list of more than 5\u00d710\u2077 index triples is not made")
        .arg(parts.join(QStringLiteral(", ")));
}

} // namespace

// Returns an empty string when nothing is missing, otherwise the message for the first pattern
// concerned. Time-of-flight patterns are passed over. The pointers must not be null. firstIndex
// shifts the number shown: entry 0 with firstIndex 2 is named pattern 3.
QString missingWavelength(const std::vector<const PowderPattern*>& patterns, std::size_t firstIndex)
{
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const PowderPattern& p = *patterns[i];
        if (!p.constantWavelength) continue;
        // If this is true and the loop still gets to the message, the second wavelength is the
        // missing one. With lambda 1.5, ratio 0.5 and lambda2 0 the text names the second box;
        // with ratio 0 the pattern passes.
        const bool first = std::isfinite(p.lambda) && p.lambda > 0;
        // The second wavelength counts only with a share of the intensity.
        if (first && !(p.ratio > 0 && !(std::isfinite(p.lambda2) && p.lambda2 > 0))) continue;
        return tr("%1 has no wavelength: type a positive one into its %2 box on the Patterns tab.")
            .arg(patternName(p, firstIndex + i), first ? QStringLiteral("\u03bb2") : QStringLiteral("\u03bb1"));
    }
    return {};
}

// Returns the first reason why a fit cannot start, or an empty string. The order runs from the
// general to the particular: no free parameter, a missing wavelength, a pattern without points or
// reflections, and last too few observations. That last test has to come after the loop, which
// adds the points of the patterns to the single-crystal observations.
QString nothingToFit(Eigen::Index free, long observations, const std::vector<const PowderPattern*>& patterns,
                     std::size_t firstIndex, const QStringList& notes)
{
    if (free <= 0) {
        QString text =
            tr("Nothing to refine: no parameter is ticked for refinement. Tick the fit box of each value "
               "to refine, on the Phases, Atoms, Moments, Form factor, Domains or Patterns tab.");
        // The notes belong here because a scale that was ticked but held can be the very reason
        // why no free parameter is left.
        for (const QString& note : notes)
            text += QLatin1Char('\n') + note;
        return text;
    }
    // Asked before the reflections are counted, so that a missing wavelength is named as such and
    // not as a pattern without peaks.
    if (const QString none = missingWavelength(patterns, firstIndex); !none.isEmpty()) return none;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const PowderPattern& p = *patterns[i];
        const int points = includedPoints(p);
        if (points == 0)
            return tr("%1 has no point outside its excluded regions: nothing can be fitted to it.")
                .arg(patternName(p, firstIndex + i));
        // Without a reflection only the background meets the points.
        if (reflectionCount(p) == 0 && !(backgroundFree(p) && !peakParameterFree(p)))
            return backgroundFree(p)
                       ? tr("%1 has no reflection in %2: nothing but its background can be fitted to it "
                            "(%3). Untick its other parameters, widen the range, or check the wavelength, "
                            "the cells and the phases that contribute.")
                             .arg(patternName(p, firstIndex + i), patternRange(p), peakPlacement(p))
                       : tr("%1 has no reflection in %2: nothing can be fitted to it (%3). Widen the range, "
                            "or check the wavelength, the cells and the phases that contribute.")
                             .arg(patternName(p, firstIndex + i), patternRange(p), peakPlacement(p));
        observations += points;
    }
    // As many observations as parameters is still accepted: 10 for 10 passes, 9 for 10 does not.
    if (observations < free)
        return tr("%1 parameters are ticked for refinement but there are only %2 observations: untick some, "
                  "or add data.")
            .arg(free)
            .arg(observations);
    return {};
}

QString nothingToFit(const Prepared& run)
{
    // run.flags still shows the held scales as ticked, so they are subtracted: six ticks with one
    // held scale leave five free parameters.
    const Eigen::Index free = (run.flags.array() != 0).count() - Eigen::Index(run.heldOut.size());
    const std::vector<PowderPattern*> patterns = run.patternList();
    // Hands over the single-crystal rows only; the other overload adds the pattern points itself.
    return nothingToFit(free, long(run.observations.list.size()),
                        std::vector<const PowderPattern*>(patterns.begin(), patterns.end()), 0, run.notes);
}

QString heldScaleNote(const QString& name, double value, bool powderOnly)
{
    return (powderOnly ? tr("Warning: %1 is not refined: powder patterns cannot determine it (each has its own "
                            "scale); it is held at %2.")
                       : tr("Warning: %1 is not refined: polarisation data alone cannot determine it (the scale "
                            "cancels in their ratios); it is held at %2."))
        .arg(name)
        .arg(value);
}

std::vector<int> tickedScales(const fitparams::ParameterVector& v)
{
    std::vector<int> out;
    // Goes by the start of the name, so each parameter whose name begins with "scale" is caught,
    // in any phase and for any data set. value(i) gives an empty name where the list is too short.
    for (int i = 0; i < int(v.values.size()); ++i)
        if (v.flags(i) != 0 && v.names.value(i).startsWith(QLatin1String("scale"))) out.push_back(i);
    return out;
}

// Builds the whole run without changing the input, and returns null with the reason if anything
// stands in the way. The steps depend on each other: phases are copied before the patterns are
// pointed at the copies, Bov is moved off zero before its value enters the vector, and the
// constraints are checked before their matrix is built.
std::unique_ptr<Prepared> prepare(const Input& in, QString* why)
{
    auto run = std::make_unique<Prepared>();
    run->mode = chooseDataMode(in.weights, in.flippingRatios);
    if (!run->mode.refusal.isEmpty()) {
        if (why) *why = run->mode.refusal;
        return nullptr;
    }
    if (run->mode.mode.isEmpty()) {
        if (why) *why = tr("No kind of data takes part (every weight is below 0.001): nothing refined.");
        return nullptr;
    }
    if (in.phases.empty()) {
        if (why) *why = tr("There is no phase to refine.");
        return nullptr;
    }
    // Copies: the refinement writes into what it is given.
    for (const MagMode* p : in.phases)
        run->phases.push_back(std::make_unique<MagMode>(*p));
    const std::vector<MagMode*> copies = run->phaseList();
    for (const PowderPattern* p : in.patterns) {
        auto copy = std::make_unique<PowderPattern>(*p);
        // A copied pattern still points at the caller's phases. Each pointer is replaced by the
        // copy with the same index, so that pattern and single-crystal data refine the same
        // objects. A phase that is not in the input becomes null and is refused just below, even
        // when patterns take no part.
        for (MagMode*& ph : copy->phases.writable()) {
            const auto it = std::find(in.phases.begin(), in.phases.end(), ph);
            ph = it == in.phases.end() ? nullptr : copies[std::size_t(it - in.phases.begin())];
        }
        copy->constrainLattice = in.constrainLattice;
        copy->constrainPropagationVector = in.constrainPropagationVector;
        run->patterns.push_back(std::move(copy));
    }
    for (const auto& p : run->patterns)
        if (std::find(p->phases.begin(), p->phases.end(), nullptr) != p->phases.end()) {
            if (why)
                *why = tr("A powder pattern refers to a phase that is no longer there: nothing refined.");
            return nullptr;
        }
    // A refined overall displacement of exactly zero has no derivative: start it slightly off. At 0 the
    // pattern uses the sites' own B, and at any other value this one B for them all: the refinement changes
    // what the model means, which the person is told.
    if (run->mode.patterns)
        for (std::size_t i = 0; i < run->patterns.size(); ++i) {
            PowderPattern* p = run->patterns[i].get();
            for (std::size_t j = 0; j < p->phases.size() && j < p->Bov.size(); ++j)
                if (j < p->phaseFlags.size() && flagAt(p->phaseFlags[j], kBovSlot) == 1 &&
                    std::abs(p->Bov[j]) < 1e-6) {
                    // Has to happen before appendPatternBlocks reads the start values. It changes
                    // the copy; the caller's pattern gets a new Bov only through writeBack.
                    p->Bov[j] = 1e-5;
                    run->notes << tr("Note: Bov of phase %1 of %2 starts at 0, where the pattern uses the sites' "
                                     "own B; refined, this one overall B replaces the sites' B in the pattern.")
                                      .arg(j + 1)
                                      .arg(patternName(*p, i));
                }
        }

    // The observations are built on the copies and hold pointers to them, so they are valid only
    // as long as the run.
    if (!buildObservations(copies, in, run->mode, run->observations, why)) return nullptr;
    // Becker-Coppens extinction scales with the mean beam path: with none every value gives the correction 1.
    const MagMode& first = *copies.front();
    // Refuses only if not a single observation has a path above 0; one is enough to go on. The
    // test for an empty list is needed because all_of is true for an empty range, which would
    // refuse a run with powder patterns alone. Written as !(Tbar > 0), NaN counts as no path.
    if (in.refineNuclear && first.useBeckerCoppens && (first.domainRadiusRefine || first.mosaicSpreadRefine) &&
        !run->observations.list.empty() &&
        std::all_of(run->observations.list.begin(), run->observations.list.end(),
                    [](const hkl& o) { return !(o.Tbar > 0); })) {
        if (why)
            *why = tr("The Becker-Coppens domain radius or mosaic spread is ticked for refinement, but no beam "
                      "paths through the crystal are known (the first phase has no crystal faces, or the paths "
                      "were not computed): without them the correction is 1 whatever their values. Give the "
                      "crystal's faces, or untick them.");
        return nullptr;
    }
    // This covers runs without patterns; the next test covers runs where patterns take part but
    // none is loaded. With single-crystal observations at hand such a run goes on without
    // patterns.
    if (run->observations.list.empty() && !run->mode.patterns) {
        if (why) *why = tr("No measured record takes part: nothing refined.");
        return nullptr;
    }
    if (run->mode.patterns && run->patterns.empty() && run->observations.list.empty()) {
        if (why) *why = tr("No powder pattern is loaded: nothing refined.");
        return nullptr;
    }

    run->weights = in.weights;
    run->maxIterations = in.maxIterations;
    run->convergence = in.convergence;
    // One scale and lambda/2 ratio per intensity set (polarisation data read the first), as the window's rows.
    run->dataSets = std::max<int>(1, int(in.intSets.size()));
    run->layout.nuclear = in.refineNuclear;
    run->layout.formFactors = in.formFactors;
    run->layout.dataSets = run->dataSets;
    const fitparams::ParameterVector v = fitparams::buildParameterVector(copies, run->layout);
    const fitparams::ConstraintCheck check = fitparams::checkConstraints(in.constraints, v);
    if (!check.ok) {
        QString text = tr("Error in constraint %1").arg(check.row + 1);
        if (in.phases.size() > 1) text += tr(" of phase %1").arg(check.phase + 1);
        if (why) *why = text + QStringLiteral("!\n") + check.message;
        return nullptr;
    }
    run->constraints = fitparams::buildConstraintMatrix(copies, in.constraints, v, run->layout).rows;
    // The border in the full vector: positions below it belong to the phases, the pattern blocks
    // start at it. writeBack splits the result at the same place.
    run->phaseParameters = int(v.values.size());
    for (int i = 0; i < run->phaseParameters; ++i)
        run->names << (v.phaseCount > 1 && i < int(v.phaseOf.size())
                           ? v.names.value(i) + QStringLiteral("_ph%1").arg(v.phaseOf[std::size_t(i)] + 1)
                           : v.names.value(i));

    // Polarisation ratios do not depend on the scale of a single-crystal set, and a powder pattern has its
    // own: without intensity data a ticked scale would be a free parameter with no derivative.
    if (!run->mode.ints)
        for (int i : tickedScales(v)) {
            // The position is noted, but its flag stays set: the history keeps showing the tick,
            // and execute() moves the value to the fixed ones.
            run->heldOut.push_back(i);
            // There is no intensity data in this branch, so without polarisation data the run must
            // consist of powder patterns, which selects the wording.
            run->notes << heldScaleNote(run->names.value(i), v.values(i), !run->mode.polar);
        }
    std::vector<double> values(v.values.data(), v.values.data() + v.values.size());
    std::vector<int> flags(v.flags.data(), v.flags.data() + v.flags.size());
    if (run->mode.patterns) appendPatternBlocks(run->patternList(), values, flags);
    const Eigen::Map<const Eigen::VectorXd> full(values.data(), Eigen::Index(values.size()));
    run->flags = Eigen::Map<const Eigen::VectorXi>(flags.data(), Eigen::Index(flags.size()));
    run->start.resize((run->flags.array() != 0).count());
    run->fixed.resize(run->flags.size() - run->start.size());
    // Splits the full vector by flag and keeps the order within each part: flags 1, 0, 1 with
    // values a, b, c give start (a, c) and fixed (b). execute() undoes it with the same walk, so
    // the two must agree.
    for (Eigen::Index k = 0, f = 0, g = 0; k < run->flags.size(); ++k)
        (run->flags(k) != 0 ? run->start(f++) : run->fixed(g++)) = full(k);

    // Only the kinds that take part: the entry's sets match its observation rows.
    run->polRecords =
        std::make_shared<std::vector<Dataset>>(run->mode.polar ? in.polSets : std::vector<Dataset>());
    run->intRecords =
        std::make_shared<std::vector<Dataset>>(run->mode.ints ? in.intSets : std::vector<Dataset>());
    if (run->mode.patterns) {
        const QStringList all = fitreport::parameterNames(copies, run->patternList(), int(flags.size()));
        // The list covers the whole vector, but the phase parameters already have names, so only
        // those from the border onwards are added.
        for (int i = run->phaseParameters; i < all.size(); ++i)
            run->names << all[i];
    }
    run->history =
        std::make_unique<ParameterState>(run->flags, run->start, run->fixed, run->mode.mode, in.phases);
    fillHistory(*run->history, *run, in);
    return run;
}

fitresults execute(Prepared& run, FitMonitor* monitor)
{
    const Weights& w = run.weights;
    // Working copies: fit_mag gets a pointer to the fixed values, and held positions change the
    // split, while the run's own split stays as prepare() left it.
    Eigen::VectorXd fixed = run.fixed, start = run.start;
    Eigen::VectorXi flags = run.flags;
    if (!run.heldOut.empty()) {
        // A working split: the held positions join the fixed values; the run's own flags (and the
        // history taken from them) keep the person's ticks.
        for (int q : run.heldOut)
            flags(q) = 0;
        start.resize((flags.array() != 0).count());
        fixed.resize(flags.size() - start.size());
        // Two pairs of counters walk at once: f and g read the run's split, fi and gi fill the new
        // one. With flags 1, 1, 0, start (a, b), fixed (c) and position 0 held, the result is
        // start (b) and fixed (a, c). The order of the full vector does not change, so the result
        // still fits the layout.
        for (Eigen::Index k = 0, f = 0, g = 0, fi = 0, gi = 0; k < flags.size(); ++k) {
            const double value = run.flags(k) != 0 ? run.start(f++) : run.fixed(g++);
            (flags(k) != 0 ? start(fi++) : fixed(gi++)) = value;
        }
    }
    // The monitor may be null; the run then goes ahead without showing its notes.
    if (monitor)
        for (const QString& note : run.notes)
            monitor->insertPlainText(note + QLatin1Char('\n'));
    const QString mode = run.mode.mode;
    // The arguments must describe the same split: start, fixed and flags are the working ones,
    // while the history entry, still owned by the run, was made from the original flags.
    fitresults r = fit_mag<polmat<double>>(
        run.observations.list, run.observations.observed, run.observations.sigma, run.patternList(),
        start, &fixed, flags, run.constraints, run.dataSets, run.layout.nuclear,
        mode == QLatin1String("FRs"), run.layout.formFactors, run.observations.counts,
        Eigen::Vector3d(w.polar, w.ints, w.patterns), monitor, run.maxIterations, run.convergence,
        run.history.get());
    r.mode = mode;
    return r;
}

// Evaluates the model once at the refined values and returns its reflections, tied to the phases
// passed in. It returns an empty list if the result is unusable, if its length differs from the
// run's flags, or if there are no single-crystal observations.
std::vector<hkl> calculatedReflections(Prepared& run, const fitresults& r,
                                       const std::vector<MagMode*>& phases)
{
    if (!goodResult(r) || r.values.size() != run.flags.size() || run.observations.list.empty()) return {};
    // The model over the full result vector: its flagged entries as the free values, the rest fixed.
    const Eigen::Index free = (run.flags.array() != 0).count();
    Eigen::VectorXd x(free), fixed(run.flags.size() - free);
    // r.values is the full vector, free and fixed together, so it is split again by the run's own
    // flags. A held scale counts as free here, which changes nothing: the model is evaluated and
    // not fitted, and the value is the same in either part.
    for (Eigen::Index k = 0, f = 0, g = 0; k < run.flags.size(); ++k)
        (run.flags(k) != 0 ? x(f++) : fixed(g++)) = r.values(k);
    const Weights& w = run.weights;
    polmat<double> model(run.observations.list, run.observations.observed, run.observations.sigma,
                         run.patternList(), x, &fixed, run.flags, run.constraints, run.dataSets,
                         run.layout.nuclear, run.mode.mode == QLatin1String("FRs"), run.layout.formFactors,
                         run.observations.counts, Eigen::Vector3d(w.polar, w.ints, w.patterns));
    // The maps are made before the model is evaluated.
    model.createMaps();
    std::vector<hkl> out = model.calculatedReflections(x);
    const std::vector<MagMode*> copies = run.phaseList();
    // Translates a pointer to one of the run's copies into the caller's phase with the same index.
    // A pointer that is not found, or an index beyond the caller's list, gives null.
    const auto onto = [&](const MagMode* p) {
        const auto at = std::find(copies.begin(), copies.end(), p);
        const std::size_t i = std::size_t(at - copies.begin());
        return at != copies.end() && i < phases.size() ? phases[i] : nullptr;
    };
    for (hkl& c : out) {
        // Both lists are translated; otherwise the returned reflections would still point at
        // copies that are destroyed together with the run.
        for (const MagMode*& p : c.phases)
            p = onto(p);
        for (MagMode*& p : c.writable)
            p = onto(p);
    }
    return out;
}

// The common gate for writeBack and calculatedReflections. Zero iterations are accepted, a
// negative number is not. The values must be present and finite; an empty error vector passes,
// since allFinite() holds for no entries.
bool goodResult(const fitresults& r)
{
    // An uncertainty that is no number belongs to a parameter the data did not determine.
    return r.end != FitEnd::Refused && r.end != FitEnd::Failed && r.iterations >= 0 && r.values.size() > 0 &&
           r.values.allFinite() && r.errors.allFinite();
}

// Copies a finished result onto the live model. All checks come before the first write, and the
// phases go before the patterns, because writing the phases can still be refused and the patterns
// are then left untouched. phases and patterns must stand in the order that prepare() was given.
bool writeBack(const Prepared& run, const fitresults& r, const std::vector<MagMode*>& phases,
               const std::vector<PowderPattern*>& patterns, QString* why)
{
    if (!goodResult(r)) {
        if (why) *why = tr("The refinement gave no usable result: nothing was changed.");
        return false;
    }
    // Measured on the live patterns and not on the run's copies, so that a background point or
    // phase added since the start shows up as a different length.
    const int patternPart = run.mode.patterns ? patternSectionLength(patterns) : 0;
    // With 60 phase parameters and a pattern section of 102 the result must hold 162 values. The
    // comparison sees lengths only: a change of the model that keeps the length is not noticed
    // here.
    if (r.values.size() != run.phaseParameters + patternPart) {
        if (why)
            *why = tr("The refined vector holds %1 values but the model now has %2: nothing was changed.")
                       .arg(r.values.size())
                       .arg(run.phaseParameters + patternPart);
        return false;
    }
    if (!fitparams::writeParameterVector(phases, run.layout, r.values.head(run.phaseParameters), nullptr,
                                         why))
        return false;
    // The pattern section begins right behind the phase parameters, so their number is the start
    // position.
    if (run.mode.patterns) writePatternBlocks(patterns, r.values, run.phaseParameters);
    return true;
}

} // namespace fitrun
