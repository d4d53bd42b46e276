#include "parameters/parameter_vector.h"

#include <cmath>

#include "model/polmat.h"

namespace fitparams {
namespace {

const QChar kChi(0x03C7), kTheta(0x03B8), kPhi(0x03D5), kLambda(0x03BB);

bool flagAt(const std::vector<bool>& v, size_t i)
{
    return i < v.size() && v[i];
}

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

AtomInfo* siteOf(MagMode& ph, size_t k)
{
    const int index = ph.magneticSites[k];
    if (index < 0 || static_cast<size_t>(index) >= ph.sites.size()) return nullptr;
    return ph.sites[static_cast<size_t>(index)];
}

// One walk over the layout of a phase serves reading and writing: each element is a value slot and a
// flag slot. Reading takes both; writing puts the vector's value (and flag) into them, and the walk then
// carries slots that stand for something derived (spherical moments, the field length) into the model.
struct Visitor
{
    virtual ~Visitor() = default;
    // flag == nullptr: the element has no flag of its own (held). held: forced to 0.
    virtual void element(const QString& name, double& value, int* flag, bool held) = 0;
    virtual void entryOnly(const QString& name) = 0;
    bool writing = false;
};

void walkPhase(MagMode& ph, MagMode& first, size_t phaseIndex, const LayoutOptions& o, Visitor& v)
{
    const bool nucLeBail = flagAt(o.nuclearLeBailOnly, phaseIndex);
    const bool magLeBail = flagAt(o.magneticLeBailOnly, phaseIndex);
    if (o.nuclear) {
        int s = 0;
        for (AtomInfo* site : ph.sites) {
            ++s;
            if (!site) continue;
            const QString p = QStringLiteral("A%1").arg(s);
            static const char* const xyz[3] = {"x", "y", "z"};
            for (int k = 0; k < 3; ++k) {
                double x = site->position(k);
                v.element(p + QLatin1String(xyz[k]), x, &site->positionRefine(k), nucLeBail);
                if (v.writing) site->position(k) = polmat_detail::foldCoordinate(x);
            }
            if (site->aniso) {
                static const int rc[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
                static const char* const bn[6] = {"B11", "B22", "B33", "B12", "B13", "B23"};
                for (int k = 0; k < 6; ++k) {
                    const int r = rc[k][0], c = rc[k][1];
                    double b = site->Baniso(r, c);
                    v.element(p + QLatin1String(bn[k]), b, &site->BanisoRefine(r, c), nucLeBail);
                    if (v.writing) site->Baniso(r, c) = site->Baniso(c, r) = b;
                }
            } else {
                v.element(p + QLatin1String("B"), site->B, &site->BRefine, nucLeBail);
            }
            v.element(p + QLatin1String("occ"), site->occupancy, &site->occRefine, nucLeBail);
        }
        // One scale and lambda/2 ratio per data set, kept by the first phase; later blocks are copies.
        const bool own = &ph == &first;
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
            v.element(QStringLiteral("scale%1").arg(d + 1), sc, sf, !own);
            v.element(QString(kLambda) + QStringLiteral("/2ratio%1").arg(d + 1), lh, lf, !own);
            if (v.writing && own) {
                first.scale[i] = sc;
                first.lambdaHalf[i] = lh;
            }
        }
        if (ph.useBeckerCoppens) {
            v.element(QStringLiteral("extRad"), ph.domainRadius, &ph.domainRadiusRefine, false);
            v.element(QStringLiteral("extMos"), ph.mosaicSpread, &ph.mosaicSpreadRefine, false);
        } else if (ph.shelXtype == QLatin1String("anisotropic")) {
            static const char* const en[6] = {"ext11", "ext22", "ext33", "ext12", "ext23", "ext13"};
            for (int k = 0; k < 6; ++k)
                v.element(QLatin1String(en[k]), ph.extinctionTensor(k), &ph.extinctionTensorRefine(k), false);
        } else {
            v.element(QStringLiteral("ext"), ph.extinctionX, &ph.extinctionXRefine, false);
        }
        for (size_t t = 0; t < ph.twins.size(); ++t)
            v.element(QStringLiteral("twin%1_pop").arg(t + 1), ph.twins[t].population,
                      &ph.twins[t].refinePopulation, false);
    }

    const bool spherical = ph.sphericalCoordinates && !ph.useBasisVectors;
    for (size_t k = 0; k < ph.magneticSites.size(); ++k) {
        const QString p = QStringLiteral("M%1").arg(k + 1);
        AtomInfo* site = siteOf(ph, k);
        AtomInfo scratch("", Eigen::Vector3d::Zero(), 0, 0, 0, 0);
        AtomInfo& a = site ? *site : scratch; // a dangling index still takes its seven elements
        if (ph.localSusceptibility) {
            static const int rc[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
            static const char* const cn[6] = {"11", "22", "33", "12", "13", "23"};
            for (int c = 0; c < 6; ++c) {
                const int r = rc[c][0], q = rc[c][1];
                double chi = a.localChi(r, q);
                v.element(p + kChi + QLatin1String(cn[c]), chi, &a.localChiRefine(r, q), magLeBail);
                if (v.writing) a.localChi(r, q) = a.localChi(q, r) = chi;
            }
            double H = ph.appliedField.norm();
            v.element(p + QLatin1String("ph"), H, k == 0 ? &ph.appliedFieldRefine : nullptr, magLeBail);
            // A field of zero length has no direction to keep: it stays zero.
            if (v.writing && k == 0 && ph.appliedField.norm() > 0.0)
                ph.appliedField = ph.appliedField.normalized() * H;
        } else {
            QStringList six;
            if (ph.useBasisVectors)
                six << "C1" << "C2" << "C3" << "C4" << "C5" << "C6";
            else if (spherical)
                six << "rm" << QString("r") + kTheta << QString("r") + kPhi << "im" << QString("i") + kTheta
                    << QString("i") + kPhi;
            else
                six << "rx" << "ry" << "rz" << "ix" << "iy" << "iz";
            Eigen::Vector3d R = spherical ? ph.xyz2sph(a.momentReal) : a.momentReal;
            Eigen::Vector3d I = spherical ? ph.xyz2sph(a.momentImag) : a.momentImag;
            for (int c = 0; c < 3; ++c)
                v.element(p + six[c], R(c), &a.momentRefine(c), magLeBail);
            for (int c = 0; c < 3; ++c)
                v.element(p + six[c + 3], I(c), &a.momentRefine(c + 3), magLeBail);
            v.element(p + QLatin1String("ph"), a.phase, &a.momentRefine(6), magLeBail);
            if (v.writing) {
                a.momentReal = spherical ? ph.sph2xyz(R) : R;
                a.momentImag = spherical ? ph.sph2xyz(I) : I;
            }
        }
    }
    for (size_t d = 0; d < ph.magneticDomains.size(); ++d)
        v.element(QStringLiteral("dom%1_pop").arg(d + 1), ph.magneticDomains[d].population,
                  &ph.magneticDomains[d].refinePopulation, magLeBail);
    const int nm = static_cast<int>(ph.magneticSites.size());
    if (nm > 0) {
        for (const char* family : {"M%1", "|M%1|", "Mr%1", "Mi%1", "|Mr%1|", "|Mi%1|"})
            for (int m = 1; m <= nm; ++m)
                v.entryOnly(QString::fromLatin1(family).arg(m));
    }
    v.element(QStringLiteral("ph%1vol").arg(phaseIndex + 1), ph.volumeFraction, &ph.volumeFractionRefine,
              nucLeBail && magLeBail);

    if (!o.formFactors) return;
    for (size_t k = 0; k < ph.magneticSites.size(); ++k) {
        AtomInfo* site = siteOf(ph, k);
        if (!site) continue; // countModeFitParams counts no model for it either
        Multipoles& mp = site->multipoles;
        const QString p = QStringLiteral("M%1").arg(k + 1);
        if (mp.expansionType == QLatin1String("sum of radial integrals")) {
            for (int r = 0; r < 3; ++r)
                v.element(p + QStringLiteral("wJ%1").arg(2 * r + 2), mp.radialWeights(r), &mp.radialWeightFlags(r),
                          false);
        } else if (mp.expansionType == QLatin1String("multipole expansion")) {
            v.element(p + "Z0", mp.Z(0), &mp.ZFlags(0), false);
            v.element(p + "C00", mp.Cs(0, 0), &mp.CsFlags(0, 0), false);
            v.element(p + "Z0'", mp.Z(1), &mp.ZFlags(1), false);
            v.element(p + "C00'", mp.Cs(1, 0), &mp.CsFlags(1, 0), false);
            for (int l = 1; l <= 4; ++l) {
                v.element(p + QStringLiteral("Z%1").arg(l), mp.Z(l + 1), &mp.ZFlags(l + 1), false);
                for (int m = -l; m <= l; ++m)
                    v.element(p + QStringLiteral("C%1%2").arg(l).arg(m), mp.Cs(m + l, l), &mp.CsFlags(m + l, l),
                              false);
            }
            if (v.writing) mp.buildfromCs();
        } else if (mp.expansionType == QLatin1String("orbital expansion")) {
            const bool sp = mp.orbitalType == QLatin1String("sp");
            v.element(p + (sp ? "Zp" : "Z"), mp.orbitalZ(0), &mp.orbitalZFlags(0), false);
            if (sp) v.element(p + "Zs", mp.orbitalZ(1), &mp.orbitalZFlags(1), false);
            const int n = orbitalPairs(mp.orbitalType), L = orbitalL(mp.orbitalType);
            for (int j = 0; j < n; ++j) {
                const bool s = sp && j == n - 1;
                const int l = s ? 0 : L, q = s ? 0 : j - L;
                v.element(p + QStringLiteral("C%1%2").arg(l).arg(q), mp.orbitalCoefficients(j),
                          &mp.orbitalCoefficientFlags(j), false);
                v.element(p + QStringLiteral("P%1%2").arg(l).arg(q), mp.orbitalPhases(j), &mp.orbitalPhaseFlags(j),
                          false);
            }
            if (v.writing) mp.buildOrbNormCs();
        }
    }
}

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
    void element(const QString& name, double& value, int* flag, bool held) override
    {
        const int position = static_cast<int>(values.size());
        values.push_back(value);
        flags.push_back(!held && flag && *flag != 0 ? 1 : 0);
        out->names << name;
        out->phaseOf.push_back(phase);
        out->entries.push_back({name, phase, position});
        ph->parameterNames.insert(position, name);
    }
    void entryOnly(const QString& name) override { out->entries.push_back({name, phase, -1}); }
};

struct Writer : Visitor
{
    const Eigen::VectorXd* values = nullptr;
    const Eigen::VectorXi* flags = nullptr;
    int position = 0;
    void element(const QString&, double& value, int* flag, bool held) override
    {
        value = (*values)(position);
        // A forced zero is the layout's, not the user's choice: the stored flag stays.
        if (flags && flag && !held) *flag = (*flags)(position) != 0 ? 1 : 0;
        ++position;
    }
    void entryOnly(const QString&) override {}
};

} // namespace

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

QString ParameterVector::qualifiedName(int entry) const
{
    if (entry < 0 || static_cast<size_t>(entry) >= entries.size()) return QString();
    const ParameterEntry& e = entries[static_cast<size_t>(entry)];
    return phaseCount > 1 ? e.name + QStringLiteral("_ph%1").arg(e.phase + 1) : e.name;
}

int ParameterVector::entryIndex(const QString& stored, int ownPhase) const
{
    QString name;
    int phase = -1;
    if (!parseStoredName(stored, ownPhase, name, phase)) return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].phase == phase && entries[i].name == name) return static_cast<int>(i);
    return -1;
}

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

bool parseStoredName(const QString& stored, int ownPhase, QString& name, int& phase)
{
    const int at = stored.lastIndexOf(QLatin1String("_ph"));
    if (at >= 0) {
        const QString digits = stored.mid(at + 3);
        bool ok = !digits.isEmpty();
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
    out.values = Eigen::Map<const Eigen::VectorXd>(r.values.data(), n);
    out.flags = Eigen::Map<const Eigen::VectorXi>(r.flags.data(), n);
    // Copies the refinement reads from the first copy, and values it derives: held, copies equal.
    for (const auto& d : polmat_detail::dependentPositions(phases, o.nuclear, o.dataSets, o.dataSets > 0)) {
        if (d.first < 0 || d.first >= n) continue;
        out.flags(d.first) = 0;
        if (d.second >= 0 && d.second < n) out.values(d.first) = out.values(d.second);
    }
    return out;
}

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
        Q_ASSERT(w.position - before == phases[a]->totalParameterCount);
        (void)before;
        for (int k = 0; k < static_cast<int>(phases[a]->magneticSites.size()); ++k)
            phases[a]->calcMoment(k);
    }
    return true;
}

} // namespace fitparams
