#include "fit_windows.h"

#include "fit_host.h"
#include "fit_opening.h"
#include "fit_window.h"

#include "app/tool_windows.h"
#include "widgets/app_settings.h"

#include <QCoreApplication>

Fit_window* FitWindowsHost::makeFitWindow(QWidget* main, std::unique_ptr<FitHost> host)
{
    return new Fit_window(main, std::move(host));
}

namespace {

// The refusals in the order a person meets them: the batch run first, then what the model lacks.
toolwindows::Refusal fitRefusal(FitWindowsHost& hosts)
{
    const std::unique_ptr<FitHost> host = hosts.makeFitHost();
    if (const QString held = host->fitRefusal(); !held.isEmpty()) return {held};
    // The model's wavelength and orientation, as a new data set would take them.
    const MainValues v = host->dataSetDefaults();
    const fitopening::Refusal r =
        fitopening::check(v.wavelength, host->preferences().instrument.scattGeom, v.orientationMatrix);
    if (r.refused) return {r.text, r.title};
    return {};
}

} // namespace

void addFitWindows(toolwindows::Factories& table, FitWindowsHost& hosts)
{
    toolwindows::Kind fit{QStringLiteral("actionFit"), toolwindows::Instances::RaiseAndActivateOpen,
                          [&hosts](QWidget* main, int) -> QWidget* {
                              // Integration files, flipping-ratio lists and corrected sets are reduced
                              // before they join the fit (a factory set already, a test's, stays).
                              if (!Fit_window::dataReductionFactory)
                                  Fit_window::dataReductionFactory = hosts.dataReduction();
                              return hosts.makeFitWindow(main, hosts.makeFitHost());
                          },
                          [&hosts](QWidget* made) {
                              // Once it is one of the open windows: what a recovery's first event
                              // pass brings (a close, File > Open) finds it there.
                              if (auto* fit = qobject_cast<Fit_window*>(made)) fit->recoverStoredLeBail();
                              QCoreApplication::processEvents();
                              hosts.fitWindowShown();
                          }};
    fit.refusal = [&hosts](QWidget*) { return fitRefusal(hosts); };
    // An open window is not raised over a batch run either.
    fit.refusalFirst = true;
    table.add(std::move(fit));
}

namespace fitwindows {

bool fitRunning(const QWidget* fitWindow)
{
    const auto* fit = qobject_cast<const Fit_window*>(fitWindow);
    return fit && fit->fitRunning();
}

void setPatternOptions(QWidget* fitWindow, const DocumentEdits::PatternOptions& options)
{
    if (auto* fit = qobject_cast<Fit_window*>(fitWindow))
        fit->setPatternOptions(options.constrainLattice, options.constrainPropagationVector,
                               options.peakProfileRange, options.calcPatternExcluded);
}

void disableBVcoefficients(QWidget* fitWindow)
{
    if (auto* fit = qobject_cast<Fit_window*>(fitWindow)) fit->disableBVcoefficients(fit->shownPhase());
}

QString wavelengthBoxRefusal(const QString& text, double value, double modelWavelength)
{
    const fitopening::Refusal box = fitopening::checkBox(text, value, modelWavelength);
    return box.refused ? box.text : QString();
}

} // namespace fitwindows
