#pragma once

// The magnetisation-density maps without widgets: the Fourier coefficients (calculated from the model,
// observed, observed minus calculated), the plane and its grid, and the synthesis of a cut, a slice or a
// projection. Calling order: calculatedList (once per window), observedList when data are loaded,
// makePlane for the two typed vectors, then synthesise for each map.
//
// Geometry: a plane is two lattice directions u1, u2 (fractional triples, reduced) and the reduced normal
// n = u1 x u2 (Miller indices of the planes). A cut at layer z holds the points r = x u1 + y u2 + z w
// (x, y, z in [0, 1]), w the shortest lattice vector with n . w = 1, so that z = 0 .. 1 steps through
// one spacing of the planes (hkl) = n. The horizontal axis of a map is the longer of u1, u2.

#include <Eigen/Dense>
#include <QString>
#include <array>
#include <complex>
#include <vector>

class MagMode;
class Symmetry_operator;
class Rawdata;

// One Fourier coefficient.
struct DensityReflection
{
    double h = 0, k = 0, l = 0;
    double twoTheta = 0; // degrees at the model's wavelength
    double sigmaFm = 0;
    double gamma = 0; // signed F_M / F_N
    double sigmaGamma = 0;
    std::complex<double> Fm; // magnetic structure factor along the field (core units, 10^-12 cm)
    std::complex<double> Fn; // signed nuclear structure factor
};

// Reports and stops a long loop (the window shows it as a progress dialog). Without one nothing is
// reported and nothing stops.
class DensityProgress
{
public:
    virtual ~DensityProgress() = default;
    // Step `done` of `total`: repaint; true once the user asked to stop.
    virtual bool advance(int done, int total) = 0;
};

namespace magdensity {

// The magnetic scattering length of one Bohr magneton, in the unit of the structure factors.
constexpr double bohrMagnetonLength = 0.2695420113693928;
// Grid points along one map axis at most: a finer bin is refused.
constexpr int maxPoints = 2001;

enum class Geometry { Projection, Cut, Slice };

struct Plane
{
    Eigen::Vector3i first = Eigen::Vector3i(1, 0, 0), second = Eigen::Vector3i(0, 1, 0); // horizontal, vertical
    Eigen::Vector3i normal = Eigen::Vector3i(0, 0, 1);                                    // first x second, reduced
    Eigen::Vector3i out = Eigen::Vector3i(0, 0, 1);                                       // w: normal . w = 1
    Eigen::Vector3d firstCart = Eigen::Vector3d::Zero(), secondCart = Eigen::Vector3d::Zero(),
                    outCart = Eigen::Vector3d::Zero(), normalCart = Eigen::Vector3d::Zero();
    int nFirst = 2, nSecond = 2; // grid points along first and second, both ends included
    bool swapped = false;        // first is the second typed vector (it is the longer one)
    double area() const { return firstCart.cross(secondCart).norm(); }
    // Distance (Angstrom) between the layers z = 0 and z = 1 of a cut.
    double layerSpacing() const;
};

// The vector divided by the greatest common divisor of its components.
Eigen::Vector3i reduced(const Eigen::Vector3i& v);
// The plane of two typed vectors in a cell with Cartesian basis vectors `basis` (a, b, c) and grid spacing
// `bin` (Angstrom); false with the reason for a zero vector, parallel vectors, a bin that is not positive
// or a grid finer than maxPoints. Spacing along an axis is |u|/(n - 1), n = round(|u|/bin) + 1.
bool makePlane(const Eigen::Vector3i& typed1, const Eigen::Vector3i& typed2,
               const std::array<Eigen::Vector3d, 3>& basis, double bin, Plane& plane, QString* why);

// A computed map: nKey x nValue values over the fractions [0, 1] along the plane's first and second axis;
// value(i, j) at key fraction i/(nKey - 1) and value fraction j/(nValue - 1).
struct DensityMap
{
    int nKey = 0, nValue = 0;
    std::vector<double> values; // i * nValue + j
    bool complete = false;      // false: stopped before every cell was computed
    double value(int i, int j) const { return values[std::size_t(i) * std::size_t(nValue) + std::size_t(j)]; }
};

struct MapRequest
{
    Geometry geometry = Geometry::Cut;
    double layer = 0;     // fraction of w (cut and slice)
    double thickness = 0; // fraction of w (slice)
    double bin = 0.1;
    double cellVolume = 0;
};

// Cut: moment (Bohr magnetons) in a voxel bin^3 at each point; slice: in a column of base bin^2 through the
// slice; projection along the lattice direction with the normal's indices: in a column of base bin^2 through
// one period. rho(r) = (1/V) sum F_M exp(-2 pi i H.r): the signed F_M of the core carries exp(+2 pi i H.r_j)
// (an ion at r_j gives F_M(1 0 0) the phase +2 pi x_j), so this is the sign that puts each ion at r_j.
DensityMap synthesise(const std::vector<DensityReflection>& list, const Plane& plane, const MapRequest& request,
                      DensityProgress* progress = nullptr);

// Slice sub-layers: at least one, each about `bin` thick.
int sliceLayers(const Plane& plane, double thickness, double bin);

// A symmetry operation that carries the layers of a plane onto each other: layer z goes to
// normalSign * z + n . t (mod 1), and its map, cell by cell, to the map of that layer times `sign`.
struct LayerOperator
{
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity(); // fractional coordinates: r' = R r + t
    Eigen::Vector3d translation = Eigen::Vector3d::Zero();
    int normalSign = 1;       // n R = normalSign n
    double sign = 1;          // the time reversal of the operation
    bool keepsSlices = false; // R w = normalSign w: the sub-layers of a slice move together
};

// The operations that turn the plane's normal into plus or minus itself (n R = +-n, so planes go onto
// parallel planes) and under which the coefficients go over into each other with the time-reversal sign,
// F(H R^-1) exp(-2 pi i H R^-1 . t) = theta F(H). An operation the list does not obey (one that turns the
// field direction, an incomplete list) is left out: a layer made from another is the summed one.
std::vector<LayerOperator> layerOperators(const std::vector<const Symmetry_operator*>& operators,
                                          const Plane& plane, const std::vector<DensityReflection>& list);
// The layer in [0, 1) onto which the operation carries layer z.
double imageLayer(const LayerOperator& op, const Plane& plane, double z);
// The map of the image layer made from the map of layer z (cut or slice): every cell takes the value of the
// grid point carried onto it. False when some cell is not reached from a grid point (a translation or a
// rotation off the grid) or, for a slice, when its sub-layers would move apart.
bool imageMap(const DensityMap& source, const Plane& plane, double z, Geometry geometry, const LayerOperator& op,
              DensityMap& image);

// What the coefficient lists need of the model.
struct ModelView
{
    const MagMode* phase = nullptr; // the current phase, the only one that contributes
    double wavelength = 0;
    Eigen::Vector3d verticalAxis = Eigen::Vector3d(0, 0, 1);
    bool firstPhaseOnly = true; // the option refinement/ignoreSCphases
};

// List 0: every reflection of the phase within reach of the wavelength that is not forbidden ((0 0 0) is
// always kept), indices as looped (the core is asked for H - round(k) shifted by +k). Empty with the reason
// when the model gives no wavelength or cell; stopped lists are returned partial with *stopped set. The
// planes of h are summed on `threads` threads at once (0: up to four for a phase of thousands of atoms),
// the progress asked after each round of them.
std::vector<DensityReflection> calculatedList(const ModelView& model, DensityProgress* progress, bool* stopped,
                                              QString* why, int threads = 0);
// List 1 (twoTheta <= limit) and list 2 (indices among the observed).
std::vector<DensityReflection> upToTwoTheta(const std::vector<DensityReflection>& list, double limit);
std::vector<DensityReflection> atObservedIndices(const std::vector<DensityReflection>& list,
                                                 const std::vector<DensityReflection>& observed);

// One measured record as the loaders hand it on: indices as in the file, and either a flipping ratio
// (with the beam polarisation) or a signed magnetic structure factor.
struct MeasuredRecord
{
    double h = 0, k = 0, l = 0;
    double value = 0, sigma = 0; // R and sigma(R), or F_M and sigma(F_M)
    double polarisation = 1.0;
    bool flippingRatio = true;
    bool integerShift = false; // .int: H = h - round(k); else H = round(h - k)
};

struct ObservedLists
{
    std::vector<DensityReflection> observed, difference;
    double maxInverseD = 0, maxTwoTheta = 0;
    int dropped = 0; // flipping ratios without a real solution for F_M
};
// Lists 3 and 4 from the records; a ratio whose F_M is not a number is dropped and counted.
ObservedLists observedLists(const std::vector<MeasuredRecord>& records, const ModelView& model,
                            const std::vector<DensityReflection>& calculated);

// Inversion with no translation among the phase's space-group operations.
bool centrosymmetric(const MagMode& phase);

} // namespace magdensity
