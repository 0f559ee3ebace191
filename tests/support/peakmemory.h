// The peak of this process's resident memory, for tests and benchmarks that bound what a piece of
// work takes.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qvtest {

// A memory figure of /proc/self/status ("VmHWM:", "VmRSS:") in MB; -1 when unknown.
inline double statusMemoryMb(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The peak resident memory (VmHWM) since the last reset, in MB; -1 when unknown.
inline double peakMemoryMb() {
    return statusMemoryMb("VmHWM:");
}

// The memory resident now (VmRSS), in MB; -1 when unknown.
inline double residentMemoryMb() {
    return statusMemoryMb("VmRSS:");
}

// Starts the peak over from the memory resident now.
inline void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace qvtest
