/*
 * Derives from a loaded sample-file model what the rest of the program needs, and lays stored
 * choices back onto freshly built objects. The model's methods hand out its phases as plain
 * pointers, number their fit parameters in one consecutive run and link the patterns to them. The
 * free functions work on one phase, matrix, box or path at a time and keep no state between calls.
 * Unusable input mostly gives a neutral result, such as an identity matrix, a zero count or the
 * box unchanged.
 */
#include "samplefile_model.h"

#include "app/document/spacegroup_entry.h"

#include <QSet>
#include <cmath>

// The pointers stay owned by `phases` and keep its order, so an index into one list is valid in
// the other.
std::vector<MagMode*> SampleFile::phasePointers() const
{
    std::vector<MagMode*> out;
    out.reserve(phases.size());
    for (const auto& p : phases)
        out.push_back(p.get());
    return out;
}

// fileLayout() and renumberFitParameters() both ask here, so the flag places and the parameter
// numbering agree on whether form factors are counted.
bool SampleFile::formFactorsTakePart() const
{
    return (refineFlippingRatios && useMultipoles) || settings.useMultipolesWithInts;
}

void SampleFile::renumberFitParameters()
{
    // The first phase's scale count applies to every phase.
    const int scales = phases.empty() ? 1 : static_cast<int>(phases.front()->scale.size());
    int running = 0;
    for (auto& p : phases) {
        // Each phase starts where the one before it ended: totals of 12 and 9 give first indices 0
        // and 12. The total is added only after the count has been made with the present options.
        p->firstParameterIndex = running;
        p->countModeFitParams(refineNuclear, formFactorsTakePart(), scales);
        running += p->totalParameterCount;
    }
}

// Each pattern gets its own list of pointers, so this has to run again whenever phases are added,
// removed or replaced.
void SampleFile::linkPatterns()
{
    for (auto& pattern : powderPatterns)
        pattern->phases = phasePointers();
}

namespace samplefile {

// Indices into `sites`, ascending; a site counts as magnetic when the norm of its j0 coefficients
// exceeds 0.001.
std::vector<int> magneticSiteIndices(const MagMode& phase)
{
    std::vector<int> out;
    for (std::size_t i = 0; i < phase.sites.size(); ++i)
        if (phase.sites[i] && phase.sites[i]->j0Coefficients->norm() > 0.001) out.push_back(static_cast<int>(i));
    return out;
}

// Names in order of first appearance, compared exactly: Fe, O, Fe gives Fe, O.
std::vector<std::string> atomKinds(const MagMode& phase)
{
    std::vector<std::string> kinds;
    QSet<QString> seen;
    for (const AtomInfo* s : phase.sites) {
        if (!s || s->name.empty()) continue;
        const QString name = QString::fromStdString(s->name);
        if (seen.contains(name)) continue;
        seen.insert(name);
        kinds.push_back(s->name);
    }
    return kinds;
}

// The counts match the names in formFactorTable(). The multipole expansion has four monopole
// entries, then a Z and 2l+1 coefficients for l = 1 to 4: 4 + 4 + 24 = 32. An orbital shell has a
// coefficient and a phase per orbital plus its Z, so 3d gives 5 + 5 + 1 = 11. Zero makes
// findFormFactorPlace() give no place.
int formFactorParameterCount(const Multipoles& m)
{
    if (m.expansionType == QLatin1String("sum of radial integrals")) return 3;
    if (m.expansionType == QLatin1String("multipole expansion")) return 32;
    if (m.expansionType == QLatin1String("orbital expansion")) {
        if (m.orbitalType == QLatin1String("2p")) return 7;
        if (m.orbitalType == QLatin1String("3d")) return 11;
        if (m.orbitalType == QLatin1String("4f")) return 15;
        if (m.orbitalType == QLatin1String("sp")) return 10;
    }
    return 0;
}

Eigen::Matrix3d orthonormalRotation(const Eigen::Matrix3d& R)
{
    if (!R.allFinite()) return Eigen::Matrix3d::Identity();
    // A rotation already (as the file stores one) stays bit for bit, so that a save after opening
    // writes the same digits.
    if ((R.transpose() * R - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() < 1e-12 && R.determinant() > 0.0)
        return R;
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(R, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Vector3d s = svd.singularValues();
    // Eigen sorts singular values in decreasing order, so this compares the smallest with the
    // largest. The negated comparisons also catch NaN, and a zero matrix ends here too.
    if (!(s(2) > 1e-6 * std::max(s(0), 1e-300)) || !(s(0) > 0.0)) return Eigen::Matrix3d::Identity();
    // Dropping the singular values removes scale and shear and leaves the nearest orthogonal
    // matrix; twice a rotation gives that rotation back.
    Eigen::Matrix3d Q = svd.matrixU() * svd.matrixV().transpose();
    if (Q.determinant() < 0.0) return Eigen::Matrix3d::Identity(); // a mirror is no view rotation
    return Q;
}

void restoreListedSymmetry(MagMode& phase, const ListedSymmetry& stored)
{
    if (stored.hasOperations) {
        // The operations go in first, because the P1 test below counts the new list and the
        // centering label is set after it.
        phase.operators = stored.operations;
        // Files written before such groups had a name of their own call them P1, which they are not.
        if (!phase.useMSG && !phase.useMSSG && phase.spaceGroup == QLatin1String("P1") && phase.operators.size() > 1)
            phase.spaceGroup = spacegroupentry::listedGroupName(QString(), phase.operators.size());
        // Their lattice is theirs too, whatever the symbol they were stored under gave.
        if (!phase.useMSG && !phase.useMSSG) phase.setCenteringLabel();
    }
    if (!stored.hasMagneticGroup) return;
    MagneticSpaceGroups::MagneticSpaceGroup& g = phase.magneticSpaceGroup;
    // A group generated from the table has its number and symbol from the look-up by symbol; until that
    // look-up is made (or where none is, the reader alone) the stored ones stand.
    if (!phase.useMSG || g.bnsNumber.isEmpty()) g.bnsNumber = stored.bnsNumber;
    // Number and symbol are tested separately, so a look-up that gave only one of them still gets
    // the other from the file.
    if (!phase.useMSG || g.bnsSymbol.isEmpty()) g.bnsSymbol = stored.bnsSymbol;
    g.spaceGroupLabel = stored.parentLabel;
    g.spaceGroupNumber = stored.parentNumber;
    g.spaceGroupSettingText = stored.parentSetting;
    g.settingText = stored.childSetting;
    g.propagationVector = stored.propagationVector;
}

// The box is left, right, bottom, top. One direction is enlarged and neither is shrunk: -2..2 by
// -1..1 in a square view has k = 2 and becomes -2..2 by -2..2. The bounds are multiplied, so zero
// is the point that stays fixed.
std::array<double, 4> fitBoxToView(const std::array<double, 4>& box, int width, int height)
{
    const double l = box[0], r = box[1], b = box[2], t = box[3];
    const double w = r - l, h = t - b;
    if (!(w > 0.0) || !(h > 0.0) || width <= 0 || height <= 0 || !std::isfinite(w) || !std::isfinite(h))
        return box;
    const double boxAspect = w / h;
    const double viewAspect = double(width) / double(height);
    const double k = boxAspect / viewAspect;
    // A box that has the view's aspect already (the one saved from this view) is kept as stored.
    if (std::abs(k - 1.0) < 1e-9) return box;
    if (boxAspect > viewAspect) return {{l, r, b * k, t * k}};
    return {{l / k, r / k, b, t}};
}

} // namespace samplefile

#include "samplefile.h"

namespace samplefile {

FileKind fileKind(const QString& path)
{
    if (path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) return FileKind::SampleFile;
    // "model.mcif" does not end in ".cif", hence the second test.
    if (path.endsWith(QLatin1String(".cif"), Qt::CaseInsensitive) ||
        path.endsWith(QLatin1String(".mcif"), Qt::CaseInsensitive))
        return FileKind::Cif;
    return FileKind::Unknown;
}

QStringList updatedRecentFiles(const QStringList& recent, const QString& path)
{
    QStringList out{path};
    // `path` is already in the list and counts towards the five. Paths are compared as exact text.
    for (const QString& p : recent)
        if (p != path && out.size() < 5) out << p;
    return out;
}

// Call it once per computed analysis: the vectors are multiplied in place, so a second call with
// factor i would leave them at -1 times their value.
void applyStoredIrrepChoices(const Irreps& stored, Irreps& fresh)
{
    const std::size_t irreps = fresh.basisVectorFlags.size();
    for (std::size_t i = 0; i < irreps; ++i) {
        // An irrep marked as chosen but without stored flags counts as not chosen.
        const bool chosen = stored.selectedIrreps.value(int(i), false) && i < stored.basisVectorFlags.size();
        fresh.selectedIrreps[int(i)] = chosen;
        if (!chosen) continue;
        for (std::size_t j = 0; j < fresh.basisVectorFlags[i].size() && j < stored.basisVectorFlags[i].size(); ++j) {
            const auto& storedAtoms = stored.basisVectorFlags[i][j];
            if (storedAtoms.empty()) continue;
            const std::vector<bool>& bits = storedAtoms[0];
            for (std::size_t b = 0; b < bits.size(); ++b) {
                if (!bits[b]) continue;
                // Without a stored factor the vector keeps its value.
                std::complex<double> c(1.0, 0.0);
                if (i < stored.basisVectorPhases.size() && j < stored.basisVectorPhases[i].size() &&
                    !stored.basisVectorPhases[i][j].empty() && b < stored.basisVectorPhases[i][j][0].size())
                    c = stored.basisVectorPhases[i][j][0][b];
                auto& atoms = fresh.basisVectorFlags[i][j];
                for (std::size_t a = 0; a < atoms.size(); ++a) {
                    if (b >= atoms[a].size()) continue;
                    atoms[a][b] = true;
                    // Flags, vectors and factors are bounds-checked separately, since their sizes
                    // may differ.
                    if (i < fresh.basisVectors.size() && j < fresh.basisVectors[i].size() &&
                        a < fresh.basisVectors[i][j].size() && b < fresh.basisVectors[i][j][a].size())
                        fresh.basisVectors[i][j][a][b] *= c;
                    if (i < fresh.basisVectorPhases.size() && j < fresh.basisVectorPhases[i].size() &&
                        a < fresh.basisVectorPhases[i][j].size() && b < fresh.basisVectorPhases[i][j][a].size())
                        fresh.basisVectorPhases[i][j][a][b] = c;
                }
            }
        }
    }
}

} // namespace samplefile
