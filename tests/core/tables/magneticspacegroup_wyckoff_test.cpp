// Wyckoff positions of the groups without primes, in the table's setting, on origin choice 1 and on
// rhombohedral axes, against the space-group Wyckoff positions of independent sources (cctbx's positions
// named by spglib's per-setting letters, the printed tables'; see data/make_wyckoff_reference.py).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <QFile>
#include <QTextStream>
#include <map>

#include "tables/magneticspacegroups.h"
#include "symmetry/rotmats.h"

namespace {

struct Position
{
    QString letter;
    int multiplicity;
    Eigen::Vector3d offset;
    Eigen::Matrix3d matrix;
};

// Both describe the same set of points, modulo the lattice (centring included): the same span of
// their matrices, and offsets that differ by a span vector plus a lattice vector.
bool samePointSet(const Eigen::Vector3d& o1, const Eigen::Matrix3d& C1, const Eigen::Vector3d& o2,
                  const Eigen::Matrix3d& C2, const std::vector<Eigen::Vector3d>& centring)
{
    Eigen::Matrix<double, 3, 6> both;
    both << C1, C2;
    const Eigen::FullPivLU<Eigen::Matrix3d> lu1(C1), lu2(C2);
    const Eigen::FullPivLU<Eigen::Matrix<double, 3, 6>> lu(both);
    if (lu1.rank() != lu2.rank() || lu.rank() != lu1.rank()) return false;
    const Eigen::JacobiSVD<Eigen::Matrix3d> svd(C1, Eigen::ComputeFullU | Eigen::ComputeFullV);
    for (const Eigen::Vector3d& c : centring)
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                for (int k = -2; k <= 2; ++k) {
                    const Eigen::Vector3d d = o1 - o2 - c - Eigen::Vector3d(i, j, k);
                    const Eigen::Vector3d fit =
                        lu1.rank() == 0 ? Eigen::Vector3d::Zero() : Eigen::Vector3d(C1 * svd.solve(d));
                    if ((d - fit).norm() < 1e-6) return true;
                }
    return false;
}

} // namespace

TEST(MagneticWyckoffPositions, AgreeWithSpaceGroupPositions)
{
    MagneticSpaceGroups t;
    QFile f(QStringLiteral(QUORVEX_TEST_DATA "/wyckoff_reference.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&f);
    std::map<QString, std::vector<Position>> reference;
    std::vector<QString> order;
    while (!in.atEnd()) {
        const QStringList v = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (v.isEmpty()) continue;
        ASSERT_EQ(v.size(), 15);
        Position p;
        p.letter = v[1] == "@" ? QString(QChar(0x03B1)) : v[1]; // the 27th letter, α
        p.multiplicity = v[2].toInt();
        for (int i = 0; i < 3; ++i)
            p.offset[i] = v[3 + i].toInt() / 24.0;
        for (int i = 0; i < 9; ++i)
            p.matrix(i / 3, i % 3) = v[6 + i].toInt() / 24.0;
        if (!reference.count(v[0])) order.push_back(v[0]);
        reference[v[0]].push_back(p);
    }
    ASSERT_EQ(order.size(), 230u + 24u + 7u);
    int positions = 0;
    for (const QString& label : order) {
        const MagneticSpaceGroups::MagneticSpaceGroup g =
            t.getMSG(label, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
        const std::vector<Position>& ref = reference[label];
        ASSERT_EQ(static_cast<size_t>(g.bnsWyckoffPositions.size()), ref.size()) << label.toStdString();
        const QString letter = label.endsWith(QLatin1String("_RH1")) ? QStringLiteral("P") : label.left(1);
        const std::vector<Eigen::Vector3d> centring =
            getCenteringTranslations(letter, Eigen::Matrix3d::Identity());
        for (size_t i = 0; i < ref.size(); ++i) {
            const MagneticSpaceGroups::WyckoffPosition& w = g.bnsWyckoffPositions[int(i)];
            const std::string where = label.toStdString() + " " + ref[i].letter.toStdString();
            EXPECT_EQ(w.letter, ref[i].letter) << where;
            EXPECT_EQ(w.multiplicity, ref[i].multiplicity) << where;
            ASSERT_FALSE(w.offsets.isEmpty()) << where;
            // The listed positions are the whole orbit (modulo centring): the reference position is one.
            bool listed = false;
            for (int k = 0; k < w.offsets.size() && !listed; ++k)
                listed = samePointSet(w.offsets[k], w.positionMatrices[k].transpose(), ref[i].offset,
                                      ref[i].matrix, centring);
            EXPECT_TRUE(listed) << where;
            ++positions;
        }
    }
    EXPECT_EQ(positions, 1990);
}
