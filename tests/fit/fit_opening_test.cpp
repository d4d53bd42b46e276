// When Tools > Fit may open: a positive finite wavelength, and an orientation matrix in the geometries
// that turn the crystal through it.
#include "fit/fit_opening.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(FitOpening, RefusesWithoutAWavelengthOrWithoutAMatrixWhereTheGeometryNeedsOne)
{
    const Eigen::Matrix3d zero = Eigen::Matrix3d::Zero(), ub = Eigen::Matrix3d::Identity() * 0.1;
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double wavelength;
        const char* geometry;
        Eigen::Matrix3d matrix;
        const char* title; // empty: opens
    };
    const Case cases[] = {
        {0.0, "normal beam", ub, "Warning"},
        {-1.0, "normal beam", ub, "Warning"},
        {nan, "normal beam", ub, "Warning"},
        {inf, "4 circle", ub, "Warning"},
        {1.2, "4 circle", zero, "4C/Cryocradle"},
        {1.2, "Cryocradle", zero, "4C/Cryocradle"},
        {1.2, "normal beam", zero, ""},
        {1.2, "minimum tilt", zero, ""},
        {1.2, "4 circle", ub, ""},
        {1.2, "Cryocradle", ub, ""},
        {0.0, "Cryocradle", zero, "Warning"}, // the wavelength is asked for first
    };
    for (const Case& c : cases) {
        const fitopening::Refusal r =
            fitopening::check(c.wavelength, QString::fromLatin1(c.geometry), c.matrix);
        EXPECT_EQ(r.refused, *c.title != 0) << c.wavelength << " " << c.geometry;
        EXPECT_EQ(r.title, QString::fromLatin1(c.title)) << c.wavelength << " " << c.geometry;
        if (r.refused) {
            EXPECT_EQ(r.text,
                      QString::fromLatin1(QString::fromLatin1(c.title) == "Warning" ? "No wavelength given!"
                                                                                    : "UB matrix not set!"));
        }
    }
}

// The main window's wavelength box as Tools > Fit reads it: only a positive finite number goes into the
// model; otherwise the refusal names the box and the wavelength the model keeps.
TEST(FitOpening, OnlyABoxWithAPositiveWavelengthIsTaken)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* text;
        double value, model;
        bool refused;
        const char* keeps; // the end of a refusal
    };
    const Case cases[] = {
        {"1.200", 1.2, 0.0, false, ""},     {"0.001", 0.001, 2.36, false, ""},
        {"0.000", 0.0, 2.36, true, "The model keeps its wavelength of 2.36 \u212b."},
        {"", 1.5, 1.5, true, "The model keeps its wavelength of 1.5 \u212b."}, // cleared: the old number stays behind
        {"  ", 1.5, 0.0, true, "type the wavelength of the measurement there."},
        {"-1", -1.0, nan, true, "type the wavelength of the measurement there."},
    };
    for (const Case& c : cases) {
        const fitopening::Refusal r = fitopening::checkBox(QString::fromLatin1(c.text), c.value, c.model);
        EXPECT_EQ(r.refused, c.refused) << c.text;
        if (!c.refused) continue;
        EXPECT_EQ(r.title, QStringLiteral("Warning"));
        EXPECT_TRUE(r.text.startsWith(QString::fromUtf8("No wavelength given! The wavelength box (\u03bb)"))) << c.text;
        EXPECT_TRUE(r.text.endsWith(QString::fromUtf8(c.keeps))) << r.text.toStdString();
    }
}

} // namespace

