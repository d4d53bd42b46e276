#pragma once

#include "model/plane.h"
#include "model/plotcontrols.h"
#include "model/rgbacolor.h"

#include <Eigen/Dense>
#include <QMap>
#include <QString>
#include <QStringList>
#include <complex>
#include <vector>

class AtomInfo;
class GuideToTheEye;
class MagMode;

// The geometry of the structure view's scene builders, free of any widget or GL state: what the nuclear
// and magnetic builders place where, in which colour and with which text. The view's builders turn the
// results into scene objects.
namespace scenebuild {

constexpr double kTwoPiSquared = 19.739208802178716;
// Probability ellipsoids of a trivariate normal: the surface at 50 % holds the quantile of chi^2 with three
// degrees of freedom, 2.36597, so the scale of the root-mean-square ellipsoid is its square root.
constexpr double kEllipsoidScale50 = 1.5382;

// The view's cell and plotted block: Cartesian cell vectors (columns), reciprocal vectors, and the
// fractional bounds of the block, whose centre is the scene origin.
struct BlockFrame
{
    BlockFrame(const Eigen::Vector3d& a, const Eigen::Vector3d& b, const Eigen::Vector3d& c,
               const Eigen::Vector3d& aStar, const Eigen::Vector3d& bStar, const Eigen::Vector3d& cStar,
               const Eigen::Vector3d& lower, const Eigen::Vector3d& upper);
    // The cell of the lattice constants (angles in degrees; a along x, b in the x-y plane) and the block.
    static BlockFrame fromCell(double a, double b, double c, double alpha, double beta, double gamma,
                               const Eigen::Vector3d& lower, const Eigen::Vector3d& upper);

    Eigen::Matrix3d cell; // columns a, b, c
    Eigen::Vector3d aStar, bStar, cStar;
    Eigen::Vector3d lower, upper;
    Eigen::Vector3d centre; // the block centre C

    Eigen::Vector3d cartesian(const Eigen::Vector3d& fractional) const { return cell * fractional; }
    Eigen::Vector3d scene(const Eigen::Vector3d& fractional) const { return cell * fractional - centre; }
    // Components along a/|a|, b/|b|, c/|c| (moments, guide directions) as a Cartesian vector.
    Eigen::Vector3d alongAxes(const Eigen::Vector3d& v) const;
    // Within the block, 1e-6 tolerance on each fractional coordinate.
    bool inside(const Eigen::Vector3d& fractional) const;
    // Cell, reciprocal vectors and bounds are numbers and the cell has a volume.
    bool valid() const;
    // The integer translations t with floor(lower) <= t <= floor(upper) per axis that bring p into the block.
    std::vector<Eigen::Vector3d> copies(const Eigen::Vector3d& p) const;
    // Their number, without making them.
    long long copyCount(const Eigen::Vector3d& p) const;
};

// A cap on the scene objects one build creates. Builders count what a step needs first; a step that does
// not fit is cut at the budget and reported once.
struct Budget
{
    explicit Budget(long long limit) : limit(limit) {}
    // n objects more; false when they do not fit (and a warning for `what` is noted once).
    bool take(long long n, const QString& what);
    // Notes once that `what` was left out, for a caller that drew what fitted and counts the rest.
    void leaveOut(const QString& what);
    long long remaining() const { return limit > used ? limit - used : 0; }
    long long limit;
    long long used = 0;
    QStringList warnings;
};

// Per-site plot options with the defaults of a new site-table row when an array is shorter than the site
// list: shown, atom size 10, spin scale 1, grey.
bool siteShown(const plotControls& pc, int site);
RgbaColor siteColor(const plotControls& pc, int site);
int siteAtomScale(const plotControls& pc, int site);
double siteSpinScale(const plotControls& pc, int site);
Eigen::Vector4d colorFraction(const RgbaColor& c, double alpha);
Eigen::Vector4d colorFraction(const RgbaColor& c); // alpha from the colour itself

// The first character of an element text followed by the rest in lower case (FE gives Fe).
QString capitalised(const std::string& element);
// Display names of the shown sites: the element, numbered in site order when it occurs more than once.
QMap<int, QString> siteNames(const MagMode& phase);

struct LegendEntry
{
    QString name;
    int size = 0;
    RgbaColor color;
    std::vector<Eigen::Vector3d> positions;
};
// One entry per colour group of every element, entries of one split site merged.
std::vector<LegendEntry> legendEntries(const MagMode& phase, double legendScale);

// 4 x n per site: column 0 the site's colour fractions and occupancy, then those of every other site on its
// position (split sites) when `split` is set.
std::vector<Eigen::MatrixXd> colourMatrices(const MagMode& phase, bool split);

// "(x y z)" from the fractions of each coordinate rounded to five decimals.
QString positionText(const Eigen::Vector3d& fractional);
// Nearest multiple of 10^-decimals, halves away from zero.
double roundTo(double x, int decimals);
// General format with six significant digits.
QString number(double x);

// The range of unit-cell atoms of one site in the phase's cellAtoms (begin inclusive, end exclusive), clamped
// to the list; empty when the stored ends are not consistent.
std::pair<int, int> cellAtomRange(const MagMode& phase, int site);
std::pair<int, int> magneticAtomRange(const MagMode& phase, int domain, int magneticOrdinal);

// One copy of a unit-cell atom inside the block.
struct AtomCopy
{
    int site = 0;
    int cellAtom = 0;
    Eigen::Vector3d fractional;
    Eigen::Vector3d scene;
};
// The copies of every shown site's unit-cell atoms that carry a sphere or an ellipsoid, site by site; cut
// at the budget (a sphere and an ellipsoid of an anisotropic atom count one object each).
std::vector<AtomCopy> atomCopies(const MagMode& phase, const BlockFrame& frame, bool spheres, bool ellipsoids,
                                 Budget& budget);

// The thermal ellipsoid of a unit-cell atom: tensor beta / 2 pi^2 in the crystal axes, the rotation that
// generated the atom from its site, the 50 % probability scale.
struct EllipsoidInput
{
    Eigen::Matrix3d T;
    Eigen::Matrix3d R;
    double scale = kEllipsoidScale50;
};
EllipsoidInput thermalEllipsoid(const MagMode& phase, const AtomInfo& site, const AtomInfo& atom);
// The Cartesian displacement tensor the ellipsoid draws: A R T R^T A^T.
Eigen::Matrix3d cartesianTensor(const Eigen::Matrix3d& cell, const EllipsoidInput& e);

// Bonds.
inline int flag(double v) { return static_cast<int>(std::floor(v + 0.5)); }
struct BondColours
{
    Eigen::Vector4d a, b;
    bool split = false;
};
BondColours bondColours(const Eigen::RowVectorXd& rule, const RgbaColor& central, const RgbaColor& connected);
QString bondText(const QString& name1, const Eigen::Vector3d& p1, const QString& name2, const Eigen::Vector3d& p2,
                 double distance);
struct BondDraw
{
    Eigen::Vector3d centre, axis;
    double radius = 0;
    BondColours colours;
    QString text;
};
// The bonds of one rule: one per pair (a pair seen again from an earlier central atom, either way round, is
// skipped), in central and neighbour order.
std::vector<BondDraw> ruleBonds(const MagMode& phase, const Eigen::RowVectorXd& rule,
                                const std::vector<Eigen::Vector4d>& centres,
                                const std::vector<plotControls::PositionList>& neighbours,
                                const QMap<int, QString>& names, const BlockFrame& frame);

// Faces of the coordination polyhedron from the Cartesian offsets of the connected atoms: every triple
// whose plane lies at least minDistance from the centre with no atom beyond it; triples that span no plane
// are skipped and a face found from several triples is listed once. Planes pass through their first
// corner (Plane(normal, point)), normals point away from the centre.
std::vector<Plane> polyhedronFaces(const std::vector<Eigen::Vector3d>& offsets, double minDistance);
struct PolyhedronColours
{
    RgbaColor face, edge;
};
PolyhedronColours polyhedronColours(const Eigen::RowVectorXd& rule, const RgbaColor& central,
                                    const RgbaColor& firstConnected);

// The rows of the bond rules' extra atoms that are copies of a cell atom at p (fractional parts within
// 1e-6), each position once.
std::vector<Eigen::Vector3d> matchingExtraPositions(const Eigen::Vector3d& p,
                                                    const std::vector<plotControls::PositionList>& extra);

// Lattice planes (h k l) through the block, in Cartesian coordinates not shifted by the block centre,
// vertices ordered: the one plane hx + ky + lz = 1, or with `family` every plane hx + ky + lz = j that
// crosses the block (j from the block's corners), at most maxPlanes of them (*capped set when more).
// The polygons of a "plane" or "box" guide in the phase's present cell (Cartesian, the view's frame): the
// guide's own are those of the cell it was read with, which an edit of the cell leaves behind. A "plane"
// without its defining points keeps the polygons it holds; points that lie in no plane give none.
std::vector<Plane> guidePolygons(const GuideToTheEye& guide, const MagMode& phase);

std::vector<Plane> latticePlanes(const BlockFrame& frame, const Eigen::Vector3d& hkl, bool family, int maxPlanes,
                                 bool* capped = nullptr);

// A cylinder guide from S1 to S2: the tube (colour 1 at S1, colour 2 at S2) and a cap of radius r at each
// end in the colour of the tube at that end.
struct EnvelopeDraw
{
    Eigen::Vector3d centre, A, B, u, v;
    Eigen::Vector4d colour;
};
struct CylinderDraw
{
    Eigen::Vector3d centre, axis;
    Eigen::Vector4d colour1, colour2;
    bool split = false;
    EnvelopeDraw caps[2];
};
CylinderDraw cylinderGuide(const Eigen::Vector3d& S1, const Eigen::Vector3d& S2, double r,
                           const Eigen::Vector4d& colour1, const Eigen::Vector4d& colour2, bool gradient);

// Magnetic part.
// The moment of a magnetic site (ordinal h in magneticSites) as real and imaginary parts along the cell
// axes, and whether it sweeps an ellipse (R at 90 +- 1 degrees to I, both non-zero).
struct SiteMoment
{
    Eigen::Vector3d R = Eigen::Vector3d::Zero(), I = Eigen::Vector3d::Zero();
    Eigen::Vector3d Rc = Eigen::Vector3d::Zero(), Ic = Eigen::Vector3d::Zero();
    bool elliptical = false;
};
SiteMoment siteMoment(const MagMode& phase, int h, const BlockFrame& frame);
// The complex moment components c = m exp(2 pi i k.T) of an atom's copy at translation T.
Eigen::Vector3cd momentAt(const Eigen::Vector3cd& m, const Eigen::Vector3d& k, const Eigen::Vector3d& T);
// The arrow head's text: "(Ma Mb Mc),  |M| muB" and, with an imaginary part, the Fourier coefficient.
QString momentDescription(const Eigen::Vector3cd& c, double magnitude);
// The envelope of a copy: extents spinScale R_c and spinScale I_c along the directions of the atom's
// ellipse at this cell.
EnvelopeDraw envelope(const Eigen::Vector3cd& m, double phaseOffset, const Eigen::Vector3d& k,
                      const Eigen::Vector3d& kDomain, const Eigen::Vector3d& T, const SiteMoment& site,
                      double spinScale, const Eigen::Vector3d& P, const BlockFrame& frame);
// The factor by which the 26 multipole coefficients are divided for the density surface (0: no surface).
double multipoleDivisor(const Eigen::VectorXd& coefficients, double spinScale);

} // namespace scenebuild
