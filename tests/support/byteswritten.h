// The bytes this process has written to the disk, for tests and benchmarks that bound what a
// piece of work writes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qvtest {

// The bytes handed to the disk so far (write_bytes of /proc/self/io, counted as pages are
// dirtied), less those of files removed before they were written out; -1 when unknown. The
// kernel counts a whole page-cache folio (up to 64 KB here) when a write dirties part of it, so
// scattered small writes count for more than they write.
inline qint64 bytesWritten() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    qint64 written = 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes:"))
            written += line.mid(12).trimmed().toLongLong();
        else if (line.startsWith("cancelled_write_bytes:"))
            written -= line.mid(22).trimmed().toLongLong();
    }
    return written;
}

// The bytes the process has passed to write calls so far (wchar of /proc/self/io), whatever
// the page cache then writes out; -1 when unknown.
inline qint64 bytesPassedToWrites() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

} // namespace qvtest
