#pragma once

#include <QString>

// Which cell inputs a crystal system fixes, ties to a (or to alpha) or leaves free. Widget-free: the main
// window's cell-input locking reads one row and applies it.
namespace celllocks {

struct Input
{
    enum Kind { Free, Fixed, FromA, FromAlpha } kind = Free;
    double value = 0.0; // for Fixed
};

// One row of the table; inputs b, c, alpha, beta, gamma (a is never locked).
struct Row
{
    Input b, c, alpha, beta, gamma;
    bool aLink = false;     // later edits of a are copied into the inputs tied to a
    bool alphaLink = false; // later edits of alpha are copied into beta and gamma
};

// The row of a system name; any name the table does not hold ("triclinic", "none", ...) leaves all free.
Row rowFor(const QString& system);

// The lengths among b, c tied to a and the angles tied to alpha, as the two live links copy them.
bool bTiedToA(const QString& system);
bool cTiedToA(const QString& system);
bool anglesTiedToAlpha(const QString& system);

} // namespace celllocks
