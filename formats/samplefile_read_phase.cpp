// Readers of a phase element into a phase record. The derived state (operators of the group, generated
// cells, the representation analysis) is left to the apply step of the structure editor.

#include "samplefile_read.h"

#include "app/document/structure_sites_calc.h"
#include "model/domain_arms.h"
#include "model/moment_coefficients.h"
#include "tables/magneticspacegroups.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <complex>

namespace samplefile {
namespace {

// True only when the element exists and its attribute reads as an integer, so the caller can tell
// an attribute that was given from one that is absent. The originChoice and axesSetting tests in
// readSymmetry rest on this.
bool e_has_int(const XMLElement* e, const char* name, int& value)
{
    return e && e->QueryIntAttribute(name, &value) == tinyxml2::XML_SUCCESS;
}

// The components begin at `start` and each attribute is read over its own component, so the
// default start makes a vector without attributes the zero vector.
Eigen::Vector3d vec(const XMLElement* e, const char* x, const char* y, const char* z,
                    const Eigen::Vector3d& start = Eigen::Vector3d::Zero())
{
    Eigen::Vector3d v = start;
    readDouble(e, x, v(0));
    readDouble(e, y, v(1));
    readDouble(e, z, v(2));
    return v;
}

// Only the diagonal and the upper triangle are read. The mirroring has to come after the reads,
// since it overwrites whatever the lower triangle of the passed matrix held with the values just
// read.
Eigen::Matrix3d symmetric(const XMLElement* e, const char* d1, const char* d2, const char* d3, const char* o12,
                          const char* o13, const char* o23, Eigen::Matrix3d m)
{
    readDouble(e, d1, m(0, 0));
    readDouble(e, d2, m(1, 1));
    readDouble(e, d3, m(2, 2));
    readDouble(e, o12, m(0, 1));
    readDouble(e, o13, m(0, 2));
    readDouble(e, o23, m(1, 2));
    m(1, 0) = m(0, 1);
    m(2, 0) = m(0, 2);
    m(2, 1) = m(1, 2);
    return m;
}

// Starts as opaque black. Alpha is read only when the caller names an attribute for it; without
// one the colour stays at 255.
RgbaColor rgb(const XMLElement* e, const char* r, const char* g, const char* b, const char* a = nullptr)
{
    RgbaColor c(0, 0, 0, 255);
    readInt(e, r, c.red);
    readInt(e, g, c.green);
    readInt(e, b, c.blue);
    if (a) readInt(e, a, c.alpha);
    return c;
}

// Falls back to the identity handed in, both when the attribute is absent and when its text does
// not convert. The caller passes the identity because the superspace transformation needs a
// four-dimensional one.
Symmetry_operator transformation(const XMLElement* e, const char* name, const Symmetry_operator& identity)
{
    QString text;
    if (!readText(e, name, text)) return identity;
    bool ok = false;
    const Symmetry_operator op = MagneticSpaceGroups::conversionStringToOperator(text, &ok);
    return ok ? op : identity;
}

// An all-zero model: the starting point of readMultipoles and the placeholder for atoms that carry
// no moment.
Multipoles freshModel()
{
    return Multipoles(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                      Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(), Multipoles::Vector6d::Zero(),
                      Multipoles::Vector6d::Zero());
}

// Without an element the result is the untouched fresh model. Otherwise the order matters:
// expansion and orbital type first, as the orbital block is read according to them, then the
// coefficients, then the build from them.
Multipoles readMultipoles(const XMLElement* e)
{
    Multipoles m = freshModel();
    if (!e) return m;
    readInt(e, "plotResolution", m.plotResolution);
    QString expansion;
    if (readText(e, "expansionType", expansion)) {
        // File names are turned into the names the program uses, for example "sphericalJn" into
        // "sum of radial integrals". An unknown name ends in the last branch, the multipole
        // expansion.
        m.expansionType = expansion == QLatin1String("sphericalJ0")   ? QStringLiteral("spherical j0")
                          : expansion == QLatin1String("sphericalJn") ? QStringLiteral("sum of radial integrals")
                          : expansion == QLatin1String("orbital")     ? QStringLiteral("orbital expansion")
                                                                      : QStringLiteral("multipole expansion");
        // Orbital and radial type are looked at only when the element names an expansion. A radial
        // type other than the three below leaves the model's own value.
        readText(e, "orbitalType", m.orbitalType);
        QString radial;
        if (readText(e, "radialType", radial)) {
            if (radial == QLatin1String("tabulatedJn")) m.radialType = QStringLiteral("tabulated <jn>");
            else if (radial == QLatin1String("hydrogenLike")) m.radialType = QStringLiteral("hydrogen-like");
            else if (radial == QLatin1String("slaterLike")) m.radialType = QStringLiteral("Slater-like");
        }
    } else {
        // An element without expansionType counts as a multipole expansion, the same result as for
        // an unknown name.
        m.expansionType = QStringLiteral("multipole expansion");
    }
    const XMLElement* ri = child(e, "radialIntegrals");
    readDouble(ri, "wJ2", m.radialWeights(0));
    readDouble(ri, "wJ4", m.radialWeights(1));
    readDouble(ri, "wJ6", m.radialWeights(2));
    const XMLElement* lr = child(e, "localReference");
    readDouble(lr, "theta", m.theta);
    readDouble(lr, "phi", m.phi);
    readDouble(lr, "chi", m.chi);
    // There are two monopoles, the plain one at index 0 and the primed one at index 1. Both
    // coefficients lie in column 0 of Cs, in rows 0 and 1.
    if (const XMLElement* mono = child(e, "monopoles")) {
        readDouble(mono, "n", m.n(0));
        readDouble(mono, "Z", m.Z(0));
        readDouble(mono, "C00", m.Cs(0, 0));
        readDouble(mono, "np", m.n(1));
        readDouble(mono, "Zp", m.Z(1));
        readDouble(mono, "C00p", m.Cs(1, 0));
    }
    // The null entry at index 0 lets the order l index the names directly; the monopoles were read
    // above.
    static const char* orders[] = {nullptr, "dipoles", "quadrupoles", "octupoles", "hexadecapoles"};
    for (int l = 1; l <= 4; ++l) {
        const XMLElement* o = child(e, orders[l]);
        if (!o) continue;
        // The two monopoles occupy places 0 and 1 of n and Z, so order l is at l + 1: dipoles at
        // 2, hexadecapoles at 5.
        readDouble(o, "n", m.n(l + 1));
        readDouble(o, "Z", m.Z(l + 1));
        // Column l holds the order's 2l + 1 coefficients, with the row shifted by l so that it
        // starts at 0. For l = 2 and mm = -1 the attribute is "C2-1" and the place Cs(1, 2).
        for (int mm = -l; mm <= l; ++mm)
            readDouble(o, (QByteArray("C") + QByteArray::number(l) + QByteArray::number(mm)).constData(),
                       m.Cs(mm + l, l));
    }
    // Has to follow the last write to Cs. The orbital values below go straight into their own
    // members and do not pass through this step.
    m.buildfromCs();
    // The same element is read differently for each orbital type; for a type not listed here its
    // attributes are ignored.
    if (const XMLElement* orb = child(e, "orbital")) {
        const QString& o = m.orbitalType;
        if (o == QLatin1String("sp")) {
            readInt(orb, "np", m.orbitalN(0));
            readDouble(orb, "Zp", m.orbitalZ(0));
            readInt(orb, "ns", m.orbitalN(1));
            readDouble(orb, "Zs", m.orbitalZ(1));
            // Coefficients 0 to 2 are those of l = 1 in ascending order and 3 is that of l = 0.
            // The phases share these indices, but there is no phase for C11, so place 2 keeps its
            // fresh value.
            readDouble(orb, "C1-1", m.orbitalCoefficients(0));
            readDouble(orb, "ph1-1", m.orbitalPhases(0));
            readDouble(orb, "C10", m.orbitalCoefficients(1));
            readDouble(orb, "ph10", m.orbitalPhases(1));
            readDouble(orb, "C11", m.orbitalCoefficients(2));
            readDouble(orb, "C00", m.orbitalCoefficients(3));
            readDouble(orb, "ph00", m.orbitalPhases(3));
        } else if (o == QLatin1String("2p") || o == QLatin1String("3d") || o == QLatin1String("4f")) {
            // The orbital type fixes l, and with it how many coefficients are read: 3 for 2p, 5
            // for 3d, 7 for 4f.
            const int l = o == QLatin1String("2p") ? 1 : o == QLatin1String("3d") ? 2 : 3;
            readInt(orb, "n", m.orbitalN(0));
            readDouble(orb, "Z", m.orbitalZ(0));
            for (int mm = -l; mm <= l; ++mm) {
                const QByteArray suffix = QByteArray::number(l) + QByteArray::number(mm);
                readDouble(orb, ("C" + suffix).constData(), m.orbitalCoefficients(mm + l));
                // The last coefficient, mm = l, has no phase in the file. For 3d that makes five
                // coefficients, C2-2 to C22, but only four phases, ph2-2 to ph21.
                if (mm < l) readDouble(orb, ("ph" + suffix).constData(), m.orbitalPhases(mm + l));
            }
        }
    }
    return m;
}

// Blocks that are absent leave the phase as it came in, which for a later phase is the prepared
// copy of the one before. The stored irrep switch is handed back through storedUseIrreps instead
// of being set here; readPhase applies it at the end.
void readSymmetry(const XMLElement* phaseElement, MagMode& p, bool& storedUseIrreps)
{
    const XMLElement* s = child(phaseElement, "symmetry");
    if (!s) return;
    QString group = textOr(s, "spaceGroup");
    // This test must see the bare label, before the setting suffix is added: "_OC1" or "_RH1"
    // holds an underscore too and would make a nuclear group look magnetic. The flag is only ever
    // raised here, so it must be false on entry.
    if (group.contains(QLatin1Char('_')) || group.contains(QLatin1Char('\''))) {
        // The writer marks a magnetic space-group label without apostrophe or subscript ("P_c4/mcc") by a
        // trailing underscore, also before a setting ("Pnnn_" of origin choice 1); no nuclear symbol holds
        // either.
        p.useMSG = true;
        // Only the one marking underscore goes: "Pnnn_" with origin choice 1 becomes "Pnnn" and
        // then "Pnnn_OC1", while "P_c4/mcc" stays as it is.
        if (group.endsWith(QLatin1Char('_'))) group.chop(1);
    }
    // An origin choice takes precedence; the axes setting is consulted only when no readable
    // origin choice is given.
    int setting = 0;
    if (e_has_int(s, "originChoice", setting))
        group += QStringLiteral("_OC%1").arg(setting);
    else if (e_has_int(s, "axesSetting", setting))
        group += QStringLiteral("_RH%1").arg(setting);
    p.spaceGroup = group;
    const Symmetry_operator identity3(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1);
    // The superspace transformation acts in four dimensions, so it has its own identity to fall
    // back on.
    const Symmetry_operator identity4(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
    p.sgTransformation = transformation(s, "SGtransformation", identity3);
    p.msgTransformation = transformation(s, "MSGtransformation", identity3);
    p.mssgTransformation = transformation(s, "MSSGtransformation", identity4);

    const XMLElement* ms = child(s, "magneticSymmetry");
    // From here on a phase without a magnetic block keeps its operator table, propagation vector
    // and irreps.
    if (!ms) return;
    readInt(ms, "numberOfIrreps", p.numberOfIrreps);
    readInt(ms, "numberOfOperators", p.numberOfOperators);
    readBool(ms, "sphericalCoordinates", p.sphericalCoordinates);
    readBool(ms, "localSusceptibility", p.localSusceptibility);
    // Presence is remembered apart from the value, because the switch may instead stand in a
    // <basisVectors> child, which is looked for further down.
    const bool hasUseBV = has(ms, "useBasisVectors");
    readBool(ms, "useBasisVectors", p.useBasisVectors);

    // The table holds irreps times operators rows; a negative count gives an empty table. All rows
    // start as the identity with phase 0, so operators that the file does not list still have a
    // usable entry in all four parallel lists.
    const int rows = std::max(0, p.numberOfIrreps) * std::max(0, p.numberOfOperators);
    p.operatorRotations.assign(std::size_t(rows), Eigen::Matrix3d::Identity());
    p.operatorTranslations.assign(std::size_t(rows), Eigen::Vector3d::Zero());
    p.operatorMomentMatrices.assign(std::size_t(rows), Eigen::Matrix3d::Identity());
    p.operatorPhases.assign(std::size_t(rows), 0.0);
    int r = 0;
    for (const XMLElement* op : children(child(ms, "operators"), "operator")) {
        if (r >= rows) break; // rows beyond the operator table have no place
        // The symmX to symmZ texts give the operation on positions, symmU to symmW the one on
        // moments; each is parsed with its own variable names.
        const Symmetry_operator xyz(QStringList{textOr(op, "symmX"), textOr(op, "symmY"), textOr(op, "symmZ")},
                                    QStringLiteral("xyz"));
        const Symmetry_operator uvw(QStringList{textOr(op, "symmU"), textOr(op, "symmV"), textOr(op, "symmW")},
                                    QStringLiteral("uvw"));
        // The operation in full, where the file has it, wins over the row texts.
        Eigen::Matrix3d R = xyz.rotation, M = uvw.rotation;
        // Rotation, translation and moment matrix begin with what the texts gave, and the numeric
        // attributes are then read over them entry by entry.
        Eigen::Vector3d t = xyz.translation;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // Attribute names count from 1, the matrix from 0: the entry (0, 2) is read from
                // "R13" and "M13".
                const QByteArray ij = QByteArray::number(i + 1) + QByteArray::number(j + 1);
                readDouble(op, (QByteArray("R") + ij).constData(), R(i, j));
                readDouble(op, (QByteArray("M") + ij).constData(), M(i, j));
            }
        readDouble(op, "t1", t(0));
        readDouble(op, "t2", t(1));
        readDouble(op, "t3", t(2));
        p.operatorRotations[std::size_t(r)] = R;
        p.operatorTranslations[std::size_t(r)] = t;
        p.operatorMomentMatrices[std::size_t(r)] = M;
        readDouble(op, "phase", p.operatorPhases[std::size_t(r)]);
        ++r;
    }

    const XMLElement* kv = child(ms, "propagationVector");
    readBool(kv, "inBrillouinZone", p.inBrillouinZone);
    p.propagationVector = vec(kv, "qx", "qy", "qz");
    // The star starts anew with the propagation vector itself as arm 0, which also drops arms
    // copied from the previous phase. Stored arms follow from index 1, so two of them give a star
    // of three.
    p.propagationVectorStar.assign(1, p.propagationVector);
    for (const XMLElement* arm : children(kv, "propagationVectorStar"))
        p.propagationVectorStar.push_back(vec(arm, "qx", "qy", "qz"));

    // A switch in the <basisVectors> child has the last word over the attribute read above. With
    // neither the attribute nor the child, basis vectors are off.
    if (const XMLElement* older = child(ms, "basisVectors")) {
        readBool(older, "useBasisVectors", p.useBasisVectors);
    } else if (!hasUseBV) {
        p.useBasisVectors = false;
    }

    // Stored choices of the representation analysis: kept in the analysis record as chosen bits and
    // coefficients of the first atom of every site entry, for the apply step to lay onto a new analysis.
    storedUseIrreps = false;
    // Both switches are cleared before the early returns, so the irreps can only be turned on when
    // the choices they need are stored as well.
    p.useIrrepsBasisVectors = false;
    if (!has(ms, "useIrrepsBasisVectors")) return;
    const XMLElement* stored = child(ms, "irreducibleRepresentations");
    if (!stored) return;
    storedUseIrreps = boolOr(ms, "useIrrepsBasisVectors", false);
    Irreps choices;
    // Anchored, without leading zeros and with at most four digits: "basisVector12" matches,
    // "basisVector0" and "basisVector01" do not. The digit limit also bounds the length of the bit
    // lists to 9999.
    static const QRegularExpression bvName(QStringLiteral("^basisVector([1-9][0-9]{0,3})$"));
    for (const XMLElement* irrep : children(stored, "irrep")) {
        const int n = intOr(irrep, "number", 0);
        // The number sizes the lists below, so the limit of 1000 keeps a single odd number from
        // making them huge. Zero stands for a number that is absent.
        if (n < 1 || n > 1000) continue;
        const std::size_t i = std::size_t(n - 1);
        // Irreps are placed by their number, not by their order in the file. If only irrep 3 is
        // stored, the lists get three entries, of which the first two stay empty, and only key 2
        // is marked as selected.
        if (choices.basisVectorFlags.size() <= i) {
            choices.basisVectorFlags.resize(i + 1);
            choices.basisVectorPhases.resize(i + 1);
        }
        // When the same irrep number occurs twice, the later element replaces the earlier one
        // instead of adding sites to it.
        choices.basisVectorFlags[i].clear();
        choices.basisVectorPhases[i].clear();
        choices.selectedIrreps[n - 1] = true;
        for (const XMLElement* site : children(irrep, "site")) {
            std::vector<bool> bits;
            std::vector<std::complex<double>> coefficients;
            // The chosen vectors are found by walking the attributes, since only those that were
            // selected need to be present; other attributes of the site are passed over.
            for (const tinyxml2::XMLAttribute* a = site->FirstAttribute(); a; a = a->Next()) {
                const QRegularExpressionMatch match = bvName.match(QString::fromUtf8(a->Name()));
                if (!match.hasMatch()) continue;
                const QString v = QString::fromUtf8(a->Value());
                // A coefficient is one of the four units 1, i, -1 and -i. With another text the
                // vector counts as not chosen.
                std::complex<double> c;
                if (v == QLatin1String("1")) c = {1, 0};
                else if (v == QLatin1String("i")) c = {0, 1};
                else if (v == QLatin1String("-1")) c = {-1, 0};
                else if (v == QLatin1String("-i")) c = {0, -1};
                else continue;
                // Gaps are filled with "not chosen" and coefficient 1. A site with only
                // basisVector3="-i" gets the bits false, false, true and the coefficient (0, -1)
                // at index 2. Both lists grow together and keep the same length.
                const std::size_t b = std::size_t(match.captured(1).toInt() - 1);
                if (bits.size() <= b) {
                    bits.resize(b + 1, false);
                    coefficients.resize(b + 1, {1.0, 0.0});
                }
                bits[b] = true;
                coefficients[b] = c;
            }
            // Pushed even when no vector was chosen, so that the position in the list stays the
            // position of the site element. The braces wrap the bits as the list of a single atom.
            choices.basisVectorFlags[i].push_back({bits});
            choices.basisVectorPhases[i].push_back({coefficients});
        }
    }
    p.irreps = choices;
}

// The nuclear operations and the magnetic group's record, where the file stores them; laid onto the
// phase here and kept for the window, whose space-group entry rebuilds the phase from its symbol.
ListedSymmetry readListedSymmetry(const XMLElement* phaseElement)
{
    ListedSymmetry stored;
    const XMLElement* s = child(phaseElement, "symmetry");
    if (const XMLElement* list = child(s, "nuclearOperations")) {
        // Records that the element is there, not that it holds operations; an empty list is thus
        // told apart from a file that stores none.
        stored.hasOperations = true;
        for (const XMLElement* op : children(list, "operation")) {
            // Starts from the identity without translation, and the attributes are read over it.
            Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
            Eigen::Vector3d t = Eigen::Vector3d::Zero();
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    readDouble(op, (QByteArray("R") + QByteArray::number(i + 1) + QByteArray::number(j + 1)).constData(),
                               R(i, j));
            readDouble(op, "t1", t(0));
            readDouble(op, "t2", t(1));
            readDouble(op, "t3", t(2));
            stored.operations.emplace_back(R, t, 1);
        }
    }
    if (const XMLElement* g = child(s, "magneticGroup")) {
        stored.hasMagneticGroup = true;
        readText(g, "bnsNumber", stored.bnsNumber);
        readText(g, "bnsSymbol", stored.bnsSymbol);
        readText(g, "msgParentLabel", stored.parentLabel);
        readInt(g, "msgParentNumber", stored.parentNumber);
        readText(g, "msgParentSetting", stored.parentSetting);
        readText(g, "msgChildSetting", stored.childSetting);
        stored.propagationVector = vec(g, "kx", "ky", "kz");
    }
    return stored;
}

// What one atom's magnetic blocks give, held back until all sites are built. Only then is it known
// which sites are magnetic, and the phase's lists are ordered by magnetic site.
struct MomentData
{
    Eigen::Vector3d real = Eigen::Vector3d::Zero();
    Eigen::Vector3d imag = Eigen::Vector3d::Zero();
    double phase = 0.0;
    bool hasMoment = false;
    // One row per basis vector, with the columns Rx, Ry, Rz, Ix, Iy, Iz. Zero rows mean that the
    // atom has none.
    Eigen::MatrixXd basisVectors = Eigen::MatrixXd(0, 6);
    // Separates an atom without a tensor from one with a zero tensor; only with the flag set are
    // the site's tensor and the phase's applied field written.
    bool hasChi = false;
    Eigen::Matrix3d chi = Eigen::Matrix3d::Zero();
    double H = 0.0;
    bool hasIrrep = false;
    // Irrep index of each of the six moment components, counted from 0, while the file counts from
    // 1.
    Eigen::Matrix<int, 1, 6> irrep = Eigen::Matrix<int, 1, 6>::Zero();
};

// The phase owns its sites and cell atoms through plain pointers. This frees the old ones and
// takes over the new records, which the caller must not delete afterwards.
void replaceSites(MagMode& p, std::vector<AtomInfo*> sites)
{
    for (AtomInfo* s : p.sites)
        delete s;
    for (AtomInfo* s : p.cellAtoms)
        delete s;
    for (auto& list : p.magneticCellAtoms)
        for (AtomInfo* s : list)
            delete s;
    // The cell lists still hold pointers to the records just deleted, so they have to be emptied.
    // They are derived from the sites and are not refilled here.
    p.cellAtoms.clear();
    p.magneticCellAtoms.clear();
    p.sites = std::move(sites);
}

// Works in two passes: the first builds a record for each site and sets the moment data aside, the
// second, after the phase has taken the sites, spreads that data over the magnetic sites. Without
// an <atoms> element the phase keeps the sites it has.
void readAtoms(const XMLElement* phaseElement, const SampleFile& m, MagMode& p)
{
    const XMLElement* atoms = child(phaseElement, "atoms");
    if (!atoms) return;
    // The declared number decides, within 0 and kMaxSites. With sites="3" and two <atom> elements
    // the third site is built from defaults at the origin; with four elements the last one is
    // dropped.
    const int count = std::clamp(intOr(atoms, "sites", int(p.sites.size())), 0, kMaxSites);
    const std::vector<const XMLElement*> list = children(atoms, "atom");
    std::vector<AtomInfo*> sites;
    sites.reserve(std::size_t(count));
    std::vector<MomentData> moments;
    plotControls& pc = p.plotControls;
    // The plot lists are sized to the sites first, since the loop writes into them by index.
    pc.show.assign(std::size_t(count), true);
    pc.colors.assign(std::size_t(count), RgbaColor());
    pc.atomScale.assign(std::size_t(count), 10);
    pc.spinScale.assign(std::size_t(count), 1.0);
    std::vector<Multipoles> models;
    // This list and `models` get one entry per site, whereas `moments` gets one only for an atom
    // with a moment; the indices of the two kinds must not be mixed.
    std::vector<bool> carriesMoment;
    // Unit direction for the applied field. A zero axis cannot be normalised and is replaced by z.
    // When only phases are loaded, the vertical axis is not read and the record's default, also z,
    // is used.
    const Eigen::Vector3d axis =
        m.verticalSampleAxis.norm() > 0.0 ? Eigen::Vector3d(m.verticalSampleAxis.normalized()) : Eigen::Vector3d(0, 0, 1);
    // The records read so far are freed when memory runs out before they go to the phase.
    struct Owned
    {
        // A reference, so the destructor sees the list as it is on leaving: full after an
        // exception, empty once the records have been moved to the phase.
        std::vector<AtomInfo*>& sites;
        ~Owned()
        {
            for (AtomInfo* s : sites)
                delete s;
        }
    } owned{sites};
    for (int i = 0; i < count; ++i) {
        // Null for a site that is declared but has no element; the reads below then work with
        // their defaults.
        const XMLElement* a = std::size_t(i) < list.size() ? list[std::size_t(i)] : nullptr;
        const Eigen::Vector3d position = vec(child(a, "position"), "x", "y", "z");
        const double occ = doubleOr(child(a, "occupation"), "occ", 1.0);
        const XMLElement* dw = child(a, "DW");
        const double B = doubleOr(dw, "B", 0.0);
        // The record is made as a bare placeholder and listed before buildSite fills it. If that
        // call throws, the record already belongs to `owned` and is freed.
        auto* site = new AtomInfo("", position, 0.0, 0.0, occ, B);
        sites.push_back(site); // room reserved: it cannot throw
        sitecalc::buildSite(textOr(a, "label").toStdString(), position, occ, B, m.userDefinedElements, *site);
        site->siteLabel = textOr(a, "siteLabel").toStdString();
        site->typeSymbol = textOr(a, "typeSymbol").toStdString();
        // The labels and the anisotropic factors are set after buildSite has worked on the record,
        // so the values of the file are the ones that remain.
        readBool(dw, "aniso", site->aniso);
        site->Baniso = symmetric(dw, "B11", "B22", "B33", "B12", "B13", "B23", Eigen::Matrix3d::Zero());
        // Both lists grow before the jump for atoms without a moment; otherwise they would fall
        // out of step with the sites.
        carriesMoment.push_back(false);
        models.push_back(freshModel());
        if (const XMLElement* plot = child(a, "plot")) {
            bool show = true;
            readBool(plot, "show", show);
            pc.show[std::size_t(i)] = show;
            readInt(plot, "atomScale", pc.atomScale[std::size_t(i)]);
            readDouble(plot, "spinScale", pc.spinScale[std::size_t(i)]);
            pc.colors[std::size_t(i)] = rgb(plot, "red", "green", "blue");
        }
        const XMLElement* mm = child(a, "magneticMoment");
        // Without a moment element the atom's basis vectors, tensor, irreps and multipoles are not
        // read either.
        if (!mm) continue;
        carriesMoment.back() = true;
        MomentData d;
        d.hasMoment = true;
        d.real = vec(mm, "Rx", "Ry", "Rz");
        d.imag = vec(mm, "Ix", "Iy", "Iz");
        readDouble(mm, "phase", d.phase);
        if (const XMLElement* bv = child(a, "basisVectors")) {
            // The declared number sets the rows. A row whose BV element is absent stays zero; the
            // elements are numbered from 1.
            const int n = std::clamp(intOr(bv, "number", 0), 0, kMaxSites);
            d.basisVectors = Eigen::MatrixXd::Zero(n, 6);
            static const char* names[] = {"Rx", "Ry", "Rz", "Ix", "Iy", "Iz"};
            for (int r = 0; r < n; ++r) {
                const XMLElement* row = child(bv, numbered("BV", r + 1));
                for (int c = 0; c < 6; ++c)
                    readDouble(row, names[c], d.basisVectors(r, c));
            }
        }
        if (const XMLElement* chi = child(a, "localChiTensor")) {
            d.hasChi = true;
            d.chi = symmetric(chi, "X11", "X22", "X33", "X12", "X13", "X23", Eigen::Matrix3d::Zero());
            readDouble(chi, "H", d.H);
        }
        if (const XMLElement* ir = child(a, "irrep")) {
            d.hasIrrep = true;
            static const char* names[] = {"Rx", "Ry", "Rz", "Ix", "Iy", "Iz"};
            // From the file's count to an index: "1" or nothing gives 0, "2" gives 1, and a 0 is
            // held at 0 instead of becoming -1.
            for (int c = 0; c < 6; ++c)
                d.irrep(c) = std::max(0, intOr(ir, names[c], 1) - 1);
        }
        models.back() = readMultipoles(child(a, "multipoles"));
        moments.push_back(d);
    }
    // Moving the list out leaves it empty, so `owned` has nothing left to free and the phase is
    // the only owner.
    replaceSites(p, std::move(sites));
    for (std::size_t i = 0; i < p.sites.size(); ++i)
        if (carriesMoment[i]) p.sites[i]->multipoles = models[i];
    // Needs the new sites in the phase, as it picks them by their elements. The lists below have
    // one entry per magnetic site, in this order.
    p.magneticSites = magneticSiteIndices(p);
    const std::size_t M = p.magneticSites.size();
    p.basisVectors.assign(M, Eigen::MatrixXd(0, 6));
    p.irrepOfComponent = Eigen::MatrixXi::Zero(Eigen::Index(M), 6);
    // Moments are matched by order, not by site index. With magnetic sites 1 and 3, the first
    // stored moment goes to site 1 and the second to site 3. The double bound covers a file with
    // fewer moments than magnetic sites, or more.
    for (std::size_t k = 0; k < M && k < moments.size(); ++k) {
        AtomInfo* site = p.sites[std::size_t(p.magneticSites[k])];
        const MomentData& d = moments[k];
        site->momentReal = d.real;
        site->momentImag = d.imag;
        site->phase = d.phase;
        p.basisVectors[k] = d.basisVectors;
        if (d.hasChi) {
            site->localChi = d.chi;
            // The field belongs to the phase, not the site, so the last site with a tensor decides
            // it. H = 5 along the default axis gives (0, 0, 5).
            p.appliedField = d.H * axis;
        }
        if (d.hasIrrep) p.irrepOfComponent.row(Eigen::Index(k)) = d.irrep;
    }
}

// Must run after readAtoms, because bond partners are stored by name and become indices into the
// atom kinds of the phase's present sites.
void readBonds(const XMLElement* phaseElement, MagMode& p)
{
    const XMLElement* block = child(phaseElement, "bondsAndPolyhedra");
    if (!block) return;
    // The table has as many rows as declared: surplus <bond> elements are dropped, and rows
    // without an element stay zero.
    const int n = std::clamp(intOr(block, "number", 0), 0, kMaxListEntries);
    Eigen::MatrixXd bonds = Eigen::MatrixXd::Zero(n, plotControls::BondColumnCount);
    const std::vector<std::string> kinds = atomKinds(p);
    const int K = int(kinds.size());
    // Kinds take the indices 0 to K - 1 and single sites follow. With two kinds "site1" becomes 2
    // and "site3" becomes 4. A text without a number gives K - 1, and with no kinds at all the
    // floor of 0 applies.
    auto reference = [&](const QString& text) -> double {
        for (int k = 0; k < K; ++k)
            if (text == QString::fromStdString(kinds[std::size_t(k)])) return k;
        // "site%1": the one site after the kinds; anything else the last kind (never below 0).
        const int number = text.mid(4).toInt();
        return std::max(0, number + K - 1);
    };
    int r = 0;
    for (const XMLElement* bond : children(block, "bond")) {
        if (r >= n) break;
        const XMLElement* atoms = child(bond, "atoms");
        bonds(r, 0) = reference(textOr(atoms, "atom1"));
        bonds(r, 1) = reference(textOr(atoms, "atom2"));
        // The table holds only doubles, so switches are kept as 1 or 0. Column numbers are a fixed
        // layout and do not follow the order of the elements; the highest used here is 25.
        bonds(r, 25) = boolOr(atoms, "addAtoms", false) ? 1.0 : 0.0;
        const XMLElement* dist = child(bond, "distances");
        readDouble(dist, "minDistance", bonds(r, 2));
        readDouble(dist, "maxDistance", bonds(r, 3));
        const XMLElement* style = child(bond, "style");
        readDouble(style, "type", bonds(r, 4));
        readDouble(style, "bondRadius", bonds(r, 12));
        readDouble(style, "alpha", bonds(r, 11));
        bonds(r, 13) = boolOr(style, "show", false) ? 1.0 : 0.0;
        const XMLElement* c1 = child(bond, "color1");
        readDouble(c1, "red", bonds(r, 5));
        readDouble(c1, "green", bonds(r, 6));
        readDouble(c1, "blue", bonds(r, 7));
        const XMLElement* c2 = child(bond, "color2");
        readDouble(c2, "red", bonds(r, 8));
        readDouble(c2, "green", bonds(r, 9));
        readDouble(c2, "blue", bonds(r, 10));
        const XMLElement* poly = child(bond, "polyhedra");
        // The polyhedron takes columns 14 to 24: type, face colour with alpha in 15 to 18, minimal
        // distance, edge colour with alpha in 20 to 23, and edge radius.
        readDouble(poly, "type", bonds(r, 14));
        readDouble(poly, "minimalDistance", bonds(r, 19));
        readDouble(poly, "edgeRadius", bonds(r, 24));
        const XMLElement* face = child(poly, "faceColor");
        readDouble(face, "red", bonds(r, 15));
        readDouble(face, "green", bonds(r, 16));
        readDouble(face, "blue", bonds(r, 17));
        readDouble(face, "alpha", bonds(r, 18));
        const XMLElement* edge = child(poly, "edgeColor");
        readDouble(edge, "red", bonds(r, 20));
        readDouble(edge, "green", bonds(r, 21));
        readDouble(edge, "blue", bonds(r, 22));
        readDouble(edge, "alpha", bonds(r, 23));
        ++r;
    }
    // A block that declares no bonds clears those copied from the previous phase, while an absent
    // block returned earlier and left them.
    p.plotControls.bonds = bonds;
}

// Needs the cell parameters in the phase already, since planes and boxes are worked out with them.
// The list is replaced as a whole, so an empty block removes copied guides.
void readGuides(const XMLElement* phaseElement, MagMode& p)
{
    const XMLElement* block = child(phaseElement, "guidesToTheEye");
    if (!block) return;
    std::vector<GuideToTheEye> guides;
    for (const XMLElement* e : children(block, "guideToTheEye")) {
        // The type decides which attributes are read and what the general-purpose numbers, vectors
        // and colours mean. A guide of unknown type is still added, with only its type taken from
        // the file.
        GuideToTheEye g(textOr(e, "type"));
        const QString& t = g.type;
        auto pos = [&] { g.position = vec(e, "posX", "posY", "posZ"); };
        if (t == QLatin1String("sphere")) {
            pos();
            readDouble(e, "radius", g.number1);
            g.color1 = rgb(e, "red", "green", "blue");
        } else if (t == QLatin1String("arrow")) {
            pos();
            g.vector1 = vec(e, "dirX", "dirY", "dirZ");
            readDouble(e, "radius", g.number1);
            readDouble(e, "coneRadius", g.number2);
            readDouble(e, "coneLength", g.number3);
            g.color1 = rgb(e, "red", "green", "blue");
        } else if (t == QLatin1String("cylinder")) {
            g.vector1 = vec(e, "startX", "startY", "startZ");
            g.vector2 = vec(e, "endX", "endY", "endZ");
            readDouble(e, "radius", g.number1);
            g.color1 = rgb(e, "red1", "green1", "blue1", "alpha");
            g.color2 = rgb(e, "red2", "green2", "blue2", "alpha");
            readBool(e, "colorGradient", g.flag);
            // A cylinder is stored by its two ends, so its position is derived as their midpoint:
            // ends at (0, 0, 0) and (0, 0, 1) give (0, 0, 0.5).
            g.position = g.vector1 + (g.vector2 - g.vector1) * 0.5;
        } else if (t == QLatin1String("ellipse") || t == QLatin1String("torus") || t == QLatin1String("spiral")) {
            pos();
            g.vector1 = vec(e, "dir1X", "dir1Y", "dir1Z");
            g.vector2 = vec(e, "dir2X", "dir2Y", "dir2Z");
            if (t == QLatin1String("ellipse")) {
                g.color1 = rgb(e, "red", "green", "blue", "alpha");
            } else if (t == QLatin1String("torus")) {
                readDouble(e, "radius", g.number1);
                g.color1 = rgb(e, "red", "green", "blue");
            } else {
                readDouble(e, "radius", g.number1);
                readDouble(e, "height", g.number2);
                readDouble(e, "windings", g.number3);
                readDouble(e, "phase", g.number4);
                g.color1 = rgb(e, "red1", "green1", "blue1");
                g.color2 = rgb(e, "red2", "green2", "blue2");
            }
        } else if (t == QLatin1String("sine")) {
            pos();
            g.vector1 = vec(e, "propX", "propY", "propZ");
            g.vector2 = vec(e, "ampX", "ampY", "ampZ");
            readDouble(e, "radius", g.number1);
            readDouble(e, "cycles", g.number2);
            // The phase sits in number4, as for the spiral, and number3 is left alone.
            readDouble(e, "phase", g.number4);
            g.color1 = rgb(e, "red1", "green1", "blue1");
            g.color2 = rgb(e, "red2", "green2", "blue2");
        } else if (t == QLatin1String("plane")) {
            g.color1 = rgb(e, "red", "green", "blue", "alpha");
            for (const XMLElement* pt : children(e, "point"))
                g.points.push_back(vec(pt, "posX", "posY", "posZ"));
            // The cell goes in before the points are checked, and the points must all be there by
            // then.
            g.calcVectors(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
            // When the check fails, the guide is placed at the mean of its points. The test for an
            // empty list prevents a division by zero.
            if (!g.checkAndReorderPoints() && !g.points.empty()) {
                Eigen::Vector3d mean = Eigen::Vector3d::Zero();
                for (const auto& q : g.points)
                    mean += q;
                g.position = mean / double(g.points.size());
            }
        } else if (t == QLatin1String("hkl plane")) {
            // The Miller indices are kept in the position vector; this type has no separate place.
            g.position = vec(e, "h", "k", "l");
            g.color1 = rgb(e, "red", "green", "blue", "alpha");
            readBool(e, "family", g.flag);
        } else if (t == QLatin1String("box")) {
            pos();
            g.vector1 = vec(e, "widthX", "widthY", "widthZ");
            g.color1 = rgb(e, "red", "green", "blue", "alpha");
            // As with the plane, the cell is handed over before the shape is made from the widths.
            g.calcVectors(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
            g.createBox();
        } else if (t == QLatin1String("text")) {
            readText(e, "label", g.text);
            pos();
            // Absent or not positive, the size leaves the guide's font as it was constructed. A
            // size of 17 gives ",-1,17,5,50,0,0,0,0,0", where -1 stands for no point size.
            const int px = intOr(e, "fontSize", -1);
            // The application font at that pixel size (a description with the family left empty).
            if (px > 0) g.font = QStringLiteral(",-1,%1,5,50,0,0,0,0,0").arg(px);
            g.color1 = rgb(e, "red", "green", "blue");
        }
        guides.push_back(g);
    }
    p.plotControls.guides = guides;
}

// Uses the propagation-vector star, so the symmetry must have been read before. The volume
// fraction is returned, not stored in the phase; parseSampleFile sets it after all phases are
// read.
void readExtinctionAndDomains(const XMLElement* phaseElement, MagMode& p, double& volumeFraction,
                              QStringList& notes)
{
    if (const XMLElement* se = child(phaseElement, "scaleAndExtinction")) {
        // Only the first entry is read here, and it must exist before it is indexed.
        if (p.scale.empty()) p.scale.push_back(1.0);
        if (p.lambdaHalf.empty()) p.lambdaHalf.push_back(0.0);
        readDouble(se, "scale", p.scale[0]);
        readDouble(se, "lambdaHalf", p.lambdaHalf[0]);
        // Reset before reading, so a copied phase does not pass its model on. The value x is read
        // only when the file also names the type.
        p.shelXtype = QStringLiteral("anisotropic");
        p.extinctionX = 0.0;
        if (readText(se, "shelXtype", p.shelXtype)) readDouble(se, "x", p.extinctionX);
        // The order here has x23 before x13, unlike the order of the arguments of symmetric(); the
        // tensor's places follow this list.
        static const char* names[] = {"x11", "x22", "x33", "x12", "x23", "x13"};
        for (int i = 0; i < 6; ++i)
            readDouble(se, names[i], p.extinctionTensor(i));
        readBool(se, "useBeckerCoppens", p.useBeckerCoppens);
        readDouble(se, "domainRadius", p.domainRadius);
        readDouble(se, "mosaicSpread", p.mosaicSpread);
        readText(se, "distribution", p.distribution);
    }
    // Takes the start matrix by value: twins begin with zeros, domains with the rotation their
    // text gave.
    auto matrix = [](const XMLElement* e, Eigen::Matrix3d R) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                readDouble(e, (QByteArray("R") + QByteArray::number(i + 1) + QByteArray::number(j + 1)).constData(),
                           R(i, j));
        return R;
    };
    if (const XMLElement* tw = child(phaseElement, "twins")) {
        readDouble(tw, "tolerance", p.twinTolerance);
        // A present element replaces the list completely, including the single default twin that
        // preparePhase put there.
        p.twins.clear();
        for (const XMLElement* t : children(tw)) {
            Domain d(matrix(t, Eigen::Matrix3d::Zero()), Eigen::Vector3d::Zero());
            readDouble(t, "population", d.population);
            p.twins.push_back(d);
        }
    }
    if (const XMLElement* md = child(phaseElement, "magneticDomains")) {
        p.magneticDomains.clear();
        // Grows in step with the domains that are accepted, so a domain's index also finds its
        // element and line for the notes, even when elements were skipped.
        std::vector<const XMLElement*> rows;
        for (const XMLElement* d : children(md)) {
            // All three texts are required; an element lacking one is left out even if it has the
            // numeric entries.
            if (!has(d, "symmX") || !has(d, "symmY") || !has(d, "symmZ")) continue;
            const Symmetry_operator op(QStringList{textOr(d, "symmX"), textOr(d, "symmY"), textOr(d, "symmZ")},
                                       QStringLiteral("xyz"));
            // The operation in full, where the file has it, wins over the row texts.
            const Eigen::Matrix3d R = matrix(d, op.rotation);
            Eigen::Vector3d t = op.translation;
            readDouble(d, "t1", t(0));
            readDouble(d, "t2", t(1));
            readDouble(d, "t3", t(2));
            Domain domain(R, t);
            readDouble(d, "population", domain.population);
            readBool(d, "timeInversion", domain.timeInversion);
            readBool(d, "chiral", domain.chiral);
            // Arms count from 1 in the file and from 0 here: "3" becomes 2, while an absent or
            // zero value becomes 0.
            domain.kDomain = std::max(0, intOr(d, "kDomain", 1) - 1);
            p.magneticDomains.push_back(domain);
            rows.push_back(d);
        }
        // A domain that names another arm than the one its operation gives is held on that arm.
        for (const domainarms::Move& move :
             domainarms::moveOntoImageArms(p.magneticDomains, p.propagationVectorStar))
            notes << QStringLiteral("line %1: %2.").arg(rows[move.domain]->GetLineNum()).arg(move.words);
    }
    volumeFraction = doubleOr(child(phaseElement, "phase"), "volumeFraction", 1.0);
}

// Values are read over those the phase already has, so an absent element changes nothing.
void readAbsorption(const XMLElement* phaseElement, MagMode& p)
{
    const XMLElement* ac = child(phaseElement, "absorptionCorrection");
    if (!ac) return;
    AbsorptionCorrection& a = p.absorption;
    if (const XMLElement* faces = child(ac, "crystalFaces")) {
        const int n = std::clamp(intOr(faces, "number", 0), 0, kMaxListEntries);
        // Five columns, of which the file fills the first four; the last one stays zero.
        a.faces = Eigen::MatrixXd::Zero(n, 5);
        int r = 0;
        for (const XMLElement* f : children(faces)) {
            if (r >= n) break;
            readDouble(f, "h", a.faces(r, 0));
            readDouble(f, "k", a.faces(r, 1));
            readDouble(f, "l", a.faces(r, 2));
            readDouble(f, "distance", a.faces(r, 3));
            ++r;
        }
    }
    const XMLElement* grid = child(ac, "integrationGrid");
    readInt(grid, "nx", a.nx);
    readInt(grid, "ny", a.ny);
    readInt(grid, "nz", a.nz);
    const XMLElement* cam = child(ac, "cameraOrientation");
    readText(cam, "frameRight", a.frameRight);
    readText(cam, "frameUp", a.frameUp);
    readDouble(cam, "chi", a.frameChi); // files before it was kept: the 90 degrees they were computed with
    const XMLElement* offsets = child(ac, "offsets");
    const XMLElement* sample = child(offsets, "sample");
    readDouble(sample, "x", a.xoffset);
    readDouble(sample, "y", a.yoffset);
    readDouble(sample, "z", a.zoffset);
    readDouble(sample, "circleRadius", a.circleRadius);
    const XMLElement* camera = child(offsets, "camera");
    readDouble(camera, "x", a.xoffset_camera);
    readDouble(camera, "y", a.yoffset_camera);
    readDouble(camera, "chi", a.chioffset);
    readDouble(camera, "zoom", a.zoom);
    if (const XMLElement* colors = child(ac, "colors")) {
        // A colour is replaced only when its element exists. Without this test rgb() would turn an
        // absent one black.
        auto color = [&](const char* name, RgbaColor& c) {
            if (const XMLElement* e = child(colors, name)) c = rgb(e, "red", "green", "blue");
        };
        color("crosshairColor", a.crosshairColor);
        color("edgeColor", a.edgeColor);
        color("selectedEdgeColor", a.selectedEdgeColor);
        color("planeColor", a.planeColor);
        color("selectedPlaneColor", a.selectedPlaneColor);
        color("bgrColor", a.bgrColor);
        // Opacity is kept in separate members for the two plane colours, and rgb() above was not
        // asked to read it.
        readInt(child(colors, "planeColor"), "alpha", a.planeAlpha);
        readInt(child(colors, "selectedPlaneColor"), "alpha", a.selectedPlaneAlpha);
    }
    readText(child(ac, "crystalFrames"), "path", a.crystalFramesPath);
}

// Files of a magnetic group over a table of two irreps calculated each component with its irrep's phase,
// which a magnetic group has none for: the components become the moment they gave, so the phase scatters
// as it did, and the spent assignments go.
void foldSlotPhases(MagMode& p)
{
    // Applies only where two irreps could give components different phases and the moments are
    // used directly. Basis vectors and local susceptibility leave the phase unchanged.
    if (!p.useMSG || p.numberOfIrreps != 2 || p.useBasisVectors || p.localSusceptibility) return;
    const Eigen::MatrixXi& m = p.irrepOfComponent;
    // A phase list shorter than the operator table counts as zero phase instead of being read past
    // its end.
    const auto phaseAt = [&p](std::size_t i) { return i < p.operatorPhases.size() ? p.operatorPhases[i] : 0.0; };
    // Operators are listed irrep by irrep, so the second irrep starts halfway: with two irreps of
    // four operators each, the rows are 0 and 4.
    const double first = phaseAt(0), second = phaseAt(p.operatorRotations.size() / 2);
    // With equal phases there is nothing to turn, and the assignments stay as they were read.
    if (second == first) return;
    for (Eigen::Index row = 0; row < m.rows() && std::size_t(row) < p.magneticSites.size(); ++row) {
        const int s = p.magneticSites[std::size_t(row)];
        if (s < 0 || std::size_t(s) >= p.sites.size() || !p.sites[std::size_t(s)]) continue;
        AtomInfo& site = *p.sites[std::size_t(s)];
        // Slots 0 to 2 are the real components, 3 to 5 the imaginary ones. The turn is taken
        // relative to the first irrep: with phases 0.25 and 0.75 a slot of the second turns by 0.5
        // and a slot of the first by 0.
        const auto turn = [&](int slot) {
            return momentcoefficients::turnFactor((m.cols() > slot && m(row, slot) != 0 ? second : first) - first);
        };
        for (int c = 0; c < 3; ++c) {
            // Real and imaginary part may belong to different irreps and are turned separately
            // before they are added. Both enter the sum before either is overwritten.
            const std::complex<double> v = site.momentReal[c] * turn(c) +
                                           std::complex<double>(0.0, site.momentImag[c]) * turn(c + 3);
            site.momentReal[c] = v.real();
            site.momentImag[c] = v.imag();
        }
    }
    // The phase difference is now in the moments; assignments left in place would bring it in a
    // second time.
    p.irrepOfComponent.setZero();
}

} // namespace

// The order is a chain of dependencies: symmetry first, the cell before the guides, the atoms
// before the bonds, which refer to them. It also adds one entry to m.listedSymmetry per call,
// which keeps that list in phase order.
double readPhase(const XMLElement* e, SampleFile& m, MagMode& p, QStringList& notes)
{
    bool storedUseIrreps = false;
    readSymmetry(e, p, storedUseIrreps);
    m.listedSymmetry.push_back(readListedSymmetry(e));
    // Comes after readSymmetry, because the stored operations and group record are laid over the
    // symbol and flags set there.
    restoreListedSymmetry(p, m.listedSymmetry.back());
    if (const XMLElement* cell = child(e, "cellParameters")) {
        // Begins with the phase's present cell and sets all six values in one call after reading.
        std::array<double, 6> v = p.cell();
        readDouble(cell, "a", v[0]);
        readDouble(cell, "b", v[1]);
        readDouble(cell, "c", v[2]);
        readDouble(cell, "alpha", v[3]);
        readDouble(cell, "beta", v[4]);
        readDouble(cell, "gamma", v[5]);
        p.setCell(v[0], v[1], v[2], v[3], v[4], v[5]);
    }
    readAtoms(e, m, p);
    readBonds(e, p);
    readGuides(e, p);
    double volumeFraction = 1.0;
    readExtinctionAndDomains(e, p, volumeFraction, notes);
    readAbsorption(e, p);
    // Set for all phases, also those where readSymmetry returned early, so the switch is off
    // unless usable choices were stored.
    p.useIrrepsBasisVectors = storedUseIrreps;
    // Must come after the atoms and the operator phases are read, as it combines the moments, the
    // irrep assignments and the phases.
    foldSlotPhases(p);
    return volumeFraction;
}

} // namespace samplefile
