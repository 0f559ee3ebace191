#pragma once
// What the fuzz targets share: a scratch directory (in memory where the system offers one, so
// that the table store's syncs cost nothing), the check that the store's errors are its own,
// and the way a target reports a fault it sees without a crash.
#include "platform/db/dberror.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace qv::fuzz {

// Reports a fault and ends the run, as a crash would: libFuzzer keeps the input.
[[noreturn]] inline void fault(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "fault: %s%s%s\n", what, detail.isEmpty() ? "" : ": ",
                 detail.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

// A directory of the process's own, removed when it ends.
inline const QString& scratchDirectory() {
    static const QTemporaryDir dir = [] {
        const QString shared = QStringLiteral("/dev/shm");
        const QFileInfo info(shared);
        return info.isDir() && info.isWritable()
                   ? QTemporaryDir(shared + QStringLiteral("/qv-fuzz-XXXXXX"))
                   : QTemporaryDir();
    }();
    static const QString path = dir.path();
    if (path.isEmpty())
        fault("no scratch directory");
    return path;
}

// The input as text, as a caller's UTF-8 string would reach the program.
inline QString inputText(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The words of the database engine that must never reach a message, and the scratch directory
// (no path of this machine does either). A word that the input itself holds may come back
// quoted as a name, so it does not count.
inline void checkErrorText(const qv::db::DbError& error, const QByteArray& input) {
    static const char* const engineWords[] = {"sqlite",        "malformed",          "no such",
                                              "syntax error",  "constraint fail",    "disk image",
                                              "logic error",   "unrecognized token", "misuse",
                                              "out of memory", "datatype mismatch"};
    const QString text = error.text();
    // QV_FUZZ_VERBOSE shows what the store refused, to see how far a seed gets.
    static const bool verbose = qEnvironmentVariableIsSet("QV_FUZZ_VERBOSE");
    if (verbose)
        std::fprintf(stderr, "refused (%d): %s\n", error.code(), text.toLocal8Bit().constData());
    for (const char* word : engineWords) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive) &&
            !input.toLower().contains(word))
            fault("the engine's words in an error", text);
    }
    if (text.contains(scratchDirectory()))
        fault("a path of this machine in an error", text);
}

} // namespace qv::fuzz
