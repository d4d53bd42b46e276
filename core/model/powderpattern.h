#ifndef POWDERPATTERN_H
#define POWDERPATTERN_H

// One measured or simulated powder pattern: data, instrument, background, excluded regions, one block of
// profile and correction parameters per phase, the generated reflections and the calculated curves.
// A plain aggregate: the windows and fit models read and write the members directly; the phases are
// handed out writable only by a writable pattern (phases.writable()).

#include "phase_view.h"

#include <Eigen/Core>
#include <QMap>
#include <QMultiMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cmath>
#include <complex>
#include <functional>
#include <utility>
#include <vector>

class ErrorPos;
class MagMode;
class QRubberBand;

class PowderPattern
{
public:
    // An abscissa or count range (lower, upper). The core carries no plotting library; the plot windows
    // turn it into their own range type.
    struct Range
    {
        double lower = 0.0;
        double upper = 0.0;
        Range() = default;
        Range(double lo, double up) : lower(lo), upper(up) {}
        double size() const { return upper - lower; }
        bool operator==(const Range& o) const { return lower == o.lower && upper == o.upper; }
    };

    class Reflection
    {
    public:
        Reflection() = default;
        Reflection(double h, double k, double l, const Eigen::Vector3d& q, int type, double position,
                   double d, double F2, int phase, const QString& suffix, int multiplicity);
        Reflection(const Reflection&) = default;
        Reflection& operator=(const Reflection&) = default;
        Reflection(Reflection&&) = default;
        Reflection& operator=(Reflection&&) = default;
        ~Reflection() = default;

        double h = 0.0, k = 0.0, l = 0.0;
        double position = 0.0;
        double shift = 0.0;
        double F2 = 0.0;
        double d = 0.0;
        double lorentz = 0.0, absorption = 0.0, prefOrientation = 0.0, extinction = 0.0;
        double fwhm = 0.0;
        double Iobs = 0.0, sigmaIobs = 0.0;
        double F2nuclear = 0.0, F2magnetic = 0.0;
        double volume = 0.0;
        double lambda = 0.0;
        int type = 1;
        int phase = -1;
        int multiplicity = 0;
        int centreIndex = 0;
        int halfWidth = 0;
        QString label;
        QString suffix;
        Eigen::Vector3d q = Eigen::Vector3d::Zero();
    };

    // Peaks (or dips) of a sampled curve by the sign changes of its first difference.
    class PeakFinder
    {
    public:
        PeakFinder() = default;
        explicit PeakFinder(QVector<double> curve);
        QVector<int> findPeaks(int divisor, bool withEnds, int kind);

        static void diff(QVector<double> in, QVector<double>& out);
        static void vectorElementsProduct(QVector<double> a, QVector<double> b, QVector<double>& out);
        static void scalarProduct(double s, QVector<double> in, QVector<double>& out);
        static void signVector(QVector<double> in, QVector<int>& out);
        static void findIndicesLessThan(QVector<double> in, double threshold, QVector<int>& out);
        static void selectElementsFromIndices(QVector<double> in, QVector<int> idx, QVector<double>& out);
        static void selectElementsFromIndices(QVector<int> in, QVector<int> idx, QVector<int>& out);

        QVector<double> curve;
        // A run of equal values counts as falling, so a flat maximum is found at its first sample.
        double flatStep = 1e-12;
    };

    PowderPattern(double xmin, double xmax, double step);
    PowderPattern(QString file, int format);
    PowderPattern(const PowderPattern&) = default;
    PowderPattern(PowderPattern&&) = default;
    PowderPattern& operator=(const PowderPattern&) = default;
    PowderPattern& operator=(PowderPattern&&) = default;
    ~PowderPattern() = default;

    // Phase entries
    void addMode(int n);
    void deleteMode(int n);

    // Reflection lists. Where the pattern's cell of a phase does not keep the metric of its group (a
    // tetragonal cell typed with b != a), an orbit of equivalent indices lies at several positions; each
    // part is then a reflection of its own with its own count, so the multiplicities add up to the
    // distinct indices in range.
    // Every reflection whose peak (with the offsets, drawn over its window) reaches the data is listed,
    // also one whose centre lies just beyond either end.
    void initReflections();
    // The lists made again when what decides which reflections reach the data (cells, vectors,
    // wavelengths, offsets, widths, the range) has changed since they were made; true only when the new
    // lists hold other reflections than the old, which then need calcReflections. Unchanged lists stay
    // as they were, structure factors included.
    bool updateReflections();
    // Whether the peak of a reflection of phase p at `position` (2θ at wavelength wl, or difc·d on a
    // time-of-flight bank; spacing d), shifted by the offsets and drawn over its window, reaches the data.
    bool peakReachesData(int p, double position, double d, double wl, bool magnetic) const;
    // How far phase p's lists reach: the largest Bragg angle at wavelength wl whose peak can still reach
    // the last point, and on a time-of-flight bank the smallest spacing, from dFirst (the first point's).
    double reachedTwoThetaMax(int p, double wl, bool magnetic) const;
    double reachedSpacingMin(int p, double dFirst) const;
    void joinReflections();
    // Whether the pattern's cell of phase p keeps the metric of the phase's group (every rotation maps
    // the cell onto itself, to 1e-9 of its largest length squared); true for a phase without entries.
    bool keepsGroupMetric(int p) const;
    // One line per phase whose cell does not keep its group's metric; empty when all do.
    QString metricNotice() const;

    // Peak shapes (x: distance from the peak, H: full width at half maximum)
    static double Gaussian(double x, double H);
    static double Lorentzian(double x, double H);
    static double modifiedLorentzian(double x, double H);
    static double intermediateLorentzian(double x, double H);
    static double PseudoVoigt(double x, double H, double eta);
    static double tripledPseudoVoigt(double x, double H, double eta, double f1, double f2, double delta);
    static double PearsonVII(double x, double H, double m);
    static double Asymmetry(double z, double twoTheta, double A1, double A2, double A3, double A4);
    double TCHPseudoVoigt(double x, double twoTheta, double HG, double HL, double SL, double DL) const;
    double PseudoVoigtFCJ(double x, double twoTheta, double H, double eta, double SL, double DL) const;
    static std::complex<double> expIntContFract(std::complex<double> z);
    // Im of expIntContFract at up to four points z = re[i] + i·im[i] at once, as the time-of-flight profiles
    // need it (the points near the real axis evaluated side by side).
    static void expIntImag(const double* re, const double* im, int n, double* out);
    // Im of expIntContFract along a row of n points z = re[k] + i·im sharing one imaginary part, as one
    // term of a time-of-flight profile sees them across a reflection.
    static void expIntImagRow(const double* re, double im, int n, double* out);
    // Σ_i w_i·Im expIntContFract(s_i·(re[k] + i·im)) for three lanes (scale[i] = s_i, weight[i] = w_i), as
    // the Ikeda-Carpenter profile's three scaled copies of one argument need it; each value the sum of the
    // lanes' expIntImagRow values to 1e-14 of the sum of their magnitudes.
    static void expIntImagRowScaled(const double* re, double im, const double* scale, const double* weight,
                                    int n, double* out);
    static double PseudoVoigtB2BTOF1(double delta, double H, double eta, double alpha, double beta,
                                     double sigma2, double gamma);
    static double PseudoVoigtIkedaCarpenterTOF(double delta, double H, double eta, double alpha, double beta,
                                               double sigma2, double g, double R);

    // The two lines of a laboratory X-ray anode by its index (xrayLambda: 0 Cu, 1 Mo, 2 Ag, 3 Cr, 4 Fe);
    // false, leaving the arguments alone, for any other index.
    static bool xrayWavelengths(int anode, double& lambda1, double& lambda2);

    // Structure factors and intensity corrections
    void calcReflections();
    double getLorCorr(const Reflection& r, double P) const;
    double getAbsCorr(const Reflection& r, int phase, double P) const;
    double getExtCorr(const Reflection& r, int phase) const;
    double getPrefCorr(const Reflection& r, int phase, const Eigen::Vector3d& n) const;
    void calcMu();
    bool peakIsExcluded(double position) const;

    // Background, observed intensities, R factors
    void calcBackground();
    void calcIobs();
    void calcRfs();

    // Phase fractions and cell volumes with uncertainties from the fit's result record, propagated through
    // its covariance (the errors alone when it has none). The volume returns σ(V), the fraction the value
    // in percent (its σ in *error when given); text is "value(esd)".
    double calcVolError(int p, const ErrorPos& rec, QString& text) const;
    // The same with phase p's six lattice values read from `first` onwards (a later pattern's block).
    double calcVolError(int p, int first, const ErrorPos& rec, QString& text) const;
    double calcPhaseFraction(int p, const ErrorPos& rec, QString& text, double* error = nullptr) const;

    // Pattern files
    int openFileType0();
    int openFileType1();
    int openFileType2();
    int openFileType3();
    int openFileType4();
    int openFileType5();
    int openFileType6();
    int openFileType7();

    // Axis conversion and step analysis
    double convertPoint(double value, QString direction) const;
    Range convertRange(Range range, QString direction) const;
    QVector<double> convertPattern(QVector<double> values, QString direction) const;
    QVector<QVector<double>> convertPatterns(QVector<QVector<double>> values, QString direction) const;
    std::vector<QMultiMap<double, QString>> convertLabels(std::vector<QMultiMap<double, QString>> labels,
                                                          QString direction) const;
    void analyzeStepSize();

    // Calculated pattern
    void calcPattern();

    // Asked by the three long passes as they go (initReflections 0, calcReflections 1, calcPattern 2) with
    // the part of the pass done (0 to 1): true stops the pass where it is, its lists then partial (the
    // phases are restored all the same). Unset: the passes run to their end.
    std::function<bool(int pass, double done)> progress;
    bool stopAsked(int pass, double done) const { return progress && progress(pass, done); }

    // The working background points and excluded regions rebuilt from the stored ones, as the fit and batch
    // windows take a stored pattern: a pattern read from a sample file holds them only in the working lists
    // (an accept keeps both equal), and those then count as its stored ones. The regions end in ascending
    // order of their lower bounds.
    void takeStoredLists();

    // Measured data and background points
    QVector<double> x, y, sigma;
    QVector<double> backgroundX, backgroundCounts;
    QVector<double> storedBackgroundX, storedBackgroundCounts;
    QVector<int> backgroundFlags, storedBackgroundFlags;
    QVector<QVector<double>> xDataSets, countsDataSets, sigmaDataSets;

    // Calculated curves
    std::vector<QVector<double>> phaseCurveX, nuclearCurveX, magneticCurveX;
    std::vector<QVector<double>> phaseCurves, nuclearCurves, magneticCurves;
    QVector<double> calcX, yCalc, backgroundCurveX, backgroundCurve, difference;

    // Least-squares vectors
    Eigen::VectorXd xVec, yVec, sigmaVec;
    Eigen::VectorXd weightedResiduals, yCalcIncluded, sigmaIncluded;
    // Reflections of the last calcPattern whose peak width is no positive number (a squared width of 0 or
    // below, or not a number): they cannot be drawn, and a refinement must not take the values that give them.
    int undefinedWidths = 0;
    QString firstUndefinedWidth; // the label of the first of them, its phase and whether it is magnetic
    int firstUndefinedWidthPhase = 0;
    bool firstUndefinedWidthMagnetic = false;

    // Background model
    Eigen::VectorXd polyCoefficients = Eigen::VectorXd::Zero(12);
    Eigen::VectorXd debyeCoefficients = Eigen::VectorXd::Zero(6);
    Eigen::VectorXd debyeRadii = Eigen::VectorXd::Ones(6);
    Eigen::VectorXi polyCoefficientFlags = Eigen::VectorXi::Zero(12);
    Eigen::VectorXi debyeCoefficientFlags = Eigen::VectorXi::Zero(6);
    Eigen::VectorXi debyeRadiusFlags = Eigen::VectorXi::Zero(6);

    // Scalars
    double lambda = 1.0, lambda2 = 1.0, ratio = 1.0;
    double weight = 1.0, powderWeight = 1.0, scale = 1.0;
    double delta0 = 0.0, deltaX = 0.0, deltaY = 0.0;
    double sampleRadius = 0.0;
    double mu = 0.0, mu2 = 0.0;
    double K = 0.5;
    double twoThetaM = 26.58;
    double origin = 40.0;
    double Tsamp = 0.0, Treg = 0.0, Tset = 0.0;
    double monitor = 0.0;
    double composition = 0.0;
    double stepSize = 0.0;
    double chiSquare = 0.0;

    // Flags
    bool purelyMagnetic = false;
    bool fileError = false;
    QString fileErrorReason; // why the file could not be read, or where it leaves its format; may be empty
    // What a good reading still has to tell the person: where the data ended before the file did, and the
    // points whose sigma is not above 0 (kept as written; the fit refuses them). Empty when nothing.
    QString fileNotice;
    bool constrainLattice = false;
    bool constrainPropagationVector = false;
    bool constantStep = true;
    bool constantWavelength = true;
    bool hasRietveld = true;
    bool hasLeBail = false;

    // Texts
    QString source;
    QString file;
    QString title;

    // Integers
    int type = 0;
    int xrayLambda = -1;
    int peakProfileRange = 15;
    int calcPatternExcluded = 0;
    int backgroundType = 0;
    int stepWindow = 5;
    int plotFirst = 0, plotLast = 0;
    int xAxis = 0;

    // Regions and stretches
    QVector<Range> excludedRegions, storedExcludedRegions;
    QVector<QVector<double>> excludedX, excludedY, excludedSigma;
    QVector<QVector<double>> includedX, includedY, includedSigma;
    QVector<QRubberBand*> excludedRegionBands; // not owned
    Eigen::MatrixXi includedRanges;
    PatternPhases phases; // not owned
    QMap<int, int> stepWindowStart;
    QMap<int, double> stepWindowSize;

    // Reflections, per phase
    std::vector<std::vector<Reflection>> nuclearReflections, magneticReflections, joinedReflections;
    QVector<QVector<double>> nuclearPositions, magneticPositions;
    std::vector<QMultiMap<double, QString>> nuclearLabels, magneticLabels;

    // Per-phase parameters, one value per phase
    std::vector<double> a, b, c, alpha, beta, gamma, qx, qy, qz, Bov, u, v, w, eta, deltaU, deltaV, deltaW,
        etaMag, X, Xmag, Y, Ymag, Ig, IgMag, A1, A2, A3, A4, A1mag, A2mag, A3mag, A4mag, asymmetryLimit, P1,
        P2, P1mag, P2mag, S_L, D_L, S_Lmag, D_Lmag, S1, S1mag, abs1, abs2, ext;

    std::vector<Eigen::Vector3d> prefVector, prefVectorMag;
    std::vector<int> peakFunction, peakFunctionMag, prefFunction, prefFunctionMag, absModel;
    std::vector<bool> nuclearContribution, magneticContribution;
    std::vector<QString> nuclearContributionType, magneticContributionType;

    // Fit bookkeeping
    std::vector<int> patternFlags;
    std::vector<std::vector<int>> phaseFlags;
    std::vector<QMap<int, QString>> phaseParameterLabels;
    QMap<QString, int> patternConstraints;
    std::vector<QMap<QString, QPair<int, int>>> phaseConstraints;
    QMap<int, QString> patternParameterLabels;
    // Display names by position in the fit's parameter vector, written by whoever lays the vector out:
    // the pattern's own parameters, and per phase (phase-list order) the phase's parameters within the
    // pattern. The parameter names of a refinement are looked up here (getParameterName).
    QMap<int, QString> parameterNames;
    std::vector<QMap<int, QString>> phaseParameterNames;

    // Plot ranges and constants
    Range plotXRange, plotYRange, fullXRange, fullYRange;
    Eigen::MatrixXd gaussLegendre;
    std::vector<double> Rf, Rfmag;
    std::vector<QMap<double, double>> observedSatellites, calculatedSatellites;

    // The 46 per-phase parameter vectors in declaration order.
    std::vector<std::vector<double>*> perPhaseParameters();

private:
    // A pseudo-Voigt of fixed width and mixing with its constants folded: l/(x² + b) + g·exp(−c·x²).
    struct PvTerms
    {
        double l = 0.0, b = 0.0, g = 0.0, c = 0.0;
    };
    static PvTerms pvTerms(double H, double eta, double scale = 1.0);
    static double pvAt(const PvTerms& k, double x);

    // Nodes of the axial-divergence convolution of one peak: the shift of each quadrature node from the peak
    // and its weight; they depend on the peak alone, not on the data point.
    struct FcjNodes
    {
        int count = 0;
        std::vector<double> shift, weight;
        double sumWeights = 0.0;
        // How far the weight reaches from the peak towards 2φmin (|2θ − 2φmin|, degrees).
        double tail = 0.0;
        // Set by fcjFold: the nodes ordered by shift (s), each with the pseudo-Voigt terms and its normalised
        // weight folded in (l, g; b and c are common), and the distance beyond which a node's Gaussian term
        // is negligible.
        std::vector<double> s, l, g;
        double b = 0.0, c = 0.0, reach = 0.0;
    };
    // The axial-divergence weight at 2θ as quadrature nodes, enough of them for a pseudo-Voigt of this FWHM.
    void fcjNodes(double twoTheta, double SL, double DL, double fwhm, FcjNodes& out) const;
    static void fcjFold(FcjNodes& nodes, double H, double eta);
    static double fcjSum(const FcjNodes& nodes, double x);

    // A time-of-flight profile (back-to-back or Ikeda-Carpenter) with its per-reflection constants: up to
    // four exponential rates, each giving a Gaussian term w·e^e·erfc(y) with e = (r/2)·(r·σ² − 2D), y = (r·σ²
    // − D) /√(2σ²), D = sign·Δ, and a Lorentzian term v·Im E(m·(c·Δ) + i·im).
    struct TofTerms
    {
        int lanes = 0;
        double rate[4] = {}, sign[4] = {}, weight[4] = {}, lorentzWeight[4] = {};
        double argCoef[4] = {}, argScale[4] = {}, argIm[4] = {};
        double scale = 0.0, eta = 0.0, sigma2 = 0.0, root = 0.0, lorentz = 0.0;
        double absWeights = 0.0; // Σ|w|
        // Lanes 0-2 as argScale[i]·(argCoef[0]·Δ + i·copyIm), one argument scaled (expIntImagRowScaled).
        bool scaledCopies = false;
        double copyIm = 0.0;
    };
    static TofTerms b2bTerms(double H, double eta, double alpha, double beta, double sigma2);
    static TofTerms ikedaCarpenterTerms(double eta, double alpha, double beta, double sigma2, double g,
                                        double R);
    static double tofAt(const TofTerms& t, double delta);
    // tofAt at n points at once (each value equal to tofAt's).
    static void tofRow(const TofTerms& t, const double* delta, int n, double* out);

    // Everything the shape of one reflection needs, computed once per reflection so that the calculated
    // pattern and the intensity partition evaluate exactly the same profile.
    struct PeakShape
    {
        int function = 0;
        double P = 0.0, shift = 0.0, H = 0.0, d = 0.0, theta = 0.0;
        double eta = 0.0, X = 0.0, Y = 0.0, S1 = 0.0, SL = 0.0, DL = 0.0;
        double A1 = 0.0, A2 = 0.0, A3 = 0.0, A4 = 0.0, limit = 0.0;
        double etaT = 0.0, alphaT = 0.0, betaT = 0.0, sigma2 = 0.0, gammaT = 0.0, R = 0.0;
        bool useAsymmetry = false;
        double invTan1 = 0.0, invTan2 = 0.0; // reciprocal asymmetry divisors, 1/tan θ and 1/tan 2θ
        // Per-reflection constants of the chosen shape.
        double mix = 0.0, width = 0.0, delta = 0.0, pearsonNorm = 0.0, pearsonK = 0.0;
        // The drawn peak's own full width at half maximum (the TCH width, else H), which scales its window
        // and the asymmetry's z; and how far the axial-divergence tail reaches beyond the peak (0 without).
        double fwhm = 0.0, tailReach = 0.0;
        PvTerms pv;
        bool useFcj = false;
        FcjNodes fcj;
        TofTerms tof;
    };
    PeakShape peakShape(int phase, const Reflection& r, bool magnetic) const;
    // Shape times asymmetry at distance delta from the peak; shape receives the bare shape value.
    double profileAt(const PeakShape& s, double delta, double& shape) const;

    // How far either side of its centre a peak is drawn: its own width, widened by the axial-divergence
    // tail where there is one.
    double drawnReach(const PeakShape& s) const { return double(peakProfileRange) * s.fwhm + s.tailReach; }
    // The reach over which a peak's points are weighted and drawn: drawnReach, except that a Gaussian, which
    // has fallen to e^-83.9 of its peak at 5.5 FWHM, needs no more than that.
    double weightedReach(const PeakShape& s) const
    {
        const double reach = drawnReach(s);
        return s.function == 0 ? std::min(reach, 5.5 * s.fwhm) : reach;
    }
    // The weight of a point at distance delta inside a window of that reach: 1, falling smoothly (a quintic
    // step, continuous to the second derivative) to 0 over the window's last kWindowTaper of its reach, 0
    // beyond. Points entering or leaving the window as the width changes then carry nothing, so the pattern
    // is smooth in every profile value.
    static constexpr double kWindowTaper = 0.04;
    static double windowWeight(double delta, double reach)
    {
        const double u = std::fabs(delta) / reach;
        if (u <= 1.0 - kWindowTaper) return 1.0;
        if (!(u < 1.0)) return 0.0;
        const double t = (1.0 - u) / kWindowTaper;
        return t * t * t * (10.0 + t * (6.0 * t - 15.0));
    }
    // What the lists of initReflections were made for (reflectionListInputs() at the time).
    std::vector<double> listInputs;
    std::vector<double> reflectionListInputs() const;

public:
    // How much further in 1/d than any peak that reaches the data the candidates of updateReflections
    // reach: the cell, wavelength, offsets, widths and range may move that far before they are made again.
    static constexpr double kListMargin = 0.02;
    // Every reflection of each phase up to `reach` in 1/d (at the cell whose reciprocal metric is
    // `Gstar`), walked as initReflections walks, for the values `fixed` (candidateInputs()).
    struct ListCandidates
    {
        bool valid = false;
        std::vector<double> fixed;
        std::vector<double> reach;
        std::vector<Eigen::Matrix3d> Gstar;
        std::vector<std::vector<Reflection>> nuclear, magnetic;
    };
    ListCandidates candidates;
    // false: updateReflections walks the lists in full at every change (what the margin must agree with).
    bool listFromMargin = true;

private:
    using LeBailValues = std::pair<std::vector<QMap<QString, double>>, std::vector<QMap<QString, double>>>;
    LeBailValues leBailValues() const;
    void restoreLeBailValues(const LeBailValues& kept);
    void clearLists();
    // The wavelengths the lists are walked at (on a time-of-flight bank the one that reaches the least
    // spacing a peak can reach the data from); true when the second one is listed too.
    bool listWavelengths(double& l1, double& l2) const;
    bool wantsMagneticList(int p) const;
    // The largest 1/d of phase p a listed reflection can have at the current values.
    double listReach(int p, double lmin, bool twoWavelengths) const;
    // The lists in full (forCandidates false), or the candidates with the margin.
    void walkReflections(bool forCandidates);
    std::vector<double> candidateInputs() const;
    // Whether no reflection left out of the candidates can reach the data at the current values.
    bool candidatesCover() const;
    // The lists at the current values: the candidates whose peaks reach the data, in the walk's order.
    void listFromCandidates();

    void setDefaults();
    void finishConstruction();
    void fillGaussLegendre();
    // The step window of a position: the index of the point where the centre search starts and the step
    // that counts the half width; false when the position lies in no window.
    bool stepWindowFor(double p, int& first, double& step) const;
    static constexpr double kMaxWindow = 1e9; // largest window index kept (an int with room to spare)

    // Phase-model helpers (cell vectors, volume fraction, fit-record positions).
    Eigen::Vector3d cartesian(int phase, const Eigen::Vector3d& hkl) const;
    double phaseVolumeFraction(int phase) const;
    Eigen::Vector3d phasePropagationVector(int phase) const;
    int latticeRecordIndex(int p) const;
    int scaleRecordIndex() const;
    int volumeFractionRecordIndex(int i) const;
    QString phaseCrystalSystem(int p) const;

    // dV/dx of the six lattice values (lengths in Å, angles per degree). In crystal system `system`, when
    // the lattice ties are on, a value tied to another (b and c to a, the rhombohedral β and γ to α) moves
    // with it unless it was refined itself (`ownRefined`): its derivative joins the leader's.
    static double cellVolume(double a, double b, double c, double alpha, double beta, double gamma);
    static Eigen::Matrix<double, 6, 1> cellVolumeGradient(const QString& system, const double cell[6],
                                                          const bool ownRefined[6], bool tied);
    // dV/dx of phase p's lattice block from `first` on, as a gradient over the whole record.
    Eigen::VectorXd volumeGradient(int p, int first, const ErrorPos& rec) const;
};

#endif
