#pragma once

#include <QFrame>
#include <functional>

struct ModelChange;
class ModelNotifier;
class QLabel;
class QPushButton;
class QWidget;

// The bar at the top of a window that works on copies of the model taken when it opened (an editor whose
// OK writes them back, an analysis made once). Hidden while the model is as the window read it; once an
// edit touches what the window shows, it says so and offers Reload, which the window answers by taking
// its copies again (the bar then hides). The window's own edits do not show it.
//
// Calling order: construct on the window (the bar goes to the top of the window's box layout), watch the
// document's notifier, connect reloadRequested. Around an edit of its own the window holds an OwnEdit.
class SnapshotNotice : public QFrame
{
    Q_OBJECT

public:
    explicit SnapshotNotice(QWidget* window);

    // Each change for which `touches` is true shows the bar.
    void watch(ModelNotifier& notifier, std::function<bool(const ModelChange&)> touches);
    // Whether the bar says the model changed.
    bool stale() const { return !isHidden(); }
    // The window took its copies again.
    void reloaded() { hide(); }

    QLabel* text() const { return label; }
    QPushButton* reloadButton() const { return button; }

    class OwnEdit
    {
    public:
        explicit OwnEdit(SnapshotNotice* n) : notice(n) { ++notice->own; }
        ~OwnEdit() { --notice->own; }
        OwnEdit(const OwnEdit&) = delete;
        OwnEdit& operator=(const OwnEdit&) = delete;

    private:
        SnapshotNotice* notice;
    };

signals:
    void reloadRequested();

private:
    QLabel* label;
    QPushButton* button;
    int own = 0;
};
