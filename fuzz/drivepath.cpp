// Fuzz target: the drive map over the paths that tables, settings and users hand the program.
// The input is a path (UTF-8). A few drives point at directories of the scratch directory that
// hold names differing only in case, nested roots and names outside ASCII.
//
// Checks besides crashes: a path resolves either to a native path or to a problem; a drive path
// never resolves outside its drive's root; a resolved path turns back into a drive path; upper-
// casing keeps a path's length and upper-cases it for good.
#include "fuzz/fuzzsupport.h"
#include "platform/win/drivemap.h"
#include "platform/win/settings.h"
#include "platform/win/uppercase.h"

#include <QFile>

using namespace qv::win;

namespace {

void writeFile(const QString& native) {
    QDir().mkpath(QFileInfo(native).path());
    QFile file(native);
    if (!file.open(QIODevice::WriteOnly))
        qv::fuzz::fault("cannot make the drives", native);
}

// The drives: C, D and E (inside D) in the scratch directory, nothing else; the host's mounts
// are hidden behind an empty mount table.
struct Drives {
    QString root = qv::fuzz::scratchDirectory() + QStringLiteral("/drives");
    Drives() {
        const QString config = root + QStringLiteral("/config");
        QDir().mkpath(config);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        setSettingsDirectory(config);
        clearSettings();
        const QString host = root + QStringLiteral("/host");
        QDir().mkpath(host + QStringLiteral("/block"));
        QDir().mkpath(host + QStringLiteral("/by-label"));
        writeFile(host + QStringLiteral("/mounts"));
        setMountSources({host + QStringLiteral("/mounts"), host + QStringLiteral("/block"),
                         host + QStringLiteral("/by-label")});
        for (const char* name :
             {"C/QVTEMP/ANSWER.DB", "D/Photos/Img0001.JPG", "D/photos/B.JPG", "D/pHotos/Deep/C.JPG",
              "D/Straße/ß.jpg", "D/ÉTÉ/été.png", "D/a b/c;d.db"})
            writeFile(root + QLatin1Char('/') + QString::fromUtf8(name));
        setDriveRoot(QLatin1Char('C'), root + QStringLiteral("/C"));
        setDriveRoot(QLatin1Char('D'), root + QStringLiteral("/D"));
        setDriveRoot(QLatin1Char('E'), root + QStringLiteral("/D/Photos"));
        // The host's own root is no drive here: a fuzzed path must not walk the machine.
        setDriveRoot(QLatin1Char('Z'), QString());
    }
};

bool within(const QString& path, const QString& root) {
    const QString p = QDir::cleanPath(path);
    const QString r = QDir::cleanPath(root);
    return p == r || p.startsWith(r + QLatin1Char('/'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Drives drives;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = qv::fuzz::inputText(data, size);

    const QString upper = upperCased(path);
    if (upper.size() != path.size() || upperCased(upper) != upper)
        qv::fuzz::fault("upper-casing changed a length or was not final", path);

    const NativePath native = resolveDrivePath(path);
    if ((native.problem == PathProblem::None) == native.path.isEmpty())
        qv::fuzz::fault("a path resolved to both or neither of a path and a problem", path);
    if (native.problem == PathProblem::None && !path.startsWith(QLatin1Char('/'))) {
        const QString root = driveRoot(driveLetterOf(path));
        if (!within(native.path, root))
            qv::fuzz::fault("a drive path resolved outside its drive", path + " -> " + native.path);
        if (toDrivePath(native.path).isEmpty())
            qv::fuzz::fault("a resolved path has no drive path", native.path);
    }

    // The same text as a native path (as a dialog hands one back).
    const QString drivePath = toDrivePath(path);
    if (!drivePath.isEmpty() && !isDrivePath(drivePath))
        qv::fuzz::fault("a native path gave no drive path", path + " -> " + drivePath);
    return 0;
}
