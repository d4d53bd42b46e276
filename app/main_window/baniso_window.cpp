#include "baniso_window.h"
#include "app/window_life.h"

#include "mainwindow.h" // openBanisoWindow only: the dialog itself reaches the main window as its host

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "fit/beta_preview.h"
#include "fit/beta_table.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/site_symmetrise.h"
#include "ui_baniso_window.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"
#include "widgets/gl_samples.h"
#include "widgets/messages.h"
#include "widgets/theme_notifier.h"

#include <QString>
#include <string>

#include <QCloseEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

Baniso_window::Baniso_window(QWidget* parent, int siteIdx, int phaseIdx)
    : QDialog(parent), siteIndex(siteIdx), phaseIndex(phaseIdx), ui(new Ui::Baniso_window)
{
    ui->setupUi(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { plot_ellipsoid(); });
    resize(641, 318);
    // Three equal columns and rows fill the fixed table without scroll bars.
    ui->Baniso->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->Baniso->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->Baniso->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->Baniso->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppHost* m = host();
    // The dialog shows its site again after every change of the model (the cells not typed in follow it);
    // one whose phase or site is gone refuses its OK.
    if (m)
        windowlife::follow(this, m->modelNotifier(), [this] {
            if (isStale()) return;
            followSite();
            plot_ellipsoid();
        });
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    if (m) format.setSamples(glsamples::viewSamples(m->preferences()));
    view = new GLWidget(this);
    view->setFormat(format);
    view->setObjectName(QStringLiteral("plot"));
    view->setMinimumSize(250, 250);
    placeView(ui->plotLayout, view);

    const MagMode* opened = nullptr;
    if (m && phaseIndex >= 0 && std::size_t(phaseIndex) < m->phaseList().size())
        opened = m->phaseList()[std::size_t(phaseIndex)];
    AtomInfo* a = nullptr;
    if (opened && siteIndex >= 0 && std::size_t(siteIndex) < opened->sites.size())
        a = opened->sites[std::size_t(siteIndex)];
    if (opened && a) {
        openedPhaseId = opened->id;
        openedSiteLabel = a->label;
    }

    // The cells show the site's betas (from its B while it has none) without writing them: only OK does.
    if (a) {
        betaConstraint = a->betaConstraint;
        ties = betatable::tiesOf(betaConstraint, opened->betaRestriction(a->position));
        openedValues = shownValues(*opened, *a);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const double v = openedValues(r, c);
                setCellText(r, c, betatable::cellText(std::abs(v) < 1e-8 ? 0.0 : v));
            }
    } else {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                setCellText(r, c, QStringLiteral("0"));
    }
    lockCells();
    const std::array<bool, 6> zero = betatable::zeroedBy(betaConstraint, ties);
    for (int b = 0; b < 6; ++b)
        if (zero[std::size_t(b)]) {
            const auto [r, c] = betatable::cellOf(betatable::Beta(b));
            setCellText(r, c, QStringLiteral("0"));
            setCellText(c, r, QStringLiteral("0"));
        }
    openedTexts = cellTexts();
    if (m) {
        view->setRotationSpeed(m->preferences().rotate_slider);
        view->setZoomSpeed(m->preferences().zoom_slider);
    }
    connect(ui->Baniso, SIGNAL(cellChanged(int, int)), this, SLOT(on_cellChanged(int, int)));
}

Baniso_window::~Baniso_window()
{
    delete ui;
}

AppHost* Baniso_window::host() const
{
    return appHostOf(parentWidget());
}

int Baniso_window::phasePlace() const
{
    AppHost* m = host();
    if (!m || openedPhaseId == 0) return -1;
    const PhaseView phases = m->phaseList();
    for (std::size_t i = 0; i < phases.size(); ++i)
        if (phases[i] && phases[i]->id == openedPhaseId) return int(i);
    return -1;
}

const MagMode* Baniso_window::phase() const
{
    const int i = phasePlace();
    return i < 0 ? nullptr : host()->phaseList()[std::size_t(i)];
}

// The site of the opening: the phase's record at that row while it still names the same atom (the apply
// step makes the records anew, so their addresses say nothing).
AtomInfo* Baniso_window::site() const
{
    const MagMode* p = phase();
    if (!p || siteIndex < 0 || std::size_t(siteIndex) >= p->sites.size()) return nullptr;
    AtomInfo* a = p->sites[std::size_t(siteIndex)];
    return a && a->label == openedSiteLabel ? a : nullptr;
}

bool Baniso_window::isStale() const
{
    return site() == nullptr;
}

bool Baniso_window::dark() const
{
    const AppHost* m = host();
    return m && const_cast<AppHost*>(m)->preferences().darkMode;
}

void Baniso_window::setCellText(int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = ui->Baniso->item(row, column))
        item->setText(text);
    else
        ui->Baniso->setItem(row, column, new QTableWidgetItem(text));
}

void Baniso_window::lockCells()
{
    AppHost* m = host();
    const bool d = dark();
    const App_settings* s = m ? &m->preferences() : nullptr;
    const QColor background = s ? (d ? s->darkDisabled : s->lightDisabled) : QColor(240, 240, 240);
    const QColor text = s ? (d ? s->darkDisabledText : s->lightDisabledText) : QColor(100, 100, 100);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (betatable::lockedCell(betaConstraint, r, c) ||
                betatable::lockedBy(betaConstraint, ties)[std::size_t(betatable::betaAt(r, c))]) {
                QTableWidgetItem* item = ui->Baniso->item(r, c);
                item->setFlags(Qt::NoItemFlags);
                item->setBackground(background);
                item->setForeground(text);
            }
}

// The betas the cells show for the site: its own, or those of its B while it has none; non-finite ones and
// those the site symmetry zeroes as 0.
Eigen::Matrix3d Baniso_window::shownValues(const MagMode& phase, const AtomInfo& a) const
{
    Eigen::Matrix3d v =
        a.Baniso->isZero(0.0) ? betatable::fromIsotropic(a.B, betapreview::cellVectors(phase)) : *a.Baniso;
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(v(i / 3, i % 3))) v(i / 3, i % 3) = 0.0;
    const std::array<bool, 6> zero = betatable::zeroedBy(betaConstraint, ties);
    for (int b = 0; b < 6; ++b)
        if (zero[std::size_t(b)]) {
            const auto [r, c] = betatable::cellOf(betatable::Beta(b));
            v(r, c) = v(c, r) = 0.0;
        }
    return v;
}

// A cell still showing the text the dialog gave it shows the site's value as it is now; a typed cell stays.
void Baniso_window::followSite()
{
    const MagMode* p = phase();
    const AtomInfo* a = site();
    if (!p || !a) return;
    const Eigen::Matrix3d now = shownValues(*p, *a);
    const std::array<QString, 9> texts = cellTexts();
    const QSignalBlocker quiet(ui->Baniso);
    for (int i = 0; i < 9; ++i) {
        if (texts[std::size_t(i)] != openedTexts[std::size_t(i)]) continue;
        const double v = now(i / 3, i % 3);
        const QString t = betatable::cellText(std::abs(v) < 1e-8 ? 0.0 : v);
        setCellText(i / 3, i % 3, t);
        openedTexts[std::size_t(i)] = t;
    }
}

std::array<QString, 9> Baniso_window::cellTexts() const
{
    std::array<QString, 9> t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (const QTableWidgetItem* item = ui->Baniso->item(r, c)) t[std::size_t(3 * r + c)] = item->text();
    return t;
}

void Baniso_window::on_cellChanged(int row, int column)
{
    disconnect(ui->Baniso, SIGNAL(cellChanged(int, int)), this, SLOT(on_cellChanged(int, int)));
    const QString text = ui->Baniso->item(row, column)->text();
    setCellText(column, row, text);
    if (row <= column)
        for (const betatable::Link& l : betatable::linksFrom(betaConstraint, betatable::betaAt(row, column))) {
            const auto [r, c] = betatable::cellOf(l.target);
            const QString t = betatable::linkedText(text, l.factor);
            setCellText(r, c, t);
            setCellText(c, r, t);
        }
    // Ties the patterns do not name: every locked beta follows the free ones once they are all numbers.
    if (row <= column && ties.known) {
        std::array<double, 6> values{};
        bool numbers = true;
        for (int b = 0; b < 6 && numbers; ++b) {
            const auto [r, c] = betatable::cellOf(betatable::Beta(b));
            values[std::size_t(b)] = ui->Baniso->item(r, c)->text().trimmed().toDouble(&numbers);
        }
        if (numbers) {
            const std::array<double, 6> tied = betatable::tiedValues(ties, values);
            for (int b = 0; b < 6; ++b)
                if (ties.locked[std::size_t(b)]) {
                    const auto [r, c] = betatable::cellOf(betatable::Beta(b));
                    const QString t = betatable::cellText(tied[std::size_t(b)] + 0.0);
                    setCellText(r, c, t);
                    setCellText(c, r, t);
                }
        }
    }
    connect(ui->Baniso, SIGNAL(cellChanged(int, int)), this, SLOT(on_cellChanged(int, int)));
    plot_ellipsoid();
}

void Baniso_window::plot_ellipsoid()
{
    const MagMode* p = phase();
    if (!p) return;
    // The preview shows no boxes: a cell that is no number draws as 0 until OK names it.
    Eigen::Matrix3d beta = Eigen::Matrix3d::Zero();
    const std::array<QString, 9> t = cellTexts();
    for (int i = 0; i < 9; ++i) {
        bool ok = false;
        const double v = t[std::size_t(i)].trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) beta(i / 3, i % 3) = v;
    }
    betapreview::draw(*view, beta, *p, siteIndex, dark());
}

void Baniso_window::initialize()
{
    AppHost* m = host();
    const MagMode* p = phase();
    if (!p) return;
    const Eigen::Matrix3d rotation = m ? m->structureRotation() : Eigen::Matrix3d::Identity();
    view->setViewRotation(rotation);
    plot_ellipsoid();
    view->resetView();
}

void Baniso_window::on_buttonBox_accepted()
{
    AtomInfo* a = site();
    if (!a) {
        messages::warn(this, tr("The site of this dialog no longer exists; nothing was changed."));
        close();
        return;
    }
    const betatable::Reading read = betatable::readTable(cellTexts());
    if (!read.ok) {
        messages::warn(this, read.message);
        return; // the dialog stays open with the typed texts
    }
    AppHost* m = host();
    const int place = phasePlace();
    const int row = siteIndex;
    const std::string label = openedSiteLabel;
    // A cell still holding its opening text stands for the exact value behind it (the text has 6 digits),
    // as the site has it now: a beta changed elsewhere since the dialog opened is not put back.
    const MagMode* p = phase();
    const Eigen::Matrix3d betas =
        betatable::keptOrTyped(cellTexts(), openedTexts, read.betas, p ? shownValues(*p, *a) : openedValues);
    const bool same = betas == *a->Baniso;
    QWidget* asking = parentWidget();
    close();
    if (!m || same) return;
    // A tensor against the site's symmetry is averaged over the site's operations, as every other road
    // a tensor enters averages it, and the person is told what it became.
    QStringList averaged;
    const bool done = m->changeModel([place, row, label, betas, &averaged](std::vector<MagMode*>& phases,
                                                                           std::vector<int>& changed,
                                                                           QString* why) {
        MagMode* p = place >= 0 && std::size_t(place) < phases.size() ? phases[std::size_t(place)] : nullptr;
        AtomInfo* a = p && row >= 0 && std::size_t(row) < p->sites.size() ? p->sites[std::size_t(row)] : nullptr;
        if (!a || a->label != label) {
            *why = tr("The site of this dialog no longer exists; nothing was changed.");
            return false;
        }
        a->Baniso = betas;
        averaged = sitesymmetry::symmetriseTensors(*p);
        changed.push_back(place);
        return true;
    });
    if (done && !averaged.isEmpty()) messages::warn(asking, averaged.join(QLatin1Char('\n')));
}

void Baniso_window::on_buttonBox_rejected()
{
    close();
}

void Baniso_window::closeEvent(QCloseEvent* event)
{
    if (AppHost* m = host()) m->forgetToolWindow(this);
    event->accept();
}

Baniso_window* openBanisoWindow(MainWindow& m, int site)
{
    const int phase = m.getCurrentPhase();
    const PhaseView phases = m.phaseList();
    if (phase < 0 || std::size_t(phase) >= phases.size() || site < 0 ||
        std::size_t(site) >= phases[std::size_t(phase)]->sites.size() || !phases[std::size_t(phase)]->sites[std::size_t(site)])
        return nullptr;
    auto* w = new Baniso_window(&m, site, phase);
    w->setAttribute(Qt::WA_DeleteOnClose);
    m.keepToolWindow(QStringLiteral("baniso"), w);
    w->show();
    w->raise();
    w->activateWindow();
    w->initialize();
    return w;
}
