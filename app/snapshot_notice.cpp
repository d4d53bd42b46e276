/*
 * Builds the bar hidden and shows it from the model notifier's callback; a Reload click is only
 * passed on as a signal, so the bar stays until reloaded() hides it.
 */
#include "snapshot_notice.h"

#include "app/document/model_change.h"
#include "app/window_life.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

SnapshotNotice::SnapshotNotice(QWidget* window)
    : QFrame(window), label(new QLabel(this)), button(new QPushButton(tr("Reload"), this))
{
    setObjectName(QStringLiteral("snapshotNotice"));
    setFrameShape(QFrame::StyledPanel);
    label->setObjectName(QStringLiteral("snapshotNoticeText"));
    button->setObjectName(QStringLiteral("snapshotReload"));
    label->setText(tr("The model has changed since this window read it: it shows the model as it was."));
    label->setWordWrap(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(label, 1);
    row->addWidget(button);
    connect(button, &QPushButton::clicked, this, &SnapshotNotice::reloadRequested);
    // The window's box layout must be set before this runs; without one no layout places the bar.
    if (auto* box = qobject_cast<QBoxLayout*>(window->layout())) box->insertWidget(0, this);
    hide();
}

void SnapshotNotice::watch(ModelNotifier& notifier, std::function<bool(const ModelChange&)> touches)
{
    windowlife::follow(this, notifier, [this, touches = std::move(touches)](const ModelChange& c) {
        // With two nested OwnEdits, ending the inner one leaves own at 1, so changes are still
        // ignored.
        if (own == 0 && touches(c)) show();
    });
}
