#include "cif_export.h"

#include <Eigen/Dense>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <map>

#include <QLocale>
#include <QRegularExpression>

#include "bns_setting.h"
#include "cif_import.h"
#include "cif_symmetry.h"
#include "files/filewrite.h"
#include "model/errorpos.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "symmetry/rotmats.h"
#include "tables/magneticspacegroups.h"

namespace cif {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPiSq = 2.0 * kPi * kPi;
constexpr double kEightPiSq = 8.0 * kPi * kPi;

struct Num
{
    double v = 0.0;
    double su = 0.0;
    bool known = true;
};

QString text(const Num& n)
{
    return n.known ? numberText(n.v, n.su) : QStringLiteral("?");
}

// A value of the last refinement where it refined that parameter, else the model's value.
Num fitOr(const ErrorPos* f, int j, double model)
{
    if (f && j >= 0 && j < f->values.size() && j < f->refined.size() && j < f->errors.size() &&
        f->refined[j] == 1 && std::isfinite(f->values[j]) && std::isfinite(f->errors[j]) && f->errors[j] > 0)
        return {f->values[j], f->errors[j], true};
    return {model, 0.0, true};
}

// CIF value text of a string: bare when it is a plain word, else quoted.
QString quoted(const QString& s)
{
    if (s.isEmpty()) return QStringLiteral("?");
    bool plain = !s.contains(QRegularExpression(QStringLiteral("[\\s'\"]"))) &&
                 !QStringLiteral("_#$;[]").contains(s[0]) && s != QLatin1String("?") &&
                 s != QLatin1String(".");
    if (plain) return s;
    if (!s.contains(QLatin1Char('\''))) return QLatin1Char('\'') + s + QLatin1Char('\'');
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Always in quotes, as symbols and setting texts are written in published files.
QString inQuotes(const QString& s)
{
    if (s.isEmpty()) return QStringLiteral("?");
    return s.contains(QLatin1Char('\'')) ? QLatin1Char('"') + s + QLatin1Char('"')
                                         : QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString elementName(const AtomInfo& a)
{
    QString e = QString::fromStdString(a.name);
    if (e.isEmpty()) {
        e = QString::fromStdString(a.label);
        if (e.startsWith(QLatin1Char('M')) && e.size() > 2 && e.back().isDigit()) e = e.mid(1);
        e.remove(QRegularExpression(QStringLiteral("\\d+$")));
    }
    if (e.isEmpty()) return QStringLiteral("?");
    return e.left(1).toUpper() + e.mid(1).toLower();
}

// Ions of the element table written without their sign that are anions; every other ion is a cation.
bool isAnionKey(const QString& key)
{
    static const QStringList anions = {QStringLiteral("N3"), QStringLiteral("O1"),  QStringLiteral("O2"),
                                       QStringLiteral("F1"), QStringLiteral("CL1"), QStringLiteral("BR1"),
                                       QStringLiteral("I1")};
    return anions.contains(key);
}

// Type symbol of a site: an ion keeps its charge ("La3+" for LA3, "O2-" for O2, "Fe3+" for MFE3), which
// selects its X-ray and magnetic form factors when the file is read again; a magnetic entry of charge 0
// writes "0+" so that the neutral form factor is chosen again.
QString typeSymbol(const AtomInfo& a)
{
    const QString name = elementName(a);
    // The file's own symbol, as long as it names the site's element: its charge is the file's, not the one
    // a form factor was chosen for ("Gd" stays "Gd" beside the Gd2+ form factor; "Te1+" keeps its charge).
    const QString own = QString::fromStdString(a.typeSymbol);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z]{1,2}[A-Za-z0-9.+-]*$"));
    if (plain.match(own).hasMatch()) {
        QString element = elementKeyOf(own, true);
        element.remove(QRegularExpression(QStringLiteral("\\d+$")));
        if (!element.isEmpty() && element == QString::fromStdString(a.name).toUpper()) return own;
    }
    const QString key = QString::fromStdString(a.label).toUpper();
    const QString element = QString::fromStdString(a.name).toUpper();
    if (name == QLatin1String("?") || element.isEmpty()) return name;
    // The key is an optional isotope number or "M" (magnetic entry), the element, then the charge.
    static const QRegularExpression form(QStringLiteral("^(\\d*|M)([A-Z]{1,2})(\\d)$"));
    const QRegularExpressionMatch m = form.match(key);
    if (!m.hasMatch() || m.captured(2) != element) return name;
    const bool magnetic = m.captured(1) == QLatin1String("M");
    const QString digit = m.captured(3);
    if (digit == QLatin1String("0")) return magnetic ? name + QStringLiteral("0+") : name;
    return name + digit + (isAnionKey(key) ? QLatin1Char('-') : QLatin1Char('+'));
}

struct Cell
{
    Num len[3];
    Num ang[3];
    Eigen::Matrix3d G = Eigen::Matrix3d::Identity();
    Eigen::Vector3d recip = Eigen::Vector3d::Ones();
};

Cell cellOf(const MagMode& p, const ExportInput& in, const Eigen::Vector3d& multiples)
{
    Cell c;
    const double model[6] = {p.a, p.b, p.c, p.alpha, p.beta, p.gamma};
    for (int i = 0; i < 6; ++i) {
        Num n = fitOr(in.fit, in.cellParameterIndex >= 0 ? in.cellParameterIndex + i : -1, model[i]);
        if (i < 3) {
            n.v *= multiples[i];
            n.su *= multiples[i];
            c.len[i] = n;
        } else {
            c.ang[i - 3] = n;
        }
    }
    const double a = c.len[0].v, b = c.len[1].v, cc = c.len[2].v;
    const double ca = std::cos(c.ang[0].v * kPi / 180), cb = std::cos(c.ang[1].v * kPi / 180),
                 cg = std::cos(c.ang[2].v * kPi / 180);
    c.G << a * a, a * b * cg, a * cc * cb, a * b * cg, b * b, b * cc * ca, a * cc * cb, b * cc * ca, cc * cc;
    const Eigen::Matrix3d Gi = c.G.inverse();
    c.recip = Eigen::Vector3d(std::sqrt(Gi(0, 0)), std::sqrt(Gi(1, 1)), std::sqrt(Gi(2, 2)));
    return c;
}

struct OutAtom
{
    QString type;    // element, for the labels
    QString name;    // the site's own label, empty when it has none
    QString symbol;  // type symbol
    std::string key; // the site's element key, for matching
    int site = -1;
    Num pos[3];
    Num occ;
    Num B;
    bool aniso = false;
    Eigen::Matrix3d beta = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d betaSu = Eigen::Matrix3d::Zero();
    bool magnetic = false;
    bool momentKnown = false;
    Num m[3];
};

// The overall B that replaced every site's displacement in the last powder fit, when one did.
bool overallBInForce(const ExportInput& in, Num* B)
{
    if (in.cellParameterIndex < 0 || !(std::fabs(in.overallB) > 1e-6)) return false;
    *B = fitOr(in.fit, in.cellParameterIndex + 6, in.overallB);
    return true;
}

// The site records with the refinement's values where it refined them.
std::vector<OutAtom> siteAtoms(const MagMode& p, const ExportInput& in)
{
    const ErrorPos* fit = in.fit;
    Num overall;
    const bool useOverall = overallBInForce(in, &overall);
    const bool withFit = fit && in.block.nuclear > 0 && fit->values.size() >= in.block.first + in.block.nuclear;
    int j = in.block.first;
    std::vector<OutAtom> out;
    static const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    for (size_t i = 0; i < p.sites.size(); ++i) {
        const AtomInfo& s = *p.sites[i];
        const ErrorPos* f = withFit ? fit : nullptr;
        OutAtom a;
        a.type = elementName(s);
        a.symbol = typeSymbol(s);
        a.name = QString::fromStdString(s.siteLabel);
        a.key = s.label;
        a.site = static_cast<int>(i);
        for (int c = 0; c < 3; ++c)
            a.pos[c] = fitOr(f, j + c, s.position[c]);
        a.aniso = s.aniso;
        if (s.aniso) {
            a.beta = s.Baniso;
            for (int e = 0; e < 6; ++e) {
                const Num n = fitOr(f, j + 3 + e, s.Baniso(ij[e][0], ij[e][1]));
                a.beta(ij[e][0], ij[e][1]) = a.beta(ij[e][1], ij[e][0]) = n.v;
                a.betaSu(ij[e][0], ij[e][1]) = a.betaSu(ij[e][1], ij[e][0]) = n.su;
            }
            a.occ = fitOr(f, j + 9, s.occupancy);
            j += 10;
        } else {
            a.B = fitOr(f, j + 3, s.B);
            a.occ = fitOr(f, j + 4, s.occupancy);
            j += 5;
        }
        if (useOverall) {
            // The refinement computed every site with exp(-B s^2) of this one B, tensors unused.
            a.aniso = false;
            a.B = overall;
        }
        out.push_back(a);
    }
    return out;
}

QString header(const ExportInput& in)
{
    return QStringLiteral("# Generated by Quorvex\n# %1\n# %2\n\ndata_global\n\n")
        .arg(in.webAddress, QLocale::c().toString(in.when, QStringLiteral("ddd MMM d yyyy HH:mm:ss")));
}

// A cell value as the model holds it: with its uncertainty when refined, else the shortest text that
// reads back to the same double (a cell read from a file is written as it was read).
QString cellText(const Num& n)
{
    if (!n.known || !std::isfinite(n.v)) return QStringLiteral("?");
    if (n.su > 0 && std::isfinite(n.su)) return numberText(n.v, n.su);
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, n.v, std::chars_format::general).ptr;
    return QString::fromLatin1(buffer, int(end - buffer));
}

QString cellLines(const Cell& c)
{
    const char* names[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                            "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    QString t;
    for (int i = 0; i < 6; ++i)
        t += QStringLiteral("%1 %2\n")
                 .arg(QLatin1String(names[i]), -33)
                 .arg(cellText(i < 3 ? c.len[i] : c.ang[i - 3]));
    return t + QLatin1Char('\n');
}

// Labels: the sites' own when each has a distinct one that is a CIF word; else the element symbol alone
// when it occurs once, else numbered per symbol in table order.
QStringList labelsOf(const std::vector<OutAtom>& atoms)
{
    static const QRegularExpression word(QStringLiteral("^[^\\s'\"_#$;\\[\\]][^\\s]*$"));
    QStringList own;
    for (const OutAtom& a : atoms)
        if (word.match(a.name).hasMatch() && !own.contains(a.name, Qt::CaseInsensitive)) own << a.name;
    if (own.size() == int(atoms.size())) return own;
    std::map<QString, int> total, running;
    for (const OutAtom& a : atoms)
        ++total[a.type];
    QStringList labels;
    for (const OutAtom& a : atoms)
        labels << (total[a.type] == 1 ? a.type : a.type + QString::number(++running[a.type]));
    return labels;
}

QString atomLoops(const std::vector<OutAtom>& atoms, const Cell& cell, QStringList& labels)
{
    labels = labelsOf(atoms);
    QString t = QStringLiteral("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                               "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_adp_type\n"
                               "_atom_site_U_iso_or_equiv\n_atom_site_occupancy\n");
    bool anyAniso = false;
    for (size_t i = 0; i < atoms.size(); ++i) {
        const OutAtom& a = atoms[i];
        Num u;
        if (a.aniso) {
            // U_eq = 1/3 sum_ij U_ij a*_i a*_j (a_i . a_j), U_ij = beta_ij / (2 pi^2 a*_i a*_j).
            double ueq = 0;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    ueq += a.beta(r, c) / kTwoPiSq * cell.G(r, c) / 3.0;
            u = {ueq, 0.0, true};
            anyAniso = true;
        } else {
            u = {a.B.v / kEightPiSq, a.B.su / kEightPiSq, true};
        }
        t += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8\n")
                 .arg(labels[static_cast<int>(i)], -6)
                 .arg(a.symbol, -5)
                 .arg(text(a.pos[0]), 12)
                 .arg(text(a.pos[1]), 12)
                 .arg(text(a.pos[2]), 12)
                 .arg(a.aniso ? QStringLiteral("Uani") : QStringLiteral("Uiso"))
                 .arg(text(u), 11)
                 .arg(text(a.occ), 9);
    }
    t += QLatin1Char('\n');
    if (!anyAniso) return t;
    t += QStringLiteral(
        "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
        "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n");
    static const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    for (size_t i = 0; i < atoms.size(); ++i) {
        const OutAtom& a = atoms[i];
        if (!a.aniso) continue;
        t += QStringLiteral("%1").arg(labels[static_cast<int>(i)], -6);
        for (const auto& e : ij) {
            const double f = kTwoPiSq * cell.recip[e[0]] * cell.recip[e[1]];
            t += QLatin1Char(' ') +
                 QStringLiteral("%1").arg(numberText(a.beta(e[0], e[1]) / f, a.betaSu(e[0], e[1]) / f), 11);
        }
        t += QLatin1Char('\n');
    }
    return t + QLatin1Char('\n');
}

// Distinct operations of a list (time reversal compared when asked).
std::vector<Symmetry_operator> distinct(const std::vector<Symmetry_operator>& ops, bool withTime)
{
    std::vector<Symmetry_operator> out;
    for (const Symmetry_operator& o : ops) {
        bool known = false;
        for (const Symmetry_operator& k : out)
            known = known || sameOperation(k, o, withTime);
        if (!known) out.push_back(o);
    }
    return out;
}

// The nuclear group key that the operations form: the phase's own symbol when its operations agree.
QString nuclearKey(const MagMode& p, const std::vector<Symmetry_operator>& ops)
{
    if (sameOperationSet(operationsOfKey(p.spaceGroup), ops, false)) return p.spaceGroup;
    QStringList quiet;
    return resolveSpaceGroup(QString(), 0, ops, quiet, nullptr);
}

QString symmetryLines(const QString& key, bool magneticParent)
{
    const QString hm = key.isEmpty() ? QStringLiteral("?") : inQuotes(hermannMauguinOfKey(key));
    const int n = itNumberOfKey(key);
    const QString num = n > 0 ? QString::number(n) : QStringLiteral("?");
    if (magneticParent)
        return QStringLiteral(
                   "_parent_space_group.name_H-M_alt   %1\n_parent_space_group.IT_number      %2\n")
            .arg(hm, num);
    return QStringLiteral("_symmetry_space_group_name_H-M    %1\n_space_group_name_H-M_alt         %1\n"
                          "_space_group_IT_number            %2\n_symmetry_Int_Tables_number       %2\n\n")
        .arg(hm, num);
}

// The symbol a group of its own listed operations came with ("I 1 c 1"), which a reader of the symbol alone
// takes for these operations: not the count that names a group given without one, not a table's symbol
// (whose group in this setting it is not), and of the lattice the operations' translations give.
QString listedSymbol(const MagMode& p)
{
    if (!p.holdsListedOperations()) return QString();
    const QString name = p.spaceGroup.simplified();
    if (name.isEmpty() || name.endsWith(QLatin1String(" listed operations"))) return QString();
    QString key = name;
    key.remove(QLatin1Char(' '));
    if (!operationsOfKey(key).empty()) return QString();
    if (name.left(1) != centringOfOperations(p.activeOperators())) return QString();
    return name;
}

// The symbol and number of a group of listed operations: the number of the table group they are in other
// coordinates, beside the symbol only (a reader of the number alone would take its standard setting).
QString listedSymmetryLines(const QString& symbol, const std::vector<Symmetry_operator>& ops)
{
    const QString key = wyckoff::tableSettingOf(ops).key;
    const int n = key.isEmpty() ? 0 : itNumberOfKey(key);
    const QString num = n > 0 ? QString::number(n) : QStringLiteral("?");
    return QStringLiteral("_symmetry_space_group_name_H-M    %1\n_space_group_name_H-M_alt         %1\n"
                          "_space_group_IT_number            %2\n_symmetry_Int_Tables_number       %2\n\n")
        .arg(inQuotes(symbol), num);
}

std::vector<Symmetry_operator> familyOf(const std::vector<Symmetry_operator>& ops)
{
    std::vector<Symmetry_operator> f;
    for (const Symmetry_operator& o : ops)
        f.push_back(Symmetry_operator(o.rotation, o.translation, 1));
    return distinct(f, false);
}

// The phase's operations without their time reversal, each once; the identity alone for none.
std::vector<Symmetry_operator> nuclearOperations(const MagMode& p)
{
    std::vector<Symmetry_operator> ops;
    for (const Symmetry_operator* o : p.activeOperators())
        ops.push_back(*o);
    ops = familyOf(ops);
    if (ops.empty()) ops.push_back(Symmetry_operator());
    return ops;
}

// The magnetic operations the phase's operator table holds at k = 0 (rows whose moment matrix is +-det(R) R
// and whose phase is a whole turn, with time reversal -1 for the minus sign), closed under products: the
// group a file's listed operations gave. Moments that all vanish are kept by either time reversal, so the
// group written from the moments takes each such operation's from here.
std::vector<Symmetry_operator> operatorTableGroup(const MagMode& p)
{
    const auto reduced = [](Eigen::Vector3d t) {
        for (int i = 0; i < 3; ++i) {
            t[i] -= std::floor(t[i]);
            if (t[i] > 1 - 1e-9) t[i] = 0;
        }
        return t;
    };
    const auto same = [](const Symmetry_operator& a, const Symmetry_operator& b) {
        const Eigen::Vector3d d = a.translation - b.translation;
        return a.timeReversal == b.timeReversal && (a.rotation - b.rotation).cwiseAbs().maxCoeff() < 1e-6 &&
               (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6;
    };
    const std::size_t n = std::min(std::min(p.operatorRotations.size(), p.operatorTranslations.size()),
                                   std::min(p.operatorMomentMatrices.size(), p.operatorPhases.size()));
    std::vector<Symmetry_operator> rows;
    for (std::size_t r = 0; r < n; ++r) {
        const Eigen::Matrix3d& R = p.operatorRotations[r];
        const Eigen::Matrix3d axial = R.determinant() * R;
        const double phase = p.operatorPhases[r];
        if (std::abs(phase - std::round(phase)) > 1e-6) continue;
        int tau = 0;
        if ((p.operatorMomentMatrices[r] - axial).cwiseAbs().maxCoeff() < 1e-6) tau = 1;
        else if ((p.operatorMomentMatrices[r] + axial).cwiseAbs().maxCoeff() < 1e-6) tau = -1;
        if (tau == 0) continue;
        rows.push_back(Symmetry_operator(R, reduced(p.operatorTranslations[r]), tau));
    }
    std::vector<Symmetry_operator> group;
    const auto add = [&](const Symmetry_operator& o) {
        if (std::none_of(group.begin(), group.end(), [&](const Symmetry_operator& g) { return same(g, o); }))
            group.push_back(o);
    };
    add(Symmetry_operator());
    for (const Symmetry_operator& r : rows)
        add(r);
    // Products of the rows. A group of the cell has at most 384 operations (a grey cubic F group); the
    // bound keeps a table that is no group of the cell from running on.
    for (std::size_t i = 0; i < group.size() && group.size() < 1024; ++i)
        for (const Symmetry_operator& r : rows) {
            const Symmetry_operator g = group[i];
            add(Symmetry_operator(r.rotation * g.rotation, reduced(r.rotation * g.translation + r.translation),
                                  r.timeReversal * g.timeReversal));
        }
    return group;
}

// Whether the table's group leaves this time reversal to the operation: it holds the operation with this
// time reversal, or does not hold the operation at all.
bool tableAllows(const std::vector<Symmetry_operator>& table, const Eigen::Matrix3d& R, const Eigen::Vector3d& t,
                 int tau)
{
    bool held = false;
    for (const Symmetry_operator& g : table) {
        const Eigen::Vector3d d = g.translation - t;
        if ((g.rotation - R).cwiseAbs().maxCoeff() > 1e-6 || (d - d.array().round().matrix()).cwiseAbs().maxCoeff() > 1e-6)
            continue;
        if (g.timeReversal == tau) return true;
        held = true;
    }
    return !held;
}

// Pure translations of a magnetic group (anti-translations included) and one representative per coset.
void splitCentrings(const std::vector<Symmetry_operator>& group, std::vector<Symmetry_operator>& centrings,
                    std::vector<Symmetry_operator>& reps)
{
    centrings.clear();
    reps.clear();
    centrings.push_back(Symmetry_operator());
    for (const Symmetry_operator& g : group)
        if ((g.rotation - Eigen::Matrix3d::Identity()).norm() < 1e-9 &&
            !(g.translation.norm() < 1e-9 && g.timeReversal > 0)) {
            bool known = false;
            for (const Symmetry_operator& c : centrings)
                known = known || sameOperation(c, g, true);
            if (!known) centrings.push_back(g);
        }
    for (const Symmetry_operator& g : group) {
        bool covered = false;
        for (const Symmetry_operator& r : reps)
            for (const Symmetry_operator& c : centrings) {
                const Symmetry_operator rc(r.rotation, r.translation + c.translation,
                                           r.timeReversal * c.timeReversal);
                covered = covered || sameOperation(rc, g, true);
            }
        if (!covered) reps.push_back(g);
    }
    // The identity first.
    for (size_t i = 0; i < reps.size(); ++i)
        if ((reps[i].rotation - Eigen::Matrix3d::Identity()).norm() < 1e-9) {
            std::swap(reps[0], reps[i]);
            break;
        }
}

QString operationLoop(const std::vector<Symmetry_operator>& ops, const char* id, const char* xyz,
                      bool magnetic)
{
    QString t = QStringLiteral("loop_\n%1\n%2\n").arg(QLatin1String(id), QLatin1String(xyz));
    for (size_t i = 0; i < ops.size(); ++i)
        t += QStringLiteral("%1 %2\n").arg(i + 1).arg(
            tripletText(ops[i].rotation, ops[i].translation, ops[i].timeReversal, magnetic));
    return t + QLatin1Char('\n');
}

QString fractionOrNumber(double v)
{
    if (std::abs(v) < 1e-9) return QStringLiteral("0");
    for (int d : {2, 3, 4, 6, 8, 12}) {
        const double n = v * d;
        if (std::abs(n - std::round(n)) > 1e-6) continue;
        long long num = std::llround(n), den = d;
        for (long long g = den; g > 1; --g)
            if (num % g == 0 && den % g == 0) {
                num /= g;
                den /= g;
            }
        return den == 1 ? QString::number(num) : QStringLiteral("%1/%2").arg(num).arg(den);
    }
    return QString::number(v, 'g', 6);
}

// Generated moment of the phase's magnetic-cell atom at a position (first domain).
bool generatedMoment(const MagMode& p, const std::string& key, const Eigen::Vector3d& pos,
                     Eigen::Vector3cd& m)
{
    if (p.magneticCellAtoms.empty()) return false;
    for (const AtomInfo* a : p.magneticCellAtoms.front()) {
        if (!a || a->label != key) continue;
        Eigen::Vector3d d = a->position - pos;
        for (int i = 0; i < 3; ++i)
            d[i] -= std::round(d[i]);
        if (d.norm() < 1e-4) {
            m = a->moment;
            return true;
        }
    }
    return false;
}

bool isReal(const Eigen::Vector3cd& m)
{
    return m.imag().norm() <= 1e-5 + 1e-4 * m.norm();
}

// Moment components along unit cell axes transformed by a rotation R of fractional coordinates.
Eigen::Vector3d rotateMoment(const Eigen::Matrix3d& R, const Eigen::Vector3d& lengths,
                             const Eigen::Vector3d& m, int tau)
{
    const Eigen::Matrix3d L = lengths.asDiagonal();
    return tau * R.determinant() * (L * R * L.inverse() * m);
}

// The group's BNS number and name, after its setting where one is given.
QString bnsLines(const MagneticSpaceGroups::MagneticSpaceGroup& g, const QString& transform)
{
    const QString setting = transform.isEmpty()
                                ? QString()
                                : QStringLiteral("_space_group_magn.transform_BNS_Pp_abc  %1\n").arg(inQuotes(transform));
    return setting + QStringLiteral("_space_group_magn.number_BNS  %1\n_space_group_magn.name_BNS  %2\n\n")
                         .arg(quoted(g.bnsNumber), inQuotes(g.bnsSymbol));
}

QString settingText(const Symmetry_operator& op)
{
    QString t = MagneticSpaceGroups::conversionOperatorToString(op);
    t.remove(QLatin1Char(' '));
    if (t.startsWith(QLatin1Char('('))) t.remove(0, 1);
    if (t.endsWith(QLatin1Char(')'))) t.chop(1);
    return t;
}

// The group a phase of listed operations keeps beside them, recognised by the BNS number of the file it
// came from: its number and name, so that a reopening knows the group again, but only where it is the
// group of the operations written, in the setting in which the record's operations are those written: the
// file's, or one found for them. Otherwise (a subgroup's listed operations, another group than the number
// names) nothing is written.
QString keptGroupLines(const MagMode& p, const std::vector<Symmetry_operator>& group, MagneticSpaceGroups* table)
{
    const MagneticSpaceGroups::MagneticSpaceGroup& g = p.magneticSpaceGroup;
    if (p.useMSG || g.bnsNumber.isEmpty() || g.bnsSymbol.isEmpty()) return QString();
    if (sameOperationSet(recordOperations(g), group, true))
        return bnsLines(g, settingText(invertedSetting(p.msgTransformation)));
    Symmetry_operator T;
    if (!table || !settingOfNumber(*table, g.bnsNumber, group, T)) return QString();
    return bnsLines(wyckoff::magneticGroupRecord(*table, g.bnsNumber, T.rotation, T.translation),
                    settingText(invertedSetting(T)));
}

QString kText(const Eigen::Vector3d& k)
{
    QStringList parts;
    for (int i = 0; i < 3; ++i)
        parts << fractionOrNumber(k[i]);
    return QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
}

QString momentLoop(const std::vector<OutAtom>& atoms, const QStringList& labels)
{
    QString t = QStringLiteral("loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
                               "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\n");
    for (size_t i = 0; i < atoms.size(); ++i) {
        const OutAtom& a = atoms[i];
        if (!a.magnetic) continue;
        t += QStringLiteral("%1").arg(labels[static_cast<int>(i)], -6);
        for (int c = 0; c < 3; ++c)
            t += QLatin1Char(' ') +
                 QStringLiteral("%1").arg(a.momentKnown ? text(a.m[c]) : QStringLiteral("?"), 11);
        t += QLatin1Char('\n');
    }
    return t + QLatin1Char('\n');
}

bool isMagneticSite(const MagMode& p, int site)
{
    for (int m : p.magneticSites)
        if (m == site) return true;
    return false;
}

} // namespace

bool saveText(const QString& path, const QString& text, QString* why)
{
    QString reason;
    if (filewrite::replace(path, text.toUtf8(), &reason, filewrite::LineEnds::Text)) return true;
    if (why) *why = QStringLiteral("%1 could not be saved: %2").arg(path, reason);
    return false;
}

QString numberText(double value, double su)
{
    if (!std::isfinite(value)) return QStringLiteral("?");
    if (!(su > 0) || !std::isfinite(su)) {
        return QString::number(value, 'g', 6);
    }
    int d = static_cast<int>(-std::floor(std::log10(su)));
    if (std::round(su * std::pow(10.0, d)) < 2) ++d; // a leading 1 keeps a second digit
    if (std::round(su * std::pow(10.0, d)) >= 20 && d > -20) --d;
    if (d < 0) d = 0;
    const double scale = std::pow(10.0, d);
    const long long digits = std::llround(su * scale);
    return QStringLiteral("%1(%2)")
        .arg(QString::number(std::round(value * scale) / scale, 'f', d))
        .arg(digits);
}

namespace {

// A row of the site table not yet filled in has no site record; a file of it would hold a site of
// nothing, so the export waits until the row is filled in or removed.
bool refusesEmptyRow(const MagMode& p, ExportResult& r)
{
    const auto empty = std::find(p.sites.begin(), p.sites.end(), nullptr);
    if (empty == p.sites.end()) return false;
    r.message = QStringLiteral("site row %1 is empty; fill it in or lower the number of sites")
                    .arg(empty - p.sites.begin() + 1);
    return true;
}

} // namespace

QString nuclearGroupKey(const MagMode& phase)
{
    return nuclearKey(phase, nuclearOperations(phase));
}

ExportResult writeCif(const ExportInput& in)
{
    ExportResult r;
    if (!in.phase) {
        r.message = QStringLiteral("there is no phase to export");
        return r;
    }
    const MagMode& p = *in.phase;
    if (p.sites.empty()) {
        r.message = QStringLiteral("the phase has no sites");
        return r;
    }
    if (refusesEmptyRow(p, r)) return r;
    const std::vector<Symmetry_operator> ops = nuclearOperations(p);
    const QString key = nuclearKey(p, ops);
    const QString listed = key.isEmpty() ? listedSymbol(p) : QString();
    if (key.isEmpty() && listed.isEmpty())
        r.warnings << QStringLiteral("the operations form no group of the table; the symbol is left unknown");
    const Cell cell = cellOf(p, in, Eigen::Vector3d::Ones());
    std::vector<OutAtom> atoms = siteAtoms(p, in);
    QStringList labels;
    const QString symmetry = listed.isEmpty() ? symmetryLines(key, false) : listedSymmetryLines(listed, ops);
    r.text = header(in) + symmetry + cellLines(cell) +
             operationLoop(ops, "_space_group_symop_id", "_space_group_symop_operation_xyz", false) +
             atomLoops(atoms, cell, labels) + QStringLiteral("# end of cif\n");
    r.ok = true;
    return r;
}

ExportResult writeMagneticCif(const ExportInput& in)
{
    ExportResult r;
    if (!in.phase) {
        r.message = QStringLiteral("there is no phase to export");
        return r;
    }
    const MagMode& p = *in.phase;
    if (p.useMSSG && !p.useMSG) {
        r.message = QStringLiteral("phases in a superspace group are not exported as magnetic CIF");
        return r;
    }
    if (p.magneticSites.empty()) {
        r.message = QStringLiteral("the phase has no magnetic sites");
        return r;
    }
    if (refusesEmptyRow(p, r)) return r;
    if (p.magneticCellAtoms.empty() || p.magneticCellAtoms.front().empty()) {
        r.message = QStringLiteral("the phase has no generated magnetic cell");
        return r;
    }
    const Eigen::Vector3d lengths(p.a, p.b, p.c);

    // A propagation vector typed beside the group modulates the group's cell from cell to cell: that
    // structure is written as a plain phase's, in the supercell, with the group its moments have there.
    const Eigen::Vector3d typedK = p.propagationVector - p.propagationVector.array().round().matrix();
    const bool modulatedGroup = p.useMSG && typedK.cwiseAbs().maxCoeff() > 1e-6;
    if (p.useMSG && !modulatedGroup) {
        const auto& g = p.magneticSpaceGroup;
        const std::vector<Symmetry_operator> group = distinct(recordOperations(g), true);
        std::vector<Symmetry_operator> centrings, reps;
        splitCentrings(group, centrings, reps);
        const Cell cell = cellOf(p, in, Eigen::Vector3d::Ones());
        std::vector<OutAtom> atoms = siteAtoms(p, in);
        const bool componentsAreParameters =
            !p.useBasisVectors && !p.sphericalCoordinates && !p.localSusceptibility;
        const bool withFit =
            in.fit && in.fit->values.size() >= in.block.first + in.block.nuclear +
                                                   7 * static_cast<int>(p.magneticSites.size());
        for (size_t j = 0; j < p.magneticSites.size(); ++j) {
            const int s = p.magneticSites[j];
            if (s < 0 || static_cast<size_t>(s) >= atoms.size()) continue;
            OutAtom& a = atoms[static_cast<size_t>(s)];
            Eigen::Vector3cd m;
            a.magnetic = true;
            a.momentKnown = generatedMoment(p, a.key, p.sites[static_cast<size_t>(s)]->position, m);
            if (a.momentKnown && !isReal(m)) {
                r.message =
                    QStringLiteral("site %1 has a complex moment, which a magnetic space group cannot hold")
                        .arg(s + 1);
                return r;
            }
            const int base = in.block.first + in.block.nuclear + 7 * static_cast<int>(j);
            for (int c = 0; c < 3; ++c) {
                a.m[c] = {a.momentKnown ? m[c].real() : 0.0, 0.0, true};
                const double param = p.sites[static_cast<size_t>(s)]->momentReal[c];
                if (withFit && componentsAreParameters && a.momentKnown &&
                    std::abs(param - m[c].real()) < 1e-6)
                    a.m[c] = fitOr(in.fit, base + c, m[c].real());
            }
        }
        QStringList labels;
        QString t = header(in);
        t += QStringLiteral("_parent_space_group.name_H-M_alt   %1\n_parent_space_group.IT_number      %2\n")
                 .arg(inQuotes(g.spaceGroupLabel),
                      g.spaceGroupNumber > 0 ? QString::number(g.spaceGroupNumber) : QStringLiteral("?"));
        t += QStringLiteral("_parent_space_group.transform_Pp_abc  %1\n")
                 .arg(inQuotes(g.spaceGroupSettingText.isEmpty()
                                   ? QStringLiteral("a,b,c;0,0,0")
                                   : QString(g.spaceGroupSettingText).remove(QLatin1Char(' '))));
        if (!g.settingText.isEmpty())
            t += QStringLiteral("_parent_space_group.child_transform_Pp_abc  %1\n")
                     .arg(inQuotes(QString(g.settingText).remove(QLatin1Char(' '))));
        t += QLatin1Char('\n') + cellLines(cell);
        t += QStringLiteral(
                 "loop_\n_parent_propagation_vector.id\n_parent_propagation_vector.kxkykz\nk1 '%1'\n\n")
                 .arg(kText(g.propagationVector));
        // A group typed by the label of another setting is written as its number in that setting.
        const Symmetry_operator& T = p.msgTransformation;
        const int family = g.bnsNumberParts[0];
        // The phase holds the coordinate change the table converts by; the file takes its inverse, the axes.
        t += bnsLines(g, settingText(invertedSetting(
                             MagneticSpaceGroups::namesOtherSetting(p.spaceGroup, family)
                                 ? wyckoff::magneticLabelSetting(p.spaceGroup, family, T.rotation, T.translation)
                                 : T)));
        t += operationLoop(reps, "_space_group_symop_magn_operation.id",
                           "_space_group_symop_magn_operation.xyz", true);
        t += operationLoop(centrings, "_space_group_symop_magn_centering.id",
                           "_space_group_symop_magn_centering.xyz", true);
        t += atomLoops(atoms, cell, labels);
        t += momentLoop(atoms, labels) + QStringLiteral("# end of mcif\n");
        r.text = t;
        r.ok = true;
        return r;
    }

    // Plain phase: the generated structure, in a supercell when k is not zero.
    const Eigen::Vector3d k = p.propagationVector;
    Eigen::Vector3i N(1, 1, 1);
    for (int i = 0; i < 3; ++i) {
        const double f = k[i] - std::floor(k[i]);
        if (std::abs(f) < 1e-6 || std::abs(f - 1) < 1e-6) continue;
        if (std::abs(f - 0.5) < 1e-6) {
            N[i] = 2;
            continue;
        }
        const QString typed = QStringLiteral("k = (%1, %2, %3)").arg(k[0]).arg(k[1]).arg(k[2]);
        r.message = modulatedGroup
                        ? QStringLiteral("%1 beside magnetic space group %2 has no real supercell of twice the cell, "
                                         "and the group's cell alone is not the structure the phase describes; set "
                                         "k to (0, 0, 0) or to halves to export it")
                              .arg(typed, p.magneticSpaceGroup.bnsSymbol)
                        : typed + QStringLiteral(" has no real supercell of twice the cell; describe the structure "
                                                 "by its magnetic space group to export it");
        return r;
    }
    const bool zeroK = N == Eigen::Vector3i(1, 1, 1);
    const std::vector<Symmetry_operator> nuclear = nuclearOperations(p);
    const Eigen::Matrix3d D = N.cast<double>().asDiagonal();
    const Eigen::Matrix3d Di = D.inverse();

    // Nuclear-cell atoms: the sites first, then their images.
    struct CellAtom
    {
        int site;
        Eigen::Vector3d pos;
        Eigen::Matrix3d beta;
        Eigen::Vector3cd m;
        bool momentKnown;
    };
    std::vector<CellAtom> cellAtoms;
    std::map<std::size_t, int> withoutMoment;
    for (size_t s = 0; s < p.sites.size(); ++s) {
        const AtomInfo& site = *p.sites[s];
        for (const Symmetry_operator& o : nuclear) {
            Eigen::Vector3d x = o.rotation * site.position + o.translation;
            for (int i = 0; i < 3; ++i) {
                x[i] -= std::floor(x[i]);
                if (x[i] > 1 - 1e-9) x[i] = 0;
            }
            bool known = false;
            for (const CellAtom& c : cellAtoms) {
                if (c.site != static_cast<int>(s)) continue;
                Eigen::Vector3d d = c.pos - x;
                for (int i = 0; i < 3; ++i)
                    d[i] -= std::round(d[i]);
                known = known || d.norm() < 1e-4;
            }
            if (known) continue;
            CellAtom c{static_cast<int>(s), x, o.rotation * *site.Baniso * o.rotation.transpose(),
                       Eigen::Vector3cd::Zero(), false};
            if (isMagneticSite(p, static_cast<int>(s))) {
                // An atom of a magnetic site that the operator table gives no moment scatters as one of
                // moment zero, and is written so: the group below is then the one these moments keep.
                if (!generatedMoment(p, site.label, x, c.m)) {
                    c.m.setZero();
                    ++withoutMoment[s];
                }
                c.momentKnown = true;
                if (c.momentKnown && !isReal(c.m)) {
                    r.message =
                        QStringLiteral("site %1 has complex moments (an irrep of character +-i or a phase "
                                       "between components); magnetic CIF holds real moments")
                            .arg(s + 1);
                    return r;
                }
            }
            cellAtoms.push_back(c);
        }
    }
    // Supercell atoms, in supercell fractions; moment of the copy at n: Re(m e^{2 pi i k.n}).
    struct SuperAtom
    {
        int site;
        Eigen::Vector3d pos;
        Eigen::Matrix3d beta;
        Eigen::Vector3d m;
        bool magnetic;
        bool momentKnown;
    };
    std::vector<SuperAtom> atoms;
    for (int nx = 0; nx < N[0]; ++nx)
        for (int ny = 0; ny < N[1]; ++ny)
            for (int nz = 0; nz < N[2]; ++nz)
                for (const CellAtom& c : cellAtoms) {
                    const Eigen::Vector3d n(nx, ny, nz);
                    const std::complex<double> f = std::exp(std::complex<double>(0, 2 * kPi * k.dot(n)));
                    SuperAtom a{c.site,           Di * (c.pos + n),          Di * c.beta * Di,
                                (c.m * f).real(), isMagneticSite(p, c.site), c.momentKnown};
                    atoms.push_back(a);
                }
    // Re-order: for every nuclear atom copy n = 0 comes first already; sites' own atoms lead per site.
    auto findAtom = [&atoms](int site, const Eigen::Vector3d& x) {
        for (size_t i = 0; i < atoms.size(); ++i) {
            if (atoms[i].site != site) continue;
            Eigen::Vector3d d = atoms[i].pos - x;
            for (int c = 0; c < 3; ++c)
                d[c] -= std::round(d[c]);
            if (d.norm() < 1e-4) return static_cast<int>(i);
        }
        return -1;
    };
    // The magnetic group: operations of the space group (with supercell translations) that carry every
    // moment onto the moment found at the image, with or without time reversal.
    std::vector<Symmetry_operator> group;
    const std::vector<Symmetry_operator> table = zeroK ? operatorTableGroup(p) : std::vector<Symmetry_operator>();
    for (const Symmetry_operator& o : nuclear) {
        const Eigen::Matrix3d Rs = Di * o.rotation * D;
        if ((Rs - Rs.array().round().matrix()).norm() > 1e-9) continue;
        for (int nx = 0; nx < N[0]; ++nx)
            for (int ny = 0; ny < N[1]; ++ny)
                for (int nz = 0; nz < N[2]; ++nz) {
                    const Eigen::Vector3d ts = Di * (o.translation + Eigen::Vector3d(nx, ny, nz));
                    for (int tau : {1, -1}) {
                        if (zeroK && !tableAllows(table, o.rotation, o.translation, tau)) continue;
                        bool keeps = true;
                        for (size_t i = 0; keeps && i < atoms.size(); ++i) {
                            if (!atoms[i].magnetic) continue;
                            const int j = findAtom(atoms[i].site, Rs * atoms[i].pos + ts);
                            if (j < 0) {
                                keeps = false;
                                break;
                            }
                            if (!atoms[i].momentKnown || !atoms[static_cast<size_t>(j)].momentKnown) continue;
                            const Eigen::Vector3d image = rotateMoment(o.rotation, lengths, atoms[i].m, tau);
                            keeps =
                                (image - atoms[static_cast<size_t>(j)].m).norm() <= 1e-4 * (1 + image.norm());
                        }
                        if (keeps) {
                            Eigen::Vector3d t = ts;
                            for (int c = 0; c < 3; ++c)
                                t[c] -= std::floor(t[c] + 1e-9);
                            group.push_back(Symmetry_operator(Rs.array().round().matrix(), t, tau));
                        }
                    }
                }
    }
    group = distinct(group, true);
    std::vector<Symmetry_operator> centrings, reps;
    splitCentrings(group, centrings, reps);

    // One atom per orbit of the magnetic group.
    std::vector<char> covered(atoms.size(), 0);
    std::vector<size_t> chosen;
    for (size_t i = 0; i < atoms.size(); ++i) {
        if (covered[i]) continue;
        chosen.push_back(i);
        for (const Symmetry_operator& g : group) {
            const int j = findAtom(atoms[i].site, g.rotation * atoms[i].pos + g.translation);
            if (j >= 0) covered[static_cast<size_t>(j)] = 1;
        }
    }
    const bool sitesAreOrbits = zeroK && chosen.size() == p.sites.size();
    std::vector<OutAtom> fitted = siteAtoms(p, in);
    std::vector<OutAtom> out;
    for (size_t i : chosen) {
        const SuperAtom& a = atoms[i];
        OutAtom o;
        if (sitesAreOrbits) {
            o = fitted[static_cast<size_t>(a.site)];
        } else {
            const AtomInfo& s = *p.sites[static_cast<size_t>(a.site)];
            o.type = elementName(s);
            o.symbol = typeSymbol(s);
            o.key = s.label;
            o.site = a.site;
            for (int c = 0; c < 3; ++c)
                o.pos[c] = {a.pos[c], 0.0, true};
            o.occ = {s.occupancy, 0.0, true};
            o.B = {s.B, 0.0, true};
            o.aniso = s.aniso;
            o.beta = a.beta;
            Num overall;
            if (overallBInForce(in, &overall)) {
                o.aniso = false;
                o.B = {overall.v, 0.0, true};
            }
        }
        o.magnetic = a.magnetic;
        o.momentKnown = a.momentKnown;
        for (int c = 0; c < 3; ++c)
            o.m[c] = {a.m[c], 0.0, true};
        out.push_back(o);
    }
    for (const auto& [site, count] : withoutMoment)
        r.warnings << QStringLiteral(
                          "site %1: the operator table gives %2 of its atoms in the cell no moment; they are "
                          "written with moment zero, as they are calculated, and the group written is the "
                          "one these moments keep. To give them moments, give the operator table's "
                          "operations (or a magnetic space group) that carry the site onto them")
                          .arg(site + 1)
                          .arg(count);
    if (!sitesAreOrbits && in.fit && !zeroK)
        r.warnings << QStringLiteral("the supercell is written with model values, without uncertainties");

    const Cell cell = cellOf(p, in, N.cast<double>());
    QStringList labels;
    QString t = header(in);
    const QString key = nuclearKey(p, nuclear);
    t += symmetryLines(key, true);
    t += QStringLiteral("_parent_space_group.transform_Pp_abc  %1\n\n")
             .arg(inQuotes(QStringLiteral("%1a,%2b,%3c;0,0,0")
                               .arg(N[0] == 1 ? QString() : QString::number(N[0]))
                               .arg(N[1] == 1 ? QString() : QString::number(N[1]))
                               .arg(N[2] == 1 ? QString() : QString::number(N[2]))));
    t += cellLines(cell);
    t +=
        QStringLiteral("loop_\n_parent_propagation_vector.id\n_parent_propagation_vector.kxkykz\nk1 '%1'\n\n")
            .arg(kText(k));
    QString bns;
    if (in.magneticSpaceGroups) {
        for (int index : in.magneticSpaceGroups->findMatchingGroups(group, Eigen::Vector3d::Zero())) {
            const auto g = in.magneticSpaceGroups->getMSG(index + 1, Eigen::Matrix3d::Identity(),
                                                          Eigen::Vector3d::Zero());
            if (sameOperationSet(recordOperations(g), group, true)) {
                bns = bnsLines(g, QStringLiteral("a,b,c;0,0,0"));
                break;
            }
        }
    }
    // A supercell's coordinates are not those the kept record's setting refers to.
    if (bns.isEmpty() && zeroK) bns = keptGroupLines(p, group, in.magneticSpaceGroups);
    // Otherwise the group the operations form, whatever number (if any) the phase was given: its type and
    // the setting in which its record is these operations.
    if (bns.isEmpty() && in.magneticSpaceGroups) {
        Symmetry_operator T;
        const QString number = bnsTypeOf(*in.magneticSpaceGroups, group, T);
        if (!number.isEmpty())
            bns = bnsLines(
                wyckoff::magneticGroupRecord(*in.magneticSpaceGroups, number, T.rotation, T.translation),
                settingText(invertedSetting(T)));
    }
    t += bns;
    t += operationLoop(reps, "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz",
                       true);
    t += operationLoop(centrings, "_space_group_symop_magn_centering.id",
                       "_space_group_symop_magn_centering.xyz", true);
    t += atomLoops(out, cell, labels);
    t += momentLoop(out, labels) + QStringLiteral("# end of mcif\n");
    r.text = t;
    r.ok = true;
    return r;
}

} // namespace cif
