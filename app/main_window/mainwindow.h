#pragma once

#include "app/app_host.h"
#include "app/app_settings.h"
#include "app/color_window.h"

#include <Eigen/Dense>
#include <QColor>
#include <QMainWindow>
#include <QString>
#include <vector>

class MagMode;
class PowderPattern;
class QIcon;
class QTimer;
class QToolBar;
class QToolButton;
class Settings_window;
class Scale_window;
class Ext_window;
class About_window;
class Color_window;

namespace Ui {
class MainWindow;
}

// The program's main window: the owner of the model (phases, patterns, preferences) and the hub from
// which every tool window is opened. Its parts live in files of their own:
//   mainwindow.cpp           construction, closing, the theme and the automatic dark mode
//   mainwindow_settings.cpp  the settings store (readSettings, writeSettings)
//   mainwindow_launchers.cpp the tool-window launchers and their registry
//   mainwindow_icons.cpp     the themed action icons, hover icons and icon sizes
//   mainwindow_resources.cpp the built-in manual and the dock-layout presets
class MainWindow : public QMainWindow, public AppHost, public ColorTarget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    App_settings settings;
    QString opendir;
    std::vector<MagMode*> phases;              // owned, never empty; the current phase is modnum - 1
    std::vector<PowderPattern*> powderPatterns; // of the stored fit setup, owned
    std::vector<QColor> colorList;             // colour of site-table row i
    Eigen::Matrix3d orientationMatrix = Eigen::Matrix3d::Zero(); // all zero: not set
    QTimer* darkModeTimer = nullptr;
    std::vector<QToolButton*> siteColorButtons; // colour button of each site-table row

    static constexpr int versionMajor = 5, versionMinor = 3, versionPatch = 1;

    // Tool-window registry: null while no window of the class is open.
    Settings_window* settingsWindow = nullptr;
    Scale_window* scaleWindow = nullptr;
    Ext_window* extWindow = nullptr;
    About_window* aboutWindow = nullptr;
    Color_window* colorWindow = nullptr; // the last one made; every launch overwrites it

    // The seven toolbars, in the order the store and the toolbar menus list them.
    QList<QToolBar*> toolBars() const;

    void readSettings();
    void writeSettings();
    void setTimer();

    // AppHost
    App_settings& preferences() override { return settings; }
    std::vector<MagMode*>& phaseList() override { return phases; }
    int currentPhase() const override;
    void setStylesheet(const QString& colour, bool dark) override;
    void applyModel() override { on_actionTest_action_triggered(); }
    void set_scale(double scale, double lambdaHalf) override;
    void forgetToolWindow(QWidget* window) override;
    Version version() const override { return {versionMajor, versionMinor, versionPatch}; }
    std::vector<PowderPattern*>& patternList() override { return powderPatterns; }
    void setFitPatternOptions(const PatternOptions& options) override;
    void setViewRendering(bool faceCulling, int continuousReorder, int noReorder) override;
    void rearmDarkModeTimer(bool armed) override;
    void setIcons() override;
    // The normal pictures back on `bar`'s actions, once the pointer has left it.
    void restoreToolbarIcons(QToolBar* bar);
    void setGLcontrols() override;

    // ColorTarget: a site-table colour button took a new colour.
    void colorChosen(QToolButton* button, const QColor& colour, const QString& caller, const QString& title) override;

    // The apply step: reads the panels into the current phase and regenerates it.
    void on_actionTest_action_triggered();

    Ui::MainWindow* ui;

public slots:
    void checkTime();
    // Theme shortcuts: key 1..7 picks the accent of that rank, 8 toggles dark mode.
    void onsetStyleSheet_shortcut(int key);
    void atom_color_clicked();
    // Connected to `hovered` of the toolbar actions; the sender is the hovered action.
    void setHoverIcon();

private slots:
    void on_actionSettings_triggered();
    void on_actionScale_triggered();
    void on_actionExtinction_triggered();
    void on_actionAbout_Quorvex_triggered();
    void on_actionManual_triggered();
    void on_actionClassic_triggered();
    void on_actionCompact_triggered();
    void on_actionCompact_2_triggered();
    void on_actionStructure_triggered();
    void on_actionHkl_triggered();
    void on_actionUnit_cell_triggered();

private:
    QSize iconSizeInEffect() const;
    QIcon actionIcon(const QString& name, bool hover) const;
    void connectHoverIcons();

protected:
    void closeEvent(QCloseEvent* event) override;
};
