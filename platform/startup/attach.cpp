#include "platform/startup/startup.h"

#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/unit.h"
#include "platform/win/drivemap.h"

namespace qv {

namespace {

// Every table the catalogue names has a full drive path.
QString tablePathThroughDriveMap(const QString& path) {
    const win::NativePath native = win::isDrivePath(path)
                                       ? win::resolveDrivePath(path)
                                       : win::NativePath{{}, win::PathProblem::NoDriveLetter, {}};
    switch (native.problem) {
    case win::PathProblem::None:
        return native.path;
    case win::PathProblem::NoDriveLetter:
        // Anything but a full drive path would be taken relative to the current directory.
        throw db::DbError(
            db::FileError,
            QStringLiteral("The table %1 is not named by a full path with a drive letter.")
                .arg(path));
    case win::PathProblem::ControlCharacter:
        throw db::DbError(
            db::FileError,
            QStringLiteral("The name of the table %1 holds a control character.").arg(path));
    case win::PathProblem::Ambiguous:
        throw db::DbError(db::FileError,
                          QStringLiteral("The table %1 is ambiguous: the files %2 differ "
                                         "only in case.")
                              .arg(path, native.matches.join(QStringLiteral(" and "))));
    case win::PathProblem::NotReady:
        break;
    }
    throw db::DbError(db::FileError, QStringLiteral("The drive of %1 is not ready.").arg(path));
}

// Inside a unit of work a volume label is one of the unit's files: its old content comes back
// when the unit does not commit, also after a kill.
bool labelAsUnitStep(const QString& labelFile, const QString& temporary) {
    try {
        db::UnitOfWork::fileReplaced(labelFile);
        db::UnitOfWork::fileMade(temporary);
    } catch (const db::DbError&) {
        return false;
    }
    return true;
}

} // namespace

void attachDriveMap() {
    db::setPathTranslator(&tablePathThroughDriveMap, &win::toDrivePath);
    win::setLabelWriteHook(&labelAsUnitStep);
}

} // namespace qv
