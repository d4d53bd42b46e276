#pragma once

// The three families of parameter widgets of the fit window, by object name and in wiring order: each
// edit of one of them reruns the family's central slot. The window connects and disconnects them from
// these tables; the header menus and the tests read them too. Per-row widgets of the parameter tables
// (atoms, spins, domains, twins, phases, data-set scales, background points) are wired from the window's
// row lists after the named ones.

#include <QStringList>

namespace fitwiring {

// Crystal model, slot parameters_changed(): 135 names.
const QStringList& crystalModelNames();
// Powder pattern, slot onpatternValueChanged(): 116 names.
const QStringList& patternNames();
// Form-factor panel, slot on_MPparameterChanged(): 16 names.
const QStringList& formFactorPanelNames();

} // namespace fitwiring
