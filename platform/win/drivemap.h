#pragma once
// The drive map: the catalogue names every file by a drive path (a letter, a colon and
// backslashes, "D:\PHOTOS\IMG0001.JPG"); this layer maps letters to directories of the host.
//
// The map is the settings section "Drives", one value per letter. A value is either a
// directory ("/home/ann") or "device:" followed by a device ("device:/dev/sr0"), whose root is
// wherever that device is mounted now. An empty value maps the letter nowhere. Without a value,
// C is the user's home directory and Z is "/". Removable, optical and network devices get the
// free letters from D upward when they are first seen.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace qv::win {

inline constexpr char kDrivesSection[] = "Drives";

// Drive types, numbered as the catalogue expects them.
enum DriveType {
    DriveUnknown = 0,   // the letter maps to no drive
    DriveNoRootDir = 1, // mapped, but its root is missing (nothing mounted)
    DriveRemovable = 2,
    DriveFixed = 3,
    DriveRemote = 4,
    DriveCdRom = 5,
    DriveRamDisk = 6,
};

// --- letters and roots ---
// The letter of a drive path or root ("d:\x" gives 'D'); a null QChar when there is none.
QChar driveLetterOf(const QString& drivePath);
bool isDrivePath(const QString& path);
// The native directory of the letter's root now; empty when unmapped or nothing is mounted.
QString driveRoot(QChar letter);
// Every mapped letter, in order (new devices are given their letters first).
QList<QChar> driveLetters();
// Points the letter at a native directory ("" maps it nowhere) and keeps it in the settings.
void setDriveRoot(QChar letter, const QString& nativeDir);
// Binds the letter to a device: its root follows the device's mount point.
void setDriveDevice(QChar letter, const QString& device);
// Forgets the letter's value: C and Z return to their defaults, others map nowhere.
void resetDrive(QChar letter);

// --- paths ---
// Drive path to native path: exact when that exists, otherwise each component is matched
// case-insensitively (the upper-casing rule of uppercase.h) against what exists, trying each
// matching entry (a bounded number) until the rest of the path exists under one; when none
// holds it, components below the deepest existing match are kept as written. "." and ".."
// never leave the drive's root. A folder's names are kept between look-ups, so that many paths
// into one folder cost one reading of it.
enum class PathProblem {
    None,
    NoDriveLetter,    // not a full drive path: never taken relative to the current directory
    ControlCharacter, // a tab, a line break or another control character in the path
    NotReady,         // the letter maps nowhere, or nothing is mounted at its root
    Ambiguous,        // no file has the name as written, and two differ from it only in case
};
struct NativePath {
    QString path; // empty unless problem is None
    PathProblem problem = PathProblem::None;
    QStringList matches; // Ambiguous: the names of the files that match
};
// A host path (beginning with "/", as the platform's own layers and worker threads hand them)
// is returned as it is; anything else without a drive letter is refused.
NativePath resolveDrivePath(const QString& drivePath);
// The native path alone; empty on any problem.
QString toNativePath(const QString& drivePath);
// Native path to drive path, by the drive whose root is the longest prefix; empty when the
// path lies outside every root. Relative paths are taken from the current directory.
QString toDrivePath(const QString& nativePath);

// --- volumes ---
// The label file ".volume-label" at the root, else the file system's label, else empty;
// at most 11 characters. ok is false when the drive is unmapped or not ready.
QString volumeLabel(QChar letter, bool* ok = nullptr);
// Writes the label file at the drive's root (the label cut to 11 characters). False on a
// drive that is not ready or a read-only medium.
bool setVolumeLabel(QChar letter, const QString& label);
// Called by setVolumeLabel before it writes, with the label file and the temporary file the
// new label is written to first (native paths), so that a layer above can make the label a
// step of a larger change (the start-up makes it one of the open unit of work's files). False
// refuses: nothing is written and setVolumeLabel returns false. An empty function (the
// default) lets every label be written on its own.
using LabelWriteHook = std::function<bool(const QString& labelFile, const QString& temporary)>;
void setLabelWriteHook(LabelWriteHook hook);
int driveType(QChar letter);
// Free and total bytes of the drive's file system; -1 when the drive is unmapped or not ready.
qint64 diskFree(QChar letter);
qint64 diskSize(QChar letter);
// The root of drive C as a drive path ("C:\"): the work directory lives on its drive.
QString windowsDirectory();

// --- current directory ---
// The process's current directory as a drive path; empty when it lies outside every drive.
QString currentDirectory();
// Makes the directory current (and remembers it as its drive's current directory);
// raises Error when the drive is unmapped or the directory cannot be entered.
void setCurrentDirectory(const QString& drivePath);
// The last current directory on that drive in this process, else the drive's root.
QString currentDirectoryOn(QChar letter);

// --- where the host's mount information is read (tests point these at fixtures) ---
struct MountSources {
    QString mountTable = QStringLiteral("/proc/self/mounts");
    QString sysBlock = QStringLiteral("/sys/block");        // <disk>/removable
    QString byLabel = QStringLiteral("/dev/disk/by-label"); // file-system labels
};
void setMountSources(const MountSources& sources);
MountSources mountSources();

} // namespace qv::win
