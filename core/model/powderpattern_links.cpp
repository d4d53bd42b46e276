/*
 * Copies groups of values between powder patterns along stored links and keeps those links
 * consistent when the list of patterns changes. One table ties each phase-level group name to the
 * member lists it covers; the key list and the copying loop both run over it, so they agree on
 * names and order. linkValid is the one rule behind copying and clean-up: a link has to point
 * backwards. That is why a single forward pass settles chains and no cycle can form. The links are
 * positions in the list, so a removal has to renumber them.
 */
#include "powderpattern_links.h"

#include "powderpattern.h"

#include <algorithm>

namespace patternlinks {

namespace {

// A pointer to member names a list without naming a pattern, so one table entry serves both ends
// of a copy: t->*list on the target and s->*list on the source.
typedef std::vector<double> PowderPattern::*PerPhase;

// One link group: the per-phase value lists it copies (flag index = position in the 45-slot layout),
// the integer choices and the direction vector that travel with it.
struct Group
{
    QString key;
    std::vector<std::pair<PerPhase, int>> values;
    std::vector<int> PowderPattern::*choice = nullptr;
    std::vector<Eigen::Vector3d> PowderPattern::*direction = nullptr;
};

using P = PowderPattern;

const std::vector<Group>& groups()
{
    // Built on the first call and shared afterwards. The order of the rows is the order of
    // phaseKeys() and of copying, and each number has to match the slot of that value in
    // phaseFlags, since it decides which fit flag is cleared.
    static const std::vector<Group> g = {
        {QStringLiteral("lattice"), {{&P::a, 0}, {&P::b, 1}, {&P::c, 2}, {&P::alpha, 3}, {&P::beta, 4}, {&P::gamma, 5}}},
        {QStringLiteral("Bov"), {{&P::Bov, 6}}},
        {QStringLiteral("profile (nuclear)"),
         {{&P::u, 7}, {&P::v, 8}, {&P::w, 9}, {&P::Ig, 10}, {&P::eta, 11}, {&P::X, 12}, {&P::Y, 13}, {&P::S1, 14}},
         &P::peakFunction},
        {QStringLiteral("asymmetry (nuclear)"),
         {{&P::A1, 15}, {&P::A2, 16}, {&P::A3, 17}, {&P::A4, 18}, {&P::S_L, 19}, {&P::D_L, 20}}},
        {QStringLiteral("preferred orientation (nuclear)"), {{&P::P1, 21}, {&P::P2, 22}}, &P::prefFunction,
         &P::prefVector},
        {QStringLiteral("q-vector"), {{&P::qx, 23}, {&P::qy, 24}, {&P::qz, 25}}},
        {QStringLiteral("profile (magnetic)"),
         {{&P::deltaU, 26}, {&P::deltaV, 27}, {&P::deltaW, 28}, {&P::IgMag, 29}, {&P::etaMag, 30}, {&P::Xmag, 31},
          {&P::Ymag, 32}, {&P::S1mag, 33}},
         &P::peakFunctionMag},
        {QStringLiteral("asymmetry (magnetic)"),
         {{&P::A1mag, 34}, {&P::A2mag, 35}, {&P::A3mag, 36}, {&P::A4mag, 37}, {&P::S_Lmag, 38}, {&P::D_Lmag, 39}}},
        {QStringLiteral("preferred orientation (magnetic)"), {{&P::P1mag, 40}, {&P::P2mag, 41}}, &P::prefFunctionMag,
         &P::prefVectorMag},
        {QStringLiteral("absorption"), {{&P::abs1, 42}, {&P::abs2, 43}}, &P::absModel},
        {QStringLiteral("extinction"), {{&P::ext, 44}}},
    };
    return g;
}

int phaseCount(const PowderPattern* p)
{
    return p ? int(p->phases.size()) : 0;
}

template <class T> T& entry(std::vector<T>& v, int j, const T& fill)
{
    // A short list is grown rather than rejected: with 2 entries and j = 4 it becomes 5 long,
    // slots 2 to 4 holding `fill`.
    if (int(v.size()) <= j) v.resize(std::size_t(j + 1), fill);
    return v[std::size_t(j)];
}

// The key a group is stored under in `target`: the asymmetry groups by the target's kind.
QString storedKey(const Group& g, const PowderPattern& target)
{
    // The replacement works in place, so it is made on a copy of the key: for a time-of-flight
    // target "asymmetry (nuclear)" becomes "rise and decay (nuclear)".
    if (target.constantWavelength || !g.key.startsWith(QLatin1String("asymmetry"))) return g.key;
    return QString(g.key).replace(QLatin1String("asymmetry"), QLatin1String("rise and decay"));
}

// The link of a group, under either of its two names for the asymmetry groups (the kind's own first).
bool findLink(const PowderPattern& target, int j, const Group& g, QPair<int, int>& link)
{
    // The constraint list may be shorter than the phase list; a phase beyond its end simply has no
    // links. `link` is written only when true is returned.
    if (j >= int(target.phaseConstraints.size())) return false;
    const auto& links = target.phaseConstraints[std::size_t(j)];
    const QString own = storedKey(g, target);
    if (links.contains(own)) {
        link = links.value(own);
        return true;
    }
    if (g.key.startsWith(QLatin1String("asymmetry"))) {
        const QString other = own == g.key ? QString(g.key).replace(QLatin1String("asymmetry"), QLatin1String("rise and decay"))
                                           : g.key;
        if (links.contains(other)) {
            link = links.value(other);
            return true;
        }
    }
    return false;
}

void clearFlag(std::vector<int>& flags, int i)
{
    if (i >= 0 && i < int(flags.size())) flags[std::size_t(i)] = 0;
}

} // namespace

const std::vector<QString>& patternKeys()
{
    static const std::vector<QString> k = {QStringLiteral("wavelength"), QStringLiteral("offsets"),
                                           QStringLiteral("scale")};
    return k;
}

const std::vector<QString>& phaseKeys()
{
    // The 11 groups give 13 keys, because both asymmetry groups are listed twice, one wording
    // right after the other.
    static const std::vector<QString> k = [] {
        std::vector<QString> out;
        for (const Group& g : groups()) {
            out.push_back(g.key);
            if (g.key.startsWith(QLatin1String("asymmetry")))
                out.push_back(QString(g.key).replace(QLatin1String("asymmetry"), QLatin1String("rise and decay")));
        }
        return out;
    }();
    return k;
}

bool linkValid(const std::vector<PowderPattern*>& patterns, int target, int targetPhase, int source,
               int sourcePhase)
{
    const int n = int(patterns.size());
    // The target pattern is checked for its range only; whether it is null or has a phase
    // `targetPhase` is left to the callers here, which test both.
    if (target < 0 || target >= n || source < 0 || source >= n || !patterns[std::size_t(source)]) return false;
    if (targetPhase < 0) return source < target;
    if (sourcePhase < 0 || sourcePhase >= phaseCount(patterns[std::size_t(source)])) return false;
    // Phase 2 of pattern 1 may take values from phases 0 and 1 of pattern 1 and from an existing
    // phase of pattern 0, but not from itself or from phase 3. Without this order a phase could
    // copy values that are themselves still to be replaced.
    return source < target || (source == target && sourcePhase < targetPhase);
}

void applyPatternLinks(const std::vector<PowderPattern*>& patterns, bool clearFlags)
{
    const int n = int(patterns.size());
    // Ascending order matters: if pattern 2 links to 1 and 1 to 0, pattern 1 has already received
    // the value of 0 when 2 copies from it.
    for (int i = 0; i < n; ++i) {
        PowderPattern* t = patterns[std::size_t(i)];
        if (!t) continue;
        auto pattern = [&](const QString& key) -> PowderPattern* {
            if (!t->patternConstraints.contains(key)) return nullptr;
            const int s = t->patternConstraints.value(key);
            return linkValid(patterns, i, -1, s, -1) ? patterns[std::size_t(s)] : nullptr;
        };
        if (PowderPattern* s = pattern(QStringLiteral("wavelength"))) {
            t->lambda = s->lambda;
            // In patternFlags slot 0 belongs to the wavelength, slots 1 to 3 to the offsets and
            // slot 4 to the scale.
            if (clearFlags) clearFlag(t->patternFlags, 0);
        }
        if (PowderPattern* s = pattern(QStringLiteral("offsets"))) {
            t->delta0 = s->delta0;
            t->deltaX = s->deltaX;
            t->deltaY = s->deltaY;
            if (clearFlags)
                for (int f = 1; f <= 3; ++f)
                    clearFlag(t->patternFlags, f);
        }
        if (PowderPattern* s = pattern(QStringLiteral("scale"))) {
            t->scale = s->scale;
            if (clearFlags) clearFlag(t->patternFlags, 4);
        }
        const int nPh = std::min(phaseCount(t), int(t->phaseConstraints.size()));
        for (int j = 0; j < nPh; ++j) {
            for (const Group& g : groups()) {
                QPair<int, int> link;
                if (!findLink(*t, j, g, link) || !linkValid(patterns, i, j, link.first, link.second)) continue;
                PowderPattern* s = patterns[std::size_t(link.first)];
                const int k = link.second;
                for (const auto& [list, flag] : g.values) {
                    entry(t->*list, j, 0.0) = entry(s->*list, k, 0.0);
                    if (clearFlags && j < int(t->phaseFlags.size())) clearFlag(t->phaseFlags[std::size_t(j)], flag);
                }
                if (g.choice) entry(t->*g.choice, j, 0) = entry(s->*g.choice, k, 0);
                if (g.direction)
                    entry(t->*g.direction, j, Eigen::Vector3d(Eigen::Vector3d::Zero())) =
                        entry(s->*g.direction, k, Eigen::Vector3d(Eigen::Vector3d::Zero()));
            }
        }
    }
}

void dropInvalidLinks(const std::vector<PowderPattern*>& patterns)
{
    for (int i = 0; i < int(patterns.size()); ++i) {
        PowderPattern* t = patterns[std::size_t(i)];
        if (!t) continue;
        for (auto it = t->patternConstraints.begin(); it != t->patternConstraints.end();)
            it = linkValid(patterns, i, -1, it.value(), -1) ? std::next(it) : t->patternConstraints.erase(it);
        for (int j = 0; j < int(t->phaseConstraints.size()); ++j) {
            auto& links = t->phaseConstraints[std::size_t(j)];
            // linkValid does not look at the target's phases, so links left on a phase that no
            // longer exists are caught here.
            const bool phaseExists = j < phaseCount(t);
            for (auto it = links.begin(); it != links.end();)
                it = phaseExists && linkValid(patterns, i, j, it.value().first, it.value().second) ? std::next(it)
                                                                                                  : links.erase(it);
        }
    }
}

void patternRemoved(const std::vector<PowderPattern*>& patterns, int deleted)
{
    for (PowderPattern* t : patterns) {
        if (!t) continue;
        for (auto it = t->patternConstraints.begin(); it != t->patternConstraints.end();) {
            if (it.value() == deleted) {
                it = t->patternConstraints.erase(it);
                continue;
            }
            // With patterns 0 to 3 and pattern 1 deleted, a link to 3 becomes a link to 2, and a
            // link to 0 stays.
            if (it.value() > deleted) --it.value();
            ++it;
        }
        for (auto& links : t->phaseConstraints)
            for (auto it = links.begin(); it != links.end();) {
                if (it.value().first == deleted) {
                    it = links.erase(it);
                    continue;
                }
                if (it.value().first > deleted) --it.value().first;
                ++it;
            }
    }
    // Has to come after the renumbering: before it, an index could be judged against the wrong
    // pattern, and a good link to the last pattern would look out of range.
    dropInvalidLinks(patterns);
}

} // namespace patternlinks
