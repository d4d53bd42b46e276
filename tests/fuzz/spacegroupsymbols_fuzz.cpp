// Space-group lookup by symbol text: the input is the symbol (a known one generates its group).

#include "fuzz_input.h"
#include "symmetry/spacegroupsymbols.h"

#include <Eigen/Core>

// Looks the text up as a symbol, checks the group it generates, then tries the variants and the
// number lookup that the same text allows. One group object serves the calls in turn, so its
// checks come before the suffixed lookups.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QString symbol = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    SpaceGroupSymbols group;
    const QByteArray generators = group.getGenerators(symbol);
    fuzz::require(group.symbol == symbol, "the symbol is stored");
    if (!generators.isEmpty()) {
        fuzz::require(!group.operators.empty(), "a known symbol generates its operations");
        // 192 is 48 point operations times the 4 centring translations of an F lattice.
        fuzz::require(group.operators.size() <= 192, "no space group has more than 192 operations");
        (void)group.isForbidden(1, 0, 0);
        (void)group.isForbidden(1, 1, 1);
    }
    (void)group.getSystem(symbol, Eigen::Matrix3d::Identity());
    if (SpaceGroupSymbols::hasOriginChoice(symbol)) (void)group.getGenerators(symbol + QStringLiteral("_OC2"));
    if (SpaceGroupSymbols::hasAxesChoice(symbol)) (void)group.getGenerators(symbol + QStringLiteral("_RH1"));
    bool isNumber = false;
    // Text such as "225", "-5" or "999" goes on to the number lookup without a range check here;
    // "Fm-3m" does not.
    const int number = symbol.toInt(&isNumber);
    if (isNumber) (void)SpaceGroupSymbols::getSpgByNumber(number);
    return 0;
}
