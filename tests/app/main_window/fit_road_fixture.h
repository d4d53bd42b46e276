#pragma once

// The fit fixture's model in a main window, for the tests of the fit and batch windows' road through it
// (File › Open and Save, the panels' apply step, the menus); the windows themselves are tested on a
// document's host (tests/fit).
#include "main_window_under_test.h"
#include "tests/fit/support/fit_fixture.h"

#include <QAction>
#include <memory>

namespace fitfixture {

// A main window; with `fullModel` its model is the fixture's, else the fresh one-phase model. The
// wavelength is set either way.
inline std::unique_ptr<MainWindowUnderTest> mainWindow(bool fullModel)
{
    auto m = std::make_unique<MainWindowUnderTest>();
    m->wavelength = 1.2;
    if (fullModel) loadFullModel(*m);
    return m;
}

// Tools › Fit, with the dialogs of the opening answered; the window it opened (or raised).
inline FitWindowUnderTest* openFit(MainWindowUnderTest& m, QStringList* shown = nullptr)
{
    const QStringList boxes =
        answering([&m] { m.findChild<QAction*>(QStringLiteral("actionFit"))->trigger(); });
    if (shown) *shown = boxes;
    return m.fitWindowUnderTest();
}

} // namespace fitfixture
