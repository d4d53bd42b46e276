#pragma once

#include "model/absorptioncorrection.h"
#include "model/instrument.h"

#include <Eigen/Dense>
#include <QString>

#include <functional>
#include <memory>

class AppHost;

// What the crystal-faces window needs of the main window: the crystal of the sample (the absorption record
// of the first phase, whatever phase is shown), the orientation matrix, the instrument and the sample count
// of the 3-D views, and the one model operation through which it changes that record.
class FacesHost
{
public:
    virtual ~FacesHost() = default;
    virtual const AbsorptionCorrection& crystal() const = 0;
    virtual Eigen::Matrix3d orientationMatrix() const = 0; // all zero: not set
    virtual Instrument instrument() const = 0;
    virtual int multiSamples() const = 0; // for its view on this renderer (glsamples::viewSamples)
    // Runs `change` on the first phase's record inside the model operation; false with the reason when the
    // model is held (a refinement runs), nothing changed.
    virtual bool changeCrystal(const std::function<void(AbsorptionCorrection&)>& change, QString* why) = 0;
};

// The host over the main window's AppHost (changeModel on phase 0).
std::unique_ptr<FacesHost> facesHostOf(AppHost& app);
