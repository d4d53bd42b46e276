#pragma once

#include "multipole_form.h"

#include "model/multipoles.h"
#include "widgets/held_work.h"

#include <QDialog>
#include <QString>
#include <vector>

class GLWidget;
class SnapshotNotice;
struct ModelChange;

namespace Ui {
class Multipoles_window;
}

// The editor of the form-factor models of the current phase's magnetic sites: working copies of the
// sites' models, the density surface of the edited model in a 3-D view and its f(q) in a plot; OK writes
// the models the person changed back into the phase as it is then (asking first where a site's model was
// also changed elsewhere) and runs the apply step, Cancel drops them. The curves follow the model;
// once the phase changes, the notice bar says the copies are of the model as it was, and its Reload takes
// them again. The window closes when its phase is deleted. Closed another way (title bar, Esc, or a command
// of the main window that ends it) with models edited and not written, it asks first (HeldWork).
class Multipoles_window : public QDialog, public HeldWork
{
    Q_OBJECT
public:
    explicit Multipoles_window(QWidget* parent);
    ~Multipoles_window() override;

    void initialize();
    void setStylesheet(const QString& theme, bool dark);
    void connectSignals(bool on);
    void plotMagff();
    void plotMPmagff();
    void plotMultipoles();

    // The model the fields describe (multipole or orbital kind, for the curves: texts included).
    Multipoles formModel(bool orbital) const;
    // The exports after their dialogs; false and why when nothing (or not all) was written.
    bool saveAscii(const QString& fileName, QString* why);
    bool savePdf(const QString& fileName, QString* why);
    bool exportPicture(const QString& fileName, int zoom, QString* why);
    // OK's write-back; false and why (nothing written) when the phase is no longer the one shown, false
    // without a why when the person would not overwrite a model changed elsewhere.
    bool writeBack(QString* why);
    // Whether the person edited a site's model (the fields of the shown site included) since it was shown.
    bool holdsEdits() const;
    // Edited models: asks whether to write them into the phase as OK does; Yes that cannot write keeps the
    // window (said why).
    bool settleHeldWork() override;

    SnapshotNotice* snapshotNotice() const { return notice; }

    GLWidget* glWidget = nullptr;
    std::vector<Multipoles> multipoles;
    int currentAtom = 0;

public slots:
    void on_export_2_clicked();
    void on_buttonBox_accepted();
    void on_magatom_currentIndexChanged(int index);
    void on_wsum_clicked(bool checked);
    void on_pickingRules_clicked();
    void on_buttonBox_rejected();
    void on_parameterChanged();
    void on_plotType_currentIndexChanged(int index);
    void on_saveMagffPdf_clicked();
    void on_saveMagffAscii_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc asks about edited models before the dialog is hidden; Cancel keeps it open.
    void reject() override;

private:
    // The models of the phase's magnetic sites, and the site chooser, as the model holds them now.
    void takeCopies();
    // Notes the shown site's model as the form reads it back the first time it is shown.
    void noteShown();
    void followModel(const ModelChange& change);
    // Where the window's phase stands in the model now (-1: deleted).
    int phaseIndex() const;
    void fillForm(const Multipoles& m);
    void readForm(Multipoles& m) const;
    void enableDirection();
    void shellRows();
    void expansionPages();
    // The element of the shown site, and the form factors of the edited model at that site.
    Element shownElement() const;
    bool modelFormFactors(std::vector<std::complex<double>>* f, QString* why) const;
    Ui::Multipoles_window* ui;
    mpform::Form form;
    int openedPhase = 0;
    unsigned long long openedId = 0;
    SnapshotNotice* notice = nullptr;
    int siteCount = 0;
    // The sites' models as taken, and as the form read them back once shown: OK writes a site's model only
    // where the copy differs from the latter.
    std::vector<Multipoles> openedModels, shownModels;
    std::vector<bool> shownSites;
    QStringList siteLabels;
    bool closeAsked = false; // OK, Cancel or a question settled the close already
    // OK's steps: the shown site's fields read, the models written; false (said why) when refused.
    bool writeEdits();
};
