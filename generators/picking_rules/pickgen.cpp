// Prints the picking rules of the multipole coefficients: for each crystallographic point group the real
// spherical harmonics of orders 0..4 that its operations leave unchanged, found as the range of the group
// average of the harmonics' representation matrices (a projector, since the harmonics are orthonormal).
#include "model/multipoles.h"

#include <Eigen/Dense>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Mat = Eigen::Matrix3d;
constexpr double pi = 3.141592653589793;

// Takes the angle as a fraction of a full turn, counter-clockwise seen from +z: 0.25 sends x to y.
Mat rotZ(double turns)
{
    const double a = 2 * pi * turns;
    Mat m;
    m << std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1;
    return m;
}
// 2uuᵀ - 1 keeps the component along the axis and flips the two across it, so {1, 0, 0} gives
// diag(1, -1, -1). The axis may have any non-zero length.
Mat twofold(const Eigen::Vector3d& axis)
{
    const Eigen::Vector3d u = axis.normalized();
    return 2 * u * u.transpose() - Mat::Identity();
}
// Cyclic permutation (x, y, z) -> (z, x, y), which is exact and so adds no rounding error.
Mat threefold111()
{
    Mat m;
    m << 0, 0, 1, 1, 0, 0, 0, 1, 0;
    return m;
}
// Inversion. Multiplied with a rotation it gives the improper operations: I * c2x is diag(-1, 1,
// 1), the mirror whose normal is x.
const Mat I = -Mat::Identity();

// Only generators are stored; closure() builds the full list of operations. An empty list stands
// for the group of the identity alone.
struct Group
{
    const char* name;
    std::vector<Mat> generators;
};

// The 32 groups in one fixed setting: main axis along z, second generator along or normal to x,
// cubic threefold along 111. The printed rules hold only for these axes; another orientation of
// the same group gives other combinations.
std::vector<Group> pointGroups()
{
    const Mat c2z = rotZ(0.5), c4z = rotZ(0.25), c3z = rotZ(1.0 / 3), c6z = rotZ(1.0 / 6);
    const Mat c2x = twofold({1, 0, 0}), mx = I * c2x, mz = I * c2z, c3d = threefold111();
    return {{"1", {}},
            {"-1", {I}},
            {"2", {c2z}},
            {"m", {mz}},
            {"2/m", {c2z, I}},
            {"222", {c2z, c2x}},
            {"mm2", {c2z, mx}},
            {"mmm", {c2z, c2x, I}},
            {"4", {c4z}},
            {"-4", {I * c4z}},
            {"4/m", {c4z, I}},
            {"422", {c4z, c2x}},
            {"4mm", {c4z, mx}},
            {"-42m", {I * c4z, c2x}},
            {"4/mmm", {c4z, c2x, I}},
            {"3", {c3z}},
            {"-3", {c3z, I}},
            {"32", {c3z, c2x}},
            {"3m", {c3z, mx}},
            {"-3m", {c3z, c2x, I}},
            {"6", {c6z}},
            {"-6", {I * c6z}},
            {"6/m", {c6z, I}},
            {"622", {c6z, c2x}},
            {"6mm", {c6z, mx}},
            {"-6m2", {I * c6z, mx}},
            {"6/mmm", {c6z, c2x, I}},
            {"23", {c2z, c2x, c3d}},
            {"m-3", {c2z, c2x, c3d, I}},
            {"432", {c4z, c3d}},
            {"-43m", {I * c4z, c3d}},
            {"m-3m", {c4z, c3d, I}}};
}

// Multiplies each element found so far by each generator until nothing new appears. For {c4z} the
// list grows 1, c4z, c4z², c4z³, and the next product is the identity again, so it stops at 4.
// Inverses need no extra step because in a finite group they are powers. Generators of an infinite
// group would never end the loop.
std::vector<Mat> closure(const std::vector<Mat>& generators)
{
    std::vector<Mat> all = {Mat::Identity()};
    // The list grows while it is walked, so size() must be read again on each pass and an index
    // used: push_back may move the elements and invalidate iterators.
    for (std::size_t i = 0; i < all.size(); ++i)
        for (const Mat& g : generators) {
            const Mat p = g * all[i];
            bool known = false;
            for (const Mat& q : all)
                known = known || (p - q).norm() < 1e-9;
            if (!known) all.push_back(p);
        }
    return all;
}

// Orthonormal basis (rows, in reduced row-echelon form) of the harmonics of order l invariant under the
// group.
Eigen::MatrixXd invariants(const std::vector<Mat>& group, int l,
                           const std::vector<Eigen::Vector3d>& directions)
{
    // Built with zeros since only its sphs() is called here.
    Multipoles y(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                 Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(), Multipoles::Vector6d::Zero(),
                 Multipoles::Vector6d::Zero());
    const int n = 2 * l + 1, k = int(directions.size());
    // The clamp keeps acos from returning NaN when rounding pushes z of a unit vector just past 1.
    auto values = [&](const Eigen::Vector3d& r, int m) {
        return y.sphs(std::acos(std::clamp(r.z(), -1.0, 1.0)), std::atan2(r.y(), r.x()), l, m, false);
    };
    // Samples of the harmonics, one row per direction and one column per m, with m = -l in column
    // 0. With 60 directions against at most 9 columns the system is well overdetermined. It is
    // factorised once and reused for each operation.
    Eigen::MatrixXd Y(k, n);
    for (int i = 0; i < k; ++i)
        for (int m = -l; m <= l; ++m)
            Y(i, m + l) = values(directions[std::size_t(i)], m);
    const auto solver = Y.colPivHouseholderQr();
    Eigen::MatrixXd P = Eigen::MatrixXd::Zero(n, n);
    for (const Mat& g : group) {
        Eigen::MatrixXd F(k, n);
        // Samples the harmonics at g⁻¹r (the transpose is the inverse of an orthogonal matrix).
        // Solving Y·D = F then gives the matrix D of g in the basis of order l. The fit is exact
        // up to rounding, as rotations and inversion do not mix orders.
        for (int i = 0; i < k; ++i)
            for (int m = -l; m <= l; ++m)
                F(i, m + l) = values(g.transpose() * directions[std::size_t(i)], m);
        P += solver.solve(F);
    }
    P /= double(group.size());
    // The average is symmetric in exact arithmetic; the symmetrisation removes rounding
    // differences before a solver that reads just one triangle.
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(0.5 * (P + P.transpose()));
    std::vector<Eigen::VectorXd> basis;
    // A projector has eigenvalues 0 and 1 only, so 0.5 separates them with the widest margin. The
    // eigenvectors kept span the invariant harmonics; if there are none, B has zero rows.
    for (int i = 0; i < n; ++i)
        if (eig.eigenvalues()[i] > 0.5) basis.push_back(eig.eigenvectors().col(i));
    Eigen::MatrixXd B(int(basis.size()), n);
    for (std::size_t i = 0; i < basis.size(); ++i)
        B.row(int(i)) = basis[i].transpose();
    // Reduced row-echelon form with the pivots taken from m = 0 outwards (0, 1, -1, 2, -2, ...), so that a
    // combination is named after its lowest |m|.
    std::vector<int> columns = {l};
    // Column of m is l + m, so for l = 2 the pivot order is 2, 3, 1, 4, 0.
    for (int m = 1; m <= l; ++m) {
        columns.push_back(l + m);
        columns.push_back(l - m);
    }
    // Counts the pivots placed so far, and is also the row the next one goes to.
    int row = 0;
    for (int c : columns) {
        if (row >= B.rows()) break;
        int best = row;
        // Takes the largest remaining entry as pivot, for numerical stability.
        for (int r = row; r < B.rows(); ++r)
            if (std::fabs(B(r, c)) > std::fabs(B(best, c))) best = r;
        // No remaining row has a part in this column, so it gets no pivot and the same row is
        // tried on the next column.
        if (std::fabs(B(best, c)) < 1e-8) continue;
        B.row(row).swap(B.row(best));
        B.row(row) /= B(row, c);
        // Clears the column above the pivot as well as below, so each pivot harmonic appears in
        // one combination only, with coefficient 1.
        for (int r = 0; r < B.rows(); ++r)
            if (r != row) B.row(r) -= B(r, c) * B.row(row);
        ++row;
    }
    return B;
}

// Order and m are joined without a separator: (2, -1) gives C2-1.
QString name(int l, int m)
{
    return QStringLiteral("C%1%2").arg(l).arg(m);
}

// Writes one row of invariants() as a sum, in the same order as the pivots. For l = 2, a 1 at m =
// 0 and -0.5 at m = 2 give "C20 - 0.500 C22".
QString combination(const Eigen::VectorXd& v, int l)
{
    QString out;
    std::vector<int> order = {0};
    for (int m = 1; m <= l; ++m) {
        order.push_back(m);
        order.push_back(-m);
    }
    for (int m : order) {
        const double c = v[m + l];
        // Half a unit of the third decimal: a smaller coefficient would print as 0.000.
        if (std::fabs(c) < 5e-4) continue;
        if (!out.isEmpty())
            out += c < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ");
        else if (c < 0)
            out += QStringLiteral("-");
        // A factor that would print as 1.000 is left out.
        if (std::fabs(std::fabs(c) - 1) > 5e-4)
            out += QString::number(std::fabs(c), 'f', 3) + QLatin1Char(' ');
        out += name(l, m);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Checked after the application object is built, since Qt takes its own options out of argc
    // and argv.
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvex_pickgen <text source> <output folder>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // Each non-empty line of the source is one paragraph.
    const QStringList paragraphs =
        QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(out.path());

    // The fixed seed makes runs repeatable. Three normal deviates, normalised, give directions
    // spread evenly over the sphere.
    std::mt19937 random(12345);
    std::normal_distribution<double> normal;
    std::vector<Eigen::Vector3d> directions(60);
    for (Eigen::Vector3d& d : directions)
        d = Eigen::Vector3d(normal(random), normal(random), normal(random)).normalized();

    QPdfWriter pdf(out.filePath(QStringLiteral("Quorvex_picking_rules.pdf")));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Must precede the reading of width() below, which is in device pixels; at 300 dpi the margin
    // of 200 is about 17 mm.
    pdf.setResolution(300);
    pdf.setTitle(QStringLiteral("Picking rules of the multipole coefficients"));
    QFile table(out.filePath(QStringLiteral("picking_rules_table.txt")));
    if (!table.open(QIODevice::WriteOnly | QIODevice::Text)) return 1;
    // Declared after the file, so it is destroyed first and flushes its buffer while the file is
    // still open.
    QTextStream tableText(&table);
    QPainter p(&pdf);
    const int margin = 200, width = pdf.width() - 2 * margin;
    int y = margin;
    // Measures the wrapped text first and starts a new page if it would cross the bottom margin,
    // so a block is not split between pages. The shared y carries the position from call to call.
    auto write = [&](const QString& text, const QFont& font, int gapAfter) {
        p.setFont(font);
        const QRect r = p.boundingRect(QRect(margin, 0, width, 100000), Qt::TextWordWrap, text);
        if (y + r.height() > pdf.height() - margin) {
            pdf.newPage();
            y = margin;
        }
        p.drawText(QRect(margin, y, width, r.height()), Qt::TextWordWrap, text);
        y += r.height() + gapAfter;
    };
    QFont title(QStringLiteral("DejaVu Sans"), 16, QFont::Bold), body(QStringLiteral("DejaVu Sans"), 10),
        head(QStringLiteral("DejaVu Sans"), 11, QFont::Bold);
    for (const QString& para : paragraphs) {
        if (para.startsWith(QLatin1String("# ")))
            write(para.mid(2), title, 40);
        else
            write(para, body, 25);
    }
    for (const Group& g : pointGroups()) {
        const std::vector<Mat> group = closure(g.generators);
        write(QStringLiteral("%1 (%2 operations)").arg(QString::fromLatin1(g.name)).arg(group.size()), head,
              5);
        for (int l = 0; l <= 4; ++l) {
            const Eigen::MatrixXd B = invariants(group, l, directions);
            QStringList items;
            for (int r = 0; r < B.rows(); ++r)
                items << combination(B.row(r).transpose(), l);
            // Gives lines such as "1 l=0: C00" and "-1 l=1: none", the latter because odd orders
            // change sign under inversion.
            tableText << g.name << " l=" << l << ": "
                      << (items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral("; ")))
                      << "\n";
            write(QStringLiteral("    l = %1:  %2")
                      .arg(l)
                      .arg(items.isEmpty() ? QStringLiteral("none") : items.join(QStringLiteral(";  "))),
                  body, 2);
        }
        y += 15;
    }
    // Finishes the PDF before the resource list that names it is written.
    p.end();

    QFile qrc(out.filePath(QStringLiteral("quorvex_picking_rules.qrc")));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text)) return 1;
    QTextStream(&qrc)
        << "<RCC><qresource prefix=\"/\"><file>Quorvex_picking_rules.pdf</file></qresource></RCC>\n";
    return 0;
}
