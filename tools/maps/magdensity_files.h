#pragma once

// The magnetisation-density window's files without widgets: the structure-factor lists (.msf magnetic,
// .sf nuclear, .mng the ratio F_M/F_N; one record "h k l value sigma" per line, an optional first line
// holding "TITLE", comment lines starting with "!" or "#"), the two-dimensional map grid (.dat) and the
// volumetric grid (.grd). Readers refuse a file at its first bad line, naming it; writers return the
// bytes, which the window saves through a temporary file.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace magdensityfiles {

struct FactorRecord
{
    double h = 0, k = 0, l = 0, value = 0, sigma = 0;
};

struct FactorRead
{
    bool ok = false;
    QString message; // "line 12: ..." when refused
    std::vector<FactorRecord> records;
};

// Every record of a structure-factor list; refused for a line with fewer than five fields, a field that
// is not a finite number, indices that are not whole numbers, an uncertainty below 0, or a file without
// any record.
FactorRead readFactors(const QByteArray& bytes);

// One line "%4i%4i%4i%14.4f%14.4f" per record.
QByteArray writeFactors(const std::vector<FactorRecord>& records);

// A map grid: values(i, j) over nKey x nValue points at the fractions i/(nKey - 1), j/(nValue - 1).
struct Grid2d
{
    int nKey = 0, nValue = 0;
    std::function<double(int, int)> value;
};
// Header line, the line of key fractions, then one line per value fraction with its values; values as
// "%.6g" (a cut of 0.1 A voxels holds values of 10^-3 Bohr magnetons and less).
QByteArray writeMap(const QString& header, const Grid2d& grid);

struct MapRead
{
    bool ok = false;
    QString message;
    QString header;
    std::vector<double> keys, values; // values[j * keys.size() + i]
    std::vector<double> rows;         // value fractions
};
MapRead readMap(const QByteArray& bytes);

// The volumetric grid: the cell, then for each of `layers` layers along a the points along b (middle)
// and c (innermost), six values a line, each run along c on lines of its own.
struct VolumeHeader
{
    double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0;
    int layers = 0, nb = 0, nc = 0;
};
// `layer(z)` gives the values of layer z as nb runs of nc values (b outer); false, with the reason, stops
// the export (no layer is ever left out).
QByteArray writeVolume(const VolumeHeader& header,
                       const std::function<bool(int z, std::vector<double>& values, QString* why)>& layer,
                       bool* ok, QString* why);

struct VolumeRead
{
    bool ok = false;
    QString message;
    VolumeHeader header;
    std::vector<double> values; // layer-major, then b, then c
};
VolumeRead readVolume(const QByteArray& bytes);

} // namespace magdensityfiles
