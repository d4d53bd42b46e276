#include "batch_windows.h"

#include "batch_host.h"
#include "batchfit_window.h"

#include "app/tool_windows.h"

void addBatchWindows(toolwindows::Factories& table, BatchWindowsHost& hosts)
{
    toolwindows::Kind batch{QStringLiteral("actionBatch_fit"), toolwindows::Instances::RaiseAndActivateOpen,
                            [&hosts](QWidget* main, int) -> QWidget* {
                                auto* w = new BatchFit_window(main, hosts.makeBatchHost());
                                w->setAttribute(Qt::WA_DeleteOnClose);
                                return w;
                            },
                            // Once it is one of the open windows: what the first event pass of its
                            // stored results' loading brings (a close, File > Open) finds it there.
                            [](QWidget* made) {
                                if (auto* w = qobject_cast<BatchFit_window*>(made)) w->showStoredResults();
                            }};
    // The window works on the first stored powder pattern; without a usable one it does not open.
    batch.refusal = [&hosts](QWidget* main) -> toolwindows::Refusal {
        if (const QString held = batchwindows::heldModelRefusal(main); !held.isEmpty()) return {held};
        return {BatchFit_window::refusal(*hosts.makeBatchHost()), {}, true};
    };
    table.add(std::move(batch));
}

namespace batchwindows {

bool runHoldsModel(const QWidget* main)
{
    if (!main) return false;
    for (const BatchFit_window* w : main->findChildren<BatchFit_window*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->batchHost().runHoldsModel()) return true;
    return false;
}

QString heldModelRefusal(const QWidget* main)
{
    if (!runHoldsModel(main)) return {};
    return QObject::tr("A batch refinement is running: stop it in the batch window before changing the model.");
}

} // namespace batchwindows
