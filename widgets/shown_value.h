#pragma once

// Reading a spin box back into the model without losing digits: a box shows a model value rounded to its
// decimals (and clamped to its range); while it still shows that, the model's exact value is the one it
// stands for. So reading every box after one edit (a flag, another box) changes only what was edited.

#include <QDoubleSpinBox>
#include <QString>
#include <algorithm>

// The box shows `model` as setValue(model) would show it.
inline bool showsValue(const QDoubleSpinBox* box, double model)
{
    const double rounded = QString::number(model, 'f', box->decimals()).toDouble();
    return box->value() == std::clamp(rounded, box->minimum(), box->maximum());
}

// `model` while the box still shows it, else what the box holds.
inline double boxValue(const QDoubleSpinBox* box, double model)
{
    return showsValue(box, model) ? model : box->value();
}
