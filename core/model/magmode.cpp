#include "magmode.h"

#include <atomic>
#include <memory>
#include <unordered_map>

unsigned long long MagMode::nextId()
{
    static std::atomic<unsigned long long> last{0};
    return ++last;
}

MagMode::MagMode()
    : sgTransformation(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1), volumeFraction(1.0),
      twinTolerance(0.01), distribution("Lorentzian"), shelXtype("anisotropic"),
      msgTransformation(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1),
      mssgTransformation(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero())
{
    propagationVectorStar.push_back(Eigen::Vector3d::Zero());
    magneticDomains.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    twins.push_back(Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    scale.push_back(1.0);
    lambdaHalf.push_back(0.0);
    scaleRefine.push_back(0);
    lambdaHalfRefine.push_back(0);
}

// A copy carries everything a phase describes, the crystal shape and absorption settings included, so
// that duplicating a phase or accepting a fit keeps them. The fit bookkeeping (parameter names, counts,
// first index and the second constraint table) is rebuilt by whoever lays out the parameters of the copy.
MagMode::MagMode(const MagMode& o)
    : spaceGroup(o.spaceGroup), crystalSystem(o.crystalSystem),
      propagationVectorSystem(o.propagationVectorSystem), centringLetter(o.centringLetter),
      operatorRotations(o.operatorRotations), operatorMomentMatrices(o.operatorMomentMatrices),
      operatorTranslations(o.operatorTranslations), operators(o.operators),
      sgTransformation(o.sgTransformation), operatorPhases(o.operatorPhases),
      volumeFraction(o.volumeFraction), twinTolerance(o.twinTolerance), overallB(o.overallB),
      linearAbsorption(o.linearAbsorption), propagationVector(o.propagationVector),
      appliedField(o.appliedField), propagationVectorStar(o.propagationVectorStar),
      magneticDomains(o.magneticDomains), twins(o.twins), numberOfIrreps(o.numberOfIrreps),
      numberOfOperators(o.numberOfOperators), volumeFractionRefine(o.volumeFractionRefine),
      appliedFieldRefine(o.appliedFieldRefine), irrepOfComponent(o.irrepOfComponent),
      inBrillouinZone(o.inBrillouinZone), useBasisVectors(o.useBasisVectors),
      useIrrepsBasisVectors(o.useIrrepsBasisVectors), useMSG(o.useMSG), useMSSG(o.useMSSG),
      magneticSites(o.magneticSites), basisVectors(o.basisVectors), msgBasisVectors(o.msgBasisVectors),
      scale(o.scale), lambdaHalf(o.lambdaHalf), scaleRefine(o.scaleRefine),
      lambdaHalfRefine(o.lambdaHalfRefine), useBeckerCoppens(o.useBeckerCoppens),
      distribution(o.distribution), shelXtype(o.shelXtype), extinctionX(o.extinctionX),
      extinctionXRefine(o.extinctionXRefine), extinctionTensor(o.extinctionTensor),
      extinctionTensorRefine(o.extinctionTensorRefine), domainRadius(o.domainRadius),
      mosaicSpread(o.mosaicSpread), domainRadiusRefine(o.domainRadiusRefine),
      mosaicSpreadRefine(o.mosaicSpreadRefine), rebuildCell(o.rebuildCell),
      sphericalCoordinates(o.sphericalCoordinates), localSusceptibility(o.localSusceptibility),
      magneticSpaceGroup(o.magneticSpaceGroup), msgTransformation(o.msgTransformation),
      magneticSuperSpaceGroup(o.magneticSuperSpaceGroup), mssgTransformation(o.mssgTransformation), a(o.a),
      b(o.b), c(o.c), alpha(o.alpha), beta(o.beta), gamma(o.gamma), volume(o.volume), aStar(o.aStar),
      bStar(o.bStar), cStar(o.cStar), alphaStar(o.alphaStar), betaStar(o.betaStar), gammaStar(o.gammaStar),
      volumeStar(o.volumeStar), realBasisVectors(o.realBasisVectors),
      reciprocalBasisVectors(o.reciprocalBasisVectors), plotControls(o.plotControls),
      constraintLinks(o.constraintLinks), positionConstraints(o.positionConstraints), absorption(o.absorption)
{
    irreps = o.irreps;
    // Deep copies: the copy never shares an atom object with its source. If an allocation fails the
    // atoms made so far are released before the exception leaves.
    std::unordered_map<const AtomInfo*, AtomInfo*> counterpart;
    auto copyAtom = [&counterpart](const AtomInfo* atom) -> AtomInfo* {
        if (!atom) return nullptr; // a site row still without its record stays one
        // Owned here until the map holds it: the map's own growth may be what fails.
        auto copy = std::make_unique<AtomInfo>(*atom);
        counterpart[atom] = copy.get();
        return copy.release();
    };
    try {
        sites.reserve(o.sites.size());
        for (const AtomInfo* atom : o.sites)
            sites.push_back(copyAtom(atom));
        cellAtoms.reserve(o.cellAtoms.size());
        for (const AtomInfo* atom : o.cellAtoms)
            cellAtoms.push_back(copyAtom(atom));
        magneticCellAtoms.reserve(o.magneticCellAtoms.size());
        for (const auto& list : o.magneticCellAtoms) {
            magneticCellAtoms.emplace_back();
            magneticCellAtoms.back().reserve(list.size());
            for (const AtomInfo* atom : list)
                magneticCellAtoms.back().push_back(copyAtom(atom));
        }
    } catch (...) {
        deleteOwnedAtoms();
        throw;
    }
    // The analysis borrows the phase's atoms; the copied analysis must borrow the copy's atoms, or it
    // would point into the source and dangle once the source is gone.
    auto repoint = [&counterpart](std::vector<AtomInfo*>& borrowed) {
        for (AtomInfo*& atom : borrowed) {
            const auto it = counterpart.find(atom);
            if (it != counterpart.end()) atom = it->second;
        }
    };
    repoint(irreps.sites);
    repoint(irreps.cellAtoms);
}

MagMode::~MagMode()
{
    deleteOwnedAtoms();
}

void MagMode::deleteOwnedAtoms()
{
    for (AtomInfo* atom : sites)
        delete atom;
    sites.clear();
    for (AtomInfo* atom : cellAtoms)
        delete atom;
    cellAtoms.clear();
    for (auto& list : magneticCellAtoms) {
        for (AtomInfo* atom : list)
            delete atom;
        list.clear();
    }
    magneticCellAtoms.clear();
}

std::vector<const Symmetry_operator*> MagMode::activeOperators() const
{
    std::vector<const Symmetry_operator*> list;
    auto collect = [&list](const auto& ops) {
        list.reserve(ops.size());
        for (const auto& op : ops)
            list.push_back(&op);
    };
    if (useMSG)
        collect(magneticSpaceGroup.bnsOperators);
    else if (useMSSG)
        collect(magneticSuperSpaceGroup.basicGroup.bnsOperators);
    else
        collect(operators);
    return list;
}
