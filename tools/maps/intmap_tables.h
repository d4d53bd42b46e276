#pragma once

#include "model/phase_view.h"

#include <Eigen/Dense>
#include <QMap>
#include <QString>
#include <vector>

class MagMode;

// The intensity map's tables, without widgets: integrated intensities of one phase's reflections, kept by
// position. Nuclear intensities sit at integral H, magnetic ones at H + k and H - k of every propagation
// vector k; all are the reflection object's unpolarised totals (summed over domains and twins). The map
// (intmap_render.h) draws peaks only where these tables have entries.
//
// Calling order: a Tables record, addComponent once per component (the first also fills the nuclear
// table), then draw. The tables only grow.
namespace intmap {

// What a long table run reports and asks, as the fit reports to its monitor: progress after every
// position, and whether the person asked the run to stop (polled after every position).
class TableMonitor
{
public:
    virtual ~TableMonitor() = default;
    virtual void progress(int done, int total) = 0;
    virtual bool stopRequested() = 0;
};

// Position texts: integers for the nuclear table ("1 -2 0"), %g of each coordinate for the magnetic ones
// ("1 0 -0.5", "1.33333 0 0"). Lookups and writers use these two functions only.
QString positionKey(int h, int k, int l);
QString positionKey(const Eigen::Vector3d& position);
// The position a key names; false for a text that is not three numbers.
bool keyPosition(const QString& key, Eigen::Vector3d* position);

struct Tables
{
    std::vector<QMap<QString, double>> nuclearMaps;  // at most one table
    std::vector<QMap<QString, double>> magneticMaps; // one per propagation vector per component
    std::vector<Eigen::Vector3d> propagationVectors; // the vector of each magnetic table
};

struct Conditions
{
    QString radiation = QStringLiteral("neutron"); // "neutron" or "xray"
    double wavelength = 1.0;                       // angstrom
};

// Each of h, k, l runs over -indexLimit ... indexLimit.
constexpr int indexLimit = 10;
// Positions one component visits for `phase`: 21^3 per propagation vector.
int componentSteps(const MagMode& phase);

// One component of phase `current` of `phases` alone (the others' volume fractions are 0 for the run and
// restored on every path): appends the phase's propagation vectors and one magnetic table per vector, and
// the nuclear table when there is none yet. A stop request ends the evaluation at once; every table of the
// run is still appended, partly filled, and false is returned. A NaN intensity (a reflection beyond the
// wavelength's reach) is stored as 0. Another phase with fewer propagation vectors counts as k = 0 there;
// its weight is 0 anyway.
bool addComponent(Tables& tables, PhaseView phases, int current, const Conditions& conditions,
                  TableMonitor* monitor = nullptr);

} // namespace intmap
