#include "shown_values.h"

#include <QDoubleSpinBox>
#include <QString>
#include <QVariant>
#include <cmath>

namespace shownvalues {

namespace {
const char* const exactKey = "shownvalues.exact";
const char* const shownKey = "shownvalues.shown";
} // namespace

void show(QDoubleSpinBox* box, double value)
{
    // A value beyond the box's range is shown whole, the range widened to it: cut to the limit, the next
    // read of the box would give the limit instead. The ranges hold what the readers take (settingranges).
    if (std::isfinite(value) && value < box->minimum()) box->setMinimum(value);
    if (std::isfinite(value) && value > box->maximum()) box->setMaximum(value);
    // Remembered before the value is set: slots of valueChanged read the box back while it is being set.
    const double bounded = qBound(box->minimum(), value, box->maximum());
    box->setProperty(exactKey, bounded);
    box->setProperty(shownKey, QString::number(bounded, 'f', box->decimals()).toDouble());
    box->setValue(bounded);
    box->setProperty(shownKey, box->value());
}

double exact(const QDoubleSpinBox* box)
{
    const QVariant exactValue = box->property(exactKey);
    const QVariant shownValue = box->property(shownKey);
    if (!exactValue.isValid() || !shownValue.isValid()) return box->value();
    return shownValue.toDouble() == box->value() ? exactValue.toDouble() : box->value();
}

} // namespace shownvalues
