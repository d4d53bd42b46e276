// The fit window's result viewers: what a run hands over, the two buttons and their viewers, and the
// viewers' theme.
#include "fit_window.h"

#include "ui_fit_window.h"
#include "viewcorrelations_window.h"
#include "viewer_results.h"
#include "viewresults.h"

#include "widgets/messages.h"
#include "model/magmode.h"
#include "parameters/constraint_rows.h"
#include "fitbaniso_window.h"
#include "pick_various.h"

#include <QPushButton>
#include <algorithm>

// Replaces the record that both viewers are opened from. Null means there is nothing to show and
// turns both buttons off.
void Fit_window::setViewerResults(std::shared_ptr<const ViewerResults> results)
{
    viewerResultsData = std::move(results);
    const bool some = viewerResultsData && !viewerResultsData->history.empty();
    ui->viewres->setEnabled(some);
    // A record without history still enables this button. handOverResults() sets it again
    // afterwards, leaving it on only for a kept run whose correlation matrix has at least two
    // rows.
    ui->viewCorr->setEnabled(viewerResultsData != nullptr);
    // An open correlation viewer switches to the new result in place; a null record leaves its
    // contents as they are.
    if (viewCorrelationsWindow && viewerResultsData) {
        viewCorrelationsWindow->setResult(viewerResultsData->last, viewerResultsData->parameterNames);
        viewCorrelationsWindow->setData(QStringLiteral("correlation"));
    }
}

void Fit_window::openResultsViewer()
{
    if (resultsViewer) {
        resultsViewer->raise();
        return;
    }
    if (!viewerResultsData || viewerResultsData->history.empty()) {
        messages::warn(this, tr("There are no fit results to show yet."));
        return;
    }
    auto* v = new ViewResults(this, viewerResultsData, session->phases(), currentPhase, host->preferences());
    v->setAttribute(Qt::WA_DeleteOnClose);
    resultsViewer = v;
    // The window deletes itself on close, so the pointer is dropped here and the next click builds
    // a new viewer instead of raising the old one.
    connect(v, &ViewResults::closed, this, [this, v] {
        if (resultsViewer == v) resultsViewer = nullptr;
    });
    v->show();
    v->raise();
    v->activateWindow();
    v->setData();
    v->format();
}

// Needs only a record, not a history entry, unlike the results viewer. A second request raises the
// open window.
void Fit_window::openCorrelationViewer()
{
    if (viewCorrelationsWindow) {
        viewCorrelationsWindow->raise();
        return;
    }
    if (!viewerResultsData) {
        messages::warn(this, tr("There are no fit results to show yet."));
        return;
    }
    auto* v = new ViewCorrelations_window(this, host->preferences());
    v->setAttribute(Qt::WA_DeleteOnClose);
    viewCorrelationsWindow = v;
    connect(v, &ViewCorrelations_window::closed, this, [this, v] {
        if (viewCorrelationsWindow == v) viewCorrelationsWindow = nullptr;
    });
    v->show();
    v->raise();
    v->activateWindow();
    v->setWindowTitle(tr("Correlations"));
    v->setResult(viewerResultsData->last, viewerResultsData->parameterNames);
    v->setData(QStringLiteral("correlation"));
}

void Fit_window::themeViewers(const QString& theme, bool dark)
{
    if (viewCorrelationsWindow) viewCorrelationsWindow->setStylesheet(theme, dark);
    if (resultsViewer) resultsViewer->setStylesheet(theme, dark);
}

void Fit_window::on_viewres_clicked()
{
    openResultsViewer();
}

void Fit_window::on_viewCorr_clicked()
{
    openCorrelationViewer();
}

// ---- "Set various": the picker of a various constraint row

void Fit_window::various_clicked()
{
    // The button's position in constraintVarious is its row number; a call from anything but one
    // of these buttons does nothing.
    auto* button = qobject_cast<QPushButton*>(sender());
    const auto at = std::find(constraintVarious.begin(), constraintVarious.end(), button);
    if (!button || at == constraintVarious.end()) return;
    pickVarious(int(at - constraintVarious.begin()));
}

// Returns true once the picker was accepted, even if the picks are the same as before. On false
// (cancelled, or row or phase out of range) the stored setup is unchanged.
bool Fit_window::pickVarious(int row)
{
    const int phase = currentPhase;
    if (row < 0 || phase < 0 || std::size_t(phase) >= session->phases().size()) return false;
    auto& all = session->setup().constraints;
    QStringList stored;
    fitparams::ConstraintRow current;
    // The setup can hold fewer lists than there are phases, and fewer rows than the form shows, so
    // both indices are checked before the row is read.
    const bool exists = std::size_t(phase) < all.size() && std::size_t(row) < all[std::size_t(phase)].size() &&
                        fitparams::readRow(all[std::size_t(phase)][std::size_t(row)], current, nullptr);
    if (exists && current.various) stored = current.first;
    // Modal: the row and the phase cannot change while the picker is open.
    Pick_various picker(this, row, phase, ui->refinenuc->isChecked(),
                        layoutOptions().formFactors, session->phases(), stored);
    if (picker.exec() != QDialog::Accepted) return false;
    const QStringList picked = picker.selected();
    // Growing the outer list can move the inner ones, so the reference to this phase's rows is
    // taken only afterwards. Phase 2 with one list stored grows it to three.
    if (all.size() <= std::size_t(phase)) all.resize(std::size_t(phase) + 1);
    auto& rows = all[std::size_t(phase)];
    if (picked.isEmpty()) {
        if (exists && current.various) rows.erase(rows.begin() + row); // only the row it was opened for
        showConstraintRows(phase);
        return true;
    }
    // An existing various row keeps its other settings and only its picks change; otherwise the
    // row starts from a blank ConstraintRow.
    fitparams::ConstraintRow next = exists && current.various ? current : fitparams::ConstraintRow{};
    next.various = true;
    next.first = picked;
    // A row past the end is appended, not stored under its own number: row 5 with three rows
    // stored lands at index 3.
    if (std::size_t(row) < rows.size())
        rows[std::size_t(row)] = fitparams::storeRow(next);
    else
        rows.push_back(fitparams::storeRow(next));
    // The rows on the form follow the stored setup.
    showConstraintRows(phase);
    return true;
}

// ---- "set betas" of an atom

Fitbaniso_window* Fit_window::openFitbanisoWindow(int atom)
{
    // Null comes back for a phase or atom index out of range and for an empty site slot, so
    // callers must check the result.
    if (currentPhase < 0 || std::size_t(currentPhase) >= session->phases().size()) return nullptr;
    const MagMode* p = session->phases()[std::size_t(currentPhase)];
    if (atom < 0 || std::size_t(atom) >= p->sites.size() || !p->sites[std::size_t(atom)]) return nullptr;
    // The parent must be this window: the dialog reaches the model by casting its parent to
    // Fit_window.
    auto* w = new Fitbaniso_window(this, atom);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Several of these dialogs can be open at once, so each takes itself off the list on closing,
    // before its deletion would leave a stale pointer there.
    connect(w, &Fitbaniso_window::closed, this, [this, w] {
        fitbanisoWindows.erase(std::remove(fitbanisoWindows.begin(), fitbanisoWindows.end(), w), fitbanisoWindows.end());
    });
    fitbanisoWindows.push_back(w);
    w->show();
    w->raise();
    w->activateWindow();
    w->initialize();
    return w;
}
