#include "platform/startup/startup.h"

#include "platform/data/errors.h"
#include "platform/db/dberror.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"

#include <QGuiApplication>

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

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        data::reportError(error);
    } catch (...) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        ui::showError(QStringLiteral("An unexpected error has occurred."));
    }
    return false;
}

void startPlatform() {
    win::attachDriveMap();
    ui::setDialogPathMapping({&win::toNativePath, &win::toDrivePath, &readyDriveRoots});
    data::setErrorReporter(&showErrorToUser);
}

} // namespace qv
