#pragma once

// The measurement of a powder pattern taken over from a fresh reading of another file, the pattern's
// setup (phases, profile, background, excluded regions, links, weight) left as it is.

class PowderPattern;

namespace datasets {

// `kept` takes the file name, format, measured arrays with the working arrays derived from them, the
// step-size analysis and the data ranges of `reading`, which must have read without error.
void takeMeasurement(PowderPattern& kept, const PowderPattern& reading);

} // namespace datasets
