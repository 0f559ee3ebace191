#include "platform/win/drivemap.h"

#ifdef QV_WIN_HAS_DB
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#endif

namespace qv::win {

void attachDriveMap() {
#ifdef QV_WIN_HAS_DB
    qv::db::setPathTranslator([](const QString& path) {
        // Every table the catalogue names has a full drive path; anything else would be
        // taken relative to the current directory.
        const QString native = isDrivePath(path) ? toNativePath(path) : QString();
        if (native.isEmpty())
            throw qv::db::DbError(qv::db::FileError,
                                  QStringLiteral("The drive of %1 is not ready.").arg(path));
        return native;
    });
#endif
}

} // namespace qv::win
