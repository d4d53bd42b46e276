#include "spacegroup_entry.h"

#include "phase_edit.h"

#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "symmetry/spacegroupsymbols.h"

#include <algorithm>

namespace spacegroupentry {

namespace {

QString withoutBlanks(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace()) s += c;
    return s;
}

// The symbol up to (not including) its last "_", all of it when it has none.
QString beforeSuffix(const QString& symbol)
{
    const int cut = symbol.lastIndexOf(QLatin1Char('_'));
    return cut < 0 ? symbol : symbol.left(cut);
}

// A superspace number "a.b.c.d.mE.F#" as the key of the table's number labels; empty when malformed.
QString superSpaceNumberKey(const QString& s)
{
    if (!s.endsWith(QLatin1Char('#')) || s.count(QLatin1Char('.')) != 5) return {};
    const QStringList parts = s.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() != 6) return {};
    int v[6];
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i)
        v[i] = parts[i].toInt(&ok);
    const int m = parts[4].indexOf(QLatin1Char('m'));
    if (ok) v[4] = m < 0 ? (ok = false, 0) : parts[4].mid(m + 1).toInt(&ok);
    if (ok) v[5] = parts[5].chopped(1).toInt(&ok);
    if (!ok) return {};
    return QStringLiteral("%1.%2.%3.%4.m%5.%6").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]).arg(v[4]).arg(v[5]);
}

bool readSuperSpaceGroup(QString s, MagneticSuperSpaceGroups& table, const MagMode& phase, Reading& r)
{
    bool numbered = false;
    const QString key = superSpaceNumberKey(s);
    if (!key.isEmpty()) {
        const QString found = table.symbolByLabel.value(key);
        if (!found.isEmpty()) {
            s = found;
            numbered = true;
        }
    }
    auto group = table.getMSSG(s, phase.mssgTransformation.rotation4, phase.mssgTransformation.translation4);
    if (group.symbol.isEmpty()) return false;
    group.createBasisVectors(phase.propagationVector);
    r.kind = Reading::SuperSpaceGroup;
    r.symbol = group.symbol;
    r.system = group.basicGroup.system;
    r.superSpaceGroup = std::move(group);
    if (numbered) r.entryText = s;
    return true;
}

bool readMagneticGroup(QString s, MagneticSpaceGroups& table, const MagMode& phase, Reading& r)
{
    if (s.endsWith(QLatin1Char('_'))) s.chop(1);
    bool numbered = false;
    const int dot = s.indexOf(QLatin1Char('.'));
    if (s.endsWith(QLatin1Char('#')) && dot >= 0) {
        const QString key =
            QStringLiteral("%1.%2").arg(s.left(dot).toInt()).arg(s.mid(dot + 1, s.size() - dot - 2).toInt());
        const QString found = table.symbolByNumber.value(key);
        if (!found.isEmpty()) {
            s = found;
            numbered = true;
        }
    }
    auto group = wyckoff::magneticGroupRecord(table, s, phase.msgTransformation.rotation,
                                              phase.msgTransformation.translation);
    if (group.bnsSymbol.isEmpty()) return false;
    r.kind = Reading::MagneticGroup;
    // A label of another setting (I121, Pnnn_OC1) names the group in its setting: its BNS symbol would name
    // the standard one.
    r.symbol = MagneticSpaceGroups::namesOtherSetting(s, group.bnsNumberParts[0]) ? s : group.bnsSymbol;
    r.system = group.system;
    const Symmetry_operator& T = phase.msgTransformation;
    if (!(T.rotation.isIdentity(1e-12) && T.translation.isZero(1e-12)) ||
        MagneticSpaceGroups::namesOtherSetting(s, group.bnsNumberParts[0])) {
        // In a setting of turned axes (given by the phase's transformation or by a label of another setting,
        // such as rhombohedral axes) the table's system of the type would tie the wrong edges: the system
        // of the operations in the phase's axes, as the CIF reader derives it.
        std::vector<Symmetry_operator> family;
        for (const Symmetry_operator& o : group.bnsOperators) {
            const Symmetry_operator n(o.rotation, o.translation, 1);
            if (std::none_of(family.begin(), family.end(), [&n](const Symmetry_operator& f) { return f == n; }))
                family.push_back(n);
        }
        r.system = wyckoff::systemOfOperations(family);
    }
    if (numbered) {
        // A type I group's label equals its space-group symbol; the "_" keeps the magnetic reading.
        if (SpaceGroupSymbols::getSpgByNumber(group.bnsNumberParts[0]) == group.bnsSymbol)
            s += QLatin1Char('_');
        r.entryText = s;
    }
    r.magneticGroup = std::move(group);
    return true;
}

} // namespace

QString magneticEntryText(QString label)
{
    // "_OC1" and "_RH1" would be read as a space group's setting suffix.
    if ((!label.contains(QLatin1Char('\'')) && !label.contains(QLatin1Char('_'))) ||
        label.endsWith(QLatin1String("_OC1")) || label.endsWith(QLatin1String("_RH1")))
        label += QLatin1Char('_');
    return label;
}

std::vector<Symmetry_operator> distinctOperations(const std::vector<Symmetry_operator>& operations)
{
    std::vector<Symmetry_operator> once;
    once.reserve(operations.size());
    for (const Symmetry_operator& op : operations)
        if (std::none_of(once.begin(), once.end(), [&](const Symmetry_operator& o) { return o == op; }))
            once.push_back(op);
    return once;
}

Normalised normalise(const QString& text)
{
    Normalised n{withoutBlanks(text), false};
    bool ok = false;
    if (n.symbol.endsWith(QLatin1Char('#'))) {
        const int number = n.symbol.chopped(1).toInt(&ok);
        if (ok) {
            n.symbol = SpaceGroupSymbols::getSpgByNumber(number);
            n.numbered = true;
        }
    } else {
        const int number = n.symbol.toInt(&ok);
        if (ok) n.symbol = SpaceGroupSymbols::getSpgByNumber(number);
    }
    return n;
}

Choice originChoice(const QString& symbol)
{
    Choice c;
    c.symbol = symbol;
    const QString tag = symbol.right(4).left(3);
    const bool origin = tag == QLatin1String("_OC"), axes = tag == QLatin1String("_RH");
    if (!origin && !axes) {
        if (SpaceGroupSymbols::hasOriginChoice(symbol)) {
            c.kind = Choice::Origin;
            c.symbol += QLatin1String("_OC2");
        } else if (SpaceGroupSymbols::hasAxesChoice(symbol)) {
            c.kind = Choice::Axes;
            c.symbol += QLatin1String("_RH2");
        } else {
            return c;
        }
        c.index = 1;
        return c;
    }
    c.kind = origin ? Choice::Origin : Choice::Axes;
    c.typedSuffix = true;
    c.entryText = beforeSuffix(symbol);
    const QChar last = symbol.back();
    c.index = last == QLatin1Char('1') ? 0 : last == QLatin1Char('2') ? 1 : -1;
    return c;
}

QStringList choiceItems(Choice::Kind kind)
{
    switch (kind) {
    case Choice::Origin:
        return {QStringLiteral("Origin choice 1"), QStringLiteral("Origin choice 2")};
    case Choice::Axes:
        return {QStringLiteral("Rhombohedral axes"), QStringLiteral("Hexagonal axes")};
    case Choice::None:
        break;
    }
    return {};
}

QString choiceSuffix(const QString& itemText, int index)
{
    const QString kind = itemText.startsWith(QLatin1String("Origin")) ? QStringLiteral("_OC") : QStringLiteral("_RH");
    return kind + QString::number(index + 1);
}

QString listedGroupName(const QString& fileSymbol, std::size_t operations)
{
    // Subscripts written "2_1" are the symbol's "21"; the sample file reads "_" as a magnetic label's.
    QString symbol = fileSymbol.simplified();
    symbol.remove(QLatin1Char('_'));
    if (symbol.isEmpty() || symbol.contains(QLatin1Char('\'')) || symbol == QLatin1String("P1") ||
        symbol == QLatin1String("P 1"))
        return QStringLiteral("%1 listed operations").arg(operations);
    return symbol;
}

ListedGroup listedGroupOf(const MagMode& phase)
{
    if (!phaseedit::holdsListedOperations(phase)) return {};
    return {phase.spaceGroup, phase.operators};
}

Reading read(const QString& s, bool numbered, SpaceGroupSymbols& shared, MagneticSpaceGroups& magnetic,
             MagneticSuperSpaceGroups& superSpace, const MagMode& phase, const ListedGroup& shown)
{
    Reading r;
    for (const ListedGroup& g : {listedGroupOf(phase), shown}) {
        if (g.name.isEmpty() || g.operators.empty() || withoutBlanks(g.name) != s) continue;
        // No table gives these operations a crystal system: the operations themselves give it, as the CIF
        // reader derives it.
        r.kind = Reading::SpaceGroup;
        r.symbol = g.name;
        r.operators = g.operators;
        r.system = wyckoff::systemOfOperations(g.operators);
        r.listed = true;
        return r;
    }
    const Symmetry_operator& setting = phase.sgTransformation;
    if (!shared.getGenerators(s).isEmpty()) {
        shared.valid = true;
        shared.symbol = s;
        shared.convertSG(setting.rotation, setting.translation);
        r.kind = Reading::SpaceGroup;
        r.symbol = s;
        r.operators = distinctOperations(shared.operators);
        r.system = shared.getSystem(s, setting.rotation);
        if (numbered) r.entryText = beforeSuffix(s);
        return r;
    }
    shared.valid = false;
    if (numbered) r.entryText = beforeSuffix(s);
    if (s.contains(QLatin1Char('(')) || s.count(QLatin1Char('.')) == 5)
        readSuperSpaceGroup(s, superSpace, phase, r);
    else
        readMagneticGroup(s, magnetic, phase, r);
    return r;
}

void writeInto(const Reading& r, MagMode& phase)
{
    if (!r.understood()) return;
    phase.spaceGroup = r.symbol;
    phase.crystalSystem = r.system;
    phase.propagationVectorSystem = r.system;
    phase.useMSG = r.kind == Reading::MagneticGroup;
    phase.useMSSG = r.kind == Reading::SuperSpaceGroup;
    switch (r.kind) {
    case Reading::SpaceGroup:
        phase.operators = r.operators;
        phase.magneticSpaceGroup = MagneticSpaceGroups::MagneticSpaceGroup();
        break;
    case Reading::SuperSpaceGroup:
        phase.magneticSuperSpaceGroup = r.superSpaceGroup;
        phase.magneticSpaceGroup = MagneticSpaceGroups::MagneticSpaceGroup();
        break;
    case Reading::MagneticGroup:
        phase.magneticSpaceGroup = r.magneticGroup;
        break;
    case Reading::Unknown:
        break;
    }
    // A magnetic or superspace group generates the moments as they are given: moments typed in the spin
    // table stay moments, shown, calculated and saved alike. Basis vectors of an irreducible
    // representation belong to the parent group's analysis and give way to the site's own.
    if ((r.kind == Reading::SuperSpaceGroup || r.kind == Reading::MagneticGroup) && phase.useBasisVectors)
        phase.useIrrepsBasisVectors = false;
    // Listed operations take their letter from their pure translations, as the CIF reader gives it.
    phase.setCenteringLabel();
}

bool chooseOrigin(const QString& symbol, SpaceGroupSymbols& shared, MagMode& phase)
{
    if (shared.getGenerators(symbol).isEmpty()) {
        shared.valid = false;
        return false;
    }
    shared.valid = true;
    shared.symbol = symbol;
    const Symmetry_operator& setting = phase.sgTransformation;
    shared.convertSG(setting.rotation, setting.translation);
    phase.spaceGroup = symbol;
    phase.operators = distinctOperations(shared.operators);
    phase.crystalSystem = shared.getSystem(symbol, setting.rotation);
    phase.useMSG = false;
    phase.useMSSG = false;
    phase.magneticSpaceGroup = MagneticSpaceGroups::MagneticSpaceGroup();
    // Rhombohedral and hexagonal axes differ in their centring.
    phase.setCenteringLabel();
    return true;
}

} // namespace spacegroupentry
