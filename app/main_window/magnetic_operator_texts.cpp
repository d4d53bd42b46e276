#include "magnetic_operator_texts.h"

#include "symmetry/row_texts.h"
#include "symmetry/symmetry_operator.h"

#include <algorithm>
#include <cmath>

namespace operatortexts {

namespace {

// Translations the parser reads, with their texts.
const struct
{
    double value;
    const char* text;
} fractions[] = {{0.5, "+1/2"}, {1.0 / 3.0, "+1/3"}, {2.0 / 3.0, "+2/3"}, {0.25, "+1/4"}, {0.75, "+3/4"}};

double snapped(double v)
{
    const double r = std::round(v);
    return std::abs(v - r) < 1e-6 ? r : v;
}

QString translationText(double v)
{
    if (std::abs(v) < 1e-6) return QString();
    for (const auto& f : fractions)
        if (std::abs(v - f.value) < 1e-6) return QLatin1String(f.text);
    return Symmetry_operator::writeFraction(v, true);
}

// "2x-y", "-z": coefficients that are not one carry their number.
QString linearForm(const Eigen::RowVector3d& row, const QString& letters)
{
    QString s;
    for (int j = 0; j < 3; ++j) {
        const double c = row[j];
        if (std::abs(c) < 1e-6) continue;
        if (c < 0)
            s += QLatin1Char('-');
        else if (!s.isEmpty())
            s += QLatin1Char('+');
        if (std::abs(std::abs(c) - 1) > 1e-6) s += QString::number(std::abs(c), 'g', 6);
        s += letters.at(j);
    }
    return s.isEmpty() ? QStringLiteral("0") : s;
}

} // namespace

QStringList rowTexts(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, const QString& letters)
{
    Eigen::Matrix3d rounded = R.unaryExpr(&snapped);
    const QStringList forms = Symmetry_operator(rounded, Eigen::Vector3d::Zero(), 1).makeStringList(letters);
    const bool xyz = letters == QLatin1String("xyz");
    QStringList texts;
    for (int i = 0; i < 3; ++i) {
        QString s = forms.value(i);
        if (s.isEmpty()) s = linearForm(rounded.row(i), letters);
        if (xyz) s += translationText(t[i]);
        texts << s;
    }
    return texts;
}

bool readsBack(const QStringList& texts, const Eigen::Matrix3d& R, const Eigen::Vector3d& t,
               const QString& letters)
{
    Eigen::Matrix3d rotation;
    Eigen::Vector3d translation;
    if (!rowtexts::readRows(texts, letters, rotation, translation)) return false;
    // The parser reads every sum of terms, also the six digits a text gives a number of more: only an
    // integer or a twenty-fourth that the stored value is within 1e-6 of stands for it, any other value
    // must come back as it is.
    const auto stands = [](double read, double stored, double step) {
        const double d = std::abs(read - stored);
        if (d <= 1e-12 * std::max(1.0, std::abs(stored))) return true;
        return d < 1e-6 && std::abs(read / step - std::round(read / step)) < 1e-9;
    };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            if (!stands(rotation(i, j), R(i, j), 1.0)) return false;
        if (letters == QLatin1String("xyz") && !stands(translation[i], t[i], 1.0 / 24)) return false;
    }
    return true;
}

QString joined(const QStringList& texts)
{
    return texts.join(QStringLiteral(", "));
}

} // namespace operatortexts
