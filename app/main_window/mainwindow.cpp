#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "app/darkperiod.h"
#include "app/settings_store.h"
#include "app/theme.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <QCloseEvent>
#include <QSettings>
#include <QShortcut>
#include <QTime>
#include <QTimer>

namespace {

// Colours of the site-table rows; a pattern editor row i takes entry i mod 15.
std::vector<QColor> defaultColorList()
{
    return {QColor(0, 126, 249), QColor(228, 55, 67),  QColor(95, 185, 81),  QColor(251, 129, 50),
            QColor(150, 64, 147), QColor(250, 80, 157), QColor(255, 197, 68), QColor(0, 170, 170),
            QColor(128, 128, 128), QColor(139, 69, 19), QColor(0, 0, 139),   QColor(85, 107, 47),
            QColor(199, 21, 133), QColor(72, 61, 139), QColor(210, 105, 30)};
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), colorList(defaultColorList()), ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    settingsstore::setIdentity();
    readSettings();
    writeSettings(); // every key exists from the first run on

    phases.push_back(new MagMode());

    darkModeTimer = new QTimer(this);
    darkModeTimer->setSingleShot(true);
    connect(darkModeTimer, &QTimer::timeout, this, &MainWindow::checkTime);
    if (settings.autoDarkMode) setTimer();

    setIcons();
    connectHoverIcons();

    // Alt+1 .. Alt+7 choose the accent, Alt+8 turns dark mode on or off.
    for (int key = 1; key <= 8; ++key) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT + (Qt::Key_0 + key)), this);
        connect(shortcut, &QShortcut::activated, this, [this, key] { onsetStyleSheet_shortcut(key); });
    }
}

MainWindow::~MainWindow()
{
    for (MagMode* p : phases) delete p;
    for (PowderPattern* p : powderPatterns) delete p;
    delete ui;
}

int MainWindow::currentPhase() const { return 0; }

// The structure editor's panels are not part of the window yet, so there is nothing to read or redraw.
void MainWindow::on_actionTest_action_triggered() {}

// The fit window and the 3-D view join the window later; until then the
// preferences record alone carries these settings.
void MainWindow::setFitPatternOptions(const PatternOptions&) {}
void MainWindow::setViewRendering(bool, int, int) {}
void MainWindow::setGLcontrols() {}

void MainWindow::rearmDarkModeTimer(bool armed)
{
    darkModeTimer->stop();
    if (armed) setTimer();
}

void MainWindow::setTimer()
{
    darkModeTimer->start(darkperiod::msecsToNextBoundary(QTime::currentTime(), settings.darkFrom, settings.darkTill));
}

// Decides by the dark rule rather than by the nearer boundary, so a timer that fires late (after a
// suspend, say) still picks the right mode.
void MainWindow::checkTime()
{
    settings.darkMode = darkperiod::isDark(QTime::currentTime(), settings.darkFrom, settings.darkTill);
    setIcons();
    setStylesheet(settings.themeColor, settings.darkMode);
    setTimer();
}

void MainWindow::setStylesheet(const QString& colour, bool dark)
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    s.setValue(QStringLiteral("view/themeColor"), colour);
    s.setValue(QStringLiteral("view/darkMode"), dark);
    s.setValue(QStringLiteral("view/autoDarkMode"), false);
    s.setValue(QStringLiteral("view/darkFromHours"), settings.darkFrom.hour());
    s.setValue(QStringLiteral("view/darkFromMinutes"), settings.darkFrom.minute());
    s.setValue(QStringLiteral("view/darkTillHours"), settings.darkTill.hour());
    s.setValue(QStringLiteral("view/darkTillMinutes"), settings.darkTill.minute());
    s.endGroup();
    theme::apply(settings, colour, dark, int(settings.fontsize));
}

void MainWindow::onsetStyleSheet_shortcut(int key)
{
    if (key >= 1 && key <= 7) settings.themeColor = theme::accentNames().at(key - 1);
    if (key == 8) settings.darkMode = !settings.darkMode;
    setIcons();
    setStylesheet(settings.themeColor, settings.darkMode);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    writeSettings();
    event->accept();
}
