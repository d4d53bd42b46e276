#pragma once

// The panels' number boxes round what they show. A box filled from the model remembers the model's value:
// while it still shows what it was given, it reads back that value in full, so reading the panels after a
// fill changes no digit; once a person types another number, the typed number counts.

class QDoubleSpinBox;

namespace shownvalues {

// Sets `box` to `value` and remembers `value` as the exact value behind what the box shows; a finite value
// beyond the box's range widens the range to it rather than being cut.
void show(QDoubleSpinBox* box, double value);
// The remembered value while the box still shows it, else what the box shows.
double exact(const QDoubleSpinBox* box);

} // namespace shownvalues
