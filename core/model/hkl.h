#pragma once

#include "phase_view.h"

#include <Eigen/Core>
#include <QString>
#include <complex>
#include <functional>
#include <type_traits>
#include <vector>

class MagMode;
class AtomInfo;

// One reflection evaluated against a list of phases that it does not own (the phases must outlive it;
// copies share them). Calling order: construct, setdata, optionally calcL2contribution, calcFn (and
// calcFe), calcFm, then calcFR or calcPolar, then the reports.
//
// Per-phase vectors follow the order of `phases`; per-twin inner vectors the phase's twin list. Magnetic
// per-phase matrices have three columns and one row per (twin, magnetic domain), row = twin * domains + d.
// Nothing is reported: impossible geometry gives values that are not numbers.
class hkl
{
public:
    using cd = std::complex<double>;
    using ComplexRows = Eigen::Matrix<cd, Eigen::Dynamic, 3>;
    using Vector7d = Eigen::Matrix<double, 7, 1>;

    // Over phases its owner may change (a refinement's copies): the switches below that regenerate cells
    // or update the absorption work on them, and a refinement writes its values into `writable`.
    hkl(const double& H, const double& K, const double& L, std::vector<MagMode*> phases, int type,
        const Eigen::Vector3d& verticalAxis, int kIndex);
    // Over phases it only reads (the document's view, a list of const pointers): those switches do
    // nothing, the cells are as they are. (A template, so that a braced list of pointers means the
    // constructor above. A pattern's phase list must say which it is: phases.writable() or a PhaseView.)
    template <class Phases, std::enable_if_t<std::is_convertible_v<const Phases&, PhaseView> &&
                                                 !std::is_same_v<Phases, std::vector<MagMode*>> &&
                                                 !std::is_same_v<Phases, PatternPhases>,
                                             int> = 0>
    hkl(const double& H, const double& K, const double& L, const Phases& phases, int type,
        const Eigen::Vector3d& verticalAxis, int kIndex)
        : hkl(H, K, L, PhaseView(phases), type, verticalAxis, kIndex, ReadOnly{})
    {
    }
    struct ReadOnly
    {
    };
    hkl(const double& H, const double& K, const double& L, PhaseView phases, int type,
        const Eigen::Vector3d& verticalAxis, int kIndex, ReadOnly);
    hkl(const hkl&) = default;
    hkl(hkl&&) = default;
    hkl& operator=(const hkl&) = default;
    hkl& operator=(hkl&&) = default;
    ~hkl() = default;

    double h = 0, k = 0, l = 0; // indices in the current phase
    double H = 0, K = 0, L = 0; // indices given to the constructor
    double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0;
    double aStar = 0, bStar = 0, cStar = 0, alphaStar = 0, betaStar = 0, gammaStar = 0;
    double volume = 0;
    double inverseVolume = 0;
    double wavelength = 0;
    double scale = 0;
    double d = 0;
    double theta = 0;
    double polarisation = 1.0;
    double beamPolarisation = 0;
    double Tbar = 0; // mm
    Eigen::VectorXd thetas;
    Eigen::VectorXd thetasHalf;
    Eigen::VectorXd dValues;
    Eigen::VectorXd dValuesHalf;
    Vector7d observation = Vector7d::Zero();
    Eigen::Matrix3d observedMatrix = Eigen::Matrix3d::Zero();
    QString radiation = QStringLiteral("neutron");
    Eigen::Vector3d verticalAxis = Eigen::Vector3d::Zero(); // index coordinates
    Eigen::Vector3d zAxis = Eigen::Vector3d::Zero();
    Eigen::Vector3d yAxis = Eigen::Vector3d::Zero();
    Eigen::Vector3d xAxis = Eigen::Vector3d::Zero();
    Eigen::Vector3d aCart = Eigen::Vector3d::Zero(), bCart = Eigen::Vector3d::Zero(),
                    cCart = Eigen::Vector3d::Zero();
    Eigen::Vector3d aStarCart = Eigen::Vector3d::Zero(), bStarCart = Eigen::Vector3d::Zero(),
                    cStarCart = Eigen::Vector3d::Zero();
    Eigen::Vector3d Pin = Eigen::Vector3d::Zero();
    Eigen::Vector3d Pout = Eigen::Vector3d::Zero();
    bool firstPhaseOnly = false;
    bool firstTwinOnly = false;
    bool atomicDisplacement = false;
    int type = 1; // 0: H - k, 1: H, 2: H + k
    int kIndex = 0;
    std::vector<int> phaseTypes;
    Eigen::Vector3cd FM = Eigen::Vector3cd::Zero();
    Eigen::Vector3cd QM = Eigen::Vector3cd::Zero();
    double magneticIntensity = 0;
    double magneticIntensityHalf = 0;
    std::vector<ComplexRows> QMPerPhase;
    std::vector<ComplexRows> QMPerPhaseHalf;
    std::vector<ComplexRows> FMPerPhase;
    std::vector<ComplexRows> FMPerPhaseHalf;
    Eigen::VectorXd extinctionParameters;
    double schwingerSumF = 0;
    double intensityPlus = 0;
    double intensityMinus = 0;
    double nuclearIntensity = 0;
    double nuclearIntensityHalf = 0;
    double schwingerIntensity = 0;
    double schwingerIntensityHalf = 0;
    std::vector<std::vector<cd>> FN;
    std::vector<std::vector<cd>> FNHalf;
    std::vector<std::vector<cd>> FE;
    std::vector<std::vector<cd>> FEHalf;
    std::vector<Eigen::Vector3d> phaseIndices;
    std::vector<std::vector<cd>> FNRaw;
    std::vector<std::vector<cd>> FNRawHalf;
    std::vector<std::vector<cd>> FERaw;
    std::vector<std::vector<cd>> FERawHalf;
    std::vector<ComplexRows> QMRawPerPhase;
    std::vector<ComplexRows> QMRawPerPhaseHalf;
    std::vector<ComplexRows> FMRawPerPhase;
    std::vector<ComplexRows> FMRawPerPhaseHalf;
    std::vector<const MagMode*> phases; // not owned
    std::vector<MagMode*> writable;     // the same, when made over writable phases; else empty
    // One per phase when set: the volume fractions the sums use instead of the phases' own (to weigh
    // one phase alone without writing the phases).
    std::vector<double> fractions;
    double fractionOf(const MagMode* phase) const;
    bool regenerateMagneticCells = false;
    bool regenerateCells = false;
    bool updateAbsorption = false;
    bool applyAbsorption = false;
    bool magneticOnly = false;
    double weight = 1.0;
    double mu = 0; // 1/mm
    int dataset = 0;
    // Intensity ratio of the half-wavelength neutrons of the last calcL2contribution (0: none). The
    // flipping ratio reads the raw half-wavelength structure factors and weights them by it.
    double halfWavelengthFraction = 0;

    void setdata(Eigen::VectorXd extinctionParameters, double wavelength, double scale, bool firstPhaseOnly,
                 bool firstTwinOnly, bool atomicDisplacement);
    void setCell(int n);
    void latstar();
    double calcDvalue();
    std::vector<Eigen::Vector3d> getxyz() const;

    // Nuclear, X-ray and Schwinger scattering.
    void calcFn();
    void calcFe();
    cd calcxrayff(int n, int i);
    cd calcSignedFn() const;
    double calcExtinctionCorrection(const Eigen::Vector3d& h, double F2) const;

    // Magnetic form factor of magnetic-cell copy `copy` of domain `domain` of phase `phase`; the phase
    // must be current.
    cd calcmagff(int phase, int domain, int copy, const Eigen::Vector3d& q, const QString& model);
    static Eigen::Vector2d getQangles(const Eigen::Vector3d& v);

    // Magnetic structure factors and interaction vectors.
    Eigen::Vector3cd calcFm();
    cd calcSignedFm() const;
    Eigen::Vector3d getDirectVerticalAxis(int phase, int twin) const;

    // One polarisation-matrix element: incident polarisation, analysis direction and analysis efficiency
    // (what calcPolar reads from Pin, Pout and polarisation).
    struct PolarElement
    {
        Eigen::Vector3d Pin = Eigen::Vector3d::Zero();
        Eigen::Vector3d Pout = Eigen::Vector3d::Zero();
        double efficiency = 1.0;
    };
    double calcPolar();
    // calcPolar for `count` elements of this reflection: values[e] is calcPolar with elements[e]. What the
    // elements share (cell, frames, the amplitudes of every term) is gathered once per call, the scattered
    // polarisation once per distinct incident polarisation. Nothing is kept between calls. `intensities`
    // (may be null) receives the scattered intensity each value was divided by.
    void calcPolar(const PolarElement* elements, size_t count, double* values, double* intensities = nullptr);
    // Whether the scattering vector of every phase and twin leaves a polarisation frame
    // (hklformula::polarisationFrame). Where one lies along the vertical axis and its term scatters a
    // magnetic part, calcPolar gives no number (values and intensities not a number); a term without one
    // keeps the polarisation in every frame.
    bool hasPolarisationFrame() const;
    // An intensity at or below this scatters nothing, and a polarisation divided by it is rounding noise:
    // 1e-20 of the square of the largest amplitude the phases' atoms could add up to (every nuclear and
    // magnetic term in phase, no form or displacement factor), so amplitudes that cancel by symmetry fall
    // below it and a weak but real reflection stays far above it. Read from the atoms at each call.
    double noScatteringBelow() const;
    // I+ / I- of the phases with k = 0 at their reflections; 1 when no phase takes part, and NaN when they
    // take part but neither state scatters (intensityPlus and intensityMinus both at or below
    // noScatteringBelow).
    double calcFR();
    // Whether the last calcFR found scattering in one of the two beam states.
    bool scattersInEitherState() const;
    void calcL2contribution(double fraction, bool schwinger);

    QString makeFnOutput() const;
    QString makeFmOutput() const;
    QString makeFROutput() const;
    QString makeAbsOutput() const;

    // The nuclear, X-ray and Schwinger sums keep tables of each phase's cell atoms and check them against
    // the atoms on every reflection, so that a model changed between two reflections is never missed.
    // A caller that evaluates many reflections of one unchanged model (one evaluation of a refinement, a
    // reflection list) may declare it with an object of this class: while it lives on the thread, each
    // table is checked once, on its first use. The cell atoms, their sites and the phases' operations must
    // then not change until it is destroyed. Scopes may nest.
    class SameModel
    {
    public:
        SameModel();
        ~SameModel();
        SameModel(const SameModel&) = delete;
        SameModel& operator=(const SameModel&) = delete;
    };

    // Columns a/|a|, b/|b|, c/|c| of the current phase: cell-axis components to Cartesian.
    Eigen::Matrix3d cellAxisFrame() const;
    // Cartesian vector of index coordinates in the current phase.
    Eigen::Vector3d indexToCartesian(const Eigen::Vector3d& q) const;
};

// Pure formulas shared by the reflection and checked on their own.
namespace hklformula {
using cd = std::complex<double>;

// Cartesian direct and reciprocal basis vectors (as columns) of a cell, in the frame of hkl::latstar.
void cellBasis(double a, double b, double c, double alpha, double beta, double gamma, Eigen::Matrix3d& direct,
               Eigen::Matrix3d& reciprocal);

// Extinction factor y for the parameter vector p (length 1, 6 or 3 selects the model).
double extinction(const Eigen::VectorXd& p, const Eigen::Vector3d& h, double F2, double lambda,
                  double thetaDeg, double volume, double Tbar, bool xray);

// Scattering of the amplitude V = N 1 + M.sigma (M the magnetic interaction vector) for the incident
// density matrix rho = (1 + P.sigma) / 2, M and P in one orthonormal frame: the intensity Tr(V rho V^+)
// and the scattered polarisation times the intensity, Tr(V rho V^+ sigma). These are the Blume-Maleev
// equations (Blume 1963), all terms included: nuclear and magnetic intensity, nuclear-magnetic
// interference 2 Re(N* M).P, the chiral term i P.(M* x M), and the polarisation the sample creates or
// turns. Shared by the polarisation matrix and the flipping ratio.
struct Scattered
{
    double intensity = 0;
    Eigen::Vector3d polarisation = Eigen::Vector3d::Zero(); // P' I
};
Scattered scattering(cd N, const Eigen::Vector3cd& M, const Eigen::Vector3d& P);

// The polarisation frame of a reflection from the Cartesian scattering vector q and vertical axis v: x along
// q, z the part of v perpendicular to q (the vertical itself when q is horizontal), y = z x x. A
// polarimeter holds z vertical with q in the horizontal plane; a reflection out of that plane is taken in
// the frame that keeps x along q and z as near the vertical as it can. False (frame left unset) when q has
// no direction or lies along v, where no such frame exists.
bool polarisationFrame(const Eigen::Vector3d& q, const Eigen::Vector3d& v, Eigen::Vector3d& x,
                       Eigen::Vector3d& y, Eigen::Vector3d& z);

// The incoherent terms of a polarisation-matrix element, summed: amplitudes N + M.sigma with M in the
// polarisation frame whose x axis is the scattering vector (M_x = 0: only M_y and M_z are given), each with
// its weight. Every part of scattering() is linear in P, so the weighted sums of |N|^2, |M_y|^2, |M_z|^2,
// N* M_y, N* M_z and M_y* M_z give I and P'I for any incident P.
struct PolarSums
{
    double nn = 0, yy = 0, zz = 0; // |N|^2, |M_y|^2, |M_z|^2
    double ry = 0, rz = 0, iy = 0, iz = 0; // Re and Im of N* M_y and N* M_z
    double ryz = 0, iyz = 0;               // Re and Im of M_y* M_z
    void add(cd N, cd My, cd Mz, double weight);
    Scattered scattered(const Eigen::Vector3d& P) const;
};

// Flipping-ratio intensities (I+, I-) of one term: a beam polarised to P and -P along the unit field
// direction z (Cartesian, like M), the spin states along z scattering with the intensities of
// scattering(). Each beam state is corrected for extinction at its own intensity, y(I(+P z)) and
// y(I(-P z)), except the magnetic part Mc = |M|^2 cos^2 alpha (alpha between the scattering vector and
// the field), which is corrected at y(Mc) in both states.
Eigen::Vector2d flippingTerm(cd N, const Eigen::Vector3cd& M, const Eigen::Vector3d& z, double P, double Mc,
                             const std::function<double(double)>& extinction);

// Form factor of an atom under a model, with q the indices of the scattering vector, s = sin(theta)/lambda
// and the Cartesian reciprocal basis of the atom's phase. The aspherical models orient their local frame by
// `rotation` (the atom's generating rotation; the one the atom records when null) and set the model's
// harmonic display mode to "amplitude".
cd magneticFormFactor(AtomInfo& atom, const Eigen::Vector3d& q, double s, const Eigen::Vector3d& aStar,
                      const Eigen::Vector3d& bStar, const Eigen::Vector3d& cStar, const QString& model,
                      const Eigen::Matrix3d* rotation = nullptr);

// Rotation of the operation that generated a cell atom from its site: the one the atom records, else the
// operation of the phase that carries the site's position onto the atom's (identity when none does).
// The search serves atoms that record no rotation: cells put together by hand, and the magnetic-cell
// copies of the domains on other arms of the star, which the generation leaves at the identity.
Eigen::Matrix3d generatingRotation(const MagMode& phase, const AtomInfo& site, const AtomInfo& atom);

// A k equivalent to -k: 2k integral within 1e-6 and not forbidden by the lattice centring.
bool isKequivalent(const Eigen::Vector3d& k, const QString& centringLetter);
} // namespace hklformula

// Experimental signed magnetic structure factor from a measured flipping ratio (solving the flipping-ratio
// equation for the magnetic amplitude along the field and keeping the root nearer to the model's).
std::complex<double> getSignedFm(int h, int k, int l, double R, double sigmaR, PhaseView phases,
                                 const Eigen::Vector3d& V, double lambda, double P, std::complex<double>& FN,
                                 double& ratio, double& error);
