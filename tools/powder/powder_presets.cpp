/*
 * Keeps a built-in table of instrument calibrations and answers lookups on it by instrument and
 * configuration text. The table is built on the first call to presets() and is constant
 * afterwards, so the pointers that settingsOf() and find() hand out stay valid while the program
 * runs. Its row order carries meaning: names and settings are listed in that order, and an
 * instrument's kind is read from its first row. The time ranges of the detector banks sit in a
 * second table, joined to the first by text alone. The X-ray lines are addressed by index, with
 * their wavelengths taken from PowderPattern.
 */
#include "powder_presets.h"

#include "model/powderpattern.h"

#include <cmath>

namespace powderpresets {

namespace {

// Decodes as UTF-8, so a configuration text may hold characters beyond Latin-1; the institute and
// instrument names go through fromLatin1 instead and may not.
QString t(const char* s)
{
    return QString::fromUtf8(s);
}

// Constant wavelength: λ1, λ2, ratio, u, v, w, X, Y, S/L, D/L.
Preset cw(const char* institute, const char* instrument, const QString& text, std::vector<double> v)
{
    // The numbers are taken by position with no length check, so a row has to bring ten of them in
    // the order given above. In the first V4H row, 0.05499 and 0.03987 land in SL and DL.
    // timeOfFlight keeps its default false, which is what marks the row as constant wavelength.
    Preset p;
    p.institute = QString::fromLatin1(institute);
    p.instrument = QString::fromLatin1(instrument);
    p.configuration = text;
    p.lambda1 = v[0], p.lambda2 = v[1], p.ratio = v[2], p.u = v[3], p.v = v[4], p.w = v[5];
    p.X = v[6], p.Y = v[7], p.SL = v[8], p.DL = v[9];
    return p;
}

// Time of flight: 2θ, zero, D1, D2, peak function, u, v, w, Ig (0), X, Y, α0, α1, β0, β1.
Preset tof(const char* institute, const char* instrument, const QString& text, std::vector<double> v)
{
    // Fifteen numbers are needed, again by position and unchecked. For HRPD bank 1 that gives
    // twoTheta 168.33, zero -3.015, D1 48288.8867, D2 -4.66859 and peak function 9. The ninth
    // number, v[8], is a placeholder that is not stored, but it must stay in the row or X and the
    // numbers after it would shift by one.
    Preset p;
    p.institute = QString::fromLatin1(institute);
    p.instrument = QString::fromLatin1(instrument);
    p.configuration = text;
    // Without this flag the row would count as constant wavelength, and its lambda1 and lambda2,
    // left at 0 here, would be taken for real wavelengths.
    p.timeOfFlight = true;
    p.twoTheta = v[0], p.zero = v[1], p.D1 = v[2], p.D2 = v[3], p.peakFunction = int(v[4]);
    p.u = v[5], p.v = v[6], p.w = v[7], p.X = v[9], p.Y = v[10];
    p.alpha0 = v[11], p.alpha1 = v[12], p.beta0 = v[13], p.beta1 = v[14];
    return p;
}

} // namespace

// The table is a function-local static: it is built once, on first use, and C++ guards that
// initialisation against concurrent first calls. Callers may therefore keep addresses of its rows.
const std::vector<Preset>& presets()
{
    // This is U+212B, not the look-alike letter U+00C5. QString equality compares code units, so a
    // configuration text typed with the other character would not be found. It has to be declared
    // before the rows, which append it.
    static const QString A(QChar(0x212b));
    // The first row of an instrument is the one that decides its kind, so the rows of one
    // instrument must share a kind. Among the constant-wavelength rows only V4P "high flux,
    // PG(002)" has a real second wavelength, 1.262287 beside 2.524575 with the ratio 0.00074; the
    // others repeat the first wavelength with the ratio 0.
    static const std::vector<Preset> rows = {
        cw("KRN", "V4H", t("high resolution, Ge(117)"), {1.388219, 1.388219, 0, 0.070836, -0.137405, 0.127621, 0.007129, 0, 0.05499, 0.03987}),
        cw("KRN", "V4H", t("medium resolution, Ge(115)"), {1.907608, 1.907608, 0, 0.09738, -0.164597, 0.14264, 0.007388, 0, 0.06711, 0.04194}),
        cw("KRN", "V4P", t("high flux, PG(002)"), {2.524575, 1.262287, 0.00074, 1.507859, -0.28316, 0.090938, 0, 0, 0.0201, 0.0205}),
        cw("KRN", "V4P", t("high resolution, Ge(311)"), {1.286013, 1.286013, 0, 0.983536, -0.505387, 0.129132, 0, 0, 0.0201, 0.0205}),
        cw("KRN", "V6K", t("high resolution, Ge(331)"), {2.39731, 2.39731, 0, 0.025849, -0.055787, 0.077531, 0.020369, 0, 0.04059, 0.03919}),
        cw("KRN", "V6K", t("high resolution, Ge(331), coll. 10', no slit"), {2.397202, 2.397202, 0, 0.021077, -0.064542, 0.084077, 0.002102, 0, 0.04059, 0.03919}),
        cw("KRN", "V6K", t("high resolution, Ge(331), coll. 10', slit 100"), {2.395581, 2.395581, 0, 0.015705, -0.055398, 0.071902, 0.022821, 0, 0.04059, 0.03919}),
        cw("KRN", "V6K", t("high flux, Ge(335)"), {1.594216, 1.594216, 0, 0.050074, -0.146861, 0.145432, 0, 0.016528, 0.05577, 0.03848}),
        cw("KRN", "V6K", t("high flux, Ge(335), coll. 5'"), {1.594216, 1.594216, 0, 0.009687, -0.035561, 0.049284, 0, 0.008905, 0.04059, 0.03919}),
        cw("KRN", "V6K", t("high flux, Ge(335), coll. 10'"), {1.594216, 1.594216, 0, 0.014569, -0.03745, 0.047493, 0, 0.008718, 0.04221, 0.03973}),
        cw("KRN", "V8R", t("Cu(220) 0.7 ") + A, {0.7, 0.7, 0, 8.677, -2.269, 0.256, 0, 0, 0.045, 0.045}),
        cw("KRN", "V8R", t("Cu(220) 0.5 ") + A, {0.5, 0.5, 0, 16.61, -3.245, 0.2737, 0, 0, 0.045, 0.045}),
        cw("KRN", "V8R", t("Cu(331) 0.35 ") + A, {0.35, 0.35, 0, 7.735702, -2.948601, 0.540592, 0, 0, 0.045, 0.045}),
        cw("KRN", "V57", t("Cu(200)"), {1.310532, 1.310532, 0, 2.689058, -1.018547, 0.179678, 0, 0, 0.05970568, 0.04974208}),
        cw("KRN", "V57", t("Cu(200), slits1"), {1.304035, 1.304035, 0, 1.205679, -0.807306, 0.184623, 0, 0, 0.05971, 0.04974}),
        cw("KRN", "V57", t("Cu(200), slits2"), {1.301534, 1.301534, 0, 0.553629, -0.311997, 0.098279, 0, 0, 0.05971, 0.04974}),
        cw("KRN", "V57", t("Cu(200), slits3"), {1.300607, 1.300607, 0, 0.490631, -0.313306, 0.090865, 0, 0, 0.06208, 0.02246}),
        cw("KRN", "V57", t("Ge(115)"), {1.542543, 1.542543, 0, 0.377734, -0.518563, 0.262056, 0.02397, 0, 0.0894, 0}),
        cw("KRN", "V57", t("PG(002)"), {2.417921, 2.417921, 0, 2.877781, -1.820478, 0.481407, 0, 0, 0.03446, 0.020035}),
        cw("KRN", "V57", t("PG(002), slits1"), {2.410774, 2.410774, 0, 2.748163, -2.199959, 0.522227, 0, 0, 0.03446, 0.020035}),
        cw("KRN", "V57", t("PG(002), slits2"), {2.40842, 2.40842, 0, 2.629065, -2.088465, 0.472118, 0, 0, 0.03446, 0.020035}),
        cw("KRN", "V57", t("PG(002), slits3"), {2.415232, 2.415232, 0, 2.051003, -1.037669, 0.29816, 0, 0, 0.03446, 0.020035}),
        cw("KRN", "V57", t("PG(002), slits4"), {2.407283, 2.407283, 0, 1.334926, -1.046026, 0.286652, 0, 0, 0.03446, 0.020035}),
        cw("KRN", "V57", t("PG(002), slits5"), {2.40509, 2.40509, 0, 1.166573, -0.882604, 0.217786, 0, 0, 0.03446, 0.020035}),
        tof("ISIS", "GEM", t("bank 1"), {9.39, 0.364, 793.406, 0, 10, 0, 166.868, 98.757, 0, 0.277, 0, 0.734079, 2.067249, 32.017204, 48.734158}),
        tof("ISIS", "GEM", t("bank 2"), {17.98, 1.881, 1476.065, 0.011, 10, 0, 263.595, 0, 0, 3.45, 0, 0.734079, 2.067249, 32.017204, 48.734158}),
        tof("ISIS", "GEM", t("bank 3"), {34.96, -1.621, 2798.554, -0.274, 10, 0, 287.456, 0, 0, 3.645, 0, 0.734079, 2.067249, 32.017204, 48.734158}),
        tof("ISIS", "GEM", t("bank 4"), {63.62, -4.127, 4869.121, -2.612, 10, 0, 176.833, 0, 0, 4.416, 0, 0.734079, 2.067249, 32.017204, 48.734158}),
        tof("ISIS", "GEM", t("bank 5"), {91.3, -5.029, 6671.694, -5.778, 10, 0, 63.41, 0, 0, 3.116, 0, 0.734079, 2.067249, 32.017204, 48.734158}),
        tof("ISIS", "GEM", t("bank 6"), {154.4, -6.37, 9077.306, -11.374, 10, 0, 29.321, 0, 0, 0.982, 0, 0.734079, 2.067249, 32.017204, 48.734158}),
        tof("ISIS", "HRPD", t("bank 1"), {168.33, -3.015, 48288.8867, -4.66859, 9, 0.736, 120.766, 0, 0, 4.095, 0, 0, 0.152657, 0.024506, 0.012394}),
        tof("ISIS", "HRPD", t("bank 2"), {89.58, 5.027, 34680.0547, 4.84337, 9, 422.773, 931.196, 0, 0, 1.856, 0, 0, 0.152657, 0.024506, 0.012394}),
        tof("ISIS", "PEARL", t("bank 1"), {90, 3.033, 4678.414, 1.491, 9, 0, 92.069, 0, 0, 4.937, 0, 0, 0.248176, 0.02508, 0.030461}),
        tof("ISIS", "POLARIS", t("bank 1"), {35, 5.577, 2147.5166, 1.14443, 9, 0, 120.883, 0, 0, 1.645, 0, 0, 0.615586, 0.0637, 0.202002}),
        tof("ISIS", "POLARIS", t("bank 2"), {90, -1.538, 4568.74463, -0.71899, 9, 0, 60.743, 0, 0, 5.464, 0, 0, 0.615586, 0.057474, 0.004958}),
        tof("ISIS", "POLARIS", t("bank 3"), {145, 2.451, 6168.58008, -2.2257, 9, 0, 49.911, 0, 0, 2.833, 0, 0, 0.615586, 0.072395, 0.001819}),
        tof("ISIS", "ROTAX", t("bank 1"), {28.87, 5.959, 1906.84607, 1.87173, 9, 1.827, 49.102, 0, 0, 2.42, 0, 0, 0.46654, 0.024851, 0.558651}),
        tof("ISIS", "ROTAX", t("bank 2"), {72.8, -3.642, 4570.99463, 0.11501, 9, 2.002, 45.81, 0, 0, 2.146, 0, 0, 0.218902, 0.025849, 0.052528}),
        tof("ISIS", "ROTAX", t("bank 3"), {122.43, -3.567, 6685.0835, -0.27812, 9, 2.967, 30.185, 0, 0, 2.107, 0, 0, 0.216832, 0.027381, 0.014363}),
        tof("ISIS", "WISH", t("bank 1_10"), {27.081, 12.65325, 4987.38135, 1.85733, 9, 15.4063, 0, 0, 0, 8.2904, 0, 0.014439, 0.05507, 0.004707, 0.137368}),
        tof("ISIS", "WISH", t("bank 2_9"), {58.33, 12.11279, 10393.57324, 1.85233, 9, 23.6878, 62.1827, 0, 0, 0.9081, 0, 0.0317, 0.036475, 0.005177, 0.101647}),
        tof("ISIS", "WISH", t("bank 3_8"), {90, -11.62354, 15106.52051, 1.00785, 9, 16.6979, 54.4133, 0, 0, 0, 0, -0.011237, 0.121189, 0.005706, 0.035387}),
        tof("ISIS", "WISH", t("bank 4_7"), {121.66, -15.48704, 18660.3457, -0.47488, 9, 17.1279, 29.1523, 0, 0, 0, 0, -0.011635, 0.122864, 0.006133, 0.019819}),
        tof("ISIS", "WISH", t("bank 5_6"), {152.827, -15.02949, 20772.07422, -1.08308, 9, 14.4063, 0, 0, 0, 0.0019, 0, -0.009858, 0.109726, 0.006396, 0.01366}),
        cw("FRM II", "SPODI", t("Ge(331)"), {2.536246, 2.536246, 0, 0.045653, -0.111995, 0.153726, 0, 0.015602, 0, 0}),
        cw("FRM II", "SPODI", t("Ge(551)"), {1.548183, 1.548183, 0, 0.046068, -0.099669, 0.147411, 0, 0.033256, 0, 0}),
        cw("FRM II", "SPODI", t("Ge(771)"), {1.111082, 1.111082, 0, 0.02496, -0.077128, 0.134403, 0, 0.032175, 0, 0}),
        cw("ORNL", "POWDER | HB-2A", t("Ge(113) open-21'-12'"), {2.412085, 2.412085, 0, 0.420135, -0.201724, 0.117866, 0.051011, 0, 0.044, 0.044}),
        cw("ORNL", "POWDER | HB-2A", t("Ge(113) open-open-12'"), {2.412085, 2.412085, 0, 0.688114, -0.602554, 0.258766, 0.000092, 0, 0.044, 0.044}),
        cw("ORNL", "POWDER | HB-2A", t("Ge(115) open-21'-12'"), {1.539556, 1.539556, 0, 0.358168, -0.180317, 0.10214, 0.003137, 0, 0.044, 0.044}),
        cw("ORNL", "POWDER | HB-2A", t("Ge(115) open-open-12'"), {1.539556, 1.539556, 0, 0.485116, -0.375681, 0.169018, 0.005554, 0, 0.044, 0.044}),
        cw("ORNL", "POWDER | HB-2A", t("Ge(117) open-21'-12'"), {1.120106, 1.120106, 0, 0.315105, -0.194347, 0.106257, 0.007502, 0, 0.044, 0.044}),
        cw("ORNL", "POWDER | HB-2A", t("Ge(117) open-open-12'"), {1.120106, 1.120106, 0, 0.428985, -0.346852, 0.15888, 0.01101, 0, 0.044, 0.044}),
    };
    return rows;
}

// Scans the whole table and compares names exactly, including case. "V4P" yields two pointers, the
// high flux setting first, and openingFields() relies on that order when it takes the front one.
std::vector<const Preset*> settingsOf(const QString& instrument)
{
    std::vector<const Preset*> out;
    for (const Preset& p : presets())
        if (p.instrument == instrument) out.push_back(&p);
    return out;
}

// Both texts have to match, because bank names repeat between instruments: "bank 1" alone would
// fit GEM, HRPD, PEARL, POLARIS and ROTAX. The returned pointer refers into the static table and
// must not be deleted.
const Preset* find(const QString& instrument, const QString& configuration)
{
    for (const Preset& p : presets())
        if (p.instrument == instrument && p.configuration == configuration) return &p;
    return nullptr;
}

// A name is added when it is first met, so the eleven V57 rows give one entry and the list starts
// with V4H, V4P, V6K.
QStringList instrumentNames()
{
    QStringList names;
    for (const Preset& p : presets())
        if (!names.contains(p.instrument)) names.append(p.instrument);
    return names;
}

bool isTimeOfFlight(const QString& instrument)
{
    // The emptiness test must come before front(), which is undefined on an empty vector. An
    // unknown instrument therefore answers false.
    const std::vector<const Preset*> s = settingsOf(instrument);
    return !s.empty() && s.front()->timeOfFlight;
}

// Not simply the negation of isTimeOfFlight(): for an unknown name both return false, so a caller
// can tell "neither" from either kind.
bool isConstantWavelength(const QString& instrument)
{
    const std::vector<const Preset*> s = settingsOf(instrument);
    return !s.empty() && !s.front()->timeOfFlight;
}

bool tofRange(const QString& instrument, const QString& configuration, double* minimum, double* maximum)
{
    struct Bank
    {
        const char* instrument;
        const char* bank;
        double lo, hi;
    };
    // Each time-of-flight row of presets() has its partner here, matched by instrument and bank
    // text. A bank added or renamed in one table needs the same change in the other; otherwise
    // tofRange() returns false and gridFor() falls back to a span from 0 to 0. Limits are in µs,
    // for example 4500 to 16700 for GEM bank 6.
    static const Bank banks[] = {
        {"GEM", "bank 1", 1200, 19000},     {"GEM", "bank 2", 1500, 19000},      {"GEM", "bank 3", 2000, 19000},
        {"GEM", "bank 4", 2800, 19000},     {"GEM", "bank 5", 3300, 19000},      {"GEM", "bank 6", 4500, 16700},
        {"HRPD", "bank 1", 15000, 115000},  {"HRPD", "bank 2", 15000, 115000},   {"PEARL", "bank 1", 1500, 19500},
        {"POLARIS", "bank 1", 1000, 10000}, {"POLARIS", "bank 2", 1200, 20000},  {"POLARIS", "bank 3", 1500, 19500},
        {"ROTAX", "bank 1", 1000, 20000},   {"ROTAX", "bank 2", 1200, 20000},    {"ROTAX", "bank 3", 1500, 20000},
        {"WISH", "bank 1_10", 4000, 266000}, {"WISH", "bank 2_9", 5000, 135000}, {"WISH", "bank 3_8", 7500, 115000},
        {"WISH", "bank 4_7", 7500, 110000}, {"WISH", "bank 5_6", 7500, 105000},
    };
    for (const Bank& b : banks)
        if (instrument == QLatin1String(b.instrument) && configuration == QLatin1String(b.bank)) {
            *minimum = b.lo;
            *maximum = b.hi;
            return true;
        }
    // Reached for constant-wavelength settings as well as unknown names. The two outputs are left
    // as the caller set them, so they must not be read after a false.
    return false;
}

int xrayLineCount()
{
    // This count bounds both the name array below and the search in identifyXrayLine(). A further
    // line needs an entry in that array and wavelengths in PowderPattern::xrayWavelengths() under
    // the same index.
    return 5;
}

QString xrayLineName(int index)
{
    static const char* anodes[] = {"Cu", "Mo", "Ag", "Cr", "Fe"};
    // The range check protects the array access; an index outside 0 to 4 gives a null string.
    if (index < 0 || index >= xrayLineCount()) return QString();
    // The alpha is appended as a QChar because Latin-1 has no Greek letters. Index 1 gives "MoKα".
    return QString::fromLatin1(anodes[index]) + QStringLiteral("K") + QChar(0x03b1);
}

bool xrayLine(int index, double* kAlpha1, double* kAlpha2)
{
    // The wavelengths go into locals first, so the caller's variables change only when the index
    // is known.
    double l1 = 0, l2 = 0;
    if (!PowderPattern::xrayWavelengths(index, l1, l2)) return false;
    *kAlpha1 = l1;
    *kAlpha2 = l2;
    return true;
}

int identifyXrayLine(double lambda1, double lambda2, int decimals)
{
    // Both sides are scaled and rounded to whole numbers before they are compared, which avoids
    // testing decimal fractions for equality. With 4 decimals, 1.54056 becomes 15406 and a shown
    // 1.5406 becomes 15406 too, so they match.
    const double s = std::pow(10.0, decimals);
    const auto shown = [s](double v) { return std::round(v * s); };
    for (int i = 0; i < xrayLineCount(); ++i) {
        double l1 = 0, l2 = 0;
        xrayLine(i, &l1, &l2);
        // Both wavelengths have to agree, and the lowest matching index wins. With fewer decimals
        // the comparison gets coarser and different lines could fall together.
        if (shown(l1) == shown(lambda1) && shown(l2) == shown(lambda2)) return i;
    }
    return -1;
}

} // namespace powderpresets
