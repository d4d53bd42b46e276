#pragma once

// Links between powder patterns: a pattern (or one phase within it) takes a group of values from an
// earlier pattern (or an earlier pattern and phase). The refinement engine applies them to its copies
// on every evaluation and the fit window after every edit; both go through applyPatternLinks, so the
// two can never disagree about what a link copies.

#include <QString>
#include <vector>

class PowderPattern;

namespace patternlinks {

// Pattern-level keys, in the order they are applied.
const std::vector<QString>& patternKeys();
// Phase-level keys, in the order they are applied (the two asymmetry groups appear under both their
// names: "asymmetry (…)" for a constant-wavelength target, "rise and decay (…)" for a time-of-flight one).
const std::vector<QString>& phaseKeys();

// Whether a link of pattern `target` (phase `targetPhase`, or -1 for a pattern-level link) to
// (`source`, `sourcePhase`) points backwards at something that exists: an earlier pattern, or for a
// phase link an earlier phase of the same pattern.
bool linkValid(const std::vector<PowderPattern*>& patterns, int target, int targetPhase, int source,
               int sourcePhase);

// Applies every valid link of every pattern, in pattern order, so values flow along chains. With
// `clearFlags` the fit flags of every linked group of the target are cleared (the fit window's copies;
// the engine keeps its own flags). Links that are not valid are skipped.
void applyPatternLinks(const std::vector<PowderPattern*>& patterns, bool clearFlags);

// Removes the links that are not valid (stale indices from a sample file or an older list).
void dropInvalidLinks(const std::vector<PowderPattern*>& patterns);

// Pattern `deleted` was removed from the list (the list no longer holds it): links to it are removed,
// links to later patterns are renumbered.
void patternRemoved(const std::vector<PowderPattern*>& patterns, int deleted);

} // namespace patternlinks
