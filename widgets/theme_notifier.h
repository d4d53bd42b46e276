#pragma once

#include <QObject>
#include <QString>

// The theme is the program's, not a window's: once the program has restyled itself for a new accent or
// mode it says so here, and every window that keeps colours of its own (plots, 3-D views) listens from
// its construction and restyles itself. No one keeps a list of such windows.
class ThemeNotifier : public QObject
{
    Q_OBJECT

public:
    static ThemeNotifier& instance();

    void announce(const QString& colour, bool dark) { emit changed(colour, dark); }

signals:
    void changed(const QString& colour, bool dark);

private:
    ThemeNotifier() = default;
};
