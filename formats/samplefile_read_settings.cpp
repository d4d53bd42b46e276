// The preferences a sample file carries beside the settings store, read in the store's ranges.

#include "samplefile_read.h"

#include "model/setting_ranges.h"

#include <type_traits>
#include <variant>

namespace samplefile {
namespace {

using Field = std::variant<int SampleSettings::*, double SampleSettings::*>;

// One row ties an attribute of the file to the member that receives it and the range it must lie
// in. The member pointer sits in a variant, so whole and real settings share one table and
// readRangedSettings picks the parser from the member's type.
struct RangedAttribute
{
    const char* path; // elements below the root, separated by '/'
    const char* attribute;
    Field field;
    settingranges::Range range;
};

namespace R = settingranges;

// A new row is enough to have another int or double setting read. Rows are taken from top to
// bottom, so notes about bad values appear in this order.
const RangedAttribute rangedAttributes[] = {
    {"instrument", "polarization", &SampleSettings::p0, R::polarisation},
    {"instrument", "cellEfficiency", &SampleSettings::celleff, R::cellEfficiency},
    {"fitParameters/settings", "maxIterations", &SampleSettings::maxiter, R::iterations},
    {"fitParameters/settings", "convergenceCriterium", &SampleSettings::convcrit, R::convergence},
    {"powderPatterns", "peakProfileRange", &SampleSettings::profileRange, R::profileRange},
    {"plotPreferences/coordinateAxes", "scale", &SampleSettings::axesScale, R::labelScale},
    {"plotPreferences/coordinateAxes", "dx", &SampleSettings::axesDx, R::labelOffset},
    {"plotPreferences/coordinateAxes", "dy", &SampleSettings::axesDy, R::labelOffset},
    {"plotPreferences/coordinateAxes/axesLabels", "fontSize", &SampleSettings::axesFontSize,
     R::labelFontSize},
    {"plotPreferences/coordinateAxes/axesLabels", "aDx", &SampleSettings::aDx, R::labelOffset},
    {"plotPreferences/coordinateAxes/axesLabels", "aDy", &SampleSettings::aDy, R::labelOffset},
    {"plotPreferences/coordinateAxes/axesLabels", "bDx", &SampleSettings::bDx, R::labelOffset},
    {"plotPreferences/coordinateAxes/axesLabels", "bDy", &SampleSettings::bDy, R::labelOffset},
    {"plotPreferences/coordinateAxes/axesLabels", "cDx", &SampleSettings::cDx, R::labelOffset},
    {"plotPreferences/coordinateAxes/axesLabels", "cDy", &SampleSettings::cDy, R::labelOffset},
    {"plotPreferences/legend", "scale", &SampleSettings::legendScale, R::labelScale},
    {"plotPreferences/legend", "dx", &SampleSettings::legendDx, R::labelOffset},
    {"plotPreferences/legend", "dy", &SampleSettings::legendDy, R::labelOffset},
    {"plotPreferences/legend/legendLabels", "fontSize", &SampleSettings::legendFontSize, R::labelFontSize},
    {"plotPreferences/legend/legendLabels", "dx", &SampleSettings::legendLabelDx, R::labelOffset},
    {"plotPreferences/legend/legendLabels", "dy", &SampleSettings::legendLabelDy, R::labelOffset},
};

// Goes down one child per part of the path: "plotPreferences/legend" is two steps below the root.
// The loop does not stop at a missing element, so child has to accept a null parent and pass the
// null on.
const XMLElement* elementAt(const XMLElement* root, const char* path)
{
    const XMLElement* e = root;
    for (const QByteArray& name : QByteArray(path).split('/'))
        e = child(e, name.constData());
    return e;
}

// The attribute's text as a T, where it is one in full: tinyxml2 would read "12.5" as the count 12.
bool parse(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}
bool parse(const QString& text, double& value)
{
    // Qt also takes "inf" and "nan" as numbers, so true does not mean finite. The caller still has
    // to test the range.
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

void readRangedSettings(const XMLElement* root, SampleFile& m, QStringList& notes)
{
    // Bad values fall back to a freshly built SampleSettings, not to what m holds on entry.
    const SampleSettings defaults;
    for (const RangedAttribute& a : rangedAttributes) {
        const XMLElement* e = elementAt(root, a.path);
        // An absent attribute leaves the setting as it was and gives no note. Only text that is
        // present but unusable resets it.
        if (!e || !has(e, a.attribute)) continue;
        std::visit(
            [&](auto member) {
                using T = std::decay_t<decltype(m.settings.*member)>;
                const QString text = QString::fromUtf8(e->Attribute(a.attribute));
                T value{};
                const bool number = parse(text, value);
                // The range is tested in double for both types, which is exact for an int.
                if (number && a.range.holds(double(value))) {
                    m.settings.*member = value;
                    return;
                }
                // As a damaged store gives: the default, and a note of what the file said.
                m.settings.*member = defaults.*member;
                // Both names go into one arg call, so a percent sign inside a name cannot be taken
                // for the next placeholder.
                const QString what = QStringLiteral("line %1: <%2> %3")
                                         .arg(e->GetLineNum())
                                         .arg(QString::fromUtf8(e->Name()), QString::fromUtf8(a.attribute));
                // The parse result tells the two failures apart: "12.5" for maxIterations is no
                // whole number, while a readable number beyond the limits gets the note that
                // quotes the range.
                notes << (number ? settingranges::outsideNote(what, text, a.range, double(defaults.*member))
                                 : settingranges::noNumberNote(what, text, std::is_same_v<T, int>,
                                                               double(defaults.*member)));
            },
            a.field);
    }
}

} // namespace samplefile
