/*
 * Tells what a native path names by stat, and opens only regular files for reading.
 * openRegularFileDescriptor checks the kind first, opens without blocking, then checks the open
 * descriptor again with fstat, so a name replaced between the check and the open is still refused.
 * openRegularFile hands that descriptor to a QFile, and sameFile compares device and inode
 * numbers.
 */
#include "platform/win/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::win {

FileKind fileKind(const QString& nativePath) {
    struct stat info {};
    if (nativePath.isEmpty() || ::stat(QFile::encodeName(nativePath).constData(), &info) != 0)
        return FileKind::Missing;
    if (S_ISREG(info.st_mode))
        return FileKind::Regular;
    return S_ISDIR(info.st_mode) ? FileKind::Folder : FileKind::Special;
}

int openRegularFileDescriptor(const QString& nativePath) {
    if (fileKind(nativePath) != FileKind::Regular)
        return -1;
    // Should the name have become a pipe since, the open still does not wait for a writer.
    const int fd = ::open(QFile::encodeName(nativePath).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat info {};
    // On a mismatch the descriptor is closed here, so a failed call leaves nothing open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool openRegularFile(QFile& file, const QString& nativePath) {
    const int fd = openRegularFileDescriptor(nativePath);
    if (fd < 0)
        return false;
    file.setFileName(nativePath);
    // On success the QFile owns the descriptor (AutoCloseHandle); on failure it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// Links are followed, so a link and its target count as the same file. False when either path is
// empty or cannot be examined.
bool sameFile(const QString& nativeA, const QString& nativeB) {
    struct stat a {
    }, b{};
    return !nativeA.isEmpty() && !nativeB.isEmpty() &&
           ::stat(QFile::encodeName(nativeA).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(nativeB).constData(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace qv::win
