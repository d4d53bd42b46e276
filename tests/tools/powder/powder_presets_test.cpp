// The instrument table shared by the simulator and the fit window, and the X-ray lines.
#include "tools/powder/powder_presets.h"

#include "fit/pattern_panel_calc.h"
#include "model/powderpattern.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Checks that the simulator's preset table and the fit window's instrument list agree, and that
// X-ray lines can be looked up in both directions. Each simulator preset is traced by instrument
// and configuration to its position in the fit window's choices, then fetched there by that
// position and compared. The second test goes from line index to wavelengths and from a wavelength
// pair back to an index.
TEST(PowderPresets, OneTableForTheSimulatorAndTheFitWindow)
{
    for (const powderpresets::Preset& p : powderpresets::presets()) {
        const QStringList choices = [&] {
            for (const patternpanel::Instrument& i : patternpanel::instruments())
                if (i.name == p.instrument) return i.choices;
            return QStringList();
        }();
        // An unknown instrument gives an empty list and an unknown configuration is absent from
        // it; both end as -1, stopped before the lookup uses the position.
        const int position = int(choices.indexOf(p.configuration));
        ASSERT_GE(position, 0) << p.configuration.toStdString();
        const patternpanel::Preset* fit = patternpanel::findPreset(p.institute, p.instrument, position, p.configuration);
        ASSERT_NE(fit, nullptr);
        EXPECT_EQ(fit->timeOfFlight, p.timeOfFlight);
        EXPECT_EQ(fit->values.at(p.timeOfFlight ? 2 : 0), p.timeOfFlight ? p.D1 : p.lambda1);
    }
    const powderpresets::Preset* v8r = powderpresets::find(QStringLiteral("V8R"), QStringLiteral("Cu(331) 0.35 ") + QChar(0x212b));
    ASSERT_NE(v8r, nullptr);
    EXPECT_EQ(v8r->SL, 0.045);
    EXPECT_EQ(powderpresets::instrumentNames(),
              (QStringList{"V4H", "V4P", "V6K", "V8R", "V57", "GEM", "HRPD", "PEARL", "POLARIS", "ROTAX", "WISH",
                           "SPODI", "POWDER | HB-2A"}));
    EXPECT_TRUE(powderpresets::isTimeOfFlight(QStringLiteral("WISH")));
    EXPECT_TRUE(powderpresets::isConstantWavelength(QStringLiteral("SPODI")));
}

TEST(PowderPresets, XrayLinesAreTheCoresAndAreKnownByTheirShownDecimals)
{
    double l1 = 0, l2 = 0;
    ASSERT_TRUE(powderpresets::xrayLine(4, &l1, &l2));
    EXPECT_NEAR(l1, 1.936042, 1e-6); // Fe Kα1
    EXPECT_EQ(powderpresets::identifyXrayLine(1.5406, 1.5444), 0);
    // Both wavelengths must fit: 1.5440 instead of 1.5444 is enough to lose the match.
    EXPECT_EQ(powderpresets::identifyXrayLine(1.5406, 1.5440), -1);
    EXPECT_EQ(powderpresets::identifyXrayLine(2.2898, 2.2937), 3);
    EXPECT_EQ(powderpresets::xrayLineName(1), QStringLiteral("MoK") + QChar(0x03b1));
    EXPECT_FALSE(powderpresets::xrayLine(5, &l1, &l2));
}

} // namespace
