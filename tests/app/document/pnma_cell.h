#pragma once

// A magnetic Pnma cell worked out by hand for the tests of P1 and supercell: the eight operations of
// Pnma (No. 62, standard setting) written out from the tables' general positions, the orbit of a site
// under them and the moment each image carries, and the check that a list of atoms is such a cell.

#include "model/atominfo.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pnmacell {

struct Operation
{
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
};

inline std::vector<Operation> operations()
{
    const auto op = [](double r1, double r2, double r3, double t1, double t2, double t3) {
        return Operation{Eigen::Matrix3d(Eigen::Vector3d(r1, r2, r3).asDiagonal()), Eigen::Vector3d(t1, t2, t3)};
    };
    return {op(1, 1, 1, 0, 0, 0),         op(-1, -1, 1, 0.5, 0, 0.5), op(-1, 1, -1, 0, 0.5, 0),
            op(1, -1, -1, 0.5, 0.5, 0.5), op(-1, -1, -1, 0, 0, 0),    op(1, 1, -1, 0.5, 0, 0.5),
            op(1, -1, 1, 0, 0.5, 0),      op(-1, 1, 1, 0.5, 0.5, 0.5)};
}

inline double periodicDistance(const Eigen::Vector3d& x, const Eigen::Vector3d& y)
{
    Eigen::Vector3d d = x - y;
    for (int i = 0; i < 3; ++i)
        d[i] -= std::round(d[i]);
    return d.norm();
}

// An atom of the expected cell: where it is and its moment (zero for an atom without one).
struct Atom
{
    std::string label;
    Eigen::Vector3d position;
    Eigen::Vector3d moment;
};

// The images of a site, each position once. A moment turns as det(R) R times the sign of time reversal,
// here det(R): the primed operations (Pn'm'a') are those with an inversion, so the moment part is R.
inline void addOrbit(std::vector<Atom>& out, const std::string& label, const Eigen::Vector3d& x,
                     const Eigen::Vector3d& moment)
{
    for (const Operation& g : operations()) {
        Eigen::Vector3d y = g.R * x + g.t;
        for (int i = 0; i < 3; ++i)
            y[i] -= std::floor(y[i] + 1e-9);
        const bool seen = std::any_of(out.begin(), out.end(), [&](const Atom& a) {
            return a.label == label && periodicDistance(a.position, y) < 1e-6;
        });
        if (!seen) out.push_back({label, y, g.R * moment});
    }
}

// The cell enlarged na x nb x nc times: each atom copied to ((i + x)/na, (k + y)/nb, (l + z)/nc).
inline std::vector<Atom> enlarged(const std::vector<Atom>& cell, int na, int nb, int nc)
{
    std::vector<Atom> out;
    const Eigen::Vector3d n(na, nb, nc);
    for (int i = 0; i < na; ++i)
        for (int k = 0; k < nb; ++k)
            for (int l = 0; l < nc; ++l)
                for (const Atom& a : cell)
                    out.push_back({a.label, (a.position + Eigen::Vector3d(i, k, l)).cwiseQuotient(n), a.moment});
    return out;
}

inline std::vector<Atom> labelled(const std::vector<Atom>& atoms, const std::string& label)
{
    std::vector<Atom> out;
    std::copy_if(atoms.begin(), atoms.end(), std::back_inserter(out), [&](const Atom& a) { return a.label == label; });
    return out;
}

// Each expected atom once among the atoms, and with `moments` its moment (real, to 1e-9).
inline void expectAtoms(const std::vector<Atom>& expected, const std::vector<AtomInfo*>& atoms, bool moments)
{
    EXPECT_EQ(atoms.size(), expected.size());
    for (const Atom& e : expected) {
        SCOPED_TRACE(e.label + " at " + std::to_string(e.position[0]) + " " + std::to_string(e.position[1]) + " " +
                     std::to_string(e.position[2]));
        int found = 0;
        for (const AtomInfo* a : atoms) {
            if (!a || a->label != e.label || periodicDistance(a->position, e.position) > 1e-6) continue;
            ++found;
            if (!moments) continue;
            EXPECT_LT((a->moment.real() - e.moment).norm(), 1e-9) << a->moment.real().transpose();
            EXPECT_LT(a->moment.imag().norm(), 1e-9);
        }
        EXPECT_EQ(found, 1);
    }
}

} // namespace pnmacell
