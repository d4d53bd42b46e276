// Reflection lists of oblique, hexagonal and orthorhombic cells against gemmi's reflection families
// (data/make_powder_reflection_sets.py): constant-wavelength neutrons, X-rays and time of flight, every
// family down to the pattern's own smallest d, each once and with its number of indices.

#include "model/magmode.h"
#include "powder_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct ReferencePattern
{
    QStringList head;                             // name group a b c alpha beta gamma mode numbers...
    std::vector<std::pair<double, int>> families; // d, multiplicity; d descending
};

std::vector<ReferencePattern> readSets()
{
    std::vector<ReferencePattern> sets;
    QFile file(QStringLiteral(QUORVEX_TEST_DATA "/powder_reflection_sets.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return sets;
    QTextStream in(&file);
    int left = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith('#') || line.isEmpty()) continue;
        const QStringList f = line.split(' ');
        if (f[0] == QLatin1String("pattern")) {
            if (left != 0) return {};
            sets.push_back({f.mid(1, f.size() - 2), {}});
            left = f.last().toInt();
        } else {
            if (f.size() != 2 || left <= 0) return {};
            sets.back().families.emplace_back(f[0].toDouble(), f[1].toInt());
            --left;
        }
    }
    return left == 0 ? sets : std::vector<ReferencePattern>{};
}

} // namespace

TEST(PowderReflections, FamiliesOfObliqueAndHexagonalCellsAgainstGemmi)
{
    const std::vector<ReferencePattern> sets = readSets();
    ASSERT_EQ(sets.size(), 6u) << "reference file missing or damaged";
    for (const ReferencePattern& ref : sets) {
        const QStringList& h = ref.head;
        SCOPED_TRACE(h[0].toStdString());
        const bool tof = h[8] == QLatin1String("tof");
        auto num = [&h](int i) { return h[i].toDouble(); };

        auto phase = std::make_unique<MagMode>();
        SpaceGroupSymbols sg;
        ASSERT_FALSE(sg.getGenerators(h[1]).isEmpty());
        phase->spaceGroup = h[1];
        phase->operators = sg.operators;
        phase->setCenteringLabel();
        phase->setCell(num(2), num(3), num(4), num(5), num(6), num(7));

        PowderPattern p(num(11), num(12), num(13));
        ASSERT_FALSE(p.fileError);
        if (tof) {
            p.source = "neutron";
            p.constantWavelength = false;
            p.twoThetaM = num(9);
            p.deltaX = num(10);
        } else {
            p.source = h[9];
            p.constantWavelength = true;
            p.lambda = p.lambda2 = num(10);
            p.xrayLambda = 0; // Cu: its K-alpha1 is the reference wavelength
        }
        p.ratio = 0.0;
        appendPhaseEntry(p, 0);
        p.a[0] = num(2);
        p.b[0] = num(3);
        p.c[0] = num(4);
        p.alpha[0] = num(5);
        p.beta[0] = num(6);
        p.gamma[0] = num(7);
        p.phases = {phase.get()};
        p.initReflections();
        ASSERT_EQ(p.nuclearReflections.size(), 1u);

        std::vector<std::pair<double, int>> ours;
        for (const PowderPattern::Reflection& r : p.nuclearReflections[0])
            ours.emplace_back(r.d, r.multiplicity);
        std::sort(ours.begin(), ours.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        EXPECT_EQ(ours.size(), ref.families.size());
        // Families of equal d (hexagonal (h k l) and (k h l)) may come in either order: compare in runs.
        std::size_t mismatches = 0;
        const std::size_t n = std::min(ours.size(), ref.families.size());
        for (std::size_t i = 0; i < n; ++i) {
            const double d = ref.families[i].first;
            if (std::abs(ours[i].first - d) > 1e-7 * d) {
                if (++mismatches <= 3)
                    ADD_FAILURE() << "family " << i << ": d " << ours[i].first << " against " << d;
                continue;
            }
            int refCount = 0, ourCount = 0, refSum = 0, ourSum = 0;
            for (std::size_t j = i; j < n && std::abs(ref.families[j].first - d) < 1e-7 * d; ++j) {
                ++refCount;
                refSum += ref.families[j].second;
            }
            for (std::size_t j = i; j < n && std::abs(ours[j].first - d) < 1e-7 * d; ++j) {
                ++ourCount;
                ourSum += ours[j].second;
            }
            if ((refCount != ourCount || refSum != ourSum) && ++mismatches <= 3)
                ADD_FAILURE() << "families at d " << d << ": " << ourCount << " of " << ourSum
                              << " indices against " << refCount << " of " << refSum;
            i += std::size_t(std::max(refCount, 1) - 1);
        }
        EXPECT_EQ(mismatches, 0u);
    }
}
