// The preferences reader of the settings store on any INI text: whatever it reads is written, and the
// written store reads back to preferences that write the same store.

#include "fuzz_input.h"

#include "widgets/app_settings.h"
#include "widgets/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// The preferences of a store file, read in the main window's group.
App_settings readStore(const QString& path)
{
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(QLatin1String(settingsstore::group()));
    App_settings p;
    settingsstore::readPreferences(s, p);
    return p;
}

QByteArray writeStore(const QString& path, const App_settings& p)
{
    {
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(QLatin1String(settingsstore::group()));
        settingsstore::writePreferences(s, p);
        s.endGroup();
        s.sync();
        fuzz::require(s.status() == QSettings::NoError, "the written store is written");
    }
    QFile f(path);
    fuzz::require(f.open(QIODevice::ReadOnly), "the written store opens");
    return f.readAll();
}

} // namespace

// The stores are written through a save file that syncs to disk: in memory where the system has a
// memory file system, else in the usual temporary folder.
QString storeFolderTemplate()
{
    const QString shm = QStringLiteral("/dev/shm");
    const QString name = QStringLiteral("quorvex-settings-fuzz-XXXXXX");
    return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm + QLatin1Char('/') + name
                                                                 : QDir::temp().filePath(name);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    static QTemporaryDir dir(storeFolderTemplate());
    static int count = 0;
    fuzz::require(dir.isValid(), "a folder for the stores");
    // A store read again under its name may come from QSettings' cache: the written stores get names of
    // their own per input. (The input's name stays; a cached older input is just another input.)
    const QString stem = dir.filePath(QString::number(++count));
    const QString once = stem + QStringLiteral("-once.ini"), twice = stem + QStringLiteral("-twice.ini");
    const App_settings read = readStore(file.write(data, size));
    const QByteArray first = writeStore(once, read);
    const QByteArray second = writeStore(twice, readStore(once));
    fuzz::require(first == second, "preferences read from any store write back and read to the same store");
    QFile::remove(once);
    QFile::remove(twice);
    return 0;
}
