#include "rotmats.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

double rad(double degrees)
{
    return degrees * kPi / 180.0;
}

// Integer part of a finite value within the int range; other values keep their floor as a double so that
// the caller never converts an out-of-range value.
double floorShift(double v)
{
    const double f = std::floor(v);
    if (f >= static_cast<double>(INT_MIN) && f <= static_cast<double>(INT_MAX)) return static_cast<int>(f);
    return f;
}

// Shared cell reduction; returns the shift removed from each component.
Eigen::Vector3d reduce(Eigen::Vector3d& x)
{
    Eigen::Vector3d shift = Eigen::Vector3d::Zero();
    for (int i = 0; i < 3; ++i) {
        double v = x(i);
        if (std::fabs(v) < 1e-6) {
            x(i) = 0.0;
            continue;
        }
        if (std::fabs(std::fabs(v) - 1.0) < 1e-6) v = std::round(v);
        if (v < 0 || v >= 1) {
            const double n = floorShift(v);
            v -= n;
            shift(i) = n;
        }
        x(i) = v;
    }
    return shift;
}

double cellVolume(double a, double b, double c, double al, double be, double ga)
{
    return 2 * a * b * c *
           std::sqrt(std::sin((ga + al + be) / 2) * std::sin((ga + be - al) / 2) *
                     std::sin((ga + al - be) / 2) * std::sin((al + be - ga) / 2));
}

} // namespace

Eigen::Matrix<double, 8, 1> latstar(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double al = rad(alpha), be = rad(beta), ga = rad(gamma);
    const double V = cellVolume(a, b, c, al, be, ga);
    Eigen::Matrix<double, 8, 1> r;
    r(0) = b * c * std::sin(al) / V;
    r(1) = c * a * std::sin(be) / V;
    r(2) = a * b * std::sin(ga) / V;
    r(3) =
        std::acos((std::cos(be) * std::cos(ga) - std::cos(al)) / (std::sin(be) * std::sin(ga))) * 180.0 / kPi;
    r(4) =
        std::acos((std::cos(ga) * std::cos(al) - std::cos(be)) / (std::sin(ga) * std::sin(al))) * 180.0 / kPi;
    r(5) =
        std::acos((std::cos(al) * std::cos(be) - std::cos(ga)) / (std::sin(al) * std::sin(be))) * 180.0 / kPi;
    r(6) = V;
    r(7) = 1.0 / V;
    return r;
}

double calcCellVolume(double a, double b, double c, double alpha, double beta, double gamma)
{
    const double k = 0.017453292519943295;
    return cellVolume(a, b, c, alpha * k, beta * k, gamma * k);
}

Eigen::Matrix3d RotX(double angle)
{
    const double c = std::cos(rad(angle)), s = std::sin(rad(angle));
    Eigen::Matrix3d m;
    m << 1, 0, 0, 0, c, -s, 0, s, c;
    return m;
}

Eigen::Matrix3d RotY(double angle)
{
    const double c = std::cos(rad(angle)), s = std::sin(rad(angle));
    Eigen::Matrix3d m;
    m << c, 0, s, 0, 1, 0, -s, 0, c;
    return m;
}

Eigen::Matrix3d RotZ(double angle)
{
    const double c = std::cos(rad(angle)), s = std::sin(rad(angle));
    Eigen::Matrix3d m;
    m << c, -s, 0, s, c, 0, 0, 0, 1;
    return m;
}

Eigen::Matrix3d Random(Eigen::Vector3d axis, double angle)
{
    axis /= axis.norm();
    const double x = axis(0), y = axis(1), z = axis(2);
    const double c = std::cos(rad(angle)), s = std::sin(rad(angle)), t = 1 - c;
    Eigen::Matrix3d m;
    m << x * x * t + c, x * y * t - z * s, x * z * t + y * s, //
        x * y * t + z * s, y * y * t + c, y * z * t - x * s,  //
        x * z * t - y * s, y * z * t + x * s, z * z * t + c;
    return m;
}

int sign(double x)
{
    if (x > 0) return 1;
    if (x < 0) return -1;
    return 0;
}

int makeInt(double x)
{
    // Values outside the int range saturate and NaN gives 0, instead of an undefined conversion.
    if (std::isnan(x)) return 0;
    const double r = x >= 0 ? x + 0.5 : x - 0.5;
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

void bringToCell(Eigen::Vector3d& x)
{
    reduce(x);
}

void bringToCell2(Eigen::Vector3d& x, Eigen::Vector3d& y)
{
    y -= reduce(x);
}

double makeExactFraction(double x)
{
    struct Entry
    {
        double key;
        int p, q;
    };
    static const Entry table[] = {{0.33333, 1, 3}, {0.66667, 2, 3}, {0.16667, 1, 6}, {0.83333, 5, 6},
                                  {0.14286, 1, 7}, {0.28571, 2, 7}, {0.42857, 3, 7}, {0.57143, 4, 7},
                                  {0.71429, 5, 7}, {0.85714, 6, 7}, {0.11111, 1, 9}, {0.22222, 2, 9},
                                  {0.44444, 4, 9}, {0.55556, 5, 9}, {0.77778, 7, 9}, {0.88889, 8, 9}};
    const double a = std::fabs(x);
    for (const Entry& e : table) {
        if (std::fabs(a - e.key) < 1e-6) return sign(x) * (static_cast<double>(e.p) / e.q);
    }
    return x;
}

bool QisInteger(const Eigen::Vector3d& v, double tol)
{
    for (int i = 0; i < 3; ++i) {
        const double f = v(i) - std::trunc(v(i));
        if (!(std::fabs(f) <= tol || std::fabs(f) >= 1 - tol)) return false;
    }
    return true;
}

bool hasOnlyNumerals(QString text)
{
    static const QRegularExpression blanks("\\s+");
    const QStringList parts = text.split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return false;
    for (const QString& p : parts) {
        bool ok = false;
        p.toDouble(&ok);
        if (!ok) return false;
    }
    return true;
}

bool isForbiddenDueCentering(int h, int k, int l, QString letter)
{
    auto odd = [](long long s) { return s % 2 != 0; };
    const long long H = h, K = k, L = l;
    if (letter == "A") return odd(K + L);
    if (letter == "B") return odd(H + L);
    if (letter == "C") return odd(H + K);
    if (letter == "I") return odd(H + K + L);
    if (letter == "F") return odd(H + K) || odd(H + L) || odd(K + L);
    if (letter == "R") return (-H + K + L) % 3 != 0;
    return false;
}

bool extinguishesReflection(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, int h, int k, int l)
{
    const Eigen::Vector3d hv(h, k, l);
    // Rotations are integral in lattice coordinates; the tolerance only absorbs rounding.
    if ((R.transpose() * hv - hv).cwiseAbs().maxCoeff() > 1e-6) return false;
    // Translations are multiples of 1/24 at the finest, so a phase that is not integral is at least 1/24
    // from one; typed translations to five decimals stay well inside 0.01 for any practical index.
    const double phase = hv.dot(t);
    return std::abs(phase - std::round(phase)) > 0.01;
}

double getRandomDouble(double a, double b)
{
    if (b == a) return a;
    return a + std::rand() / (2147483647.0 / (b - a));
}

int getRandomInt(int a, int b)
{
    // An empty range has one answer; the difference is formed wide so that distant ends cannot overflow.
    const long long span = static_cast<long long>(b) - a;
    if (span == 0) return a;
    const long long step = 2147483647LL / span;
    if (step == 0) return a;
    return static_cast<int>(a + std::rand() / step);
}

namespace {

// Index of the operations already in a closure, so that the duplicate test of each product looks at a few
// candidates instead of the whole list (which made closing a supercell list cubic in its length).
//
// An operation is filed under a key made of its rotation rounded to integers and, per component, the cell of
// a coarse grid that its translation (reduced into [0, 1)) falls in. A product can only equal an operation
// filed under the same rounded rotation, and its translation can only lie within the match tolerance of the
// stored one, so the lookup visits every grid cell within a margin above that tolerance, across the cell
// edge too. The candidates then get the exact comparison, so the index never changes which products match.
// Operations the key cannot describe safely (rotations far from integers, huge or non-finite numbers) are
// kept in a plain list that every lookup searches in full.
class ClosureIndex
{
public:
    void add(const Symmetry_operator& op, int position)
    {
        long long rot[9];
        int cells[3];
        if (filedRotation(op.rotation, rot) && filedTranslation(op.translation, cells))
            buckets_[key(rot, cells)].push_back(position);
        else
            unfiled_.push_back(position);
    }

    // Calls match(position) on every operation that can equal (R, t) until it returns true.
    template <typename Match> bool find(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, Match match) const
    {
        for (int k : unfiled_)
            if (match(k)) return true;
        long long rot[9];
        if (!lookupRotation(R, rot) || !t.allFinite()) return false;
        // Grid cells within the margin of each translation component; two at most, as the margin is far
        // below the cell width. Index kGrid is the same cell as 0.
        int lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            const double f = t(k) - std::floor(t(k));
            lo[k] = static_cast<int>(std::floor((f - kMargin) * kGrid + 0.5));
            hi[k] = static_cast<int>(std::floor((f + kMargin) * kGrid + 0.5));
        }
        int cells[3];
        for (int a = lo[0]; a <= hi[0]; ++a) {
            for (int b = lo[1]; b <= hi[1]; ++b) {
                for (int c = lo[2]; c <= hi[2]; ++c) {
                    cells[0] = wrap(a);
                    cells[1] = wrap(b);
                    cells[2] = wrap(c);
                    const auto it = buckets_.find(key(rot, cells));
                    if (it == buckets_.end()) continue;
                    for (int k : it->second)
                        if (match(k)) return true;
                }
            }
        }
        return false;
    }

private:
    // Grid cells per translation component, centred on multiples of 1/kGrid so that the usual fractions of
    // the cell (halves, quarters, ..., and zero at the cell edge) sit well inside one cell.
    static constexpr int kGrid = 64;
    // A product's translation has components in [-1e-6, 1), so the relative tolerance lets two matching
    // translations differ by at most 1e-6 * sqrt(3) per component (modulo 1); the margin covers that with
    // room for the rounding of the differences.
    static constexpr double kMargin = 1e-5;
    // Stored numbers stay small enough for the reductions above to be exact to far below the margin.
    static constexpr double kLargest = 1000.0;

    static int wrap(int cell) { return ((cell % kGrid) + kGrid) % kGrid; }

    // A stored rotation is filed when each entry lies within 0.25 of a small integer. Then any rotation
    // equal to it (relative 1e-6, so within 0.0031 per entry at this size) rounds to the same integers.
    static bool filedRotation(const Eigen::Matrix3d& R, long long* rot)
    {
        for (int k = 0; k < 9; ++k) {
            const double v = R(k / 3, k % 3);
            if (!(std::fabs(v) <= kLargest) || std::fabs(v - std::round(v)) > 0.25) return false;
            rot[k] = static_cast<long long>(std::round(v));
        }
        return true;
    }
    // A product is looked up under its rounded rotation; one that cannot round to a filed rotation can
    // only match unfiled operations.
    static bool lookupRotation(const Eigen::Matrix3d& R, long long* rot)
    {
        for (int k = 0; k < 9; ++k) {
            const double v = R(k / 3, k % 3);
            if (!(std::fabs(v) <= kLargest + 1)) return false;
            rot[k] = static_cast<long long>(std::round(v));
        }
        return true;
    }
    static bool filedTranslation(const Eigen::Vector3d& t, int* cells)
    {
        for (int k = 0; k < 3; ++k) {
            if (!(std::fabs(t(k)) <= kLargest)) return false;
            const double f = t(k) - std::floor(t(k));
            cells[k] = wrap(static_cast<int>(std::floor(f * kGrid + 0.5)));
        }
        return true;
    }

    static unsigned long long key(const long long* rot, const int* cells)
    {
        // Any mixing will do: keys that collide only add candidates to the exact comparison.
        unsigned long long h = 1469598103934665603ULL;
        auto mix = [&h](long long v) { h = (h ^ static_cast<unsigned long long>(v)) * 1099511628211ULL; };
        for (int k = 0; k < 9; ++k)
            mix(rot[k]);
        for (int k = 0; k < 3; ++k)
            mix(cells[k]);
        return h;
    }

    std::unordered_map<unsigned long long, std::vector<int>> buckets_;
    std::vector<int> unfiled_;
};

} // namespace

std::vector<Symmetry_operator> createLittleGroup(std::vector<Symmetry_operator> ops, bool* closed)
{
    if (closed) *closed = true;
    if (ops.size() <= 1) return ops;

    std::vector<Symmetry_operator> result = ops;
    // Translations agree when they differ by a lattice vector plus at most 1e-6 of their length, or by
    // less than 1e-10 outright (so that a zero translation meets rounding noise).
    auto sameTranslation = [](const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
        Eigen::Vector3d d = a - b;
        for (int k = 0; k < 3; ++k)
            d(k) -= std::round(d(k));
        const double d2 = d.squaredNorm();
        return d2 < 1e-20 || d2 <= 1e-12 * std::min(a.squaredNorm(), b.squaredNorm());
    };
    auto sameRotation = [](const Eigen::Matrix3d& a, const Eigen::Matrix3d& b) {
        return (a - b).squaredNorm() <= 1e-12 * std::min(a.squaredNorm(), b.squaredNorm());
    };

    ClosureIndex index;
    for (size_t k = 0; k < result.size(); ++k)
        index.add(result[k], static_cast<int>(k));

    // Every ordered pair (i, j) is multiplied exactly once; operations appended on the way are taken up
    // as factors by the same loops, so the order in which products are found is that of the plain scan.
    for (size_t i = 1; i < result.size(); ++i) {
        for (size_t j = 1; j < result.size(); ++j) {
            const Eigen::Matrix3d R = result[i].rotation * result[j].rotation;
            Eigen::Vector3d t = result[i].rotation * result[j].translation + result[i].translation;
            for (int k = 0; k < 3; ++k) {
                if (t(k) < -1e-6 || t(k) >= 0.999999) t(k) -= std::floor(t(k));
            }
            const bool found = index.find(R, t, [&](int k) {
                return sameTranslation(t, result[k].translation) && sameRotation(R, result[k].rotation);
            });
            if (found) continue;
            if (static_cast<int>(result.size()) >= maxLittleGroupSize) {
                if (closed) *closed = false;
                return ops;
            }
            result.emplace_back(R, t, result[i].timeReversal * result[j].timeReversal);
            index.add(result.back(), static_cast<int>(result.size() - 1));
        }
    }
    return result;
}

Eigen::MatrixXd makeAugmented(const Eigen::MatrixXd& M, const Eigen::VectorXd& v)
{
    const Eigen::Index n = M.rows(), m = M.cols();
    Eigen::MatrixXd A = Eigen::MatrixXd::Identity(n + 1, m + 1);
    A.topLeftCorner(n, m) = M;
    // A longer vector is cut to the column's length rather than written past its end.
    const Eigen::Index k = std::min<Eigen::Index>(v.size(), n + 1);
    A.block(0, m, k, 1) = v.head(k);
    return A;
}

std::vector<Eigen::Vector3d> getCenteringTranslations(QString letter, const Eigen::Matrix3d& B)
{
    std::vector<Eigen::Vector3d> centring;
    const double h = 0.5, t1 = 1.0 / 3.0, t2 = 2.0 / 3.0;
    if (letter == "A") centring = {Eigen::Vector3d(0, h, h)};
    if (letter == "B") centring = {Eigen::Vector3d(h, 0, h)};
    if (letter == "C") centring = {Eigen::Vector3d(h, h, 0)};
    if (letter == "I") centring = {Eigen::Vector3d(h, h, h)};
    if (letter == "F")
        centring = {Eigen::Vector3d(0, h, h), Eigen::Vector3d(h, 0, h), Eigen::Vector3d(h, h, 0)};
    if (letter == "R") centring = {Eigen::Vector3d(t1, t2, t2), Eigen::Vector3d(t2, t1, t1)};

    std::vector<Eigen::Vector3d> result{Eigen::Vector3d::Zero()};
    // The translation column of P * C * P^-1 with P = (B, 0) and C = (1, t) is B * t.
    for (const Eigen::Vector3d& t : centring)
        result.push_back(B * t);
    return result;
}

QString centringOfOperations(const std::vector<const Symmetry_operator*>& operations)
{
    std::vector<Eigen::Vector3d> pure;
    for (const Symmetry_operator* op : operations) {
        if (!op || op->timeReversal < 0) continue;
        if ((op->rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() > 1e-6) continue;
        Eigen::Vector3d t = op->translation;
        if (!t.allFinite()) continue;
        for (int i = 0; i < 3; ++i) {
            t[i] -= std::floor(t[i]);
            if (t[i] > 1.0 - 1e-6) t[i] = 0.0;
        }
        if (t.cwiseAbs().maxCoeff() > 1e-6) pure.push_back(t);
    }
    const auto has = [&pure](double x, double y, double z) {
        const Eigen::Vector3d v(x, y, z);
        return std::any_of(pure.begin(), pure.end(),
                           [&v](const Eigen::Vector3d& t) { return (t - v).cwiseAbs().maxCoeff() < 1e-6; });
    };
    const double h = 0.5, t1 = 1.0 / 3.0, t2 = 2.0 / 3.0;
    const bool A = has(0, h, h), B = has(h, 0, h), C = has(h, h, 0);
    if (A && !B && !C) return QStringLiteral("A");
    if (B && !A && !C) return QStringLiteral("B");
    if (C && !A && !B) return QStringLiteral("C");
    if (has(h, h, h)) return QStringLiteral("I");
    if (A && B && C) return QStringLiteral("F");
    if (has(t1, t2, t2) && has(t2, t1, t1)) return QStringLiteral("R");
    return QStringLiteral("P");
}

void removeColumn(Eigen::MatrixXd& matrix, unsigned int colToRemove)
{
    const Eigen::Index rows = matrix.rows(), cols = matrix.cols();
    if (cols == 0) return;
    const Eigen::Index c = colToRemove;
    if (c < cols - 1) matrix.block(0, c, rows, cols - 1 - c) = matrix.rightCols(cols - 1 - c).eval();
    matrix.conservativeResize(rows, cols - 1);
}

void removeRow(Eigen::MatrixXd& matrix, unsigned int rowToRemove)
{
    const Eigen::Index rows = matrix.rows(), cols = matrix.cols();
    if (rows == 0) return;
    const Eigen::Index r = rowToRemove;
    if (r < rows - 1) matrix.block(r, 0, rows - 1 - r, cols) = matrix.bottomRows(rows - 1 - r).eval();
    matrix.conservativeResize(rows - 1, cols);
}
