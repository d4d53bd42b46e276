/*
 * Builds the menus by which one item's parameter group follows another's, and edits the links
 * behind them. All functions work on one map, MagMode::constraintLinks, through text keys made by
 * key(). menu() reads it to set the check marks, set() writes or removes one key, and tidy() then
 * folds the keys of that item into as few as say the same. Nothing is kept between calls, so a
 * menu built before set() or tidy() shows the links as they were.
 */
#include "mode_constraints.h"

#include "model/magmode.h"

namespace modeconstraints {

namespace {

using Link = QPair<int, int>;

// Joins name and 0-based index without a separator: "position" and 3 give "position3". This stays
// unambiguous because no mode name holds a digit. The names are part of the stored keys, so
// rewording one in modeNames() orphans the links already stored under it.
QString key(const QString& mode, int item)
{
    return mode + QString::number(item);
}

// An index out of range or a null site counts as isotropic, so callers can pass an index
// unchecked. The sign test must come before the cast, which would turn -1 into a huge number.
bool aniso(const MagMode& p, int site)
{
    return site >= 0 && std::size_t(site) < p.sites.size() && p.sites[std::size_t(site)] &&
           p.sites[std::size_t(site)]->aniso;
}

QString siteLabel(const MagMode& p, int site)
{
    return site >= 0 && std::size_t(site) < p.sites.size() && p.sites[std::size_t(site)]
               ? QString::fromStdString(p.sites[std::size_t(site)]->label)
               : QString();
}

// The entries of phase f for a kind: one per item.
QStringList itemTexts(const MagMode& f, Kind kind)
{
    // A missing site still gets an (empty) text, because menu() takes the place in this list as
    // the followed index; leaving it out would shift the links of the items after it. For Spin
    // that place is the row in magneticSites, not the site index.
    QStringList out;
    switch (kind) {
    case Kind::Atom:
        for (std::size_t j = 0; j < f.sites.size(); ++j)
            out << siteLabel(f, int(j));
        break;
    case Kind::Spin:
        for (int s : f.magneticSites)
            out << siteLabel(f, s);
        break;
    case Kind::Domain:
        for (std::size_t j = 0; j < f.magneticDomains.size(); ++j)
            out << QStringLiteral("domain %1").arg(j + 1);
        break;
    case Kind::Twin:
        for (std::size_t j = 0; j < f.twins.size(); ++j)
            out << QStringLiteral("twin %1").arg(j + 1);
        break;
    }
    return out;
}

void remove(MagMode& p, const QStringList& modes, int item)
{
    for (const QString& m : modes)
        p.constraintLinks.remove(key(m, item));
}

bool has(const MagMode& p, const QString& mode, int item)
{
    return p.constraintLinks.contains(key(mode, item));
}

// A missing key reads as (0, 0), which is also a real link to the first item of the first phase.
// Ask has() before trusting the result.
Link value(const MagMode& p, const QString& mode, int item)
{
    return p.constraintLinks.value(key(mode, item));
}

// Two keys that both exist and follow the same item become `merged`.
bool mergePair(MagMode& p, const QString& a, const QString& b, const QString& merged, int item)
{
    // False tells tidy() that one of the keys is missing and the next pair may be tried. With
    // "real part2" and "imaginary part2" both at (0, 1), they are replaced by "moment2" at (0, 1);
    // with different targets both stay.
    if (!has(p, a, item) || !has(p, b, item)) return false;
    if (value(p, a, item) == value(p, b, item)) {
        const Link v = value(p, a, item);
        remove(p, {a, b}, item);
        p.constraintLinks.insert(key(merged, item), v);
    }
    return true; // both there: the tidying ends, merged or not
}

} // namespace

QStringList modeNames(Kind kind, const MagMode& shown, int item)
{
    switch (kind) {
    case Kind::Atom:
        return {QStringLiteral("position"), aniso(shown, item) ? QStringLiteral("anisotropic B") : QStringLiteral("B"),
                QStringLiteral("occupation"), QStringLiteral("all atomic parameters")};
    case Kind::Spin:
        if (shown.localSusceptibility)
            return {QStringLiteral("tensor"), QStringLiteral("magnetic field"), QStringLiteral("all magnetic parameters")};
        if (shown.useBasisVectors)
            return {QStringLiteral("moment"), QStringLiteral("moment modulus"), QStringLiteral("phase"),
                    QStringLiteral("all magnetic parameters")};
        return {QStringLiteral("moment"),         QStringLiteral("moment modulus"), QStringLiteral("real part"),
                QStringLiteral("real part modulus"), QStringLiteral("imaginary part"),
                QStringLiteral("imaginary part modulus"), QStringLiteral("phase"),
                QStringLiteral("all magnetic parameters")};
    case Kind::Domain:
        return {QStringLiteral("domain population")};
    case Kind::Twin:
        return {QStringLiteral("twin population")};
    }
    return {};
}

// Phases and entries that cannot be followed are listed but disabled, so a place in the menu
// equals the phase or item index that set() expects. A bad `shown` gives an empty menu.
std::vector<ModeMenu> menu(PhaseView phases, int shown, Kind kind, int item)
{
    std::vector<ModeMenu> out;
    if (shown < 0 || std::size_t(shown) >= phases.size() || !phases[std::size_t(shown)]) return out;
    const MagMode& c = *phases[std::size_t(shown)];
    for (const QString& mode : modeNames(kind, c, item)) {
        ModeMenu m;
        m.mode = mode;
        m.title = QStringLiteral("Constrain ") + mode;
        const bool present = has(c, mode, item);
        const Link link = value(c, mode, item);
        for (std::size_t fi = 0; fi < phases.size(); ++fi) {
            const int f = int(fi);
            const MagMode& ph = *phases[fi];
            PhaseMenu pm;
            pm.title = QStringLiteral("Phase %1").arg(f + 1);
            pm.enabled = f <= shown;
            if (kind == Kind::Domain) pm.enabled = pm.enabled && ph.magneticDomains.size() != 1;
            if (kind == Kind::Twin) pm.enabled = pm.enabled && ph.twins.size() != 1;
            const QStringList texts = itemTexts(ph, kind);
            for (int j = 0; j < texts.size(); ++j) {
                Entry e;
                e.text = texts[j];
                // Only an item listed before the clicked one can be followed.
                e.enabled = f < shown || j < item;
                // The two displacement kinds hold different parameters, one B against six tensor
                // elements, so a site can follow only one of its own kind in these modes.
                if (mode == QLatin1String("B")) e.enabled = e.enabled && !aniso(ph, j);
                if (mode == QLatin1String("anisotropic B")) e.enabled = e.enabled && aniso(ph, j);
                e.checked = present && link == Link(f, j);
                // Italics climb from the checked entry to its phase and from there to the mode,
                // which shows where a link sits without opening the submenus.
                pm.italic = pm.italic || e.checked;
                pm.entries.push_back(e);
            }
            m.italic = m.italic || pm.italic;
            m.phases.push_back(pm);
        }
        out.push_back(m);
    }
    return out;
}

void set(MagMode& phase, const QString& mode, int item, int followedPhase, int followedItem, bool checked)
{
    if (checked)
        phase.constraintLinks.insert(key(mode, item), Link(followedPhase, followedItem));
    else
        phase.constraintLinks.remove(key(mode, item));
}

// Goes from the widest key to the narrowest and stops at the first case that applies. The order
// matters: once a covering key is found, the narrower ones are dropped whatever they follow.
void tidy(MagMode& p, Kind kind, int i)
{
    const QString all = QStringLiteral("all atomic parameters");
    const QString allM = QStringLiteral("all magnetic parameters");
    if (kind == Kind::Atom) {
        const QStringList parts = {QStringLiteral("position"), QStringLiteral("anisotropic B"), QStringLiteral("B"),
                                   QStringLiteral("occupation")};
        if (has(p, all, i)) {
            remove(p, parts, i);
            return;
        }
        // Only the B mode that fits the site's present displacement kind counts towards the merge,
        // while the removal below takes both, so a key left from the other kind goes too.
        const QString b = aniso(p, i) ? QStringLiteral("anisotropic B") : QStringLiteral("B");
        const QString pos = parts[0], occ = parts[3];
        if (has(p, pos, i) && has(p, occ, i) && has(p, b, i) && value(p, pos, i) == value(p, occ, i) &&
            value(p, pos, i) == value(p, b, i)) {
            // The link is copied before remove() deletes the keys it is read from.
            const Link v = value(p, pos, i);
            remove(p, parts, i);
            p.constraintLinks.insert(key(all, i), v);
        }
        return;
    }
    // Domains and twins have a single mode each, so there is nothing to merge.
    if (kind != Kind::Spin) return;
    if (has(p, allM, i)) {
        if (p.localSusceptibility)
            remove(p, {QStringLiteral("tensor"), QStringLiteral("magnetic field")}, i);
        else
            remove(p,
                   {QStringLiteral("real part"), QStringLiteral("imaginary part"), QStringLiteral("moment"),
                    QStringLiteral("real part modulus"), QStringLiteral("imaginary part modulus"),
                    QStringLiteral("moment modulus"), QStringLiteral("phase")},
                   i);
        return;
    }
    if (has(p, QStringLiteral("moment"), i)) {
        remove(p, {QStringLiteral("real part"), QStringLiteral("imaginary part")}, i);
        return;
    }
    if (has(p, QStringLiteral("moment modulus"), i)) {
        remove(p, {QStringLiteral("real part modulus"), QStringLiteral("imaginary part modulus")}, i);
        return;
    }
    // A pair that is present ends the tidying even if its targets differ; the modulus pair is
    // looked at only when a real or imaginary part key is missing.
    if (mergePair(p, QStringLiteral("real part"), QStringLiteral("imaginary part"), QStringLiteral("moment"), i))
        return;
    if (mergePair(p, QStringLiteral("real part modulus"), QStringLiteral("imaginary part modulus"),
                  QStringLiteral("moment modulus"), i))
        return;
    if (has(p, QStringLiteral("tensor"), i) && has(p, QStringLiteral("magnetic field"), i) &&
        value(p, QStringLiteral("tensor"), i) == value(p, QStringLiteral("magnetic field"), i))
        mergePair(p, QStringLiteral("tensor"), QStringLiteral("magnetic field"), allM, i);
}

} // namespace modeconstraints
