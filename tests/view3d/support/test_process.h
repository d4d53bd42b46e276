// What every test program sets up around its application object.
#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// The run's temporary folder, set by useSettingsStoreIn; empty before. What a test writes for a person
// to look at goes there (or where QUORVEX_SCREENSHOTS names), never into the source or build tree.
inline QString& runFolder()
{
    static QString folder;
    return folder;
}

// The preferences live in the given (temporary) folder: no test reads or writes the user's.
inline void useSettingsStoreIn(const QString& folder)
{
    runFolder() = folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    QCoreApplication::setOrganizationName(QStringLiteral("KRN"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvex"));
}

// The leak check stops every thread to scan its stack, and that scan (in the sanitizer's own thread) now
// and then crashes in programs that drew with Mesa. Drawing in the calling thread and waiting for the
// pool leaves it fewer threads to stop; the test command also runs a failed test once more.
inline void keepGlDriverInOneThread()
{
    if (qEnvironmentVariableIsEmpty("LP_NUM_THREADS")) qputenv("LP_NUM_THREADS", "0");
    // Also keeps the tests from writing a shader cache into the home folder.
    if (qEnvironmentVariableIsEmpty("MESA_SHADER_CACHE_DISABLE")) qputenv("MESA_SHADER_CACHE_DISABLE", "true");
}

inline void settleThreadsForLeakCheck()
{
    QThreadPool::globalInstance()->waitForDone();
}

// Present in sanitizer builds only.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

// The end of a run. A run with failures ends with them, before any leak check. Only a run whose tests all
// passed reaches the leak check, so the check's own crash (the sanitizer's "fatal error", which the test
// command reports as a skipped check) can never hide a failed test.
inline int finishRun(int failed)
{
    if (failed != 0) {
        std::fflush(nullptr);
        std::_Exit(failed);
    }
    settleThreadsForLeakCheck();
    if (__lsan_do_leak_check) __lsan_do_leak_check();
    return 0;
}
