// The drive map's letters: each letter's value in the settings section "Drives", the devices
// given letters when first seen, each letter's root now, and the current directory.
#include "platform/win/drivemap.h"
#include "platform/win/drivemapinternal.h"

#include "platform/win/settings.h"
#include "platform/win/winerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <sys/stat.h>

namespace qv::win {

namespace {

const QString kDevicePrefix = QStringLiteral("device:");

// One lock guards the mount sources, the per-drive current directories and the drives cache.
// storedDrives drops it while it reads the settings, so two threads may both read and the later
// store wins.
QMutex stateMutex;
MountSources sources;
QHash<QChar, QString> currentByDrive;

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
    // The cache key is the settings generation, the file's path, its modification time in
    // nanoseconds and its size. Stamp and size stay -1 when stat fails, so a file still missing
    // matches a cache taken while it was missing.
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
        // For example, tv_sec 10 and tv_nsec 5 give the stamp 10000000005.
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
        // Only keys of a single uppercase letter count: "d" or "DD" are skipped.
        if (key.size() == 1 && key[0].isLetter() && key[0].isUpper())
            values.insert(key[0], settings->value(key).toString());
    }
    QMutexLocker lock(&stateMutex);
    drivesCache = {generation, file, stamp, size, values};
    return values;
}

// Gives every removable, optical or network device now mounted a letter of its own.
void assignNewDevices() {
    const MountSources src = detail::currentSources();
    // The local copy gains each letter as it is written, so a second new device in the same pass
    // takes the next free letter instead of the same one.
    QHash<QChar, QString> stored = storedDrives();
    QSet<QString> known;
    for (const QString& v : std::as_const(stored)) {
        if (v.startsWith(kDevicePrefix))
            known.insert(v.mid(kDevicePrefix.size()));
    }
    for (const detail::MountEntry& m : detail::readMounts(src)) {
        if (known.contains(m.device) || detail::isSystemMount(m.mountPoint))
            continue;
        const int type = detail::classify(m, src);
        if (type != DriveRemovable && type != DriveCdRom && type != DriveRemote)
            continue;
        // With D to Y all taken the device gets no letter; it is marked known only for this pass
        // and is tried again on the next call.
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

} // namespace

namespace detail {

MountSources currentSources() {
    QMutexLocker lock(&stateMutex);
    return sources;
}

Resolution resolveStored(QChar letter) {
    Resolution r;
    if (letter.isNull())
        return r;
    const QHash<QChar, QString> stored = storedDrives();
    // A stored value wins over the default even when empty, so an empty C maps nowhere rather than
    // to the home directory.
    const QString value = stored.contains(letter) ? stored.value(letter) : defaultValue(letter);
    if (value.isEmpty())
        return r;
    r.mapped = true;
    // A directory value is mapped whether or not the directory exists; readyRoot is what checks
    // it.
    if (!value.startsWith(kDevicePrefix)) {
        r.root = QDir::cleanPath(value);
        return r;
    }
    const QString device = value.mid(kDevicePrefix.size());
    // A device not mounted now leaves the letter mapped with an empty root.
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
    // The devices are looked at only for an unmapped letter, so mapped letters cost no mount-table
    // read here.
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

} // namespace detail

QChar driveLetterOf(const QString& drivePath) {
    // For example "d:\x" gives 'D', while "1:" or a single character gives a null QChar.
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
    return detail::resolve(letter.toUpper()).root;
}

QList<QChar> driveLetters() {
    assignNewDevices();
    QList<QChar> letters;
    for (char c = 'A'; c <= 'Z'; ++c) {
        // assignNewDevices runs first, so freshly seen devices appear in the list.
        if (detail::resolveStored(QLatin1Char(c)).mapped)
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

QString currentDirectory() {
    return toDrivePath(QDir::currentPath());
}

void setCurrentDirectory(const QString& drivePath) {
    const QChar letter = driveLetterOf(drivePath);
    // An unmapped letter raises ErrNoDrive, and a mapped one whose path does not translate raises
    // ErrNotReady. The directory is remembered only after the change succeeds.
    if (letter.isNull() || !detail::resolve(letter).mapped)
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
    // Without a remembered directory the drive's root is returned, "D:\" for D.
    return currentByDrive.value(letter, QString(letter) + QStringLiteral(":\\"));
}

void setMountSources(const MountSources& newSources) {
    QMutexLocker lock(&stateMutex);
    sources = newSources;
}

MountSources mountSources() {
    return detail::currentSources();
}

} // namespace qv::win
