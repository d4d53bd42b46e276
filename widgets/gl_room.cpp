#include "gl_room.h"

#include <QLabel>

#include <algorithm>
#include <thread>

#include <sys/resource.h>

namespace glroom {

namespace {

QString& reason()
{
    static QString r;
    return r;
}

constexpr std::uint64_t MiB = 1024ull * 1024ull;

} // namespace

std::uint64_t addressSpaceLimit()
{
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 0;
    return std::uint64_t(r.rlim_cur);
}

std::uint64_t neededFor(int cores)
{
    // Measured with the software driver: the program alone starts in 0.25 GB, with the driver in 0.7 GB on
    // 15 cores, each driver thread adding its stack and share of the compiled shaders. With less the driver
    // aborted in a band of limits or made no context. The margin keeps a first structure drawable.
    return 640 * MiB + 16 * MiB * std::uint64_t(std::clamp(cores, 1, 32));
}

std::uint64_t keptForDrawing()
{
    // An allowance rather than a measure of each scene: the scene draws at most 400,000 objects, whose
    // buffers the driver copies, and it keeps a frame of each open window.
    return 384 * MiB;
}

QString reasonFor(std::uint64_t limit, int cores)
{
    if (limit == 0) return QString();
    const std::uint64_t needed = neededFor(cores);
    if (limit >= needed) return QString();
    return QStringLiteral("The 3-D views are off: this process may use at most %1 MB of memory, and the "
                          "OpenGL driver needs about %2 MB to start. Start Quorvex with a larger memory limit "
                          "to see them.")
        .arg(limit / MiB)
        .arg(needed / MiB);
}

QString startRefusal(std::uint64_t limit)
{
    // Measured: the first window drew from 170 MB and the program ended at 150 MB.
    constexpr std::uint64_t least = 192 * MiB;
    if (limit == 0 || limit >= least) return QString();
    return QStringLiteral("There is not enough memory to start Quorvex: this process may use at most %1 MB, "
                          "and the program needs at least %2 MB.")
        .arg(limit / MiB)
        .arg(least / MiB);
}

void decide()
{
    setOffReason(reasonFor(addressSpaceLimit(), int(std::thread::hardware_concurrency())));
    // No GL integration at all: its driver is what does not fit. A choice made outside stays.
    if (!viewsOn() && qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

QString offReason() { return reason(); }

void setOffReason(const QString& r) { reason() = r; }

QLabel* offNote(QWidget* parent)
{
    auto* note = new QLabel(offReason(), parent);
    note->setObjectName(QStringLiteral("viewOffNote"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setMargin(12);
    return note;
}

} // namespace glroom
