#pragma once
// Reading the files the user names: only a regular file is ever opened, and never in a way
// that could block. A folder, a device (/dev/zero reads for ever), a pipe (an open waits for a
// writer) or a socket is told apart by its kind, before it is opened, so the caller can name
// the real cause.
#include <QFile>
#include <QString>

namespace qv::win {

enum class FileKind {
    Missing, // nothing there, or the path cannot be examined
    Regular,
    Folder,
    Special, // a device, a pipe or a socket
};

// What the native path names now (links followed), without opening it.
FileKind fileKind(const QString& nativePath);

// Opens a regular file for reading without blocking; false, with nothing opened, for anything
// else.
bool openRegularFile(QFile& file, const QString& nativePath);

// A descriptor of a regular file opened for reading without blocking (closed by the caller);
// -1 for anything else.
int openRegularFileDescriptor(const QString& nativePath);

// Whether two native paths name the same file (the same device and inode), so that a file is
// never taken for another one beside it.
bool sameFile(const QString& nativeA, const QString& nativeB);

} // namespace qv::win
