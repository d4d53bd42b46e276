#include "settings_window.h"

#include "ui_settings_window.h"

#include "app_host.h"
#include "model/powderpattern.h"
#include "widgets/customwidgets.h"
#include "widgets/darkperiod.h"
#include "widgets/settings_store.h"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QImage>
#include <QSettings>
#include <QSignalBlocker>

namespace {

// Inputs and the preference fields they edit. The preview group holds what is shown live in the 3-D view.
template <class W, class T>
struct Binding
{
    W* Ui::Settings_window::*widget;
    T App_settings::*field;
};
using Ui_ = Ui::Settings_window;
using CheckBinding = Binding<QCheckBox, bool>;
using SpinBinding = Binding<CustomSpinBox, int>;
using DoubleBinding = Binding<CustomDoubleSpinBox, double>;

const CheckBinding previewChecks[] = {
    {&Ui_::atoms, &App_settings::plotatoms},
    {&Ui_::ellipsoids, &App_settings::plotellipsoids},
    {&Ui_::spins, &App_settings::plotspins},
    {&Ui_::envelopes, &App_settings::plotenvelopes},
    {&Ui_::multipoles, &App_settings::plotmps},
    {&Ui_::envelopeedges, &App_settings::plotEnvelopeEdges},
    {&Ui_::localrefs, &App_settings::plotlocalrefs},
    {&Ui_::chiEllipsoids, &App_settings::plotChiEllipsoids},
    {&Ui_::compass, &App_settings::plotCompass},
    {&Ui_::unitcell, &App_settings::plotUnitCell},
    {&Ui_::multiplecells, &App_settings::plotMultipleCells},
    {&Ui_::coloredcell, &App_settings::plotColoredCell},
    {&Ui_::splitSites, &App_settings::plotSplitSites},
    {&Ui_::plotLegend, &App_settings::plotLegend},
    {&Ui_::guidesToTheEye, &App_settings::plotGTTE},
    {&Ui_::plotBonds, &App_settings::plotBonds},
    {&Ui_::plotPolyhedra, &App_settings::plotPolyhedra},
    {&Ui_::plotAtomLabels, &App_settings::plotAtomLabels},
};
const DoubleBinding previewDoubles[] = {
    {&Ui_::axesScale, &App_settings::axesScale},     {&Ui_::axesDx, &App_settings::axesDx},
    {&Ui_::axesDy, &App_settings::axesDy},           {&Ui_::aDx, &App_settings::aDx},
    {&Ui_::aDy, &App_settings::aDy},                 {&Ui_::bDx, &App_settings::bDx},
    {&Ui_::bDy, &App_settings::bDy},                 {&Ui_::cDx, &App_settings::cDx},
    {&Ui_::cDy, &App_settings::cDy},                 {&Ui_::legendScale, &App_settings::legendScale},
    {&Ui_::legendDx, &App_settings::legendDx},       {&Ui_::legendDy, &App_settings::legendDy},
    {&Ui_::legendLabelDx, &App_settings::legendLabelDx}, {&Ui_::legendLabelDy, &App_settings::legendLabelDy},
};
const SpinBinding previewSpins[] = {
    {&Ui_::axesFontSize, &App_settings::axesFontSize},
    {&Ui_::legendFontSize, &App_settings::legendFontSize},
};

const CheckBinding checks[] = {
    {&Ui_::check_updates, &App_settings::automaticUpdateCheck},
    {&Ui_::animatedSplashscreen, &App_settings::animatedSplashscreen},
    {&Ui_::check_special, &App_settings::checkspecial},
    {&Ui_::constrainLattice, &App_settings::constrainLattice},
    {&Ui_::constrainKvec, &App_settings::constrainKvec},
    {&Ui_::calcPatternExcl, &App_settings::calcPatternExcl},
    {&Ui_::ignoreSCphases, &App_settings::ignoreSCphases},
    {&Ui_::useMPint, &App_settings::useMultipolesWithInts},
    {&Ui_::faceCulling, &App_settings::faceCulling},
};
const DoubleBinding doubles[] = {
    {&Ui_::p0, &App_settings::p0},
    {&Ui_::celleff, &App_settings::celleff},
    {&Ui_::convcrit, &App_settings::convcrit},
    {&Ui_::shortestDistance, &App_settings::shortestDistance},
};
const SpinBinding spins[] = {
    {&Ui_::maxiter, &App_settings::maxiter},
    {&Ui_::profileWidth, &App_settings::profileRange},
    {&Ui_::multiSamples, &App_settings::multiSamples},
    {&Ui_::objectResolution, &App_settings::objectResolution},
    {&Ui_::continuousReorder, &App_settings::continuousReorder},
    {&Ui_::noReorder, &App_settings::noReorder},
    {&Ui_::axisLabelFontSize, &App_settings::axisLabelFontSize},
    {&Ui_::tickLabelFontSize, &App_settings::tickLabelFontSize},
    {&Ui_::plotLegendFontSize, &App_settings::plotLegendFontSize},
    {&Ui_::toolTipFontSize, &App_settings::toolTipFontSize},
    {&Ui_::chisqFontSize, &App_settings::chisqFontSize},
};

// Filled and read where they fall in the dialog's order; their ranges are the store's.
const Binding<QSlider, int> sliders[] = {
    {&Ui_::rotate_slider, &App_settings::rotate_slider},
    {&Ui_::zoom_slider, &App_settings::zoom_slider},
};

// The dialog's own swatches of the theme items (not the accents themselves).
const QColor swatches[] = {{29, 78, 184}, {111, 0, 143}, {250, 105, 255}, {190, 0, 0},
                           {255, 125, 0}, {255, 205, 0}, {0, 125, 0}};

template <class T, std::size_t N>
void fillChecks(Ui_* ui, const Binding<QCheckBox, T> (&table)[N], const App_settings& p)
{
    for (const auto& b : table) (ui->*b.widget)->setChecked(p.*b.field);
}
template <class W, class T, std::size_t N>
void fillValues(Ui_* ui, const Binding<W, T> (&table)[N], const App_settings& p)
{
    for (const auto& b : table) (ui->*b.widget)->setValue(p.*b.field);
}
template <class T, std::size_t N>
void readChecks(const Ui_* ui, const Binding<QCheckBox, T> (&table)[N], App_settings& p)
{
    for (const auto& b : table) p.*b.field = (ui->*b.widget)->isChecked();
}
template <class W, class T, std::size_t N>
void readValues(const Ui_* ui, const Binding<W, T> (&table)[N], App_settings& p)
{
    for (const auto& b : table) p.*b.field = (ui->*b.widget)->value();
}
// The boxes take the ranges the store keeps the values in (one table for both).
template <class W, class T, std::size_t N> void setRanges(Ui_* ui, const Binding<W, T> (&table)[N])
{
    for (const auto& b : table) {
        using V = decltype((ui->*b.widget)->value());
        const settingsstore::Range r = settingsstore::rangeOf(b.field);
        (ui->*b.widget)->setRange(V(r.lo), V(r.hi));
    }
}
// The fields of a table that hold what `previewed` has go back to `saved`; the others stay.
template <class W, class T, std::size_t N>
void restoreOwn(const Binding<W, T> (&table)[N], const App_settings& saved, const App_settings& previewed,
                App_settings& p)
{
    for (const auto& b : table)
        if (p.*b.field == previewed.*b.field) p.*b.field = saved.*b.field;
}

} // namespace

Settings_window::Settings_window(QWidget* parent) : QDialog(parent), ui(new Ui::Settings_window)
{
    ui->setupUi(this);
    setRanges(ui, doubles);
    setRanges(ui, spins);
    setRanges(ui, previewDoubles);
    setRanges(ui, previewSpins);
    setRanges(ui, sliders);
    {
        const settingsstore::Range r = settingsstore::rangeOf(&App_settings::fontsize);
        ui->fontsize->setRange(int(r.lo), int(r.hi));
    }
    ui->label_p0->setText(QStringLiteral("p<sub>0</sub> ="));
    ui->shortestDistance_label->setText(QStringLiteral("Shortest allowed atomic distance (in ") + QChar(0x212B) + QStringLiteral("):"));
    ui->label_chisq->setText(QString(QChar(0x03C7)) + QStringLiteral("<sup>2</sup> label:"));
    for (int i = 0; i < 7; ++i) {
        QImage swatch(15, 12, QImage::Format_RGB32);
        swatch.fill(swatches[i]);
        ui->themeColor->setItemData(i, swatch, Qt::DecorationRole);
    }
    AppHost* host = appHostOf(parent);
    if (host) {
        savedSettings = host->preferences();
        fillForm(host->preferences());
    }
    // The time boxes (at most 45 px in the form) and the number boxes as wide as their values in the
    // font in use: at font size 18 the times read "18:0".
    ensurePolished();
    for (QAbstractSpinBox* box : findChildren<QAbstractSpinBox*>())
        customwidgets::showWholeValues(box);
    // Connected after filling, so opening the dialog previews nothing.
    for (const auto& b : previewChecks) connect(ui->*b.widget, &QCheckBox::stateChanged, this, &Settings_window::refreshUnitCell);
    for (const auto& b : previewDoubles)
        connect(ui->*b.widget, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &Settings_window::refreshUnitCell);
    for (const auto& b : previewSpins)
        connect(ui->*b.widget, qOverload<int>(&QSpinBox::valueChanged), this, &Settings_window::refreshUnitCell);

    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    resize(s.value(QStringLiteral("settingsWindowSize"), QSize(100, 100)).toSize());
    move(s.value(QStringLiteral("settingsWindowPosition"), QPoint(200, 200)).toPoint());
}

Settings_window::~Settings_window() { delete ui; }

void Settings_window::fillForm(const App_settings& p)
{
    fillChecks(ui, checks, p);
    fillValues(ui, doubles, p);
    fillValues(ui, spins, p);
    fillChecks(ui, previewChecks, p);
    fillValues(ui, previewDoubles, p);
    fillValues(ui, previewSpins, p);
    ui->cstype->setCurrentIndex(std::max(0, ui->cstype->findText(p.cstype)));
    {
        const QSignalBlocker block(ui->themeColor);
        ui->themeColor->setCurrentIndex(std::max(0, ui->themeColor->findText(p.themeColor)));
    }
    ui->fontsize->setValue(int(p.fontsize));
    ui->rotate_slider->setValue(p.rotate_slider);
    ui->zoom_slider->setValue(p.zoom_slider);
    if (!ui->unitcell->isChecked()) on_unitcell_clicked(false);
    ui->darkFrom->setTime(p.darkFrom);
    ui->darkTill->setTime(p.darkTill);
    ui->autoDarkMode->setChecked(p.autoDarkMode);
    on_autoDarkMode_clicked(p.autoDarkMode);
    if (!p.autoDarkMode) ui->darkMode->setChecked(p.darkMode);
    on_check_special_clicked(ui->check_special->isChecked());
}

bool Settings_window::isDarkTime(QTime t) const { return darkperiod::isDark(t, ui->darkFrom->time(), ui->darkTill->time()); }

void Settings_window::refreshUnitCell()
{
    AppHost* host = appHostOf(parentWidget());
    if (!host) return;
    host->changePreferences([this](App_settings& p) {
        readChecks(ui, previewChecks, p);
        readValues(ui, previewDoubles, p);
        readValues(ui, previewSpins, p);
    });
    host->changeModel(redrawOnly);
}

void Settings_window::on_buttonBox_accepted()
{
    AppHost* host = appHostOf(parentWidget());
    if (!host) return close(), void();
    bool themeChanged = false;
    host->changePreferences([this, &themeChanged](App_settings& p) {
        readChecks(ui, checks, p);
        readValues(ui, doubles, p);
        readValues(ui, spins, p);
        readChecks(ui, previewChecks, p);
        readValues(ui, previewDoubles, p);
        readValues(ui, previewSpins, p);
        p.cstype = ui->cstype->currentText();
        const auto change = [&themeChanged](auto& field, const auto& value) {
            if (field != value) {
                field = value;
                themeChanged = true;
            }
        };
        change(p.themeColor, ui->themeColor->currentText());
        change(p.darkMode, ui->darkMode->isChecked());
        change(p.autoDarkMode, ui->autoDarkMode->isChecked());
        change(p.darkFrom, ui->darkFrom->time());
        change(p.darkTill, ui->darkTill->time());
        // The box shows the size truncated: an unchanged box keeps a stored fraction.
        if (ui->fontsize->value() != int(p.fontsize)) change(p.fontsize, double(ui->fontsize->value()));
        p.rotate_slider = ui->rotate_slider->value();
        p.zoom_slider = ui->zoom_slider->value();
    });
    const App_settings& p = host->preferences();

    const AppHost::PatternOptions options{p.constrainLattice, p.constrainKvec, p.profileRange, p.calcPatternExcl ? 1 : 0};
    host->changePatternOptions(options);
    // The fit window's patterns follow whether or not the main window holds patterns of its own.
    host->setFitPatternOptions(options);
    host->setViewRendering(p.faceCulling, p.continuousReorder, p.noReorder);
    host->rearmDarkModeTimer(p.autoDarkMode);
    host->setGLcontrols();

    // A new font size is part of the theme: the style sheet carries the sizes derived from it.
    if (themeChanged) {
        host->setStylesheet(p.themeColor, p.darkMode);
        host->setIcons();
    } else {
        host->changeModel(redrawOnly);
    }
    close();
}

// Only what this dialog's previews changed goes back, and only where the preference still holds the
// previewed value: the other fields it edits it writes at OK alone, so a theme shortcut, the dark-mode clock,
// recent files or an applied instrument used while it was open stay as they are.
void Settings_window::on_buttonBox_rejected()
{
    if (AppHost* host = appHostOf(parentWidget())) {
        App_settings previewed = host->preferences();
        readChecks(ui, previewChecks, previewed);
        readValues(ui, previewDoubles, previewed);
        readValues(ui, previewSpins, previewed);
        host->changePreferences([this, &previewed](App_settings& p) {
            restoreOwn(previewChecks, savedSettings, previewed, p);
            restoreOwn(previewDoubles, savedSettings, previewed, p);
            restoreOwn(previewSpins, savedSettings, previewed, p);
        });
        host->changeModel(redrawOnly);
    }
    close();
}

void Settings_window::reject() { on_buttonBox_rejected(); }

void Settings_window::on_unitcell_clicked(bool on)
{
    if (!on) ui->multiplecells->setChecked(false);
    ui->multiplecells->setEnabled(on);
}

void Settings_window::on_check_special_clicked(bool on)
{
    ui->shortestDistance->setEnabled(on);
    showCaptionOn(ui->shortestDistance_label, on);
}

// A caption of boxes that are off reads as off, one of boxes that are on as text: both in the theme's
// colours, which follow a change of theme while the window is open (a colour of its own chosen by the
// dark-mode box drew white on the light theme; a grey of its own was at times not drawn, leaving the
// style's pale grey, 1.6 : 1 on the light theme).
void Settings_window::showCaptionOn(QLabel* caption, bool on)
{
    caption->setEnabled(on);
}

void Settings_window::setDarkFromClock()
{
    const QSignalBlocker block(ui->darkMode);
    ui->darkMode->setChecked(isDarkTime(QTime::currentTime()));
}

void Settings_window::on_autoDarkMode_clicked(bool on)
{
    ui->darkFrom->setEnabled(on);
    ui->darkTill->setEnabled(on);
    showCaptionOn(ui->fromToLabel, on);
    if (on) setDarkFromClock();
}

void Settings_window::on_darkMode_clicked(bool)
{
    {
        const QSignalBlocker block(ui->autoDarkMode);
        ui->autoDarkMode->setChecked(false);
    }
    ui->darkFrom->setEnabled(false);
    ui->darkTill->setEnabled(false);
    showCaptionOn(ui->fromToLabel, false);
}

void Settings_window::on_darkFrom_userTimeChanged(const QTime&) { setDarkFromClock(); }
void Settings_window::on_darkTill_userTimeChanged(const QTime&) { setDarkFromClock(); }

void Settings_window::closeEvent(QCloseEvent* event)
{
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    s.setValue(QStringLiteral("settingsWindowSize"), size());
    s.setValue(QStringLiteral("settingsWindowPosition"), pos());
    event->accept();
}
