// Operation texts. The first line of the input is the letter set ("xyz", "uvw", anything), the rest
// is the text: read as row texts split at commas by the text constructor (whole affine rows such as
// "2x-y+1/3", so a coefficient need not be 0 or +-1), as a setting text
// "(a-b,a+b,c;1/2,0,0)" by the conversion reader, and as a geometric symbol by the LaTeX writer.

#include "fuzz_input.h"
#include "symmetry/symmetry_operator.h"
#include "tables/magneticspacegroups.h"

#include <QStringList>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int lf = input.indexOf(QLatin1Char('\n'));
    const QString letters = lf < 0 ? QStringLiteral("xyz") : input.left(lf);
    const QString text = lf < 0 ? input : input.mid(lf + 1);

    const Symmetry_operator rows(text.split(QLatin1Char(',')), letters);
    for (int i = 0; i < 3; ++i) {
        fuzz::require(std::isfinite(rows.translation[i]), "row texts give finite translations");
        for (int j = 0; j < 3; ++j)
            fuzz::require(std::isfinite(rows.rotation(i, j)), "row texts give finite coefficients");
    }
    (void)rows.makeStringList(letters);
    (void)rows.getOperatorType();

    bool ok = false;
    const Symmetry_operator setting = MagneticSpaceGroups::conversionStringToOperator(text, &ok);
    if (ok) (void)MagneticSpaceGroups::conversionOperatorToString(setting);

    QString symbol = text;
    Symmetry_operator::getLatexOperator(symbol);
    return 0;
}
