/*
 * Climbs the parent chain until a dynamic_cast finds an AppHost.
 */
#include "app_host.h"

#include <QWidget>

AppHost* appHostOf(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* host = dynamic_cast<AppHost*>(w)) return host;
    return nullptr;
}
