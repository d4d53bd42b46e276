/*
 * Checks that each domain's operation carries the first domain's propagation vector onto the star
 * arm the domain names, up to sign and a lattice vector. One ranking, closeness, decides every
 * match: imageOn applies it to a single arm, imageArm picks the best arm of a star.
 * moveOntoImageArms rewrites the arm number where the star holds the image, while problem changes
 * nothing and describes the first domain that fails. Both take the first domain's arm as reference
 * and pass over arm numbers outside the star.
 */
#include "domain_arms.h"

#include <QCoreApplication>
#include <cmath>

namespace domainarms {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("domainarms", text);
}

// The tolerance is absolute, on the length of the difference in reciprocal-lattice components; NaN
// never matches.
bool same(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return (a - b).norm() <= 1e-5;
}

bool sameToALatticeVector(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    // Each component may differ by its own integer: (0.5, 0, 0) and (-0.5, 0, 0) differ by 1 and
    // match. The test below is negated so that a NaN component fails it.
    const Eigen::Vector3d d = a - b;
    for (int i = 0; i < 3; ++i)
        if (!(std::abs(d[i] - std::round(d[i])) <= 1e-5)) return false;
    return true;
}

QString vectorText(const Eigen::Vector3d& v)
{
    // Rounding residue from the inversion prints as 0, not as something like 1e-17 or -0.
    auto number = [](double x) { return QString::number(std::abs(x) < 5e-7 ? 0.0 : x, 'g', 6); };
    return QStringLiteral("(%1, %2, %3)").arg(number(v.x()), number(v.y()), number(v.z()));
}

// Where d's operation carries k: by the inverse transpose of its rotation, which must be invertible.
Eigen::Vector3d carried(const Domain& d, const Eigen::Vector3d& k)
{
    // Nothing is checked here, so callers first establish invertibility, through closeness or
    // their own test.
    const Eigen::Matrix3d inverse = Eigen::FullPivLU<Eigen::Matrix3d>(d.R).inverse();
    return inverse.transpose() * k;
}

// Fills a message's first six places: domain d, the arm it names and that arm, the first domain's arm and
// its k0, and where d carries k0.
QString withArms(const QString& text, size_t d, int arm, const Eigen::Vector3d& armVector, int first,
                 const Eigen::Vector3d& k0, const Eigen::Vector3d& turned)
{
    // Each arg call fills the lowest-numbered places left, so this order must follow the text's
    // numbering, and a caller may chain further values from %7. Indices are 0-based in the code
    // and 1-based in the text.
    return text.arg(d + 1).arg(arm + 1).arg(vectorText(armVector)).arg(first + 1).arg(vectorText(k0),
                                                                                      vectorText(turned));
}

// How closely d carries k onto arm: 0 equal, 1 minus it, 2 equal to within a lattice vector, 3 minus it
// to within one, -1 none of these.
int closeness(const Domain& d, const Eigen::Vector3d& k, const Eigen::Vector3d& arm)
{
    Eigen::FullPivLU<Eigen::Matrix3d> lu(d.R);
    if (!lu.isInvertible()) return -1;
    const Eigen::Vector3d turned = carried(d, k);
    // The order of the tests matters for arms such as (0.5, 0, 0): an inversion gives (-0.5, 0,
    // 0), which is both minus the arm and the arm plus a lattice vector. Testing exact equality
    // first ranks it 1, so it is conjugated.
    if (same(turned, arm)) return 0;
    if (same(turned, -arm)) return 1;
    if (sameToALatticeVector(turned, arm)) return 2;
    if (sameToALatticeVector(turned, -arm)) return 3;
    return -1;
}

} // namespace

Image imageOn(const Domain& d, const Eigen::Vector3d& k, const Eigen::Vector3d& arm)
{
    Image image;
    const int c = closeness(d, k, arm);
    image.onArm = c >= 0;
    // The odd ranks are the matches with minus the arm; -1 leaves both flags false.
    image.conjugated = c == 1 || c == 3;
    return image;
}

int imageArm(const Domain& d, const Eigen::Vector3d& k, const std::vector<Eigen::Vector3d>& star)
{
    int best = -1, bestCloseness = 4;
    for (size_t j = 0; j < star.size(); ++j) {
        const int c = closeness(d, k, star[j]);
        // The strict comparison keeps the lower index among equally close arms.
        if (c >= 0 && c < bestCloseness) {
            best = static_cast<int>(j);
            bestCloseness = c;
        }
    }
    return best;
}

std::vector<Move> moveOntoImageArms(std::vector<Domain>& domains, const std::vector<Eigen::Vector3d>& star)
{
    std::vector<Move> moves;
    if (domains.size() < 2) return moves;
    const int first = domains.front().kDomain;
    if (first < 0 || static_cast<size_t>(first) >= star.size()) return moves;
    const Eigen::Vector3d k0 = star[static_cast<size_t>(first)];
    for (size_t d = 1; d < domains.size(); ++d) {
        Domain& dom = domains[d];
        if (dom.kDomain < 0 || static_cast<size_t>(dom.kDomain) >= star.size()) continue;
        // A domain already on its named arm stays there, even if another arm would match more
        // closely.
        if (imageOn(dom, k0, star[static_cast<size_t>(dom.kDomain)]).onArm) continue;
        // With the star (0.5, 0, 0), (0, 0.5, 0), a quarter turn about z carries the first arm to
        // (0, 0.5, 0); a domain naming arm 0 gets 1 here, shown as q2. A singular rotation gives
        // -1 and is left alone.
        const int to = imageArm(dom, k0, star);
        if (to < 0) continue;
        Move move;
        move.domain = d;
        move.from = dom.kDomain;
        move.to = to;
        move.words = withArms(tr("magnetic domain %1 named arm q%2 %3, but its operation carries the first domain's "
                        "q%4 %5 to %6, which is arm q%7 %8 or minus it: the domain is read on q%7, the "
                        "structure its operation describes (its intensities lie at the satellites of q%7), "
                        "and saving the file keeps it there"),
                              d, move.from, star[static_cast<size_t>(move.from)], first, k0, carried(dom, k0))
                         .arg(to + 1)
                         .arg(vectorText(star[static_cast<size_t>(to)]));
        // Only the arm number changes; rotation, translation and population stay.
        dom.kDomain = to;
        moves.push_back(move);
    }
    return moves;
}

QString problem(const std::vector<Domain>& domains, const std::vector<Eigen::Vector3d>& star,
                const Eigen::Vector3d& k)
{
    // With an empty star only arm number 0 is in range, so a first domain naming another ends the
    // check below.
    const std::vector<Eigen::Vector3d> arms = star.empty() ? std::vector<Eigen::Vector3d>{k} : star;
    if (domains.size() < 2) return {};
    const int first = domains.front().kDomain;
    if (first < 0 || static_cast<size_t>(first) >= arms.size()) return {};
    const Eigen::Vector3d k0 = arms[static_cast<size_t>(first)];
    for (size_t d = 1; d < domains.size(); ++d) {
        const Domain& dom = domains[d];
        if (dom.kDomain < 0 || static_cast<size_t>(dom.kDomain) >= arms.size()) continue;
        if (imageOn(dom, k0, arms[static_cast<size_t>(dom.kDomain)]).onArm) continue;
        // imageOn also fails for a singular rotation, so this case is separated before carried
        // takes the inverse for the message.
        Eigen::FullPivLU<Eigen::Matrix3d> lu(dom.R);
        if (!lu.isInvertible())
            return tr("Magnetic domain %1: its rotation has no inverse, so it gives no structure of the "
                      "star.")
                .arg(d + 1);
        QString text = withArms(
            tr("Magnetic domain %1 is set to arm q%2 %3, but its operation carries the first "
               "domain's q%4 %5 to %6, which is neither q%2 nor -q%2 (to within a lattice vector): "
               "the domain describes another arm of the star."),
            d, dom.kDomain, arms[static_cast<size_t>(dom.kDomain)], first, k0, carried(dom, k0));
        const int right = imageArm(dom, k0, arms);
        if (right >= 0)
            text += QLatin1Char(' ') + tr("Set its arm to q%1.").arg(right + 1);
        else
            text += QLatin1Char(' ') + tr("Add that arm to the star and set the domain's arm to it.");
        // Later failing domains show up only once this one passes.
        return text;
    }
    return {};
}

} // namespace domainarms
