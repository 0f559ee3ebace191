#include "platform/win/drivemap.h"

#include "platform/win/settings.h"
#include "platform/win/uppercase.h"
#include "platform/win/winerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

namespace qv::win {

namespace {

const QString kDevicePrefix = QStringLiteral("device:");
const QString kLabelFile = QStringLiteral(".volume-label");
constexpr int kMaxLabelLength = 11;

QMutex stateMutex;
MountSources sources;
QHash<QChar, QString> currentByDrive;
LabelWriteHook labelWriteHook;

MountSources currentSources() {
    QMutexLocker lock(&stateMutex);
    return sources;
}

struct MountEntry {
    QString device;
    QString mountPoint;
    QString fsType;
    bool readOnly = false;
};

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

QString defaultValue(QChar letter) {
    if (letter == QLatin1Char('C'))
        return QDir::homePath();
    if (letter == QLatin1Char('Z'))
        return QStringLiteral("/");
    return {};
}

// The section "Drives", read again only when this layer changed the store or the store's
// file changed on disk: every file access translates a path.
struct DrivesCache {
    quint64 generation = 0;
    QString file;
    qint64 stamp = -1;
    qint64 size = -1;
    QHash<QChar, QString> values;
};
DrivesCache drivesCache;

QHash<QChar, QString> storedDrives() {
    const quint64 generation = settingsGeneration();
    const QString file = settingsFilePath();
    struct stat info {};
    qint64 stamp = -1, size = -1;
    if (::stat(QFile::encodeName(file).constData(), &info) == 0) {
        stamp = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
        size = qint64(info.st_size);
    }
    {
        QMutexLocker lock(&stateMutex);
        if (drivesCache.generation == generation && drivesCache.file == file &&
            drivesCache.stamp == stamp && drivesCache.size == size)
            return drivesCache.values;
    }
    QHash<QChar, QString> values;
    auto settings = openSettings();
    settings->beginGroup(QString::fromLatin1(kDrivesSection));
    for (const QString& key : settings->childKeys()) {
        if (key.size() == 1 && key[0].isLetter() && key[0].isUpper())
            values.insert(key[0], settings->value(key).toString());
    }
    QMutexLocker lock(&stateMutex);
    drivesCache = {generation, file, stamp, size, values};
    return values;
}

// Gives every removable, optical or network device now mounted a letter of its own.
void assignNewDevices() {
    const MountSources src = currentSources();
    QHash<QChar, QString> stored = storedDrives();
    QSet<QString> known;
    for (const QString& v : std::as_const(stored)) {
        if (v.startsWith(kDevicePrefix))
            known.insert(v.mid(kDevicePrefix.size()));
    }
    for (const MountEntry& m : readMounts(src)) {
        if (known.contains(m.device) || isSystemMount(m.mountPoint))
            continue;
        const int type = classify(m, src);
        if (type != DriveRemovable && type != DriveCdRom && type != DriveRemote)
            continue;
        for (char c = 'D'; c <= 'Y'; ++c) {
            const QChar letter = QLatin1Char(c);
            if (stored.contains(letter))
                continue;
            writeSetting(QString::fromLatin1(kDrivesSection), QString(letter),
                         kDevicePrefix + m.device);
            stored.insert(letter, kDevicePrefix + m.device);
            break;
        }
        known.insert(m.device);
    }
}

struct Resolution {
    bool mapped = false;
    QString root; // empty when the device is not mounted
};

Resolution resolveStored(QChar letter) {
    Resolution r;
    if (letter.isNull())
        return r;
    const QHash<QChar, QString> stored = storedDrives();
    const QString value = stored.contains(letter) ? stored.value(letter) : defaultValue(letter);
    if (value.isEmpty())
        return r;
    r.mapped = true;
    if (!value.startsWith(kDevicePrefix)) {
        r.root = QDir::cleanPath(value);
        return r;
    }
    const QString device = value.mid(kDevicePrefix.size());
    for (const MountEntry& m : readMounts(currentSources())) {
        if (m.device == device) {
            r.root = m.mountPoint;
            break;
        }
    }
    return r;
}

Resolution resolve(QChar letter) {
    Resolution r = resolveStored(letter);
    if (!r.mapped && !letter.isNull()) {
        // A device mounted since the last look may be waiting for this letter.
        assignNewDevices();
        r = resolveStored(letter);
    }
    return r;
}

QString readyRoot(QChar letter) {
    const Resolution r = resolve(letter);
    if (r.root.isEmpty() || !QFileInfo(r.root).isDir())
        return {};
    return r.root;
}

QString joinNative(const QString& dir, const QString& name) {
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

// A folder's names by their upper-cased forms, so that a case-insensitive lookup reads the
// folder once for many paths into it: n lookups in one folder stay linear, not quadratic. A
// listing is read again when the folder changed since (its modification time), and when a
// lookup misses while the listing may predate a change that the modification time's
// granularity hides.
struct FolderNames {
    qint64 modified = 0;                 // the folder's modification time when it was read, in ns
    qint64 readAt = 0;                   // when it was read, in ns
    quint64 lastUse = 0;                 // for dropping the least recently used listing
    QHash<QString, QStringList> byUpper; // upper-cased name -> the names that have it, sorted
};

// Folders whose names are kept at once; a lookup in another folder drops the one used least
// recently.
constexpr int kMaxFoldersKept = 16;
// A listing read this long after the folder's last change is known to be complete.
constexpr qint64 kListingSettledNs = 2'000'000'000;

QMutex folderMutex;
QHash<QString, FolderNames> folders;
quint64 folderUses = 0;

qint64 nowNs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool folderModified(const QString& dir, qint64* modified) {
    struct stat info {};
    if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    *modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

bool readFolder(const QString& dir, qint64 modified, FolderNames* names) {
    DIR* handle = ::opendir(QFile::encodeName(dir).constData());
    if (!handle)
        return false;
    names->byUpper.clear();
    names->modified = modified;
    names->readAt = nowNs();
    while (const dirent* item = ::readdir(handle)) {
        const QString entry = QFile::decodeName(item->d_name);
        if (entry != QLatin1String(".") && entry != QLatin1String(".."))
            names->byUpper[upperCased(entry)].append(entry);
    }
    ::closedir(handle);
    for (QStringList& same : names->byUpper)
        same.sort();
    return true;
}

// The entries of dir whose names equal name but for case (by the upper-casing rule of
// uppercase.h), in name order; the name as written is not among them.
QStringList caseInsensitiveMatches(const QString& dir, const QString& name) {
    qint64 modified = 0;
    if (!folderModified(dir, &modified))
        return {};
    const QString key = upperCased(name);
    QMutexLocker lock(&folderMutex);
    auto it = folders.find(dir);
    bool fresh = false;
    if (it == folders.end() || it->modified != modified) {
        if (it == folders.end() && folders.size() >= kMaxFoldersKept) {
            auto oldest = folders.begin();
            for (auto f = folders.begin(); f != folders.end(); ++f)
                if (f->lastUse < oldest->lastUse)
                    oldest = f;
            folders.erase(oldest);
        }
        it = folders.insert(dir, FolderNames());
        if (!readFolder(dir, modified, &*it)) {
            folders.erase(it);
            return {};
        }
        fresh = true;
    }
    it->lastUse = ++folderUses;
    if (!fresh && !it->byUpper.contains(key) && it->readAt - it->modified < kListingSettledNs) {
        if (!readFolder(dir, modified, &*it)) {
            folders.erase(it);
            return {};
        }
    }
    QStringList matches = it->byUpper.value(key);
    matches.removeAll(name);
    return matches;
}

// Entries tried in one case-insensitive look-up at most: several entries that differ only in
// case may each hold part of the path, but a tree full of them must not make one look-up walk
// every combination.
constexpr int kMaxEntriesTried = 64;

// Looks for the entries under which the whole rest of a path exists, trying each entry that
// matches a component but for case; remembers the deepest directory it reached for a path that
// does not exist (yet). The search goes on past the first whole match to learn whether a
// second one exists: a path that names two files is ambiguous.
class CaseInsensitiveSearch {
public:
    explicit CaseInsensitiveSearch(const QStringList& parts) : parts_(parts) {}

    // Searches from the root; the whole matches found (two at most) are in found().
    void run(const QString& root) { find(root, 0); }
    const QStringList& found() const { return found_; }

    // The deepest existing match, the components below it kept as written.
    QString nearest() const {
        QString native = deepest_;
        for (int i = deepestIndex_; i < parts_.size(); ++i)
            native = joinNative(native, parts_[i]);
        return native;
    }

private:
    void find(const QString& dir, int index) {
        if (found_.size() >= 2)
            return;
        if (index == parts_.size()) {
            // A name remembered from an earlier look at its folder may be gone since.
            if (QFileInfo::exists(dir) && !found_.contains(dir))
                found_ << dir;
            return;
        }
        if (index > deepestIndex_) {
            deepestIndex_ = index;
            deepest_ = dir;
        }
        // The name as written first: when it leads to the whole path, no other spelling is
        // looked at. The directory is read only when it does not lead on.
        const QString& part = parts_[index];
        const qsizetype before = found_.size();
        if (QFileInfo::exists(joinNative(dir, part)))
            tryEntry(dir, part, index);
        if (found_.size() > before || tries_ >= kMaxEntriesTried)
            return;
        for (const QString& entry : caseInsensitiveMatches(dir, part))
            tryEntry(dir, entry, index);
    }

    void tryEntry(const QString& dir, const QString& entry, int index) {
        if (tries_ >= kMaxEntriesTried || found_.size() >= 2)
            return;
        ++tries_;
        find(joinNative(dir, entry), index + 1);
    }

    const QStringList& parts_;
    QStringList found_;
    int tries_ = 0;
    int deepestIndex_ = -1;
    QString deepest_;
};

bool holdsControlCharacter(const QString& path) {
    for (QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

QString decodeUdevName(const QString& name) {
    return decodeEscapes(name, "x", 2, 16);
}

QString fileSystemLabel(const QString& root, const MountSources& src) {
    const QList<MountEntry> mounts = readMounts(src);
    const MountEntry* mount = containingMount(mounts, root);
    if (!mount)
        return {};
    // The label links point at device nodes; either side may itself be a link.
    auto settle = [](const QString& p) {
        const QString canonical = QFileInfo(p).canonicalFilePath();
        return canonical.isEmpty() ? QDir::cleanPath(p) : canonical;
    };
    const QString device = settle(mount->device);
    QDir byLabel(src.byLabel);
    for (const QFileInfo& link :
         byLabel.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (link.isSymLink() && settle(link.symLinkTarget()) == device)
            return decodeUdevName(link.fileName());
    }
    return {};
}

bool statFileSystem(QChar letter, struct statvfs* out) {
    const QString root = readyRoot(letter);
    return !root.isEmpty() && ::statvfs(QFile::encodeName(root).constData(), out) == 0;
}

bool isReadOnlyRoot(const QString& root) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(root).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return true;
    // A root without any write permission stands for a medium that cannot be written.
    const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return (QFile::permissions(root) & writable) == 0;
}

} // namespace

QChar driveLetterOf(const QString& drivePath) {
    if (drivePath.size() < 2 || drivePath[1] != QLatin1Char(':'))
        return {};
    const QChar c = drivePath[0].toUpper();
    if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
        return {};
    return c;
}

bool isDrivePath(const QString& path) {
    return !driveLetterOf(path).isNull();
}

QString driveRoot(QChar letter) {
    return resolve(letter.toUpper()).root;
}

QList<QChar> driveLetters() {
    assignNewDevices();
    QList<QChar> letters;
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (resolveStored(QLatin1Char(c)).mapped)
            letters.append(QLatin1Char(c));
    }
    return letters;
}

void setDriveRoot(QChar letter, const QString& nativeDir) {
    writeSetting(QString::fromLatin1(kDrivesSection), QString(letter.toUpper()),
                 nativeDir.isEmpty() ? QString() : QDir::cleanPath(nativeDir));
}

void setDriveDevice(QChar letter, const QString& device) {
    writeSetting(QString::fromLatin1(kDrivesSection), QString(letter.toUpper()),
                 kDevicePrefix + device);
}

void resetDrive(QChar letter) {
    removeSetting(QString::fromLatin1(kDrivesSection), QString(letter.toUpper()));
}

NativePath resolveDrivePath(const QString& drivePath) {
    NativePath result;
    // A control character would be cut short or misread by the layers below.
    if (holdsControlCharacter(drivePath)) {
        result.problem = PathProblem::ControlCharacter;
        return result;
    }
    // A host path that a layer of the platform made itself (worker threads are given those)
    // stands as it is.
    if (drivePath.startsWith(QLatin1Char('/'))) {
        result.path = drivePath;
        return result;
    }
    // Only a full drive path names a file: anything else would be taken relative to the
    // process's current directory, or, with a letter but no backslash after it ("C:QVTEMP"),
    // to that drive's current directory. The letter alone names the drive's root.
    const QChar letter = driveLetterOf(drivePath);
    if (letter.isNull() || (drivePath.size() > 2 && drivePath[2] != QLatin1Char('\\') &&
                            drivePath[2] != QLatin1Char('/'))) {
        result.problem = PathProblem::NoDriveLetter;
        return result;
    }
    const QString root = readyRoot(letter);
    if (root.isEmpty()) {
        result.problem = PathProblem::NotReady;
        return result;
    }
    const QString rest = drivePath.mid(2);
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    QStringList parts;
    for (const QString& part : rest.split(separators, Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    const bool trailing =
        !parts.isEmpty() && (rest.endsWith(QLatin1Char('\\')) || rest.endsWith(QLatin1Char('/')));
    QString exact = root;
    for (const QString& part : parts)
        exact = joinNative(exact, part);
    QString native = exact;
    if (!QFileInfo::exists(exact)) {
        CaseInsensitiveSearch search(parts);
        search.run(root);
        const QStringList& found = search.found();
        if (found.size() > 1) {
            // Two files answer to the name: reading either would be a guess.
            result.problem = PathProblem::Ambiguous;
            for (const QString& match : found)
                result.matches << match.mid(match.lastIndexOf(QLatin1Char('/')) + 1);
            return result;
        }
        native = found.isEmpty() ? search.nearest() : found.first();
    }
    if (trailing)
        native += QLatin1Char('/');
    result.path = native;
    return result;
}

QString toNativePath(const QString& drivePath) {
    return resolveDrivePath(drivePath).path;
}

QString toDrivePath(const QString& nativePath) {
    if (nativePath.isEmpty())
        return {};
    const QString path = QDir::cleanPath(QDir::isAbsolutePath(nativePath)
                                             ? nativePath
                                             : QDir::current().absoluteFilePath(nativePath));
    QChar bestLetter;
    QString bestRoot;
    for (QChar letter : driveLetters()) {
        const QString root = resolveStored(letter).root;
        if (root.isEmpty() || !isUnder(path, root))
            continue;
        if (bestLetter.isNull() || root.size() > bestRoot.size()) {
            bestLetter = letter;
            bestRoot = root;
        }
    }
    if (bestLetter.isNull())
        return {};
    QString rel;
    if (path != bestRoot)
        rel = path.mid(bestRoot == QLatin1String("/") ? 1 : bestRoot.size() + 1);
    rel.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (!rel.isEmpty() && nativePath.endsWith(QLatin1Char('/')))
        rel += QLatin1Char('\\');
    return QString(bestLetter) + QStringLiteral(":\\") + rel;
}

QString volumeLabel(QChar letter, bool* ok) {
    const QString root = readyRoot(letter.toUpper());
    if (ok)
        *ok = !root.isEmpty();
    if (root.isEmpty())
        return {};
    QFile labelFile(joinNative(root, kLabelFile));
    if (labelFile.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(labelFile.readAll());
        return text.section(QLatin1Char('\n'), 0, 0)
            .remove(QLatin1Char('\r'))
            .left(kMaxLabelLength);
    }
    return fileSystemLabel(root, currentSources()).left(kMaxLabelLength);
}

bool setVolumeLabel(QChar letter, const QString& label) {
    const QString root = readyRoot(letter.toUpper());
    if (root.isEmpty() || isReadOnlyRoot(root))
        return false;
    // The hook may make the label part of a larger change (whose undo puts the old content
    // back, also after a kill). The new label is written whole under a name of its own and
    // then takes the label's name.
    const QString path = joinNative(root, kLabelFile);
    const QString temporary = path + QStringLiteral(".qvnew");
    LabelWriteHook hook;
    {
        QMutexLocker lock(&stateMutex);
        hook = labelWriteHook;
    }
    if (hook && !hook(path, temporary))
        return false;
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = label.left(kMaxLabelLength).toUtf8() + '\n';
    const bool written =
        file.write(text) == text.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written || ::rename(QFile::encodeName(temporary).constData(),
                             QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    const int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

int driveType(QChar letter) {
    const Resolution r = resolve(letter.toUpper());
    if (!r.mapped)
        return DriveUnknown;
    if (r.root.isEmpty() || !QFileInfo(r.root).isDir())
        return DriveNoRootDir;
    const MountSources src = currentSources();
    const QList<MountEntry> mounts = readMounts(src);
    const MountEntry* mount = containingMount(mounts, r.root);
    return mount ? classify(*mount, src) : DriveFixed;
}

qint64 diskFree(QChar letter) {
    struct statvfs fs {};
    if (!statFileSystem(letter.toUpper(), &fs))
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

qint64 diskSize(QChar letter) {
    struct statvfs fs {};
    if (!statFileSystem(letter.toUpper(), &fs))
        return -1;
    return qint64(fs.f_blocks) * qint64(fs.f_frsize);
}

QString windowsDirectory() {
    return QStringLiteral("C:\\");
}

QString currentDirectory() {
    return toDrivePath(QDir::currentPath());
}

void setCurrentDirectory(const QString& drivePath) {
    const QChar letter = driveLetterOf(drivePath);
    if (letter.isNull() || !resolve(letter).mapped)
        throw Error(ErrNoDrive, QStringLiteral("Invalid drive specified: %1").arg(drivePath));
    const QString native = toNativePath(drivePath);
    if (native.isEmpty())
        throw Error(ErrNotReady, QStringLiteral("The drive is not ready: %1").arg(drivePath));
    if (!QDir::setCurrent(native))
        throw Error(ErrNoDirectory, QStringLiteral("Cannot change to directory %1").arg(drivePath));
    QMutexLocker lock(&stateMutex);
    currentByDrive.insert(letter, drivePath);
}

QString currentDirectoryOn(QChar letter) {
    letter = letter.toUpper();
    QMutexLocker lock(&stateMutex);
    return currentByDrive.value(letter, QString(letter) + QStringLiteral(":\\"));
}

void setLabelWriteHook(LabelWriteHook hook) {
    QMutexLocker lock(&stateMutex);
    labelWriteHook = std::move(hook);
}

void setMountSources(const MountSources& newSources) {
    QMutexLocker lock(&stateMutex);
    sources = newSources;
}

MountSources mountSources() {
    return currentSources();
}

} // namespace qv::win
