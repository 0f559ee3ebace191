// Opening the files the kit reads: regular files only, never blocking, mapped for the call that
// reads them rather than copied, and named in texts as the caller named them.
#include "kit/reading.h"

#include "platform/win/drivemap.h"
#include "platform/win/regularfile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvgear {

namespace {

QString notARegularFileText() {
    return QStringLiteral("%1: %2 is a device, a pipe or a socket, not a file");
}

// Why a stat or an open failed, in the words of the kit's texts.
AT_ERRCOUNT failOpen(const QString& where, const QString& name, int error) {
    if (error == ENOENT || error == ENOTDIR)
        return fail(IGE_FILE_NOT_FOUND, QStringLiteral("%1: %2 does not exist").arg(where, name));
    return fail(IGE_FILE_NOT_FOUND, QStringLiteral("%1: %2 cannot be opened (%3)")
                                        .arg(where, name, QString::fromLocal8Bit(strerror(error))));
}

// Refuses what is no regular file, or too large a one; 0 when the file may be read.
AT_ERRCOUNT checkKind(const struct stat& info, const QString& where, const QString& name) {
    if (S_ISDIR(info.st_mode))
        return fail(IGE_NOT_A_FILE, QStringLiteral("%1: %2 is a folder").arg(where, name));
    if (!S_ISREG(info.st_mode))
        return fail(IGE_NOT_A_FILE, notARegularFileText().arg(where, name));
    if (info.st_size > IG_MAX_FILE_BYTES)
        return fail(IGE_FILE_TOO_LARGE, QStringLiteral("%1: %2 is larger than %3 MB")
                                            .arg(where, name)
                                            .arg(IG_MAX_FILE_BYTES >> 20));
    return 0;
}

// Maps the whole file behind fd and views it from offset; owns fd.
AT_ERRCOUNT mapFile(int fd, qint64 offset, FileBytes& out, const QString& where) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failOpen(where, out.name, error);
    }
    if (AT_ERRCOUNT n = checkKind(info, where, out.name)) {
        ::close(fd);
        return n;
    }
    const qint64 length = qint64(info.st_size);
    const char* base = nullptr;
    if (length > 0) {
        void* mapped = ::mmap(nullptr, size_t(length), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            return fail(IGE_FILE_CANT_BE_READ, QStringLiteral("%1: %2 cannot be read (%3)")
                                                   .arg(where, out.name)
                                                   .arg(QString::fromLocal8Bit(strerror(error))));
        }
        base = static_cast<const char*>(mapped);
    }
    auto map = std::make_shared<MappedFile>(fd, base, length, std::min(offset, length));
    out.data = map->bytes();
    out.map = std::move(map);
    return 0;
}

} // namespace

MappedFile::MappedFile(int fd, const char* base, qint64 length, qint64 offset)
    : fd_(fd), base_(base), length_(length), offset_(offset) {
    if (base_)
        bytes_ = QByteArray::fromRawData(base_ + offset, qsizetype(length_ - offset));
}

MappedFile::~MappedFile() {
    bytes_ = QByteArray();
    if (base_)
        ::munmap(const_cast<char*>(base_), size_t(length_));
    ::close(fd_);
}

QByteArray MappedFile::copy() const {
    QByteArray out(qsizetype(length_ - offset_), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t got =
            ::pread(fd_, out.data() + done, size_t(out.size() - done), off_t(offset_ + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += qsizetype(got);
    }
    out.truncate(done);
    return out;
}

void MappedFile::passed(qsizetype offset) const {
    if (!base_ || offset <= 0)
        return;
    const qsizetype start = bytes_.constData() - base_;
    const qsizetype page = qsizetype(::sysconf(_SC_PAGESIZE));
    const qsizetype end = std::min<qsizetype>(start + offset, length_) / page * page;
    if (end > 0)
        ::madvise(const_cast<char*>(base_), size_t(end), MADV_DONTNEED);
}

void FileBytes::takeOwnCopy() {
    if (!map)
        return; // the bytes are already no view of a file
    data = map->copy();
    map.reset();
}

QString shownName(const QString& path) {
    if (qv::win::isDrivePath(path))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

namespace {

// The native path of a caller's path; false with the failure recorded. A native path (given on
// a worker thread) stands as it is; a drive path goes through the drive map.
bool nativeOf(const QString& path, QString& native, const QString& where) {
    const qv::win::NativePath resolved = qv::win::resolveDrivePath(path);
    switch (resolved.problem) {
    case qv::win::PathProblem::None:
        native = resolved.path;
        return true;
    case qv::win::PathProblem::NoDriveLetter:
        fail(IGE_FILE_NOT_FOUND,
             QStringLiteral("%1: %2 is not a full path with a drive letter").arg(where, path));
        return false;
    case qv::win::PathProblem::ControlCharacter:
        fail(IGE_FILE_NOT_FOUND,
             QStringLiteral("%1: the path %2 holds a control character").arg(where, path));
        return false;
    case qv::win::PathProblem::Ambiguous:
        fail(IGE_PATH_AMBIGUOUS,
             QStringLiteral("%1: %2 is ambiguous: the files %3 differ "
                            "only in case")
                 .arg(where, path, resolved.matches.join(QStringLiteral(" and "))));
        return false;
    case qv::win::PathProblem::NotReady:
        break;
    }
    fail(IGE_FILE_NOT_FOUND, QStringLiteral("%1: the drive of %2 is not ready").arg(where, path));
    return false;
}

} // namespace

AT_ERRCOUNT openPath(const char* path, FileBytes& out, const char* where) {
    const QString place = QString::fromLatin1(where);
    if (!path || !*path)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: no path").arg(place));
    const QString given = QString::fromLocal8Bit(path);
    out.name = shownName(given);
    QString native;
    if (!nativeOf(given, native, place))
        return 1;
    out.suffix = QFileInfo(native).suffix();
    // What the path names is known before it is opened: opening a pipe could wait for a
    // writer, and opening some devices acts on them.
    switch (qv::win::fileKind(native)) {
    case qv::win::FileKind::Missing:
        return fail(IGE_FILE_NOT_FOUND, QStringLiteral("%1: %2 does not exist or cannot be "
                                                       "examined")
                                            .arg(place, out.name));
    case qv::win::FileKind::Folder:
        return fail(IGE_NOT_A_FILE, QStringLiteral("%1: %2 is a folder").arg(place, out.name));
    case qv::win::FileKind::Special:
        return fail(IGE_NOT_A_FILE, notARegularFileText().arg(place, out.name));
    case qv::win::FileKind::Regular:
        break;
    }
    const int fd = qv::win::openRegularFileDescriptor(native);
    if (fd < 0)
        return failOpen(place, out.name, errno);
    return mapFile(fd, 0, out, place);
}

AT_ERRCOUNT openDescriptor(int fd, int32_t offset, FileBytes& out, const char* where) {
    const QString place = QString::fromLatin1(where);
    out.name = QStringLiteral("the file");
    if (fd < 0 || offset < 0)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: no file").arg(place));
    // The file's own name serves only formats recognised by their extension.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    out.suffix = QFileInfo(QFileInfo(QString::fromLatin1(link)).symLinkTarget()).suffix();
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: no open file").arg(place));
    return mapFile(own, offset, out, place);
}

bool writablePath(const char* path, QString& native, const char* where) {
    const QString place = QString::fromLatin1(where);
    if (!path || !*path) {
        fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: no path").arg(place));
        return false;
    }
    return nativeOf(QString::fromLocal8Bit(path), native, place);
}

} // namespace qvgear
