/*
 * Installs, when the build has the database layer, a path translator that turns each table's drive
 * path into a native path through the drive map. A path it cannot translate raises a DbError of
 * kind FileError naming the path and its problem. Without QV_WIN_HAS_DB the function does nothing.
 */
#include "platform/win/drivemap.h"

#ifdef QV_WIN_HAS_DB
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#endif

namespace qv::win {

void attachDriveMap() {
#ifdef QV_WIN_HAS_DB
    qv::db::setPathTranslator([](const QString& path) {
        // Every table the catalogue names has a full drive path.
        const NativePath native = isDrivePath(path)
                                      ? resolveDrivePath(path)
                                      : NativePath{{}, PathProblem::NoDriveLetter, {}};
        switch (native.problem) {
        case PathProblem::None:
            return native.path;
        case PathProblem::NoDriveLetter:
            // Anything but a full drive path would be taken relative to the current directory.
            throw qv::db::DbError(
                qv::db::FileError,
                QStringLiteral("The table %1 is not named by a full path with a drive letter.")
                    .arg(path));
        case PathProblem::ControlCharacter:
            throw qv::db::DbError(
                qv::db::FileError,
                QStringLiteral("The name of the table %1 holds a control character.").arg(path));
        case PathProblem::Ambiguous:
            throw qv::db::DbError(qv::db::FileError,
                                  QStringLiteral("The table %1 is ambiguous: the files %2 differ "
                                                 "only in case.")
                                      .arg(path, native.matches.join(QStringLiteral(" and "))));
        // NotReady leaves the switch to reach the throw below, which any value outside the listed
        // cases would also reach.
        case PathProblem::NotReady:
            break;
        }
        throw qv::db::DbError(qv::db::FileError,
                              QStringLiteral("The drive of %1 is not ready.").arg(path));
    });
#endif
}

} // namespace qv::win
