/*
 * Keeps each record's datasetIndex equal to its set's place in the vector and turns axis vectors
 * and arm codes into short labels. Both recode functions ask the phase's star through getKvecPmk
 * about the point a record was measured at, write the answer into the record and count the misses.
 * Only an interactive addSet touches weights; removeSet leaves them as they are.
 */
#include "registry.h"

#include "weights.h"

#include "model/magmode.h"
#include "symmetry/rotmats.h"

#include <Eigen/Geometry>

#include <cmath>

namespace datasets {

bool addSet(std::vector<Dataset>& sets, Dataset records, int index, bool interactive, QString* why)
{
    if (records.empty()) {
        if (why) *why = QStringLiteral("The data set holds no record.");
        return false;
    }
    if (index < -1 || index >= static_cast<int>(sets.size())) {
        if (why) *why = QStringLiteral("There is no data set %1 to replace.").arg(index);
        return false;
    }
    // A new set gets the size before the push: with three sets loaded, index -1 gives position 3,
    // while index 1 keeps position 1.
    const int position = index == -1 ? static_cast<int>(sets.size()) : index;
    for (Rawdata& r : records)
        r.datasetIndex = position;
    if (index == -1)
        sets.push_back(std::move(records));
    else
        sets[static_cast<size_t>(index)] = std::move(records);
    if (interactive) weights::equalWeights(sets);
    return true;
}

bool removeSet(std::vector<Dataset>& sets, int index)
{
    if (index < 0 || index >= static_cast<int>(sets.size())) return false;
    sets.erase(sets.begin() + index);
    for (size_t i = 0; i < sets.size(); ++i)
        for (Rawdata& r : sets[i])
            r.datasetIndex = static_cast<int>(i);
    return true;
}

bool canAddPolarisationSet(const std::vector<Dataset>& sets, bool setsAreFlippingRatios, bool flippingRatios,
                           QString* why)
{
    if (sets.empty() || setsAreFlippingRatios == flippingRatios) return true;
    if (why) *why = QStringLiteral("SNP and FR files cannot be mixed!");
    return false;
}

QString directionLabel(const Eigen::Vector3d& v)
{
    static const struct
    {
        Eigen::Vector3d v;
        const char* text;
    } axes[] = {{{1, 0, 0}, "+x"},  {{-1, 0, 0}, "-x"}, {{0, 1, 0}, "+y"},
                {{0, -1, 0}, "-y"}, {{0, 0, 1}, "+z"},  {{0, 0, -1}, "-z"}};
    for (const auto& a : axes)
        if (v == a.v) return QString::fromLatin1(a.text);
    // The negated test also catches a NaN length, which would pass a plain n <= 0.
    const double n = v.norm();
    if (!(n > 0)) return QStringLiteral("0");
    // The sine is the length of v x z over the length of v; rounding can lift it just above 1,
    // where asin gives NaN, hence the min.
    double theta =
        std::asin(std::min(1.0, v.cross(Eigen::Vector3d(0, 0, 1)).norm() / n)) * 180 / 3.141592653589793;
    if (v.y() < 0) theta = -theta;
    return QStringLiteral("yz") + QString::asprintf("%.0f", theta);
}

QString propagationLabel(int code, int arms)
{
    if (code == 0) return QString();
    if (code < 0 || code > 2 * arms) return QStringLiteral("?");
    // Codes pair up per arm: with two arms, 3 gives j = 2 and "+q2", 4 gives j = 2 and "-q2".
    const int j = (code + 1) / 2;
    const QString sign = code % 2 == 1 ? QStringLiteral("+q") : QStringLiteral("-q");
    return arms > 1 ? sign + QString::number(j) : sign;
}

bool starIndices(const MagMode* phase, Rawdata& r)
{
    // getKvecPmk works on copies, so the record keeps its measured indices.
    double h = r.h, k = r.k, l = r.l;
    int arm = -1, sign = QisInteger(r.hklVector(), 1e-6) ? 1 : -1;
    const bool star = phase && !phase->propagationVectorStar.empty();
    if (star) phase->getKvecPmk(h, k, l, arm, sign, true);
    r.kIndex = arm;
    r.pmk = sign;
    return !star || sign != -1;
}

int recodePolarisationSet(Dataset& set, const MagMode* phase)
{
    int missed = 0;
    for (Rawdata& r : set)
        if (!starIndices(phase, r)) ++missed;
    return missed;
}

int recodeIntensitySet(Dataset& set, const std::vector<Eigen::Vector3d>& oldStar, const MagMode& phase)
{
    int missed = 0;
    for (Rawdata& r : set) {
        Eigen::Vector3d measured = r.hklVector();
        if (r.kCode > 0) {
            // Codes 3 and 4 both give arm 1; the odd one adds the old vector, the even one
            // subtracts it.
            const std::size_t arm = std::size_t(r.kCode - 1) / 2;
            // Such a record stays untouched and is not counted as missed.
            if (arm >= oldStar.size()) continue;
            measured += r.kCode % 2 == 1 ? oldStar[arm] : Eigen::Vector3d(-oldStar[arm]);
        }
        double h = measured[0], k = measured[1], l = measured[2];
        // These starting values decide the result when the phase has no star: an integral point
        // becomes code 0, a fractional one is missed.
        int arm = -1, sign = QisInteger(measured, 1e-6) ? 1 : -1;
        if (!phase.propagationVectorStar.empty()) phase.getKvecPmk(h, k, l, arm, sign, true);
        if (sign == -1) {
            ++missed;
            r.h = measured[0];
            r.k = measured[1];
            r.l = measured[2];
            r.kCode = -1;
            continue;
        }
        // getKvecPmk's sign 2 is the point H + k, 0 the point H - k.
        r.h = h;
        r.k = k;
        r.l = l;
        // Inverse of the decoding above: arm 1 with sign 2 gives 3, with sign 0 gives 4.
        r.kCode = sign == 1 ? 0 : 2 * arm + (sign == 2 ? 1 : 2);
    }
    return missed;
}

} // namespace datasets
