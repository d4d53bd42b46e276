// Whether calculated peaks sit where the observed ones are: patterns of Gaussian peaks written out here, the
// calculated ones moved by a zero shift, by a change of the spacings or not at all, with counting noise.
#include "model/powderpattern_match.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

constexpr double kPi = 3.141592653589793, kDeg = kPi / 180;

double gaussian(double x, double at, double fwhm)
{
    const double s = fwhm / std::sqrt(8 * std::log(2.0));
    return std::exp(-0.5 * (x - at) * (x - at) / (s * s)) / (s * std::sqrt(2 * kPi));
}

struct Peak
{
    double at, area;
};

// Peaks of a cubic cell of edge 4.12 at 1.5 Å (2θ) or on a bank of difc 5000 (time of flight), FWHM 0.25° or
// 0.2 % of the time; the calculated peaks sit at moved(x) with areas times gain(x), the observed ones at x.
struct Case
{
    const char* name;
    bool tof;
    double (*moved)(double);
    double (*gain)(double);
    bool off;
    double widths; // the offset the check should find, in FWHM (when off)
};

powdermatch::PeakOffset check(const Case& c, unsigned seed)
{
    PowderPattern p = c.tof ? PowderPattern(3000.0, 12000.0, 2.0) : PowderPattern(20.0, 120.0, 0.02);
    p.constantWavelength = !c.tof;
    std::vector<PowderPattern::Reflection> list;
    std::vector<Peak> peaks;
    for (int h = 0; h <= 6; ++h)
        for (int k = 0; k <= h; ++k)
            for (int l = 0; l <= k; ++l) {
                if (h + k + l == 0) continue;
                const double d = 4.12 / std::sqrt(double(h * h + k * k + l * l));
                double at;
                if (c.tof) {
                    at = 5000 * d;
                } else {
                    if (1.5 / (2 * d) >= 1) continue;
                    at = 2 * std::asin(1.5 / (2 * d)) / kDeg;
                }
                if (at < p.x.first() || at > p.x.last()) continue;
                PowderPattern::Reflection r;
                r.h = h, r.k = k, r.l = l, r.d = d;
                r.position = c.moved(at);
                r.fwhm = c.tof ? 0.002 * at : 0.25;
                list.push_back(r);
                peaks.push_back({at, 2000.0 * (1 + (h + 2 * k + 3 * l) % 5)});
            }
    p.nuclearReflections = {list};
    std::mt19937 gen(seed);
    const int N = p.x.size();
    p.y.resize(N);
    p.yCalc.resize(N);
    p.sigma.resize(N);
    p.backgroundCurve.fill(100.0, N);
    for (int i = 0; i < N; ++i) {
        double obs = 100.0, calc = 100.0;
        for (std::size_t j = 0; j < peaks.size(); ++j) {
            const double fwhm = list[j].fwhm;
            obs += peaks[j].area * gaussian(p.x[i], peaks[j].at, fwhm);
            calc += peaks[j].area * c.gain(peaks[j].at) * gaussian(p.x[i], list[j].position, fwhm);
        }
        p.sigma[i] = std::sqrt(obs);
        p.y[i] = obs + std::normal_distribution<double>(0, p.sigma[i])(gen);
        p.yCalc[i] = calc;
    }
    return powdermatch::peakOffset(p);
}

} // namespace

TEST(PeakOffset, CalculatedPeaksOffTheObservedOnesAreFoundAndOnesInPlaceAreNot)
{
    const Case cases[] = {
        {"in place", false, [](double x) { return x; }, [](double) { return 1.0; }, false, 0},
        {"half a width off", false, [](double x) { return x + 0.125; }, [](double) { return 1.0; }, false, 0},
        {"in place, intensities growing 50-fold along the pattern", false, [](double x) { return x; },
         [](double x) { return std::exp(4 * (x - 20) / 100); }, false, 0},
        {"in place, a tenth of the intensity", false, [](double x) { return x; }, [](double) { return 0.1; },
         false, 0},
        {"zero shift 4 widths", false, [](double x) { return x + 1.0; }, [](double) { return 1.0; }, true, 4},
        {"zero shift -3 widths, a twentieth of the intensity", false, [](double x) { return x - 0.75; },
         [](double) { return 0.05; }, true, -3},
        // 2θ of spacings 0.5 % smaller: 2 tan θ · 0.005 rad, 4.8 widths at 100°.
        {"spacings 0.5 % off", false,
         [](double x) { return 2 * std::asin(std::sin(x / 2 * kDeg) / 0.995) / kDeg; },
         [](double) { return 1.0; }, true, 0},
        {"time of flight in place", true, [](double x) { return x; }, [](double) { return 1.0; }, false, 0},
        {"difc 0.6 % off (3 widths)", true, [](double x) { return 1.006 * x; }, [](double) { return 1.0; },
         true, 3},
        {"time-of-flight zero 5 widths at the middle", true, [](double x) { return x + 75.0; },
         [](double) { return 1.0; }, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (unsigned seed : {1u, 2u, 3u}) {
            const powdermatch::PeakOffset o = check(c, seed);
            EXPECT_EQ(o.off, c.off) << "widths " << o.widths << ", significance " << o.significance;
            if (c.off && c.widths != 0) {
                EXPECT_NEAR(o.widths, c.widths, 0.5);
            }
        }
    }
}
