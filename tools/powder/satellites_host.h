#pragma once

#include <Eigen/Dense>
#include <QMap>
#include <QString>

class PowderPattern;

// What the satellites window needs of the window whose pattern it searches (the fit window, which gives
// it an implementation when it opens it). Patterns are named by their index in that window's list,
// phases by their index in the pattern.
class SatellitesHost
{
public:
    virtual ~SatellitesHost() = default;
    // The pattern and phase the host shows now.
    virtual int currentPattern() const = 0;
    virtual int currentPhase() const = 0;
    // Pattern `index`, null when the host has none of that index.
    virtual const PowderPattern* pattern(int index) const = 0;
    // The user typed a new observed position (displayed axis) for satellite `i` of the shown pattern and
    // phase; the host moves it and reports back through the window's modifySatellite.
    virtual void moveSatellite(int i, double shownX) = 0;
    // The calculated satellites (measured axis → counts) the host draws for the pattern and phase; an
    // empty map clears them.
    virtual void showCalculatedSatellites(int pattern, int phase, const QMap<double, double>& satellites) = 0;
    // The one change the window makes: the propagation vector of the phase in the pattern, shown in the
    // host's pattern panel and recalculated. False, with the reason, when the pattern or phase is gone.
    virtual bool setPropagationVector(int pattern, int phase, const Eigen::Vector3d& q, QString* why) = 0;
    // The window closes: the host leaves satellite selection and forgets the window.
    virtual void satellitesClosed() = 0;
};
