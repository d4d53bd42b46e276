#pragma once

// A document's host with a typed phase, and the orientation windows opened on it as the program's
// launcher opens them: made by the family's factory, shown, raised and activated; a kind that is one at
// a time raises its open window instead of making a second.
#include "project_host.h"
#include "widget_test_support.h"

#include "app/tool_windows.h"
#include "model/magmode.h"
#include "tools/orientation/orientation_windows.h"
#include "widgets/theme_notifier.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

class OrientationHost
{
public:
    OrientationHost()
    {
        clearTestSettings();
        host = std::make_unique<ProjectHost>();
        addOrientationWindows(table);
    }
    // The window of the action's kind that has not told the host it is gone (the latest); null for none.
    template <class W> W* openWindow() const
    {
        W* latest = nullptr;
        for (W* w : host->findChildren<W*>(QString(), Qt::FindDirectChildrenOnly))
            if (std::find(host->forgotten.begin(), host->forgotten.end(), w) == host->forgotten.end())
                latest = w;
        return latest;
    }
    template <class W> W* open(const char* action)
    {
        const toolwindows::Kind* kind = table.find(QLatin1String(action));
        if (!kind) return nullptr;
        if (W* already = openWindow<W>(); already && kind->instances != toolwindows::Instances::NewEach) {
            already->raise();
            return already;
        }
        QWidget* w = kind->make(host.get(), 0);
        w->show();
        w->raise();
        w->activateWindow();
        return static_cast<W*>(w);
    }
    // The record of a phase as the panels hold it once typed: group, cell and sites, the wavelength and
    // vertical axis at the panels' first values (1 angstrom, z).
    phaseedit::PhaseEdit typed(const QString& group, const structurecalc::Cell& cell,
                               std::vector<phaseedit::SiteRow> sites) const
    {
        phaseedit::PhaseEdit r = host->recordOfGroup(group, cell);
        r.sites = std::move(sites);
        r.wavelength = 1;
        r.verticalAxis = Eigen::Vector3d::UnitZ();
        return r;
    }
    // Im-3m with one Fe at the origin (B 0.35) in the given cell.
    phaseedit::PhaseEdit bccIron(const structurecalc::Cell& cell) const
    {
        return typed(QStringLiteral("Im-3m"), cell,
                     {ProjectHost::siteRow(QStringLiteral("Fe"), {0, 0, 0}, 0.35)});
    }
    // The group as typed (with its origin or axes suffix; by default the record's entry text), then Apply.
    QString apply(const phaseedit::PhaseEdit& record, const QString& group = QString())
    {
        return host->applyTyped(group.isEmpty() ? record.groupSymbol : group, record);
    }
    const MagMode& phase() const { return *host->phaseList()[std::size_t(host->shown)]; }
    const Instrument& instrument() const { return host->settings.instrument; }
    Eigen::Matrix3d orientationMatrix() const { return host->project.orientationMatrix(); }
    // As the settings dialog and the mode shortcut switch: the preferences, then the program's theme.
    void mode(const QString& colour, bool dark)
    {
        host->changePreferences([&](App_settings& p) {
            p.themeColor = colour;
            p.darkMode = dark;
        });
        ThemeNotifier::instance().announce(colour, dark);
    }

    std::unique_ptr<ProjectHost> host;
    toolwindows::Factories table;
};

inline structurecalc::Cell cellOf(double a, double b, double c, double alpha, double beta, double gamma)
{
    return (structurecalc::Cell() << a, b, c, alpha, beta, gamma).finished();
}
