// The validation pass: everything the fill functions rely on is checked before the model is touched.

#include "samplefile_read.h"

#include "app/document/structure_sites_calc.h"
#include "model/domain_arms.h"
#include "model/instrument_geometries.h"
#include "model/powderpattern_slots.h"
#include "model/setting_ranges.h"
#include "symmetry/row_texts.h"
#include "tables/magneticspacegroups.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace samplefile {
namespace {

bool isTextAttribute(const char* name)
{
    static const QSet<QByteArray> names{"label", "element", "file", "path", "name", "equation", "fileName",
                                        "orderedBy", "spaceGroup", "frameRight", "frameUp", "crystalFramesPath",
                                        "xyz", "bnsNumber", "bnsSymbol", "msgParentLabel", "msgParentSetting",
                                        "msgChildSetting"};
    return names.contains(QByteArray(name));
}

// The other attributes the writer gives a text, which may begin like a number without being one:
// operations ("1/2+x"), setting transformations ("2a,b,c;0,0,0"), complex scattering lengths ("5.3+0.2i"),
// bond ends and the choices written by name.
bool isFormTextAttribute(const char* element, const char* name)
{
    // A bond's and a polyhedron's style "type" is a number; a guide's and a batch fit's a name.
    if (qstrcmp(name, "type") == 0)
        return qstrcmp(element, "guideToTheEye") == 0 || qstrcmp(element, "batchFit") == 0;
    static const QSet<QByteArray> names{
        "SGtransformation", "MSGtransformation", "MSSGtransformation", "scatteringLength", "atom1", "atom2",
        "symmX", "symmY", "symmZ", "symmU", "symmV", "symmW", "BLx", "BLy", "BLz", "mode", "source",
        "orbitalType", "expansionType", "radialType", "distribution", "shelXtype", "nuclearContributionType",
        "magneticContributionType", "diffractionDirection"};
    return names.contains(QByteArray(name));
}

// A value where the writer puts a number that holds none at all ("abc", or nothing).
bool holdsNoNumber(const XMLElement* e, const char* name)
{
    // The rotation senses are written "CW" or "CCW".
    if (isTextAttribute(name) || isFormTextAttribute(e->Name(), name) || qstrcmp(e->Name(), "rotationSenses") == 0)
        return false;
    const QByteArray value = QByteArray(e->Attribute(name)).trimmed();
    if (value == "true" || value == "false") return false;
    char* end = nullptr;
    std::strtod(value.constData(), &end);
    return end == value.constData();
}

class Check
{
public:
    bool failed() const { return !problem.isEmpty(); }

    void fail(const XMLElement* e, const QString& what)
    {
        if (!failed()) problem = e ? QStringLiteral("line %1: %2").arg(e->GetLineNum()).arg(what) : what;
    }

    const XMLElement* need(const XMLElement* parent, const char* name)
    {
        const XMLElement* c = child(parent, name);
        if (!c && parent)
            fail(parent, QStringLiteral("<%1> has no <%2> element").arg(QString::fromUtf8(parent->Name()),
                                                                         QString::fromUtf8(name)));
        return c;
    }
    const XMLElement* need(const XMLElement* parent, const QByteArray& name) { return need(parent, name.constData()); }

    void attrs(const XMLElement* e, std::initializer_list<const char*> names)
    {
        if (!e) return;
        for (const char* n : names)
            if (!has(e, n))
                fail(e, QStringLiteral("<%1> has no attribute %2").arg(QString::fromUtf8(e->Name()), QString::fromUtf8(n)));
            // A value that must be there holds no more when it is no number than when it is absent.
            else if (holdsNoNumber(e, n))
                fail(e, QStringLiteral("%1 = \"%2\" of <%3> is not a number")
                            .arg(QString::fromUtf8(n), QString::fromUtf8(e->Attribute(n)), QString::fromUtf8(e->Name())));
    }

    // An integer attribute within [lo, hi]; absent gives the fallback, unless required.
    int intIn(const XMLElement* e, const char* name, int lo, int hi, int fallback, bool required = false)
    {
        if (!e) return fallback;
        if (!has(e, name)) {
            if (required) attrs(e, {name});
            return fallback;
        }
        int v = 0;
        if (e->QueryIntAttribute(name, &v) != tinyxml2::XML_SUCCESS) {
            fail(e, QStringLiteral("%1 of <%2> is not an integer").arg(QString::fromUtf8(name), QString::fromUtf8(e->Name())));
            return fallback;
        }
        if (v < lo || v > hi) {
            fail(e, QStringLiteral("%1 = %2 of <%3> is outside %4..%5")
                        .arg(QString::fromUtf8(name))
                        .arg(v)
                        .arg(QString::fromUtf8(e->Name()))
                        .arg(lo)
                        .arg(hi));
            return fallback;
        }
        return v;
    }

    // A number attribute the main window's box shows: beyond the box's range it would be shown cut.
    // `owner` names what the element belongs to (" of site Fe1"), or is empty.
    void within(const XMLElement* e, const char* name, const settingranges::Range& range,
                const char* unit = "", const QString& owner = QString())
    {
        if (!e || !has(e, name) || failed()) return;
        const double v = doubleOr(e, name, 0.0);
        if (range.holds(v)) return;
        const auto shortest = [](double x) {
            return QString::number(x, 'g', QLocale::FloatingPointShortest);
        };
        fail(e, QStringLiteral("%1 = %2 of <%3>%4 lies outside %5 to %6%7")
                    .arg(QString::fromUtf8(name), textOr(e, name), QString::fromUtf8(e->Name()), owner,
                         shortest(range.lo), shortest(range.hi), QString::fromUtf8(unit)));
    }

    // What the announced counts would make the reader allocate, in doubles; a small file must not
    // claim gigabytes (sites, bond rules and faces are allocated without elements of their own).
    void spend(const XMLElement* e, double doubles)
    {
        budget += doubles;
        if (budget > kBudget) fail(e, QStringLiteral("the counts in the file ask for more memory than a sample needs"));
    }

    static constexpr double kBudget = 5e7;
    double budget = 0.0;
    long long sites = 0;
    int lastSites = 0; // a phase without atoms keeps the sites of the phase it was copied from
    QSet<QString> lastKinds; // the element names of those sites, which bond rules name
    std::map<std::string, Element> userElements;
    bool lastLabelled = false;
    QString lastCellProblem = QStringLiteral("the phase has no cell"); // a new phase's cell is all zero
    QString problem;
};

// Doubles a site takes in memory, roughly (site record with its form-factor model and display entries).
constexpr double kSiteSize = 300.0;

// Elements all of whose attributes are numbers or switches (a site's values, its moment, the cell): an
// attribute holding no number there would leave the value at what the reader starts it with.
bool isNumericElement(const char* name)
{
    static const QSet<QByteArray> names{"position", "occupation", "DW", "magneticMoment", "localChiTensor",
                                        "cellParameters"};
    static const QRegularExpression row(QStringLiteral("^BV[0-9]+$"));
    return names.contains(QByteArray(name)) || row.match(QString::fromUtf8(name)).hasMatch();
}

// Every attribute that is written as one number (or as a list of numbers) must be a finite one, read
// whole: "1e999x" or "3.87abc" is no number, and neither is "abc" where only numbers belong.
void finiteNumbers(Check& check, const XMLElement* root)
{
    std::vector<const XMLElement*> stack{root};
    while (!stack.empty() && !check.failed()) {
        const XMLElement* e = stack.back();
        stack.pop_back();
        const bool numeric = isNumericElement(e->Name());
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            if (isTextAttribute(a->Name()) || isFormTextAttribute(e->Name(), a->Name())) continue;
            // A covariance row is read, and its numbers named, by its own reader.
            if (qstrcmp(e->Name(), "row") == 0 && qstrcmp(a->Name(), "values") == 0) continue;
            const QByteArray value(a->Value());
            const bool list = qstrcmp(a->Name(), "UBmatrix") == 0 || qstrcmp(a->Name(), "verticalAxis") == 0;
            const QList<QByteArray> parts = list ? value.simplified().split(' ') : QList<QByteArray>{value.trimmed()};
            for (const QByteArray& part : parts) {
                if (part.isEmpty() && !numeric) continue;
                char* end = nullptr;
                const double v = std::strtod(part.constData(), &end);
                const bool none = end == part.constData();
                const bool word = part == "true" || part == "false";
                if ((none && numeric && !word) || (!none && *end != '\0')) {
                    check.fail(e, QStringLiteral("%1 = \"%2\" of <%3> is not a number")
                                      .arg(QString::fromUtf8(a->Name()), QString::fromUtf8(value),
                                           QString::fromUtf8(e->Name())));
                    return;
                }
                if (!none && !std::isfinite(v)) {
                    check.fail(e, QStringLiteral("%1 of <%2> is not a finite number")
                                      .arg(QString::fromUtf8(a->Name()), QString::fromUtf8(e->Name())));
                    return;
                }
            }
        }
        for (const XMLElement* c = e->LastChildElement(); c; c = c->PreviousSiblingElement())
            stack.push_back(c);
    }
}

void checkUserDefinedElements(Check& c, const XMLElement* root)
{
    for (const XMLElement* e : children(child(root, "userDefinedElements"), "element")) {
        c.attrs(e, {"label", "scatteringLength", "absorptionCrossSection", "incScatteringCrossSection"});
        c.attrs(c.need(e, "magneticFormFactor"), {"A", "a", "B", "b", "C", "c", "D"});
        if (c.failed()) return;
    }
}

void checkTransformation(Check& c, const XMLElement* s, const char* name)
{
    QString text;
    if (!readText(s, name, text)) return;
    bool ok = false;
    MagneticSpaceGroups::conversionStringToOperator(text, &ok);
    if (!ok) c.fail(s, QStringLiteral("%1 \"%2\" is not a setting transformation").arg(QString::fromUtf8(name), text));
}

// The listed nuclear operations: as many as announced, each a rotation of determinant +-1 with
// integral elements.
void checkNuclearOperations(Check& c, const XMLElement* list)
{
    if (!list) return;
    const int n = c.intIn(list, "number", 1, 100000, 0, true);
    const std::vector<const XMLElement*> ops = children(list, "operation");
    if (!c.failed() && int(ops.size()) != n)
        c.fail(list, QStringLiteral("<nuclearOperations> announces %1 operations and holds %2").arg(n).arg(ops.size()));
    c.spend(list, 12.0 * double(ops.size()));
    for (const XMLElement* op : ops) {
        if (c.failed()) return;
        c.attrs(op, {"R11", "R12", "R13", "R21", "R22", "R23", "R31", "R32", "R33", "t1", "t2", "t3"});
        Eigen::Matrix3d R = Eigen::Matrix3d::Zero();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                readDouble(op, (QByteArray("R") + QByteArray::number(i + 1) + QByteArray::number(j + 1)).constData(),
                           R(i, j));
        const bool integral = (R - R.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6;
        if (!c.failed() && (!integral || std::abs(std::abs(R.determinant()) - 1.0) > 1e-6))
            c.fail(op, QStringLiteral("the operation is not a crystallographic rotation with a translation"));
    }
}

// A cell the reader would take: the CIF reader's conditions (lengths above zero, angles that close a
// cell). The reason, or an empty text.
QString cellProblem(const XMLElement* cell)
{
    double v[6] = {0, 0, 0, 0, 0, 0};
    const char* names[] = {"a", "b", "c", "alpha", "beta", "gamma"};
    for (int i = 0; i < 6; ++i)
        readDouble(cell, names[i], v[i]);
    for (int i = 0; i < 3; ++i)
        if (!(v[i] > 0.0))
            return QStringLiteral("the cell length %1 = %2 is not above 0").arg(QString::fromUtf8(names[i])).arg(v[i]);
    for (int i = 3; i < 6; ++i)
        if (!(v[i] > 0.0 && v[i] < 180.0))
            return QStringLiteral("the cell angle %1 = %2 does not lie strictly between 0 and 180\u00b0")
                .arg(QString::fromUtf8(names[i]))
                .arg(v[i]);
    if (!cellIsReal(v[0], v[1], v[2], v[3], v[4], v[5]))
        return QStringLiteral("the cell angles %1, %2, %3 span no volume").arg(v[3]).arg(v[4]).arg(v[5]);
    return QString();
}

// The element names of the first `sites` atoms of a phase, as the reader gives them to its sites (a label
// of no element gives none).
QSet<QString> siteKinds(const XMLElement* atoms, int sites,
                        const std::map<std::string, Element>& userElements)
{
    QSet<QString> kinds;
    const std::vector<const XMLElement*> list = children(atoms, "atom");
    for (std::size_t i = 0; i < list.size() && i < std::size_t(std::max(sites, 0)); ++i)
        if (const Element* e =
                sitecalc::siteElement(textOr(list[i], "label").toUpper().toStdString(), userElements);
            e && !e->element.empty())
            kinds.insert(QString::fromStdString(e->element));
    return kinds;
}

// A cell nobody filled in: no lengths, and the angles a new phase starts with (90, or 0 in files of
// versions whose new phases held 0).
bool blankCell(const XMLElement* cell)
{
    for (const char* n : {"a", "b", "c"})
        if (doubleOr(cell, n, 0.0) != 0.0) return false;
    for (const char* n : {"alpha", "beta", "gamma"})
        if (const double angle = doubleOr(cell, n, 0.0); angle != 0.0 && angle != 90.0) return false;
    return true;
}

// A cell the file gives needs a volume, sites or not; only a phase with labelled sites needs one when the
// cell is left blank. A phase without sites or cell takes those of the phase before it.
void checkCell(Check& c, const XMLElement* phase, const XMLElement* atoms)
{
    const XMLElement* cell = child(phase, "cellParameters");
    QString problem = cell ? cellProblem(cell) : c.lastCellProblem;
    if (cell && !problem.isEmpty() && !blankCell(cell)) {
        c.fail(cell, problem);
        return;
    }
    bool labelled = c.lastLabelled;
    if (atoms) {
        labelled = false;
        for (const XMLElement* a : children(atoms, "atom"))
            labelled = labelled || !textOr(a, "label").isEmpty();
    }
    c.lastCellProblem = problem;
    c.lastLabelled = labelled;
    if (labelled && !problem.isEmpty()) c.fail(cell ? cell : phase, problem);
}

// The rows BV1.. of a <basisVectors>, in the basis-vector window's range.
void checkBasisVectors(Check& c, const XMLElement* bv, const QString& owner)
{
    const int n = std::clamp(intOr(bv, "number", 0), 0, kMaxSites);
    for (int i = 1; i <= n && !c.failed(); ++i)
        for (const char* name : {"Rx", "Ry", "Rz", "Ix", "Iy", "Iz"})
            c.within(child(bv, numbered("BV", i)), name, settingranges::basisVectorCoefficient, "", owner);
}

// A site's form-factor model, in the ranges of the form-factor window's boxes.
void checkMultipoles(Check& c, const XMLElement* m, const QString& owner)
{
    if (!m) return;
    using namespace settingranges;
    for (const char* n : {"wJ2", "wJ4", "wJ6"})
        c.within(child(m, "radialIntegrals"), n, multipoleCoefficient, "", owner);
    const XMLElement* frame = child(m, "localReference");
    c.within(frame, "theta", localTheta, "\u00b0", owner);
    c.within(frame, "phi", localPhi, "\u00b0", owner);
    c.within(frame, "chi", localPhi, "\u00b0", owner);
    if (const XMLElement* mono = child(m, "monopoles")) {
        for (const char* n : {"n", "np"})
            c.within(mono, n, radialPower, "", owner);
        for (const char* n : {"Z", "Zp"})
            c.within(mono, n, radialExponent, "", owner);
        for (const char* n : {"C00", "C00p"})
            c.within(mono, n, multipoleCoefficient, "", owner);
    }
    static const char* orders[] = {"dipoles", "quadrupoles", "octupoles", "hexadecapoles"};
    for (int l = 1; l <= 4; ++l) {
        const XMLElement* o = child(m, orders[l - 1]);
        c.within(o, "n", radialPower, "", owner);
        c.within(o, "Z", radialExponent, "", owner);
        for (int mm = -l; mm <= l; ++mm)
            c.within(o, (QByteArray("C") + QByteArray::number(l) + QByteArray::number(mm)).constData(),
                     multipoleCoefficient, "", owner);
    }
    // Every attribute of <orbital> the reader may take: the coefficients C.., the phases ph.., n.. and Z...
    if (const XMLElement* orb = child(m, "orbital"))
        for (const tinyxml2::XMLAttribute* a = orb->FirstAttribute(); a && !c.failed(); a = a->Next()) {
            const QByteArray name(a->Name());
            if (name.startsWith("ph")) c.within(orb, a->Name(), orbitalPhase, "\u00b0", owner);
            else if (name.startsWith('C')) c.within(orb, a->Name(), multipoleCoefficient, "", owner);
            else if (name.startsWith('Z')) c.within(orb, a->Name(), radialExponent, "", owner);
            else if (name.startsWith('n')) c.within(orb, a->Name(), radialPower, "", owner);
        }
}

// The values of a site the site and spin tables show, in the ranges their cells hold.
void checkSiteValues(Check& c, const XMLElement* atom)
{
    using namespace settingranges;
    const QString owner = QStringLiteral(" of site %1").arg(textOr(atom, "label"));
    for (const char* n : {"x", "y", "z"})
        c.within(child(atom, "position"), n, siteCoordinate, "", owner);
    c.within(child(atom, "DW"), "B", siteB, " \u00c5\u00b2", owner);
    for (const char* n : {"B11", "B22", "B33", "B12", "B13", "B23"})
        c.within(child(atom, "DW"), n, siteBeta, "", owner);
    c.within(child(atom, "occupation"), "occ", siteOccupancy, "", owner);
    c.within(child(atom, "plot"), "spinScale", spinSize, "", owner);
    const XMLElement* moment = child(atom, "magneticMoment");
    for (const char* n : {"Rx", "Ry", "Rz", "Ix", "Iy", "Iz"})
        c.within(moment, n, momentComponent, " \u03bcB", owner);
    c.within(moment, "phase", momentPhase, "", owner);
    const XMLElement* chi = child(atom, "localChiTensor");
    for (const char* n : {"X11", "X22", "X33", "X12", "X13", "X23"})
        c.within(chi, n, momentComponent, "", owner);
    c.within(chi, "H", appliedField, "", owner);
    if (const XMLElement* bv = child(atom, "basisVectors"))
        checkBasisVectors(c, bv, owner);
    checkMultipoles(c, child(atom, "multipoles"), owner);
}

// The row texts of an operation where the element does not give it in full (the matrix entries
// `entries`11..33 and, with `translation`, t1..t3): each must read as a whole, or the operation built from
// them would have a zero row.
void checkRowTexts(Check& c, const XMLElement* e, std::initializer_list<const char*> names,
                   const char* letters, const char* entries, bool translation)
{
    if (!e || c.failed()) return;
    bool full = true;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j)
            full = full &&
                   has(e, (QByteArray(entries) + QByteArray::number(i) + QByteArray::number(j)).constData());
        full = full && (!translation || has(e, (QByteArray("t") + QByteArray::number(i)).constData()));
    }
    if (full) return;
    QStringList rows;
    for (const char* n : names)
        rows << textOr(e, n);
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    QString why;
    if (!rowtexts::readRows(rows, QLatin1String(letters), R, t, &why))
        c.fail(e, QStringLiteral("<%1> %2 = %3: %4")
                      .arg(QString::fromUtf8(e->Name()),
                           QStringList{QLatin1String(names.begin()[0]), QLatin1String(names.begin()[1]),
                                       QLatin1String(names.begin()[2])}
                               .join(QLatin1Char('/')),
                           rows.join(QStringLiteral(", ")), why));
}

// Every domain after the first must carry the first domain's arm onto an arm of the star (or minus it),
// read as the reader reads them: the full matrix where the file has it wins over the row texts. One that
// names another arm than its image is read on the image's arm (with a note); one whose image is on no arm
// describes a structure the phase lists no satellites of, and is refused.
void checkDomainArms(Check& c, const XMLElement* md, const XMLElement* kv)
{
    auto vector = [](const XMLElement* q) {
        return Eigen::Vector3d(doubleOr(q, "qx", 0.0), doubleOr(q, "qy", 0.0), doubleOr(q, "qz", 0.0));
    };
    std::vector<Eigen::Vector3d> star{vector(kv)};
    for (const XMLElement* arm : children(kv, "propagationVectorStar"))
        star.push_back(vector(arm));
    std::vector<Domain> domains;
    std::vector<const XMLElement*> rows;
    for (const XMLElement* d : children(md)) {
        if (!has(d, "symmX") || !has(d, "symmY") || !has(d, "symmZ")) continue;
        Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
        Eigen::Vector3d t = Eigen::Vector3d::Zero();
        rowtexts::readRows({textOr(d, "symmX"), textOr(d, "symmY"), textOr(d, "symmZ")},
                           QStringLiteral("xyz"), R, t);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                R(i, j) = doubleOr(
                    d, (QByteArray("R") + QByteArray::number(i + 1) + QByteArray::number(j + 1)).constData(),
                    R(i, j));
        Domain domain(R, t);
        domain.kDomain = std::max(0, intOr(d, "kDomain", 1) - 1);
        domains.push_back(domain);
        rows.push_back(d);
    }
    domainarms::moveOntoImageArms(domains, star);
    QString problem = domainarms::problem(domains, star, star.front());
    if (problem.isEmpty()) return;
    if (problem.endsWith(QLatin1Char('.'))) problem.chop(1); // the check ends the sentence
    // The row of the domain the words name.
    const XMLElement* row = md;
    for (size_t i = 1; i < domains.size(); ++i) {
        std::vector<Domain> two{domains.front(), domains[i]};
        if (!domainarms::problem(two, star, star.front()).isEmpty()) {
            row = rows[i];
            break;
        }
    }
    c.fail(row, problem);
}

void checkPhase(Check& c, const XMLElement* e)
{
    const XMLElement* s = c.need(e, "symmetry");
    c.attrs(s, {"spaceGroup"});
    // The setting has attributes of its own; a symbol carrying the program's internal setting mark would be
    // written back as a different symbol and setting.
    QString symbol;
    if (s && readText(s, "spaceGroup", symbol) &&
        (symbol.contains(QLatin1String("_OC")) || symbol.contains(QLatin1String("_RH"))))
        c.fail(s, QStringLiteral("spaceGroup \"%1\" is not a space-group symbol (the setting belongs in "
                                 "originChoice or axesSetting)")
                      .arg(symbol));
    c.intIn(s, "originChoice", 1, 2, 1);
    c.intIn(s, "axesSetting", 1, 2, 1);
    checkTransformation(c, s, "SGtransformation");
    checkTransformation(c, s, "MSGtransformation");
    checkTransformation(c, s, "MSSGtransformation");
    const XMLElement* ms = c.need(s, "magneticSymmetry");
    c.intIn(ms, "numberOfIrreps", 0, 2, 1, true);
    c.intIn(ms, "numberOfOperators", 0, 10000, 1, true);
    for (const XMLElement* op : children(c.need(ms, "operators"), "operator")) {
        c.attrs(op, {"symmX", "symmY", "symmZ", "symmU", "symmV", "symmW", "phase"});
        checkRowTexts(c, op, {"symmX", "symmY", "symmZ"}, "xyz", "R", true);
        checkRowTexts(c, op, {"symmU", "symmV", "symmW"}, "uvw", "M", false);
    }
    const XMLElement* kv = c.need(ms, "propagationVector");
    c.attrs(kv, {"inBrillouinZone", "qx", "qy", "qz"});
    for (const char* q : {"qx", "qy", "qz"})
        c.within(kv, q, settingranges::propagation);
    int star = 1;
    for (const XMLElement* arm : children(kv, "propagationVectorStar")) {
        c.attrs(arm, {"qx", "qy", "qz"});
        ++star;
    }
    if (const XMLElement* older = child(ms, "basisVectors")) {
        const int n = c.intIn(older, "number", 0, kMaxSites, 0);
        for (int i = 1; i <= n && !c.failed(); ++i)
            c.attrs(c.need(older, numbered("BV", i)), {"Rx", "Ry", "Rz", "Ix", "Iy", "Iz"});
        checkBasisVectors(c, older, QString());
    }
    if (const XMLElement* ir = child(ms, "irreducibleRepresentations")) {
        for (const XMLElement* irrep : children(ir, "irrep"))
            c.intIn(irrep, "number", 1, 1000, 1, true);
    }
    checkNuclearOperations(c, child(s, "nuclearOperations"));
    c.intIn(child(s, "magneticGroup"), "msgParentNumber", 0, 230, 0);
    const XMLElement* atoms = child(e, "atoms");
    // An edge not above 0 is checkCell's to name.
    for (const char* edge : {"a", "b", "c"})
        if (doubleOr(child(e, "cellParameters"), edge, 0.0) > 0.0)
            c.within(child(e, "cellParameters"), edge, settingranges::cellLength, " \u00c5");
    // A phase nobody filled in is not held to a cell with a volume, but its angle boxes still show it.
    for (const char* angle : {"alpha", "beta", "gamma"})
        c.within(child(e, "cellParameters"), angle, settingranges::cellAngle, "\u00b0");
    checkCell(c, e, atoms);
    if (atoms) {
        c.lastSites = c.intIn(atoms, "sites", 0, kMaxSites, 0);
        // Fewer atoms are rows without a label, which the writer counts and does not store; more would be
        // dropped.
        const std::size_t held = children(atoms, "atom").size();
        if (has(atoms, "sites") && held > std::size_t(c.lastSites))
            c.fail(
                atoms,
                QStringLiteral("<atoms> announces %1 sites and holds %2 atoms").arg(c.lastSites).arg(held));
        for (const XMLElement* a : children(atoms, "atom")) {
            if (c.failed()) return;
            c.attrs(a, {"label"});
            const XMLElement* occupation = child(a, "occupation");
            if (doubleOr(occupation, "occ", 0.0) < 0.0)
                c.fail(occupation, QStringLiteral("the occupancy %1 of site %2 is below 0")
                                       .arg(doubleOr(occupation, "occ", 0.0))
                                       .arg(textOr(a, "label")));
            checkSiteValues(c, a);
            if (const XMLElement* bv = child(a, "basisVectors")) {
                const int n = c.intIn(bv, "number", 0, kMaxSites, 0, true);
                for (int i = 1; i <= n && !c.failed(); ++i)
                    c.need(bv, numbered("BV", i));
            }
            if (const XMLElement* ir = child(a, "irrep"))
                for (const char* n : {"Rx", "Ry", "Rz", "Ix", "Iy", "Iz"})
                    c.intIn(ir, n, 1, 2, 1);
            c.intIn(child(a, "multipoles"), "plotResolution", 1, 1000, 100);
            const XMLElement* plot = child(a, "plot");
            c.intIn(plot, "atomScale", int(settingranges::atomSize.lo), int(settingranges::atomSize.hi), 10);
            for (const char* n : {"red", "green", "blue"})
                c.intIn(plot, n, 0, 255, 0);
        }
    }
    c.sites += c.lastSites;
    c.spend(e, kSiteSize * c.lastSites);
    if (atoms) c.lastKinds = siteKinds(atoms, c.lastSites, c.userElements);
    if (const XMLElement* bonds = child(e, "bondsAndPolyhedra")) {
        const int announced = c.intIn(bonds, "number", 0, 10000, 0, true);
        c.spend(bonds, 26.0 * announced);
        // Fewer rules are rows the table shows empty; more would be dropped, as surplus atoms would.
        const std::size_t held = children(bonds, "bond").size();
        if (!c.failed() && held > std::size_t(announced))
            c.fail(bonds, QStringLiteral("<bondsAndPolyhedra> announces %1 bond rules and holds %2")
                              .arg(announced)
                              .arg(held));
        static const QRegularExpression site(QStringLiteral("^site([0-9]+)$"));
        for (const XMLElement* b : children(bonds, "bond")) {
            const XMLElement* atoms = c.need(b, "atoms");
            c.attrs(atoms, {"atom1", "atom2"});
            for (const char* n : {"atom1", "atom2"}) {
                const QString text = textOr(atoms, n);
                const QRegularExpressionMatch match = site.match(text);
                // A rule on a site the phase lacks would show as a blank row of the bonds table.
                if (match.hasMatch() && (match.captured(1).toLongLong() < 1 || match.captured(1).toLongLong() > c.lastSites))
                    c.fail(atoms, QStringLiteral("%1 names site %2, outside the phase's sites 1..%3")
                                      .arg(QString::fromUtf8(n), match.captured(1))
                                      .arg(c.lastSites));
                // Nor is a name of no element of the phase a rule on some other kind.
                if (!match.hasMatch() && has(atoms, n) && !c.lastKinds.contains(text)) {
                    QStringList kinds = c.lastKinds.values();
                    kinds.sort();
                    c.fail(atoms, QStringLiteral("%1 \"%2\" names no element of the phase (%3) and no site")
                                      .arg(QString::fromUtf8(n), text,
                                           kinds.isEmpty() ? QStringLiteral("none")
                                                           : kinds.join(QStringLiteral(", "))));
                }
            }
            const XMLElement* d = child(b, "distances");
            // Held as the reader holds them (0 where one is not given): a range the model would write back
            // is one the reader takes again.
            if (doubleOr(d, "minDistance", 0.0) > doubleOr(d, "maxDistance", 0.0))
                c.fail(d, QStringLiteral("the bond's minDistance %1 lies above its maxDistance %2")
                              .arg(textOr(d, "minDistance"),
                                   has(d, "maxDistance") ? textOr(d, "maxDistance") : QStringLiteral("0 (not given)")));
            if (c.failed()) return;
        }
    }
    for (const XMLElement* g : children(child(e, "guidesToTheEye"), "guideToTheEye")) {
        c.attrs(g, {"type"});
        if (textOr(g, "type") == QLatin1String("text")) c.attrs(g, {"label"});
        for (const char* n : {"red", "green", "blue", "red1", "green1", "blue1", "red2", "green2", "blue2", "alpha"})
            c.intIn(g, n, 0, 255, 0);
        c.intIn(g, "fontSize", -1, 1000, -1);
        if (c.failed()) return;
    }
    if (const XMLElement* se = child(e, "scaleAndExtinction")) {
        c.within(se, "scale", settingranges::phaseScale);
        c.within(se, "lambdaHalf", settingranges::lambdaHalfRatio);
        for (const char* n : {"x", "x11", "x22", "x33", "x12", "x23", "x13"})
            c.within(se, n, settingranges::extinctionElement);
        c.within(se, "domainRadius", settingranges::extinctionDomain);
        c.within(se, "mosaicSpread", settingranges::extinctionDomain);
    }
    if (const XMLElement* md = child(e, "magneticDomains")) {
        c.intIn(md, "number", 0, 100000, 1);
        for (const XMLElement* d : children(md)) {
            c.intIn(d, "kDomain", 1, star, 1); // the arm must be one of the phase's star
            if (has(d, "symmX") && has(d, "symmY") && has(d, "symmZ"))
                checkRowTexts(c, d, {"symmX", "symmY", "symmZ"}, "xyz", "R", true);
        }
        if (!c.failed()) checkDomainArms(c, md, kv);
    }
    if (const XMLElement* ac = child(e, "absorptionCorrection")) {
        c.spend(ac, 5.0 * c.intIn(child(ac, "crystalFaces"), "number", 0, 10000, 0, true));
        const XMLElement* grid = child(ac, "integrationGrid");
        for (const char* n : {"nx", "ny", "nz"})
            c.intIn(grid, n, 1, 1000, 10);
    }
}

void checkLinks(Check& c, const XMLElement* constraints, const char* indexName, int phases)
{
    for (const XMLElement* l : children(constraints)) {
        c.intIn(l, "phase", 0, phases - 1, 0, true);
        c.intIn(l, indexName, 0, kMaxSites, 0, true);
    }
}

void checkFitSetups(Check& c, const XMLElement* root, int phases)
{
    const XMLElement* first = child(root, "fitParameters");
    if (!first) return;
    if (const XMLElement* ds = child(first, "dataSets")) {
        if (const XMLElement* f = child(ds, "fliFile")) c.attrs(f, {"path"});
        for (int n = 1; n <= kMaxListEntries && !c.failed(); ++n) {
            const XMLElement* f = child(ds, numbered("fliFile", n));
            if (!f) break;
            c.attrs(f, {"path"});
        }
        if (const XMLElement* f = child(ds, "intFile")) c.attrs(f, {"path"});
        for (int n = 1; n <= kMaxListEntries && !c.failed(); ++n) {
            const XMLElement* f = child(ds, numbered("intFile", n));
            if (!f) break;
            c.attrs(f, {"path", "source"});
        }
    }
    if (const XMLElement* cv = child(child(first, "results"), "covariance")) {
        StoredCovariance stored;
        const XMLElement* at = cv;
        const QString problem = readCovariance(cv, stored, &at);
        if (!problem.isEmpty()) c.fail(at, problem);
    }
    for (int i = 0; i < phases && !c.failed(); ++i) {
        const XMLElement* e = child(root, phaseElementName("fitParameters", i));
        if (!e) break;
        for (const XMLElement* k : children(child(e, "constraints")))
            c.attrs(k, {"equation"});
        const XMLElement* rf = child(e, "refinementFlags");
        if (!rf) continue;
        for (const XMLElement* a : children(child(rf, "atoms"), "atom")) {
            const XMLElement* k = child(a, "constraints");
            for (const XMLElement* l : children(k)) {
                const bool atomic = has(l, "atomIndex");
                c.intIn(l, "phase", 0, phases - 1, 0, true);
                c.intIn(l, atomic ? "atomIndex" : "magAtomIndex", 0, kMaxSites, 0, true);
            }
            if (c.failed()) return;
        }
        checkLinks(c, child(rf, "constraintsTwins"), "twinIndex", phases);
        checkLinks(c, child(rf, "constraintsMagneticDomains"), "domainIndex", phases);
    }
}

// A pattern's values the fit window's powder panel shows, in the ranges of its boxes (those of a
// time-of-flight pattern where the file does not say which it is).
void checkPatternValues(Check& c, const XMLElement* p, int number, int phases)
{
    const bool cw = boolOr(child(p, "geometry"), "constantWavelength", false);
    const QString owner = QStringLiteral(" of powder pattern %1").arg(number);
    const XMLElement* pp = child(p, "patternParameters");
    c.within(pp, "scale", powderslots::ownRange(4, cw), "", owner);
    for (const char* n : {"lambda", "lambda2"})
        c.within(child(p, "geometry"), n, powderslots::ownRange(0, cw), " \u00c5", owner);
    for (const char* n : {"delta0", "deltaX", "deltaY"})
        c.within(child(p, "offsets"), n, powderslots::ownRange(1, cw), "", owner);
    const settingranges::Range background = powderslots::ownRange(5, cw);
    const XMLElement* bg = child(p, "background");
    for (const XMLElement* point : children(child(bg, "backgroundPoints")))
        c.within(point, "counts", background, "", owner);
    const XMLElement* poly = child(bg, "polynomialBackground");
    c.within(poly, "origin", background, "", owner);
    const XMLElement* debye = child(bg, "DebyeBackground");
    for (int k = 0; k < 12; ++k) {
        c.within(child(poly, "coefficients"), numbered("C", k).constData(), background, "", owner);
        if (k >= 6) continue;
        c.within(child(debye, "coefficients"), numbered("Cp", k + 1).constData(), background, "", owner);
        c.within(child(debye, "radii"), numbered("r", k + 1).constData(), background, "", owner);
    }
    const XMLElement* block = child(p, "phaseParameters");
    for (int j = 0; j < phases && !c.failed(); ++j) {
        const XMLElement* ph = child(block, numbered("phase", j + 1));
        const bool magnetic = boolOr(ph, "magneticContribution", false);
        const QString of = QStringLiteral(" of phase %1").arg(j + 1) + owner;
        const int function = intOr(child(ph, "peakProfile"), "peakFunction", 0);
        const int functionMag = magnetic ? intOr(child(ph, "peakProfile"), "peakFunctionMag", 0) : 0;
        for (const PowderPhaseValue& q : kPowderPhaseValues) {
            // The reader leaves the magnetic ones of a pattern without magnetism at 0.
            if (q.place >= 23 && q.place <= 41 && !magnetic) continue;
            c.within(q.element ? child(ph, q.element) : ph, q.name, powderslots::slotRange(q.place, cw, function, functionMag),
                     "", of);
        }
    }
}

void checkPowderPatterns(Check& c, const XMLElement* root, int phases)
{
    const XMLElement* block = child(root, "powderPatterns");
    if (!block) return;
    c.attrs(block, {"weight"});
    const std::vector<const XMLElement*> patterns = children(block, "powderPattern");
    const int count = int(patterns.size());
    if (count > 1000) c.fail(block, QStringLiteral("%1 powder patterns, more than 1000").arg(count));
    int number = 0;
    for (const XMLElement* p : patterns) {
        ++number;
        if (c.failed()) return;
        c.attrs(p, {"file"});
        c.intIn(p, "type", 0, 7, 0, true);
        const XMLElement* pp = c.need(p, "patternParameters");
        c.attrs(pp, {"scaleFlag"});
        c.need(pp, "plotBoundaries");
        c.attrs(c.need(p, "geometry"), {"source", "lambdaFlag"});
        c.attrs(c.need(p, "offsets"), {"delta0Flag", "deltaXFlag", "deltaYFlag"});
        const XMLElement* ex = c.need(p, "excludedRegions");
        const int regions = c.intIn(ex, "number", 0, kMaxListEntries, 0, true);
        for (int r = 1; r <= regions && !c.failed(); ++r)
            c.attrs(c.need(ex, numbered("excludedRegion", r)), {"twoThetaMin", "twoThetaMax"});
        const XMLElement* bg = c.need(p, "background");
        c.intIn(bg, "type", 0, 3, 0);
        const XMLElement* points = c.need(bg, "backgroundPoints");
        const int n = c.intIn(points, "number", 0, kMaxListEntries, 0, true);
        for (int t = 1; t <= n && !c.failed(); ++t)
            c.attrs(c.need(points, numbered("backgroundPoint", t)), {"twoTheta", "counts", "countsFlag"});
        const XMLElement* poly = c.need(bg, "polynomialBackground");
        c.need(poly, "coefficients");
        c.need(poly, "flagsCoefficients");
        const XMLElement* debye = c.need(bg, "DebyeBackground");
        for (const char* name : {"coefficients", "flagsCoefficients", "radii", "flagsRadii"})
            c.need(debye, name);
        for (const XMLElement* l : children(child(p, "patternConstraints")))
            c.intIn(l, "pattern", 0, count - 1, 0, true);
        const XMLElement* pars = c.need(p, "phaseParameters");
        for (int j = 0; j < phases && !c.failed(); ++j) {
            const XMLElement* ph = c.need(pars, numbered("phase", j + 1));
            for (const char* name : {"lattice", "peakProfile", "peakWidth", "peakAsymmetry", "preferredOrientation"})
                c.need(ph, name);
            if (has(ph, "nuclearContributionType")) c.attrs(ph, {"magneticContributionType"});
            for (const XMLElement* l : children(child(ph, "phaseConstraints"))) {
                c.intIn(l, "pattern", 0, count - 1, 0, true);
                c.intIn(l, "phase", 0, phases - 1, 0, true);
            }
        }
        checkPatternValues(c, p, number, phases);
    }
}

void checkBatch(Check& c, const XMLElement* root, int phases, int patterns)
{
    const XMLElement* b = child(root, "batchFit");
    if (!b) return;
    c.attrs(b, {"type", "orderedBy"});
    // A parameter takes one pair of elements per run of files (see the writer).
    const int P = c.intIn(b, "numberOfParameters", 0, kMaxListEntries, 0, true);
    const int F = c.intIn(b, "numberOfFiles", 0, kMaxBatchFiles, 0, true);
    // Every entry is a copy of the stored result: at most about 17 parameters a site, 45 a phase and
    // pattern, and a pattern's own ones.
    const double parameters = 17.0 * double(c.sites) + 45.0 * phases * patterns + 1000.0 * (patterns + 1);
    const double perFile = 2.0 * parameters;
    if (!c.failed() && c.budget + F * perFile > Check::kBudget) {
        // The count and what this model allows: the person can split the batch, not guess a number.
        const long long most = std::max(0LL, static_cast<long long>(std::floor((Check::kBudget - c.budget) / perFile)));
        c.fail(b, QStringLiteral("numberOfFiles = %1 of <batchFit> asks for more memory than a sample needs: "
                                 "with %2 phases, %3 sites and %4 patterns a batch holds at most %5 files")
                      .arg(F)
                      .arg(phases)
                      .arg(c.sites)
                      .arg(patterns)
                      .arg(most));
    }
    c.spend(b, F * perFile);
    const auto needAll = [&c](const XMLElement* parent, const char* stem, int count) {
        std::vector<const XMLElement*> found = numberedChildren(parent, stem, count);
        for (std::size_t i = 0; i < found.size() && !c.failed() && parent; ++i)
            if (!found[i]) c.need(parent, numbered(stem, ll(i) + 1));
        return found;
    };
    const XMLElement* files = c.need(b, "dataFiles");
    for (const XMLElement* file : needAll(files, "dataFile", F))
        c.attrs(file, {"fileName"});
    const XMLElement* pars = c.need(b, "fitParameters");
    for (const XMLElement* value : needAll(pars, "fitParameter", P))
        c.intIn(value, "index", 0, kMaxListEntries, 0, true);
    needAll(pars, "sigmaParameter", P);
}

} // namespace

QString validateDocument(const XMLElement* root, const SampleReadOptions& options)
{
    Check c;
    if (!root || qstrcmp(root->Name(), "quorvexSampleFile") != 0)
        return QStringLiteral("the document has no quorvexSampleFile root element");
    finiteNumbers(c, root);
    if (const XMLElement* g = child(root, "general")) c.attrs(g, {"source"});
    checkUserDefinedElements(c, root);
    {
        SampleFile defined;
        readUserDefinedElements(root, defined);
        c.userElements = std::move(defined.userDefinedElements);
    }
    int phases = 0;
    for (const XMLElement* e = child(root, "sample"); e && !c.failed();
         e = child(root, phaseElementName("sample", phases))) {
        checkPhase(c, e);
        if (++phases > kMaxPhases) c.fail(e, QStringLiteral("more than %1 phases").arg(kMaxPhases));
    }
    if (phases == 0 && !c.failed()) c.fail(root, QStringLiteral("the file holds no phase (no <sample> element)"));
    if (!options.phasesOnly && !c.failed()) {
        // The preferences a file carries are read in the store's ranges (readRangedSettings). A negative
        // wavelength is refused instead: the wavelength box would show it and every reflection use it. The
        // program writes 0 for a model given none, and reads it so.
        if (const XMLElement* in = child(root, "instrument")) {
            if (has(in, "wavelength") && !(doubleOr(in, "wavelength", -1.0) >= 0.0))
                c.fail(in, QStringLiteral(
                               "wavelength = %1 of <instrument> is neither 0 (none given) nor a length")
                               .arg(textOr(in, "wavelength")));
            c.within(in, "wavelength", settingranges::wavelength, " \u00c5");
            for (const char* component : {"h", "k", "l"})
                c.within(child(in, "verticalSampleAxis"), component, settingranges::verticalAxis);
            c.attrs(c.need(in, "axes"), {"BLx", "BLy", "BLz"});
            const XMLElement* geometry = c.need(in, "geometry");
            c.attrs(geometry, {"diffractionDirection"});
            // Another geometry, or one the named instrument does not offer, would leave the instrument window
            // on one it lists, and its OK store that. No mode (older files) reads as none, and is written back
            // so; an instrument the window does not list may take any of the four.
            if (geometry && !c.failed()) {
                const QString mode = textOr(geometry, "mode");
                const QString name = textOr(in, "name");
                if (!mode.isEmpty() && !Instrument::isGeometry(mode))
                    c.fail(geometry, QStringLiteral("mode = \"%1\" of <geometry> is none of the geometries normal "
                                                    "beam, 4 circle, minimum tilt and Cryocradle")
                                         .arg(mode));
                else if (!mode.isEmpty() && !instrumentgeometries::offers(name, mode))
                    c.fail(geometry, QStringLiteral("mode = \"%1\" of <geometry> is not a geometry of the "
                                                    "instrument %2, which offers %3")
                                         .arg(mode, name, instrumentgeometries::listed(name)));
            }
            // The instrument window's choices: another number would show as no choice, and its OK store one.
            c.intIn(geometry, "chiQuadrant", 0, 1, 0);
            c.intIn(geometry, "blindReflectionAction", 0, 3, 0);
            c.attrs(c.need(in, "rotationSenses"), {"theta", "omega", "chi", "phi", "nu"});
            c.need(in, "orientationMatrix");
            c.need(in, "verticalSampleAxis");
            const XMLElement* lo = c.need(in, "limitsAndOffsets");
            for (const char* axis : {"theta", "omega", "chi", "phi", "nu"}) {
                using namespace settingranges;
                const bool chi = qstrcmp(axis, "chi") == 0;
                const XMLElement* circle = c.need(lo, axis);
                c.within(circle, "min", chi ? chiLowerLimit : axisLimit, "\u00b0");
                c.within(circle, "max", chi ? chiUpperLimit : axisLimit, "\u00b0");
                c.within(circle, "offset", axisOffset, "\u00b0");
            }
        }
        checkFitSetups(c, root, phases);
        checkPowderPatterns(c, root, phases);
        checkBatch(c, root, phases, int(children(child(root, "powderPatterns"), "powderPattern").size()));
    }
    return c.problem;
}

} // namespace samplefile
