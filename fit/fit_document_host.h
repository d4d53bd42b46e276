#pragma once

// The document's side of a fit host, one for the main window's and every other: what the fit window
// reads of the document and the edits it hands back (the setup, the results), all through the edit call.
#include "app/document/document_host.h"
#include "fit_host.h"

class App_settings;
class Project;

namespace fitdocument {

// The defaults of a new data set: the document's wavelength, orientation and vertical axis, and the
// instrument's axis transform where the preferences set one.
MainValues dataSetDefaults(const Project& document, const App_settings& preferences);
fitsession::StoredSetup storedSetup(const Project& document);
// The setup and patterns a closing or accepting window hands back (not a change a person must save).
void takeFitSetup(Project& document, fitsession::HandBack back);
void takeFitResults(Project& document, const ErrorPos& results,
                    const std::vector<fitparams::PhaseBlock>& layout);
void clearBatchFitResults(Project& document);
// An accept's edit of the phases as the document's phase edit: it may touch every phase, so each is
// reported changed (and regenerated).
DocumentEdits::ModelEdit
everyPhase(const std::function<bool(std::vector<MagMode*>& phases, QString* why)>& edit);

} // namespace fitdocument
