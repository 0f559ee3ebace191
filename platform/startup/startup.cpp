#include "platform/startup/startup.h"

#include "platform/data/errors.h"
#include "platform/db/dberror.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"

namespace qv {

namespace {

// The drives the dialogs offer as places to start from, as drive roots ("C:\").
QStringList readyDriveRoots() {
    QStringList roots;
    for (QChar letter : win::driveLetters())
        if (!win::driveRoot(letter).isEmpty())
            roots << QString(letter) + QStringLiteral(":\\");
    return roots;
}

void showErrorToUser(const std::exception& error) {
    if (auto* engine = dynamic_cast<const db::DbError*>(&error))
        ui::showError(engine->text());
    else
        ui::showError(QString::fromUtf8(error.what()));
}

} // namespace

void startPlatform() {
    win::attachDriveMap();
    ui::setDialogPathMapping({&win::toNativePath, &win::toDrivePath, &readyDriveRoots});
    data::setErrorReporter(&showErrorToUser);
}

} // namespace qv
