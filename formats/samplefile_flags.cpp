#include "samplefile_flags.h"

#include <QHash>
#include <QString>

namespace samplefile {
namespace {

using Owner = fitparams::ElementSlot::Owner;

// %1 in a walk name stands for a number (data set, twin, domain, phase), which the attribute repeats.
struct Row
{
    Owner owner;
    const char* walk;
    const char* element;
    const char* attribute;
};

// Every atom keeps all seven displacement flags and every magnetic site seven moment flags, whatever the
// walk visits: the four moment parametrisations share the attributes by place.
const Row kRows[] = {
    {Owner::Site, "x", "position", "x"},
    {Owner::Site, "y", "position", "y"},
    {Owner::Site, "z", "position", "z"},
    {Owner::Site, "B", "DW", "B"},
    {Owner::Site, "occ", "occupation", "occ"},
    {Owner::MagneticSite, "rx", "magneticMoment", "Rx"},
    {Owner::MagneticSite, "ry", "magneticMoment", "Ry"},
    {Owner::MagneticSite, "rz", "magneticMoment", "Rz"},
    {Owner::MagneticSite, "ix", "magneticMoment", "Ix"},
    {Owner::MagneticSite, "iy", "magneticMoment", "Iy"},
    {Owner::MagneticSite, "iz", "magneticMoment", "Iz"},
    {Owner::MagneticSite, "C1", "magneticMoment", "Rx"},
    {Owner::MagneticSite, "C2", "magneticMoment", "Ry"},
    {Owner::MagneticSite, "C3", "magneticMoment", "Rz"},
    {Owner::MagneticSite, "C4", "magneticMoment", "Ix"},
    {Owner::MagneticSite, "C5", "magneticMoment", "Iy"},
    {Owner::MagneticSite, "C6", "magneticMoment", "Iz"},
    {Owner::MagneticSite, "rm", "magneticMoment", "Rx"},
    {Owner::MagneticSite, "r\u03B8", "magneticMoment", "Ry"},
    {Owner::MagneticSite, "r\u03D5", "magneticMoment", "Rz"},
    {Owner::MagneticSite, "im", "magneticMoment", "Ix"},
    {Owner::MagneticSite, "i\u03B8", "magneticMoment", "Iy"},
    {Owner::MagneticSite, "i\u03D5", "magneticMoment", "Iz"},
    {Owner::MagneticSite, "\u03C711", "magneticMoment", "Rx"},
    {Owner::MagneticSite, "\u03C722", "magneticMoment", "Ry"},
    {Owner::MagneticSite, "\u03C733", "magneticMoment", "Rz"},
    {Owner::MagneticSite, "\u03C712", "magneticMoment", "Ix"},
    {Owner::MagneticSite, "\u03C713", "magneticMoment", "Iy"},
    {Owner::MagneticSite, "\u03C723", "magneticMoment", "Iz"},
    {Owner::MagneticSite, "ph", "magneticMoment", "phase"},
    {Owner::Phase, "scale%1", "scaleAndExtinction", "scale%1"},
    {Owner::Phase, "\u03BB/2ratio%1", "scaleAndExtinction", "lambdaHalf%1"},
    {Owner::Phase, "ext", "scaleAndExtinction", "x"},
    {Owner::Phase, "ext11", "scaleAndExtinction", "x11"},
    {Owner::Phase, "ext22", "scaleAndExtinction", "x22"},
    {Owner::Phase, "ext33", "scaleAndExtinction", "x33"},
    {Owner::Phase, "ext12", "scaleAndExtinction", "x12"},
    {Owner::Phase, "ext23", "scaleAndExtinction", "x23"},
    {Owner::Phase, "ext13", "scaleAndExtinction", "x13"},
    {Owner::Phase, "extRad", "scaleAndExtinction", "domainRadius"},
    {Owner::Phase, "extMos", "scaleAndExtinction", "mosaicSpread"},
    {Owner::Phase, "twin%1_pop", "twins", "twin%1Pop"},
    {Owner::Phase, "dom%1_pop", "magneticDomains", "domain%1Pop"},
    {Owner::Phase, "ph%1vol", "phase", "volumeFraction"},
};

struct Place
{
    const char* element;
    QByteArray attribute; // with %1 where the walk name has a number
};

using Key = QPair<int, QString>; // owner, walk name

Key key(Owner owner, const QString& name)
{
    return Key(int(owner), name);
}

// The rows by owner and walk name; the B-tensor rows come from the one table of their names.
const QHash<Key, Place>& places()
{
    static const QHash<Key, Place> table = [] {
        QHash<Key, Place> t;
        for (const Row& r : kRows)
            t.insert(key(r.owner, QString::fromUtf8(r.walk)), {r.element, QByteArray(r.attribute)});
        for (const fitparams::BetaElement& e : fitparams::kBetaElements)
            t.insert(key(Owner::Site, QLatin1String(e.name)), {"DW", QByteArray(e.name)});
        return t;
    }();
    return table;
}

// The numbered row a walk name fits ("twin2_pop" fits "twin%1_pop" with number 2), or nullptr.
const Row* numberedRow(Owner owner, const QString& name, QString& number)
{
    for (const Row& r : kRows) {
        const QString pattern = QString::fromUtf8(r.walk);
        const int at = pattern.indexOf(QLatin1String("%1"));
        if (r.owner != owner || at < 0) continue;
        const QString head = pattern.left(at), tail = pattern.mid(at + 2);
        if (name.size() <= head.size() + tail.size() || !name.startsWith(head) || !name.endsWith(tail)) continue;
        const QString digits = name.mid(head.size(), name.size() - head.size() - tail.size());
        bool all = true;
        for (QChar c : digits)
            all = all && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!all) continue;
        number = digits;
        return &r;
    }
    return nullptr;
}

bool findPlace(const fitparams::ElementSlot& s, bool oneDataSet, FlagPlace& out)
{
    const QHash<Key, Place>& t = places();
    auto it = t.find(key(s.owner, s.name));
    QString number;
    if (it == t.end()) {
        const Row* r = numberedRow(s.owner, s.name, number);
        if (r) it = t.find(key(r->owner, QString::fromUtf8(r->walk)));
    }
    if (it == t.end()) return false;
    out.element = it->element;
    out.attribute = it->attribute;
    if (!number.isEmpty()) {
        // One data set: the file names its scale pair without number.
        const bool plain = oneDataSet && qstrcmp(it->element, "scaleAndExtinction") == 0;
        out.attribute.replace("%1", plain ? QByteArray() : number.toLatin1());
    }
    out.keptUncertaintyIsZero = s.owner == Owner::Site;
    return true;
}

// The form-factor rows of each model, keyed "model:walk name": the file keeps one site's model in its
// own block, one element per order (multipoles) or one for the whole model.
using ModelKey = QPair<QString, QString>; // model, walk name

QHash<ModelKey, Place> formFactorTable()
{
    QHash<ModelKey, Place> t;
    const auto add = [&t](const char* model, const QString& walk, const char* element, const QByteArray& attribute) {
        t.insert(ModelKey(QLatin1String(model), walk), {element, attribute});
    };
    const char* radial = "sum of radial integrals";
    for (const char* w : {"wJ2", "wJ4", "wJ6"})
        add(radial, QLatin1String(w), "radialIntegrals", w);
    const char* multipoles = "multipole expansion";
    add(multipoles, "Z0", "monopoles", "Z");
    add(multipoles, "C00", "monopoles", "C00");
    add(multipoles, "Z0'", "monopoles", "Zp");
    add(multipoles, "C00'", "monopoles", "C00p");
    static const char* const orders[] = {nullptr, "dipoles", "quadrupoles", "octupoles", "hexadecapoles"};
    for (int l = 1; l <= 4; ++l) {
        add(multipoles, QStringLiteral("Z%1").arg(l), orders[l], "Z");
        for (int m = -l; m <= l; ++m) {
            const QString c = QStringLiteral("C%1%2").arg(l).arg(m);
            add(multipoles, c, orders[l], c.toLatin1());
        }
    }
    const char* orbital = "orbital expansion";
    for (const char* z : {"Z", "Zp", "Zs"})
        add(orbital, QLatin1String(z), "orbital", z);
    for (int l = 0; l <= 3; ++l)
        for (int m = -l; m <= l; ++m) {
            const QString lm = QStringLiteral("%1%2").arg(l).arg(m);
            add(orbital, QLatin1Char('C') + lm, "orbital", "C" + lm.toLatin1());
            // The phase of the last orbital of a shell is the reference: in the layout, not in the file.
            add(orbital, QLatin1Char('P') + lm, "orbital", l > 0 && m == l ? QByteArray() : "ph" + lm.toLatin1());
        }
    return t;
}

bool findFormFactorPlace(const SampleFile& m, int index, const fitparams::ElementSlot& s, FlagPlace& out)
{
    const MagMode& p = *m.phases[std::size_t(index)];
    if (s.index < 0 || std::size_t(s.index) >= p.magneticSites.size()) return false;
    const int site = p.magneticSites[std::size_t(s.index)];
    if (site < 0 || std::size_t(site) >= p.sites.size() || !p.sites[std::size_t(site)]) return false;
    const Multipoles& model = p.sites[std::size_t(site)]->multipoles;
    if (formFactorParameterCount(model) == 0) return false; // an orbital shell the file does not know
    static const QHash<ModelKey, Place> table = formFactorTable();
    const auto it = table.find(ModelKey(model.expansionType, s.name));
    if (it == table.end()) return false;
    out.element = it->element;
    out.attribute = it->attribute;
    return true;
}

// The layout the file's options give.
fitparams::LayoutOptions fileLayout(const SampleFile& m)
{
    fitparams::LayoutOptions o;
    o.nuclear = m.refineNuclear;
    o.formFactors = m.formFactorsTakePart();
    o.dataSets = m.phases.empty() ? 0 : static_cast<int>(m.phases.front()->scale.size());
    return o;
}

// The places of one phase; `total` takes the number of elements of its layout.
std::vector<FlagPlace> placesOf(const SampleFile& m, int index, long long& total)
{
    std::vector<FlagPlace> out;
    total = 0;
    if (index < 0 || std::size_t(index) >= m.phases.size()) return out;
    const fitparams::LayoutOptions o = fileLayout(m);
    std::vector<fitparams::ElementSlot> slots = fitparams::elementSlots(m.phasePointers(), std::size_t(index), o);
    out.reserve(slots.size());
    // A held copy shows the flag of the same element of its owner's first (the field of the magnetic
    // sites after the first).
    QHash<Key, const int*> firstFlag;
    for (fitparams::ElementSlot& s : slots) {
        if (s.position >= 0) ++total;
        FlagPlace p;
        const bool found = s.owner == Owner::FormFactor ? findFormFactorPlace(m, index, s, p)
                                                        : findPlace(s, o.dataSets == 1, p);
        if (!found) continue;
        if (s.flag && s.index <= 0) firstFlag.insert(key(s.owner, s.name), s.flag);
        p.shown = s.flag ? s.flag : firstFlag.value(key(s.owner, s.name), nullptr);
        p.slot = std::move(s);
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace

std::vector<FlagPlace> flagPlaces(const SampleFile& m, int index)
{
    long long total = 0;
    return placesOf(m, index, total);
}

FlagLayout flagLayout(const SampleFile& m)
{
    FlagLayout out;
    std::vector<long long> totals(m.phases.size(), 0);
    for (int i = 0; i < int(m.phases.size()); ++i)
        out.places.push_back(placesOf(m, i, totals[std::size_t(i)]));
    bool fits = m.fitLayout.size() == totals.size();
    for (std::size_t i = 0; fits && i < totals.size(); ++i)
        fits = m.fitLayout[i].total == totals[i] && m.fitLayout[i].first >= 0;
    long long running = 0;
    for (std::size_t i = 0; i < totals.size(); ++i) {
        out.starts.push_back(fits ? m.fitLayout[i].first : running);
        running = out.starts.back() + totals[i];
    }
    out.starts.push_back(running);
    return out;
}

QByteArray uncertaintyElement(const char* element)
{
    QByteArray name(element);
    if (!name.isEmpty()) name[0] = char(QChar::toUpper(uint(uchar(name[0]))));
    return QByteArrayLiteral("sigma") + name;
}

} // namespace samplefile
