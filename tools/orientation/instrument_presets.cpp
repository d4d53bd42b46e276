/*
 * Keeps a constant table of diffractometer settings and works on Instrument values with it: a row
 * is copied into an instrument, an instrument is tested before it is stored, and the edits of a
 * form are merged into an instrument that may have changed meanwhile. No state is held between
 * calls. Whatever alters settings here ends by recomputing the derived members. Merging does not
 * test the combination it produces, so check() belongs after merged().
 */
#include "instrument_presets.h"

#include "model/instrument_geometries.h"

namespace instrumentpresets {

namespace {

struct Preset
{
    const char* name; // its geometries: instrumentgeometries
    int chiQuadrant;
    const char* x;
    const char* y;
    const char* z;
    int th, om, ch, ph, nu; // 1 "CW", -1 "CCW"
    int LR;                 // 1 right, -1 left
    double limits[5][2];    // 2theta, omega, chi, phi, nu
};

const Preset kPresets[] = {
    {"Q8", 0, "+x", "+y", "+z", -1, -1, -1, -1, -1, 1,
     {{-120, -2}, {-180, 180}, {-30, 200}, {-180, 180}, {-24.6, 5.4}}},
    {"Q71", 1, "+x", "+y", "+z", 1, 1, -1, 1, -1, 1,
     {{4, 160}, {-178, 178}, {90, 200}, {-178, 178}, {-11, 23}}},
    {"Q42", 0, "-x", "+y", "-z", -1, -1, -1, -1, 1, -1,
     {{4, 160}, {-178, 178}, {-30, 120}, {-178, 178}, {-20, 5}}},
    {"Q64", 1, "+x", "+y", "+z", 1, 1, -1, 1, -1, 1,
     {{4, 160}, {-178, 178}, {90, 200}, {-178, 178}, {-11, 23}}},
    {"Q58", 0, "-x", "+y", "-z", -1, -1, -1, -1, -1, -1,
     {{2, 160}, {-178, 178}, {-30, 200}, {-180, 180}, {-24.6, 5.4}}},
    {"custom", 0, "+x", "+y", "+z", 1, 1, 1, 1, 1, 1,
     {{0, 180}, {-180, 180}, {-180, 180}, {-180, 180}, {-20, 20}}},
};

// The match is exact, case included; the pointer refers to the static table and stays valid.
const Preset* find(const QString& name)
{
    for (const Preset& p : kPresets)
        if (name == QLatin1String(p.name)) return &p;
    return nullptr;
}

// Brings the computed members back in step with the plain settings, so it has to come after the
// last field is written.
void derive(Instrument& in)
{
    in.setZeros();
    in.setLimits();
    in.setTrans();
}

} // namespace

QStringList names()
{
    QStringList out;
    for (const Preset& p : kPresets)
        out << QLatin1String(p.name);
    return out;
}

QStringList geometries(const QString& name)
{
    // The table is asked first, so a name without a row gives an empty list whatever of() would
    // answer.
    return find(name) ? instrumentgeometries::of(name) : QStringList();
}

bool apply(const QString& name, Instrument& in)
{
    const Preset* p = find(name);
    if (!p) return false;
    in.name = name;
    // front() needs a non-empty list: each row of the table must have at least one geometry in
    // instrumentgeometries.
    in.scattGeom = geometries(name).front();
    in.chiQuadrant = p->chiQuadrant;
    in.x = QLatin1String(p->x);
    in.y = QLatin1String(p->y);
    in.z = QLatin1String(p->z);
    in.thetasense = p->th;
    in.omegasense = p->om;
    in.chisense = p->ch;
    in.phisense = p->ph;
    in.nusense = p->nu;
    in.LR = p->LR;
    // Both pointer lists follow the column order of Preset::limits: index 2 pairs chmin and chmax
    // with the chi column, which for Q42 writes -30 and 120. Reordering one of the three alone
    // would give a circle the limits of another.
    double* low[] = {&in.thmin, &in.ommin, &in.chmin, &in.phmin, &in.numin};
    double* high[] = {&in.thmax, &in.ommax, &in.chmax, &in.phmax, &in.numax};
    for (int i = 0; i < 5; ++i) {
        *low[i] = p->limits[i][0];
        *high[i] = p->limits[i][1];
    }
    derive(in);
    return true;
}

// 2theta and nu keep the limits they had, so the caller passes an instrument that already holds
// them.
void applyMinimumTiltLimits(Instrument& in)
{
    in.ommin = -178;
    in.ommax = 178;
    in.chmin = 85;
    in.chmax = 95;
    in.phmin = -5;
    in.phmax = 5;
    derive(in);
}

// The tests run in the order geometry, axes, senses, limits, and the first failure is the one
// returned.
QString check(const Instrument& in)
{
    // The sample-file reader refuses a geometry its instrument does not offer: Save as would write a file
    // that does not open. No geometry (a file of an older version) is written back as none.
    if (!in.scattGeom.isEmpty() && !instrumentgeometries::offers(in.name, in.scattGeom))
        return instrumentgeometries::of(in.name).isEmpty()
                   ? QStringLiteral("The geometry \"%1\" is none of normal beam, 4 circle, minimum tilt and "
                                    "Cryocradle.")
                         .arg(in.scattGeom)
                   : QStringLiteral("The instrument %1 offers the geometries %2, not \"%3\".")
                         .arg(in.name, instrumentgeometries::listed(in.name), in.scattGeom);
    if (!in.hasValidAxes())
        return QStringLiteral("The axes %1 %2 %3 do not name three different axes: the transformation matrix is "
                              "singular.")
            .arg(in.x, in.y, in.z);
    for (int s : {in.thetasense, in.omegasense, in.chisense, in.phisense, in.nusense})
        if (s != 1 && s != -1) return QStringLiteral("A rotation sense is neither CW nor CCW.");
    const struct
    {
        const char* circle;
        double low, high;
    } limits[] = {{"2theta", in.thmin, in.thmax}, {"omega", in.ommin, in.ommax}, {"chi", in.chmin, in.chmax},
                  {"phi", in.phmin, in.phmax},    {"nu", in.numin, in.numax}};
    // Equal limits pass, so a circle may be fixed at one angle.
    for (const auto& l : limits)
        if (l.low > l.high)
            return QStringLiteral("The lower limit of %1 (%2) lies above its upper limit (%3).")
                .arg(QLatin1String(l.circle))
                .arg(l.low)
                .arg(l.high);
    return QString();
}

// A three-way merge, field by field. With 2theta max 160 at opening and 150 in the form, a stored
// 140 becomes 150 and "2theta max" is reported as a clash; a stored 160 or 150 also gives 150,
// without a clash. Had the form still shown 160, the stored 140 would stay.
Instrument merged(const Instrument& opened, const Instrument& form, const Instrument& now,
                  QStringList* clashes)
{
    // Starting from the stored instrument keeps its value for any setting that is not listed
    // below.
    Instrument out = now;
    const auto take = [&](auto Instrument::*field, const char* name) {
        // Exact comparison, doubles included: it works because `opened` and `form` are both read
        // from the same widgets and so carry the same rounding.
        if (form.*field == opened.*field) return;
        if (clashes && !(now.*field == opened.*field) && !(now.*field == form.*field))
            *clashes << QLatin1String(name);
        out.*field = form.*field;
    };
    take(&Instrument::name, "instrument");
    take(&Instrument::scattGeom, "geometry");
    take(&Instrument::x, "x axis");
    take(&Instrument::y, "y axis");
    take(&Instrument::z, "z axis");
    take(&Instrument::chiQuadrant, "chi quadrant");
    take(&Instrument::blindaction, "blind reflections");
    take(&Instrument::LR, "side");
    take(&Instrument::thetasense, "2theta sense");
    take(&Instrument::omegasense, "omega sense");
    take(&Instrument::chisense, "chi sense");
    take(&Instrument::phisense, "phi sense");
    take(&Instrument::nusense, "nu sense");
    take(&Instrument::thmin, "2theta min");
    take(&Instrument::thmax, "2theta max");
    take(&Instrument::thzer, "2theta zero");
    take(&Instrument::ommin, "omega min");
    take(&Instrument::ommax, "omega max");
    take(&Instrument::omzer, "omega zero");
    take(&Instrument::chmin, "chi min");
    take(&Instrument::chmax, "chi max");
    take(&Instrument::chzer, "chi zero");
    take(&Instrument::phmin, "phi min");
    take(&Instrument::phmax, "phi max");
    take(&Instrument::phzer, "phi zero");
    take(&Instrument::numin, "nu min");
    take(&Instrument::numax, "nu max");
    take(&Instrument::nuzer, "nu zero");
    // The result can mix settings from two sources, so derived members copied from `now` may no
    // longer fit.
    out.setZeros();
    out.setLimits();
    out.setTrans();
    return out;
}

} // namespace instrumentpresets
