/*
 * Checks the HTML text a reflection builds from its calculated values. Each test puts one atom at
 * the origin of a 4 by 4 by 4 cell, where the phase factor is one, so nuclear structure factors
 * can be written down by hand. The calc methods run before the matching output is read, because
 * the strings are formatted from the values they leave in the reflection.
 */
#include "hkl_test_helpers.h"

#include <gtest/gtest.h>

using namespace hkltest;

TEST(HklReports, HeadingsAndNumbers)
{
    auto p = makePhase(4, 4, 4);
    AtomInfo atom("X", Eigen::Vector3d::Zero(), 12.3456, 0.0, 1.0, 0.0);
    addCellAtom(*p, atom);
    p->propagationVectorStar = {Eigen::Vector3d(0.5, 0, 0)};
    p->propagationVector = Eigen::Vector3d(0.5, 0, 0);
    hkl r = reflection(p.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0, 2);
    r.calcFn();
    QString out = r.makeFnOutput();
    // The heading shows the satellite's position, not the index passed in: 1 + 0.5 = 1.5 along the
    // first axis.
    EXPECT_TRUE(out.startsWith(QStringLiteral("<p><b>Calculation for (1.5 0 0)</b></p>")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("<p>F<sub>N</sub> = 0</p>"))); // a satellite has no nuclear part

    auto q = makePhase(4, 4, 4);
    addCellAtom(*q, atom);
    hkl two(1, 0, 0, {p.get(), q.get()}, 0, Eigen::Vector3d(0, 0, 1), 0);
    two.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
    two.calcFn();
    out = two.makeFnOutput();
    EXPECT_TRUE(out.startsWith(QStringLiteral("<p><b>Calculation for (1 0 0)-</b></p>")))
        << out.toStdString();
    // Phases are numbered from one in the order of the list, so q is Phase 2. Its factor 12.3456
    // is rounded only for display.
    EXPECT_TRUE(out.contains(
        QStringLiteral("<p><i>Phase 2</i></p><p>F<sub>N</sub> = 12.35<br>|F<sub>N</sub>| = 12.35</p>")))
        << out.toStdString();
    // The intensity comes from the unrounded factor: 12.3456 squared is 152.41, while the
    // displayed 12.35 squared would give 152.52.
    EXPECT_TRUE(
        out.endsWith(QStringLiteral("I<sub>N</sub> = \u2211|F<sub>N</sub>|<sup>2</sup> = 152.41</p><br>")))
        << out.toStdString();

    auto c = makePhase(4, 4, 4);
    addCellAtom(*c, AtomInfo("X", Eigen::Vector3d::Zero(), -0.004, 0.002, 1.0, 0.0));
    hkl small = reflection(c.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0, 1);
    small.calcFn();
    // A small negative real part keeps its sign when rounded to two decimals, so -0.004 prints as
    // -0.00.
    EXPECT_TRUE(small.makeFnOutput().contains(QStringLiteral("F<sub>N</sub> = -0.00 + i 0.00<br>")));

    // Flipping-ratio and absorption lines.
    // Both intensities zero: no flipping ratio, and the line says so.
    EXPECT_EQ(small.makeFROutput(), QStringLiteral("<p><b><i>Flipping ratio:</i></b></p><p>No scattering at this "
                                                   "reflection in either beam state: no flipping ratio.</p><br>"));
    small.Tbar = 0.5;
    small.mu = 0.2;
    // exp(-0.2 * 0.5) = exp(-0.1) = 0.9048, shown to three decimals.
    EXPECT_EQ(small.makeAbsOutput(),
              QStringLiteral(
                  "<p><b><i>Absorption:</i></b></p><p>Tbar = 0.500<br>exp(-\u03bcTbar) = 0.905</p><br>"));
    // A zero path length drops the whole absorption block, even though mu is still 0.2.
    small.Tbar = 0;
    EXPECT_TRUE(small.makeAbsOutput().isEmpty());
}

TEST(HklReports, MagneticAndFlippingLines)
{
    auto p = makePhase(4, 4, 4);
    AtomInfo atom = elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.0);
    addMagneticAtom(*p, atom, Eigen::Vector3cd(0, 0, 2));
    hkl r = reflection(p.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0);
    r.beamPolarisation = 1.0;
    r.calcFn();
    r.calcFm();
    const double R = r.calcFR();
    const QString m = r.makeFmOutput();
    // The match stops before the third component, whose value is not fixed here. The moment along
    // z is perpendicular to (1 0 0), so the projection onto the scattering plane leaves the zeros
    // in both vectors.
    EXPECT_TRUE(m.startsWith(QStringLiteral("<p><b><i>Magnetic:</i></b></p><p>F<sub>M</sub> = (0.00 0.00 ")))
        << m.toStdString();
    EXPECT_TRUE(m.contains(QStringLiteral("Q<sub>M</sub> = (0.00 0.00 ")));
    EXPECT_TRUE(m.contains(QStringLiteral("I<sub>M</sub> = \u2211|Q<sub>M</sub>|<sup>2</sup> = ")));
    // The expected text is built from the value calcFR returned, so this checks four-decimal
    // formatting and not the ratio itself.
    EXPECT_EQ(r.makeFROutput(), QStringLiteral("<p><b><i>Flipping ratio:</i></b></p><p>R = ") +
                                    QString::asprintf("%5.4f", R) + QStringLiteral("</p><br>"));
    // A nuclear position of a k != 0 phase has no flipping-ratio line.
    p->propagationVectorStar = {Eigen::Vector3d(0.5, 0, 0)};
    p->propagationVector = Eigen::Vector3d(0.5, 0, 0);
    hkl n = reflection(p.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.0, 1);
    n.calcFn();
    n.calcFm();
    n.calcFR();
    EXPECT_TRUE(n.makeFROutput().isEmpty());
    // Unlike the flipping-ratio text, the magnetic block is still printed here, with a plain zero.
    EXPECT_TRUE(n.makeFmOutput().contains(QStringLiteral("<p>F<sub>M</sub> = 0</p>")));
}
