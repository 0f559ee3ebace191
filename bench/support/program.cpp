/*
 * Starts a benchmark inside a temporary home: the home is made first, the application and platform
 * start next, and message boxes and beeps are answered without waiting. Each box's text is kept
 * and printed, and exitStatus fails the run when any was shown.
 */
#include "bench/support/program.h"

#include "platform/startup/startup.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"
#include "support/ownhome.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace bench {

// The directory name ends in XXXXXX, which QTemporaryDir replaces with a unique suffix; failing to
// make it exits with status 2.
Program::Program(int& argc, char** argv)
    : home_(QDir::tempPath() + QStringLiteral("/quorvella-bench-XXXXXX")) {
    if (!home_.isValid()) {
        std::fprintf(stderr, "cannot make a home for the run\n");
        std::exit(2);
    }
    qv::test::useHomeOfItsOwn(home_.path());
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    app_ = std::make_unique<qv::Application>(argc, argv);
    qv::startPlatform();
    // The responder answers each box with the button that closes it.
    qv::ui::setMessageResponder([this](const qv::ui::MessageRequest& request) {
        messages_ << request.text;
        std::fprintf(stderr, "message box: %s\n", qPrintable(request.text));
        return qv::ui::closingAnswer(request.buttons);
    });
    qv::ui::setBeepResponder([] {});
}

Program::~Program() {
    qv::ui::setMessageResponder({});
    qv::ui::setBeepResponder({});
}

QString Program::home() const {
    return home_.path();
}

QString Program::addDrive(QChar letter, const QString& label) {
    const QString root = home_.filePath(QStringLiteral("drive-") + letter);
    QDir().mkpath(root);
    qv::win::setDriveRoot(letter, root);
    if (!label.isNull()) {
        QFile file(root + QStringLiteral("/.volume-label"));
        if (file.open(QIODevice::WriteOnly))
            file.write(label.toUtf8());
    }
    return root;
}

QString Program::native(const QString& drivePath) {
    return qv::win::toNativePath(drivePath);
}

int Program::exitStatus(bool ok) const {
    if (!messages_.isEmpty())
        std::fprintf(stderr, "%lld message boxes were shown\n", qlonglong(messages_.size()));
    // Status 1 when the run was not ok or when any message box was shown.
    return ok && messages_.isEmpty() ? 0 : 1;
}

} // namespace bench
