// Tools > LaTeX export: the five tables of the shown phase go to the clipboard. The texts come from
// latex_tables.h; the slots only gather the fit results, ask for the irrep and the site, and confirm.
#include "mainwindow.h"

#include "ui_mainwindow.h"

#include "widgets/messages.h"
#include "formats/latex_tables.h"
#include "model/magmode.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpinBox>
#include <new>

namespace {

latextables::FitTexts fitTextsOf(const ErrorPos& fitResults,
                                 const std::vector<fitparams::PhaseBlock>& fitLayout, PhaseView phases,
                                 int shown, bool refineNuclear)
{
    latextables::FitTexts fit;
    // The record is read through the layout it was made with; without one block per phase it is not this
    // model's, and the tables show the plain values.
    if (fitResults.values.size() > 0 && fitLayout.size() == phases.size() && shown >= 0 &&
        shown < static_cast<int>(phases.size())) {
        fit.texts = fitResults.makeQStrings(3);
        fit.phaseStart = fitLayout[static_cast<size_t>(shown)].first;
        fit.nuclearCount = fitLayout[static_cast<size_t>(shown)].nuclear;
    }
    if (!phases.empty()) fit.dataSets = static_cast<int>(phases.front()->scale.size());
    fit.refineNuclear = refineNuclear;
    return fit;
}

void copyLatex(QWidget* parent, const QString& text, const QString& confirmation)
{
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
    QMessageBox::information(parent, QObject::tr("LaTeX export"), confirmation, QMessageBox::Ok);
}

// The tables of a large phase are large texts: memory running short while one is made is said, and the
// clipboard keeps what it held. False then.
template <class Make> bool made(QWidget* parent, Make make)
{
    try {
        make();
        return true;
    } catch (const std::bad_alloc&) {
        messages::warn(parent, QObject::tr("There is not enough memory to make the table: the clipboard is "
                                           "as it was."));
        return false;
    }
}

} // namespace

void MainWindow::on_actionNuclear_structure_table_triggered()
{
    const MagMode* p = shownPhase();
    if (!p) return messages::warn(this, tr("No phase is shown."));
    QString text;
    const latextables::FitTexts fit = fitTextsOf(project.fitResults(), project.fitLayout(), project.phases(),
                                                 currentPhase(), project.refineNuclear());
    if (!made(this, [&] { text = latextables::nuclearTable(*p, fit); })) return;
    copyLatex(this, text, tr("Nuclear structure table copied to clipboard."));
}

void MainWindow::on_actionMagnetic_structure_table_triggered()
{
    const MagMode* p = shownPhase();
    if (!p) return messages::warn(this, tr("No phase is shown."));
    if (p->magneticSites.empty()) return messages::warn(this, tr("The phase has no magnetic sites."));
    QString text;
    const latextables::FitTexts fit = fitTextsOf(project.fitResults(), project.fitLayout(), project.phases(),
                                                 currentPhase(), project.refineNuclear());
    if (!made(this, [&] { text = latextables::magneticTable(*p, fit); })) return;
    copyLatex(this, text, tr("Magnetic structure table copied to clipboard."));
}

void MainWindow::on_actionMultiplication_table_triggered()
{
    const MagMode* p = shownPhase();
    QString text, why = tr("No phase is shown.");
    bool written = false;
    if (p && !made(this, [&] { written = latextables::multiplicationTable(*p, &text, &why); })) return;
    if (!written) return messages::warn(this, why);
    copyLatex(this, text, tr("Multiplication table copied to clipboard."));
}

void MainWindow::on_actionIrreps_table_triggered()
{
    const MagMode* p = shownPhase();
    QString text, why = tr("No phase is shown.");
    bool written = false;
    if (p && !made(this, [&] { written = latextables::irrepsTable(*p, &text, &why); })) return;
    if (!written) return messages::warn(this, why);
    copyLatex(this, text, tr("Irreps table copied to clipboard."));
}

void MainWindow::on_actionBasis_vector_table_triggered()
{
    const MagMode* p = shownPhase();
    if (!p) return messages::warn(this, tr("No phase is shown."));
    if (latextables::irrepCount(*p) == 0)
        return messages::warn(this, tr("The phase holds no representation analysis (no irreducible representation)."));
    // Either dialog cancelled ends the action: the clipboard stays as it was.
    int irrep = 0, site = 0;
    bool ok = true;
    if (latextables::irrepCount(*p) > 1) {
        irrep = QInputDialog::getInt(this, tr("Basis vector table..."), tr("Irrep number:"), 1, 1,
                                     latextables::irrepCount(*p), 1, &ok) - 1;
        if (!ok) return;
    }
    if (latextables::analysisSiteCount(*p) > 1) {
        site = QInputDialog::getInt(this, tr("Basis vector table..."), tr("Site number:"), 1, 1,
                                    latextables::analysisSiteCount(*p), 1, &ok) - 1;
        if (!ok) return;
    }
    QString text, why;
    bool written = false;
    const auto table = [&] { written = latextables::basisVectorTable(*p, irrep, site, &text, &why); };
    if (!made(this, table)) return;
    if (!written) return messages::warn(this, why);
    copyLatex(this, text, tr("Basis vector table copied to clipboard."));
}
