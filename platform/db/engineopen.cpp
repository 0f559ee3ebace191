// The engine's own opening of files. When the engine cannot open a file for writing it tries
// again for reading only, and reports what that second attempt met: a journal that cannot be
// made on a full disk reads as a table that cannot be opened (the journal is not there to be
// read), and a table file that could not be opened for writing for want of space opens for
// reading and then refuses every change as a read-only table. The first failure is the one that
// says what happened. The open call installed here keeps it and, for a full disk, gives it to
// the attempt for reading that follows at once, so that the engine reports a full disk as such.
// A failing medium may still be read: the attempt for reading goes ahead, and only a file that
// it cannot open either is reported with the first failure's reason. A file it opens is held
// for reading only, and every change to it would be refused as to a read-only table: such a
// file is remembered with the failure, so that the refusal names the failing medium instead.
#include "platform/db/engineopen.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct EngineOpenFailure {
    char path[PATH_MAX];
    int error;
    bool refuseReading; // the attempt for reading fails too
};

// The failure that the next attempt for reading is to meet.
thread_local EngineOpenFailure engineOpenFailure{};
// Why the latest open of the thread failed, when it failed for want of space or of a medium.
thread_local int engineLatestOpenFailure = 0;

bool engineOpenFailureTells(int error) {
    return error == ENOSPC || error == EDQUOT || error == EIO;
}

// The files the engine holds for reading only after their opening for writing failed, by
// identity, with the failure. Few at any time: a medium that fails is rare, and the list keeps
// the latest ones only.
struct ReadOnlyFile {
    dev_t device;
    ino_t inode;
    int error;
};
constexpr size_t kReadOnlyFilesKept = 64;
std::mutex readOnlyFilesMutex;
std::vector<ReadOnlyFile> readOnlyFiles;
std::atomic<bool> anyReadOnlyFile{false};

bool sameFile(const ReadOnlyFile& file, const struct stat& info) {
    return file.device == info.st_dev && file.inode == info.st_ino;
}

void heldForReadingAfter(int fd, int error) {
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return;
    const int saved = errno;
    std::lock_guard<std::mutex> lock(readOnlyFilesMutex);
    std::erase_if(readOnlyFiles, [&](const ReadOnlyFile& f) { return sameFile(f, info); });
    if (readOnlyFiles.size() >= kReadOnlyFilesKept)
        readOnlyFiles.erase(readOnlyFiles.begin());
    readOnlyFiles.push_back({info.st_dev, info.st_ino, error});
    anyReadOnlyFile = true;
    errno = saved;
}

// A file opened for writing again is no longer held for reading only.
void openedForWriting(int fd) {
    if (!anyReadOnlyFile)
        return;
    const int saved = errno;
    struct stat info;
    if (::fstat(fd, &info) == 0) {
        std::lock_guard<std::mutex> lock(readOnlyFilesMutex);
        std::erase_if(readOnlyFiles, [&](const ReadOnlyFile& f) { return sameFile(f, info); });
        anyReadOnlyFile = !readOnlyFiles.empty();
    }
    errno = saved;
}

int openForEngine(const char* path, int flags, int mode) {
    const bool writing = (flags & (O_WRONLY | O_RDWR | O_CREAT)) != 0;
    EngineOpenFailure& failure = engineOpenFailure;
    if (!writing && failure.error != 0 && std::strncmp(failure.path, path, PATH_MAX) == 0) {
        const int error = failure.error;
        const bool refuse = failure.refuseReading;
        failure.error = 0;
        if (refuse) {
            errno = error;
            return -1;
        }
        const int fd = ::open(path, flags, mode);
        if (fd < 0) {
            errno = error;
        } else {
            engineLatestOpenFailure = 0;
            heldForReadingAfter(fd, error);
        }
        return fd;
    }
    failure.error = 0;
    engineLatestOpenFailure = 0;
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 && writing)
        openedForWriting(fd);
    if (fd < 0 && writing) {
        const int error = errno;
        if (engineOpenFailureTells(error) && std::strlen(path) < PATH_MAX) {
            std::strcpy(failure.path, path);
            failure.error = error;
            failure.refuseReading = error != EIO;
            engineLatestOpenFailure = error;
        }
        errno = error;
    }
    return fd;
}

[[maybe_unused]] const bool engineOpenInstalled = [] {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall)
        return vfs->xSetSystemCall(
                   vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&openForEngine)) == SQLITE_OK;
    return false;
}();

} // namespace

int qv::db::engine::latestOpenFailure() {
    return engineLatestOpenFailure;
}

int qv::db::engine::readOnlyFailureOf(const char* nativePath) {
    if (!anyReadOnlyFile)
        return 0;
    struct stat info;
    if (::stat(nativePath, &info) != 0)
        return 0;
    std::lock_guard<std::mutex> lock(readOnlyFilesMutex);
    const auto found = std::find_if(readOnlyFiles.begin(), readOnlyFiles.end(),
                                    [&](const ReadOnlyFile& f) { return sameFile(f, info); });
    return found == readOnlyFiles.end() ? 0 : found->error;
}
