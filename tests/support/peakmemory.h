// The peak of this process's resident memory, for tests and benchmarks that bound what a piece of
// work takes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qvtest {

// The peak resident memory (VmHWM) since the last reset, in MB; -1 when unknown.
inline double peakMemoryMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Starts the peak over from the memory resident now.
inline void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace qvtest
