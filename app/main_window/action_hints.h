#pragma once

#include <QString>

class QAction;

// Why an action of the main window cannot be used now, told in its tool tip and status tip: a person who
// finds it greyed out learns what to do first. The reasons are made from a few facts of the model.
namespace actionhints {

struct ModelFacts
{
    bool hasModel = false;      // the apply step has made a structure
    bool magnetic = false;      // the shown phase has magnetic sites
    bool magneticGroup = false; // the shown phase is described by a magnetic (super)space group
    bool analysed = false;      // the shown phase's irreducible representations have been computed
    bool fitResults = false;    // a fit has left results
    bool patterns = false;      // powder patterns are stored
    int phases = 1;             // phases in the model
    bool multiq = false;        // the phases are the arms of one multi-q structure
};

// What keeps the action named `action` (its object name) off under `facts`; empty when nothing does, or
// for an action without a rule.
QString whyOff(const QString& action, const ModelFacts& facts);

// The tip of an action with the text `text`: the text when it is on, else the text and what keeps it off.
QString tip(const QString& text, bool enabled, const QString& whyOff);

// The object names of the actions (and of the menus, for their menu actions) that have a rule.
const QStringList& explainedActions();

// A fresh entry of a context menu: on when nothing keeps it off, else off with the reason after its tip.
void offer(QAction* entry, const QString& whyOff);

// Why no cell or q transfer with a powder model is offered, empty when it is.
QString transferOff(bool patterns, bool cell, bool magnetic);

} // namespace actionhints
