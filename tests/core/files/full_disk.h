#pragma once

// A disk that takes no more bytes, for the tests of the writers: a small tmpfs filled to its last byte
// where the test may mount one (in a mount namespace of the test's own thread, private, so nothing outside
// sees it), otherwise a file-size limit of 200 bytes with SIGXFSZ ignored. Files put into folder() before
// fill() stay; whatever is written between fill() and unfill() meets the full disk. The limit holds only
// between the two: the destructor gives the room back in any case.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace fulldisk {

enum class Kind { Tmpfs, SizeLimit };

inline const char* name(Kind k)
{
    return k == Kind::Tmpfs ? "1 MiB tmpfs filled to the last byte" : "file-size limit of 200 bytes";
}

// A file's bytes (empty when it cannot be read), and bytes put into a file, for the before and after.
inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The system's reasons a full disk and a size limit give.
inline bool isDiskReason(const QString& why)
{
    return why.contains(QLatin1String("No space left on device")) || why.contains(QLatin1String("File too large"));
}

// Whether this thread may mount a tmpfs of its own: it moves into a private mount namespace once (the
// mounts it sees stay the same, new ones are seen by nobody else). False without the capability.
inline bool mayMount()
{
    static const bool may = [] {
        if (unshare(CLONE_NEWNS) != 0) return false;
        // Without this a mount below a shared one would show in the namespace the test came from.
        return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return may;
}

// The kinds this test process can make: the size limit always, the tmpfs where it may mount one.
inline std::vector<Kind> kinds()
{
    std::vector<Kind> out;
    if (mayMount()) out.push_back(Kind::Tmpfs);
    out.push_back(Kind::SizeLimit);
    return out;
}

class Disk
{
public:
    explicit Disk(Kind kind) : kind(kind)
    {
        if (!top.isValid()) return;
        if (kind == Kind::Tmpfs) {
            if (!mayMount()) return;
            if (mount("quorvex-test", top.path().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                      "size=1m,mode=0700") != 0)
                return;
            mounted = true;
        }
        made = QDir(top.path()).mkdir(QStringLiteral("files"));
    }
    ~Disk()
    {
        unfill();
        if (mounted) umount2(top.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    bool ready() const { return made; }
    QString folder() const { return top.path() + QStringLiteral("/files"); }
    QString path(const QString& file) const { return folder() + QLatin1Char('/') + file; }
    // The files in folder(), temporary ones included.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }

    // From here on the disk takes no byte more.
    void fill()
    {
        if (filled) return;
        filled = true;
        if (kind == Kind::SizeLimit) {
            getrlimit(RLIMIT_FSIZE, &kept);
            keptHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = kept;
            small.rlim_cur = 200;
            setrlimit(RLIMIT_FSIZE, &small);
            return;
        }
        const QByteArray filler = (top.path() + QStringLiteral("/filler")).toLocal8Bit();
        const int fd = open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) return;
        const std::vector<char> block(4096, 'x');
        // Whole pages while they go, then single bytes to the last one.
        for (std::size_t size : {block.size(), std::size_t(1)})
            for (;;) {
                const ssize_t n = write(fd, block.data(), size);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
            }
        close(fd);
    }
    // Room again.
    void unfill()
    {
        if (!filled) return;
        filled = false;
        if (kind == Kind::SizeLimit) {
            setrlimit(RLIMIT_FSIZE, &kept);
            std::signal(SIGXFSZ, keptHandler);
            return;
        }
        QFile::remove(top.path() + QStringLiteral("/filler"));
    }

private:
    Kind kind;
    QTemporaryDir top;
    bool mounted = false, made = false, filled = false;
    rlimit kept{};
    void (*keptHandler)(int) = SIG_DFL;
};

} // namespace fulldisk
