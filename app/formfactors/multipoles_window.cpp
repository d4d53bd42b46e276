#include "multipoles_window.h"

#include "ui_multipoles_window.h"

#include "ff_curves.h"
#include "ff_plot.h"

#include "app/app_host.h"
#include "app/app_settings.h"
#include "app/graphic_export.h"
#include "app/messages.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "view3d/glsphs.h"
#include "view3d/glunitcell.h"
#include "view3d/glwidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QTemporaryFile>
#include <QUrl>
#include <cmath>

namespace {

MagMode* phaseOf(AppHost* host, int p)
{
    if (!host || p < 0 || std::size_t(p) >= host->phaseList().size()) return nullptr;
    return host->phaseList()[std::size_t(p)];
}

QString sup(int l, int m)
{
    return QStringLiteral("<sub>%1</sub><sup>%2</sup>").arg(l).arg(m);
}

// The picture export's view: tiles of the density view.
class DensityViewExport : public graphicexport::View
{
public:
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

Multipoles_window::Multipoles_window(QWidget* parent) : QDialog(parent), ui(new Ui::Multipoles_window)
{
    ui->setupUi(this);
    AppHost* host = appHostOf(parent);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    if (host) format.setSamples(host->preferences().multiSamples);
    glWidget = new GLWidget(this);
    glWidget->setFormat(format);
    glWidget->setObjectName(QStringLiteral("widget"));
    glWidget->setMinimumSize(300, 300);
    glWidget->setcell(5, 5, 5, 90, 90, 90); // the frame of the density surface, so the first reset fits it
    ui->mpLayout->addWidget(glWidget, 0);

    ui->C00label->setText(QStringLiteral("C<sub>0</sub><sup>0</sup>"));
    ui->Cp00label->setText(QStringLiteral("C'<sub>0</sub><sup>0</sup>"));
    for (int l = 1; l <= 4; ++l)
        for (int m = -l; m <= l; ++m) {
            const QString name = QStringLiteral("C%1%2%3label")
                                     .arg(l)
                                     .arg(m < 0 ? QStringLiteral("m") : QString())
                                     .arg(std::abs(m));
            if (auto* label = findChild<QLabel*>(name)) label->setText(QStringLiteral("C") + sup(l, m));
        }
    ui->label_theta->setText(QStringLiteral("\u03b8 = "));
    ui->label_phi->setText(QStringLiteral("\u03c6 = "));
    ui->label_chi->setText(QStringLiteral("\u03c7 = "));

    openedPhase = host ? host->currentPhase() : 0;
    {
        const QSignalBlocker block(ui->magatom);
        if (MagMode* p = phaseOf(host, openedPhase))
            for (std::size_t i = 0; i < p->magneticSites.size(); ++i) {
                const int s = p->magneticSites[i];
                if (s < 0 || std::size_t(s) >= p->sites.size() || !p->sites[std::size_t(s)]) continue;
                multipoles.push_back(p->sites[std::size_t(s)]->multipoles);
                ui->magatom->addItem(QString::fromStdString(p->sites[std::size_t(s)]->label));
                if (multipoles.size() == 1) fillForm(multipoles.front());
            }
    }
    siteCount = int(multipoles.size());
    currentAtom = 0;
    if (host) {
        glWidget->setRotationSpeed(host->preferences().rotate_slider);
        glWidget->setZoomSpeed(host->preferences().zoom_slider);
    }

    for (int i = 0; i < 3; ++i)
        ui->ffplot->addGraph();
    if (host)
        ffplot::setUp(ui->ffplot, QStringLiteral("magnetic form factor"), 0, false, host->preferences(),
                      this);

    connectSignals(true);
    on_parameterChanged();
    if (siteCount == 0 || ui->expansionType->currentIndex() != 2) {
        for (QWidget* w : {static_cast<QWidget*>(ui->magffH), static_cast<QWidget*>(ui->magffK),
                           static_cast<QWidget*>(ui->magffL), static_cast<QWidget*>(ui->plotType)})
            w->setEnabled(false);
    }
    if (siteCount == 0) {
        ui->expansionType->clear();
        ui->saveMagffPdf->setEnabled(false);
        ui->saveMagffAscii->setEnabled(false);
    }
    emit ui->expansionType->currentIndexChanged(ui->expansionType->currentIndex());
    emit ui->orbitalType->currentIndexChanged(ui->orbitalType->currentIndex());
}

Multipoles_window::~Multipoles_window()
{
    glWidget->scene.deleteAllActors();
    delete ui;
}

std::vector<QDoubleSpinBox*> Multipoles_window::coefficientBoxes() const
{
    return {ui->C00,  ui->Cp00, ui->C1m1, ui->C10,  ui->C11, ui->C2m2, ui->C2m1, ui->C20, ui->C21,
            ui->C22,  ui->C3m3, ui->C3m2, ui->C3m1, ui->C30, ui->C31,  ui->C32,  ui->C33, ui->C4m4,
            ui->C4m3, ui->C4m2, ui->C4m1, ui->C40,  ui->C41, ui->C42,  ui->C43,  ui->C44};
}
std::vector<QDoubleSpinBox*> Multipoles_window::orbitalBoxes() const
{
    return {ui->orbG, ui->orbF, ui->orbE, ui->orbD, ui->orbC, ui->orbB, ui->orbA};
}
std::vector<QDoubleSpinBox*> Multipoles_window::phaseBoxes() const
{
    return {ui->orbPhG, ui->orbPhF, ui->orbPhE, ui->orbPhD, ui->orbPhC, ui->orbPhB, ui->orbPhA};
}
std::vector<QSpinBox*> Multipoles_window::slaterN() const
{
    return {ui->Sn0, ui->Sn0p, ui->Sn1, ui->Sn2, ui->Sn3, ui->Sn4};
}
std::vector<QDoubleSpinBox*> Multipoles_window::slaterZ() const
{
    return {ui->SZ0, ui->SZ0p, ui->SZ1, ui->SZ2, ui->SZ3, ui->SZ4};
}

namespace {
// The 26 coefficients in box order: C00, C00', then the orders 1..4 by increasing m.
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
} // namespace

void Multipoles_window::fillForm(const Multipoles& src)
{
    Multipoles m = src;
    ui->expansionType->setCurrentText(m.expansionType);
    ui->orbitalType->setCurrentText(m.orbitalType);
    ui->radialType->setCurrentText(m.radialType);
    QDoubleSpinBox* w[] = {ui->wJ2, ui->wJ4, ui->wJ6};
    for (int i = 0; i < 3; ++i)
        w[i]->setValue(m.radialWeights[i]);
    const auto boxes = coefficientBoxes();
    const auto values = coefficientsOf(m);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setValue(*values[i]);
    ui->localtheta->setValue(m.theta);
    ui->localphi->setValue(m.phi);
    ui->localchi->setValue(m.chi);
    for (int i = 0; i < 6; ++i) {
        slaterN()[std::size_t(i)]->setValue(int(std::trunc(m.n[i])));
        slaterZ()[std::size_t(i)]->setValue(m.Z[i]);
    }
    ui->orbSn->setValue(m.orbitalN[0]);
    ui->orbSnsp->setValue(m.orbitalN[1]);
    ui->orbSZ->setValue(m.orbitalZ[0]);
    ui->orbSZsp->setValue(m.orbitalZ[1]);
    for (int i = 0; i < 7; ++i) {
        orbitalBoxes()[std::size_t(i)]->setValue(m.orbitalCoefficients[i]);
        phaseBoxes()[std::size_t(i)]->setValue(m.orbitalPhases[i]);
    }
}

void Multipoles_window::readForm(Multipoles& m) const
{
    m.expansionType = ui->expansionType->currentText();
    m.orbitalType = ui->orbitalType->currentText();
    m.radialType = ui->radialType->currentText();
    QDoubleSpinBox* w[] = {ui->wJ2, ui->wJ4, ui->wJ6};
    for (int i = 0; i < 3; ++i)
        m.radialWeights[i] = w[i]->value();
    const auto boxes = coefficientBoxes();
    const auto values = coefficientsOf(m);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        *values[i] = boxes[i]->value();
    m.theta = ui->localtheta->value();
    m.phi = ui->localphi->value();
    m.chi = ui->localchi->value();
    for (int i = 0; i < 6; ++i) {
        m.n[i] = slaterN()[std::size_t(i)]->value();
        m.Z[i] = slaterZ()[std::size_t(i)]->value();
    }
    m.orbitalN = {ui->orbSn->value(), ui->orbSnsp->value()};
    m.orbitalZ = {ui->orbSZ->value(), ui->orbSZsp->value()};
    for (int i = 0; i < 7; ++i) {
        m.orbitalCoefficients[i] = orbitalBoxes()[std::size_t(i)]->value();
        m.orbitalPhases[i] = phaseBoxes()[std::size_t(i)]->value();
    }
}

Multipoles Multipoles_window::formModel(bool orbital) const
{
    Multipoles m(Eigen::Vector2d::Zero(), Eigen::Vector3d::Zero(), Multipoles::Vector5d::Zero(),
                 Multipoles::Vector7d::Zero(), Multipoles::Vector9d::Zero(), Multipoles::Vector6d::Zero(),
                 Multipoles::Vector6d::Zero());
    m.theta = ui->localtheta->value();
    m.phi = ui->localphi->value();
    m.chi = ui->localchi->value();
    m.expansionType = ui->expansionType->currentText();
    if (!orbital) {
        const auto boxes = coefficientBoxes();
        const auto values = coefficientsOf(m);
        for (std::size_t i = 0; i < boxes.size(); ++i)
            *values[i] = boxes[i]->value();
        for (int i = 0; i < 6; ++i) {
            m.n[i] = slaterN()[std::size_t(i)]->value();
            m.Z[i] = slaterZ()[std::size_t(i)]->value();
        }
        m.buildCs();
        return m;
    }
    for (int i = 0; i < 7; ++i)
        m.orbitalCoefficients[i] = orbitalBoxes()[std::size_t(i)]->value();
    for (int i = 0; i < 6; ++i)
        m.orbitalPhases[i] = phaseBoxes()[std::size_t(i)]->value();
    m.orbitalType = ui->orbitalType->currentText();
    m.radialType = ui->radialType->currentText();
    m.orbitalN = {ui->orbSn->value(), ui->orbSnsp->value()};
    m.orbitalZ = {ui->orbSZ->value(), ui->orbSZsp->value()};
    m.buildOrbNormCs();
    return m;
}

void Multipoles_window::connectSignals(bool on)
{
    const auto dspins = findChildren<QDoubleSpinBox*>();
    const auto ispins = findChildren<QSpinBox*>();
    auto link = [this, on](auto* w, auto signal) {
        if (on)
            connect(w, signal, this, &Multipoles_window::on_parameterChanged, Qt::UniqueConnection);
        else
            disconnect(w, signal, this, &Multipoles_window::on_parameterChanged);
    };
    for (QDoubleSpinBox* w : dspins)
        if (w != ui->orbPhA) link(w, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    for (QSpinBox* w : ispins)
        link(w, QOverload<int>::of(&QSpinBox::valueChanged));
    for (QComboBox* w : {static_cast<QComboBox*>(ui->expansionType), static_cast<QComboBox*>(ui->orbitalType),
                         static_cast<QComboBox*>(ui->radialType)})
        link(w, QOverload<int>::of(&QComboBox::currentIndexChanged));
    for (QCheckBox* w : findChildren<QCheckBox*>())
        link(w, &QCheckBox::stateChanged);
}

void Multipoles_window::enableDirection()
{
    const bool on = ui->expansionType->currentIndex() > 1;
    for (QWidget* w : {static_cast<QWidget*>(ui->magffH), static_cast<QWidget*>(ui->magffK),
                       static_cast<QWidget*>(ui->magffL), static_cast<QWidget*>(ui->plotType)})
        w->setEnabled(on);
}

void Multipoles_window::expansionPages()
{
    QTabWidget* t = ui->tabWidget;
    for (int i = 0; i < t->count(); ++i)
        t->setTabEnabled(i, true);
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

void Multipoles_window::shellRows()
{
    ui->orbSlaterN->setText(QStringLiteral("n:"));
    ui->orbSlaterZ->setText(QStringLiteral("Z:"));
    for (QWidget* w : {static_cast<QWidget*>(ui->orbSlaterNsp), static_cast<QWidget*>(ui->orbSnsp),
                       static_cast<QWidget*>(ui->orbSlaterZsp), static_cast<QWidget*>(ui->orbSZsp)})
        w->hide();
    // Rows a..g (index 6..0 of the boxes from g): (l, m) of each shown row, from g.
    const QString shell = ui->orbitalType->currentText();
    int l = 0, rows = 0;
    if (shell == QLatin1String("2p"))
        l = 1, rows = 3;
    else if (shell == QLatin1String("3d"))
        l = 2, rows = 5;
    else if (shell == QLatin1String("4f"))
        l = 3, rows = 7;
    else if (shell == QLatin1String("sp"))
        l = 1, rows = 4;
    else
        return;
    QLabel* caps[7] = {ui->orbGlabel, ui->orbFlabel, ui->orbElabel, ui->orbDlabel,
                       ui->orbClabel, ui->orbBlabel, ui->orbAlabel};
    QLabel* phcaps[7] = {ui->orbPhGlabel, ui->orbPhFlabel, ui->orbPhElabel, ui->orbPhDlabel,
                         ui->orbPhClabel, ui->orbPhBlabel, ui->orbPhAlabel};
    const auto amp = orbitalBoxes();
    const auto ph = phaseBoxes();
    for (int i = 0; i < 7; ++i) {
        const bool shown = i < rows;
        for (QWidget* w : {static_cast<QWidget*>(caps[i]), static_cast<QWidget*>(amp[std::size_t(i)]),
                           static_cast<QWidget*>(phcaps[i]), static_cast<QWidget*>(ph[std::size_t(i)])})
            w->setVisible(shown);
        if (!shown) continue;
        int rl = l, rm = i - l; // row g is m = -l
        if (shell == QLatin1String("sp") && i == 3) rl = 0, rm = 0;
        caps[i]->setText(QStringLiteral("C") + sup(rl, rm));
        phcaps[i]->setText(QStringLiteral("\u03c6") + sup(rl, rm));
        const bool reference = (shell == QLatin1String("sp")) ? i == 2 : i == rows - 1;
        if (reference) {
            ph[std::size_t(i)]->setValue(0);
            ph[std::size_t(i)]->setEnabled(false);
        } else if (!(shell == QLatin1String("sp") && i == 3)) {
            ph[std::size_t(i)]->setEnabled(true);
        }
    }
    if (shell == QLatin1String("sp")) {
        ui->orbSlaterN->setText(QStringLiteral("n<sub>p</sub>:"));
        ui->orbSlaterZ->setText(QStringLiteral("Z<sub>p</sub>:"));
        ui->orbSlaterNsp->setText(QStringLiteral("n<sub>s</sub>:"));
        ui->orbSlaterZsp->setText(QStringLiteral("Z<sub>s</sub>:"));
        for (QWidget* w : {static_cast<QWidget*>(ui->orbSlaterNsp), static_cast<QWidget*>(ui->orbSnsp),
                           static_cast<QWidget*>(ui->orbSlaterZsp), static_cast<QWidget*>(ui->orbSZsp)})
            w->show();
    }
}

void Multipoles_window::on_parameterChanged()
{
    QObject* from = sender();
    if (from == ui->expansionType) expansionPages();
    if (from == ui->orbitalType) shellRows();
    enableDirection();
    plotMultipoles();
    if (siteCount == 0) return;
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

void Multipoles_window::plotMagff()
{
    AppHost* host = appHostOf(parentWidget());
    const std::string key = ui->magatom->currentText().toUtf8().toStdString();
    const Element e = host ? ffcurves::lookup(key, host->userElements()) : Element();
    const std::vector<double> f = ffcurves::jlCurve(e.magneticFormFactor, false), s = ffcurves::grid();
    QCPGraph* g = ui->ffplot->graph(0);
    g->setData(QVector<double>(s.begin(), s.end()), QVector<double>(f.begin(), f.end()), true);
    g->setLineStyle(QCPGraph::lsLine);
    g->setPen(QPen(QColor(255, 0, 0, 255), 2, Qt::SolidLine));
    g->setName(QString::fromStdString(key) + QStringLiteral(" j0"));
    const auto [lo, hi] = std::minmax_element(f.begin(), f.end());
    ui->ffplot->yAxis->setRange(std::min(0.0, *lo) - 0.05, std::max(1.0, *hi) + 0.05);
    ui->ffplot->legend->setVisible(true);
    ui->ffplot->replot();
}

void Multipoles_window::plotMPmagff()
{
    const int kind = ui->expansionType->currentIndex(), type = ui->plotType->currentIndex();
    AppHost* host = appHostOf(parentWidget());
    std::vector<double> y1(ffcurves::gridPoints, 0.0), y2 = y1;
    bool drawn = true;
    const QString label = ui->magatom->currentText();
    if (kind == 1 && host) {
        QDoubleSpinBox* w[] = {ui->wJ2, ui->wJ4, ui->wJ6};
        y1 = y2 = ffcurves::radialSum(ffcurves::lookup(label.toUtf8().toStdString(), host->userElements()),
                                      {w[0]->value(), w[1]->value(), w[2]->value()});
    } else if (kind >= 2 && host) {
        ffcurves::AtomRef at;
        std::vector<std::complex<double>> f;
        drawn = ffcurves::atomOf(host->phaseList(), host->currentPhase(), host->currentDomain(),
                                 ui->magatom->currentIndex(), &at, nullptr) &&
                ffcurves::formFactorsAlong(host->phaseList(), at, formModel(kind == 3),
                                           {ui->magffH->value(), ui->magffK->value(), ui->magffL->value()},
                                           host->wavelengthInUse(), ui->expansionType->currentText(), &f,
                                           nullptr);
        if (drawn) {
            const ffcurves::ModelCurves c = ffcurves::modelCurves(f, kind == 2, type);
            y1 = c.y1;
            y2 = c.y2;
        }
    }
    const std::vector<double> s = ffcurves::grid();
    const QVector<double> qs(s.begin(), s.end());
    const QPen pen(QColor(0, 255, 0, 255), 2, Qt::SolidLine);
    QCPGraph* g1 = ui->ffplot->graph(1);
    QCPGraph* g2 = ui->ffplot->graph(2);
    g1->data()->clear();
    if (drawn) g1->setData(qs, QVector<double>(y1.begin(), y1.end()), true);
    g1->setLineStyle(QCPGraph::lsLine);
    g1->setPen(pen);
    const QString model = kind == 3 ? QStringLiteral("Orb") : QStringLiteral("MP");
    if (kind >= 2) {
        g1->addToLegend();
        g1->setName(ffcurves::curveName(model, type, false));
        g2->data()->clear();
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
        g2->data()->clear();
        g2->removeFromLegend();
    }
    if (drawn) {
        const double ymin =
            std::min(*std::min_element(y1.begin(), y1.end()), *std::min_element(y2.begin(), y2.end()));
        const double ymax =
            std::max(*std::max_element(y1.begin(), y1.end()), *std::max_element(y2.begin(), y2.end()));
        QCPRange r = ui->ffplot->yAxis->range();
        if (std::isfinite(ymin) && ymin < r.lower + 0.05) r.lower = ymin - 0.05;
        if (std::isfinite(ymax) && r.upper - 0.05 < ymax) r.upper = ymax + 0.05;
        ui->ffplot->yAxis->setRange(r);
        ui->ffplot->yAxisRange = r;
    }
    ui->ffplot->legend->setVisible(true);
    ui->ffplot->replot();
}

void Multipoles_window::plotMultipoles()
{
    const int kind = ui->expansionType->currentIndex();
    if (kind == 2 || kind == 3) {
        glWidget->scene.deleteAllActors();
        glWidget->setcell(5, 5, 5, 90, 90, 90);
        GLUnitCell(&glWidget->scene, {5, 0, 0}, {0, 5, 0}, {0, 0, 5}, 0.05, 0, 1, 0, 1, 0, 1, true, false,
                   100);
        const Eigen::Matrix3d cell = 5 * Eigen::Matrix3d::Identity();
        if (kind == 2) {
            Multipoles m = formModel(false);
            QCPColorGradient gradient(QCPColorGradient::gpPolar);
            auto colourOf = [&](int l, double c) -> Eigen::Vector4d {
                if (ui->colorScale->isChecked()) {
                    const QColor q = QColor::fromRgb(gradient.color((c > 0   ? 1
                                                                     : c < 0 ? -1
                                                                             : 0) *
                                                                        c * c,
                                                                    QCPRange(-1, 1)));
                    return {q.redF(), q.greenF(), q.blueF(), 1};
                }
                static const Eigen::Vector4d fixed[5] = {
                    {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};
                return fixed[l];
            };
            QCheckBox* shown[5] = {ui->showmono, ui->showdi, ui->showquadru, ui->showoctu, ui->showhexadeca};
            const auto coefficients = coefficientsOf(m);
            if (shown[0]->isChecked() && m.monopoles[0] != 0) {
                m.displayMode = QStringLiteral("square");
                GLSphs(QString(), &glWidget->scene, Eigen::Vector3d::Zero(), m, cell, 0, 0,
                       colourOf(0, m.monopoles[0]), 100);
            }
            std::size_t at = 2;
            for (int l = 1; l <= 4; ++l)
                for (int mm = -l; mm <= l; ++mm, ++at) {
                    const double c = *coefficients[at];
                    if (!shown[l]->isChecked() || c == 0) continue;
                    m.displayMode = QStringLiteral("square");
                    GLSphs(QString(), &glWidget->scene, Eigen::Vector3d::Zero(), m, cell, l, mm,
                           colourOf(l, c), 100);
                }
            if (ui->wsum->isChecked()) {
                m.displayMode = QStringLiteral("wsum");
                // All coefficients zero: there is no sum to draw (and no norm to divide by).
                if (ffcurves::scaleForSum(m))
                    GLSphs(QString(), &glWidget->scene, Eigen::Vector3d::Zero(), m, cell, 3, 3, {1, 1, 0, 1},
                           100);
            }
        } else {
            Multipoles m = formModel(true);
            m.expansionType = QStringLiteral("orbital expansion");
            m.displayMode = QStringLiteral("orbitalwsum");
            const double norm = m.orbitalCoefficients.norm();
            if (norm > 0) {
                m.orbitalCoefficients /= 1.04 * norm;
                m.buildOrbNormCs();
                GLSphs(QString(), &glWidget->scene, Eigen::Vector3d::Zero(), m, cell,
                       ui->orbitalType->currentIndex() + 1, 3, {1, 1, 0, 1}, 100);
            }
        }
    }
    glWidget->update();
}

void Multipoles_window::initialize()
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(glWidget, &press);
}

void Multipoles_window::on_magatom_currentIndexChanged(int index)
{
    if (currentAtom >= 0 && std::size_t(currentAtom) < multipoles.size())
        readForm(multipoles[std::size_t(currentAtom)]);
    if (index < 0 || std::size_t(index) >= multipoles.size()) return;
    connectSignals(false);
    fillForm(multipoles[std::size_t(index)]);
    connectSignals(true);
    emit ui->expansionType->currentIndexChanged(ui->expansionType->currentIndex());
    emit ui->orbitalType->currentIndexChanged(ui->orbitalType->currentIndex());
    enableDirection();
    currentAtom = index;
    on_parameterChanged();
}

void Multipoles_window::on_wsum_clicked(bool checked)
{
    if (checked) {
        connectSignals(false);
        for (QCheckBox* b : {ui->showmono, ui->showdi, ui->showquadru, ui->showoctu, ui->showhexadeca})
            b->setChecked(false);
        connectSignals(true);
    }
    plotMultipoles();
}

void Multipoles_window::on_plotType_currentIndexChanged(int)
{
    plotMPmagff();
}

bool Multipoles_window::writeBack(QString* why)
{
    AppHost* host = appHostOf(parentWidget());
    MagMode* p = host ? phaseOf(host, host->currentPhase()) : nullptr;
    if (!p || host->currentPhase() != openedPhase || int(p->magneticSites.size()) != siteCount) {
        if (why)
            *why = tr("The current phase or its magnetic sites changed since this window opened: "
                      "the models were not written. Close the window and open it again.");
        return false;
    }
    for (std::size_t i = 0; i < multipoles.size(); ++i) {
        const int s = p->magneticSites[i];
        if (s < 0 || std::size_t(s) >= p->sites.size() || !p->sites[std::size_t(s)]) {
            if (why)
                *why = tr("Magnetic site %1 names no site of the phase: the models were not written.")
                           .arg(i + 1);
            return false;
        }
    }
    for (std::size_t i = 0; i < multipoles.size(); ++i) {
        multipoles[i].buildCs();
        multipoles[i].buildOrbNormCs();
        AtomInfo* site = p->sites[std::size_t(p->magneticSites[i])];
        const Eigen::Matrix3d rotation = site->multipoles.rotation;
        site->multipoles = multipoles[i];
        site->multipoles.rotation = rotation;
    }
    host->applyModel();
    return true;
}

void Multipoles_window::on_buttonBox_accepted()
{
    if (siteCount > 0) {
        on_magatom_currentIndexChanged(ui->magatom->currentIndex());
        QString why;
        if (!writeBack(&why)) {
            messages::warn(this, why);
            show(); // the dialog's own accept() hid it; the edits stay
            return;
        }
    }
    close();
}

void Multipoles_window::on_buttonBox_rejected()
{
    close();
}

bool Multipoles_window::saveAscii(const QString& fileName, QString* why)
{
    AppHost* host = appHostOf(parentWidget());
    if (!host) return false;
    const int kind = ui->expansionType->currentIndex();
    const QString label = ui->magatom->currentText();
    const Element e = ffcurves::lookup(label.toUtf8().toStdString(), host->userElements());
    const std::vector<double> c0 = ffcurves::jlCurve(e.magneticFormFactor, false);
    std::vector<double> c1, re, im;
    if (kind == 1) c1 = ffcurves::radialSum(e, {ui->wJ2->value(), ui->wJ4->value(), ui->wJ6->value()});
    if (kind >= 2) {
        ffcurves::AtomRef at;
        std::vector<std::complex<double>> f;
        if (!ffcurves::atomOf(host->phaseList(), host->currentPhase(), host->currentDomain(),
                              ui->magatom->currentIndex(), &at, why) ||
            !ffcurves::formFactorsAlong(host->phaseList(), at, formModel(kind == 3),
                                        {ui->magffH->value(), ui->magffK->value(), ui->magffL->value()},
                                        host->wavelengthInUse(), ui->expansionType->currentText(), &f, why))
            return false;
        const ffcurves::ModelCurves c = ffcurves::modelCurves(f, kind == 2, 3);
        re = c.y1;
        im = c.y2;
    }
    return ffcurves::writeText(
        fileName, ffcurves::modelTable(kind, label, ui->ffplot->xAxis->label(), c0, c1, re, im), why);
}

void Multipoles_window::on_saveMagffAscii_clicked()
{
    AppHost* host = appHostOf(parentWidget());
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Save plot..."), host ? host->lastDirectory() : QString(), QStringLiteral("*.dat"));
    if (name.isEmpty()) return;
    QString why;
    if (!saveAscii(name, &why)) messages::warn(this, why);
}

bool Multipoles_window::savePdf(const QString& fileName, QString* why)
{
    return ffplot::savePdf(ui->ffplot, fileName, why);
}

void Multipoles_window::on_saveMagffPdf_clicked()
{
    AppHost* host = appHostOf(parentWidget());
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Save plot..."), host ? host->lastDirectory() : QString(), QStringLiteral("*.pdf"));
    if (name.isEmpty()) return;
    QString why;
    if (!savePdf(name, &why)) messages::warn(this, why);
}

bool Multipoles_window::exportPicture(const QString& fileName, int zoom, QString* why)
{
    DensityViewExport view(*glWidget);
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
    glWidget->update();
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

void Multipoles_window::on_export_2_clicked()
{
    AppHost* host = appHostOf(parentWidget());
    const QString name = QFileDialog::getSaveFileName(
        this, tr("Export graphic..."), host ? host->lastDirectory() : QString(), QStringLiteral("*.png"));
    if (name.isEmpty()) return;
    bool ok = false;
    const int zoom = QInputDialog::getInt(this, tr("Export graphics..."), tr("Zoom factor:"), 1, 1,
                                          graphicexport::maxZoom, 1, &ok);
    if (!ok) return;
    QString why;
    if (!exportPicture(name, zoom, &why)) messages::warn(this, why);
}

void Multipoles_window::on_pickingRules_clicked()
{
    QFile source(QStringLiteral(":/Quorvex_picking_rules.pdf"));
    auto* copy =
        new QTemporaryFile(QDir::tempPath() + QStringLiteral("/Quorvex_picking_rules_XXXXXX.pdf"), this);
    if (!source.open(QIODevice::ReadOnly) || !copy->open() ||
        copy->write(source.readAll()) != source.size() || !copy->flush()) {
        messages::warn(this, tr("The picking rules could not be copied to a temporary file."));
        return;
    }
    copy->close(); // kept (and removed) with the window
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(copy->fileName())))
        messages::warn(this, tr("No viewer opened %1.").arg(copy->fileName()));
}

void Multipoles_window::setStylesheet(const QString&, bool dark)
{
    ffplot::recolour(ui->ffplot, dark);
}

void Multipoles_window::closeEvent(QCloseEvent* event)
{
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
