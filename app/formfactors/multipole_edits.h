#pragma once

// What the models window's OK writes when the phase may have been changed elsewhere while it was open: only
// the sites whose model the person changed, and which of those were changed otherwise elsewhere too.
#include "model/multipoles.h"

#include <QStringList>
#include <vector>

namespace mpedits {

// Whether two models agree in every value the window edits (the combined tables built from them left out).
bool sameModel(const Multipoles& a, const Multipoles& b);

struct Writes
{
    std::vector<int> sites; // the magnetic sites whose model the window writes
    QStringList clashes;    // the labels of those whose model was changed otherwise elsewhere since
};

// `opened`: the sites' models when the window took them; `shown`: those as the form read them back once
// shown; `edited`: the window's copies; `now`: the models as the phase holds them; all by magnetic site.
Writes writes(const std::vector<Multipoles>& opened, const std::vector<Multipoles>& shown,
              const std::vector<Multipoles>& edited, const std::vector<Multipoles>& now,
              const QStringList& labels);

} // namespace mpedits
