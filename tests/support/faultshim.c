// Faults from beneath the program: a library that stands between the process and the C
// library's file calls (open, write, pwrite, fsync, fdatasync, ftruncate, rename, link, unlink,
// mkdir) and, once armed, fails the n-th of them that touches a file under one of the given
// folders with ENOSPC or EIO, or kills the process at that call, as a full disk, a failing medium
// or a power cut would. The database engine, Qt and the store all reach the file system through
// these calls, so a fault lands wherever the program is at that moment: inside a commit, between
// two renames, in the middle of a copy.
//
// A test program links this library before the C library (or preloads it); its calls then come
// here first. See faultshim.h for the interface.
#define _GNU_SOURCE
#include "faultshim.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum { MaxRoots = 8, MaxFds = 65536 };

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char roots[MaxRoots][PATH_MAX];
static int rootCount = 0;
static atomic_int armed = 0;
static atomic_long calls = 0;
static atomic_long fireAt = 0;
static atomic_int action = QV_FAULT_COUNT;
static atomic_int fired = 0;
static const char* _Atomic struckCall = NULL;
static char struckPath[PATH_MAX];
static atomic_uchar tracked[MaxFds];

// The C library's own function of that name.
#define REAL(name)                                                                                 \
    static __typeof__(&name) real_##name;                                                          \
    if (!real_##name)                                                                              \
        real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name);

// The path as the kernel would find it: absolute, with its folder's links resolved (the file
// itself may not exist yet).
static void copyPath(char* out, const char* from) {
    const size_t n = strnlen(from, PATH_MAX - 1);
    memcpy(out, from, n);
    out[n] = 0;
}

static void resolve(int dirfd, const char* path, char* out) {
    char joined[PATH_MAX * 2];
    if (path[0] == '/') {
        copyPath(joined, path);
    } else {
        char base[PATH_MAX] = "";
        if (dirfd == AT_FDCWD) {
            if (!getcwd(base, sizeof base))
                base[0] = 0;
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            const ssize_t n = readlink(link, base, sizeof base - 1);
            base[n > 0 ? n : 0] = 0;
        }
        snprintf(joined, sizeof joined, "%s/%s", base, path);
    }
    if (realpath(joined, out))
        return;
    char* slash = strrchr(joined, '/');
    if (!slash) {
        copyPath(out, joined);
        return;
    }
    *slash = 0;
    char folder[PATH_MAX];
    if (!realpath(joined[0] ? joined : "/", folder)) {
        *slash = '/';
        copyPath(out, joined);
        return;
    }
    char result[PATH_MAX * 2];
    snprintf(result, sizeof result, "%s/%s", strcmp(folder, "/") == 0 ? "" : folder, slash + 1);
    copyPath(out, result);
}

static int underRoot(int dirfd, const char* path) {
    if (!atomic_load(&armed) || !path)
        return 0;
    char full[PATH_MAX];
    resolve(dirfd, path, full);
    int found = 0;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < rootCount && !found; ++i) {
        const size_t n = strlen(roots[i]);
        found = strncmp(full, roots[i], n) == 0 && (full[n] == '/' || full[n] == 0);
    }
    pthread_mutex_unlock(&lock);
    return found;
}

static int trackedFd(int fd) {
    return atomic_load(&armed) && fd >= 0 && fd < MaxFds && atomic_load(&tracked[fd]);
}

// One call that counts: true when it is to fail (errno set); does not return when it is to
// end the process. A call that no full disk can fail (opening a file that is there without
// making it) passes a full disk on to the next call that counts: a disk that fills at the
// n-th call fails the first call from there on that needs room.
// The file of a call: its path as given, or the file its descriptor is open on.
static const char* fileOf(const char* path, int fd, char* target) {
    if (path || fd < 0)
        return path ? path : "";
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = readlink(link, target, PATH_MAX - 1);
    target[len > 0 ? len : 0] = 0;
    return target;
}

static int strikeAs(const char* what, const char* path, int fd, int mayNeedRoom) {
    const long n = atomic_fetch_add(&calls, 1) + 1;
    static int trace = -1;
    if (trace < 0)
        trace = getenv("QV_FAULT_TRACE") != NULL;
    char target[PATH_MAX] = "";
    if (trace)
        fprintf(stderr, "[fault shim] call %ld: %s %s\n", n, what, fileOf(path, fd, target));
    const long at = atomic_load(&fireAt);
    if (at <= 0 || n != at)
        return 0;
    if (!mayNeedRoom && atomic_load(&action) == QV_FAULT_NO_SPACE) {
        atomic_store(&fireAt, n + 1);
        return 0;
    }
    copyPath(struckPath, fileOf(path, fd, target));
    atomic_store(&fired, 1);
    atomic_store(&struckCall, what);
    switch (atomic_load(&action)) {
    case QV_FAULT_NO_SPACE:
        errno = ENOSPC;
        return 1;
    case QV_FAULT_IO_ERROR:
        errno = EIO;
        return 1;
    case QV_FAULT_KILL:
        kill(getpid(), SIGKILL);
        for (;;)
            pause();
    default:
        return 0;
    }
}

static int strike(const char* what, const char* path, int fd) {
    return strikeAs(what, path, fd, 1);
}

static void track(int fd, int on) {
    if (fd >= 0 && fd < MaxFds)
        atomic_store(&tracked[fd], (unsigned char)on);
}

// ---- the interface ---------------------------------------------------------------------------

void qv_fault_arm(const char* const* folders, long n, int kind) {
    qv_fault_disarm();
    pthread_mutex_lock(&lock);
    rootCount = 0;
    for (int i = 0; folders && folders[i] && rootCount < MaxRoots; ++i) {
        if (!realpath(folders[i], roots[rootCount]))
            copyPath(roots[rootCount], folders[i]);
        ++rootCount;
    }
    pthread_mutex_unlock(&lock);
    for (int fd = 0; fd < MaxFds; ++fd)
        atomic_store(&tracked[fd], 0);
    // Descriptors already open on files under the folders count from now on too. Only the open
    // ones are looked at: a walk arms the shim at each of its steps.
    DIR* fds = opendir("/proc/self/fd");
    for (struct dirent* entry; fds && (entry = readdir(fds));) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        const int fd = atoi(entry->d_name);
        char link[64], target[PATH_MAX];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t len = fd == dirfd(fds) ? -1 : readlink(link, target, sizeof target - 1);
        if (len <= 0)
            continue;
        target[len] = 0;
        for (int i = 0; i < rootCount; ++i) {
            const size_t rn = strlen(roots[i]);
            if (strncmp(target, roots[i], rn) == 0 && (target[rn] == '/' || target[rn] == 0))
                track(fd, 1);
        }
    }
    if (fds)
        closedir(fds);
    atomic_store(&calls, 0);
    atomic_store(&fired, 0);
    atomic_store(&fireAt, n);
    atomic_store(&action, kind);
    atomic_store(&armed, 1);
}

void qv_fault_disarm(void) {
    atomic_store(&armed, 0);
    atomic_store(&fireAt, 0);
}

long qv_fault_calls(void) {
    return atomic_load(&calls);
}

int qv_fault_fired(void) {
    return atomic_load(&fired);
}

const char* qv_fault_struck_call(void) {
    return atomic_load(&fired) ? atomic_load(&struckCall) : "";
}

const char* qv_fault_struck_file(void) {
    return atomic_load(&fired) ? struckPath : "";
}

// ---- the calls ---------------------------------------------------------------------------------

static int writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// An open that may make the file, and so may need room on the disk.
static int makes(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static int openCommon(int dirfd, const char* path, int flags, mode_t mode,
                      int (*real)(int, const char*, int, ...)) {
    const int under = underRoot(dirfd, path);
    if (under && writes(flags) && strikeAs("open", path, -1, makes(flags)))
        return -1;
    const int fd = real(dirfd, path, flags, mode);
    if (under)
        track(fd, 1);
    return fd;
}

static int realOpenAt(int dirfd, const char* path, int flags, ...) {
    REAL(openat);
    va_list args;
    va_start(args, flags);
    const mode_t mode = va_arg(args, mode_t);
    va_end(args);
    return real_openat(dirfd, path, flags, mode);
}

static int realOpenAt64(int dirfd, const char* path, int flags, ...) {
    REAL(openat64);
    va_list args;
    va_start(args, flags);
    const mode_t mode = va_arg(args, mode_t);
    va_end(args);
    return real_openat64(dirfd, path, flags, mode);
}

static mode_t modeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openCommon(AT_FDCWD, path, flags, mode, realOpenAt);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openCommon(AT_FDCWD, path, flags, mode, realOpenAt64);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openCommon(dirfd, path, flags, mode, realOpenAt);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    return openCommon(dirfd, path, flags, mode, realOpenAt64);
}

int creat(const char* path, mode_t mode) {
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
    return open64(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int close(int fd) {
    REAL(close);
    track(fd, 0);
    return real_close(fd);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    REAL(write);
    if (trackedFd(fd) && strike("write", NULL, fd))
        return -1;
    return real_write(fd, buffer, count);
}

ssize_t writev(int fd, const struct iovec* vector, int count) {
    REAL(writev);
    if (trackedFd(fd) && strike("writev", NULL, fd))
        return -1;
    return real_writev(fd, vector, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    REAL(pwrite);
    if (trackedFd(fd) && strike("pwrite", NULL, fd))
        return -1;
    return real_pwrite(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset) {
    REAL(pwrite64);
    if (trackedFd(fd) && strike("pwrite64", NULL, fd))
        return -1;
    return real_pwrite64(fd, buffer, count, offset);
}

int fsync(int fd) {
    REAL(fsync);
    if (trackedFd(fd) && strike("fsync", NULL, fd))
        return -1;
    return real_fsync(fd);
}

int fdatasync(int fd) {
    REAL(fdatasync);
    if (trackedFd(fd) && strike("fdatasync", NULL, fd))
        return -1;
    return real_fdatasync(fd);
}

int ftruncate(int fd, off_t length) {
    REAL(ftruncate);
    if (trackedFd(fd) && strike("ftruncate", NULL, fd))
        return -1;
    return real_ftruncate(fd, length);
}

int ftruncate64(int fd, off64_t length) {
    REAL(ftruncate64);
    if (trackedFd(fd) && strike("ftruncate64", NULL, fd))
        return -1;
    return real_ftruncate64(fd, length);
}

int rename(const char* from, const char* to) {
    REAL(rename);
    if ((underRoot(AT_FDCWD, from) || underRoot(AT_FDCWD, to)) && strike("rename", from, -1))
        return -1;
    return real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    REAL(renameat);
    if ((underRoot(fromDir, from) || underRoot(toDir, to)) && strike("renameat", from, -1))
        return -1;
    return real_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    REAL(renameat2);
    if ((underRoot(fromDir, from) || underRoot(toDir, to)) && strike("renameat2", from, -1))
        return -1;
    return real_renameat2(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
    REAL(link);
    if ((underRoot(AT_FDCWD, from) || underRoot(AT_FDCWD, to)) && strike("link", to, -1))
        return -1;
    return real_link(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    REAL(linkat);
    if ((underRoot(fromDir, from) || underRoot(toDir, to)) && strike("linkat", to, -1))
        return -1;
    return real_linkat(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
    REAL(unlink);
    if (underRoot(AT_FDCWD, path) && strike("unlink", path, -1))
        return -1;
    return real_unlink(path);
}

int unlinkat(int dirfd, const char* path, int flags) {
    REAL(unlinkat);
    if (underRoot(dirfd, path) && strike("unlinkat", path, -1))
        return -1;
    return real_unlinkat(dirfd, path, flags);
}

int mkdir(const char* path, mode_t mode) {
    REAL(mkdir);
    if (underRoot(AT_FDCWD, path) && strike("mkdir", path, -1))
        return -1;
    return real_mkdir(path, mode);
}

// The forms a fortified build calls instead of open with two arguments.
int __open_2(const char* path, int flags) {
    return open(path, flags);
}

int __open64_2(const char* path, int flags) {
    return open64(path, flags);
}
