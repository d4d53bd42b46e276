#include "settings_store.h"

#include "app_settings.h"

#include <QCoreApplication>
#include <QSettings>

#include <cmath>
#include <type_traits>
#include <variant>

namespace settingsstore {

namespace {

using Field = std::variant<int App_settings::*, double App_settings::*, bool App_settings::*, QString App_settings::*>;
struct Key
{
    const char* name;
    Field field;
};

// The preference keys in reading order; the dark period, the font size, the instrument and the recent
// files have their own forms and are handled where they fall in that order.
const Key generalKeys[] = {
    {"general/automaticUpdateCheck", &App_settings::automaticUpdateCheck},
    {"general/animatedSplashscreen", &App_settings::animatedSplashscreen},
    {"general/cstype", &App_settings::cstype},
    {"general/p0", &App_settings::p0},
    {"general/celleff", &App_settings::celleff},
    {"refinement/convcrit", &App_settings::convcrit},
    {"refinement/maxiter", &App_settings::maxiter},
    {"refinement/checkspecial", &App_settings::checkspecial},
    {"refinement/shortestDistance", &App_settings::shortestDistance},
    {"refinement/constrainLattice", &App_settings::constrainLattice},
    {"refinement/constrainKvec", &App_settings::constrainKvec},
    {"refinement/profileRange", &App_settings::profileRange},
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
    {"plot/multiSamples", &App_settings::multiSamples},
    {"plot/objectResolution", &App_settings::objectResolution},
    {"plot/faceCulling", &App_settings::faceCulling},
    {"plot/continuousReorder", &App_settings::continuousReorder},
    {"plot/noReorder", &App_settings::noReorder},
    {"plot/plotSplitSites", &App_settings::plotSplitSites},
    {"plot/plotLegend", &App_settings::plotLegend},
    {"plot/plotBonds", &App_settings::plotBonds},
    {"plot/plotPolyhedra", &App_settings::plotPolyhedra},
    {"plot/plotGTTE", &App_settings::plotGTTE},
    {"plot/plotAtomLabels", &App_settings::plotAtomLabels},
    {"plot/rotate_slider", &App_settings::rotate_slider},
    {"plot/zoom_slider", &App_settings::zoom_slider},
    {"view/themeColor", &App_settings::themeColor},
    {"view/darkMode", &App_settings::darkMode},
    {"view/autoDarkMode", &App_settings::autoDarkMode},
};

const Key labelKeys[] = {
    {"labels/axesScale", &App_settings::axesScale},
    {"labels/axesFontSize", &App_settings::axesFontSize},
    {"labels/axesDx", &App_settings::axesDx},
    {"labels/axesDy", &App_settings::axesDy},
    {"labels/aDx", &App_settings::aDx},
    {"labels/aDy", &App_settings::aDy},
    {"labels/bDx", &App_settings::bDx},
    {"labels/bDy", &App_settings::bDy},
    {"labels/cDx", &App_settings::cDx},
    {"labels/cDy", &App_settings::cDy},
    {"labels/legendScale", &App_settings::legendScale},
    {"labels/legendFontSize", &App_settings::legendFontSize},
    {"labels/legendDx", &App_settings::legendDx},
    {"labels/legendDy", &App_settings::legendDy},
    {"labels/legendLabelDx", &App_settings::legendLabelDx},
    {"labels/legendLabelDy", &App_settings::legendLabelDy},
    {"plots2d/axisLabelFontSize", &App_settings::axisLabelFontSize},
    {"plots2d/tickLabelFontSize", &App_settings::tickLabelFontSize},
    {"plots2d/chisqFontSize", &App_settings::chisqFontSize},
    {"plots2d/plotLegendFontSize", &App_settings::plotLegendFontSize},
    {"plots2d/toolTipFontSize", &App_settings::toolTipFontSize},
};

using InstrumentField = std::variant<int Instrument::*, double Instrument::*, QString Instrument::*>;
struct InstrumentKey
{
    const char* name;
    InstrumentField field;
};

// "instrument/name" comes first and builds the record; these follow in reading order.
const InstrumentKey instrumentKeys[] = {
    {"instrument/scattGeom", &Instrument::scattGeom},     {"instrument/x", &Instrument::x},
    {"instrument/y", &Instrument::y},                     {"instrument/z", &Instrument::z},
    {"instrument/chiQuadrant", &Instrument::chiQuadrant}, {"instrument/blindaction", &Instrument::blindaction},
    {"instrument/LR", &Instrument::LR},                   {"instrument/thetasense", &Instrument::thetasense},
    {"instrument/omegasense", &Instrument::omegasense},   {"instrument/chisense", &Instrument::chisense},
    {"instrument/phisense", &Instrument::phisense},       {"instrument/nusense", &Instrument::nusense},
    {"instrument/thmin", &Instrument::thmin},             {"instrument/thmax", &Instrument::thmax},
    {"instrument/thzer", &Instrument::thzer},             {"instrument/ommin", &Instrument::ommin},
    {"instrument/ommax", &Instrument::ommax},             {"instrument/omzer", &Instrument::omzer},
    {"instrument/chmin", &Instrument::chmin},             {"instrument/chmax", &Instrument::chmax},
    {"instrument/chzer", &Instrument::chzer},             {"instrument/phmin", &Instrument::phmin},
    {"instrument/phmax", &Instrument::phmax},             {"instrument/phzer", &Instrument::phzer},
    {"instrument/numin", &Instrument::numin},             {"instrument/numax", &Instrument::numax},
    {"instrument/nuzer", &Instrument::nuzer},
};

// The sizes and scales of the store: a value of 0 or below gives the default, as no text or view is
// drawn at such a size.
bool isSize(const char* name)
{
    static const char* const sizes[] = {"labels/axesScale", "labels/axesFontSize", "labels/legendScale",
                                        "labels/legendFontSize", "plots2d/axisLabelFontSize",
                                        "plots2d/tickLabelFontSize", "plots2d/chisqFontSize",
                                        "plots2d/plotLegendFontSize", "plots2d/toolTipFontSize"};
    for (const char* s : sizes)
        if (qstrcmp(s, name) == 0) return true;
    return false;
}

// Reads one key into the member of `target`, with the member's value in `defaults` as the default. A
// number that does not read as one, is not finite, or is a size of 0 or below gives the default too:
// an edited store must not turn into a NaN tolerance or a negative font.
template <class Record, class Variant>
void readKey(QSettings& s, const char* name, const Variant& field, Record& target, const Record& defaults)
{
    std::visit(
        [&](auto member) {
            using T = std::decay_t<decltype(target.*member)>;
            const QVariant v = s.value(QLatin1String(name), QVariant::fromValue(defaults.*member));
            if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>) {
                bool ok = false;
                const double x = v.toDouble(&ok);
                const bool whole = std::is_same_v<T, double> || (x == std::floor(x) && std::fabs(x) <= 2147483647.0);
                target.*member = ok && std::isfinite(x) && whole && !(isSize(name) && x <= 0) ? T(x) : defaults.*member;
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
void readTable(QSettings& s, const Table& table, Record& target, const Record& defaults)
{
    for (const auto& k : table) readKey(s, k.name, k.field, target, defaults);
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

} // namespace

void setIdentity()
{
    QCoreApplication::setOrganizationName(QLatin1String(organisationName()));
    QCoreApplication::setOrganizationDomain(QLatin1String(organisationDomain()));
    QCoreApplication::setApplicationName(QLatin1String(applicationName()));
}

void readPreferences(QSettings& s, App_settings& p)
{
    const App_settings defaults;
    readTable(s, generalKeys, p, defaults);
    p.darkFrom = readTime(s, "view/darkFromHours", "view/darkFromMinutes", defaults.darkFrom);
    p.darkTill = readTime(s, "view/darkTillHours", "view/darkTillMinutes", defaults.darkTill);
    {
        // Stored as a floating-point value and read as a whole size, as ever; no size gives the default.
        bool ok = false;
        const double size = s.value(QStringLiteral("view/fontsize"), int(defaults.fontsize)).toDouble(&ok);
        p.fontsize = ok && std::isfinite(size) && size >= 1 && size < 1000 ? double(int(size)) : defaults.fontsize;
    }
    readTable(s, labelKeys, p, defaults);

    Instrument in(s.value(QStringLiteral("instrument/name"), defaults.instrument.name).toString());
    readTable(s, instrumentKeys, in, defaults.instrument);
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
