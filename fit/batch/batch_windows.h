#pragma once

#include <QString>
#include <memory>

class BatchHost;
class QWidget;
namespace toolwindows {
class Factories;
}

// What the batch window's kind needs of the program: the main window's side of each new window. The main
// window implements it; the batch layer does not see its class.
class BatchWindowsHost
{
public:
    virtual ~BatchWindowsHost() = default;
    virtual std::unique_ptr<BatchHost> makeBatchHost() = 0;
};

// Tools > Batch fit joins the tool-window table: one window at a time, raised and activated on a request.
// A new one is refused while a batch run holds the model and without a usable stored powder pattern.
void addBatchWindows(toolwindows::Factories& table, BatchWindowsHost& hosts);

namespace batchwindows {
// Whether a batch window of `main` runs a batch on the model now. A window still being built counts: it
// recalculates the stored batch before the table holds it, and pending events are handled meanwhile.
bool runHoldsModel(const QWidget* main);
// The refusal of a model change while it does, empty when it does not.
QString heldModelRefusal(const QWidget* main);
} // namespace batchwindows
