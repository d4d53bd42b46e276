/*
 * Builds a SampleFile in memory with its sections filled in, for tests that write, read and
 * compare sample files. fullModel() drives everything: it sets instrument and element data, builds
 * three phases with the file-local helpers, then adds the data sets, four powder patterns and a
 * stored fit. Later stages depend on earlier ones, because phases two and three start as copies of
 * the phase before and the fit vectors are sized from the finished phases and patterns.
 * firstDifference() stands apart and turns two unequal texts into a short message.
 */
#include "samplefile_fixture.h"

#include "app/document/structure_sites_calc.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace samplefile_fixture {
namespace {

// Returns a heap-allocated atom that the caller must own; here the pointers go straight into a
// phase's sites list. buildSite() is given the model's userDefinedElements, so a user element has
// to be in the map before a site with its label is created.
AtomInfo* site(const SampleFile& m, const char* label, double x, double y, double z, double occ, double B)
{
    auto* s = new AtomInfo("", Eigen::Vector3d(x, y, z), 0, 0, occ, B);
    sitecalc::buildSite(label, Eigen::Vector3d(x, y, z), occ, B, m.userDefinedElements, *s);
    return s;
}

// Starts with each coefficient block at zero and sets just the type names, the plot resolution and
// three angles. Callers then fill in the blocks their expansion type uses. The orbital argument
// matters for orbital expansions; other callers leave it at 2p.
Multipoles model(const char* expansion, const char* orbital = "2p")
{
    Multipoles f(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                 Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(), Multipoles::Vector6d::Zero(),
                 Multipoles::Vector6d::Zero());
    f.expansionType = expansion;
    f.orbitalType = orbital;
    f.plotResolution = 60;
    f.theta = 10.5;
    f.phi = -20.25;
    f.chi = 3;
    return f;
}

// Sizes the per-site and per-magnetic-site arrays, so it must run once the sites list is complete.
// It also overwrites basisVectors and irrepOfComponent, which means that a phase wanting its own
// values there has to set them after this call.
void finishPhase(MagMode& p)
{
    p.magneticSites = samplefile::magneticSiteIndices(p);
    const std::size_t n = p.sites.size();
    p.plotControls.show.assign(n, true);
    p.plotControls.colors.assign(n, RgbaColor(12, 200, 255));
    p.plotControls.atomScale.assign(n, 10);
    p.plotControls.spinScale.assign(n, 1.5);
    // The second site gets settings that differ from the rest, so values stored under the wrong
    // site index show up. A phase with a single site skips this, as index 1 would be out of range.
    if (n > 1) {
        p.plotControls.show[1] = false;
        p.plotControls.colors[1] = RgbaColor(255, 0, 7);
        p.plotControls.atomScale[1] = 25;
    }
    // One entry per magnetic site, not per site: index 0 here is the first entry of magneticSites,
    // which need not be sites[0]. Each matrix starts with no rows and six columns.
    p.basisVectors.assign(p.magneticSites.size(), Eigen::MatrixXd(0, 6));
    p.irrepOfComponent = Eigen::MatrixXi::Zero(Eigen::Index(p.magneticSites.size()), 6);
}

// Appends the same two operators once per irrep, so each list ends up with irreps * 2 entries and
// operator j of irrep i sits at 2 * i + j. Because it appends, a phase copied from another must
// clear the four lists first or the old entries stay in front.
void operators(MagMode& p, int irreps)
{
    p.numberOfIrreps = irreps;
    p.numberOfOperators = 2;
    const Symmetry_operator a(QStringList{"x", "y", "z"}, "xyz"), b(QStringList{"-x", "-y", "z+1/2"}, "xyz");
    const Symmetry_operator u(QStringList{"u", "v", "w"}, "uvw"), v(QStringList{"-u", "-v", "w"}, "uvw");
    for (int i = 0; i < irreps; ++i) {
        p.operatorRotations.insert(p.operatorRotations.end(), {a.rotation, b.rotation});
        p.operatorTranslations.insert(p.operatorTranslations.end(), {a.translation, b.translation});
        p.operatorMomentMatrices.insert(p.operatorMomentMatrices.end(), {u.rotation, v.rotation});
        // The screw twice is the translation c, whose factor exp(2 pi i k.c) the phases of a k = (1/2, 0, 1/4)
        // phase must give: 1/8 or 5/8, one per irrep.
        p.operatorPhases.insert(p.operatorPhases.end(), {0.0, 0.125 + 0.5 * i});
    }
}

// Fills every guide with the same values whatever its type, leaving fullModel() to adjust the
// types that need something else. Both colours start with alpha 100.
GuideToTheEye guide(const char* type)
{
    GuideToTheEye g(type);
    g.position = Eigen::Vector3d(0.25, 0.5, 0.75);
    g.vector1 = Eigen::Vector3d(1, 0, 0);
    g.vector2 = Eigen::Vector3d(0, 1, 0.5);
    g.color1 = RgbaColor(10, 20, 30, 100);
    g.color2 = RgbaColor(40, 50, 60, 100);
    g.number1 = 0.2;
    g.number2 = 0.3;
    g.number3 = 4;
    g.number4 = 0.125;
    return g;
}

} // namespace

// The extraSites argument appends that many oxygen sites to each phase, behind the named ones, so
// the fixed indices used below stay valid for any count. With 0 or a negative number the loops do
// nothing. Positions step by 0.001 along a different axis in each phase: x, then y, then z.
SampleFile fullModel(int extraSites)
{
    SampleFile m;
    m.settings.cstype = "neutron";
    m.settings.p0 = 0.95;
    m.settings.celleff = 0.98;
    m.settings.maxiter = 77;
    m.settings.convcrit = 0.005;
    m.settings.ignoreSCphases = false;
    m.settings.profileRange = 9;
    m.settings.calcPatternExcl = true;
    m.settings.constrainLattice = false;
    m.settings.constrainKvec = true;
    m.settings.axesScale = 1.25;
    m.settings.axesDx = 0.5;
    m.settings.axesFontSize = 19;
    m.settings.aDx = 0.123457;
    m.settings.cDy = -2;
    m.settings.legendScale = 0.75;
    m.settings.legendDy = 1.5;
    m.settings.legendFontSize = 12;
    m.settings.legendLabelDx = -0.5;
    Instrument& in = m.settings.instrument;
    in.name = "D3 Ä";
    in.scattGeom = "normal beam";
    in.x = "+x";
    in.y = "-y";
    in.z = "-z";
    in.chiQuadrant = 1;
    in.blindaction = 2;
    in.LR = -1;
    in.thetasense = 1;
    in.omegasense = -1;
    in.chisense = 1;
    in.phisense = -1;
    in.nusense = 1;
    in.thmin = -5;
    in.thmax = 120;
    in.thzer = 0.12;
    in.ommin = -180;
    in.ommax = 180;
    in.omzer = -0.3;
    in.chmin = -10;
    in.chmax = 95;
    in.phmin = -179.5;
    in.phmax = 179.5;
    in.numin = -5;
    in.numax = 25;
    in.nuzer = 0.05;
    // These three calls take no arguments and can work only from what the instrument already
    // holds, so they follow the axis directions, senses, zeros and limits set above.
    in.setTrans();
    in.setZeros();
    in.setLimits();
    m.wavelength = 0.825;
    m.orientationMatrix << 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, -0.9;
    m.verticalSampleAxis = Eigen::Vector3d(0, 0, 1);
    m.view.cellBoundaries = {{-1, 2, 0, 1, -0.5, 1.5}};
    m.view.rotationMatrix << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    m.view.visibleBox = {{-5, 5, -3, 3}};

    Element user;
    user.element = "FE";
    // 26 + 1/3 has no finite decimal or binary form, so it survives a trip through text unchanged
    // only if enough digits are written. The thirds used for positions and twin matrices further
    // down put the same demand on the writer.
    user.atomicNumber = 26.0 + 1.0 / 3.0;
    user.scatteringLength = {5.3, 2e-5};
    user.absorptionCrossSection = 2.56;
    user.incScatteringCrossSection = 0.4;
    user.magneticFormFactor << 0.3972, 13.2442, 0.6295, 4.9034, -0.0314, 0.3496, 0.0044;
    user.xrayFormFactor << 11.7695, 7.3573, 3.5222, 2.3045, 4.7611, 0.3072, 15.3535, 76.8805, 1.0369;
    user.anomalousDispersion << -1.1, -3.3, -1.0, 0.3, 0.2, 0.5, 0.4, 3.2, 0.9, 0.5;
    // The map key is the label that sites use, FE2X, while the element field holds FE. The entry
    // must exist before the first phase is built, since site() passes this map to buildSite() for
    // every atom.
    m.userDefinedElements["FE2X"] = user;

    // Phase 1: a space group in a setting, basis vectors, stored irreps, multipole and orbital models.
    auto p0 = std::make_unique<MagMode>();
    p0->spaceGroup = "Pnnn_OC2";
    p0->sgTransformation = Symmetry_operator((Eigen::Matrix3d() << 0, 1, 0, -1, 0, 0, 0, 0, 1).finished(),
                                             Eigen::Vector3d(0.25, 0, 0), 1);
    operators(*p0, 2);
    p0->useBasisVectors = true;
    p0->propagationVector = Eigen::Vector3d(0.5, 0, 0.25);
    // The second arm: the magnetic domain below carries k onto it.
    p0->propagationVectorStar = {p0->propagationVector, Eigen::Vector3d(0, 0.5, -0.25)};
    p0->inBrillouinZone = true;
    p0->a = 5.43;
    p0->b = 6.1;
    p0->c = 7.25;
    p0->alpha = 90;
    p0->beta = 100.5;
    p0->gamma = 90;
    p0->sites = {site(m, "O", 1.0 / 3.0, 0.25, 0.125, 1.0, 0.5), site(m, "MFE3", 0, 0.5, 0.25, 0.5, 0.3),
                 site(m, "FE2X", 0.1, 0.2, 0.3, 1, 0.4), site(m, "NOSUCH", 0.4, 0.4, 0.4, 1, 0)};
    for (int i = 0; i < extraSites; ++i)
        p0->sites.push_back(site(m, "O", 0.001 * i, 0.5, 0.5, 1, 0.6));
    // Baniso is symmetric, so each off-diagonal value is given twice, such as 0.002 at (0, 1) and
    // (1, 0). The refine flags further down are mirrored in the same way.
    p0->sites[0]->aniso = true;
    p0->sites[0]->Baniso.edit() << 0.01, 0.002, 0.003, 0.002, 0.02, 0.004, 0.003, 0.004, 0.03;
    p0->sites[1]->momentReal = Eigen::Vector3d(1.5, 0, 2);
    p0->sites[1]->momentImag = Eigen::Vector3d(0, 0.5, 0);
    p0->sites[1]->phase = 0.125;
    Multipoles mp = model("multipole expansion");
    mp.radialType = "Slater-like";
    // Slot 4 is zero in both n and Z and is left unflagged in ZFlags, so one unused entry sits
    // between used ones.
    mp.n << 4, 3, 4, 4, 0, 6;
    mp.Z << 3.5, 3, 4.25, 5, 0, 7;
    mp.Cs(0, 0) = 0.13;
    mp.Cs(1, 0) = -0.13;
    mp.Cs(0, 1) = 0.5;
    mp.Cs(2, 1) = -0.25;
    mp.Cs(3, 2) = 0.75;
    mp.Cs(8, 4) = 0.01;
    // Has to follow the Cs assignments, as it builds from the values present at the time of the
    // call.
    mp.buildfromCs();
    mp.ZFlags << 1, 0, 1, 0, 0, 1;
    mp.CsFlags(0, 0) = 1;
    mp.CsFlags(1, 0) = 1;
    mp.CsFlags(2, 1) = 1;
    // This flag is set on a coefficient whose value was left at zero, so a zero value must not be
    // taken to mean that the parameter is fixed.
    mp.CsFlags(4, 3) = 1;
    p0->sites[1]->multipoles = mp;
    Multipoles d3 = model("orbital expansion", "3d");
    d3.orbitalN << 3, 0;
    d3.orbitalZ << 4.5, 0;
    // The coefficient and phase vectors have seven slots, enough for an f shell. A d shell uses
    // the first five, a p shell three and an sp mix four; the slots behind them stay zero.
    d3.orbitalCoefficients << 0.5, -0.25, 0.13, 0.6, 0.7, 0, 0;
    d3.orbitalPhases << 12.3, 45, -90, 10, 0, 0, 0;
    d3.orbitalCoefficientFlags << 1, 0, 1, 0, 1, 0, 0;
    d3.orbitalPhaseFlags << 0, 1, 0, 1, 0, 0, 0;
    d3.orbitalZFlags << 1, 0;
    p0->sites[2]->multipoles = d3;
    p0->sites[1]->momentRefine << 1, 0, 1, 0, 1, 0, 1;
    p0->sites[0]->positionRefine << 1, 1, 0;
    p0->sites[0]->BanisoRefine(0, 0) = 1;
    p0->sites[0]->BanisoRefine(0, 1) = p0->sites[0]->BanisoRefine(1, 0) = 1;
    p0->sites[2]->BRefine = 1;
    p0->sites[2]->occRefine = 1;
    // All sites are in place by now, and the basis vectors and irrep numbers assigned next would
    // be wiped if this ran after them.
    finishPhase(*p0);
    p0->basisVectors[0] = (Eigen::MatrixXd(2, 6) << 1, 0, 0, 0, 0, 0, 0, 0.5, 0, 0, 0, -0.5).finished();
    // One irrep number per component, alternating between 0 and 1. Both are valid because this
    // phase was given two irreps by operators().
    p0->irrepOfComponent.row(0) << 0, 1, 0, 1, 0, 1;
    // Stored irreps: the second of two is in use, two site entries, a choice beyond the sixth vector.
    p0->irreps.selectedIrreps[0] = false;
    p0->irreps.selectedIrreps[1] = true;
    p0->irreps.basisVectorFlags.resize(2);
    p0->irreps.basisVectorPhases.resize(2);
    // Vectors 0, 2 and 7 are chosen, and their phases below are (1, 0), (0, -1) and (0, 1). Entry
    // 0 of the outer list, for the irrep not in use, stays empty, and so does the second site
    // entry.
    p0->irreps.basisVectorFlags[1] = {{{true, false, true, false, false, false, false, true}}, {{}}};
    p0->irreps.basisVectorPhases[1] = {
        {{{1, 0}, {1, 0}, {0, -1}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {0, 1}}}, {{}}};
    p0->useIrrepsBasisVectors = true;
    p0->plotControls.bonds = Eigen::MatrixXd::Zero(2, plotControls::BondColumnCount);
    // Eigen's comma initializer needs exactly as many values as the row has columns, so both rows
    // list 26 numbers to match BondColumnCount. A change in the column count means extending both
    // rows.
    p0->plotControls.bonds.row(0) << 1, 0, 1.5, 2.25, 3, 255, 0, 0, 0, 255, 0, 128, 0.1, 1, 2, 10, 20, 30, 200,
        0.5, 1, 2, 3, 255, 0.05, 1;
    p0->plotControls.bonds.row(1) << 3, 4, 0, 3, 6, 1, 2, 3, 4, 5, 6, 7, 0.2, 0, 6, 1, 1, 1, 1, 0, 9, 9, 9, 9, 0.1, 0;
    for (const char* type : {"sphere", "arrow", "cylinder", "ellipse", "torus", "spiral", "sine", "hkl plane",
                             "box", "text", "unknown kind"})
        p0->plotControls.guides.push_back(guide(type));
    for (GuideToTheEye& g : p0->plotControls.guides) {
        const QString& t = g.type;
        if (t == QLatin1String("cylinder")) {
            // The position is the midpoint of the two ends: (1, 0, 0) and (0, 1, 0.5) give (0.5,
            // 0.5, 0.25).
            g.position = g.vector1 + (g.vector2 - g.vector1) * 0.5;
            g.color2.alpha = g.color1.alpha;
            g.flag = true;
        }
        if (t == QLatin1String("sphere") || t == QLatin1String("arrow") || t == QLatin1String("torus") ||
            t == QLatin1String("spiral") || t == QLatin1String("sine") || t == QLatin1String("text"))
            g.color1.alpha = g.color2.alpha = 255;
        if (t == QLatin1String("hkl plane")) g.position = Eigen::Vector3d(1, -1, 0);
        if (t == QLatin1String("text")) {
            // The angle brackets, ampersand and quotes must be escaped in XML, and the superscript
            // plus lies outside Latin-1, so this string needs both correct escaping and a Unicode
            // encoding.
            g.text = "Fe³⁺ <moment> & \"spin\"";
            g.font = ",-1,20,5,50,0,0,0,0,0";
        }
        if (t == QLatin1String("box")) {
            g.vector1 = Eigen::Vector3d(0.5, 0.5, 0.5);
            // The box vectors depend on the cell, so the lattice constants have to be set before
            // this loop, and createBox() comes after the vectors it builds on.
            g.calcVectors(p0->a, p0->b, p0->c, p0->alpha, p0->beta, p0->gamma);
            g.createBox();
        }
        // Replaces the guide with a newly constructed one, dropping the values guide() gave it, so
        // that only the type name differs from the constructor's state.
        if (t == QLatin1String("unknown kind")) g = GuideToTheEye("unknown kind");
    }
    // Built directly and not through guide(), so it carries just one colour and its four corner
    // points; everything else keeps the constructor's values.
    GuideToTheEye plane("plane");
    plane.color1 = RgbaColor(1, 2, 3, 40);
    plane.points = {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(1, 1, 0),
                    Eigen::Vector3d(0, 1, 0)};
    p0->plotControls.guides.push_back(plane);
    p0->scale = {1.25, 0.75};
    p0->lambdaHalf = {0.01, 0.02};
    p0->scaleRefine = {1, 0};
    p0->lambdaHalfRefine = {0, 1};
    p0->shelXtype = "isotropic";
    p0->extinctionX = 0.05;
    p0->extinctionTensor << 0.1, 0.2, 0.3, 0.4, 0.5, 0.6;
    p0->extinctionXRefine = 1;
    p0->distribution = "Gaussian";
    p0->domainRadius = 12.5;
    p0->mosaicSpread = 0.002;
    p0->twinTolerance = 0.025;
    p0->twins.push_back(
        Domain((Eigen::Matrix3d() << 1.0 / 3.0, 2.0 / 3.0, 0, -2.0 / 3.0, 1.0 / 3.0, 0, 0, 0, -1).finished(),
               Eigen::Vector3d::Zero()));
    // Index 1 is the twin just pushed, which relies on a new MagMode already holding one twin. The
    // two populations add up to 1.
    p0->twins[0].population = 0.75;
    p0->twins[1].population = 0.25;
    p0->twins[1].refinePopulation = 1;
    // The matrix swaps the first two components and negates the third, taking k = (0.5, 0, 0.25)
    // to (0, 0.5, -0.25). That is entry 1 of propagationVectorStar, the same number as kDomain
    // below.
    Domain d((Eigen::Matrix3d() << 0, 1, 0, 1, 0, 0, 0, 0, -1).finished(), Eigen::Vector3d(1.0 / 6.0, 0, 0.5));
    d.population = 0.4;
    d.timeInversion = true;
    d.chiral = true;
    d.kDomain = 1;
    d.refinePopulation = 1;
    p0->magneticDomains.push_back(d);
    p0->volumeFraction = 0.6;
    p0->volumeFractionRefine = 1;
    // Values fill the matrix row by row, five per face, so the second face is 0, -1, 1, 0.5, 0.
    p0->absorption.faces = (Eigen::MatrixXd(2, 5) << 1, 0, 0, 0.25, 0, 0, -1, 1, 0.5, 0).finished();
    p0->absorption.nx = 12;
    p0->absorption.ny = 14;
    p0->absorption.nz = 16;
    p0->absorption.frameRight = "+x";
    p0->absorption.frameUp = "-z";
    p0->absorption.frameChi = 37.5;
    p0->absorption.xoffset = 0.1;
    p0->absorption.zoffset = -0.2;
    p0->absorption.circleRadius = 3;
    p0->absorption.xoffset_camera = 5;
    p0->absorption.chioffset = 45;
    p0->absorption.zoom = 2;
    p0->absorption.crosshairColor = RgbaColor(255, 0, 0);
    p0->absorption.edgeColor = RgbaColor(0, 255, 0);
    p0->absorption.selectedEdgeColor = RgbaColor(0, 0, 255);
    p0->absorption.planeColor = RgbaColor(10, 10, 10);
    p0->absorption.selectedPlaneColor = RgbaColor(20, 20, 20);
    p0->absorption.bgrColor = RgbaColor(0, 0, 0);
    p0->absorption.planeAlpha = 100;
    p0->absorption.selectedPlaneAlpha = 150;
    p0->absorption.crystalFramesPath = "/data/Müller/frames.dat";
    p0->constraintLinks["position0"] = qMakePair(0, 2);
    p0->constraintLinks["anisotropic B0"] = qMakePair(0, 2);
    p0->constraintLinks["all atomic parameters2"] = qMakePair(1, 0);
    p0->constraintLinks["moment modulus0"] = qMakePair(1, 0);
    p0->constraintLinks["phase1"] = qMakePair(0, 0);
    p0->constraintLinks["twin population1"] = qMakePair(0, 0);
    p0->constraintLinks["domain population1"] = qMakePair(2, 0);

    // Phase 2: local susceptibility tensors (copies the first phase's scale, extinction and shape).
    auto p1 = std::make_unique<MagMode>(*p0);
    // These deletes rely on the copy having its own atoms. If MagMode's copy constructor shared
    // the pointers, the first phase would be left with dangling sites.
    for (AtomInfo* s : p1->sites)
        delete s;
    p1->sites.clear();
    p1->basisVectors.clear();
    p1->irreps = Irreps();
    p1->useBasisVectors = p1->useIrrepsBasisVectors = false;
    p1->plotControls = plotControls();
    p1->constraintLinks.clear();
    // Flags of blocks the file keeps for the first phase only start from nothing in later phases.
    p1->extinctionXRefine = 0;
    p1->extinctionTensorRefine.setZero();
    p1->domainRadiusRefine = p1->mosaicSpreadRefine = 0;
    p1->spaceGroup = "R-3m_RH1";
    p1->sgTransformation = Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1);
    // operators() appends, so without these four clears the first phase's four entries would stay
    // in front of the two that belong to this phase's single irrep.
    p1->operatorRotations.clear();
    p1->operatorTranslations.clear();
    p1->operatorMomentMatrices.clear();
    p1->operatorPhases.clear();
    operators(*p1, 1);
    p1->localSusceptibility = true;
    p1->sphericalCoordinates = true;
    p1->propagationVector = Eigen::Vector3d::Zero();
    p1->propagationVectorStar = {Eigen::Vector3d::Zero()};
    p1->inBrillouinZone = false;
    p1->a = p1->b = p1->c = 4;
    p1->alpha = p1->beta = p1->gamma = 60;
    p1->sites = {site(m, "MFE3", 0, 0, 0, 1, 0.2), site(m, "O", 0.25, 0.25, 0.25, 1, 0.3)};
    for (int i = 0; i < extraSites; ++i)
        p1->sites.push_back(site(m, "O", 0.5, 0.001 * i, 0.5, 1, 0.6));
    p1->sites[0]->localChi.edit() << 1, 0.1, 0.2, 0.1, 2, 0.3, 0.2, 0.3, 3;
    p1->sites[0]->localChiRefine(0, 0) = 1;
    p1->sites[0]->localChiRefine(0, 2) = p1->sites[0]->localChiRefine(2, 0) = 1;
    Multipoles ri = model("sum of radial integrals");
    ri.radialWeights << 0.25, -0.5, 0.13;
    ri.radialWeightFlags << 1, 1, 0;
    p1->sites[0]->multipoles = ri;
    p1->appliedField = Eigen::Vector3d(0, 0, 2.5);
    p1->appliedFieldRefine = 1;
    // Keeps the first twin and drops those behind it. The begin() + 1 form needs a list that is
    // not empty, which holds because the first phase has two twins. The twin that stays keeps its
    // copied population of 0.75.
    p1->twins.erase(p1->twins.begin() + 1, p1->twins.end());
    p1->magneticDomains.erase(p1->magneticDomains.begin() + 1, p1->magneticDomains.end());
    // The three phases have volume fractions of 0.6, 0.3 and 0.1, which add up to 1. The refine
    // flag is not reset, so the later phases inherit it from the first.
    p1->volumeFraction = 0.3;
    finishPhase(*p1);
    p1->irrepOfComponent.row(0) << 0, 0, 0, 0, 0, 0;

    // Phase 3: generated from a magnetic space group; orbital models 2p, 4f, sp and a plain j0 site.
    auto p2 = std::make_unique<MagMode>(*p1);
    for (AtomInfo* s : p2->sites)
        delete s;
    p2->sites.clear();
    p2->spaceGroup = "Pnma";
    p2->useMSG = true;
    p2->localSusceptibility = false;
    p2->sphericalCoordinates = false;
    p2->msgTransformation = Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0.5, 0), 1);
    p2->a = 5.5;
    p2->b = 7.7;
    p2->c = 5.4;
    p2->alpha = p2->beta = p2->gamma = 90;
    // Four sites with the same label, one for each of the models assigned below, so the site index
    // alone tells which model belongs where.
    p2->sites = {site(m, "MFE3", 0, 0, 0, 1, 0.2), site(m, "MFE3", 0.5, 0, 0, 1, 0.2),
                 site(m, "MFE3", 0, 0.5, 0, 1, 0.2), site(m, "MFE3", 0, 0, 0.5, 1, 0.2)};
    for (int i = 0; i < extraSites; ++i)
        p2->sites.push_back(site(m, "O", 0.5, 0.5, 0.001 * i, 1, 0.6));
    Multipoles f4 = model("orbital expansion", "4f");
    f4.orbitalN << 4, 0;
    f4.orbitalZ << 6, 0;
    f4.orbitalCoefficients << 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7;
    f4.orbitalPhases << 1, 2, 3, 4, 5, 6, 0;
    f4.orbitalCoefficientFlags << 0, 0, 0, 0, 0, 0, 1;
    Multipoles sp = model("orbital expansion", "sp");
    // The sp mix fills both slots of orbitalN and orbitalZ, where the other orbital models leave
    // the second at 0. Its Z flag is on the second slot for the same reason.
    sp.orbitalN << 2, 2;
    sp.orbitalZ << 3.25, 2.5;
    sp.orbitalCoefficients << 0.5, 0.5, 0.5, 0.25, 0, 0, 0;
    sp.orbitalPhases << 30, 60, 0, 90, 0, 0, 0;
    sp.orbitalZFlags << 0, 1;
    sp.orbitalCoefficientFlags << 0, 0, 0, 1, 0, 0, 0;
    sp.orbitalPhaseFlags << 0, 0, 0, 1, 0, 0, 0;
    Multipoles p2p = model("orbital expansion", "2p");
    p2p.orbitalN << 2, 0;
    p2p.orbitalZ << 1.5, 0;
    p2p.orbitalCoefficients << 0.7, 0, -0.7, 0, 0, 0, 0;
    p2->sites[0]->multipoles = f4;
    p2->sites[1]->multipoles = sp;
    p2->sites[2]->multipoles = p2p;
    p2->sites[3]->multipoles = model("spherical j0");
    p2->sites[3]->multipoles.edit().plotResolution = 100;
    Multipoles& plain = p2->sites[3]->multipoles.edit();
    // Overrides the angles that model() sets to nonzero values, so this site has all three at
    // zero.
    plain.theta = plain.phi = plain.chi = 0;
    p2->volumeFraction = 0.1;
    p2->appliedFieldRefine = 0;
    finishPhase(*p2);

    // Moving empties the local pointers, so it has to wait until the second and third phases have
    // been copied from their predecessors. The order here fixes the phase numbers.
    m.phases.push_back(std::move(p0));
    m.phases.push_back(std::move(p1));
    m.phases.push_back(std::move(p2));

    // Fit setup.
    m.refineNuclear = true;
    m.purelyMagnetic = false;
    m.refineFlippingRatios = true;
    m.useMultipoles = true;
    m.fitWeight = 40;
    for (int i = 0; i < 3; ++i) {
        SampleDataSet d;
        d.path = QStringLiteral("/data/fli%1.dat").arg(i + 1);
        d.source = "neutron";
        d.wavelength = 0.825;
        d.weight = 1 + i;
        d.polarization = 0.9;
        // Only the first data set gets a UB matrix and only the second a vertical axis. The third
        // keeps the defaults for both.
        if (i == 0) d.UBmatrix << 1, 2, 3, 4, 5, 6, 7, 8, 9;
        if (i == 1) d.verticalAxis = Eigen::Vector3d(0, 1, 0);
        m.fliFiles.push_back(d);
    }
    m.fliFile = m.fliFiles.front().path;
    for (int i = 0; i < 2; ++i) {
        SampleDataSet d;
        d.path = QStringLiteral("/data/int%1.hkl").arg(i + 1);
        d.source = i ? "xray" : "neutron";
        d.wavelength = 1.54;
        d.weight = 0.5;
        d.purelyMagnetic = i == 1;
        m.intFiles.push_back(d);
    }
    m.intFile = m.intFiles.front().path;
    // One list per phase, with an empty one for the second so that the third keeps its position.
    // The suffixes _ph1 and _ph3 count phases from one.
    m.fitConstraints = {{{"Rx_MFE3_ph1", "=", "Ry_MFE3_ph1"}}, {}, {{"x_MFE3_ph3", "=", "0.5"}}};

    // Four patterns, background types 0 to 3.
    for (int t = 0; t < 4; ++t) {
        auto pat = std::make_unique<PowderPattern>(0.0, -1.0, 0.0);
        PowderPattern& p = *pat;
        p.file = QStringLiteral("/data/pattern%1 ü.dat").arg(t);
        p.type = t;
        p.scale = 1.5 + t;
        p.weight = 0.5;
        p.sampleRadius = 0.25;
        p.purelyMagnetic = t == 1;
        p.chiSquare = 2.5;
        p.plotXRange = {5, 120};
        p.plotYRange = {-100, 5000};
        p.source = t == 2 ? "xray" : "neutron";
        p.xrayLambda = t == 2 ? 2 : -1;
        p.lambda = 2.4;
        p.lambda2 = 2.41;
        p.ratio = 0.5;
        p.K = t == 2 ? 1.0 / 3.0 : 0.5;
        p.constantWavelength = t != 3;
        p.twoThetaM = t == 2 || t == 3 ? 90 : 26.58;
        p.delta0 = 0.01;
        p.deltaX = -0.02;
        p.deltaY = 0.03;
        p.patternFlags = {1, 0, 1, 0, 1};
        p.excludedRegions = {PowderPattern::Range(0, 5), PowderPattern::Range(100, 120)};
        p.backgroundType = t;
        p.backgroundX = {10, 50, 90};
        p.backgroundCounts = {100, 120, 90};
        p.backgroundFlags = {1, 0, 1};
        p.origin = 45;
        for (int k = 0; k < 12; ++k)
            p.polyCoefficients(k) = 0.5 * k;
        p.polyCoefficientFlags(0) = 1;
        p.polyCoefficientFlags(11) = 1;
        for (int k = 0; k < 6; ++k) {
            p.debyeCoefficients(k) = k;
            p.debyeRadii(k) = 1 + k;
        }
        p.debyeRadiusFlags(2) = 1;
        p.debyeCoefficientFlags(3) = 1;
        // patternFlags already holds five flags, and the background's flags go behind them. Type 0
        // adds 3, one per background point. The other types add one leading 0 and then 6
        // coefficients, or 12 for type 2; type 3 follows with six pairs of coefficient and radius.
        // The flag on coefficient 11 therefore only gets in for type 2.
        if (t == 0) {
            for (int k = 0; k < 3; ++k)
                p.patternFlags.push_back(p.backgroundFlags[k]);
        } else {
            p.patternFlags.push_back(0);
            for (int k = 0; k < (t == 2 ? 12 : 6); ++k)
                p.patternFlags.push_back(p.polyCoefficientFlags(k));
            if (t == 3)
                for (int k = 0; k < 6; ++k) {
                    p.patternFlags.push_back(p.debyeCoefficientFlags(k));
                    p.patternFlags.push_back(p.debyeRadiusFlags(k));
                }
        }
        if (t == 1) p.patternConstraints["wavelength"] = 0;
        if (t == 1) p.patternConstraints["scale"] = 0;
        for (int j = 0; j < 3; ++j) {
            const bool magnetic = j == 0;
            int n = 0;
            // Each parameter vector gets one value per phase, 0.125 * n + j, with n counting the
            // vectors from 1. The second vector holds 0.25, 1.25 and 2.25. Within a phase no two
            // values are equal at this point, so swapped parameters can be told apart, and eighths
            // are exact in binary.
            for (std::vector<double>* v : p.perPhaseParameters())
                v->push_back(0.125 * (++n) + j);
            // Phases without a magnetic contribution have their magnetic parameters set back to
            // zero. This works on back(), so it must follow the loop that pushed this phase's
            // values.
            if (!magnetic)
                for (std::vector<double>* v : {&p.qx, &p.qy, &p.qz, &p.deltaU, &p.deltaV, &p.deltaW, &p.IgMag,
                                               &p.etaMag, &p.Xmag, &p.Ymag, &p.S1mag, &p.A1mag, &p.A2mag, &p.A3mag,
                                               &p.A4mag, &p.S_Lmag, &p.D_Lmag, &p.P1mag, &p.P2mag})
                    v->back() = 0;
            // The mixing of a pseudo-Voigt, within its box (-1 to 2).
            p.eta.back() = 0.25 * (j + 1);
            if (magnetic) p.etaMag.back() = -0.5;
            p.prefVector.push_back(Eigen::Vector3d(1, 1, 0));
            p.prefVectorMag.push_back(magnetic ? Eigen::Vector3d(0, 1, 1) : Eigen::Vector3d(0, 0, 1));
            p.peakFunction.push_back(2);
            p.peakFunctionMag.push_back(magnetic ? 3 : 0);
            p.prefFunction.push_back(1);
            p.prefFunctionMag.push_back(magnetic ? 1 : 0);
            p.absModel.push_back(j);
            p.nuclearContribution.push_back(true);
            p.magneticContribution.push_back(magnetic);
            p.nuclearContributionType.push_back(j == 2 ? "LeBail" : "Rietveld");
            p.magneticContributionType.push_back("Rietveld");
            p.Rf.push_back(12.35 + j);
            p.Rfmag.push_back(magnetic ? 20.5 : 0.0);
            std::vector<int> flags(45, 0);
            // Every fourth flag is set, which gives 12 for the magnetic phase. The others skip
            // indices 24 to 40 and keep seven: 0, 4, 8, 12, 16, 20 and 44.
            for (int k = 0; k < 45; k += 4)
                if (magnetic || k < 23 || k > 41) flags[std::size_t(k)] = 1;
            p.phaseFlags.push_back(flags);
            QMap<QString, QPair<int, int>> links;
            if (t == 3 && j == 1) {
                links["lattice"] = qMakePair(0, 0);
                links["rise and decay (nuclear)"] = qMakePair(1, 0);
                links["preferred orientation (magnetic)"] = qMakePair(2, 2);
            }
            // Pushed for every phase, mostly as an empty map, so that phaseConstraints keeps one
            // entry per phase.
            p.phaseConstraints.push_back(links);
        }
        p.hasRietveld = true;
        p.hasLeBail = true;
        m.powderPatterns.push_back(std::move(pat));
    }
    // Runs after all phases and patterns have been moved into the model.
    m.linkPatterns();

    // A stored fit over the whole layout, every third parameter refined.
    m.renumberFitParameters();
    long long n = 0;
    for (const auto& p : m.phases)
        n += p->totalParameterCount;
    for (const auto& p : m.powderPatterns)
        n += 45 * 3 + 5 + (p->backgroundType == 0 ? 3 : p->backgroundType == 1 ? 7 : p->backgroundType == 2 ? 13 : 19);
    ErrorPos& f = m.fitResults;
    f.values = Eigen::VectorXd::Zero(n);
    f.errors = Eigen::VectorXd::Zero(n);
    f.refined = Eigen::VectorXi::Zero(n);
    f.caldec();
    {
        // The fit's free parameters are those the model flags (as a fit over this model leaves them).
        SampleFile flagged;
        SampleReadOptions o;
        o.readPatternData = false;
        // Writes the model and reads it back just to obtain the refined flags, with pattern data
        // left out so the result does not depend on the data paths. If parsing fails or the length
        // differs from n, refined stays all zero, and then the errors below stay zero and the
        // covariance has no rows.
        if (parseSampleFile(writeSampleFile(m), "fixture.xml", flagged, o).ok &&
            flagged.fitResults.refined.size() == n)
            f.refined = flagged.fitResults.refined;
    }
    for (long long i = 0; i < n; ++i)
        if (f.refined(i) == 1) f.errors(i) = 0.001 * double(1 + i % 7);
    f.iterations = 12;
    f.chiSquare = 3.5;
    f.reducedChiSquare = 1.25;
    f.Rf = {4.5, 6.75};
    for (const auto& p : m.powderPatterns) {
        f.RfPowder.push_back(p->Rf);
        f.RfmagPowder.push_back(p->Rfmag);
    }
    f.caldec();
    for (int b = 0; b < 3; ++b) {
        // Each batch result is a copy of the main fit, taken before the covariance is filled in,
        // so the matrix built below belongs to the main fit alone. Only refined entries are
        // changed: run 1 gets the value 0.75 and the error 0.02.
        ErrorPos e(f);
        e.fileName = QStringLiteral("/data/batch/run%1.dat").arg(b);
        e.xLabel = "temperature";
        e.fileFormat = b; // 0 is also what a file without the attribute gives
        for (long long i = 0; i < n; ++i)
            if (f.refined(i) == 1) {
                e.values(i) = 0.5 * b + 0.25;
                e.errors(i) = 0.01 * (b + 1);
            }
        m.batchFitResults.push_back(e);
    }
    {
        // The run's covariance of the free parameters: correlated, and as an inverse by LU leaves it only
        // symmetric to rounding.
        std::vector<Eigen::Index> free;
        for (Eigen::Index i = 0; i < n; ++i)
            if (f.refined(i) != 0) free.push_back(i);
        const Eigen::Index k = Eigen::Index(free.size());
        // Rows and columns follow the refined parameters in ascending order, with free[a] giving
        // the full parameter index of row a. The diagonal is the squared error, and the
        // correlation falls off as 0.3 to the distance: neighbours with errors 0.001 and 0.002
        // give 6e-7.
        f.covariance.resize(k, k);
        for (Eigen::Index a = 0; a < k; ++a)
            for (Eigen::Index b = 0; b < k; ++b)
                f.covariance(a, b) = f.errors(free[std::size_t(a)]) * f.errors(free[std::size_t(b)]) *
                                     std::pow(0.3, double(std::abs(a - b)));
        // Texts the damage tests know.
        if (k > 1) {
            f.covariance(0, 0) = 2.5e-07;
            f.covariance(0, 1) = 1.25e-07;
            f.covariance(1, 0) = std::nextafter(1.25e-07, 1.0);
        }
    }
    return m;
}

// Compares line by line and reports the first mismatch with its line number counted from one. When
// all common lines agree, it reports the line counts, and it does so for equal inputs too. A
// trailing newline counts as one more empty line, so "a" against "a\n" gives lengths 1 and 2.
QString firstDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    for (int i = 0; i < std::min(la.size(), lb.size()); ++i)
        if (la[i] != lb[i])
            return QStringLiteral("line %1:\n  %2\n  %3").arg(i + 1).arg(QString(la[i]), QString(lb[i]));
    return QStringLiteral("lengths %1 and %2 lines").arg(la.size()).arg(lb.size());
}

} // namespace samplefile_fixture
