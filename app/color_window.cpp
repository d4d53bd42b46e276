/*
 * Lets a person mix a colour from three channels and gives it to a tool button and the window that
 * asked. Spin box and slider of a channel drive each other, and a changed spin box leads to
 * channelChanged, which rebuilds `chosen` from the three boxes and repaints preview and grooves.
 * Accepting writes `chosen` into the button's style and palette, then tells the parent if it is a
 * ColorTarget. Until then the button is left as it was.
 */
#include "color_window.h"

#include "ui_color_window.h"

#include "app/app_host.h"
#include "widgets/app_settings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QSignalBlocker>
#include <QToolButton>
#include <utility>

namespace {

// The mode the calling window is drawn in: the program's, which every window follows; the stored
// setting can lag behind it (an automatic switch, a mode chosen in the settings window) and serves only
// without a main window.
bool windowDarkMode(QWidget* caller)
{
    if (AppHost* host = appHostOf(caller)) return host->preferences().darkMode;
    return QSettings().value(QStringLiteral("Quorvex/view/darkMode"), false).toBool();
}

} // namespace

Color_window::Color_window(QWidget* parent, QToolButton* button, QString caller)
    : QDialog(parent), ui(new Ui::Color_window), button(button), caller(std::move(caller))
{
    ui->setupUi(this);
    // The two-way links come to rest by themselves: setValue with the value already held emits no
    // valueChanged, so the echo from the partner ends there.
    connect(ui->R_val, qOverload<int>(&QSpinBox::valueChanged), ui->R_slider, &QSlider::setValue);
    connect(ui->G_val, qOverload<int>(&QSpinBox::valueChanged), ui->G_slider, &QSlider::setValue);
    connect(ui->B_val, qOverload<int>(&QSpinBox::valueChanged), ui->B_slider, &QSlider::setValue);
    connect(ui->R_slider, &QSlider::valueChanged, ui->R_val, &QSpinBox::setValue);
    connect(ui->G_slider, &QSlider::valueChanged, ui->G_val, &QSpinBox::setValue);
    connect(ui->B_slider, &QSlider::valueChanged, ui->B_val, &QSpinBox::setValue);

    // Reads the palette rather than the style sheet; on_buttonBox_accepted stores the colour there
    // under the Window role. Without a button the dialog starts from white.
    chosen = button ? button->palette().color(QPalette::Current, backgroundRole()) : QColor(Qt::white);
    ui->frame->setAutoFillBackground(true);
    QPalette pal = ui->frame->palette();
    pal.setBrush(QPalette::All, QPalette::Window, chosen);
    ui->frame->setPalette(pal);
    {
        // Signals stay blocked until all six controls are set. Otherwise the first setValue would
        // run channelChanged, which reads green and blue from boxes not yet filled and overwrites
        // `chosen`: a start of (200,100,50) would lose its 100 and 50 before they were copied.
        const QSignalBlocker b1(ui->R_val), b2(ui->G_val), b3(ui->B_val);
        const QSignalBlocker b4(ui->R_slider), b5(ui->G_slider), b6(ui->B_slider);
        ui->R_val->setValue(chosen.red());
        ui->G_val->setValue(chosen.green());
        ui->B_val->setValue(chosen.blue());
        ui->R_slider->setValue(chosen.red());
        ui->G_slider->setValue(chosen.green());
        ui->B_slider->setValue(chosen.blue());
    }
    dark = windowDarkMode(parent);
    // Must be set before setGrooveColor, which writes the border into every style sheet it builds.
    border = dark ? QColor(100, 100, 100) : QColor(205, 205, 205);
    setGrooveColor(chosen.red(), chosen.green(), chosen.blue());
}

Color_window::~Color_window() { delete ui; }

QString Color_window::frameStyle(int r, int g, int b) const
{
    return QStringLiteral("QFrame {   border: 1px solid rgb(%1,%2,%3);   border-radius: 4px;   background: rgb(%4,%5,%6);}")
        .arg(border.red())
        .arg(border.green())
        .arg(border.blue())
        .arg(r)
        .arg(g)
        .arg(b);
}

void Color_window::setGrooveColor(int r, int g, int b)
{
    ui->frame->setStyleSheet(frameStyle(r, g, b));
    // The groove right of the handle runs from the colour to the channel's full value, left of it from the
    // channel at zero to the colour.
    const auto groove = [&](const QString& full, const QString& none) {
        return QStringLiteral("QSlider::groove:horizontal {    height: 9px;    border-radius: 4px;}"
                              "QSlider::add-page:horizontal {    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                              "stop:0 rgb(%1,%2,%3), stop:1 %7);    border: 1px solid rgb(%4,%5,%6);    border-radius: 4px;}"
                              "QSlider::sub-page:horizontal {    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                              "stop:0 %8, stop:1 rgb(%1,%2,%3));    border: 1px solid rgb(%4,%5,%6);    border-radius: 4px;}")
            .arg(r)
            .arg(g)
            .arg(b)
            .arg(border.red())
            .arg(border.green())
            .arg(border.blue())
            .arg(full, none);
    };
    // Each slider varies its own channel and holds the other two. For (200,100,50) the red groove
    // runs from rgb(0,100,50) through the colour at the handle to rgb(255,100,50).
    ui->R_slider->setStyleSheet(groove(QStringLiteral("rgb(255,%1,%2)").arg(g).arg(b), QStringLiteral("rgb(0,%1,%2)").arg(g).arg(b)));
    ui->G_slider->setStyleSheet(groove(QStringLiteral("rgb(%1,255,%2)").arg(r).arg(b), QStringLiteral("rgb(%1,0,%2)").arg(r).arg(b)));
    ui->B_slider->setStyleSheet(groove(QStringLiteral("rgb(%1,%2,255)").arg(r).arg(g), QStringLiteral("rgb(%1,%2,0)").arg(r).arg(g)));
}

void Color_window::channelChanged()
{
    chosen = QColor(ui->R_val->value(), ui->G_val->value(), ui->B_val->value(), 255);
    setGrooveColor(chosen.red(), chosen.green(), chosen.blue());
}

void Color_window::on_R_val_valueChanged(int) { channelChanged(); }
void Color_window::on_G_val_valueChanged(int) { channelChanged(); }
void Color_window::on_B_val_valueChanged(int) { channelChanged(); }

QString Color_window::buttonStyle(const QColor& colour, bool dark)
{
    return QStringLiteral("QToolButton{ background: %1; border: 1px solid %2; border-radius: 4px;} QToolButton:pressed { border-width: 2px;}")
        .arg(colour.name(), dark ? QStringLiteral("rgb(100,100,100)") : QStringLiteral("rgb(205,205,205)"));
}

int Color_window::phaseIndexFromTitle(const QString& title)
{
    // The match runs to the end of the title and must convert as a whole: "Phase 12" gives 12 and
    // so index 11, while "Phase 12 line" captures "12 line", fails in toInt and gives -1.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("[1-9].*$")).match(title);
    bool ok = false;
    const int n = m.hasMatch() ? m.captured(0).toInt(&ok) : 0;
    return ok ? n - 1 : -1;
}

void Color_window::on_buttonBox_accepted()
{
    // The QPointer is null once the button has been deleted; the dialog then still closes as
    // accepted, but nothing is restyled or reported.
    if (button) {
        button->setStyleSheet(buttonStyle(chosen, dark));
        // The palette carries the colour too: the next dialog on this button starts from it.
        QPalette pal = button->palette();
        pal.setColor(QPalette::Window, chosen);
        button->setPalette(pal);
    }
    if (auto* target = dynamic_cast<ColorTarget*>(parentWidget()))
        if (button) target->colorChosen(button, chosen, caller, windowTitle());
    accept();
}
