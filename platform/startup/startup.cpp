#include "platform/startup/startup.h"

#include "platform/data/errors.h"
#include "platform/db/dberror.h"
#include "platform/ui/dialogframe.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"
#include "platform/win/winerror.h"

#include <QDebug>
#include <QGuiApplication>
#include <new>
#include <system_error>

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

// The text of an error that reached the barrier, in the program's own words: the layers'
// errors carry texts written for the user; any other exception's text is a library's or the
// language's, which would tell the user nothing, so it goes to the log and the box names the
// cause as far as it is known.
QString barrierText(const std::exception& error) {
    if (auto* engine = dynamic_cast<const db::DbError*>(&error))
        return engine->text();
    if (auto* drive = dynamic_cast<const win::Error*>(&error))
        return drive->text();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("There is not enough memory to complete the operation.");
    qWarning().noquote() << "unexpected error:" << error.what();
    if (auto* system = dynamic_cast<const std::system_error*>(&error))
        return QStringLiteral("The system refused the operation: ") +
               QString::fromLocal8Bit(system->code().message().c_str()) + QLatin1Char('.');
    return QStringLiteral("An unexpected error has occurred.");
}

void showErrorToUser(const std::exception& error) {
    ui::showError(barrierText(error));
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
    attachDriveMap();
    ui::setDialogPathMapping({&win::toNativePath, &win::toDrivePath, &readyDriveRoots});
    data::setErrorReporter(&showErrorToUser);
    ui::installDialogFrames();
}

} // namespace qv
