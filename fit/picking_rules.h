#pragma once

// The picking rules of the multipole coefficients, a PDF the program carries as a resource, copied into
// a folder of the caller's own (a fixed shared path could hold anyone's file) so the desktop can open it.

#include <QString>

class QTemporaryDir;

namespace pickingrules {

inline constexpr const char* resourcePath = ":/Quorvex_picking_rules.pdf";

// Writes the document into `folder`, replacing an older copy; returns its path, or an empty text with
// the reason in `why`.
QString copyInto(const QTemporaryDir& folder, QString* why,
                 const QString& source = QString::fromLatin1(resourcePath));

} // namespace pickingrules
