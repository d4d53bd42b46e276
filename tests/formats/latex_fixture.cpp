/*
 * Builds small phases by hand, with fixed numbers, so that tests need no input file or
 * calculation. One function returns a complete phase, and the other fills only the irreps of a
 * phase it is given, without looking at its sites or group. The two can therefore be used together
 * or apart.
 */
#include "latex_fixture.h"

namespace latex_fixture {
namespace {

AtomInfo* atom(const char* name, double x, double y, double z, double B)
{
    auto* a = new AtomInfo(name, Eigen::Vector3d(x, y, z), 0.945, 0.0, 1.0, B);
    a->name = name;
    return a;
}

} // namespace

std::unique_ptr<MagMode> magnetite()
{
    auto p = std::make_unique<MagMode>();
    p->spaceGroup = QStringLiteral("FD-3M_OC2");
    p->setCell(8.394, 8.394, 8.394, 90, 90, 90);
    p->sites = {atom("FE", 0.125, 0.125, 0.125, 0.3), atom("FE", 0.5, 0.5, 0.5, 0.4), atom("O", 0.2548, 0.2548, 0.2548, 0.5)};
    // 24 FE and 32 O are the content of eight Fe3O4. All sit at the origin, so only names and
    // counts mean anything here.
    for (int i = 0; i < 24; ++i)
        p->cellAtoms.push_back(atom("FE", 0, 0, 0, 0));
    for (int i = 0; i < 32; ++i)
        p->cellAtoms.push_back(atom("O", 0, 0, 0, 0));
    // Indices into sites: the two FE entries, which are given moments next.
    p->magneticSites = {0, 1};
    p->sites[0]->momentReal = Eigen::Vector3d(0, 0, 4.2);
    p->sites[1]->momentReal = Eigen::Vector3d(0, 0, -3.9);
    p->sites[1]->momentImag = Eigen::Vector3d(0.5, 0, 0);
    p->useBeckerCoppens = true;
    p->domainRadius = 1.5;
    p->mosaicSpread = 0.002;
    p->scale = {1.0};
    return p;
}

void smallAnalysis(MagMode& p)
{
    Irreps& ir = p.irreps;
    // Takes (0.25, 0.25, 0.5) to (0.75, 0.75, 0.5) modulo a cell, joining the orbit's two atoms.
    Eigen::Matrix3d r2 = Eigen::Vector3d(-1, -1, 1).asDiagonal();
    ir.littleGroup = {Symmetry_operator(), Symmetry_operator(r2, Eigen::Vector3d::Zero(), 1)};
    ir.multiplicationTable.resize(2, 2);
    ir.multiplicationTable << 0, 1, 1, 0;
    Eigen::MatrixXcd one(1, 1), minus(1, 1);
    one << 1;
    minus << -1;
    ir.irrepMatrices = {{one, one}, {one, minus}};
    AtomInfo a("FE", Eigen::Vector3d(0.25, 0.25, 0.5), 0.945, 0, 1, 0);
    AtomInfo b("FE", Eigen::Vector3d(0.75, 0.75, 0.5), 0.945, 0, 1, 0);
    ir.orbits = {{a, b}};
    ir.orbitOperators = {{Symmetry_operator()}};
    ir.irrepMultiplicities.resize(2, 1);
    ir.irrepMultiplicities << 1, 2;
    using V = Eigen::Vector3cd;
    // Nested by irrep, orbit, atom and vector; the one and two vectors per atom must agree with
    // irrepMultiplicities.
    ir.basisVectors = {{{{V(0, 0, 1)}, {V(0, 0, 1)}}}, {{{V(1, 0, 0), V(0, 1, 0)}, {V(-1, 0, 0), V(0, -1, 0)}}}};
}

} // namespace latex_fixture
