// What becomes of a file after the program read it: another program rewrites it in place (the
// same file, opened for writing and cut to its new length), cuts it short, or removes it. For
// tests of what the program holds of a file it has read.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qvtest {

enum class Fate { RewrittenInPlace, CutShort, Removed };

inline const char* nameOf(Fate fate) {
    switch (fate) {
    case Fate::RewrittenInPlace:
        return "rewritten in place";
    case Fate::CutShort:
        return "cut to 1,000 bytes";
    case Fate::Removed:
        return "removed";
    }
    return "";
}

// Lets the fate befall the file (rewritten with the other bytes); whether it did.
inline bool befall(const QString& file, Fate fate, const QByteArray& other) {
    QFile f(file);
    switch (fate) {
    case Fate::RewrittenInPlace:
        return f.open(QIODevice::ReadWrite) && f.write(other) == other.size() &&
               f.resize(other.size());
    case Fate::CutShort:
        return f.resize(1000);
    case Fate::Removed:
        return f.remove();
    }
    return false;
}

} // namespace qvtest
