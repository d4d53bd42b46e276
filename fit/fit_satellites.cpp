// The satellites window's side of the fit window: its host (the shown pattern and phase, the satellites
// moved from its table, the calculated satellites drawn, the propagation vector written), and its opening.
#include "fit_window.h"
#include "ui_fit_window.h"

#include "model/powderpattern.h"
#include "tools/powder/satellites_host.h"
#include "tools/powder/satellites_window.h"
#include "widgets/window_place.h"

#include <QPushButton>

// Lets the satellites window act on the fit window through indices instead of stored pattern
// pointers. Patterns are looked up again on each call, because the list may have changed since a
// search began; an index that no longer fits is refused.
class Fit_window::FitSatellites : public SatellitesHost
{
public:
    explicit FitSatellites(Fit_window* fit) : fit(fit) {}

    int currentPattern() const override { return fit->currentPattern; }
    int currentPhase() const override { return fit->currentPhase; }
    const PowderPattern* pattern(int index) const override { return patternAt(index); }
    void moveSatellite(int i, double shownX) override { fit->modifySatellite(i, shownX); }
    void showCalculatedSatellites(int index, int phase, const QMap<double, double>& satellites) override
    {
        PowderPattern* p = patternAt(index);
        if (!p || phase < 0 || std::size_t(phase) >= p->calculatedSatellites.size()) return;
        p->calculatedSatellites[std::size_t(phase)] = satellites;
        // Results for another pattern or phase are stored without redrawing, as the plot shows the
        // current pair.
        if (index == fit->currentPattern && phase == fit->currentPhase) fit->plotSatellites(true);
    }
    bool setPropagationVector(int index, int phase, const Eigen::Vector3d& q, QString* why) override
    {
        PowderPattern* p = patternAt(index);
        // Checked before anything is written, so a refusal leaves the old vector whole.
        if (!p || phase < 0 || std::size_t(phase) >= p->qx.size() || std::size_t(phase) >= p->phases.size()) {
            if (why) *why = QStringLiteral("The pattern or phase the propagation vector was searched for is gone.");
            return false;
        }
        const std::size_t j = std::size_t(phase);
        p->qx[j] = q[0], p->qy[j] = q[1], p->qz[j] = q[2];
        // The shown pattern's panel shows the new q and recalculates from it.
        if (index == fit->currentPattern) {
            fit->setPatternValues(p, nullptr);
            fit->onpatternValueChanged();
        }
        return true;
    }
    void satellitesClosed() override
    {
        // Cleared before the click handler runs, so that nothing it calls can reach the closing
        // window through this pointer.
        fit->satellitesWindow = nullptr;
        if (fit->ui->satelliteSelect->isChecked()) {
            fit->ui->satelliteSelect->setChecked(false);
            // setChecked does not emit clicked, so the handler is called by hand.
            fit->on_satelliteSelect_clicked(false);
        }
    }

private:
    Fit_window* fit;
    PowderPattern* patternAt(int index) const
    {
        const auto& list = fit->session->patterns();
        return index >= 0 && index < int(list.size()) ? list[std::size_t(index)] : nullptr;
    }
};

void Fit_window::openSatellitesWindow()
{
    // At most one window is open: a second request only raises it.
    if (satellitesWindow) {
        satellitesWindow->raise();
        return;
    }
    // The window takes ownership of the host, which keeps a plain pointer back to this fit window
    // and must not outlive it.
    satellitesWindow = new satellites_window(this, std::make_unique<FitSatellites>(this));
    windowplace::keepOnTop(*satellitesWindow);
    satellitesWindow->createTable();
    satellitesWindow->show();
    satellitesWindow->raise();
    satellitesWindow->activateWindow();
}

void Fit_window::closeSatellitesWindow()
{
    // The member is cleared before close(), so a call that comes back here during closing finds
    // null and does nothing. The local QPointer still reaches the window.
    if (QPointer<satellites_window> w = satellitesWindow) {
        satellitesWindow = nullptr;
        w->close();
    }
}
