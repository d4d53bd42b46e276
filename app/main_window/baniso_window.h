#pragma once

// The main window's anisotropic displacement dialog: the nine betas of one site of one phase as a 3 x 3
// table of texts kept within the site symmetry (locked cells, links carried out on the texts, zeroed
// betas), with an ellipsoid preview. OK reads every cell first: a cell that is no number is named in a
// warning, the dialog stays open and nothing changes; otherwise the betas go into the site through the
// host's model operation (OK with nothing changed commits nothing); the cells not typed in follow the
// site while the dialog is open and OK writes them as the site has them then. Opening writes nothing, not
// even the betas a site without any starts from. The dialog keeps the phase (by its identity) and the site
// it was opened for and refuses (and closes) when either has gone.
//
// Calling order: construct (parent: the main window), show, initialize(); plot_ellipsoid() again after a
// theme change.

#include <Eigen/Dense>
#include <QDialog>
#include <array>
#include <string>

#include "fit/beta_table.h"

class AtomInfo;
class GLWidget;
class MagMode;
class AppHost;
class MainWindow;

namespace Ui {
class Baniso_window;
}

class Baniso_window : public QDialog
{
    Q_OBJECT

public:
    Baniso_window(QWidget* parent, int siteIndex, int phaseIndex);
    ~Baniso_window() override;

    void initialize();
    // The phase or the site it was opened for is gone.
    bool isStale() const;
    void plot_ellipsoid();

    int siteIndex;
    int phaseIndex;
    int betaConstraint = 0;
    // The site's own ties where its code names no pattern.
    betatable::Ties ties;
    GLWidget* view = nullptr;
    Ui::Baniso_window* ui;

public slots:
    void on_cellChanged(int row, int column);
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppHost* host() const;
    // The phase and site of the opening, null when they are gone (a later phase at the same place or
    // address is not this dialog's), and the phase's place in the model (-1).
    const MagMode* phase() const;
    AtomInfo* site() const;
    int phasePlace() const;
    std::array<QString, 9> cellTexts() const;
    Eigen::Matrix3d shownValues(const MagMode& phase, const AtomInfo& site) const;
    void followSite();
    void setCellText(int row, int column, const QString& text);
    void lockCells();
    bool dark() const;

    unsigned long long openedPhaseId = 0; // 0: opened for no site
    std::string openedSiteLabel;
    // The cells as the opening filled them and the exact betas they show.
    std::array<QString, 9> openedTexts;
    Eigen::Matrix3d openedValues = Eigen::Matrix3d::Zero();
};

// "set betas" of site `site` of the shown phase: a new dialog, registered as the latest, shown and
// initialised.
Baniso_window* openBanisoWindow(MainWindow& m, int site);
