// Volume labels (the label file at a drive's root, else the file system's label), drive types
// and disk space.
#include "platform/win/drivemap.h"
#include "platform/win/drivemapinternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qv::win {

namespace {

// The label file sits at the drive's root. volumeLabel reads it before asking the file system, and
// setVolumeLabel writes only this file.
const QString kLabelFile = QStringLiteral(".volume-label");
// Labels are cut to this many characters both when read and when written, so a longer label
// written here reads back shortened.
constexpr int kMaxLabelLength = 11;

// Guards only the hook. setVolumeLabel copies the hook under this lock and calls the copy after
// releasing it, so a slow hook never holds the lock.
QMutex labelHookMutex;
LabelWriteHook labelWriteHook;

// Takes a backslash, "x" and two hex digits as one byte, as udev writes label names: "My\x20Disk"
// becomes "My Disk".
QString decodeUdevName(const QString& name) {
    return detail::decodeEscapes(name, "x", 2, 16);
}

// Finds the mount that holds root, then returns the decoded name of the first link in the by-label
// folder whose settled target equals the settled mount device. Empty when no mount holds root or
// no link points at the device.
QString fileSystemLabel(const QString& root, const MountSources& src) {
    const QList<detail::MountEntry> mounts = detail::readMounts(src);
    const detail::MountEntry* mount = detail::containingMount(mounts, root);
    if (!mount)
        return {};
    // The label links point at device nodes; either side may itself be a link.
    auto settle = [](const QString& p) {
        // canonicalFilePath is empty for a path that does not exist, so the cleaned path stands in
        // and the comparison still works.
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

// False when the letter has no ready root or statvfs fails; diskFree and diskSize turn false into
// -1.
bool statFileSystem(QChar letter, struct statvfs* out) {
    const QString root = detail::readyRoot(letter);
    return !root.isEmpty() && ::statvfs(QFile::encodeName(root).constData(), out) == 0;
}

// Looks only at the mount flag and the root's permission bits, not at whether this process may
// write there.
bool isReadOnlyRoot(const QString& root) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(root).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return true;
    // A root without any write permission stands for a medium that cannot be written.
    const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return (QFile::permissions(root) & writable) == 0;
}

} // namespace

// ok tells whether the drive is ready, not whether a label was found: ok true with an empty result
// means no label. Only the label file's first line counts, with a trailing carriage return
// dropped.
QString volumeLabel(QChar letter, bool* ok) {
    const QString root = detail::readyRoot(letter.toUpper());
    if (ok)
        *ok = !root.isEmpty();
    if (root.isEmpty())
        return {};
    QFile labelFile(detail::joinNative(root, kLabelFile));
    if (labelFile.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(labelFile.readAll());
        return text.section(QLatin1Char('\n'), 0, 0)
            .remove(QLatin1Char('\r'))
            .left(kMaxLabelLength);
    }
    // Reached when the label file cannot be opened, whether it is missing or unreadable.
    return fileSystemLabel(root, detail::currentSources()).left(kMaxLabelLength);
}

// Returns false when the drive is not ready or read-only, the hook refuses, or writing or renaming
// fails. The root folder is synced after the rename so that the new name itself lasts.
bool setVolumeLabel(QChar letter, const QString& label) {
    const QString root = detail::readyRoot(letter.toUpper());
    if (root.isEmpty() || isReadOnlyRoot(root))
        return false;
    // The hook may make the label part of a larger change (whose undo puts the old content
    // back, also after a kill). The new label is written whole under a name of its own and
    // then takes the label's name.
    const QString path = detail::joinNative(root, kLabelFile);
    const QString temporary = path + QStringLiteral(".qvnew");
    LabelWriteHook hook;
    {
        QMutexLocker lock(&labelHookMutex);
        hook = labelWriteHook;
    }
    // A refusing hook stops the change before anything is written.
    if (hook && !hook(path, temporary))
        return false;
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The trailing newline is harmless: volumeLabel reads only up to the first line break.
    const QByteArray text = label.left(kMaxLabelLength).toUtf8() + '\n';
    const bool written =
        file.write(text) == text.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written || ::rename(QFile::encodeName(temporary).constData(),
                             QFile::encodeName(path).constData()) != 0) {
        // The old label file is left untouched on every failure path.
        QFile::remove(temporary);
        return false;
    }
    // A root that cannot be opened skips this sync and still returns true.
    const int folder = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// Uses resolve, which first gives a newly mounted device its letter. Unmapped gives DriveUnknown,
// a missing root gives DriveNoRootDir, and a root under no listed mount counts as DriveFixed.
int driveType(QChar letter) {
    const detail::Resolution r = detail::resolve(letter.toUpper());
    if (!r.mapped)
        return DriveUnknown;
    if (r.root.isEmpty() || !QFileInfo(r.root).isDir())
        return DriveNoRootDir;
    const MountSources src = detail::currentSources();
    const QList<detail::MountEntry> mounts = detail::readMounts(src);
    const detail::MountEntry* mount = detail::containingMount(mounts, r.root);
    return mount ? detail::classify(*mount, src) : DriveFixed;
}

// Blocks available to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
// 4096000. -1 when the drive is not ready.
qint64 diskFree(QChar letter) {
    struct statvfs fs {};
    if (!statFileSystem(letter.toUpper(), &fs))
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

// All blocks times the fragment size, whatever is used; -1 when the drive is not ready.
qint64 diskSize(QChar letter) {
    struct statvfs fs {};
    if (!statFileSystem(letter.toUpper(), &fs))
        return -1;
    return qint64(fs.f_blocks) * qint64(fs.f_frsize);
}

// A fixed answer, independent of the drive map.
QString windowsDirectory() {
    return QStringLiteral("C:\\");
}

// An empty hook means no hook: setVolumeLabel calls it only when it is set.
void setLabelWriteHook(LabelWriteHook hook) {
    QMutexLocker lock(&labelHookMutex);
    labelWriteHook = std::move(hook);
}

} // namespace qv::win
