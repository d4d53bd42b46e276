#pragma once

#include "model/powderpattern.h"

#include <QString>
#include <QWidget>

// The windows whose data a CustomPlotZoom edits. The plot finds its owner as the nearest ancestor widget
// implementing the interface and calls it; it never changes the owner's data itself.

// The fit window, for its powder-pattern plot and its weight triangle.
class PatternPlotOwner
{
public:
    virtual ~PatternPlotOwner() = default;
    // The pattern and phase (0-based) whose background, excluded regions and satellites the plot shows.
    virtual PowderPattern* plottedPattern() = 0;
    virtual int plottedPhase() const = 0;

    virtual void addBgrPoint(double x, double y, int flag, bool replot) = 0;
    virtual void modifyBgrPoint(int i, double x, double y) = 0;
    virtual void reorderBgrPoints() = 0;
    virtual void deleteBgrPoint(int i) = 0;
    virtual void addExclRegion(PowderPattern::Range range, bool replot) = 0;
    virtual void modifyExclRegion(int i, double x, const QString& text) = 0;
    virtual void deleteExclRegion(double x) = 0;
    virtual void addSatellite(double x) = 0;
    virtual void modifySatellite(int i, double x) = 0;
    virtual void removeSatellite(int i) = 0;
    virtual void modifyWeight(double x, double y) = 0;

    // The reflection a single-crystal point (key K, value V) of a graph of `kind` stands for: "(h k l)"
    // with its polarisation sign and propagation-vector index; empty when none matches.
    virtual QString reflectionText(const QString& kind, double K, double V) const = 0;
};

// The pattern editor: picked peaks live in element 0 of the pattern's observed satellites.
class PeakPlotOwner
{
public:
    virtual ~PeakPlotOwner() = default;
    virtual PowderPattern* peakPattern() = 0;
    virtual void addPeak(double x) = 0;
    virtual void modifyPeak(int i, double x) = 0;
    virtual void removePeak(int i) = 0;
};

// The spin-correlation window: a click on a correlation bar adds the bond of that distance (0: none).
class BondPlotOwner
{
public:
    virtual ~BondPlotOwner() = default;
    virtual void addBond(double R) = 0;
};

// The data-reduction window, for the absorption comparison: "(h k l)" of the measurement plotted at
// (K, V) in graph `graph`, with its polarisation sign; empty when none.
class AbsComparePlotOwner
{
public:
    virtual ~AbsComparePlotOwner() = default;
    virtual QString measurementText(int graph, double K, double V) const = 0;
};

// The nearest ancestor of `w` (or `w` itself) that is an `Owner`; null when there is none.
template <class Owner>
Owner* ownerOf(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* o = dynamic_cast<Owner*>(w)) return o;
    return nullptr;
}
