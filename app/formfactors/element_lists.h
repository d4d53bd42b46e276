#pragma once

#include "tables/elementtables.h"

#include <functional>
#include <map>
#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The browser's and the manager's lists of element keys and the small rules around them.
namespace elementlists {

enum class Order { ElementName, AtomicNumber, Alphabetic };
QString orderName(Order o); // "elementName", "atomicNumber", "alphabetic"

// The built-in keys in the order asked for, then the user-defined keys in map order.
QStringList keys(Order order, const std::map<std::string, Element>& user);

// The key of a new user-defined record: the typed text without spaces (U+0020), ASCII letters upper-cased.
std::string normalisedSymbol(const QString& typed);

// May a new record be stored under key? Not when the built-in or the user-defined table holds it with a
// non-zero scattering length.
bool keyFree(const std::string& key, const std::map<std::string, Element>& user);

// The key the browser opens on: the first of `preferred` (the shown phase's magnetic ions) that `listed`
// holds, else the first listed key with data (`hasData`), else the first listed key; empty when the list is.
QString startKey(const QStringList& listed, const QStringList& preferred,
                 const std::function<bool(const QString&)>& hasData);

// The eight curve colours of the browser; the index wraps, so every Keep gets a colour.
const std::vector<QColor>& curveColours();
QColor curveColour(int index);

} // namespace elementlists
