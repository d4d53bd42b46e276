// Chemical formula of the nuclear cell and element-numbered site labels.
#include "magmode.h"

namespace {

// Keeps the first character as it is and lowers the rest, so "FE" becomes "Fe" while "fe" stays
// "fe".
QString elementSymbol(const AtomInfo& atom)
{
    const QString name = QString::fromUtf8(atom.name.c_str(), static_cast<int>(atom.name.size()));
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

// Euclid's remainders: 12 and 8 give 8 and 4, then 4 and 0, so 4. A zero y returns x unchanged.
int greatestCommonDivisor(int x, int y)
{
    while (y != 0) {
        const int r = x % y;
        x = y;
        y = r;
    }
    return x;
}

} // namespace

// The formula counts the generated cell atoms, in order of first appearance, so it is as current
// as the last gencell(); the labels come from the site list instead. An unknown kind still sets
// the formula but returns no labels.
QMap<int, QString> MagMode::getStoichiometry(const QString& kind, QString& formula,
                                             const QString& format) const
{
    QStringList symbols;
    std::vector<int> counts;
    for (const AtomInfo* atom : cellAtoms) {
        const QString s = elementSymbol(*atom);
        const int at = symbols.indexOf(s);
        if (at < 0) {
            symbols << s;
            counts.push_back(1);
        } else {
            ++counts[static_cast<size_t>(at)];
        }
    }
    int divisor = 1;
    // A single element is not reduced: four Fe atoms read Fe4. Counts of 4 and 6 have the divisor
    // 2 and read 2 and 3.
    if (counts.size() >= 2) {
        divisor = counts[0];
        for (size_t i = 1; i < counts.size() && divisor != 1; ++i)
            divisor = greatestCommonDivisor(divisor, counts[i]);
    }
    formula.clear();
    for (int i = 0; i < symbols.size(); ++i) {
        formula += symbols[i];
        const int n = counts[static_cast<size_t>(i)] / divisor;
        // A count of one is left unwritten; for larger counts an unknown format drops the number.
        if (n <= 1) continue;
        const QString number = QString::number(n);
        if (format == "latex")
            formula += "$_{" + number + "}$";
        else if (format == "html")
            formula += "<sub>" + number + "</sub>";
        else if (format == "plain")
            formula += number;
    }

    std::vector<const AtomInfo*> entries;
    if (kind == "nuc") {
        for (const AtomInfo* site : sites)
            entries.push_back(site);
    } else if (kind == "mag") {
        for (int index : magneticSites) {
            if (index >= 0 && static_cast<size_t>(index) < sites.size())
                entries.push_back(sites[static_cast<size_t>(index)]);
            else
                entries.push_back(nullptr); // keeps the key numbering of the magnetic-site list
        }
    } else {
        return {};
    }

    // Symbol and running number (0 = none yet) per entry; a label is the symbol followed by its number.
    std::vector<QString> entrySymbols;
    std::vector<int> numbers;
    for (const AtomInfo* entry : entries) {
        const QString s = entry ? elementSymbol(*entry) : QString();
        int number = 0;
        // Searching backwards meets the latest, highest number of the symbol first. The first
        // entry gets its 1 only when a second one turns up: Fe, O, Fe, Fe become Fe1, O, Fe2, Fe3.
        for (size_t j = entrySymbols.size(); j-- > 0;) {
            if (entrySymbols[j] != s) continue;
            if (numbers[j] == 0) {
                numbers[j] = 1;
                number = 2;
            } else {
                number = numbers[j] + 1;
            }
            break;
        }
        entrySymbols.push_back(s);
        numbers.push_back(number);
    }
    // Keys are positions in the chosen list, from 0; for "mag" they are not site indices.
    QMap<int, QString> labels;
    for (size_t i = 0; i < entrySymbols.size(); ++i)
        labels[static_cast<int>(i)] =
            numbers[i] == 0 ? entrySymbols[i] : entrySymbols[i] + QString::number(numbers[i]);
    return labels;
}
