#include "settings_store.h"

#include "app_settings.h"

#include "model/instrument_geometries.h"

#include <QCoreApplication>
#include <QSettings>

#include <QStringList>

#include <cmath>
#include <limits>
#include <type_traits>
#include <variant>

namespace settingsstore {

namespace {

using Field = std::variant<int App_settings::*, double App_settings::*, bool App_settings::*, QString App_settings::*>;
constexpr double kAny = std::numeric_limits<double>::infinity();
// A number's range is that of the settings window's box (the slider's for the mouse sensitivities).
struct Key
{
    const char* name;
    Field field;
    Range range = {-kAny, kAny};
};

// The preference keys in reading order; the dark period, the font size, the instrument and the recent
// files have their own forms and are handled where they fall in that order.
const Key generalKeys[] = {
    {"general/automaticUpdateCheck", &App_settings::automaticUpdateCheck},
    {"general/animatedSplashscreen", &App_settings::animatedSplashscreen},
    {"general/cstype", &App_settings::cstype},
    {"general/p0", &App_settings::p0, settingranges::polarisation},
    {"general/celleff", &App_settings::celleff, settingranges::cellEfficiency},
    {"refinement/convcrit", &App_settings::convcrit, settingranges::convergence},
    {"refinement/maxiter", &App_settings::maxiter, settingranges::iterations},
    {"refinement/checkspecial", &App_settings::checkspecial},
    {"refinement/shortestDistance", &App_settings::shortestDistance, {0, 99.99}},
    {"refinement/constrainLattice", &App_settings::constrainLattice},
    {"refinement/constrainKvec", &App_settings::constrainKvec},
    {"refinement/profileRange", &App_settings::profileRange, settingranges::profileRange},
    {"refinement/calcPatternExcl", &App_settings::calcPatternExcl},
    {"refinement/ignoreSCphases", &App_settings::ignoreSCphases},
    {"plot/plotatoms", &App_settings::plotatoms},
    {"plot/plotellipsoids", &App_settings::plotellipsoids},
    {"plot/plotspins", &App_settings::plotspins},
    {"plot/plotenvelopes", &App_settings::plotenvelopes},
    {"plot/plotEnvelopeEdges", &App_settings::plotEnvelopeEdges},
    {"plot/plotCones", &App_settings::plotCones},
    {"plot/plotmps", &App_settings::plotmps},
    {"plot/plotlocalrefs", &App_settings::plotlocalrefs},
    {"plot/plotChiEllipsoids", &App_settings::plotChiEllipsoids},
    {"plot/plotCompass", &App_settings::plotCompass},
    {"plot/plotColoredCell", &App_settings::plotColoredCell},
    {"plot/plotUnitCell", &App_settings::plotUnitCell},
    {"plot/plotMultipleCells", &App_settings::plotMultipleCells},
    {"plot/multiSamples", &App_settings::multiSamples, {1, 32}},
    {"plot/objectResolution", &App_settings::objectResolution, {3, 200}},
    {"plot/faceCulling", &App_settings::faceCulling},
    {"plot/continuousReorder", &App_settings::continuousReorder, {0, 5000}},
    {"plot/noReorder", &App_settings::noReorder, {0, 20000}},
    {"plot/plotSplitSites", &App_settings::plotSplitSites},
    {"plot/plotLegend", &App_settings::plotLegend},
    {"plot/plotBonds", &App_settings::plotBonds},
    {"plot/plotPolyhedra", &App_settings::plotPolyhedra},
    {"plot/plotGTTE", &App_settings::plotGTTE},
    {"plot/plotAtomLabels", &App_settings::plotAtomLabels},
    {"plot/rotate_slider", &App_settings::rotate_slider, {1, 100}},
    {"plot/zoom_slider", &App_settings::zoom_slider, {1, 100}},
    {"view/themeColor", &App_settings::themeColor},
    {"view/darkMode", &App_settings::darkMode},
    {"view/autoDarkMode", &App_settings::autoDarkMode},
};

const Key labelKeys[] = {
    {"labels/axesScale", &App_settings::axesScale, settingranges::labelScale},
    {"labels/axesFontSize", &App_settings::axesFontSize, settingranges::labelFontSize},
    {"labels/axesDx", &App_settings::axesDx, settingranges::labelOffset},
    {"labels/axesDy", &App_settings::axesDy, settingranges::labelOffset},
    {"labels/aDx", &App_settings::aDx, settingranges::labelOffset},
    {"labels/aDy", &App_settings::aDy, settingranges::labelOffset},
    {"labels/bDx", &App_settings::bDx, settingranges::labelOffset},
    {"labels/bDy", &App_settings::bDy, settingranges::labelOffset},
    {"labels/cDx", &App_settings::cDx, settingranges::labelOffset},
    {"labels/cDy", &App_settings::cDy, settingranges::labelOffset},
    {"labels/legendScale", &App_settings::legendScale, settingranges::labelScale},
    {"labels/legendFontSize", &App_settings::legendFontSize, settingranges::labelFontSize},
    {"labels/legendDx", &App_settings::legendDx, settingranges::labelOffset},
    {"labels/legendDy", &App_settings::legendDy, settingranges::labelOffset},
    {"labels/legendLabelDx", &App_settings::legendLabelDx, settingranges::labelOffset},
    {"labels/legendLabelDy", &App_settings::legendLabelDy, settingranges::labelOffset},
    {"plots2d/axisLabelFontSize", &App_settings::axisLabelFontSize, {1, 99}},
    {"plots2d/tickLabelFontSize", &App_settings::tickLabelFontSize, {1, 99}},
    {"plots2d/chisqFontSize", &App_settings::chisqFontSize, {1, 99}},
    {"plots2d/plotLegendFontSize", &App_settings::plotLegendFontSize, {1, 99}},
    {"plots2d/toolTipFontSize", &App_settings::toolTipFontSize, {1, 99}},
};

using InstrumentField = std::variant<int Instrument::*, double Instrument::*, QString Instrument::*>;
struct InstrumentKey
{
    const char* name;
    InstrumentField field;
    Range range = {-kAny, kAny};
};

// "instrument/name" comes first and builds the record; these follow in reading order. The choices, limits
// and offsets take the instrument window's ranges, which the sample-file reader holds them to too: a value
// beyond them would be cut by the window's OK, or reach a saved file that is refused when opened.
constexpr Range kChiQuadrants{0, 1};
constexpr Range kBlindActions{0, 3};
const InstrumentKey instrumentKeys[] = {
    {"instrument/scattGeom", &Instrument::scattGeom},
    {"instrument/x", &Instrument::x},
    {"instrument/y", &Instrument::y},
    {"instrument/z", &Instrument::z},
    {"instrument/chiQuadrant", &Instrument::chiQuadrant, kChiQuadrants},
    {"instrument/blindaction", &Instrument::blindaction, kBlindActions},
    {"instrument/LR", &Instrument::LR},
    {"instrument/thetasense", &Instrument::thetasense},
    {"instrument/omegasense", &Instrument::omegasense},
    {"instrument/chisense", &Instrument::chisense},
    {"instrument/phisense", &Instrument::phisense},
    {"instrument/nusense", &Instrument::nusense},
    {"instrument/thmin", &Instrument::thmin, settingranges::axisLimit},
    {"instrument/thmax", &Instrument::thmax, settingranges::axisLimit},
    {"instrument/thzer", &Instrument::thzer, settingranges::axisOffset},
    {"instrument/ommin", &Instrument::ommin, settingranges::axisLimit},
    {"instrument/ommax", &Instrument::ommax, settingranges::axisLimit},
    {"instrument/omzer", &Instrument::omzer, settingranges::axisOffset},
    {"instrument/chmin", &Instrument::chmin, settingranges::chiLowerLimit},
    {"instrument/chmax", &Instrument::chmax, settingranges::chiUpperLimit},
    {"instrument/chzer", &Instrument::chzer, settingranges::axisOffset},
    {"instrument/phmin", &Instrument::phmin, settingranges::axisLimit},
    {"instrument/phmax", &Instrument::phmax, settingranges::axisLimit},
    {"instrument/phzer", &Instrument::phzer, settingranges::axisOffset},
    {"instrument/numin", &Instrument::numin, settingranges::axisLimit},
    {"instrument/numax", &Instrument::numax, settingranges::axisLimit},
    {"instrument/nuzer", &Instrument::nuzer, settingranges::axisOffset},
};

// The font size has a form of its own (a whole number kept as a floating-point value), in the box's range.
constexpr Range kFontSizeRange = {1, 99};

// The text of a value the store holds, for a note.
QString shownValue(const QVariant& v)
{
    return v.canConvert<QString>() ? v.toString() : QStringLiteral("?");
}

// Reads one key into the member of `target`, with the member's value in `defaults` as the default. A
// number that does not read as one, is not finite, not whole where a count is meant, or lies outside its
// range gives the default too, and a note says so: an edited store must not turn into a NaN tolerance, a
// negative iteration count or a font of no size.
template <class Record, class Variant>
void readKey(QSettings& s, const char* name, const Variant& field, const Range& range, Record& target,
             const Record& defaults, QStringList* notes)
{
    std::visit(
        [&](auto member) {
            using T = std::decay_t<decltype(target.*member)>;
            const QVariant v = s.value(QLatin1String(name), QVariant::fromValue(defaults.*member));
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>) {
                bool ok = false;
                const double x = v.toDouble(&ok);
                const bool whole = std::is_same_v<T, double> || (x == std::floor(x) && std::fabs(x) <= 2147483647.0);
                const bool number = ok && std::isfinite(x) && whole;
                if (number && range.holds(x)) {
                    target.*member = T(x);
                    return;
                }
                target.*member = defaults.*member;
                if (notes)
                    *notes << (number ? settingranges::outsideNote(QLatin1String(name), shownValue(v), range,
                                                                   double(defaults.*member))
                                      : settingranges::noNumberNote(QLatin1String(name), shownValue(v),
                                                                    std::is_same_v<T, int>,
                                                                    double(defaults.*member)));
            } else {
                target.*member = v.template value<T>();
            }
        },
        field);
}

template <class Record, class Variant>
void writeKey(QSettings& s, const char* name, const Variant& field, const Record& source)
{
    std::visit([&](auto member) { s.setValue(QLatin1String(name), QVariant::fromValue(source.*member)); }, field);
}

template <class Record, class Table>
void readTable(QSettings& s, const Table& table, Record& target, const Record& defaults, QStringList* notes)
{
    for (const auto& k : table)
        readKey(s, k.name, k.field, k.range, target, defaults, notes);
}

template <class Record, class Table>
void writeTable(QSettings& s, const Table& table, const Record& source)
{
    for (const auto& k : table) writeKey(s, k.name, k.field, source);
}

QTime readTime(QSettings& s, const char* hours, const char* minutes, QTime fallback)
{
    const int h = s.value(QLatin1String(hours), fallback.hour()).toInt();
    const int m = s.value(QLatin1String(minutes), fallback.minute()).toInt();
    const QTime t(h, m);
    return t.isValid() ? t : fallback; // an edited store may hold 25:70
}

void writeTime(QSettings& s, const char* hours, const char* minutes, QTime t)
{
    s.setValue(QLatin1String(hours), t.hour());
    s.setValue(QLatin1String(minutes), t.minute());
}

QString recentKey(int k) { return QStringLiteral("recentFiles/file%1").arg(k); }

template <class T, std::size_t N> bool findRange(const Key (&table)[N], T App_settings::*field, Range& range)
{
    for (const Key& k : table)
        if (k.field == Field(field)) {
            range = k.range;
            return true;
        }
    return false;
}

template <class T> Range rangeOfField(T App_settings::*field)
{
    if constexpr (std::is_same_v<T, double>)
        if (field == &App_settings::fontsize) return kFontSizeRange;
    Range range{-kAny, kAny};
    if (!findRange(generalKeys, field, range)) findRange(labelKeys, field, range);
    return range;
}

} // namespace

Range rangeOf(int App_settings::*field)
{
    return rangeOfField(field);
}
Range rangeOf(double App_settings::*field)
{
    return rangeOfField(field);
}

void setIdentity()
{
    QCoreApplication::setOrganizationName(QLatin1String(organisationName()));
    QCoreApplication::setOrganizationDomain(QLatin1String(organisationDomain()));
    QCoreApplication::setApplicationName(QLatin1String(applicationName()));
}

void readPreferences(QSettings& s, App_settings& p, QStringList* notes)
{
    const App_settings defaults;
    readTable(s, generalKeys, p, defaults, notes);
    p.darkFrom = readTime(s, "view/darkFromHours", "view/darkFromMinutes", defaults.darkFrom);
    p.darkTill = readTime(s, "view/darkTillHours", "view/darkTillMinutes", defaults.darkTill);
    {
        // Stored as a floating-point value and read as a whole size, as ever.
        const Key size{"view/fontsize", &App_settings::fontsize, kFontSizeRange};
        readKey(s, size.name, size.field, size.range, p, defaults, notes);
        p.fontsize = double(int(p.fontsize));
    }
    readTable(s, labelKeys, p, defaults, notes);

    Instrument in(s.value(QStringLiteral("instrument/name"), defaults.instrument.name).toString());
    readTable(s, instrumentKeys, in, defaults.instrument, notes);
    // A geometry the window does not list would show as another; empty is what a file without one gave.
    if (!in.scattGeom.isEmpty() && !Instrument::isGeometry(in.scattGeom)) {
        if (notes)
            *notes << settingranges::unknownNote(QStringLiteral("instrument/scattGeom"), in.scattGeom,
                                                 QStringLiteral("the geometries"), defaults.instrument.scattGeom);
        in.scattGeom = defaults.instrument.scattGeom;
    }
    // One the named instrument does not offer: the window would show its first, and so does the store.
    if (!in.scattGeom.isEmpty() && !instrumentgeometries::offers(in.name, in.scattGeom)) {
        const QString first = instrumentgeometries::of(in.name).value(0);
        if (notes)
            *notes << settingranges::unknownNote(
                QStringLiteral("instrument/scattGeom"), in.scattGeom,
                QStringLiteral("the geometries of %1 (%2)").arg(in.name, instrumentgeometries::listed(in.name)),
                first);
        in.scattGeom = first;
    }
    in.setZeros();
    in.setLimits();
    in.setTrans();
    // An edited store may name one axis twice: such axes give no frame, so the defaults stand.
    p.instrument = in.hasValidAxes() ? in : defaults.instrument;

    p.recentFiles.clear();
    for (int k = 1; k <= 5; ++k) {
        const QString file = s.value(recentKey(k)).toString();
        if (!file.isEmpty()) p.recentFiles[k] = file;
    }
}

void writePreferences(QSettings& s, const App_settings& p)
{
    for (const auto& k : generalKeys) {
        // The store lists the iteration limit before the convergence factor.
        if (k.field == Field(&App_settings::convcrit)) writeKey(s, "refinement/maxiter", Field(&App_settings::maxiter), p);
        if (k.field != Field(&App_settings::maxiter)) writeKey(s, k.name, k.field, p);
    }
    writeTime(s, "view/darkFromHours", "view/darkFromMinutes", p.darkFrom);
    writeTime(s, "view/darkTillHours", "view/darkTillMinutes", p.darkTill);
    s.setValue(QStringLiteral("view/fontsize"), double(p.fontsize));
    writeTable(s, labelKeys, p);

    s.setValue(QStringLiteral("instrument/name"), p.instrument.name);
    writeTable(s, instrumentKeys, p.instrument);

    for (int k = 1; k <= 5; ++k) {
        const auto it = p.recentFiles.find(k);
        s.setValue(recentKey(k), it == p.recentFiles.end() ? QString() : it->second);
    }
}

} // namespace settingsstore
