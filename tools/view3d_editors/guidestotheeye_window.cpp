/*
 * Shows the guides of one phase and writes each change of the list back to the model. A button or
 * an editor's OK builds a changed copy of the list, hands it to commit, and alters the window's
 * own data only after the model took it. `guides`, `ids` and the rows of the list widget run in
 * parallel: index i means the same guide in all three, so they must change together. Changes made
 * elsewhere arrive through followModel, which skips the window's own writes.
 */
#include "guidestotheeye_window.h"
#include "app/window_life.h"
#include "ui_guidestotheeye_window.h"

#include "globjectedit_window.h"
#include "guide_form.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "model/magmode.h"
#include "widgets/messages.h"

#include <QCloseEvent>
#include <QInputDialog>
#include <algorithm>

GuidesToTheEye_window::GuidesToTheEye_window(QWidget* parent)
    : QDialog(parent), host(appHostOf(parent)), ui(new Ui::GuidesToTheEye_window)
{
    ui->setupUi(this);
    if (!host) return;
    const int current = host->currentPhase();
    // With no valid current phase the window stays empty and unbound; phaseIndex then gives -1 and
    // commit refuses every write.
    if (current < 0 || std::size_t(current) >= host->phaseList().size()) return;
    const MagMode* phase = host->phaseList()[std::size_t(current)];
    // The id is kept because the index shifts when a phase before this one is deleted; phaseIndex
    // looks the id up afresh at each use.
    phaseId = phase->id;
    bound = true;
    const std::vector<GuideToTheEye> stored = phase->plotControls.guides;
    guides.reserve(stored.size());
    for (const GuideToTheEye& g : stored)
        addObject(g);
    // insertAt selects each row it adds, so after the loop the last one is current; this goes back
    // to the first.
    if (ui->listWidget->count() > 0) ui->listWidget->setCurrentRow(0);
    windowlife::follow(this, host->modelNotifier(), &GuidesToTheEye_window::followModel);
}

void GuidesToTheEye_window::followModel(const ModelChange& change)
{
    if (committing) return; // the window's own write: it shows the list already
    const int at = phaseIndex();
    if (at < 0) {
        close(); // the guides of a deleted phase are gone with it
        return;
    }
    if (!change.touchesPhase(at)) return;
    const std::vector<GuideToTheEye>& stored = host->phaseList()[std::size_t(at)]->plotControls.guides;
    // Rows are matched by position alone: with ids 4, 5, 6, the second stored guide goes on under
    // id 5.
    if (stored.size() == guides.size()) {
        // The same rows: their editors keep their guides.
        guides = stored;
        for (std::size_t i = 0; i < guides.size(); ++i)
            ui->listWidget->item(int(i))->setText(guideform::entryText(guides[i]));
        return;
    }
    const int row = ui->listWidget->currentRow();
    guides.clear();
    // The rows get fresh ids, as nextId is not reset. An editor still holding an old id finds no
    // guide, and its OK is refused by changeGuide.
    ids.clear();
    ui->listWidget->clear();
    for (const GuideToTheEye& g : stored)
        addObject(g);
    // Row 4 with three guides left becomes 2, and -1 (nothing selected) becomes 0. An empty list
    // must be kept out, since its upper bound of -1 would lie below the lower one, which
    // std::clamp does not allow.
    if (!guides.empty()) ui->listWidget->setCurrentRow(std::clamp(row, 0, int(guides.size()) - 1));
    enableButtons();
}

GuidesToTheEye_window::~GuidesToTheEye_window() { delete ui; }

// The pointer leads into `guides`, so use it before the list next changes.
const GuideToTheEye* GuidesToTheEye_window::guideOfId(int id) const
{
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return &guides[i];
    return nullptr;
}

int GuidesToTheEye_window::phaseIndex() const
{
    if (!host || !bound) return -1;
    const PhaseView phases = host->phaseList();
    for (std::size_t i = 0; i < phases.size(); ++i)
        if (phases[i] && phases[i]->id == phaseId) return int(i);
    return -1;
}

// `row` may run from 0 to the current size, where the size itself means append.
void GuidesToTheEye_window::insertAt(int row, const GuideToTheEye& guide, int id)
{
    guides.insert(guides.begin() + row, guide);
    ids.insert(ids.begin() + row, id);
    ui->listWidget->insertItem(row, guideform::entryText(guide));
    ui->listWidget->setCurrentRow(row);
    enableButtons();
}

int GuidesToTheEye_window::addObject(const GuideToTheEye& guide)
{
    // Ids are never handed out twice, so the id of a deleted guide cannot come to mean a later
    // one.
    const int id = nextId++;
    insertAt(int(guides.size()), guide, id);
    return id;
}

bool GuidesToTheEye_window::modifyObject(int id, const GuideToTheEye& guide)
{
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) {
            guides[i] = guide;
            ui->listWidget->item(int(i))->setText(guideform::entryText(guide));
            return true;
        }
    return false;
}

bool GuidesToTheEye_window::addGuide(const GuideToTheEye& guide, int* id, QString* why)
{
    std::vector<GuideToTheEye> list = guides;
    list.push_back(guide);
    if (!commit(list, why)) return false;
    const int made = addObject(guide);
    if (id) *id = made;
    return true;
}

bool GuidesToTheEye_window::changeGuide(int id, const GuideToTheEye& guide, QString* why)
{
    const auto at = std::find(ids.begin(), ids.end(), id);
    if (at == ids.end()) {
        if (why) *why = QStringLiteral("This guide was deleted after the editor opened; nothing was changed.");
        return false;
    }
    std::vector<GuideToTheEye> list = guides;
    list[std::size_t(at - ids.begin())] = guide;
    // The row changes only after the commit succeeded; modifyObject finds it again by id.
    return commit(list, why) && modifyObject(id, guide);
}

bool GuidesToTheEye_window::commit(const std::vector<GuideToTheEye>& list, QString* why)
{
    const QString gone = QStringLiteral("The phase these guides belong to was deleted; close this window.");
    if (phaseIndex() < 0) {
        if (why) *why = gone;
        return false;
    }
    bool missing = false;
    // If the model reports the change during the call, followModel must not act on it: with three
    // guides and one added it would rebuild four rows, and addObject would then append a fifth.
    committing = true;
    // A refusal of the model itself has been shown already; only the window's own reason is passed on.
    const bool done = host->changePhaseWithId(
        phaseId, [&](MagMode& phase) { phase.plotControls.guides = list; }, &missing);
    committing = false;
    if (missing && why) *why = gone;
    return done;
}

bool GuidesToTheEye_window::commitOrWarn(const std::vector<GuideToTheEye>& list)
{
    QString why;
    if (commit(list, &why)) return true;
    if (!why.isEmpty()) messages::warn(this, why);
    return false;
}

void GuidesToTheEye_window::enableButtons()
{
    const bool any = !guides.empty();
    ui->editButton->setEnabled(any);
    ui->duplicateButton->setEnabled(any);
    ui->deleteButton->setEnabled(any);
}

void GuidesToTheEye_window::openEditor(bool isNew, const QString& type, int id)
{
    // Only the latest editor is remembered; earlier ones stay open. The QPointer turns null when
    // that editor deletes itself on closing.
    editWindow = new GLObjectEdit_window(this, isNew, type, id);
    editWindow->setAttribute(Qt::WA_DeleteOnClose);
    editWindow->show();
    editWindow->raise();
    editWindow->activateWindow();
}

void GuidesToTheEye_window::on_newButton_clicked()
{
    bool ok = false;
    const QString type = QInputDialog::getItem(this, QStringLiteral("New guide to the eye"), QStringLiteral("Type:"),
                                               guideform::types(), 0, false, &ok);
    // Id 0 belongs to no guide, as nextId starts at 1.
    if (ok && !type.isEmpty()) openEditor(true, type, 0);
}

void GuidesToTheEye_window::on_editButton_clicked()
{
    const int r = ui->listWidget->currentRow();
    if (r < 0 || std::size_t(r) >= guides.size()) return;
    openEditor(false, guides[std::size_t(r)].type, ids[std::size_t(r)]);
}

void GuidesToTheEye_window::on_duplicateButton_clicked()
{
    const int r = ui->listWidget->currentRow();
    if (r < 0 || std::size_t(r) >= guides.size()) return;
    const GuideToTheEye copy = guides[std::size_t(r)];
    std::vector<GuideToTheEye> list = guides;
    // Duplicating row 1 of three puts the copy at 2 and moves the old row 2 to 3. The copy gets
    // its own id, so editors open on the other guides still reach them.
    list.insert(list.begin() + r + 1, copy);
    if (commitOrWarn(list)) insertAt(r + 1, copy, nextId++);
}

void GuidesToTheEye_window::on_deleteButton_clicked()
{
    const int r = ui->listWidget->currentRow();
    if (r < 0 || std::size_t(r) >= guides.size()) return;
    std::vector<GuideToTheEye> list = guides;
    list.erase(list.begin() + r);
    if (!commitOrWarn(list)) return;
    guides.erase(guides.begin() + r);
    ids.erase(ids.begin() + r);
    // takeItem only detaches the item and leaves its ownership to the caller, hence the delete.
    delete ui->listWidget->takeItem(r);
    if (!guides.empty()) ui->listWidget->setCurrentRow(r > 0 ? r - 1 : 0);
    enableButtons();
}

void GuidesToTheEye_window::closeEvent(QCloseEvent* event)
{
    if (host) host->forgetToolWindow(this);
    event->accept();
}
