/*
 * Flattens the phases of a model into one vector of values and fit flags, and writes such a vector
 * back. Both directions share walkPhase(), which offers the elements in a fixed order to a
 * Visitor; the visitors differ in what they do with the slots. A position is simply the count of
 * element() calls so far, so the walk, countModeFitParams() and parameterGroupStart() must agree
 * on the order and number of elements. layOut() refreshes the counts in the phases before a build
 * or full write. writeEdits() matches elements by key instead, so that edits can reach a model
 * whose positions have moved.
 */
#include "parameters/parameter_vector.h"

#include <QHash>
#include <cmath>
#include <map>

#include "model/polmat.h"

namespace fitparams {

// Names the upper triangle of a symmetric tensor, diagonal first. The walk uses the same row and
// column pairs for the local susceptibility, so the chi names must keep this order.
const BetaElement kBetaElements[6] = {{"B11", 0, 0}, {"B22", 1, 1}, {"B33", 2, 2},
                                      {"B12", 0, 1}, {"B13", 0, 2}, {"B23", 1, 2}};

// The phase is shown 1-based: "phase 1, site Fe1: x", or "phase 2: ext" without an owner. Owner
// and element go in through one arg() call, so a percent sign with a digit inside a label is not
// taken for a placeholder.
QString elementKey(int phase, const QString& owner, const QString& element)
{
    return owner.isEmpty() ? QStringLiteral("phase %1: %2").arg(phase + 1).arg(element)
                           : QStringLiteral("phase %1, %2: %3").arg(phase + 1).arg(owner, element);
}

namespace {

const QChar kChi(0x03C7), kTheta(0x03B8), kPhi(0x03D5), kLambda(0x03BB);

// A list shorter than the number of phases means false for the rest.
bool flagAt(const std::vector<bool>& v, size_t i)
{
    return i < v.size() && v[i];
}

// Number of coefficient and phase pairs: 2l + 1 for a pure shell, and three p orbitals plus one s
// for "sp". Zero marks an unknown shell, which the walk passes over.
int orbitalPairs(const QString& shell)
{
    if (shell == QLatin1String("2p")) return 3;
    if (shell == QLatin1String("3d")) return 5;
    if (shell == QLatin1String("4f")) return 7;
    if (shell == QLatin1String("sp")) return 4;
    return 0;
}

int orbitalL(const QString& shell)
{
    if (shell == QLatin1String("3d")) return 2;
    if (shell == QLatin1String("4f")) return 3;
    return 1; // "2p" and "sp"
}

// Null for an index outside the site list, and also where the list itself holds a null. `k` must
// be a valid row of magneticSites.
AtomInfo* siteOf(MagMode& ph, size_t k)
{
    const int index = ph.magneticSites[k];
    if (index < 0 || static_cast<size_t>(index) >= ph.sites.size()) return nullptr;
    return ph.sites[static_cast<size_t>(index)];
}

// One walk over the layout of a phase serves reading and writing: each element is a value slot and a
// flag slot. Reading takes both; writing puts the vector's value (and flag) into them, and the walk then
// carries slots that stand for something derived (spherical moments, the field length) into the model.
// Names reach the visitor without their owner's prefix ("x" of "A1x"): most visitors want only that, and a
// save walks every element of thousands of sites.
struct Visitor
{
    virtual ~Visitor() = default;
    // flag == nullptr: the element has no flag of its own (held). held: forced to 0. True when the
    // visitor wrote the value: the walk then carries it (and what derives from it) into the model.
    virtual bool element(const QString& name, double& value, int* flag, bool held) = 0;
    // A name that takes no place in the vector. Visitors must not advance their position here, or
    // later elements would be off by one.
    virtual void entryOnly(const QString& name) = 0;
    // A flag the phase keeps for a choice not in use now: no element of the layout.
    virtual void keptFlag(const QString&, int&) {}
    bool writing = false; // a full write: the data-set lists take the layout's length
    // What the visitor needs beside the short names: the prefix ("A1"; empty for the phase itself) and the
    // owner's text for keys ("site Fe1"). Only these visitors get them filled.
    bool wantsPrefix = false, wantsOwner = false;
    QString owner, prefix;
    ElementSlot::Owner ownerKind = ElementSlot::Owner::Phase;
    int ownerIndex = -1;
    void enter(ElementSlot::Owner kind, int index, const char* prefixLetter, const char* ownerText,
               const AtomInfo* site, int row);
    // Called after the last owned element, so that phase-level names such as "ext" do not carry
    // the prefix of the last site.
    void leave()
    {
        owner.clear();
        prefix.clear();
        ownerKind = ElementSlot::Owner::Phase;
        ownerIndex = -1;
    }
};

QString siteName(const AtomInfo* a, int row)
{
    return a && !a->label.empty() ? QString::fromStdString(a->label) : QStringLiteral("#%1").arg(row);
}

// `index` is 0-based for slots and `row` 1-based for texts: the third site has index 2 and prefix
// "A3", so its "x" becomes "A3x". The strings are built only on request, which keeps walks over
// many sites cheap.
void Visitor::enter(ElementSlot::Owner kind, int index, const char* prefixLetter, const char* ownerText,
                    const AtomInfo* site, int row)
{
    ownerKind = kind;
    ownerIndex = index;
    if (wantsPrefix) prefix = QLatin1String(prefixLetter) + QString::number(row);
    if (wantsOwner) owner = QLatin1String(ownerText) + siteName(site, row);
}

// The element names the walk hands out, made once.
struct Names
{
    QString xyz[3] = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    QString B = QStringLiteral("B"), occ = QStringLiteral("occ"), ph = QStringLiteral("ph");
    QString beta[6];
    QString chi[6];
    QString moments[3][6]; // Cartesian, basis-vector coefficients, spherical
    QString ext = QStringLiteral("ext"), extRad = QStringLiteral("extRad"), extMos = QStringLiteral("extMos");
    QString extTensor[6];
    QString radial[3];
    QString multipoles[32]; // in walk order
    QString Z = QStringLiteral("Z"), Zp = QStringLiteral("Zp"), Zs = QStringLiteral("Zs");
    QString orbitalC[4][7], orbitalP[4][7]; // [l][q + 3]
    Names()
    {
        static const char* const cn[6] = {"11", "22", "33", "12", "13", "23"};
        // The last two stand in another order than in the chi and beta lists: place 4 is ext23
        // here but chi13 and B13 there.
        static const char* const en[6] = {"ext11", "ext22", "ext33", "ext12", "ext23", "ext13"};
        for (int k = 0; k < 6; ++k) {
            beta[k] = QLatin1String(kBetaElements[k].name);
            chi[k] = kChi + QLatin1String(cn[k]);
            extTensor[k] = QLatin1String(en[k]);
        }
        const QStringList cart{"rx", "ry", "rz", "ix", "iy", "iz"}, basis{"C1", "C2", "C3", "C4", "C5", "C6"},
            sph{"rm", QString("r") + kTheta, QString("r") + kPhi, "im", QString("i") + kTheta, QString("i") + kPhi};
        for (int c = 0; c < 6; ++c) {
            moments[0][c] = cart[c];
            moments[1][c] = basis[c];
            moments[2][c] = sph[c];
        }
        for (int r = 0; r < 3; ++r)
            radial[r] = QStringLiteral("wJ%1").arg(2 * r + 2);
        // Four names for l = 0, then one Z and 2l + 1 coefficients for l = 1 to 4: 4 + 4 + 6 + 8 +
        // 10 fills the 32 places exactly. walkPhase() counts through them in the same sequence.
        int n = 0;
        multipoles[n++] = QStringLiteral("Z0");
        multipoles[n++] = QStringLiteral("C00");
        multipoles[n++] = QStringLiteral("Z0'");
        multipoles[n++] = QStringLiteral("C00'");
        for (int l = 1; l <= 4; ++l) {
            multipoles[n++] = QStringLiteral("Z%1").arg(l);
            for (int m = -l; m <= l; ++m)
                multipoles[n++] = QStringLiteral("C%1%2").arg(l).arg(m);
        }
        // The table is filled for q from -3 to 3 at every l, so that q + 3 is a plain index; the
        // walk asks only for those with |q| <= l.
        for (int l = 0; l < 4; ++l)
            for (int q = -3; q <= 3; ++q) {
                orbitalC[l][q + 3] = QStringLiteral("C%1%2").arg(l).arg(q);
                orbitalP[l][q + 3] = QStringLiteral("P%1%2").arg(l).arg(q);
            }
    }
};

const Names& names()
{
    static const Names n;
    return n;
}

// Order of the walk: sites, scale and ratio pairs, extinction, twins, magnetic sites, domains,
// phase volume, form factors. The number of elements must depend on the model and the options
// alone, not on the visitor, or a vector read by one visitor could not be written by another.
void walkPhase(MagMode& ph, MagMode& first, size_t phaseIndex, const LayoutOptions& o, Visitor& v)
{
    const bool nucLeBail = flagAt(o.nuclearLeBailOnly, phaseIndex);
    const bool magLeBail = flagAt(o.magneticLeBailOnly, phaseIndex);
    const Names& N = names();
    if (o.nuclear) {
        int s = 0;
        for (AtomInfo* site : ph.sites) {
            ++s;
            // A null site takes no elements, but the row has already been counted: with the second
            // site missing, the third is still "A3".
            if (!site) continue;
            v.enter(ElementSlot::Owner::Site, s - 1, "A", "site ", site, s);
            for (int k = 0; k < 3; ++k) {
                double x = site->position(k);
                // The walk works on a copy, and the fold is applied only when the visitor wrote,
                // so a mere read leaves a coordinate outside the cell as it is.
                if (v.element(N.xyz[k], x, &site->positionRefine(k), nucLeBail))
                    site->position(k) = polmat_detail::foldCoordinate(x);
            }
            if (site->aniso) {
                v.keptFlag(N.B, site->BRefine);
                for (int k = 0; k < 6; ++k) {
                    const BetaElement& e = kBetaElements[k];
                    double b = site->Baniso(e.row, e.column);
                    // Only the upper half has a slot, so a written value goes into both halves to
                    // keep the tensor symmetric.
                    if (v.element(N.beta[k], b, &site->BanisoRefine(e.row, e.column), nucLeBail))
                        site->Baniso.edit()(e.row, e.column) = site->Baniso.edit()(e.column, e.row) = b;
                }
            } else {
                v.element(N.B, site->B, &site->BRefine, nucLeBail);
                for (int k = 0; k < 6; ++k)
                    v.keptFlag(N.beta[k], site->BanisoRefine(kBetaElements[k].row, kBetaElements[k].column));
            }
            v.element(N.occ, site->occupancy, &site->occRefine, nucLeBail);
        }
        v.leave();
        // One scale and lambda/2 ratio per data set, kept by the first phase; later blocks are copies.
        const bool own = &ph == &first;
        // The lists get their length before the loop below takes pointers into them, since a later
        // resize could move the storage. Visitors that do not write leave the lengths alone and
        // see 1 for a missing scale and 0 for a missing ratio.
        if (v.writing && own) {
            first.scale.resize(static_cast<size_t>(std::max(o.dataSets, 0)), 1.0);
            first.lambdaHalf.resize(first.scale.size(), 0.0);
            first.scaleRefine.resize(first.scale.size(), 0);
            first.lambdaHalfRefine.resize(first.scale.size(), 0);
        }
        for (int d = 0; d < o.dataSets; ++d) {
            const size_t i = static_cast<size_t>(d);
            double sc = i < first.scale.size() ? first.scale[i] : 1.0;
            double lh = i < first.lambdaHalf.size() ? first.lambdaHalf[i] : 0.0;
            int* sf = own && i < first.scaleRefine.size() ? &first.scaleRefine[i] : nullptr;
            int* lf = own && i < first.lambdaHalfRefine.size() ? &first.lambdaHalfRefine[i] : nullptr;
            const bool wroteScale = v.element(QStringLiteral("scale%1").arg(d + 1), sc, sf, !own);
            const bool wroteHalf = v.element(QString(kLambda) + QStringLiteral("/2ratio%1").arg(d + 1), lh, lf, !own);
            // Later phases also count these elements, but what is written to them ends in the
            // local variables and is dropped.
            if (wroteScale && own && i < first.scale.size()) first.scale[i] = sc;
            if (wroteHalf && own && i < first.lambdaHalf.size()) first.lambdaHalf[i] = lh;
        }
        // The three extinction models in one order, the chosen one as elements, the others' flags kept.
        const bool becker = ph.useBeckerCoppens;
        // The Becker-Coppens choice wins over the anisotropic setting. The chosen model takes 2, 6
        // or 1 elements, the same numbers that parameterGroupStart() subtracts as nE.
        const bool tensor = !becker && ph.shelXtype == QLatin1String("anisotropic");
        if (becker || tensor) v.keptFlag(N.ext, ph.extinctionXRefine);
        else v.element(N.ext, ph.extinctionX, &ph.extinctionXRefine, false);
        for (int k = 0; k < 6; ++k) {
            if (tensor) v.element(N.extTensor[k], ph.extinctionTensor(k), &ph.extinctionTensorRefine(k), false);
            else v.keptFlag(N.extTensor[k], ph.extinctionTensorRefine(k));
        }
        if (becker) {
            v.element(N.extRad, ph.domainRadius, &ph.domainRadiusRefine, false);
            v.element(N.extMos, ph.mosaicSpread, &ph.mosaicSpreadRefine, false);
        } else {
            v.keptFlag(N.extRad, ph.domainRadiusRefine);
            v.keptFlag(N.extMos, ph.mosaicSpreadRefine);
        }
        for (size_t t = 0; t < ph.twins.size(); ++t)
            v.element(QStringLiteral("twin%1_pop").arg(t + 1), ph.twins[t].population,
                      &ph.twins[t].refinePopulation, false);
    }

    // Basis-vector coefficients have no spherical form, so that description overrules the
    // spherical setting.
    const bool spherical = ph.sphericalCoordinates && !ph.useBasisVectors;
    for (size_t k = 0; k < ph.magneticSites.size(); ++k) {
        AtomInfo* site = siteOf(ph, k);
        AtomInfo scratch("", Eigen::Vector3d::Zero(), 0, 0, 0, 0);
        AtomInfo& a = site ? *site : scratch; // a dangling index still takes its seven elements
        v.enter(ElementSlot::Owner::MagneticSite, int(k), "M", "magnetic site ", site, int(k) + 1);
        // Six susceptibility elements and the field length make seven, as do six moment components
        // and the phase in the other branch. parameterGroupStart() relies on seven per magnetic
        // site.
        if (ph.localSusceptibility) {
            for (int c = 0; c < 6; ++c) {
                const int r = kBetaElements[c].row, q = kBetaElements[c].column;
                double chi = a.localChi(r, q);
                if (v.element(N.chi[c], chi, &a.localChiRefine(r, q), magLeBail))
                    a.localChi.edit()(r, q) = a.localChi.edit()(q, r) = chi;
            }
            // The field belongs to the phase but is listed with each magnetic site. Only the first
            // site carries its flag and stores it: writing 5 for a field (0, 0, 2) gives (0, 0,
            // 5), and the values given for later sites are discarded.
            double H = ph.appliedField.norm();
            const bool wrote = v.element(N.ph, H, k == 0 ? &ph.appliedFieldRefine : nullptr, magLeBail);
            // A field of zero length has no direction to keep: it stays zero.
            if (wrote && k == 0 && ph.appliedField.norm() > 0.0) ph.appliedField = ph.appliedField.normalized() * H;
        } else {
            const QString* six = N.moments[ph.useBasisVectors ? 1 : (spherical ? 2 : 0)];
            Eigen::Vector3d R = spherical ? ph.xyz2sph(a.momentReal) : a.momentReal;
            Eigen::Vector3d I = spherical ? ph.xyz2sph(a.momentImag) : a.momentImag;
            bool wroteR = false, wroteI = false;
            // element() stands left of || so that it runs for all components. The other way round,
            // the first true would skip the remaining calls and shift the positions that follow.
            for (int c = 0; c < 3; ++c)
                wroteR = v.element(six[c], R(c), &a.momentRefine(c), magLeBail) || wroteR;
            for (int c = 0; c < 3; ++c)
                wroteI = v.element(six[c + 3], I(c), &a.momentRefine(c + 3), magLeBail) || wroteI;
            v.element(N.ph, a.phase, &a.momentRefine(6), magLeBail);
            // Only a written vector goes through the conversion: the others keep every digit.
            if (wroteR) a.momentReal = spherical ? ph.sph2xyz(R) : R;
            if (wroteI) a.momentImag = spherical ? ph.sph2xyz(I) : I;
        }
    }
    v.leave();
    for (size_t d = 0; d < ph.magneticDomains.size(); ++d)
        v.element(QStringLiteral("dom%1_pop").arg(d + 1), ph.magneticDomains[d].population,
                  &ph.magneticDomains[d].refinePopulation, magLeBail);
    // These names stand for whole moments and moduli that constraints can refer to. They get
    // entries but no positions, so from here on an index into `entries` runs ahead of the position
    // in the vector.
    const int nm = static_cast<int>(ph.magneticSites.size());
    if (nm > 0) {
        for (const char* family : {"M%1", "|M%1|", "Mr%1", "Mi%1", "|Mr%1|", "|Mi%1|"})
            for (int m = 1; m <= nm; ++m)
                v.entryOnly(QString::fromLatin1(family).arg(m));
    }
    // The volume is held only if both the nuclear and the magnetic part are Le Bail fits; one
    // ordinary part is enough to leave it free.
    v.element(QStringLiteral("ph%1vol").arg(phaseIndex + 1), ph.volumeFraction, &ph.volumeFractionRefine,
              nucLeBail && magLeBail);

    if (!o.formFactors) return;
    for (size_t k = 0; k < ph.magneticSites.size(); ++k) {
        AtomInfo* site = siteOf(ph, k);
        if (!site) continue; // countModeFitParams counts no model for it either
        Multipoles& mp = site->multipoles.edit();
        v.enter(ElementSlot::Owner::FormFactor, int(k), "M", "form factor of ", site, int(k) + 1);
        bool wrote = false;
        // Notes whether anything was written, so that what derives from the coefficients is
        // rebuilt once after the last of them instead of after each. The Le Bail settings do not
        // hold these elements.
        const auto put = [&v, &wrote](const QString& name, double& value, int* flag) {
            wrote = v.element(name, value, flag, false) || wrote;
        };
        if (mp.expansionType == QLatin1String("sum of radial integrals")) {
            for (int r = 0; r < 3; ++r)
                put(N.radial[r], mp.radialWeights(r), &mp.radialWeightFlags(r));
        } else if (mp.expansionType == QLatin1String("multipole expansion")) {
            int n = 0;
            // Column 0 of Cs holds two separate l = 0 coefficients, and Z starts with their two
            // values. Therefore higher orders use Z(l + 1) and row m + l of column l: l = 2, m =
            // -1 is Z(3) and Cs(1, 2).
            put(N.multipoles[n++], mp.Z(0), &mp.ZFlags(0));
            put(N.multipoles[n++], mp.Cs(0, 0), &mp.CsFlags(0, 0));
            put(N.multipoles[n++], mp.Z(1), &mp.ZFlags(1));
            put(N.multipoles[n++], mp.Cs(1, 0), &mp.CsFlags(1, 0));
            for (int l = 1; l <= 4; ++l) {
                put(N.multipoles[n++], mp.Z(l + 1), &mp.ZFlags(l + 1));
                for (int m = -l; m <= l; ++m)
                    put(N.multipoles[n++], mp.Cs(m + l, l), &mp.CsFlags(m + l, l));
            }
            if (wrote) mp.buildfromCs();
        } else if (mp.expansionType == QLatin1String("orbital expansion") && orbitalPairs(mp.orbitalType) > 0) {
            // A shell without orbitals has no model to refine (countModeFitParams counts nothing for it).
            const bool sp = mp.orbitalType == QLatin1String("sp");
            put(sp ? N.Zp : N.Z, mp.orbitalZ(0), &mp.orbitalZFlags(0));
            if (sp) put(N.Zs, mp.orbitalZ(1), &mp.orbitalZFlags(1));
            const int n = orbitalPairs(mp.orbitalType), L = orbitalL(mp.orbitalType);
            for (int j = 0; j < n; ++j) {
                // In an "sp" shell pairs 0 to 2 are the p orbitals with q = -1, 0, 1, and the last
                // pair is the s orbital, named with l = q = 0. For "3d", j = 0 gives q = -2.
                const bool s = sp && j == n - 1;
                const int l = s ? 0 : L, q = s ? 0 : j - L;
                put(N.orbitalC[l][q + 3], mp.orbitalCoefficients(j), &mp.orbitalCoefficientFlags(j));
                put(N.orbitalP[l][q + 3], mp.orbitalPhases(j), &mp.orbitalPhaseFlags(j));
            }
            if (wrote) mp.buildOrbNormCs();
        }
    }
}

// Changes the phases: start indices and counts are stored in them. Phase totals of 30 and 25 give
// starts 0 and 30. It has to run again after a change of sites, twins, domains or options, as the
// stored numbers do not follow by themselves.
void layOut(const std::vector<MagMode*>& phases, const LayoutOptions& o)
{
    int start = 0;
    for (MagMode* ph : phases) {
        ph->firstParameterIndex = start;
        ph->countModeFitParams(o.nuclear, o.formFactors, o.dataSets);
        start += ph->totalParameterCount;
    }
}

struct Reader : Visitor
{
    std::vector<double> values;
    std::vector<int> flags;
    ParameterVector* out = nullptr;
    int phase = 0;
    MagMode* ph = nullptr;
    Reader() { wantsPrefix = true; }
    bool element(const QString& shortName, double& value, int* flag, bool held) override
    {
        const QString name = prefix + shortName;
        const int position = static_cast<int>(values.size());
        values.push_back(value);
        // Flags come out as plain 0 or 1; a held element or one without a flag slot reads as 0.
        flags.push_back(!held && flag && *flag != 0 ? 1 : 0);
        out->names << name;
        out->phaseOf.push_back(phase);
        out->entries.push_back({name, phase, position});
        ph->parameterNames.insert(position, name);
        // False keeps the walk from carrying anything back into the model during a read.
        return false;
    }
    void entryOnly(const QString& name) override { out->entries.push_back({name, phase, -1}); }
};

struct Writer : Visitor
{
    const Eigen::VectorXd* values = nullptr;
    const Eigen::VectorXi* flags = nullptr;
    int position = 0;
    bool element(const QString&, double& value, int* flag, bool held) override
    {
        // The position is not checked here; writeParameterVector() compares the sizes before it
        // starts the walk.
        value = (*values)(position);
        // A forced zero is the layout's, not the user's choice: the stored flag stays.
        if (flags && flag && !held) *flag = (*flags)(position) != 0 ? 1 : 0;
        ++position;
        return true;
    }
    void entryOnly(const QString&) override {}
};

// The elements of every phase by key, touching nothing (no layout counts, no names in the phases).
struct KeyReader : Visitor
{
    ElementList* out = nullptr;
    int phase = 0;
    KeyReader() { wantsOwner = true; }
    bool element(const QString& name, double& value, int* flag, bool) override
    {
        out->keys << elementKey(phase, owner, name);
        out->values.push_back(value);
        // The -1 separates an element without a flag from one whose flag is 0. ChosenWriter leaves
        // the flag alone when it meets a negative number.
        out->flags.push_back(flag ? *flag : -1);
        return false;
    }
    void entryOnly(const QString&) override {}
};

// The slots of one phase, kept flags included; nothing is written.
struct SlotReader : Visitor
{
    std::vector<ElementSlot>* out = nullptr;
    int position = 0;
    void add(const QString& name, int* flag, int at)
    {
        out->push_back({ownerKind, ownerIndex, name, flag, at});
    }
    bool element(const QString& name, double&, int* flag, bool) override
    {
        // Counts from 0 within the one phase walked, so firstParameterIndex must be added to reach
        // the place in the whole vector. Kept flags get -1 and do not advance the count.
        add(name, flag, position++);
        return false;
    }
    void keptFlag(const QString& name, int& flag) override { add(name, &flag, -1); }
    void entryOnly(const QString&) override {}
};

// Writes the elements of chosen positions only, value and flag; every other element is left alone.
struct ChosenWriter : Visitor
{
    const std::map<int, std::pair<double, int>>* chosen = nullptr;
    int position = 0;
    bool element(const QString&, double& value, int* flag, bool) override
    {
        // The position advances for every element, chosen or not, and runs on from one phase to
        // the next, because the keys of `chosen` count over the whole model.
        const auto it = chosen->find(position++);
        if (it == chosen->end()) return false;
        value = it->second.first;
        if (flag && it->second.second >= 0) *flag = it->second.second;
        return true;
    }
    void entryOnly(const QString&) override {}
};

// Compares values, so 0.0 and -0.0 are equal. Two NaNs count as equal as well; otherwise an
// untouched NaN would look like an edit.
bool sameBits(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The occurrence-th position of `key` in `list` (keys repeat where labels do), or -1.
int positionOf(const QHash<QString, std::vector<int>>& index, const QString& key, int occurrence)
{
    const auto it = index.find(key);
    return it == index.end() || occurrence >= int(it->size()) ? -1 : (*it)[std::size_t(occurrence)];
}

QHash<QString, std::vector<int>> indexOf(const ElementList& list)
{
    QHash<QString, std::vector<int>> index;
    // Positions are added in ascending order, so the n-th one under a key is its n-th occurrence
    // in the walk.
    for (int p = 0; p < list.keys.size(); ++p)
        index[list.keys[p]].push_back(p);
    return index;
}

} // namespace

// Keeps the order of the layout: values 5, 6, 7 with flags 1, 0, 1 give (5, 7), and fixedValues()
// gives (6). Counting first sets the exact length that the loop fills.
Eigen::VectorXd ParameterVector::freeValues() const
{
    Eigen::VectorXd out((flags.array() != 0).count());
    for (Eigen::Index k = 0, f = 0; k < flags.size(); ++k)
        if (flags(k)) out(f++) = values(k);
    return out;
}

Eigen::VectorXd ParameterVector::fixedValues() const
{
    Eigen::VectorXd out((flags.array() == 0).count());
    for (Eigen::Index k = 0, f = 0; k < flags.size(); ++k)
        if (!flags(k)) out(f++) = values(k);
    return out;
}

// The suffix appears only in a model of several phases: "A1x" alone, "A1x_ph2" for the second
// phase of two. A bad index gives an empty string.
QString ParameterVector::qualifiedName(int entry) const
{
    if (entry < 0 || static_cast<size_t>(entry) >= entries.size()) return QString();
    const ParameterEntry& e = entries[static_cast<size_t>(entry)];
    return phaseCount > 1 ? e.name + QStringLiteral("_ph%1").arg(e.phase + 1) : e.name;
}

// Returns an index into `entries`, not a position in the vector; entries[i].position gives that,
// and is -1 for moment and modulus names.
int ParameterVector::entryIndex(const QString& stored, int ownPhase) const
{
    QString name;
    int phase = -1;
    if (!parseStoredName(stored, ownPhase, name, phase)) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].phase == phase && entries[i].name == name) return static_cast<int>(i);
    return -1;
}

// Counts backwards from the end of the nuclear block, using the numbers layOut() left in the
// phase. With start 0, 20 nuclear parameters, 2 twins, 1 extinction element and 1 data set, the
// twins start at 18, extinction at 17 and the scales at 15. A group that is absent gives -1.
int parameterGroupStart(const MagMode& ph, const QString& group, const LayoutOptions& o)
{
    const int s = ph.firstParameterIndex, nN = ph.nuclearParameterCount;
    const int nT = static_cast<int>(ph.twins.size()), nM = static_cast<int>(ph.magneticSites.size());
    const int nE = ph.useBeckerCoppens ? 2 : (ph.shelXtype == QLatin1String("anisotropic") ? 6 : 1);
    const bool structural = o.nuclear && nN > 0;
    if (group == QLatin1String("scale")) return structural && o.dataSets > 0 ? s + nN - nT - nE - 2 * o.dataSets : -1;
    if (group == QLatin1String("ext")) return structural ? s + nN - nT - nE : -1;
    if (group == QLatin1String("twinpop")) return structural && nT > 0 ? s + nN - nT : -1;
    if (group == QLatin1String("dompop")) return ph.magneticDomains.empty() ? -1 : s + nN + 7 * nM;
    if (group == QLatin1String("phvol")) return s + ph.structureParameterCount - 1;
    return -1;
}

// "A1x_ph2" gives "A1x" and phase 1; "A1x" alone belongs to `ownPhase`. A suffix that is no
// number, or one too large for an int, is taken as part of the name, while "_ph0" makes the result
// false. The outputs are set even then.
bool parseStoredName(const QString& stored, int ownPhase, QString& name, int& phase)
{
    const int at = stored.lastIndexOf(QLatin1String("_ph"));
    if (at >= 0) {
        const QString digits = stored.mid(at + 3);
        bool ok = !digits.isEmpty();
        // Tested digit by digit because toInt() by itself would also accept a sign or surrounding
        // blanks.
        for (QChar c : digits)
            ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const int n = ok ? digits.toInt(&ok) : 0;
        if (ok) {
            name = stored.left(at);
            phase = n - 1;
            return !name.isEmpty() && n >= 1;
        }
    }
    name = stored;
    phase = ownPhase;
    return !name.isEmpty() && ownPhase >= 0;
}

ParameterVector buildParameterVector(const std::vector<MagMode*>& phases, const LayoutOptions& o)
{
    ParameterVector out;
    out.phaseCount = static_cast<int>(phases.size());
    // Leaves before phases[0] is used below.
    if (phases.empty()) return out;
    layOut(phases, o);
    Reader r;
    r.out = &out;
    for (size_t a = 0; a < phases.size(); ++a) {
        r.phase = static_cast<int>(a);
        r.ph = phases[a];
        phases[a]->parameterNames.clear();
        walkPhase(*phases[a], *phases[0], a, o, r);
    }
    const Eigen::Index n = static_cast<Eigen::Index>(r.values.size());
    // The maps only view the reader's arrays; the assignment copies the numbers, so the result
    // outlives the reader.
    out.values = Eigen::Map<const Eigen::VectorXd>(r.values.data(), n);
    out.flags = Eigen::Map<const Eigen::VectorXi>(r.flags.data(), n);
    // Copies the refinement reads from the first copy, and values it derives: held, copies equal.
    for (const auto& d : polmat_detail::dependentPositions(phases, o.nuclear, o.dataSets, o.dataSets > 0)) {
        if (d.first < 0 || d.first >= n) continue;
        out.flags(d.first) = 0;
        // A negative source marks a value without a copy to take: it is held but keeps its number.
        if (d.second >= 0 && d.second < n) out.values(d.first) = out.values(d.second);
    }
    return out;
}

// A vector of the wrong length is refused before any value is written, though the counts in the
// phases have been refreshed by then. Without `flags` the stored fit flags stay as they are.
bool writeParameterVector(const std::vector<MagMode*>& phases, const LayoutOptions& o,
                          const Eigen::VectorXd& values, const Eigen::VectorXi* flags, QString* why)
{
    // The layout of the model as it is now, not as an earlier build left it.
    layOut(phases, o);
    int total = 0;
    for (const MagMode* ph : phases)
        total += ph->totalParameterCount;
    if (values.size() != total || (flags && flags->size() != total)) {
        if (why)
            *why = QStringLiteral("The parameter vector holds %1 values (%2 flags) but the layout has %3.")
                       .arg(values.size())
                       .arg(flags ? flags->size() : values.size())
                       .arg(total);
        return false;
    }
    Writer w;
    w.writing = true;
    w.values = &values;
    w.flags = flags;
    for (size_t a = 0; a < phases.size(); ++a) {
        const int before = w.position;
        walkPhase(*phases[a], *phases[0], a, o, w);
        // Checks that the walk and countModeFitParams() agree on the length of the phase; a new
        // element has to be added to both.
        Q_ASSERT(w.position - before == phases[a]->totalParameterCount);
        (void)before;
        // Runs after the whole phase is written, when moments, phases and field all hold their new
        // values.
        for (int k = 0; k < static_cast<int>(phases[a]->magneticSites.size()); ++k)
            phases[a]->calcMoment(k);
    }
    return true;
}

// Does not call layOut(), so the phases stay untouched. Keys, values and flags are parallel lists
// in walk order.
ElementList readElements(const std::vector<MagMode*>& phases, const LayoutOptions& o)
{
    ElementList out;
    KeyReader r;
    r.out = &out;
    for (size_t a = 0; a < phases.size(); ++a) {
        r.phase = static_cast<int>(a);
        walkPhase(*phases[a], *phases[0], a, o, r);
    }
    return out;
}

std::vector<ElementSlot> elementSlots(const std::vector<MagMode*>& phases, size_t phase, const LayoutOptions& o)
{
    std::vector<ElementSlot> out;
    if (phase >= phases.size()) return out;
    SlotReader r;
    r.out = &out;
    walkPhase(*phases[phase], *phases[0], phase, o, r);
    return out;
}

// Reports the counts as the last layOut() left them.
std::vector<PhaseBlock> layoutBlocks(PhaseView phases)
{
    std::vector<PhaseBlock> out;
    for (const MagMode* p : phases)
        out.push_back({p->firstParameterIndex, p->totalParameterCount, p->nuclearParameterCount,
                       p->formFactorParameterCount, p->structureParameterCount, p->magneticParameterCount});
    return out;
}

// Carries over what differs between `base` and `edited` and leaves the other elements of `live` as
// they are. All targets are looked up before the first write, so a failure leaves `live`
// unchanged.
bool writeEdits(const std::vector<MagMode*>& base, const std::vector<MagMode*>& edited,
                const std::vector<MagMode*>& live, const LayoutOptions& o, QString* why)
{
    if (live.empty()) {
        if (why) *why = QStringLiteral("The model holds no phase.");
        return false;
    }
    const ElementList b = readElements(base, o), e = readElements(edited, o);
    const ElementList l = readElements(live, o);
    const QHash<QString, std::vector<int>> baseIndex = indexOf(b), liveIndex = indexOf(l);
    QHash<QString, int> seen;
    std::map<int, std::pair<double, int>> chosen;
    for (int p = 0; p < e.keys.size(); ++p) {
        const QString& key = e.keys[p];
        // Two sites labelled Fe1 produce the same keys; the running number pairs the first with
        // the first and the second with the second in all three lists.
        const int occurrence = seen[key]++;
        const int at = positionOf(baseIndex, key, occurrence);
        // An element that `base` lacks counts as edited. The order matters, since a negative `at`
        // must not reach the subscripts.
        const bool edit = at < 0 || !sameBits(b.values[size_t(at)], e.values[size_t(p)]) ||
                          b.flags[size_t(at)] != e.flags[size_t(p)];
        if (!edit) continue;
        const int to = positionOf(liveIndex, key, occurrence);
        if (to < 0) {
            if (why) *why = QStringLiteral("The model no longer has %1.").arg(key);
            return false;
        }
        chosen[to] = {e.values[size_t(p)], e.flags[size_t(p)]};
    }
    // The first phase's data-set lists reach the layout's length, so every written scale has its place.
    if (o.dataSets > 0 && live[0]->scale.size() < size_t(o.dataSets)) {
        MagMode& first = *live[0];
        const size_t n = size_t(o.dataSets);
        first.scale.resize(n, 1.0);
        first.lambdaHalf.resize(n, 0.0);
        first.scaleRefine.resize(n, 0);
        first.lambdaHalfRefine.resize(n, 0);
    }
    ChosenWriter w;
    w.chosen = &chosen;
    for (size_t a = 0; a < live.size(); ++a) {
        const int before = w.position;
        walkPhase(*live[a], *live[0], a, o, w);
        // Looks for a chosen position in [before, w.position), the range of this phase, so that
        // moments are recalculated only where something was written.
        const auto next = chosen.lower_bound(before);
        if (next != chosen.end() && next->first < w.position)
            for (int k = 0; k < static_cast<int>(live[a]->magneticSites.size()); ++k)
                live[a]->calcMoment(k);
    }
    return true;
}

} // namespace fitparams
