/*
 * Builds the ordered lists of element keys and holds the small rules for choosing, naming and
 * colouring them. For the two orders based on atomic number, keys inverts the table's order values
 * with byValue and collects one group per Z, which is then appended or inserted by name.
 * User-defined keys follow at the end in each order.
 */
#include "element_lists.h"

#include <map>

namespace elementlists {

QString orderName(Order o)
{
    switch (o) {
    case Order::AtomicNumber:
        return QStringLiteral("atomicNumber");
    case Order::Alphabetic:
        return QStringLiteral("alphabetic");
    default:
        return QStringLiteral("elementName");
    }
}

namespace {

// Turns key to value into value to key, so that group can walk consecutive values. Should two keys
// share a value, the one visited last stays.
std::map<int, std::string> byValue()
{
    std::map<int, std::string> m;
    for (const auto& [key, value] : ElementTables::_order)
        m[value] = key;
    return m;
}

// The element of Z followed by its isotopes and ions, up to the first gap in the values.
QStringList group(const std::map<int, std::string>& byOrder, int Z)
{
    QStringList out;
    // For Z = 26 this tries 2600, 2601 and so on; if 2600 itself is missing the group is empty and
    // keys skips it.
    for (int v = Z * 100;; ++v) {
        const auto it = byOrder.find(v);
        if (it == byOrder.end()) break;
        out << QString::fromStdString(it->second);
    }
    return out;
}

bool hasDigit(const QString& s)
{
    for (QChar c : s)
        if (c.isDigit()) return true;
    return false;
}

} // namespace

QStringList keys(Order order, const std::map<std::string, Element>& user)
{
    QStringList out;
    if (order == Order::Alphabetic) {
        for (const auto& entry : ElementTables::_table)
            out << QString::fromStdString(entry.first);
    } else {
        const std::map<int, std::string> byOrder = byValue();
        for (int Z = 1; Z <= 99; ++Z) {
            const QStringList g = group(byOrder, Z);
            if (g.isEmpty()) continue;
            if (order == Order::AtomicNumber) {
                out << g;
                continue;
            }
            // Element-name order: the element before the first digit-free entry not smaller than it; its
            // isotopes and ions (which carry digits) right after it.
            int at = int(out.size());
            // With H, HE and LI listed, a group starting with BE stops at H and goes in at 0; one
            // starting with NE finds no stop and goes to the end. Entries with digits are passed
            // over, so they cannot serve as insertion points.
            for (int i = 0; i < out.size(); ++i)
                if (!hasDigit(out[i]) && !(out[i] < g.front())) {
                    at = i;
                    break;
                }
            for (int i = 0; i < g.size(); ++i)
                out.insert(at + i, g[i]);
        }
    }
    for (auto it = user.begin(); it != user.end(); ++it)
        out << QString::fromStdString(it->first);
    return out;
}

std::string normalisedSymbol(const QString& typed)
{
    std::string s;
    // Works on UTF-8 bytes: " fe 2+" becomes "FE2+", while tabs and the bytes of non-ASCII letters
    // pass unchanged.
    for (char c : typed.toUtf8().toStdString()) {
        if (c == ' ') continue;
        s += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return s;
}

bool keyFree(const std::string& key, const std::map<std::string, Element>& user)
{
    // The same test as ffcurves::present, so for a key that is free here ffcurves::lookup passes
    // over the built-in record and turns to the user's.
    auto held = [](const Element& e) {
        return e.scatteringLength.real() != 0.0 || e.scatteringLength.imag() != 0.0;
    };
    const auto it = ElementTables::_table.find(key);
    if (it != ElementTables::_table.end() && held(it->second)) return false;
    const auto u = user.find(key);
    return !(u != user.end() && held(u->second));
}

const std::vector<QColor>& curveColours()
{
    static const std::vector<QColor> colours = {{255, 0, 0},   {0, 0, 255},   {0, 255, 0}, {0, 255, 255},
                                                {255, 0, 255}, {255, 125, 0}, {0, 0, 0},   {125, 125, 125}};
    return colours;
}

QColor curveColour(int index)
{
    const int n = int(curveColours().size());
    // The second modulo handles negative indices: with eight colours, -1 gives (-1 + 8) % 8 = 7,
    // and 9 gives 1.
    return curveColours()[std::size_t(((index % n) + n) % n)];
}

QString startKey(const QStringList& listed, const QStringList& preferred,
                 const std::function<bool(const QString&)>& hasData)
{
    for (const QString& k : preferred)
        if (listed.contains(k)) return k;
    // An empty hasData skips this step and leaves the choice to the first listed key.
    for (const QString& k : listed)
        if (hasData && hasData(k)) return k;
    return listed.isEmpty() ? QString() : listed.front();
}

} // namespace elementlists
