/*
 * Keeps the kinds in a vector searched by action name, so a kind's index is also its place in the
 * order, and turns a Refusal into a message box.
 */
#include "tool_windows.h"

#include "widgets/messages.h"

#include <QMessageBox>
#include <algorithm>

namespace toolwindows {

void Factories::add(Kind kind)
{
    const auto at = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.action == kind.action; });
    // Replacing in place keeps the order: adding A, B, then A again leaves A at 0 and B at 1.
    if (at != kinds.end())
        *at = std::move(kind);
    else
        kinds.push_back(std::move(kind));
}

const Kind* Factories::find(const QString& action) const
{
    const auto at = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.action == action; });
    // Points into the vector, so a later add() may leave it dangling.
    return at == kinds.end() ? nullptr : &*at;
}

int Factories::order(const QString& action) const
{
    const auto at = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.action == action; });
    return at == kinds.end() ? -1 : int(at - kinds.begin());
}

QStringList Factories::actions() const
{
    QStringList list;
    for (const Kind& k : kinds)
        list << k.action;
    return list;
}

bool refused(QWidget* parent, const Refusal& refusal)
{
    // The text alone decides: a title or error flag without text refuses nothing.
    if (refusal.text.isEmpty()) return false;
    if (!refusal.title.isEmpty())
        refusal.error ? QMessageBox::critical(parent, refusal.title, refusal.text)
                      : QMessageBox::warning(parent, refusal.title, refusal.text);
    else if (refusal.error)
        messages::error(parent, refusal.text);
    else
        messages::warn(parent, refusal.text);
    return true;
}

} // namespace toolwindows
