// The host's mount table: reading it (the process's own once per change), and what each mount
// is (removable, optical, network, memory or fixed).
#include "platform/win/drivemap.h"
#include "platform/win/drivemapinternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace qv::win::detail {

namespace {

QString unescapeMountField(const QString& field) {
    return decodeEscapes(field, {}, 3, 8);
}

// A mount table longer than this is read no further.
constexpr qsizetype kMaxMountTableBytes = 16 * 1024 * 1024;

QList<MountEntry> parseMounts(const QByteArray& text) {
    QList<MountEntry> mounts;
    for (const QByteArray& raw : text.split('\n')) {
        const QStringList fields =
            QString::fromUtf8(raw).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 3)
            continue;
        MountEntry entry;
        entry.device = unescapeMountField(fields[0]);
        entry.mountPoint = QDir::cleanPath(unescapeMountField(fields[1]));
        entry.fsType = fields[2];
        if (fields.size() > 3)
            entry.readOnly = fields[3].split(QLatin1Char(',')).contains(QStringLiteral("ro"));
        mounts.append(entry);
    }
    return mounts;
}

// The whole text from the descriptor's current place; false on a read error.
bool readBounded(int fd, QByteArray& text) {
    text.clear();
    char buffer[16384];
    while (text.size() < kMaxMountTableBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        text.append(buffer, qsizetype(n));
    }
    return true;
}

// The process's own mount table, parsed once and again only after a mount or an unmount: its
// file answers poll with POLLPRI when the mounts changed since the last poll. Resolving a
// drive that follows a device, a drive's type and a disk's label each ask for the table, and
// reading and parsing it costs about a quarter of a millisecond.
class LiveMountTable {
public:
    std::optional<QList<MountEntry>> entries(const QString& path) {
        QMutexLocker lock(&mutex_);
        if (fd_ < 0) {
            fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0)
                return std::nullopt;
            valid_ = false;
        }
        pollfd changed{fd_, POLLPRI, 0};
        const int events = ::poll(&changed, 1, 0);
        if (events != 0)
            valid_ = false; // a change, or poll could not tell
        if (!valid_) {
            QByteArray text;
            if (::lseek(fd_, 0, SEEK_SET) != 0 || !readBounded(fd_, text))
                return std::nullopt;
            entries_ = parseMounts(text);
            valid_ = events >= 0;
        }
        return entries_;
    }

private:
    QMutex mutex_;
    int fd_ = -1;
    bool valid_ = false;
    QList<MountEntry> entries_;
};

} // namespace

// Undoes escapes of the form backslash, lead, digits: the mount table writes blanks, tabs and
// backslashes as three octal digits, udev writes bytes of label names as "\x" and two hex digits.
QString decodeEscapes(const QString& text, const QByteArray& lead, int digits, int base) {
    const QByteArray in = text.toUtf8();
    const int width = int(lead.size()) + digits;
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + width < in.size() && in.mid(i + 1, lead.size()) == lead) {
            bool ok = false;
            const int code = in.mid(i + 1 + lead.size(), digits).toInt(&ok, base);
            if (ok) {
                out += char(code);
                i += width;
                continue;
            }
        }
        out += in[i];
    }
    return QString::fromUtf8(out);
}

QList<MountEntry> readMounts(const MountSources& src) {
    if (src.mountTable == MountSources{}.mountTable) {
        static LiveMountTable live;
        if (std::optional<QList<MountEntry>> mounts = live.entries(src.mountTable))
            return *std::move(mounts);
    }
    // Another table (a test's) is read whole each time.
    const int fd = ::open(QFile::encodeName(src.mountTable).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    const bool read = readBounded(fd, text);
    ::close(fd);
    return read ? parseMounts(text) : QList<MountEntry>{};
}

bool isUnder(const QString& path, const QString& dir) {
    if (dir == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == dir || path.startsWith(dir + QLatin1Char('/'));
}

namespace {

// The disk a partition device belongs to, as named under /sys/block.
bool diskIsRemovable(const QString& device, const QString& sysBlock) {
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    const QString name = QFileInfo(device).fileName();
    QStringList candidates{name};
    QString stripped = name;
    stripped.remove(QRegularExpression(QStringLiteral("\\d+$")));
    candidates << stripped;
    QString partless = name;
    partless.remove(QRegularExpression(QStringLiteral("p\\d+$")));
    candidates << partless;
    for (const QString& disk : candidates) {
        QFile flag(sysBlock + QLatin1Char('/') + disk + QStringLiteral("/removable"));
        if (flag.open(QIODevice::ReadOnly))
            return flag.readAll().trimmed() == "1";
    }
    return false;
}

} // namespace

int classify(const MountEntry& m, const MountSources& src) {
    static const QSet<QString> remote{
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),  QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"), QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("9p"),    QStringLiteral("afs"),
        QStringLiteral("ncpfs"),      QStringLiteral("davfs"), QStringLiteral("fuse.davfs2"),
        QStringLiteral("glusterfs"),  QStringLiteral("ceph"),  QStringLiteral("fuse.rclone")};
    static const QSet<QString> optical{QStringLiteral("iso9660"), QStringLiteral("udf")};
    static const QSet<QString> memory{QStringLiteral("tmpfs"), QStringLiteral("ramfs")};
    static const QSet<QString> stickFs{QStringLiteral("vfat"),  QStringLiteral("exfat"),
                                       QStringLiteral("msdos"), QStringLiteral("ntfs"),
                                       QStringLiteral("ntfs3"), QStringLiteral("fuseblk")};
    if (remote.contains(m.fsType))
        return DriveRemote;
    const QString devName = QFileInfo(m.device).fileName();
    if (optical.contains(m.fsType) || devName.startsWith(QLatin1String("sr")) ||
        devName.startsWith(QLatin1String("cdrom")))
        return DriveCdRom;
    if (memory.contains(m.fsType))
        return DriveRamDisk;
    if (diskIsRemovable(m.device, src.sysBlock))
        return DriveRemovable;
    if (stickFs.contains(m.fsType) && (isUnder(m.mountPoint, QStringLiteral("/media")) ||
                                       isUnder(m.mountPoint, QStringLiteral("/run/media"))))
        return DriveRemovable;
    return DriveFixed;
}

bool isSystemMount(const QString& mountPoint) {
    for (const char* dir : {"/proc", "/sys", "/dev", "/run"}) {
        if (isUnder(mountPoint, QString::fromLatin1(dir)) &&
            !isUnder(mountPoint, QStringLiteral("/run/media")))
            return true;
    }
    return false;
}

// The mount whose mount point is the longest prefix of the path.
const MountEntry* containingMount(const QList<MountEntry>& mounts, const QString& path) {
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts) {
        if (isUnder(path, m.mountPoint) &&
            (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    }
    return best;
}

} // namespace qv::win::detail
