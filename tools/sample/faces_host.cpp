/*
 * Serves the crystal-faces window from the live AppHost: reads fetch the current state at each
 * call, and the single write goes through changeModel.
 */
#include "faces_host.h"

#include "app/app_host.h"
#include "model/magmode.h"
#include "widgets/app_settings.h"
#include "widgets/gl_samples.h"

namespace {

class AppFacesHost : public FacesHost
{
public:
    explicit AppFacesHost(AppHost& app) : app(app) {}

    // Refers into the first phase's own record rather than a copy, and needs a non-empty phase
    // list.
    const AbsorptionCorrection& crystal() const override { return app.phaseList().front()->absorption; }
    Eigen::Matrix3d orientationMatrix() const override { return app.currentOrientation(); }
    Instrument instrument() const override { return app.preferences().instrument; }
    int multiSamples() const override { return glsamples::viewSamples(app.preferences()); }

    bool changeCrystal(const std::function<void(AbsorptionCorrection&)>& change, QString* why) override
    {
        return app.changeModel(
            [&change](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
                change(phases.front()->absorption);
                // Index 0 reports the phase edited just above.
                changed.push_back(0);
                return true;
            },
            why);
    }

private:
    // Not owned; the AppHost must outlive this object.
    AppHost& app;
};

} // namespace

std::unique_ptr<FacesHost> facesHostOf(AppHost& app)
{
    return std::make_unique<AppFacesHost>(app);
}
