#pragma once

// Shared pieces of the fuzz targets: the input as a file for the readers that take a path, and a
// check that stops the run with a message when a reader breaks its own promise.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace fuzz {

// One anonymous in-memory file per process, rewritten for every input and opened by the readers
// through /proc/self/fd: nothing touches the disk, and no file is left behind by a crash.
class MemoryFile
{
public:
    MemoryFile()
    {
        fd_ = memfd_create("quorvex-fuzz-input", 0);
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path_ = QStringLiteral("/proc/self/fd/%1").arg(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const QString& write(const uint8_t* data, std::size_t size)
    {
        if (ftruncate(fd_, 0) != 0) std::abort();
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    int fd_ = -1;
    QString path_;
};

// A broken promise of a reader is a finding like a crash: libFuzzer keeps the input.
inline void require(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace fuzz
