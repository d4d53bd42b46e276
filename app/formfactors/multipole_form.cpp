/*
 * Carries a magnetic model between a Multipoles and the widgets of a form, and draws what the form
 * holds. show() and read() are mirror images that walk the coefficients in the order of
 * coefficientsOf(), with the fit marks in the cells given by flagCell(). formModel() builds a
 * temporary model from the same widgets for the density view. plotJ0() sets the vertical range
 * from scratch and plotModelCurves() only widens it, so the first has to run before the second.
 * Model curves and the saved table get their form factors from a callback, which may fail.
 */
#include "multipole_form.h"
#include "app/window_life.h"

#include "ff_curves.h"

#include "widgets/customplotzoom.h"
#include "widgets/graphic_export.h"
#include "view3d/glsphs.h"
#include "view3d/glunitcell.h"
#include "view3d/glwidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProgressDialog>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <cmath>

namespace mpform {

namespace {

// Rich text for an orbital's indices: sup(2, -1) gives a subscript 2 and a superscript -1.
QString sup(int l, int m)
{
    return QStringLiteral("<sub>%1</sub><sup>%2</sup>").arg(l).arg(m);
}

// Fit boxes are optional, so a null pointer is skipped.
void setFlag(QCheckBox* box, int flag)
{
    if (box) box->setChecked(flag != 0);
}

// Without a box the model's own flag comes back, so reading a form that lacks fit boxes does not
// erase the marks. With a box, any non-zero flag is read back as 1.
int flagOf(const QCheckBox* box, int kept)
{
    return box ? (box->isChecked() ? 1 : 0) : kept;
}

// The picture export's view: tiles of the density view.
class DensityViewExport : public graphicexport::View
{
public:
    // Holds a reference, so the view must outlive this object.
    explicit DensityViewExport(GLWidget& view) : view(view) {}
    graphicexport::ViewBox box() const override
    {
        const GLWidget::Box b = view.getbox();
        return {b[0], b[1], b[2], b[3], b[4], b[5]};
    }
    void setBox(const graphicexport::ViewBox& b) override
    {
        view.setZoom(b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax);
    }
    QImage grab() override { return view.grabFramebuffer(); }
    // None ends the export: it clears both export flags and repaints the view. Axes and legend
    // stay off in each pass, which is why drawTexts has nothing to add.
    void setPass(Pass pass) override
    {
        view.exporting = pass != Pass::None;
        view.exportScene = pass == Pass::Scene;
        view.exportAxes = false;
        view.exportLegend = false;
        if (pass == Pass::None) view.update();
    }
    QColor background() const override { return view.clearColor; }
    void drawTexts(QPainter&, Pass, int) override {}

private:
    GLWidget& view;
};

QVector<double> points(const std::vector<double>& v)
{
    return QVector<double>(v.begin(), v.end());
}

} // namespace

// Pointers into m itself, valid only while m lives. There are 2 + 3 + 5 + 7 + 9 = 26: monopoles at
// 0 and 1, dipoles from 2, quadrupoles from 5, octupoles from 10, hexadecapoles from 17.
// flagCell() and the loop in drawDensity() depend on this order.
std::vector<double*> coefficientsOf(Multipoles& m)
{
    std::vector<double*> out = {&m.monopoles[0], &m.monopoles[1]};
    for (int i = 0; i < 3; ++i)
        out.push_back(&m.dipoles[i]);
    for (int i = 0; i < 5; ++i)
        out.push_back(&m.quadrupoles[i]);
    for (int i = 0; i < 7; ++i)
        out.push_back(&m.octupoles[i]);
    for (int i = 0; i < 9; ++i)
        out.push_back(&m.hexadecapoles[i]);
    return out;
}

// Gives the (row, column) in CsFlags for a coefficient index. The column is l and the row counts
// up from m = -l; the second monopole takes row 1 of column 0. For i = 12, k starts at 10, loses 3
// for l = 1 and 5 for l = 2, and 2 fits into l = 3: cell (2, 3).
std::pair<int, int> flagCell(int i)
{
    if (i == 0) return {0, 0};
    if (i == 1) return {1, 0};
    int k = i - 2;
    for (int l = 1; l <= 4; ++l) {
        if (k < 2 * l + 1) return {k, l};
        k -= 2 * l + 1;
    }
    return {0, 0};
}

void show(const Form& f, const Multipoles& src)
{
    // A copy, because coefficientsOf() hands out writable pointers and needs a model that is not
    // const.
    Multipoles m = src;
    f.expansionType->setCurrentText(m.expansionType);
    f.orbitalType->setCurrentText(m.orbitalType);
    f.radialType->setCurrentText(m.radialType);
    for (int i = 0; i < 3; ++i) {
        f.weights[std::size_t(i)]->setValue(m.radialWeights[i]);
        setFlag(f.weightFits[std::size_t(i)], m.radialWeightFlags[i]);
    }
    const auto values = coefficientsOf(m);
    // Bounded by the form's list, which must not hold more than the 26 entries of
    // coefficientsOf(); coefficientFits runs parallel to it.
    for (std::size_t i = 0; i < f.coefficients.size(); ++i) {
        f.coefficients[i]->setValue(*values[i]);
        const auto [r, c] = flagCell(int(i));
        setFlag(f.coefficientFits[i], m.CsFlags(r, c));
    }
    f.theta->setValue(m.theta);
    f.phi->setValue(m.phi);
    f.chi->setValue(m.chi);
    for (int i = 0; i < 6; ++i) {
        // The model stores n as a floating-point number but the box holds integers: 3.9 is shown
        // as 3, and read() then returns 3.
        f.slaterN[std::size_t(i)]->setValue(int(std::trunc(m.n[i])));
        f.slaterZ[std::size_t(i)]->setValue(m.Z[i]);
        setFlag(f.slaterZFits[std::size_t(i)], m.ZFlags[i]);
    }
    f.orbitalN->setValue(m.orbitalN[0]);
    f.orbitalNsp->setValue(m.orbitalN[1]);
    f.orbitalZ->setValue(m.orbitalZ[0]);
    f.orbitalZsp->setValue(m.orbitalZ[1]);
    setFlag(f.orbitalZFits[0], m.orbitalZFlags[0]);
    setFlag(f.orbitalZFits[1], m.orbitalZFlags[1]);
    for (int i = 0; i < 7; ++i) {
        f.orbitals[std::size_t(i)]->setValue(m.orbitalCoefficients[i]);
        f.phases[std::size_t(i)]->setValue(m.orbitalPhases[i]);
        setFlag(f.orbitalFits[std::size_t(i)], m.orbitalCoefficientFlags[i]);
        setFlag(f.phaseFits[std::size_t(i)], m.orbitalPhaseFlags[i]);
    }
}

// The reverse of show(), field by field. Flags without a box keep their value in m. The combined
// tables are not rebuilt here, so a caller that needs them has to do it.
void read(const Form& f, Multipoles& m)
{
    m.expansionType = f.expansionType->currentText();
    m.orbitalType = f.orbitalType->currentText();
    m.radialType = f.radialType->currentText();
    for (int i = 0; i < 3; ++i) {
        m.radialWeights[i] = f.weights[std::size_t(i)]->value();
        m.radialWeightFlags[i] = flagOf(f.weightFits[std::size_t(i)], m.radialWeightFlags[i]);
    }
    // The pointers lead into m, so the loop below writes straight into the model.
    const auto values = coefficientsOf(m);
    for (std::size_t i = 0; i < f.coefficients.size(); ++i) {
        *values[i] = f.coefficients[i]->value();
        const auto [r, c] = flagCell(int(i));
        m.CsFlags(r, c) = flagOf(f.coefficientFits[i], m.CsFlags(r, c));
    }
    m.theta = f.theta->value();
    m.phi = f.phi->value();
    m.chi = f.chi->value();
    for (int i = 0; i < 6; ++i) {
        m.n[i] = f.slaterN[std::size_t(i)]->value();
        m.Z[i] = f.slaterZ[std::size_t(i)]->value();
        m.ZFlags[i] = flagOf(f.slaterZFits[std::size_t(i)], m.ZFlags[i]);
    }
    m.orbitalN = {f.orbitalN->value(), f.orbitalNsp->value()};
    m.orbitalZ = {f.orbitalZ->value(), f.orbitalZsp->value()};
    m.orbitalZFlags = {flagOf(f.orbitalZFits[0], m.orbitalZFlags[0]),
                       flagOf(f.orbitalZFits[1], m.orbitalZFlags[1])};
    for (int i = 0; i < 7; ++i) {
        m.orbitalCoefficients[i] = f.orbitals[std::size_t(i)]->value();
        m.orbitalPhases[i] = f.phases[std::size_t(i)]->value();
        m.orbitalCoefficientFlags[i] = flagOf(f.orbitalFits[std::size_t(i)], m.orbitalCoefficientFlags[i]);
        m.orbitalPhaseFlags[i] = flagOf(f.phaseFits[std::size_t(i)], m.orbitalPhaseFlags[i]);
    }
}

// Starts from zeros and fills in just the half that `orbital` selects, so values of the other kind
// cannot leak into the drawing. Fit flags and radial weights are not taken over.
Multipoles formModel(const Form& f, bool orbital)
{
    Multipoles m(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                 Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(), Multipoles::Vector6d::Zero(),
                 Multipoles::Vector6d::Zero());
    m.theta = f.theta->value();
    m.phi = f.phi->value();
    m.chi = f.chi->value();
    m.expansionType = f.expansionType->currentText();
    if (!orbital) {
        const auto values = coefficientsOf(m);
        for (std::size_t i = 0; i < f.coefficients.size(); ++i)
            *values[i] = f.coefficients[i]->value();
        for (int i = 0; i < 6; ++i) {
            m.n[i] = f.slaterN[std::size_t(i)]->value();
            m.Z[i] = f.slaterZ[std::size_t(i)]->value();
        }
        // Has to follow the assignments, since the table is built from the values just read.
        m.buildCs();
        return m;
    }
    for (int i = 0; i < 7; ++i)
        m.orbitalCoefficients[i] = f.orbitals[std::size_t(i)]->value();
    for (int i = 0; i < 6; ++i)
        m.orbitalPhases[i] = f.phases[std::size_t(i)]->value(); // the last is the reference, 0
    m.orbitalType = f.orbitalType->currentText();
    m.radialType = f.radialType->currentText();
    m.orbitalN = {f.orbitalN->value(), f.orbitalNsp->value()};
    m.orbitalZ = {f.orbitalZ->value(), f.orbitalZsp->value()};
    // Last for the same reason: coefficients, phases and shell must be in place before the table
    // is built.
    m.buildOrbNormCs();
    return m;
}

void expansionPages(const Form& f)
{
    QTabWidget* t = f.pages;
    // Hidden for each model first; the orbital case alone shows them again.
    f.orbitalType->hide();
    f.radialType->hide();
    // The pages of the chosen model and the one shown. The shown page is set before the others are
    // disabled, and the page in view is disabled last: a disabled page in view makes the tabs move on
    // to the next one, laying out each page on the way.
    auto only = [t](std::initializer_list<int> pages, int shown) {
        auto chosen = [&](int i) { return std::find(pages.begin(), pages.end(), i) != pages.end(); };
        for (int i = 0; i < t->count(); ++i)
            if (chosen(i)) t->setTabEnabled(i, true);
        // Skipped when the shown page is not among the chosen ones, as for index 0, where no page
        // is enabled at all.
        if (chosen(shown)) t->setCurrentIndex(shown);
        const int inView = t->currentIndex();
        for (int i = 0; i < t->count(); ++i)
            if (!chosen(i) && i != inView) t->setTabEnabled(i, false);
        // currentIndex() is -1 when there are no tabs, hence the lower bound.
        if (inView >= 0 && !chosen(inView)) t->setTabEnabled(inView, false);
        t->setCurrentIndex(shown);
    };
    // The tab numbers are fixed positions in the form: moving a page there means changing them
    // here. Index 2, for example, enables pages 0 to 5 and opens page 1.
    switch (f.expansionType->currentIndex()) {
    case 0:
        only({}, 0);
        break;
    case 1:
        only({7}, 7);
        break;
    case 2:
        only({0, 1, 2, 3, 4, 5}, 1);
        break;
    case 3:
        only({0, 6}, 6);
        f.orbitalType->show();
        f.radialType->show();
        break;
    default: // no model chosen (no magnetic site): every page stays reachable
        for (int i = 0; i < t->count(); ++i)
            t->setTabEnabled(i, true);
        break;
    }
}

// Fits the orbital rows to the chosen shell: three for 2p, five for 3d, seven for 4f, and four for
// sp, three p rows and one s row. Any other text returns early, with the separate s shell widgets
// hidden and the orbital rows untouched.
void shellRows(const Form& f)
{
    const std::initializer_list<QWidget*> spRows = {f.slaterNspLabel, f.orbitalNsp, f.slaterZspLabel,
                                                    f.orbitalZsp, f.orbitalZFits[1]};
    f.slaterNLabel->setText(QStringLiteral("n:"));
    f.slaterZLabel->setText(QStringLiteral("Z:"));
    for (QWidget* w : spRows)
        if (w) w->hide();
    const QString shell = f.orbitalType->currentText();
    const bool sp = shell == QLatin1String("sp");
    int l = 1, rows = 3;
    if (shell == QLatin1String("3d"))
        l = 2, rows = 5;
    else if (shell == QLatin1String("4f"))
        l = 3, rows = 7;
    else if (sp)
        rows = 4;
    else if (shell != QLatin1String("2p"))
        return;
    // The row whose phase is the reference (0, locked): the last p or l orbital.
    const int reference = sp ? 2 : rows - 1;
    // Keeps the changes below from being signalled as if the person had made them; the blockers
    // last until the function returns. 22 is the most there can be: three widgets for each of
    // seven rows, and the fit box of the second Z.
    std::vector<QSignalBlocker> quiet;
    quiet.reserve(22);
    for (std::size_t i = 0; i < 7; ++i)
        for (QObject* o : std::initializer_list<QObject*>{f.phases[i], f.orbitalFits[i], f.phaseFits[i]})
            if (o) quiet.emplace_back(o);
    if (QCheckBox* spFit = f.orbitalZFits[1]) {
        quiet.emplace_back(spFit);
        spFit->setChecked(false);
    }
    for (int i = 0; i < 7; ++i) {
        const std::size_t k = std::size_t(i);
        const bool shown = i < rows;
        for (QWidget* w : std::initializer_list<QWidget*>{f.orbitalLabels[k], f.orbitals[k], f.phaseLabels[k],
                                                          f.phases[k], f.orbitalFits[k], f.phaseFits[k]})
            if (w) w->setVisible(shown);
        // A hidden row gives up its fit marks, so read() cannot return a fit for an orbital that
        // is not part of the shell. Its values stay in the boxes.
        if (!shown) {
            setFlag(f.orbitalFits[k], 0);
            setFlag(f.phaseFits[k], 0);
            continue;
        }
        // For 3d, l = 2 and rows 0 to 4 are m = -2 to 2. For sp, rows 0 to 2 are p with m = -1 to
        // 1, and row 3 is the s orbital with l = m = 0.
        const int rl = sp && i == 3 ? 0 : l, rm = sp && i == 3 ? 0 : i - l; // row g is m = -l
        f.orbitalLabels[k]->setText(QStringLiteral("C") + sup(rl, rm));
        f.phaseLabels[k]->setText(QStringLiteral("\u03c6") + sup(rl, rm));
        // Row 4 for 3d, row 2 for sp. One phase is pinned at 0 and not fitted, because a phase
        // common to all the orbitals leaves the density unchanged.
        const bool locked = i == reference;
        if (locked) {
            f.phases[k]->setValue(0);
            setFlag(f.phaseFits[k], 0);
        }
        // Set in both directions: a row locked under the previous shell must become editable again
        // under this one.
        f.phases[k]->setEnabled(!locked);
        if (f.phaseFits[k]) f.phaseFits[k]->setEnabled(!locked);
    }
    // Two shells, two pairs of n and Z: the first pair is relabelled for p and the pair hidden
    // above comes back for s.
    if (sp) {
        f.slaterNLabel->setText(QStringLiteral("n<sub>p</sub>:"));
        f.slaterZLabel->setText(QStringLiteral("Z<sub>p</sub>:"));
        f.slaterNspLabel->setText(QStringLiteral("n<sub>s</sub>:"));
        f.slaterZspLabel->setText(QStringLiteral("Z<sub>s</sub>:"));
        for (QWidget* w : spRows)
            if (w) w->show();
    }
}

// Draws graph 0 and sets the vertical range anew, so that it covers at least 0 to 1 with a margin
// of 0.05. A curve from -0.1 to 1 gives -0.15 to 1.05.
void plotJ0(const Form& f, const Element& e)
{
    const std::vector<double> y = ffcurves::jlCurve(e.magneticFormFactor, false), s = ffcurves::grid();
    QCPGraph* g = f.plot->graph(0);
    g->setData(points(s), points(y), true);
    g->setLineStyle(QCPGraph::lsLine);
    g->setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine));
    g->setName(f.magatom->currentText() + QStringLiteral(" j0"));
    const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
    f.plot->yAxis->setRange(std::min(0.0, *lo) - 0.05, std::max(1.0, *hi) + 0.05);
    f.plot->legend->setVisible(true);
    f.plot->replot();
}

// Empties graphs 1 and 2, the model's curves; graph 0 with the plain j0 curve stays.
void clearModelCurves(const Form& f)
{
    for (int g = 1; g <= 2; ++g) {
        f.plot->graph(g)->data()->clear();
        f.plot->graph(g)->removeFromLegend();
    }
    f.plot->replot();
}

namespace {
Eigen::Vector3d weightsOf(const Form& f)
{
    return {f.weights[0]->value(), f.weights[1]->value(), f.weights[2]->value()};
}
} // namespace

// Puts the chosen model into graph 1 and, for plot type 3, its second part into graph 2. Kind 1 is
// computed directly from the radial weights; from kind 2 on the values come from the callback.
void plotModelCurves(const Form& f, const Element& e, const FormFactors& factors)
{
    const int kind = f.expansionType->currentIndex(), type = f.plotType->currentIndex();
    std::vector<double> y1(ffcurves::gridPoints, 0.0), y2 = y1;
    bool drawn = true;
    if (kind == 1) {
        // Both are set to the same curve, so the range computed below covers just what is drawn.
        y1 = y2 = ffcurves::radialSum(e, weightsOf(f));
    } else if (kind >= 2) {
        std::vector<std::complex<double>> values;
        // The null means that no reason is asked for: on failure the curves are simply left out.
        drawn = factors(&values, nullptr);
        if (drawn) {
            const ffcurves::ModelCurves c = ffcurves::modelCurves(values, kind == 2, type);
            y1 = c.y1;
            y2 = c.y2;
        }
    }
    const QVector<double> qs = points(ffcurves::grid());
    const QPen pen(QColor(0, 255, 0), 2, Qt::SolidLine);
    QCPGraph* g1 = f.plot->graph(1);
    QCPGraph* g2 = f.plot->graph(2);
    // Cleared before anything is drawn, so a failed calculation does not leave the previous
    // model's curve on the plot.
    g1->data()->clear();
    g2->data()->clear();
    if (drawn) g1->setData(qs, points(y1), true);
    g1->setLineStyle(QCPGraph::lsLine);
    g1->setPen(pen);
    const QString model = kind == 3 ? QStringLiteral("Orb") : QStringLiteral("MP");
    if (kind >= 2) {
        g1->addToLegend();
        g1->setName(ffcurves::curveName(model, type, false));
        // Type 3 yields two curves of one colour, told apart by the dashed line. For the other
        // types graph 2 stays empty and leaves the legend.
        if (type == 3 && drawn) {
            g2->setData(qs, points(y2), true);
            g2->setLineStyle(QCPGraph::lsLine);
            QPen dashed = pen;
            dashed.setStyle(Qt::DashLine);
            g2->setPen(dashed);
            g2->setName(ffcurves::curveName(model, type, true));
            g2->addToLegend();
        } else {
            g2->removeFromLegend();
        }
    } else if (kind == 1) {
        g1->addToLegend();
        g1->setName(f.magatom->currentText() + QStringLiteral(" jn"));
        g2->removeFromLegend();
    }
    if (drawn) {
        const double ymin =
            std::min(*std::min_element(y1.begin(), y1.end()), *std::min_element(y2.begin(), y2.end()));
        const double ymax =
            std::max(*std::max_element(y1.begin(), y1.end()), *std::max_element(y2.begin(), y2.end()));
        QCPRange r = f.plot->yAxis->range();
        // The range only grows, keeping a margin of 0.05. From -0.05 to 1.05, a minimum of -0.2
        // moves the lower end to -0.25, while a maximum of 0.9 leaves the upper end alone.
        // Infinite or NaN extremes do not reach the axis.
        if (std::isfinite(ymin) && ymin < r.lower + 0.05) r.lower = ymin - 0.05;
        if (std::isfinite(ymax) && r.upper - 0.05 < ymax) r.upper = ymax + 0.05;
        f.plot->yAxis->setRange(r);
        f.plot->yAxisRange = r;
    }
    f.plot->legend->setVisible(true);
    f.plot->replot();
}

// Writes the curves of the current model as text. Columns that do not belong to the kind are
// passed on empty. The file is written last, so a failed calculation returns false with its reason
// before the file is touched.
bool saveModelTable(const Form& f, const Element& e, const FormFactors& factors, const QString& fileName,
                    QString* why)
{
    const int kind = f.expansionType->currentIndex();
    const std::vector<double> c0 = ffcurves::jlCurve(e.magneticFormFactor, false);
    std::vector<double> c1, re, im;
    if (kind == 1) c1 = ffcurves::radialSum(e, weightsOf(f));
    if (kind >= 2) {
        std::vector<std::complex<double>> values;
        if (!factors(&values, why)) return false;
        // Type 3 whatever the plot shows: the table gets both the real and the imaginary part.
        const ffcurves::ModelCurves c = ffcurves::modelCurves(values, kind == 2, 3);
        re = c.y1;
        im = c.y2;
    }
    const QString table =
        ffcurves::modelTable(kind, f.magatom->currentText(), f.plot->xAxis->label(), c0, c1, re, im);
    return ffcurves::writeText(fileName, table, why);
}

// Rebuilds the scene for the multipole and orbital kinds; for the others it only asks for a
// repaint. The model drawn is a temporary one from the form, so scaling it here does not alter the
// stored model.
void drawDensity(const Form& f, GLWidget& view, double orbitalShrink)
{
    const int kind = f.expansionType->currentIndex();
    if (kind != 2 && kind != 3) {
        view.update();
        return;
    }
    GLScene* scene = &view.scene;
    // Without this each call would add its surfaces on top of those of the call before.
    scene->deleteAllActors();
    view.setcell(5, 5, 5, 90, 90, 90);
    GLUnitCell(scene, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}, 0.05, 0, 1, 0, 1, 0, 1, true, false, 100, view.isDark());
    // Must match the cube of edge 5 set just above.
    const Eigen::Matrix3d cell = 5 * Eigen::Matrix3d::Identity();
    const Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    const Eigen::Vector4d yellow(1, 1, 0, 1);
    if (kind == 3) {
        Multipoles m = formModel(f, true);
        m.expansionType = QStringLiteral("orbital expansion");
        m.displayMode = QStringLiteral("orbitalwsum");
        const double norm = m.orbitalCoefficients.norm();
        // With all coefficients 0 there is no orbital to draw, and the division below would be by
        // zero.
        if (norm > 0) {
            // Scales the coefficients to a length of 1 / orbitalShrink: for (3, 4) the norm is 5,
            // a shrink of 2 divides by 10, and (0.3, 0.4) has length 0.5. The table built in
            // formModel() still has the old values, hence the rebuild that follows.
            m.orbitalCoefficients /= orbitalShrink * norm;
            m.buildOrbNormCs();
            GLSphs(QString(), scene, origin, m, cell, f.orbitalType->currentIndex() + 1, 3, yellow, 100);
        }
        view.update();
        return;
    }
    Multipoles m = formModel(f, false);
    QCPColorGradient gradient(QCPColorGradient::gpPolar); // color() is not const
    auto colourOf = [&](int l, double c) -> Eigen::Vector4d {
        if (f.colourScale->isChecked()) {
            // Colours by the signed square on a scale from -1 to 1: c = -0.5 gives -0.25, and 0
            // would be the middle.
            const double sign = c > 0 ? 1 : c < 0 ? -1 : 0;
            const QColor q = QColor::fromRgb(gradient.color(sign * c * c, QCPRange(-1, 1)));
            return {q.redF(), q.greenF(), q.blueF(), 1};
        }
        static const Eigen::Vector4d fixed[5] = {
            {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
        // Without the scale each order l from 0 to 4 has its own fixed colour, whatever the sign
        // of c.
        return fixed[l];
    };
    const auto coefficients = coefficientsOf(m);
    if (f.shownOrders[0]->isChecked() && m.monopoles[0] != 0) {
        m.displayMode = QStringLiteral("square");
        GLSphs(QString(), scene, origin, m, cell, 0, 0, colourOf(0, m.monopoles[0]), 100);
    }
    // Steps through coefficientsOf() along with l and mm. It advances in the loop header, so a
    // skipped surface does not shift the rest: l = 2, mm = -1 is reached at 2 + 3 + 1 = 6, the
    // second quadrupole.
    std::size_t at = 2; // the second monopole is not drawn
    for (int l = 1; l <= 4; ++l)
        for (int mm = -l; mm <= l; ++mm, ++at) {
            const double c = *coefficients[at];
            // A zero coefficient would have no surface, so it is left out even when its order is
            // ticked.
            if (!f.shownOrders[std::size_t(l)]->isChecked() || c == 0) continue;
            m.displayMode = QStringLiteral("square");
            GLSphs(QString(), scene, origin, m, cell, l, mm, colourOf(l, c), 100);
        }
    if (f.weightedSum->isChecked()) {
        m.displayMode = QStringLiteral("wsum");
        // All coefficients zero: there is no sum to draw (and no norm to divide by).
        if (ffcurves::scaleForSum(m)) GLSphs(QString(), scene, origin, m, cell, 3, 3, yellow, 100);
    }
    view.update();
}

// Renders the view in tiles and saves them as one PNG. Nothing is saved after a cancel or a failed
// rendering; `why` may be null in either case.
bool exportDensityPicture(GLWidget& view, QWidget* parent, const QString& fileName, int zoom, QString* why)
{
    const windowlife::Calculation hold(*view.window()); // the view drawn is that window's
    DensityViewExport tiles(view);
    graphicexport::Request request;
    request.zoom = zoom;
    // One step per tile: a zoom of 3 makes 9.
    QProgressDialog progress(QObject::tr("Exporting graphics..."), QObject::tr("Cancel"), 0, zoom * zoom,
                             parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumWidth(300);
    progress.show();
    const graphicexport::Result r = graphicexport::render(tiles, request, [&](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        // Lets the dialog repaint and take a click on Cancel during the rendering. Other events
        // get through as well, which is why the window is held above.
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
    view.update();
    // Tested before `ok`, so that a cancel gets its own message and not that of a failure.
    if (r.cancelled) {
        if (why) *why = QObject::tr("The export was cancelled: nothing was saved.");
        return false;
    }
    if (!r.ok) {
        if (why) *why = r.message;
        return false;
    }
    return graphicexport::savePng(r.image, fileName, why);
}

} // namespace mpform
