#pragma once

// A host over a Project without the main window: what a tool window's test opens the window on. It is
// the window's parent widget, so appHostOf finds it; it reads and edits the document as the main window
// does (an edit regenerates the phases it changed), starts with the preferences of the run's settings
// store and offers no structure view, fit window or registry. Tests reach its state directly.
#include "app/app_host.h"
#include "app/document/phase_edit.h"
#include "app/document/project.h"
#include "widgets/app_settings.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

class ProjectHost : public QWidget, public AppHost
{
public:
    ProjectHost();
    ~ProjectHost() override;

    Project project;
    App_settings settings;
    int shown = 0;  // the phase the panels would show (0-based)
    int domain = 0; // the magnetic domain shown
    QString directory;
    std::vector<QColor> colours; // 15 distinct row colours
    // What the window asked of its host besides the document.
    int stylesheets = 0;
    std::vector<QWidget*> forgotten;

    // The record committed into phase `index` (one past the last: a new phase) as a person types its
    // group into the entry (which writes the group's operations and centring into the phase), sets the
    // site count and applies the panels, through one edit; empty when done, else why it was refused
    // (nothing changed).
    QString commitPhase(const phaseedit::PhaseEdit& record, int index = 0);
    // Phase `index` replaced by `phase` in one edit, as a file read replaces it; its cells follow its sites
    // and operations, and the crystal's planes the new first phase's faces. false (why in *why, nothing
    // changed) for an index outside the list or no phase.
    bool replacePhase(int index, std::unique_ptr<MagMode> phase, QString* why = nullptr);
    // The record the panels hold once `group` is typed into the space-group entry (a number, a symbol
    // with or without its origin suffix, a magnetic label) and the cell into its boxes: the group's
    // operations, no sites. groupKnown is false for a text the tables do not hold.
    phaseedit::PhaseEdit recordOfGroup(const QString& group, const structurecalc::Cell& cell) const;
    // A site row as typed: a label the tables know, fractional position, isotropic B.
    static phaseedit::SiteRow siteRow(const QString& label, const Eigen::Vector3d& position, double B = 0.5);

    // DocumentView
    PhaseView phaseList() override { return project.phases(); }
    int currentPhase() const override { return shown; }
    ModelNotifier& modelNotifier() override { return project.notifier(); }
    Eigen::Matrix3d currentOrientation() const override { return project.orientationMatrix(); }
    std::vector<const PowderPattern*> patternList() const override;
    const std::map<std::string, Element>& userElements() override { return project.userDefinedElements(); }
    int currentDomain() const override { return domain; }
    double wavelengthInUse() const override { return project.wavelength(); }

    // DocumentEdits
    bool changeModel(const ModelEdit& edit, QString* why = nullptr) override;
    bool changeOrientation(const Instrument* instrument, const Eigen::Matrix3d* UB, QString* why = nullptr) override;
    bool changeUserElements(const std::map<std::string, Element>& elements, QString* why = nullptr) override;
    void set_scale(double scale, double lambdaHalf) override;
    void changePatternOptions(const PatternOptions& options) override;

    // WindowServices
    const App_settings& preferences() const override { return settings; }
    void changePreferences(const std::function<void(App_settings&)>& change) override { change(settings); }
    void setStylesheet(const QString& colour, bool dark) override;
    void showPhase(int index) override;
    Eigen::Matrix3d structureRotation() const override { return Eigen::Matrix3d::Identity(); }
    void forgetToolWindow(QWidget* window) override { forgotten.push_back(window); }
    void setFitPatternOptions(const PatternOptions&) override {}
    void disableFitBVcoefficients() override {}
    void setViewRendering(bool, int, int) override {}
    void rearmDarkModeTimer(bool) override {}
    void setIcons() override {}
    void setGLcontrols() override {}
    QString& openDirectory() override { return directory; }
    const std::vector<QColor>& defaultColours() const override { return colours; }
    QString lastDirectory() const override { return directory; }
    Version version() const override { return {0, 0, 0}; }

private:
    void attach(MagMode& phase, const Project::Contents& m);

public:
    // Deletes phase `index` in one signal as the main window's "delete phase" does: the phase, its fit
    // constraints and its patterns' columns go, the fractions are shared again and the neighbour (the
    // next one, the previous one for the last) is shown. False when it is the only phase or there is none.
    bool deletePhase(int index);
    // commitPhase with `group` as the entry's text (an origin or axes suffix typed with it is kept), and
    // the model then takes the record's wavelength and vertical axis, as the apply step reads them from
    // the panels; one signal. `record` is usually recordOfGroup(group, cell) with sites.
    QString applyTyped(const QString& group, const phaseedit::PhaseEdit& record, int index = 0);
    // As the main window's: the phase's magnetic group, else the group of its symbol in its setting.
    MagneticSpaceGroups::MagneticSpaceGroup wyckoffGroupOf(const MagMode& phase) override;
    // The requests for the main window's bonds dialog (there is none here).
    int bondsRequests = 0;
    void openBondsWindow() override { ++bondsRequests; }
    // A 3-D map opens through `map3d` when a test sets it (the map family's entry point), else none.
    std::function<QWidget*(QWidget* opener, const Map3dSource& source)> map3d;
    QWidget* openMap3d(QWidget* opener, const Map3dSource& source) override
    {
        return map3d ? map3d(opener ? opener : this, source) : nullptr;
    }
    // The main structure view's selection, as a test picks it.
    ViewSelection selection;
    ViewSelection structureSelection() const override { return selection; }
};
