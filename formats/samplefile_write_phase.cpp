// Writers of a phase element: symmetry and stored irreps, cell and sites with their form-factor models
// and display values, bonds, guides, extinction, twins, domains, volume fraction and crystal shape.

#include "samplefile.h"
#include "samplefile_write.h"

#include "app/document/phase_edit.h"
#include "formats/cif_symmetry.h"
#include "symmetry/spacegroupsymbols.h"
#include "tables/magneticspacegroups.h"

#include <cmath>

namespace samplefile {
namespace {

// Both tests must hold: the rotation within a relative tolerance and the translation exactly zero.
// A NaN anywhere fails the comparison, so such an operation counts as different from identity and
// writeSymmetry writes it out.
bool isIdentity3(const Symmetry_operator& op)
{
    // The norms are squared, so 1e-12 here is a relative distance of 1e-6. One diagonal entry of
    // 1.000001 gives d of about 1e-12 against a bound of 3e-12 and still passes as identity; a
    // translation of 1e-6 does not.
    const double d = (op.rotation - Eigen::Matrix3d::Identity()).squaredNorm();
    return d <= 1e-12 * std::min(op.rotation.squaredNorm(), 3.0) && op.translation.isZero(0.0);
}

// The four-dimensional counterpart of isIdentity3, reading rotation4 and translation4 and using 4,
// the squared norm of the 4x4 identity, in the bound. writeSymmetry uses it for the
// mssgTransformation alone.
bool isIdentity4(const Symmetry_operator& op)
{
    const double d = (op.rotation4 - Eigen::Matrix4d::Identity()).squaredNorm();
    return d <= 1e-12 * std::min(op.rotation4.squaredNorm(), 4.0) && op.translation4.isZero(0.0);
}

// The conversion text may hold blanks; they are removed so that the attribute carries one unbroken
// string.
QByteArray transformationText(const Symmetry_operator& op)
{
    return QByteArray::fromStdString(
        removeBlanks(MagneticSpaceGroups::conversionOperatorToString(op).toStdString()));
}

// Bounds-checked read that returns a copy. The fallback's type comes from the container and is not
// deduced from the argument, so an Eigen expression such as Identity() is converted to a real
// matrix before it is returned.
template <class V> auto at(const V& v, std::size_t i, typename V::value_type fallback)
{
    return i < v.size() ? v[i] : fallback;
}

// Adds to the element that is open at the call and opens none itself. It therefore has to run
// while writeSymmetry is still giving magneticSymmetry its attributes, before the first child is
// opened.
void writeIrreps(Writer& w, const MagMode& p)
{
    w.attrBool("useIrrepsBasisVectors", p.useIrrepsBasisVectors);
}

// Writes the selected irreps with the basis vectors switched on in each. Phases described by a
// magnetic space or superspace group are skipped, whatever irreps they still hold. With irreps
// present but none selected, the outer element is still written with a count of 0.
void writeStoredIrreps(Writer& w, const MagMode& p)
{
    const Irreps& ir = p.irreps;
    // The two tables may differ in length; the longer one sets the range, and the reads below
    // check their own bounds.
    const std::size_t count = std::max(ir.irrepMatrices.size(), ir.basisVectorFlags.size());
    if (count == 0 || p.useMSG || p.useMSSG) return;
    // Counted in a pass of its own because the number is an attribute of the parent and has to be
    // out before the first irrep child.
    int active = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (ir.selectedIrreps.value(int(i), false)) ++active;
    w.open("irreducibleRepresentations");
    w.attrInt("activeIrreps", active);
    for (std::size_t i = 0; i < count; ++i) {
        if (!ir.selectedIrreps.value(int(i), false)) continue;
        w.open("irrep");
        // The number is the irrep's position in the full list, not among the selected ones. With
        // entries 1 and 3 of five selected, activeIrreps is 2 and the elements are numbered 2 and
        // 4.
        w.attrInt("number", ll(i) + 1);
        // An irrep known only by its matrices has no flags and gets an element without site
        // children.
        const std::size_t sites = i < ir.basisVectorFlags.size() ? ir.basisVectorFlags[i].size() : 0;
        for (std::size_t j = 0; j < sites; ++j) {
            w.open("site");
            w.attrInt("number", ll(j) + 1);
            const auto& atoms = ir.basisVectorFlags[i][j];
            if (!atoms.empty()) {
                // Only the flags of the site's first atom are written. A site with no atoms keeps
                // its numbered, empty element, so site numbers stay in step with the stored index.
                const std::vector<bool>& bits = atoms[0];
                for (std::size_t b = 0; b < bits.size(); ++b) {
                    if (!bits[b]) continue;
                    // A basis vector without a stored phase counts as having phase 1. Each level
                    // of the phase table is checked before it is read, since it may be shorter
                    // than the flags.
                    std::complex<double> c(1.0, 0.0);
                    if (i < ir.basisVectorPhases.size() && j < ir.basisVectorPhases[i].size() &&
                        !ir.basisVectorPhases[i][j].empty() && b < ir.basisVectorPhases[i][j][0].size())
                        c = ir.basisVectorPhases[i][j][0][b];
                    const char* text = "";
                    if (std::abs(c - std::complex<double>(1, 0)) < 1e-6) text = "1";
                    else if (std::abs(c - std::complex<double>(0, 1)) < 1e-6) text = "i";
                    else if (std::abs(c - std::complex<double>(-1, 0)) < 1e-6) text = "-1";
                    else if (std::abs(c - std::complex<double>(0, -1)) < 1e-6) text = "-i";
                    // The attribute name carries the 1-based basis vector number, so vectors that
                    // are switched off leave gaps: bits 0 and 2 give the numbers 1 and 3.
                    w.attr(numbered("basisVector", ll(b) + 1), QByteArray(text));
                }
            }
            w.close();
        }
        w.close();
    }
    w.close();
}

// The phase's nuclear operations, where its symbol does not give them: a group that is no table entry
// (kept as listed) or a magnetic group, beside which the entry keeps whatever operations the phase held.
bool nuclearOperationsAreListed(const MagMode& p)
{
    // The superspace test comes first, so a phase with useMSSG set lists nothing even if useMSG is
    // set as well.
    if (p.operators.empty() || p.useMSSG) return false;
    return p.useMSG || phaseedit::holdsListedOperations(p);
}

// Each operation is written twice, as a readable triplet and as plain numbers at full precision.
// The numbers do not depend on what the triplet text is able to express.
void writeNuclearOperations(Writer& w, const MagMode& p)
{
    if (!nuclearOperationsAreListed(p)) return;
    w.open("nuclearOperations");
    w.attrInt("number", ll(p.operators.size()));
    for (const Symmetry_operator& op : p.operators) {
        w.open("operation");
        w.attrText("xyz", cif::tripletText(op.rotation, op.translation, 1, false));
        // Names are row then column, both from 1, so op.rotation(0, 2) becomes R13.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                w.attr(QByteArray("R") + QByteArray::number(i + 1) + QByteArray::number(j + 1), full(op.rotation(i, j)));
        w.attr("t1", full(op.translation(0)));
        w.attr("t2", full(op.translation(1)));
        w.attr("t3", full(op.translation(2)));
        w.close();
    }
    w.close();
}

// What the phase knows of its magnetic group beyond the symbol: the BNS number and symbol (also of a
// group only named, the phase being generated from its operator table) and the parent group the magnetic
// CIF export writes.
void writeMagneticGroup(Writer& w, const MagMode& p)
{
    const MagneticSpaceGroups::MagneticSpaceGroup& g = p.magneticSpaceGroup;
    // The element is dropped only when every field is empty or zero. The vector is compared
    // exactly, so even a tiny component keeps it. A new field written below has to be added to
    // this test too, or a group holding nothing else would be lost.
    if (g.bnsNumber.isEmpty() && g.bnsSymbol.isEmpty() && g.spaceGroupLabel.isEmpty() && g.spaceGroupNumber == 0 &&
        g.spaceGroupSettingText.isEmpty() && g.settingText.isEmpty() && g.propagationVector.isZero(0.0))
        return;
    w.open("magneticGroup");
    w.attrText("bnsNumber", g.bnsNumber);
    w.attrText("bnsSymbol", g.bnsSymbol);
    w.attrText("msgParentLabel", g.spaceGroupLabel);
    w.attrInt("msgParentNumber", g.spaceGroupNumber);
    w.attrText("msgParentSetting", g.spaceGroupSettingText);
    w.attrText("msgChildSetting", g.settingText);
    w.attrNum("kx", g.propagationVector(0));
    w.attrNum("ky", g.propagationVector(1));
    w.attrNum("kz", g.propagationVector(2));
    w.close();
}

// Writes the group symbol and its setting, the transformations, then magneticSymmetry with
// propagation vectors, operators and stored irreps, and last the listed nuclear operations and the
// magnetic group. The order of calls fixes the nesting: whatever is called before a close lands
// inside that element.
void writeSymmetry(Writer& w, const MagMode& p)
{
    w.open("symmetry");
    // A copy, because a mark may be appended below while the phase itself must stay unchanged.
    std::string s = p.spaceGroup.toStdString();
    const std::size_t n = s.size();
    // The tag is the last four characters without the final one, which is the setting itself.
    // "Pnnn_OC1" has 8 characters, so the tag is "_OC", the symbol "Pnnn" and the origin choice
    // "1". The length test keeps n - 4 from wrapping round on shorter symbols.
    const std::string tag = n >= 4 ? s.substr(n - 4, 3) : std::string();
    if (tag == "_OC" || tag == "_RH") {
        const std::size_t cut = s.rfind('_');
        std::string symbol = s.substr(0, cut);
        // A magnetic label of that setting ("Pnnn_OC1") keeps the reader's magnetic mark.
        if (p.useMSG && symbol.find('\'') == std::string::npos && symbol.find('_') == std::string::npos)
            symbol += '_';
        w.attr("spaceGroup", QByteArray::fromStdString(removeBlanks(symbol)));
        w.attr(tag == "_OC" ? "originChoice" : "axesSetting", QByteArray(1, s[n - 1]));
    } else if (!p.useMSG && !p.useMSSG && SpaceGroupSymbols().getGenerators(p.spaceGroup).isEmpty()) {
        // No table's symbol: the name of listed operations as the phase shows it ("P 21 n b",
        // "4 listed operations").
        w.attrText("spaceGroup", p.spaceGroup);
    } else {
        // A magnetic symbol with neither a prime nor an underscore would look like an ordinary
        // one, so it gets a trailing underscore: "Pnma" becomes "Pnma_", while "Pn'ma" is left as
        // it is.
        if (p.useMSG && s.find('\'') == std::string::npos && s.find('_') == std::string::npos) s += '_';
        w.attr("spaceGroup", QByteArray::fromStdString(removeBlanks(s)));
    }
    // Each transformation is written only when it differs from the identity; a missing attribute
    // stands for no transformation.
    if (!isIdentity3(p.sgTransformation)) w.attr("SGtransformation", transformationText(p.sgTransformation));
    if (!isIdentity3(p.msgTransformation))
        w.attr("MSGtransformation", transformationText(p.msgTransformation));
    if (!isIdentity4(p.mssgTransformation))
        w.attr("MSSGtransformation", transformationText(p.mssgTransformation));

    w.open("magneticSymmetry");
    w.attrInt("numberOfIrreps", p.numberOfIrreps);
    w.attrInt("numberOfOperators", p.numberOfOperators);
    // With basis vectors in use the flag is written as false, whatever the phase holds.
    w.attrBool("sphericalCoordinates", p.useBasisVectors ? false : p.sphericalCoordinates);
    w.attrBool("localSusceptibility", p.localSusceptibility);
    w.attrBool("useBasisVectors", p.useBasisVectors);
    writeIrreps(w, p);

    w.open("propagationVector");
    w.attrBool("inBrillouinZone", p.inBrillouinZone);
    w.attrNum("qx", p.propagationVector(0));
    w.attrNum("qy", p.propagationVector(1));
    w.attrNum("qz", p.propagationVector(2));
    // Starts at 1: the enclosing element already carries a vector, taken from propagationVector,
    // and entry 0 of the star is not written.
    for (std::size_t a = 1; a < p.propagationVectorStar.size(); ++a) {
        w.open("propagationVectorStar");
        w.attrNum("qx", p.propagationVectorStar[a](0));
        w.attrNum("qy", p.propagationVectorStar[a](1));
        w.attrNum("qz", p.propagationVectorStar[a](2));
        w.close();
    }
    w.close();

    w.open("operators");
    // Each factor is clamped on its own. Clamping only the product would let two negative counts,
    // such as -1 and -2, pass as 2 rows.
    const int rows = std::max(0, p.numberOfIrreps) * std::max(0, p.numberOfOperators);
    // The operator tables hold the first irrep in their first half and the second in the other
    // half, and may be longer than the operators in use. The split is measured on operatorPhases
    // and applied to the rotations, translations and moment matrices too, so all four must share
    // one layout.
    const std::size_t half = p.operatorPhases.size() / 2;
    for (int r = 0; r < rows; ++r) {
        // With 3 operators, 2 irreps and tables of 8 entries, half is 4 and there are 6 rows: rows
        // 0 to 2 read entries 0 to 2, and rows 3 to 5 read entries 4 to 6. Entries 3 and 7 are
        // unused.
        const std::size_t k = r < p.numberOfOperators ? std::size_t(r) : half + std::size_t(r - p.numberOfOperators);
        // An entry missing from a table falls back to the neutral value: identity matrices, no
        // translation and, further down, phase 0.
        const Eigen::Matrix3d R = at(p.operatorRotations, k, Eigen::Matrix3d::Identity());
        const Eigen::Vector3d t = at(p.operatorTranslations, k, Eigen::Vector3d::Zero());
        const Eigen::Matrix3d M = at(p.operatorMomentMatrices, k, Eigen::Matrix3d::Identity());
        const QStringList xyz = Symmetry_operator(R, t, 1).makeStringList("xyz");
        // The moment matrix is wrapped in an operator with zero translation only to have its rows
        // turned into text in u, v, w.
        const QStringList uvw = Symmetry_operator(M, Eigen::Vector3d::Zero(), 1).makeStringList("uvw");
        w.open("operator");
        w.attrInt("irrep", r < p.numberOfOperators ? 1 : 2);
        w.attrText("symmX", xyz.value(0));
        w.attrText("symmY", xyz.value(1));
        w.attrText("symmZ", xyz.value(2));
        w.attrText("symmU", uvw.value(0));
        w.attrText("symmV", uvw.value(1));
        w.attrText("symmW", uvw.value(2));
        w.attrNum("phase", at(p.operatorPhases, k, 0.0));
        // The row texts know only a few rotations and translations: the operation in full as well.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const QByteArray ij = QByteArray::number(i + 1) + QByteArray::number(j + 1);
                w.attr(QByteArray("R") + ij, full(R(i, j)));
                w.attr(QByteArray("M") + ij, full(M(i, j)));
            }
        w.attr("t1", full(t(0)));
        w.attr("t2", full(t(1)));
        w.attr("t3", full(t(2)));
        w.close();
    }
    w.close();
    // Called before magneticSymmetry is closed, so the stored irreps nest inside it; the two calls
    // after that close write directly into symmetry.
    writeStoredIrreps(w, p);
    w.close(); // magneticSymmetry
    writeNuclearOperations(w, p);
    writeMagneticGroup(w, p);
    w.close(); // symmetry
}

// Maps the model's expansion name to the word used in the file. An unknown name gives nullptr, on
// which writeMultipoles leaves the attribute out.
const char* expansionText(const QString& t)
{
    if (t == QLatin1String("spherical j0")) return "sphericalJ0";
    if (t == QLatin1String("sum of radial integrals")) return "sphericalJn";
    if (t == QLatin1String("multipole expansion")) return "multipoles";
    if (t == QLatin1String("orbital expansion")) return "orbital";
    return nullptr;
}

// Same contract as expansionText: nullptr for an unknown name, and then no attribute.
const char* radialText(const QString& t)
{
    if (t == QLatin1String("tabulated <jn>")) return "tabulatedJn";
    if (t == QLatin1String("hydrogen-like")) return "hydrogenLike";
    if (t == QLatin1String("Slater-like")) return "slaterLike";
    return nullptr;
}

// Negative zero equals zero here. That matters after rounding: writtenAs(-0.001, 2) yields -0.0,
// which must not count as a set value.
bool notZero(double v)
{
    return !(v == 0.0); // a NaN counts as not zero
}

// The sign of m is part of the name: l = 2 with m = -1 gives "C2-1", and m = 1 gives "C21".
QByteArray coefficientName(const char* prefix, int l, int m)
{
    return QByteArray(prefix) + QByteArray::number(l) + QByteArray::number(m);
}

bool anyNotZero(const double* v, Eigen::Index count)
{
    for (Eigen::Index i = 0; i < count; ++i)
        if (notZero(v[i])) return true;
    return false;
}

// Copies the argument into a plain double matrix first. This accepts vectors of other number types
// and guarantees the contiguous storage that the pointer overload walks through.
template <typename Vector>
bool anyNotZero(const Vector& v)
{
    const Eigen::Matrix<double, Vector::RowsAtCompileTime, Vector::ColsAtCompileTime> d = v.template cast<double>();
    return anyNotZero(d.data(), d.size());
}

// True as soon as one coefficient, phase, n or Z is nonzero. On the result of asWritten this
// covers only values the chosen orbital really has, since the others have been zeroed there.
bool orbitalSet(const Multipoles& m)
{
    return anyNotZero(m.orbitalCoefficients) || anyNotZero(m.orbitalPhases) || anyNotZero(m.orbitalN) ||
           anyNotZero(m.orbitalZ);
}

// There are two monopoles: entries 0 and 1 of n and Z, with their coefficients in rows 0 and 1 of
// column 0 of Cs.
bool monopoleSet(const Multipoles& m)
{
    return notZero(m.n(0)) || notZero(m.n(1)) || notZero(m.Z(0)) || notZero(m.Z(1)) || notZero(m.Cs(0, 0)) ||
           notZero(m.Cs(1, 0));
}

// For l from 1 to 4. Entries 0 and 1 of n and Z belong to the monopoles, so order l sits at l + 1,
// with its 2l + 1 coefficients at the top of column l of Cs. For l = 2 that is n(3), Z(3) and rows
// 0 to 4 of column 2.
bool orderSet(const Multipoles& m, int l)
{
    return notZero(m.n(l + 1)) || notZero(m.Z(l + 1)) || anyNotZero(m.Cs.col(l).head(2 * l + 1).eval());
}

// A site without the element reads back as a fresh model, so the element is left out only when every
// value it would carry is the fresh model's: the expansion chosen, its frame and an orbital's n and Z
// are kept even while the coefficients are still zero.
bool readsBackFresh(const Multipoles& m)
{
    // These choices are compared with the defaults by name. Another expansion, orbital or radial
    // type is enough to keep the element, even with every number at zero.
    if (m.expansionType != QLatin1String("spherical j0") || m.orbitalType != QLatin1String("2p") ||
        m.radialType != QLatin1String("tabulated <jn>") || m.plotResolution != Multipoles::defaultPlotResolution)
        return false;
    if (anyNotZero(m.radialWeights) || notZero(m.theta) || notZero(m.phi) || notZero(m.chi)) return false;
    if (monopoleSet(m)) return false;
    for (int l = 1; l <= 4; ++l)
        if (orderSet(m, l)) return false;
    return !orbitalSet(m);
}

// Rounds to the given number of decimals: with 2, 0.456 becomes 0.46 and 0.004 becomes 0. NaN,
// infinity and values so large that the scaling overflows become 0.
double writtenAs(double v, int decimals)
{
    const double f = std::pow(10.0, decimals);
    const double r = std::round(v * f) / f;
    return std::isfinite(r) ? r : 0.0;
}

double writtenCount(double v, double offset)
{
    return std::isfinite(v) ? std::trunc(v + offset) : 0.0;
}

// The values as the element writes them, so that whether it is written is decided on what reads back.
Multipoles asWritten(Multipoles m)
{
    // The decimals here have to match those given to rounded in writeMultipoles: 2 for weights,
    // angles and coefficients, 1 for orbital phases. If they drift apart, the decision to write
    // the element no longer fits the text it would hold.
    for (Eigen::Index i = 0; i < 3; ++i) m.radialWeights(i) = writtenAs(m.radialWeights(i), 2);
    m.theta = writtenAs(m.theta, 2);
    m.phi = writtenAs(m.phi, 2);
    m.chi = writtenAs(m.chi, 2);
    for (Eigen::Index i = 0; i < m.n.size(); ++i) {
        // Entry 1 is cut off rather than rounded because writeMultipoles writes it, as np, by a
        // plain cast; the other entries get 0.5 added there.
        m.n(i) = writtenCount(m.n(i), i == 1 ? 0.0 : 0.5);
        if (!std::isfinite(m.Z(i))) m.Z(i) = 0.0;
    }
    // Goes through the raw storage, so every coefficient is rounded whichever way the matrix is
    // laid out.
    for (Eigen::Index i = 0; i < m.Cs.size(); ++i) m.Cs.data()[i] = writtenAs(m.Cs.data()[i], 2);
    for (Eigen::Index i = 0; i < m.orbitalCoefficients.size(); ++i) {
        m.orbitalCoefficients(i) = writtenAs(m.orbitalCoefficients(i), 2);
        m.orbitalPhases(i) = writtenAs(m.orbitalPhases(i), 1);
    }
    for (Eigen::Index i = 0; i < 2; ++i)
        if (!std::isfinite(m.orbitalZ(i))) m.orbitalZ(i) = 0.0;
    // Only the orbital values the chosen orbital has are written.
    const QString& o = m.orbitalType;
    const bool sp = o == QLatin1String("sp");
    // l stays 0 both for "sp" and for an unknown orbital name; the sp flag tells the two apart
    // below.
    const int l = o == QLatin1String("2p") ? 1 : o == QLatin1String("3d") ? 2 : o == QLatin1String("4f") ? 3 : 0;
    // Gives 3 coefficients for 2p, 5 for 3d, 7 for 4f, 4 for sp and none for any other name.
    const int coefficients = sp ? 4 : l > 0 ? 2 * l + 1 : 0;
    for (Eigen::Index i = 0; i < m.orbitalCoefficients.size(); ++i) {
        // One coefficient of each orbital has no phase of its own: slot 2 for sp, the last one
        // otherwise. For 3d, slots 0 to 3 keep their phase and slot 4 loses it. The writer leaves
        // out the same phases.
        const bool phased = sp ? i != 2 && i < 4 : i < coefficients - 1;
        if (i >= coefficients) m.orbitalCoefficients(i) = 0.0;
        if (!phased) m.orbitalPhases(i) = 0.0;
    }
    // Only sp has two shells; for the other orbitals the second n and Z are leftovers and must not
    // keep the element alive.
    if (!sp) {
        m.orbitalN(1) = 0;
        m.orbitalZ(1) = 0.0;
    }
    // An unknown orbital name has no values to write, so the first n and Z go too. orbitalSet is
    // then false and no orbital element follows.
    if (!sp && l == 0) {
        m.orbitalN(0) = 0;
        m.orbitalZ(0) = 0.0;
    }
    return m;
}

// Takes the model as it would read back, leaves the element out if that equals a fresh model, and
// otherwise writes the choices, radial weights, local frame and only those orders that hold a
// value. A theta of 0.004 as the sole change rounds to 0, so nothing is written.
void writeMultipoles(Writer& w, const Multipoles& given)
{
    const Multipoles m = asWritten(given);
    if (readsBackFresh(m)) return;
    w.open("multipoles");
    w.attrInt("plotResolution", m.plotResolution);
    if (const char* e = expansionText(m.expansionType)) w.attr("expansionType", e);
    w.attrText("orbitalType", m.orbitalType);
    if (const char* r = radialText(m.radialType)) w.attr("radialType", r);
    w.open("radialIntegrals");
    w.attr("wJ2", rounded(m.radialWeights(0), 2));
    w.attr("wJ4", rounded(m.radialWeights(1), 2));
    w.attr("wJ6", rounded(m.radialWeights(2), 2));
    w.close();
    w.open("localReference");
    w.attr("theta", rounded(m.theta, 2));
    w.attr("phi", rounded(m.phi, 2));
    w.attr("chi", rounded(m.chi, 2));
    w.close();
    if (monopoleSet(m)) {
        w.open("monopoles");
        // Adding a half before the cast rounds the count, which is held as a floating-point
        // number, to the nearest integer. asWritten has already made it whole, so 3 becomes 3.5
        // and then 3 again.
        w.attrInt("n", static_cast<long long>(m.n(0) + 0.5));
        w.attrNum("Z", m.Z(0));
        w.attr("C00", rounded(m.Cs(0, 0), 2));
        w.attrInt("np", static_cast<long long>(m.n(1)));
        w.attrNum("Zp", m.Z(1));
        w.attr("C00p", rounded(m.Cs(1, 0), 2));
        w.close();
    }
    // Indexed by l; slot 0 is unused because the monopoles have an element of their own with a
    // different set of attributes.
    static const char* orders[] = {nullptr, "dipoles", "quadrupoles", "octupoles", "hexadecapoles"};
    for (int l = 1; l <= 4; ++l) {
        if (!orderSet(m, l)) continue;
        w.open(orders[l]);
        w.attrInt("n", static_cast<long long>(m.n(l + 1) + 0.5));
        w.attrNum("Z", m.Z(l + 1));
        // m runs from -l to l while the rows start at 0, hence the shift: for l = 2, m = -1 is
        // read from row 1 of column 2 and named "C2-1".
        for (int mm = -l; mm <= l; ++mm)
            w.attr(coefficientName("C", l, mm), rounded(m.Cs(mm + l, l), 2));
        w.close();
    }
    const QString& o = m.orbitalType;
    if (orbitalSet(m) &&
        (o == QLatin1String("2p") || o == QLatin1String("3d") || o == QLatin1String("4f") ||
         o == QLatin1String("sp"))) {
        w.open("orbital");
        if (o == QLatin1String("sp")) {
            w.attrInt("np", static_cast<long long>(m.orbitalN(0) + 0.5));
            w.attrNum("Zp", m.orbitalZ(0));
            w.attrInt("ns", static_cast<long long>(m.orbitalN(1) + 0.5));
            w.attrNum("Zs", m.orbitalZ(1));
            // The sp slots hold the three p coefficients first and the s coefficient last, in slot
            // 3. C11 is the one without a phase, matching the slot that asWritten clears.
            w.attr("C1-1", rounded(m.orbitalCoefficients(0), 2));
            w.attr("ph1-1", rounded(m.orbitalPhases(0), 1));
            w.attr("C10", rounded(m.orbitalCoefficients(1), 2));
            w.attr("ph10", rounded(m.orbitalPhases(1), 1));
            w.attr("C11", rounded(m.orbitalCoefficients(2), 2));
            w.attr("C00", rounded(m.orbitalCoefficients(3), 2));
            w.attr("ph00", rounded(m.orbitalPhases(3), 1));
        } else {
            // The test around this block admits just three other names, so what is neither 2p nor
            // 3d here is 4f.
            const int l = o == QLatin1String("2p") ? 1 : o == QLatin1String("3d") ? 2 : 3;
            w.attrInt("n", static_cast<long long>(m.orbitalN(0) + 0.5));
            w.attrNum("Z", m.orbitalZ(0));
            for (int mm = -l; mm <= l; ++mm) {
                const int c = mm + l;
                w.attr(coefficientName("C", l, mm), rounded(m.orbitalCoefficients(c), 2));
                // The highest m has no phase attribute, in step with asWritten.
                if (mm < l) w.attr(coefficientName("ph", l, mm), rounded(m.orbitalPhases(c), 1));
            }
        }
        w.close();
    }
    w.close();
}

// Writes one atom element per non-null site. The magnetic parts, multipoles included, appear only
// for sites listed in magneticSites; plot settings are written for every site present.
void writeAtoms(Writer& w, const SampleFile& model, const MagMode& p)
{
    w.open("atoms");
    w.attrInt("sites", ll(p.sites.size()));
    // k counts magnetic sites while i counts all sites. k moves on only at a match, so
    // magneticSites must be ascending and name only non-null sites. With {0, 2}, site 0 uses k =
    // 0, site 1 is passed over and site 2 uses k = 1.
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.sites.size(); ++i) {
        const AtomInfo* s = p.sites[i];
        if (!s) continue;
        w.open("atom");
        w.attr("label", QByteArray::fromStdString(s->label));
        // Looked up by the element key in label, not by the site's own name.
        w.attrBool("userDefined", model.userDefinedElements.count(s->label) > 0);
        // The site's own name beside its element key (older files have none).
        if (!s->siteLabel.empty()) w.attr("siteLabel", QByteArray::fromStdString(s->siteLabel));
        if (!s->typeSymbol.empty()) w.attr("typeSymbol", QByteArray::fromStdString(s->typeSymbol));
        w.open("position");
        w.attrNum("x", s->position(0));
        w.attrNum("y", s->position(1));
        w.attrNum("z", s->position(2));
        w.close();
        w.open("occupation");
        w.attrNum("occ", s->occupancy);
        w.close();
        w.open("DW");
        w.attrBool("aniso", s->aniso);
        w.attrNum("B", s->B);
        // Only the diagonal and the upper triangle of the tensor are written, so the lower
        // triangle has to mirror it; the same holds for the local susceptibility below.
        w.attrNum("B11", s->Baniso(0, 0));
        w.attrNum("B22", s->Baniso(1, 1));
        w.attrNum("B33", s->Baniso(2, 2));
        w.attrNum("B12", s->Baniso(0, 1));
        w.attrNum("B13", s->Baniso(0, 2));
        w.attrNum("B23", s->Baniso(1, 2));
        w.close();
        if (k < p.magneticSites.size() && p.magneticSites[k] == int(i)) {
            w.open("magneticMoment");
            w.attrNum("Rx", s->momentReal(0));
            w.attrNum("Ry", s->momentReal(1));
            w.attrNum("Rz", s->momentReal(2));
            w.attrNum("Ix", s->momentImag(0));
            w.attrNum("Iy", s->momentImag(1));
            w.attrNum("Iz", s->momentImag(2));
            w.attrNum("phase", s->phase);
            w.close();
            // basisVectors is indexed by the magnetic site number k. A table needs at least six
            // columns, three real and three imaginary components, as the loop reads that many from
            // each row.
            if (k < p.basisVectors.size() && p.basisVectors[k].rows() > 0 && p.basisVectors[k].cols() >= 6) {
                const Eigen::MatrixXd& bv = p.basisVectors[k];
                w.open("basisVectors");
                w.attrInt("number", bv.rows());
                static const char* names[] = {"Rx", "Ry", "Rz", "Ix", "Iy", "Iz"};
                for (Eigen::Index r = 0; r < bv.rows(); ++r) {
                    w.open(numbered("BV", r + 1));
                    for (int c = 0; c < 6; ++c)
                        w.attrNum(names[c], bv(r, c));
                    w.close();
                }
                w.close();
            }
            if (p.localSusceptibility) {
                w.open("localChiTensor");
                w.attrNum("X11", s->localChi(0, 0));
                w.attrNum("X22", s->localChi(1, 1));
                w.attrNum("X33", s->localChi(2, 2));
                w.attrNum("X12", s->localChi(0, 1));
                w.attrNum("X13", s->localChi(0, 2));
                w.attrNum("X23", s->localChi(1, 2));
                // The field belongs to the phase; its magnitude alone is repeated here with every
                // site, without its direction.
                w.attrNum("H", p.appliedField.norm());
                w.close();
            }
            w.open("irrep");
            static const char* names[] = {"Rx", "Ry", "Rz", "Ix", "Iy", "Iz"};
            for (int c = 0; c < 6; ++c) {
                // Rows follow k, columns the six components. Stored irrep indices start at 0 and
                // written ones at 1, so a component outside the table is written as irrep 1.
                const bool inside = Eigen::Index(k) < p.irrepOfComponent.rows() && c < p.irrepOfComponent.cols();
                w.attrInt(names[c], (inside ? p.irrepOfComponent(Eigen::Index(k), c) : 0) + 1);
            }
            w.close();
            writeMultipoles(w, s->multipoles);
            // Has to stay behind the last use of k, since the moment, basis vectors and irrep
            // assignment of this site all rely on the same value.
            ++k;
        }
        const plotControls& pc = p.plotControls;
        // Plot arrays are indexed by i, over all sites, and each may be shorter than the site
        // list. Missing entries fall back to a default colour, shown, atom scale 10 and spin scale
        // 1.
        const RgbaColor color = i < pc.colors.size() ? pc.colors[i] : RgbaColor();
        w.open("plot");
        w.attrBool("show", i < pc.show.size() ? bool(pc.show[i]) : true);
        w.attrInt("atomScale", i < pc.atomScale.size() ? pc.atomScale[i] : 10);
        w.attrNum("spinScale", i < pc.spinScale.size() ? pc.spinScale[i] : 1.0);
        w.attrInt("red", color.red);
        w.attrInt("green", color.green);
        w.attrInt("blue", color.blue);
        w.close();
        w.close(); // atom
    }
    w.close();
}

// Turns a bond table number into a name: numbers below the count of atom kinds mean a kind, those
// from there on a single site. With 3 kinds, 1 gives the second kind, 3 gives site 1 and 5 gives
// site 3.
QByteArray atomReference(double column, const std::vector<std::string>& kinds)
{
    // The column is a double; it is cut to an integer, and a non-finite value is replaced first
    // because casting it would be undefined.
    const long long r = std::isfinite(column) ? static_cast<long long>(column) : 0;
    const long long K = static_cast<long long>(kinds.size());
    if (r >= 0 && r < K) return QByteArray::fromStdString(kinds[std::size_t(r)]);
    // Taking the larger of r and K sends negative numbers to site 1 instead of producing a site
    // number of zero or less.
    return numbered("site", std::max(r, K) - K + 1);
}

// Each row of the bond matrix becomes one bond element. The column numbers do not follow the order
// of the elements, so a change to the column layout has to be carried through every index below.
void writeBonds(Writer& w, const MagMode& p)
{
    const Eigen::MatrixXd& b = p.plotControls.bonds;
    // A matrix with too few columns is skipped as a whole, because the row code reads fixed
    // columns up to 25 without further checks.
    if (b.rows() == 0 || b.cols() < plotControls::BondColumnCount) return;
    const std::vector<std::string> kinds = atomKinds(p);
    w.open("bondsAndPolyhedra");
    w.attrInt("number", b.rows());
    for (Eigen::Index r = 0; r < b.rows(); ++r) {
        auto c = [&](int col) { return b(r, col); };
        w.open("bond");
        w.open("atoms");
        w.attr("atom1", atomReference(c(0), kinds));
        w.attr("atom2", atomReference(c(1), kinds));
        // Flags are stored as doubles in the matrix; rounding before the comparison keeps 0.9999
        // true and 0.0001 false.
        w.attrBool("addAtoms", std::lround(c(25)) != 0);
        w.close();
        w.open("distances");
        w.attrNum("minDistance", c(2));
        w.attrNum("maxDistance", c(3));
        w.close();
        w.open("style");
        w.attrNum("type", c(4));
        w.attrNum("bondRadius", c(12));
        w.attrNum("alpha", c(11));
        w.attrBool("show", std::lround(c(13)) != 0);
        w.close();
        w.open("color1");
        w.attrNum("red", c(5));
        w.attrNum("green", c(6));
        w.attrNum("blue", c(7));
        w.close();
        w.open("color2");
        w.attrNum("red", c(8));
        w.attrNum("green", c(9));
        w.attrNum("blue", c(10));
        w.close();
        w.open("polyhedra");
        w.attrNum("type", c(14));
        w.attrNum("minimalDistance", c(19));
        w.attrNum("edgeRadius", c(24));
        w.open("faceColor");
        w.attrNum("red", c(15));
        w.attrNum("green", c(16));
        w.attrNum("blue", c(17));
        w.attrNum("alpha", c(18));
        w.close();
        w.open("edgeColor");
        w.attrNum("red", c(20));
        w.attrNum("green", c(21));
        w.attrNum("blue", c(22));
        w.attrNum("alpha", c(23));
        w.close();
        w.close(); // polyhedra
        w.close(); // bond
    }
    w.close();
}

void triple(Writer& w, const char* x, const char* y, const char* z, const Eigen::Vector3d& v)
{
    w.attrNum(x, v(0));
    w.attrNum(y, v(1));
    w.attrNum(z, v(2));
}

// Leaves alpha out on purpose of its signature: callers whose element has a transparency write it
// themselves.
void rgb(Writer& w, const char* r, const char* g, const char* b, const RgbaColor& c)
{
    w.attrInt(r, c.red);
    w.attrInt(g, c.green);
    w.attrInt(b, c.blue);
}

// Pixel size of a font description ("family,pointSize,pixelSize,..."); -1 when it gives none.
int fontPixelSize(const QString& font)
{
    const QStringList parts = font.split(QLatin1Char(','));
    bool ok = false;
    // A description with fewer than three fields yields an empty string here, whose conversion
    // fails and gives -1. "Sans,-1,16" gives 16.
    const int px = parts.value(2).toInt(&ok);
    return ok && px > 0 ? px : -1;
}

// The general fields of a guide change meaning with its type: number2 is the cone radius of an
// arrow, the height of a spiral and the cycles of a sine. Each branch therefore names the
// attributes for its own type.
void writeGuides(Writer& w, const MagMode& p)
{
    const auto& guides = p.plotControls.guides;
    if (guides.empty()) return;
    w.open("guidesToTheEye");
    w.attrInt("number", ll(guides.size()));
    for (const GuideToTheEye& g : guides) {
        w.open("guideToTheEye");
        // Written before the branches, so a guide of a type none of them knows still gets an
        // element holding just its type.
        w.attrText("type", g.type);
        const QString& t = g.type;
        if (t == QLatin1String("sphere")) {
            triple(w, "posX", "posY", "posZ", g.position);
            w.attrNum("radius", g.number1);
            rgb(w, "red", "green", "blue", g.color1);
        } else if (t == QLatin1String("arrow")) {
            triple(w, "posX", "posY", "posZ", g.position);
            triple(w, "dirX", "dirY", "dirZ", g.vector1);
            w.attrNum("radius", g.number1);
            w.attrNum("coneRadius", g.number2);
            w.attrNum("coneLength", g.number3);
            rgb(w, "red", "green", "blue", g.color1);
        } else if (t == QLatin1String("cylinder")) {
            triple(w, "startX", "startY", "startZ", g.vector1);
            triple(w, "endX", "endY", "endZ", g.vector2);
            w.attrNum("radius", g.number1);
            rgb(w, "red1", "green1", "blue1", g.color1);
            rgb(w, "red2", "green2", "blue2", g.color2);
            // A cylinder has two colours but one transparency, taken from the first.
            w.attrInt("alpha", g.color1.alpha);
            w.attrBool("colorGradient", g.flag);
        } else if (t == QLatin1String("ellipse")) {
            triple(w, "posX", "posY", "posZ", g.position);
            triple(w, "dir1X", "dir1Y", "dir1Z", g.vector1);
            triple(w, "dir2X", "dir2Y", "dir2Z", g.vector2);
            rgb(w, "red", "green", "blue", g.color1);
            w.attrInt("alpha", g.color1.alpha);
        } else if (t == QLatin1String("torus")) {
            triple(w, "posX", "posY", "posZ", g.position);
            triple(w, "dir1X", "dir1Y", "dir1Z", g.vector1);
            triple(w, "dir2X", "dir2Y", "dir2Z", g.vector2);
            w.attrNum("radius", g.number1);
            rgb(w, "red", "green", "blue", g.color1);
        } else if (t == QLatin1String("spiral")) {
            triple(w, "posX", "posY", "posZ", g.position);
            triple(w, "dir1X", "dir1Y", "dir1Z", g.vector1);
            triple(w, "dir2X", "dir2Y", "dir2Z", g.vector2);
            w.attrNum("radius", g.number1);
            w.attrNum("height", g.number2);
            w.attrNum("windings", g.number3);
            w.attrNum("phase", g.number4);
            rgb(w, "red1", "green1", "blue1", g.color1);
            rgb(w, "red2", "green2", "blue2", g.color2);
        } else if (t == QLatin1String("sine")) {
            triple(w, "posX", "posY", "posZ", g.position);
            triple(w, "propX", "propY", "propZ", g.vector1);
            triple(w, "ampX", "ampY", "ampZ", g.vector2);
            w.attrNum("radius", g.number1);
            w.attrNum("cycles", g.number2);
            w.attrNum("phase", g.number4);
            rgb(w, "red1", "green1", "blue1", g.color1);
            rgb(w, "red2", "green2", "blue2", g.color2);
        } else if (t == QLatin1String("plane")) {
            w.attrInt("points", ll(g.points.size()));
            rgb(w, "red", "green", "blue", g.color1);
            w.attrInt("alpha", g.color1.alpha);
            for (const Eigen::Vector3d& pt : g.points) {
                w.open("point");
                triple(w, "posX", "posY", "posZ", pt);
                w.close();
            }
        } else if (t == QLatin1String("hkl plane")) {
            // For this type the position field holds the indices h, k and l, not a place in the
            // cell.
            triple(w, "h", "k", "l", g.position);
            rgb(w, "red", "green", "blue", g.color1);
            w.attrInt("alpha", g.color1.alpha);
            w.attrBool("family", g.flag);
        } else if (t == QLatin1String("box")) {
            triple(w, "posX", "posY", "posZ", g.position);
            triple(w, "widthX", "widthY", "widthZ", g.vector1);
            rgb(w, "red", "green", "blue", g.color1);
            w.attrInt("alpha", g.color1.alpha);
        } else if (t == QLatin1String("text")) {
            w.attrText("label", g.text);
            triple(w, "posX", "posY", "posZ", g.position);
            w.attrInt("fontSize", fontPixelSize(g.font));
            rgb(w, "red", "green", "blue", g.color1);
        }
        w.close();
    }
    w.close();
}

// Called for the first phase only. Of the scale and lambda-half lists just the first entry is
// written, with 1 and 0 standing in for empty lists.
void writeExtinction(Writer& w, const MagMode& p)
{
    w.open("scaleAndExtinction");
    w.attrNum("scale", p.scale.empty() ? 1.0 : p.scale[0]);
    w.attrNum("lambdaHalf", p.lambdaHalf.empty() ? 0.0 : p.lambdaHalf[0]);
    w.attrText("shelXtype", p.shelXtype);
    w.attrNum("x", p.extinctionX);
    // The order of these names is the storage order of the tensor: x23 comes before x13, unlike
    // the B tensor of the atoms.
    static const char* names[] = {"x11", "x22", "x33", "x12", "x23", "x13"};
    for (int i = 0; i < 6; ++i)
        w.attrNum(names[i], p.extinctionTensor(i));
    w.attrBool("useBeckerCoppens", p.useBeckerCoppens);
    w.attrNum("domainRadius", p.domainRadius);
    w.attrNum("mosaicSpread", p.mosaicSpread);
    w.attrText("distribution", p.distribution);
    w.close();
}

// The nine elements of R as R11..R33 at full precision.
void matrixFull(Writer& w, const Eigen::Matrix3d& R)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            w.attr(QByteArray("R") + QByteArray::number(i + 1) + QByteArray::number(j + 1), full(R(i, j)));
}

// Twins and magnetic domains are always written, with a count of 0 when there are none.
void writeDomains(Writer& w, const SampleFile& m, const MagMode& p)
{
    w.open("twins");
    w.attrInt("number", ll(p.twins.size()));
    w.attrNum("tolerance", p.twinTolerance);
    for (const Domain& d : p.twins) {
        w.open("twin");
        matrixFull(w, d.R);
        w.attrNum("population", d.population);
        w.close();
    }
    w.close();
    w.open("magneticDomains");
    w.attrInt("number", ll(p.magneticDomains.size()));
    for (const Domain& d : p.magneticDomains) {
        const QStringList rows = Symmetry_operator(d.R, d.t, 1).makeStringList("xyz");
        w.open("magneticDomain");
        w.attrText("symmX", rows.value(0));
        w.attrText("symmY", rows.value(1));
        w.attrText("symmZ", rows.value(2));
        w.attrBool("timeInversion", d.timeInversion);
        w.attrBool("chiral", d.chiral);
        // The propagation vector index starts at 0 in memory and at 1 in the file.
        w.attrInt("kDomain", d.kDomain + 1);
        w.attrNum("population", d.population);
        // The row texts know only a few rotations and translations; the operation in full as well.
        matrixFull(w, d.R);
        w.attr("t1", full(d.t(0)));
        w.attr("t2", full(d.t(1)));
        w.attr("t3", full(d.t(2)));
        w.close();
    }
    w.close();
    // A fraction has a meaning only beside another phase, so a document with a single phase gets
    // no such element.
    if (m.phases.size() >= 2) {
        w.open("phase");
        w.attrNum("volumeFraction", p.volumeFraction);
        w.close();
    }
}

// alpha is a pointer so that it can be absent: with nullptr the element has no alpha attribute at
// all, rather than a default one.
void color(Writer& w, const char* name, const RgbaColor& c, const int* alpha)
{
    w.open(name);
    rgb(w, "red", "green", "blue", c);
    if (alpha) w.attrInt("alpha", *alpha);
    w.close();
}

// Without crystal faces the whole block is left out, including the grid, camera, offsets and
// colours, even if those were changed.
void writeAbsorption(Writer& w, const MagMode& p)
{
    const AbsorptionCorrection& a = p.absorption;
    if (a.faces.size() == 0) return;
    w.open("absorptionCorrection");
    w.open("crystalFaces");
    w.attrInt("number", a.faces.rows());
    for (Eigen::Index r = 0; r < a.faces.rows(); ++r) {
        w.open("crystalFace");
        w.attrNum("h", a.faces(r, 0));
        // A face table may have fewer than four columns; missing ones are written as 0. h needs no
        // check, since a table that is not empty has at least one column.
        w.attrNum("k", a.faces.cols() > 1 ? a.faces(r, 1) : 0.0);
        w.attrNum("l", a.faces.cols() > 2 ? a.faces(r, 2) : 0.0);
        w.attrNum("distance", a.faces.cols() > 3 ? a.faces(r, 3) : 0.0);
        w.close();
    }
    w.close();
    w.open("integrationGrid");
    w.attrInt("nx", a.nx);
    w.attrInt("ny", a.ny);
    w.attrInt("nz", a.nz);
    w.close();
    w.open("cameraOrientation");
    w.attrText("frameRight", a.frameRight);
    w.attrText("frameUp", a.frameUp);
    w.attrNum("chi", a.frameChi);
    w.close();
    w.open("offsets");
    w.open("sample");
    w.attrNum("x", a.xoffset);
    w.attrNum("y", a.yoffset);
    w.attrNum("z", a.zoffset);
    w.attrNum("circleRadius", a.circleRadius);
    w.close();
    w.open("camera");
    w.attrNum("x", a.xoffset_camera);
    w.attrNum("y", a.yoffset_camera);
    w.attrNum("chi", a.chioffset);
    w.attrNum("zoom", a.zoom);
    w.close();
    w.close();
    w.open("colors");
    color(w, "crosshairColor", a.crosshairColor, nullptr);
    color(w, "edgeColor", a.edgeColor, nullptr);
    color(w, "selectedEdgeColor", a.selectedEdgeColor, nullptr);
    // The transparency of the planes is kept in members of its own, apart from the colours, hence
    // the separate argument.
    color(w, "planeColor", a.planeColor, &a.planeAlpha);
    color(w, "selectedPlaneColor", a.selectedPlaneColor, &a.selectedPlaneAlpha);
    color(w, "bgrColor", a.bgrColor, nullptr);
    w.close();
    w.open("crystalFrames");
    w.attrText("path", a.crystalFramesPath);
    w.close();
    w.close();
}

} // namespace

// The first phase keeps the plain name and later ones get a 1-based suffix: for "sample", index 0
// gives "sample" and index 1 gives "sample_phase2".
QByteArray phaseElementName(const char* plain, int phase)
{
    if (phase == 0) return QByteArray(plain);
    return QByteArray(plain) + "_phase" + QByteArray::number(phase + 1);
}

// Writes one phase as a complete element by calling the writers above in turn. The index must lie
// within m.phases and point to an existing phase; neither is checked here.
void writePhase(Writer& w, const SampleFile& m, int index)
{
    const MagMode& p = *m.phases[std::size_t(index)];
    w.open(phaseElementName("sample", index));
    writeSymmetry(w, p);
    w.open("cellParameters");
    w.attrNum("a", p.a);
    w.attrNum("b", p.b);
    w.attrNum("c", p.c);
    w.attrNum("alpha", p.alpha);
    w.attrNum("beta", p.beta);
    w.attrNum("gamma", p.gamma);
    w.close();
    writeAtoms(w, m, p);
    writeBonds(w, p);
    writeGuides(w, p);
    // Extinction and, below, absorption are written only from the first phase; what later phases
    // hold in those fields does not reach the file.
    if (index == 0) writeExtinction(w, p);
    writeDomains(w, m, p);
    if (index == 0) writeAbsorption(w, p);
    w.close();
}

// Drops the space character only; tabs and other white space stay. "P 21 n b" becomes "P21nb".
std::string removeBlanks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

} // namespace samplefile
