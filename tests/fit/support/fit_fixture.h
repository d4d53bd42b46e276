#pragma once

// A document's host (or, for the main window's own road, a main window) holding the sample-file
// fixture's model (three phases, four patterns whose files are not there, a fit setup), and the helpers
// to open its fit window and answer the dialogs it raises.

#include "formats/samplefile.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "samplefile_fixture.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>

class FitTestHost;
class FitWindowUnderTest;
class QTableWidget;

namespace fitfixture {

// The fixture's model written into `m` (a FitTestHost or a MainWindowUnderTest: the same field names),
// its phases' cells generated and its patterns pointing at them.
template <class M> void loadFullModel(M& m)
{
    SampleFile s = samplefile_fixture::fullModel();
    m.phases.clear();
    for (auto& p : s.phases) {
        p->gencell();
        p->genmagcell();
        m.phases.push_back(std::move(p));
    }
    for (auto& p : s.powderPatterns) {
        p->phases = m.phasePointers();
        m.powderPatterns.push_back(p.release());
    }
    m.fitConstraints = s.fitConstraints;
    m.fliFile = s.fliFile;
    m.intFile = s.intFile;
    m.fitWeight = s.fitWeight;
    m.refineNuclear = s.refineNuclear;
}

// The model of `m` as the sample file writes it (copies, so nothing of it changes).
template <class M> QByteArray sampleBytes(const M& m)
{
    SampleFile s;
    for (const std::unique_ptr<MagMode>& p : m.phases)
        s.phases.push_back(std::make_unique<MagMode>(*p));
    for (const PowderPattern* p : m.powderPatterns)
        s.powderPatterns.push_back(std::make_unique<PowderPattern>(*p));
    s.linkPatterns();
    s.fitConstraints = m.fitConstraints;
    s.fliFile = m.fliFile;
    s.intFile = m.intFile;
    s.fitWeight = m.fitWeight;
    s.refineNuclear = m.refineNuclear;
    s.purelyMagnetic = m.purelyMagnetic;
    s.refineFlippingRatios = m.refineFlippingRatios;
    s.useMultipoles = m.useMultipoles;
    s.wavelength = m.wavelength;
    return writeSampleFile(s);
}

// A document's host; with `fullModel` its model is the fixture's, else the fresh one-phase model. The
// wavelength is set either way.
std::unique_ptr<FitTestHost> host(bool fullModel);

// Answers the fit windows' file questions while it lives (they are shared by every fit window): each
// question is recorded in `asked` as "file dialog: " and its caption, and takes the next of `answers`
// (none left, or an empty one, cancels). Ends the answers it found when it goes.
class FileAnswers
{
public:
    explicit FileAnswers(QStringList answers = {}, QStringList* asked = nullptr);
    ~FileAnswers();
    FileAnswers(const FileAnswers&) = delete;
    FileAnswers& operator=(const FileAnswers&) = delete;

private:
    QStringList answers_;
    QStringList* asked_;
    std::function<QString(const QString&, const QString&, const QString&, bool)> before_;
};

// Runs `run`, answering every message box with its default button (or with `answer` where a box offers
// Yes) and cancelling every file question (unless a FileAnswers answers them); returns "title: text" of
// every box and "file dialog: caption" of every file question in order.
QStringList answering(const std::function<void()>& run, int answer = 0);

// Tools > Fit on the host, with the dialogs of the opening answered; the window it opened (or raised).
FitWindowUnderTest* openFit(FitTestHost& m, QStringList* shown = nullptr);

// Only the polarisation data take part (weight 1, the others 0) and Fit can be clicked.
void polarisationOnly(FitWindowUnderTest& fit);

// A person's edit of an item table's cell: F2 (double-click when the table is shown), `text` typed over
// the number, Return. The check of a cell: space on it. False when the cell has no editor or check.
bool typeIntoCell(QTableWidget* table, int row, int column, const QString& text);
bool toggleCellCheck(QTableWidget* table, int row, int column);

} // namespace fitfixture
