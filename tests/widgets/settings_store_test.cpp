/*
 * Checks how App_settings travels to and from a QSettings store through
 * settingsstore::readPreferences and writePreferences. Most tests follow one path: put chosen
 * values into a cleared store, read them into a fresh App_settings, then compare its fields and
 * the notes the reader appends when it replaces a stored value by a default. The cases go from an
 * empty store through refused numbers, range ends and instrument geometries to a full round trip,
 * and a last one copies the settings without a store. The store is state shared by the tests, so
 * it has to be empty before each one fills it.
 */
#include "widgets/app_settings.h"
#include "widgets/settings_store.h"
#include "widget_test_support.h"

#include <QSettings>
#include <QStringList>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each TEST_F, so SetUp empties the store once per test. It
// does not run between the passes of a loop inside a test; those loops call clearTestSettings
// themselves.
class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override { clearTestSettings(); }
};

TEST_F(SettingsStore, EmptyStoreGivesTheTableDefaults)
{
    // A default-constructed QSettings finds its place from the application's organization and
    // application names, so separate instances in a test reach the same store.
    QSettings s;
    App_settings p;
    p.maxiter = 7; // must be overwritten by the default
    settingsstore::readPreferences(s, p);
    EXPECT_EQ(p.maxiter, 50);
    EXPECT_EQ(p.multiSamples, 16);
    EXPECT_DOUBLE_EQ(p.convcrit, 0.01);
    EXPECT_DOUBLE_EQ(p.fontsize, 13.0);
    EXPECT_DOUBLE_EQ(p.shortestDistance, 0.5);
    EXPECT_EQ(p.cstype, "neutron");
    EXPECT_EQ(p.themeColor, "Blue");
    EXPECT_EQ(p.darkFrom, QTime(18, 0));
    EXPECT_EQ(p.darkTill, QTime(6, 0));
    EXPECT_EQ(p.axesFontSize, 17);
    EXPECT_EQ(p.toolTipFontSize, 12);
    EXPECT_TRUE(p.recentFiles.empty());
    EXPECT_EQ(p.instrument.name, "Q8");
    EXPECT_EQ(p.instrument.scattGeom, "normal beam");
    EXPECT_EQ(p.instrument.x, "+x");
    EXPECT_EQ(p.instrument.z, "+z");
    // the "Q8" diffractometer it names: nu up to 5.4, every circle counter-clockwise
    EXPECT_DOUBLE_EQ(p.instrument.numax, 5.4);
    EXPECT_EQ(p.instrument.chisense, -1);
    EXPECT_EQ(p.instrument.nusense, -1);
    EXPECT_TRUE(p.instrument.hasValidAxes());
    // The first index of limits picks the circle and the second the end of its range: 2 is chi
    // here, 3 is phi in the test of refused numbers, and 1 is the upper end. Reading has to fill
    // these derived values as well as the plain fields.
    EXPECT_DOUBLE_EQ(p.instrument.limits(2, 1), 200.0); // chi upper limit derived
}

// The stored x and y axes are both "+x", so the three texts span no frame. The instrument is then
// replaced as a whole, not mended axis by axis: the name "custom" goes back to "Q8", and thmax
// goes back to -2 although the stored 150 belongs to no axis.
TEST_F(SettingsStore, AStoredInstrumentWithoutAFrameGivesTheDefaultInstrument)
{
    {
        // This writing object lives in its own scope because the destructor of QSettings flushes
        // pending changes, so the values are out before the second object reads them.
        QSettings s;
        s.setValue("instrument/name", "custom");
        s.setValue("instrument/x", "+x");
        s.setValue("instrument/y", "+x");
        s.setValue("instrument/z", "+z");
        s.setValue("instrument/thmax", 150.0);
    }
    QSettings s;
    App_settings p;
    settingsstore::readPreferences(s, p);
    EXPECT_EQ(p.instrument.name, "Q8");
    EXPECT_EQ(p.instrument.y, "+y");
    EXPECT_DOUBLE_EQ(p.instrument.thmax, -2.0);
    EXPECT_TRUE(p.instrument.hasValidAxes());
}

// An edited store: numbers that are none, not finite, not whole where a count is meant, or outside the
// ranges of the settings window's boxes give the defaults, each with one note naming its key; ordinary
// values beside them are read as stored.
TEST_F(SettingsStore, NumbersThatAreNoneOrOutsideTheirRangesGiveTheDefaults)
{
    // Each row spoils one key in a store of its own, and a key may come back with another kind of
    // bad value. A new row also needs its field compared with the defaults in the loop below, or
    // only its note is checked.
    const struct
    {
        const char* key;
        // A QVariant lets a row hold text, an int or a double. Text such as "nan" or "1e99" thus
        // reaches the reader as text and has to be converted there, while 12.5 arrives as a number
        // that is not whole.
        QVariant stored;
    } bad[] = {
        {"refinement/convcrit", "nan"},          {"general/p0", "inf"},
        {"refinement/shortestDistance", "-inf"}, {"refinement/maxiter", "nan"},
        {"refinement/maxiter", 12.5},            {"plot/multiSamples", "1e99"},
        {"labels/axesScale", -1.0},              {"labels/legendScale", 0.0},
        {"labels/axesFontSize", -17},            {"plots2d/toolTipFontSize", 0},
        {"plots2d/chisqFontSize", "nan"},        {"view/fontsize", -13.0},
        {"view/fontsize", "inf"},                {"view/fontsize", 0.0},
        {"instrument/thmax", "nan"},
        // Outside the boxes' ranges.
        {"refinement/maxiter", -5},              {"refinement/maxiter", 1001},
        {"plot/objectResolution", -24},          {"plot/objectResolution", 2147483647},
        {"plot/objectResolution", 2},            {"general/p0", -3.0},
        {"general/celleff", 7.0},                {"refinement/convcrit", -1.0},
        {"plot/multiSamples", 0},                {"plot/zoom_slider", 101},
        {"labels/legendDy", 250.0},              {"view/fontsize", 500.0},
        {"plots2d/toolTipFontSize", 100},
        // Outside the instrument window's boxes and choices (an older store's phi reached +-200), and a
        // geometry it does not list.
        {"instrument/phmax", 200.0},             {"instrument/phmin", -200.0},
        {"instrument/chmin", -360.5},            {"instrument/chmax", 400.0},
        {"instrument/omzer", 181.0},             {"instrument/numax", "1e308"},
        {"instrument/chiQuadrant", 2},           {"instrument/blindaction", 4},
        {"instrument/blindaction", -1},          {"instrument/scattGeom", "3 circle"},
    };
    // The expected values come from the constructor and not from a read, so the test also needs
    // the constructor and the reader's table to agree on the fields compared below.
    const App_settings defaults;
    for (const auto& c : bad) {
        SCOPED_TRACE(c.key);
        // Without this the bad value of the previous row would still be stored, and the second row
        // would already give two notes instead of one.
        clearTestSettings();
        {
            QSettings s;
            s.setValue(c.key, c.stored);
            // Two ordinary values stand beside the bad one in each pass, to show that refusing a
            // key neither stops the reading nor resets its neighbours.
            s.setValue("refinement/profileRange", 9);
            s.setValue("labels/axesDx", -2.5);
        }
        QSettings s;
        App_settings p;
        QStringList notes;
        settingsstore::readPreferences(s, p, &notes);
        // This has to be an ASSERT, since front() below needs a note to exist. A failure here ends
        // the whole test, so the later rows are not tried.
        ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
        // The expected start is built from the variant's own text, so the double -1.0 gives
        // "labels/axesScale = -1 ". The closing space keeps a longer number that merely begins
        // with the same digits from matching.
        EXPECT_TRUE(notes.front().startsWith(QLatin1String(c.key) + " = " + c.stored.toString() + " "))
            << notes.front().toStdString();
        EXPECT_TRUE(notes.front().endsWith("is used")) << notes.front().toStdString();
        EXPECT_EQ(p.profileRange, 9);
        EXPECT_EQ(p.axesDx, -2.5); // a negative offset is no size
        EXPECT_TRUE(std::isfinite(p.convcrit) && std::isfinite(p.p0) && std::isfinite(p.shortestDistance));
        // All the fields named in the table are compared in each pass, so a bad value that spilled
        // into another field would show too. Plain equality also catches a NaN, which equals
        // nothing.
        EXPECT_EQ(p.convcrit, defaults.convcrit);
        EXPECT_EQ(p.p0, defaults.p0);
        EXPECT_EQ(p.shortestDistance, defaults.shortestDistance);
        EXPECT_EQ(p.maxiter, defaults.maxiter);
        EXPECT_EQ(p.multiSamples, defaults.multiSamples);
        EXPECT_EQ(p.axesScale, defaults.axesScale);
        EXPECT_EQ(p.legendScale, defaults.legendScale);
        EXPECT_EQ(p.axesFontSize, defaults.axesFontSize);
        EXPECT_EQ(p.toolTipFontSize, defaults.toolTipFontSize);
        EXPECT_EQ(p.chisqFontSize, defaults.chisqFontSize);
        EXPECT_EQ(p.fontsize, defaults.fontsize);
        EXPECT_EQ(p.instrument.thmax, defaults.instrument.thmax);
        EXPECT_EQ(p.instrument.phmin, defaults.instrument.phmin);
        EXPECT_EQ(p.instrument.phmax, defaults.instrument.phmax);
        EXPECT_EQ(p.instrument.chmin, defaults.instrument.chmin);
        EXPECT_EQ(p.instrument.chmax, defaults.instrument.chmax);
        EXPECT_EQ(p.instrument.omzer, defaults.instrument.omzer);
        EXPECT_EQ(p.instrument.numax, defaults.instrument.numax);
        // For the row with phmax 200 this fails if the limits are derived from the stored number
        // before it is replaced.
        EXPECT_EQ(p.instrument.limits(3, 1), defaults.instrument.phmax); // the derived limits follow
        EXPECT_EQ(p.instrument.chiQuadrant, defaults.instrument.chiQuadrant);
        EXPECT_EQ(p.instrument.blindaction, defaults.instrument.blindaction);
        EXPECT_EQ(p.instrument.scattGeom, defaults.instrument.scattGeom);
        EXPECT_EQ(p.objectResolution, defaults.objectResolution);
        EXPECT_EQ(p.celleff, defaults.celleff);
        EXPECT_EQ(p.zoom_slider, defaults.zoom_slider);
        EXPECT_EQ(p.legendDy, defaults.legendDy);
    }
}

// The ends of the boxes' ranges are values a person can type: kept, without a note; the table gives the
// settings window those ranges.
TEST_F(SettingsStore, TheEndsOfTheRangesAreKept)
{
    clearTestSettings();
    {
        QSettings s;
        // Several of these sit next to values the previous test sees refused: blindaction 3 is
        // kept and 4 is not, chmin -360 is kept and -360.5 is not.
        s.setValue("refinement/maxiter", 0);
        s.setValue("plot/objectResolution", 200);
        s.setValue("general/p0", -1.0);
        s.setValue("general/celleff", 0.0);
        s.setValue("refinement/convcrit", 99.99);
        s.setValue("view/fontsize", 99.0);
        s.setValue("instrument/phmin", -180.0);
        s.setValue("instrument/phmax", 180.0);
        s.setValue("instrument/chmin", -360.0);
        s.setValue("instrument/chmax", 360.0);
        s.setValue("instrument/thzer", -180.0);
        s.setValue("instrument/chiQuadrant", 1);
        s.setValue("instrument/blindaction", 3);
        s.setValue("instrument/name", "Q42"); // the instrument that offers it
        // Without the stored name the default instrument "Q8" would apply. It does not offer this
        // geometry, so the read would give "normal beam" and a note.
        s.setValue("instrument/scattGeom", "minimum tilt");
    }
    QSettings s;
    App_settings p;
    QStringList notes;
    settingsstore::readPreferences(s, p, &notes);
    EXPECT_TRUE(notes.isEmpty()) << notes.join('\n').toStdString();
    EXPECT_EQ(p.maxiter, 0);
    EXPECT_EQ(p.objectResolution, 200);
    EXPECT_EQ(p.p0, -1.0);
    EXPECT_EQ(p.celleff, 0.0);
    EXPECT_EQ(p.convcrit, 99.99);
    EXPECT_EQ(p.fontsize, 99.0);
    EXPECT_EQ(p.instrument.phmin, -180.0);
    EXPECT_EQ(p.instrument.phmax, 180.0);
    EXPECT_EQ(p.instrument.chmin, -360.0);
    EXPECT_EQ(p.instrument.chmax, 360.0);
    EXPECT_EQ(p.instrument.thzer, -180.0);
    EXPECT_EQ(p.instrument.chiQuadrant, 1);
    EXPECT_EQ(p.instrument.blindaction, 3);
    EXPECT_EQ(p.instrument.scattGeom, "minimum tilt");
    // The table gives the settings window its boxes' ranges.
    EXPECT_EQ(settingsstore::rangeOf(&App_settings::objectResolution).lo, 3);
    // The range is looked up by pointer to member. Its ends agree with what the reader does: 200
    // is kept above, and 2, just under the lower end of 3, is refused in the previous test.
    EXPECT_EQ(settingsstore::rangeOf(&App_settings::objectResolution).hi, 200);
    EXPECT_EQ(settingsstore::rangeOf(&App_settings::convcrit).hi, 99.99);
}

// A store pairing an instrument with a geometry the instrument window does not offer it (an older store, or
// one edited by hand): the window would show the instrument's first geometry, and so the store reads that,
// with one note; the other values as stored. A listed pair, no geometry, or an instrument the window does not
// list (with any of the four) is read as stored, without a note.
TEST_F(SettingsStore, AGeometryTheNamedInstrumentDoesNotOfferGivesItsFirstWithANote)
{
    // The fallback depends on the instrument: "Cryocradle" becomes "4 circle" for Q71, while a
    // refused geometry of Q8 becomes "normal beam". The notes are compared word for word,
    // including how the list is joined: "A and B" for two geometries, "A, B and C" for three.
    const struct
    {
        const char* name;
        const char* stored;
        const char* read;
        const char* note; // empty: none
    } cases[] = {
        {"Q8", "4 circle", "normal beam",
         "instrument/scattGeom = 4 circle is not one of the geometries of Q8 (normal beam and Cryocradle); the "
         "default normal beam is used"},
        {"Q8", "minimum tilt", "normal beam",
         "instrument/scattGeom = minimum tilt is not one of the geometries of Q8 (normal beam and Cryocradle); "
         "the default normal beam is used"},
        {"Q71", "Cryocradle", "4 circle",
         "instrument/scattGeom = Cryocradle is not one of the geometries of Q71 (4 circle and normal beam); the "
         "default 4 circle is used"},
        {"Q42", "Cryocradle", "4 circle",
         "instrument/scattGeom = Cryocradle is not one of the geometries of Q42 (4 circle, normal beam and "
         "minimum tilt); the default 4 circle is used"},
        {"custom", "minimum tilt", "4 circle",
         "instrument/scattGeom = minimum tilt is not one of the geometries of custom (4 circle and normal beam); "
         "the default 4 circle is used"},
        {"Q8", "Cryocradle", "Cryocradle", ""},
        {"Q8", "", "", ""},
        {"Q42", "minimum tilt", "minimum tilt", ""},
        {"Q58", "normal beam", "normal beam", ""},
        {"D3", "minimum tilt", "minimum tilt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.stored);
        clearTestSettings();
        {
            QSettings s;
            s.setValue("instrument/name", c.name);
            s.setValue("instrument/scattGeom", c.stored);
            s.setValue("instrument/thzer", 1.25);
        }
        QSettings s;
        App_settings p;
        QStringList notes;
        settingsstore::readPreferences(s, p, &notes);
        // The first character of an empty note is the terminating zero, which selects the empty
        // list. Comparing whole lists checks the number of notes and their text at once.
        EXPECT_EQ(notes, *c.note ? QStringList{c.note} : QStringList()) << notes.join('\n').toStdString();
        EXPECT_EQ(p.instrument.name, c.name);
        EXPECT_EQ(p.instrument.scattGeom, c.read);
        EXPECT_EQ(p.instrument.thzer, 1.25);
    }
}

// The values differ from the defaults where those are known, such as maxiter 120 against 50 and
// fontsize 15 against 13, so a value lost on the way would come back as its default and fail.
TEST_F(SettingsStore, RoundTripKeepsEveryValue)
{
    App_settings p;
    p.maxiter = 120;
    p.convcrit = 0.002;
    p.plotmps = true;
    p.themeColor = "Purple";
    p.darkFrom = QTime(20, 15);
    p.darkTill = QTime(7, 45);
    p.fontsize = 15;
    p.legendDy = -0.25;
    p.instrument.name = "custom";
    // With x left at "+x", these texts still name three perpendicular axes. A set without a frame
    // would make the reader drop the whole instrument, including chmax.
    p.instrument.y = "-z";
    p.instrument.z = "+y";
    p.instrument.chmax = 95.5;
    // Entries are keyed by slot number, and only slot 2 is filled, so the test can tell whether
    // the number survives.
    p.recentFiles[2] = "/data/a.xml";
    {
        QSettings s;
        settingsstore::writePreferences(s, p);
    }
    QSettings s;
    // The type is checked because the field was given a whole number: 15 must still be stored as a
    // double, not as an int.
    EXPECT_EQ(s.value("view/fontsize").type(), QVariant::Double);
    EXPECT_EQ(s.value("recentFiles/file1").toString(), "");
    App_settings q;
    settingsstore::readPreferences(s, q);
    EXPECT_EQ(q.maxiter, 120);
    EXPECT_DOUBLE_EQ(q.convcrit, 0.002);
    EXPECT_TRUE(q.plotmps);
    EXPECT_EQ(q.themeColor, "Purple");
    EXPECT_EQ(q.darkFrom, QTime(20, 15));
    EXPECT_EQ(q.darkTill, QTime(7, 45));
    EXPECT_DOUBLE_EQ(q.fontsize, 15.0);
    EXPECT_DOUBLE_EQ(q.legendDy, -0.25);
    EXPECT_EQ(q.instrument.name, "custom");
    EXPECT_DOUBLE_EQ(q.instrument.chmax, 95.5);
    // Row 1 is the y axis and column 2 the z component, so y = "-z" gives -1. With rows and
    // columns swapped, z = "+y" would put +1 here.
    EXPECT_DOUBLE_EQ(q.instrument.trans(1, 2), -1.0); // axis texts turned into the transformation
    // The unfilled slots must not come back as entries with empty paths, and the file must stay
    // under 2 instead of moving up to 1.
    ASSERT_EQ(q.recentFiles.size(), 1u);
    EXPECT_EQ(q.recentFiles.at(2), "/data/a.xml");
}

// Changes a colour, a member of the nested instrument and the recent files in the copy. The
// original must keep its defaults, which would fail if the two shared any of these.
TEST_F(SettingsStore, CopiesAreIndependent)
{
    App_settings a;
    App_settings b = a;
    b.colorBlue = QColor(1, 2, 3);
    b.instrument.name = "Q42";
    b.recentFiles[1] = "x.xml";
    EXPECT_EQ(a.colorBlue, QColor(0, 126, 249));
    EXPECT_EQ(a.instrument.name, "Q8");
    EXPECT_TRUE(a.recentFiles.empty());
}

} // namespace
