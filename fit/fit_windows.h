#pragma once

#include "app/document/document_host.h"
#include "fit/datasets/rawdata.h"

#include <QString>
#include <memory>

class FitHost;
class Fit_window;
class QWidget;
namespace toolwindows {
class Factories;
}

// What the fit window's kind needs of the program: the main window's side of each new window, the data
// reduction its raw data sets go through, and the moment a new window is on screen. The main window
// implements it; the fit layer does not see its class.
class FitWindowsHost
{
public:
    virtual ~FitWindowsHost() = default;
    virtual std::unique_ptr<FitHost> makeFitHost() = 0;
    // A free function: it stays in Fit_window::dataReductionFactory after this host is gone.
    using DataReduction = QWidget* (*)(Fit_window* fit, const QString& kind, const Dataset& records,
                                       const QString& file, bool inNoFile);
    virtual DataReduction dataReduction() const = 0;
    virtual void fitWindowShown() {}
    // The window itself, a child of `main`; tests make their own subclass of it here.
    virtual Fit_window* makeFitWindow(QWidget* main, std::unique_ptr<FitHost> host);
};

// Tools > Fit joins the tool-window table: one window at a time, raised and activated on a request. A
// batch run that holds the model, a missing wavelength or (in the geometries that turn the crystal) an
// unset orientation matrix refuses the request before an open window is raised.
void addFitWindows(toolwindows::Factories& table, FitWindowsHost& hosts);

// What the rest of the program asks of the open fit window (`fitWindow` the one the table made, or null
// while none is open; then nothing happens).
namespace fitwindows {
bool fitRunning(const QWidget* fitWindow);
void setPatternOptions(QWidget* fitWindow, const DocumentEdits::PatternOptions& options);
// Its basis-vector coefficient rule again on the phase it shows.
void disableBVcoefficients(QWidget* fitWindow);
// Why Tools > Fit may not take the main window's wavelength box (`text` what it shows, `value` its
// number) into the model, or empty where it may.
QString wavelengthBoxRefusal(const QString& text, double value, double modelWavelength);
} // namespace fitwindows
