#include "app/main_window/mainwindow.h"
#include "model/magmode_budget.h"
#include "widgets/dialog_titles.h"
#include "widgets/gl_room.h"
#include "widgets/memory_guard.h"
#include "widgets/startup.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QSettings>
#include <QSplashScreen>
#include <QSurfaceFormat>
#include <QTimer>

#include <cstdio>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

int run(GuardedApplication& app);

} // namespace

int main(int argc, char* argv[])
{
#ifdef __GLIBC__
    // Before any thread starts: glibc would give each thread that allocates (the software GL driver
    // starts one per core) an arena of its own, reserving 64 MB of address space apiece. Under a process
    // limit on address space that reservation used most of it before the program had read a file.
    mallopt(M_ARENA_MAX, 2);
#endif
    // A limit on address space too small for the first paint: said, rather than a crash inside it.
    if (const QString no = glroom::startRefusal(glroom::addressSpaceLimit()); !no.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(no));
        return 1;
    }
    // Before the application object: where the limit leaves the GL driver too little room, Qt is kept
    // from loading it and every 3-D view's place says why.
    glroom::decide();
    // With the views on, a model is not built into the room they keep to draw the windows.
    if (glroom::viewsOn() && glroom::addressSpaceLimit() != 0) cellbudget::keepForViews(glroom::keptForDrawing());
    // The samples follow once the renderer is known: the main window sets them from the preferences.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    QSurfaceFormat::setDefaultFormat(format);

    GuardedApplication app(argc, argv);
    try {
        return run(app);
    } catch (const std::bad_alloc&) {
        // Only before the event loop: once it runs, the application object catches it per event. Nothing
        // was opened yet, so nothing is lost; say why rather than abort.
        std::fputs("Quorvex: there is not enough memory to start the program.\n", stderr);
        return 1;
    }
}

namespace {

int run(GuardedApplication& app)
{
    dialogtitles::install(&app);
    MainWindow window; // sets the store's names, reads and writes back every key
    QSettings s;

    const QPoint splashAt = startup::splashPosition(s.value(QStringLiteral("Quorvex/pos")).toPoint(),
                                                    s.value(QStringLiteral("Quorvex/size")).toSize());
    const bool dark = startup::decideDark(s, QTime::currentTime());

    window.resize(s.value(QStringLiteral("Quorvex/size"), QSize(981, 824)).toSize());
    window.move(s.value(QStringLiteral("Quorvex/pos"), QPoint(200, 200)).toPoint());
    const int fontSize = s.value(QStringLiteral("Quorvex/view/fontsize"), 13).toInt();
    const QString accent = s.value(QStringLiteral("Quorvex/view/themeColor"), QStringLiteral("Blue")).toString();
    window.changePreferences([dark](App_settings& p) { p.darkMode = dark; });
    theme::apply(window.preferences(), accent, dark, fontSize);
    window.show();

    QSplashScreen splash{QPixmap()};
    startup::playSplash(splash, dark, splashAt,
                        s.value(QStringLiteral("Quorvex/general/animatedSplashscreen"), true).toBool());
    // The keyboard goes back to the main window when the splash is gone: its shortcuts work from the start,
    // also on a display without a window manager to hand the focus on.
    QTimer::singleShot(2000, &window, [&splash, &window] {
        splash.close();
        window.activateWindow();
    });
    // Silent: a box only when a newer version exists; with no update link in this build, no request.
    if (s.value(QStringLiteral("Quorvex/general/automaticUpdateCheck"), true).toBool()) window.checkVersion(true);

    return app.exec();
}

} // namespace
