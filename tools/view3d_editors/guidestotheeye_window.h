#pragma once

#include "globjectedit_window.h"
#include "model/guidetotheeye.h"

#include <QDialog>
#include <QPointer>
#include <vector>

class AppHost;
class MagMode;
struct ModelChange;

namespace Ui {
class GuidesToTheEye_window;
}

// "Guides to the eye": the guides of the phase that was current when the window opened, one row each,
// with New, Edit, Duplicate and Delete. The window works on its own copy of the list; every completed
// change (Duplicate, Delete, an editor's OK) writes the whole copy back into that same phase through the
// host's model operation, so a phase switch in the main window never redirects it. Each guide carries an
// id of its own, which its editors hold instead of a row that a Delete or Duplicate could shift. The list
// follows the phase when another road changes it (with as many guides, each row keeps its id), and the
// window closes when the phase is deleted.
class GuidesToTheEye_window : public QDialog
{
    Q_OBJECT
public:
    explicit GuidesToTheEye_window(QWidget* parent);
    ~GuidesToTheEye_window() override;

    // The working list, in row order, and the ids of its guides.
    const std::vector<GuideToTheEye>& guideList() const { return guides; }
    const std::vector<int>& guideIds() const { return ids; }
    // The guide of an id, or null when it was deleted.
    const GuideToTheEye* guideOfId(int id) const;
    // The 0-based index of the phase the list belongs to (-1 once that phase is gone).
    int phaseIndex() const;

    // Appends a guide to the working list and its row; returns its id. Does not write the phase.
    int addObject(const GuideToTheEye& guide);
    // Replaces the guide of `id` and its row text; false (nothing changed) when that guide was deleted.
    bool modifyObject(int id, const GuideToTheEye& guide);
    // An editor's OK: the phase the list was read from gets the list with the guide added (or the guide of
    // `id` replaced) and is redrawn, and only then the window shows it. False with the reason, and nothing
    // changed, when the model refuses or the guide of `id` was deleted meanwhile.
    bool addGuide(const GuideToTheEye& guide, int* id, QString* why);
    bool changeGuide(int id, const GuideToTheEye& guide, QString* why);

    GLObjectEdit_window* lastEditor() const { return editWindow; }

public slots:
    void on_newButton_clicked();
    void on_editButton_clicked();
    void on_duplicateButton_clicked();
    void on_deleteButton_clicked();
    // Escape closes the window the way the title bar does, so it is always forgotten.
    void reject() override { close(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void insertAt(int row, const GuideToTheEye& guide, int id);
    void enableButtons();
    void openEditor(bool isNew, const QString& type, int id);
    // Writes `list` into the phase the window's list was read from and redraws; false with the reason.
    bool commit(const std::vector<GuideToTheEye>& list, QString* why);
    bool commitOrWarn(const std::vector<GuideToTheEye>& list);
    void followModel(const ModelChange& change);

    std::vector<GuideToTheEye> guides;
    std::vector<int> ids;
    int nextId = 1;
    AppHost* host = nullptr;
    unsigned long long phaseId = 0; // of the phase the list was read from
    bool bound = false;
    bool committing = false;
    QPointer<GLObjectEdit_window> editWindow;
    Ui::GuidesToTheEye_window* ui;
};
