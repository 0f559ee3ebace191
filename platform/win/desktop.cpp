#include "platform/win/desktop.h"

#include "platform/win/drivemap.h"

#include <QProcess>

namespace qv::win {

namespace {

int running = 0;

// xdg-open's exit status: 0 opened, 2 no such file, 3 no program for it, others a failure
// of the program it started (4) or of the opener itself.
DesktopFailure failureOfStatus(int status) {
    switch (status) {
    case 2:
        return DesktopFailure::NotReady;
    case 3:
        return DesktopFailure::NoProgram;
    default:
        return DesktopFailure::ProgramFailed;
    }
}

} // namespace

QString desktopFailureText(const QString& drivePath, DesktopFailure failure) {
    switch (failure) {
    case DesktopFailure::NotReady:
        return drivePath + QStringLiteral(" is not available.");
    case DesktopFailure::NoOpener:
        return QStringLiteral("The desktop cannot open ") + drivePath +
               QStringLiteral(": its opener xdg-open cannot be run.");
    case DesktopFailure::NoProgram:
        return QStringLiteral("The desktop has no program that opens ") + drivePath +
               QStringLiteral(".");
    case DesktopFailure::ProgramFailed:
        break;
    }
    return QStringLiteral("The desktop's program that opens ") + drivePath +
           QStringLiteral(" has failed.");
}

void openWithDesktop(const QString& drivePath, DesktopFailureHandler onFailure) {
    auto fail = [&onFailure](DesktopFailure failure) {
        if (onFailure)
            onFailure(failure);
    };
    const QString native = isDrivePath(drivePath) ? toNativePath(drivePath) : QString();
    if (native.isEmpty()) {
        fail(DesktopFailure::NotReady);
        return;
    }
    // Owned by nobody: a desktop program still open when this process ends keeps running.
    auto* opener = new QProcess;
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({native});
    // The opener and the program it starts write to no pipe of ours, so none of them is ever
    // stopped by a closed pipe once this process has gone.
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, onFailure](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         --running;
                         opener->deleteLater();
                         if (onFailure)
                             onFailure(DesktopFailure::NoOpener);
                     });
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, onFailure](int status, QProcess::ExitStatus exit) {
                         --running;
                         opener->deleteLater();
                         if ((exit != QProcess::NormalExit || status != 0) && onFailure)
                             onFailure(exit == QProcess::NormalExit
                                           ? failureOfStatus(status)
                                           : DesktopFailure::ProgramFailed);
                     });
    ++running;
    opener->start();
}

bool desktopOpenersRunning() {
    return running > 0;
}

} // namespace qv::win
