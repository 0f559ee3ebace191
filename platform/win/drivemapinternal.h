#pragma once
// The drive map's own plumbing, shared by its sources (drivemap.cpp: letters, roots and the
// current directory; drivemap_mounts.cpp: the host's mount table; drivemap_paths.cpp: drive
// paths to host paths and back; drivemap_volumes.cpp: labels, types and space). Not part of
// the interface.
#include "platform/win/drivemap.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace qv::win::detail {

// --- the host's mounts (drivemap_mounts.cpp) ---
struct MountEntry {
    QString device;
    QString mountPoint;
    QString fsType;
    bool readOnly = false;
};

// The mounts of the table the sources name, the process's own read again only after a change.
QList<MountEntry> readMounts(const MountSources& src);
// Whether path is dir or lies under it.
bool isUnder(const QString& path, const QString& dir);
// The drive type of a mount.
int classify(const MountEntry& m, const MountSources& src);
// A mount of the system's own (/proc, /sys, /dev, /run, but not /run/media).
bool isSystemMount(const QString& mountPoint);
// The mount whose mount point is the longest prefix of the path.
const MountEntry* containingMount(const QList<MountEntry>& mounts, const QString& path);
// Undoes escapes of the form backslash, lead, digits: the mount table writes blanks, tabs and
// backslashes as three octal digits, udev writes bytes of label names as "\x" and two hex digits.
QString decodeEscapes(const QString& text, const QByteArray& lead, int digits, int base);

// --- letters and roots (drivemap.cpp) ---
MountSources currentSources();
struct Resolution {
    bool mapped = false;
    QString root; // empty when the device is not mounted
};
// The letter's stored value (or default) resolved, without looking for new devices.
Resolution resolveStored(QChar letter);
// The same, giving a device mounted since the last look its letter first.
Resolution resolve(QChar letter);
// The letter's root when it is mapped and its directory exists; else empty.
QString readyRoot(QChar letter);
QString joinNative(const QString& dir, const QString& name);

} // namespace qv::win::detail
