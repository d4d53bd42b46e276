// The Form factor tab: the working copies of the shown phase's form-factor models, the panel that edits
// one of them, the f(q) plot and the density view of the edited model, and the three exports.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "app/app_host.h"
#include "app/formfactors/ff_curves.h"
#include "app/formfactors/ff_plot.h"
#include "app/graphic_export.h"
#include "app/messages.h"
#include "model/magmode.h"
#include "view3d/glsphs.h"
#include "view3d/glunitcell.h"
#include "view3d/glwidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMouseEvent>
#include <QProgressDialog>
#include <qcustomplot.h>

namespace {

QString sup(int l, int m)
{
    return QStringLiteral("<sub>%1</sub><sup>%2</sup>").arg(l).arg(m);
}

// The 26 per-order coefficients in box order: C00, C00', then the orders 1..4 by increasing m.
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

// The fit box of coefficient i (box order) in the coefficient flag table: column l, row l + m (C00' row 1).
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

class DensityViewExport : public graphicexport::View
{
public:
    explicit DensityViewExport(GLWidget& view) : view(view) {}
    graphicexport::ViewBox box() const override
    {
        const GLWidget::Box b = view.getbox();
        return {b[0], b[1], b[2], b[3], b[4], b[5]};
    }
    void setBox(const graphicexport::ViewBox& b) override { view.setZoom(b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax); }
    QImage grab() override { return view.grabFramebuffer(); }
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

} // namespace

std::vector<QDoubleSpinBox*> Fit_window::coefficientBoxes() const
{
    return {ui->C00,  ui->Cp00, ui->C1m1, ui->C10,  ui->C11, ui->C2m2, ui->C2m1, ui->C20, ui->C21,
            ui->C22,  ui->C3m3, ui->C3m2, ui->C3m1, ui->C30, ui->C31,  ui->C32,  ui->C33, ui->C4m4,
            ui->C4m3, ui->C4m2, ui->C4m1, ui->C40,  ui->C41, ui->C42,  ui->C43,  ui->C44};
}

std::vector<QCheckBox*> Fit_window::coefficientFits() const
{
    std::vector<QCheckBox*> out;
    for (QDoubleSpinBox* b : coefficientBoxes())
        out.push_back(findChild<QCheckBox*>(b->objectName() + QStringLiteral("_fit")));
    return out;
}

void Fit_window::showModel(const Multipoles& src)
{
    Multipoles m = src;
    ui->expansionType->setCurrentText(m.expansionType);
    ui->orbitalType->setCurrentText(m.orbitalType);
    ui->radialType->setCurrentText(m.radialType);
    QDoubleSpinBox* w[] = {ui->wJ2, ui->wJ4, ui->wJ6};
    QCheckBox* wf[] = {ui->wJ2_fit, ui->wJ4_fit, ui->wJ6_fit};
    for (int i = 0; i < 3; ++i) {
        w[i]->setValue(m.radialWeights[i]);
        wf[i]->setChecked(m.radialWeightFlags[i] != 0);
    }
    const auto boxes = coefficientBoxes();
    const auto fits = coefficientFits();
    const auto values = coefficientsOf(m);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->setValue(*values[i]);
        const auto [r, c] = flagCell(int(i));
        if (fits[i]) fits[i]->setChecked(m.CsFlags(r, c) != 0);
    }
    ui->localtheta->setValue(m.theta);
    ui->localphi->setValue(m.phi);
    ui->localchi->setValue(m.chi);
    QSpinBox* n[] = {ui->Sn0, ui->Sn0p, ui->Sn1, ui->Sn2, ui->Sn3, ui->Sn4};
    QDoubleSpinBox* z[] = {ui->SZ0, ui->SZ0p, ui->SZ1, ui->SZ2, ui->SZ3, ui->SZ4};
    QCheckBox* zf[] = {ui->SZ0_fit, ui->SZ0p_fit, ui->SZ1_fit, ui->SZ2_fit, ui->SZ3_fit, ui->SZ4_fit};
    for (int i = 0; i < 6; ++i) {
        n[i]->setValue(int(std::trunc(m.n[i])));
        z[i]->setValue(m.Z[i]);
        zf[i]->setChecked(m.ZFlags[i] != 0);
    }
    ui->orbSn->setValue(m.orbitalN[0]);
    ui->orbSnsp->setValue(m.orbitalN[1]);
    ui->orbSZ->setValue(m.orbitalZ[0]);
    ui->orbSZsp->setValue(m.orbitalZ[1]);
    ui->orbSZ_fit->setChecked(m.orbitalZFlags[0] != 0);
    ui->orbSZsp_fit->setChecked(m.orbitalZFlags[1] != 0);
    QDoubleSpinBox* oc[] = {ui->orbG, ui->orbF, ui->orbE, ui->orbD, ui->orbC, ui->orbB, ui->orbA};
    QDoubleSpinBox* op[] = {ui->orbPhG, ui->orbPhF, ui->orbPhE, ui->orbPhD, ui->orbPhC, ui->orbPhB, ui->orbPhA};
    QCheckBox* ocf[] = {ui->orbG_fit, ui->orbF_fit, ui->orbE_fit, ui->orbD_fit, ui->orbC_fit, ui->orbB_fit, ui->orbA_fit};
    QCheckBox* opf[] = {ui->orbPhG_fit, ui->orbPhF_fit, ui->orbPhE_fit, ui->orbPhD_fit,
                        ui->orbPhC_fit, ui->orbPhB_fit, ui->orbPhA_fit};
    for (int i = 0; i < 7; ++i) {
        oc[i]->setValue(m.orbitalCoefficients[i]);
        op[i]->setValue(m.orbitalPhases[i]);
        ocf[i]->setChecked(m.orbitalCoefficientFlags[i] != 0);
        opf[i]->setChecked(m.orbitalPhaseFlags[i] != 0);
    }
}

void Fit_window::readModel(Multipoles& m) const
{
    m.expansionType = ui->expansionType->currentText();
    m.orbitalType = ui->orbitalType->currentText();
    m.radialType = ui->radialType->currentText();
    QDoubleSpinBox* w[] = {ui->wJ2, ui->wJ4, ui->wJ6};
    QCheckBox* wf[] = {ui->wJ2_fit, ui->wJ4_fit, ui->wJ6_fit};
    for (int i = 0; i < 3; ++i) {
        m.radialWeights[i] = w[i]->value();
        m.radialWeightFlags[i] = wf[i]->isChecked() ? 1 : 0;
    }
    const auto boxes = coefficientBoxes();
    const auto fits = coefficientFits();
    const auto values = coefficientsOf(m);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        *values[i] = boxes[i]->value();
        const auto [r, c] = flagCell(int(i));
        if (fits[i]) m.CsFlags(r, c) = fits[i]->isChecked() ? 1 : 0;
    }
    m.theta = ui->localtheta->value();
    m.phi = ui->localphi->value();
    m.chi = ui->localchi->value();
    QSpinBox* n[] = {ui->Sn0, ui->Sn0p, ui->Sn1, ui->Sn2, ui->Sn3, ui->Sn4};
    QDoubleSpinBox* z[] = {ui->SZ0, ui->SZ0p, ui->SZ1, ui->SZ2, ui->SZ3, ui->SZ4};
    QCheckBox* zf[] = {ui->SZ0_fit, ui->SZ0p_fit, ui->SZ1_fit, ui->SZ2_fit, ui->SZ3_fit, ui->SZ4_fit};
    for (int i = 0; i < 6; ++i) {
        m.n[i] = n[i]->value();
        m.Z[i] = z[i]->value();
        m.ZFlags[i] = zf[i]->isChecked() ? 1 : 0;
    }
    m.orbitalN = {ui->orbSn->value(), ui->orbSnsp->value()};
    m.orbitalZ = {ui->orbSZ->value(), ui->orbSZsp->value()};
    m.orbitalZFlags = {ui->orbSZ_fit->isChecked() ? 1 : 0, ui->orbSZsp_fit->isChecked() ? 1 : 0};
    QDoubleSpinBox* oc[] = {ui->orbG, ui->orbF, ui->orbE, ui->orbD, ui->orbC, ui->orbB, ui->orbA};
    QDoubleSpinBox* op[] = {ui->orbPhG, ui->orbPhF, ui->orbPhE, ui->orbPhD, ui->orbPhC, ui->orbPhB, ui->orbPhA};
    QCheckBox* ocf[] = {ui->orbG_fit, ui->orbF_fit, ui->orbE_fit, ui->orbD_fit, ui->orbC_fit, ui->orbB_fit, ui->orbA_fit};
    QCheckBox* opf[] = {ui->orbPhG_fit, ui->orbPhF_fit, ui->orbPhE_fit, ui->orbPhD_fit,
                        ui->orbPhC_fit, ui->orbPhB_fit, ui->orbPhA_fit};
    for (int i = 0; i < 7; ++i) {
        m.orbitalCoefficients[i] = oc[i]->value();
        m.orbitalPhases[i] = op[i]->value();
        m.orbitalCoefficientFlags[i] = ocf[i]->isChecked() ? 1 : 0;
        m.orbitalPhaseFlags[i] = opf[i]->isChecked() ? 1 : 0;
    }
    m.buildCs();
    m.buildOrbNormCs();
}

// The model the plots draw: the panel as it stands, not the stored copy.
Multipoles Fit_window::panelModel(bool orbital) const
{
    Multipoles m(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                 Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(), Multipoles::Vector6d::Zero(),
                 Multipoles::Vector6d::Zero());
    readModel(m);
    if (orbital) m.orbitalPhases[6] = 0;
    m.buildCs();
    m.buildOrbNormCs();
    return m;
}

// The panel into the working copy of the shown atom, and the working copies into their sites: the
// model is the one source the change cycle lays out.
void Fit_window::storeModels()
{
    if (currentMagAtom >= 0 && std::size_t(currentMagAtom) < multipoleModels.size())
        readModel(multipoleModels[std::size_t(currentMagAtom)]);
    MagMode& ph = *session->phases()[std::size_t(currentPhase)];
    std::size_t k = 0;
    for (std::size_t m = 0; m < ph.magneticSites.size() && k < multipoleModels.size(); ++m) {
        const int s = ph.magneticSites[m];
        if (s < 0 || std::size_t(s) >= ph.sites.size() || !ph.sites[std::size_t(s)]) continue;
        const Eigen::Matrix3d rotation = ph.sites[std::size_t(s)]->multipoles.rotation;
        ph.sites[std::size_t(s)]->multipoles = multipoleModels[k++];
        ph.sites[std::size_t(s)]->multipoles.rotation = rotation;
    }
}

void Fit_window::refreshModels()
{
    if (!layoutOptions().formFactors) return; // the cycle changed no model
    const MagMode& ph = *session->phases()[std::size_t(currentPhase)];
    std::vector<Multipoles> fresh;
    for (int s : ph.magneticSites)
        if (s >= 0 && std::size_t(s) < ph.sites.size() && ph.sites[std::size_t(s)]) fresh.push_back(ph.sites[std::size_t(s)]->multipoles);
    if (fresh.size() != multipoleModels.size()) return; // the rows follow at the next showing
    multipoleModels = std::move(fresh);
    if (multipoleModels.empty()) return;
    connect_MPsignals(false);
    showModel(multipoleModels[std::size_t(currentMagAtom)]);
    connect_MPsignals(true);
}

void Fit_window::on_useMPs_clicked(bool checked)
{
    setupChanged = true;
    session->setup().useMultipoles = checked; // handed back by an accept
    if (!checked && !layoutOptions().formFactors)
        if (formFactorTab) {
            const int at = ui->tabWidget->indexOf(formFactorTab);
            if (at >= 0) ui->tabWidget->removeTab(at);
        }
    // The parameter lists follow the new layout; the rows keep their names.
    selectPhase(currentPhase);
}

void Fit_window::expansionPages()
{
    QTabWidget* t = ui->tabWidget_2;
    ui->orbitalType->hide();
    ui->radialType->hide();
    const int kind = ui->expansionType->currentIndex();
    auto only = [t](std::initializer_list<int> pages) {
        for (int i = 0; i < t->count(); ++i)
            t->setTabEnabled(i, std::find(pages.begin(), pages.end(), i) != pages.end());
    };
    if (kind == 0) {
        only({});
        t->setCurrentIndex(0);
    } else if (kind == 1) {
        only({7});
    } else if (kind == 2) {
        only({0, 1, 2, 3, 4, 5});
        t->setCurrentIndex(1);
    } else if (kind == 3) {
        only({0, 6});
        t->setCurrentIndex(6);
        ui->orbitalType->show();
        ui->radialType->show();
    }
}

void Fit_window::shellRows()
{
    ui->orbSlaterN->setText(QStringLiteral("n:"));
    ui->orbSlaterZ->setText(QStringLiteral("Z:"));
    for (QWidget* w : std::initializer_list<QWidget*>{ui->orbSlaterNsp, ui->orbSnsp, ui->orbSlaterZsp, ui->orbSZsp,
                                                      ui->orbSZsp_fit})
        w->hide();
    const QString shell = ui->orbitalType->currentText();
    const bool sp = shell == QLatin1String("sp");
    int l = 1, rows = 3;
    if (shell == QLatin1String("3d")) l = 2, rows = 5;
    if (shell == QLatin1String("4f")) l = 3, rows = 7;
    if (sp) rows = 4;
    QLabel* caps[7] = {ui->orbGlabel, ui->orbFlabel, ui->orbElabel, ui->orbDlabel,
                       ui->orbClabel, ui->orbBlabel, ui->orbAlabel};
    QLabel* phcaps[7] = {ui->orbPhGlabel, ui->orbPhFlabel, ui->orbPhElabel, ui->orbPhDlabel,
                         ui->orbPhClabel, ui->orbPhBlabel, ui->orbPhAlabel};
    QDoubleSpinBox* amp[] = {ui->orbG, ui->orbF, ui->orbE, ui->orbD, ui->orbC, ui->orbB, ui->orbA};
    QDoubleSpinBox* ph[] = {ui->orbPhG, ui->orbPhF, ui->orbPhE, ui->orbPhD, ui->orbPhC, ui->orbPhB, ui->orbPhA};
    QCheckBox* af[] = {ui->orbG_fit, ui->orbF_fit, ui->orbE_fit, ui->orbD_fit, ui->orbC_fit, ui->orbB_fit, ui->orbA_fit};
    QCheckBox* pf[] = {ui->orbPhG_fit, ui->orbPhF_fit, ui->orbPhE_fit, ui->orbPhD_fit,
                       ui->orbPhC_fit, ui->orbPhB_fit, ui->orbPhA_fit};
    // The row whose phase is the reference (0, locked): the last p or l orbital.
    const int reference = sp ? 2 : rows - 1;
    // Layout of the page, not an edit: the boxes it resets start no change cycle.
    std::vector<QSignalBlocker> quiet;
    quiet.reserve(22);
    for (QObject* o : std::initializer_list<QObject*>{ph[0], ph[1], ph[2], ph[3], ph[4], ph[5], ph[6], af[0], af[1], af[2],
                                                      af[3], af[4], af[5], af[6], pf[0], pf[1], pf[2], pf[3], pf[4], pf[5],
                                                      pf[6], ui->orbSZsp_fit})
        quiet.emplace_back(o);
    ui->orbSZsp_fit->setChecked(false);
    for (int i = 0; i < 7; ++i) {
        const bool shown = i < rows;
        for (QWidget* w : std::initializer_list<QWidget*>{caps[i], amp[i], phcaps[i], ph[i], af[i], pf[i]})
            w->setVisible(shown);
        if (!shown) {
            af[i]->setChecked(false);
            pf[i]->setChecked(false);
            continue;
        }
        const int rl = sp && i == 3 ? 0 : l, rm = sp && i == 3 ? 0 : i - l;
        caps[i]->setText(QStringLiteral("C") + sup(rl, rm));
        phcaps[i]->setText(QStringLiteral("\u03c6") + sup(rl, rm));
        const bool locked = i == reference;
        if (locked) {
            ph[i]->setValue(0);
            pf[i]->setChecked(false);
        }
        ph[i]->setEnabled(!locked);
        pf[i]->setEnabled(!locked);
    }
    if (sp) {
        ui->orbSlaterN->setText(QStringLiteral("n<sub>p</sub>:"));
        ui->orbSlaterZ->setText(QStringLiteral("Z<sub>p</sub>:"));
        ui->orbSlaterNsp->setText(QStringLiteral("n<sub>s</sub>:"));
        ui->orbSlaterZsp->setText(QStringLiteral("Z<sub>s</sub>:"));
        for (QWidget* w : std::initializer_list<QWidget*>{ui->orbSlaterNsp, ui->orbSnsp, ui->orbSlaterZsp,
                                                          ui->orbSZsp, ui->orbSZsp_fit})
            w->show();
    }
}

void Fit_window::on_MPparameterChanged()
{
    QObject* from = sender();
    if (from == ui->expansionType) expansionPages();
    if (from == ui->orbitalType) shellRows();
    const bool direction = ui->expansionType->currentIndex() > 1;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->magffH, ui->magffK, ui->magffL, ui->plotType})
        w->setEnabled(direction && ui->magatom->count() > 0);
    plotMultipoles();
    emit formFactorPanelEdited();
    if (ui->magatom->count() == 0 || qobject_cast<QAbstractButton*>(from)) return;
    plotMagff();
    if (ui->expansionType->currentIndex() == 0) {
        for (int g = 1; g <= 2; ++g) {
            ui->ffplot->graph(g)->data()->clear();
            ui->ffplot->graph(g)->removeFromLegend();
        }
        ui->ffplot->replot();
    } else {
        plotMPmagff();
    }
}

void Fit_window::on_magatom_currentIndexChanged(int index)
{
    if (currentMagAtom >= 0 && std::size_t(currentMagAtom) < multipoleModels.size())
        readModel(multipoleModels[std::size_t(currentMagAtom)]);
    if (index < 0 || std::size_t(index) >= multipoleModels.size()) return;
    if (index != currentMagAtom) {
        connect_signals(false);
        connect_MPsignals(false);
        showModel(multipoleModels[std::size_t(index)]);
        connect_MPsignals(true);
        emit ui->expansionType->currentIndexChanged(ui->expansionType->currentIndex());
        emit ui->orbitalType->currentIndexChanged(ui->orbitalType->currentIndex());
        connect_signals(true);
    }
    currentMagAtom = index;
    on_MPparameterChanged();
}

void Fit_window::on_wsum_clicked(bool checked)
{
    if (checked) {
        for (QCheckBox* c : {ui->showmono, ui->showdi, ui->showquadru, ui->showoctu, ui->showhexadeca})
            c->setChecked(false);
    }
    plotMultipoles();
}

void Fit_window::on_plotType_currentIndexChanged(int)
{
    if (ui->magatom->count() > 0 && ui->expansionType->currentIndex() >= 2) plotMPmagff();
}

Element Fit_window::shownElement() const
{
    AppHost* app = appHostOf(parentWidget());
    static const std::map<std::string, Element> none;
    return ffcurves::lookup(ui->magatom->currentText().toUtf8().toStdString(), app ? app->userElements() : none);
}

// The form factors of the edited model at the shown atom of the shown phase (not the main window's
// phase with the fit window's atom index); false with why for a zero direction or a missing atom.
bool Fit_window::modelFormFactors(std::vector<std::complex<double>>* f, QString* why) const
{
    const int kind = ui->expansionType->currentIndex();
    const Eigen::Vector3i hkl(ui->magffH->value(), ui->magffK->value(), ui->magffL->value());
    if (hkl.isZero()) {
        if (why) *why = tr("The direction H = K = L = 0 has no length: choose another direction.");
        return false;
    }
    AppHost* app = appHostOf(parentWidget());
    const double wavelength = app ? app->wavelengthInUse() : 1.0;
    ffcurves::AtomRef at;
    return ffcurves::atomOf(session->phases(), currentPhase, 0, ui->magatom->currentIndex(), &at, why) &&
           ffcurves::formFactorsAlong(session->phases(), at, panelModel(kind == 3), hkl, wavelength,
                                      ui->expansionType->currentText(), f, why);
}

void Fit_window::plotMagff()
{
    const std::vector<double> f = ffcurves::jlCurve(shownElement().magneticFormFactor, false), s = ffcurves::grid();
    QCPGraph* g = ui->ffplot->graph(0);
    g->setData(QVector<double>(s.begin(), s.end()), QVector<double>(f.begin(), f.end()), true);
    g->setLineStyle(QCPGraph::lsLine);
    g->setPen(QPen(QColor(255, 0, 0), 2, Qt::SolidLine));
    g->setName(ui->magatom->currentText() + QStringLiteral(" j0"));
    const auto [lo, hi] = std::minmax_element(f.begin(), f.end());
    ui->ffplot->yAxis->setRange(std::min(0.0, *lo) - 0.05, std::max(1.0, *hi) + 0.05);
    ui->ffplot->legend->setVisible(true);
    ui->ffplot->replot();
}

void Fit_window::plotMPmagff()
{
    const int kind = ui->expansionType->currentIndex(), type = ui->plotType->currentIndex();
    std::vector<double> y1(ffcurves::gridPoints, 0.0), y2 = y1;
    bool drawn = true;
    const QString label = ui->magatom->currentText();
    if (kind == 1) {
        y1 = y2 = ffcurves::radialSum(shownElement(), {ui->wJ2->value(), ui->wJ4->value(), ui->wJ6->value()});
    } else if (kind >= 2) {
        std::vector<std::complex<double>> f;
        drawn = modelFormFactors(&f, nullptr);
        if (drawn) {
            const ffcurves::ModelCurves c = ffcurves::modelCurves(f, kind == 2, type);
            y1 = c.y1;
            y2 = c.y2;
        }
    }
    const std::vector<double> s = ffcurves::grid();
    const QVector<double> qs(s.begin(), s.end());
    const QPen pen(QColor(0, 255, 0), 2, Qt::SolidLine);
    QCPGraph* g1 = ui->ffplot->graph(1);
    QCPGraph* g2 = ui->ffplot->graph(2);
    g1->data()->clear();
    g2->data()->clear();
    if (drawn) g1->setData(qs, QVector<double>(y1.begin(), y1.end()), true);
    g1->setLineStyle(QCPGraph::lsLine);
    g1->setPen(pen);
    const QString model = kind == 3 ? QStringLiteral("Orb") : QStringLiteral("MP");
    if (kind >= 2) {
        g1->addToLegend();
        g1->setName(ffcurves::curveName(model, type, false));
        if (type == 3 && drawn) {
            g2->setData(qs, QVector<double>(y2.begin(), y2.end()), true);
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
        g1->setName(label + QStringLiteral(" jn"));
        g2->removeFromLegend();
    }
    if (drawn) {
        const double ymin = std::min(*std::min_element(y1.begin(), y1.end()), *std::min_element(y2.begin(), y2.end()));
        const double ymax = std::max(*std::max_element(y1.begin(), y1.end()), *std::max_element(y2.begin(), y2.end()));
        QCPRange r = ui->ffplot->yAxis->range();
        if (std::isfinite(ymin) && ymin < r.lower + 0.05) r.lower = ymin - 0.05;
        if (std::isfinite(ymax) && r.upper - 0.05 < ymax) r.upper = ymax + 0.05;
        ui->ffplot->yAxis->setRange(r);
        ui->ffplot->yAxisRange = r;
    }
    ui->ffplot->legend->setVisible(true);
    ui->ffplot->replot();
}

void Fit_window::plotMultipoles()
{
    const int kind = ui->expansionType->currentIndex();
    if (!multipoleView || ui->magatom->count() == 0 || (kind != 2 && kind != 3)) {
        if (multipoleView) multipoleView->update();
        return;
    }
    GLWidget* view = multipoleView;
    view->scene.deleteAllActors();
    view->setcell(5, 5, 5, 90, 90, 90);
    GLUnitCell(&view->scene, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}, 0.05, 0, 1, 0, 1, 0, 1, true, false, 100);
    const Eigen::Matrix3d cell = 5 * Eigen::Matrix3d::Identity();
    if (kind == 2) {
        Multipoles m = panelModel(false);
        QCPColorGradient gradient(QCPColorGradient::gpPolar);
        auto colourOf = [&](int l, double c) -> Eigen::Vector4d {
            if (ui->colorScale->isChecked()) {
                const QColor q = QColor::fromRgb(gradient.color((c > 0 ? 1 : c < 0 ? -1 : 0) * c * c, QCPRange(-1, 1)));
                return {q.redF(), q.greenF(), q.blueF(), 1};
            }
            static const Eigen::Vector4d fixed[5] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
            return fixed[l];
        };
        QCheckBox* shown[5] = {ui->showmono, ui->showdi, ui->showquadru, ui->showoctu, ui->showhexadeca};
        const auto coefficients = coefficientsOf(m);
        if (shown[0]->isChecked() && m.monopoles[0] != 0) {
            m.displayMode = QStringLiteral("square");
            GLSphs(QString(), &view->scene, Eigen::Vector3d::Zero(), m, cell, 0, 0, colourOf(0, m.monopoles[0]), 100);
        }
        std::size_t at = 2;
        for (int l = 1; l <= 4; ++l)
            for (int mm = -l; mm <= l; ++mm, ++at) {
                const double c = *coefficients[at];
                if (!shown[l]->isChecked() || c == 0) continue;
                m.displayMode = QStringLiteral("square");
                GLSphs(QString(), &view->scene, Eigen::Vector3d::Zero(), m, cell, l, mm, colourOf(l, c), 100);
            }
        if (ui->wsum->isChecked()) {
            m.displayMode = QStringLiteral("wsum");
            if (ffcurves::scaleForSum(m))
                GLSphs(QString(), &view->scene, Eigen::Vector3d::Zero(), m, cell, 3, 3, {1, 1, 0, 1}, 100);
        }
    } else {
        Multipoles m = panelModel(true);
        m.expansionType = QStringLiteral("orbital expansion");
        m.displayMode = QStringLiteral("orbitalwsum");
        const double norm = m.orbitalCoefficients.norm();
        if (norm > 0) {
            m.orbitalCoefficients /= 1.2 * norm;
            m.buildOrbNormCs();
            GLSphs(QString(), &view->scene, Eigen::Vector3d::Zero(), m, cell, ui->orbitalType->currentIndex() + 1, 3,
                   {1, 1, 0, 1}, 100);
        }
    }
    view->update();
}

void Fit_window::initializeMPs()
{
    plotMultipoles();
    if (ui->magatom->count() > 0) {
        plotMagff();
        if (ui->expansionType->currentIndex() > 0) plotMPmagff();
    }
    if (multipoleView) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(multipoleView, &press);
    }
}

void Fit_window::tabWidgetCurrentChanged(int)
{
    if (formFactorTab && ui->tabWidget->currentWidget() == formFactorTab) initializeMPs();
}

// ---- exports

bool Fit_window::saveFormFactorTable(const QString& fileName, QString* why)
{
    const int kind = ui->expansionType->currentIndex();
    const QString label = ui->magatom->currentText();
    const Element e = shownElement();
    const std::vector<double> c0 = ffcurves::jlCurve(e.magneticFormFactor, false);
    std::vector<double> c1, re, im;
    if (kind == 1) c1 = ffcurves::radialSum(e, {ui->wJ2->value(), ui->wJ4->value(), ui->wJ6->value()});
    if (kind >= 2) {
        std::vector<std::complex<double>> f;
        if (!modelFormFactors(&f, why)) return false;
        const ffcurves::ModelCurves c = ffcurves::modelCurves(f, kind == 2, 3);
        re = c.y1;
        im = c.y2;
    }
    return ffcurves::writeText(fileName, ffcurves::modelTable(kind, label, ui->ffplot->xAxis->label(), c0, c1, re, im),
                               why);
}

void Fit_window::on_saveMagffAscii_clicked()
{
    const QString name =
        QFileDialog::getSaveFileName(this, tr("Save plot..."), host->openDirectory(), QStringLiteral("*.dat"));
    if (name.isEmpty()) return;
    QString why;
    if (!saveFormFactorTable(name, &why)) messages::warn(this, why);
}

void Fit_window::on_saveMagffPdf_clicked()
{
    const QString name =
        QFileDialog::getSaveFileName(this, tr("Save plot..."), host->openDirectory(), QStringLiteral("*.pdf"));
    if (name.isEmpty()) return;
    QString why;
    if (!ffplot::savePdf(ui->ffplot, name, &why)) messages::warn(this, why);
}

bool Fit_window::exportDensityPicture(const QString& fileName, int zoom, QString* why)
{
    DensityViewExport view(*multipoleView);
    graphicexport::Request request;
    request.zoom = zoom;
    QProgressDialog progress(tr("Exporting graphics..."), tr("Cancel"), 0, zoom * zoom, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumWidth(300);
    progress.show();
    const graphicexport::Result r = graphicexport::render(view, request, [&](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        QApplication::processEvents();
        return !progress.wasCanceled();
    });
    multipoleView->update();
    if (r.cancelled) {
        if (why) *why = tr("The export was cancelled: nothing was saved.");
        return false;
    }
    if (!r.ok) {
        if (why) *why = r.message;
        return false;
    }
    return graphicexport::savePng(r.image, fileName, why);
}

void Fit_window::on_export_2_clicked()
{
    const QString name =
        QFileDialog::getSaveFileName(this, tr("Export graphic..."), host->openDirectory(), QStringLiteral("*.png"));
    if (name.isEmpty()) return;
    bool ok = false;
    const int zoom =
        QInputDialog::getInt(this, tr("Export graphics..."), tr("Zoom factor:"), 1, 1, graphicexport::maxZoom, 1, &ok);
    if (!ok) return;
    QString why;
    if (!exportDensityPicture(graphicexport::withPngSuffix(name), zoom, &why)) messages::warn(this, why);
}
