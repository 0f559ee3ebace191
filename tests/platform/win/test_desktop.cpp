// Opening files and folders with the desktop: the desktop's real opener runs, and its answer
// (the program opened the path, or failed) reaches the caller.
#include "platform/win/desktop.h"
#include "support/drivesandbox.h"
#include "support/fakedesktop.h"

#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {

using qv::win::DesktopFailure;

struct Opening {
    std::optional<DesktopFailure> failure;
    bool answered = false;
};

// Opens the path and waits for the desktop's answer.
Opening open(qv::test::FakeDesktop& desktop, const QString& drivePath) {
    Opening opening;
    qv::win::openWithDesktop(drivePath, [&opening](DesktopFailure failure) {
        opening.failure = failure;
        opening.answered = true;
    });
    EXPECT_TRUE(desktop.waitForOpeners());
    QCoreApplication::processEvents();
    return opening;
}

TEST(Desktop, TheDesktopsProgramOpensTheTranslatedPathOrItsFailureIsReported) {
    qv::test::DriveSandbox box;
    const QString d = box.addDrive(QLatin1Char('D'));
    qv::test::DriveSandbox::writeFile(d + "/QVTEMP/Errors.txt", "ERROR LOG - ADDED IMAGES.\r\n");
    qv::test::FakeDesktop desktop;
    struct Case {
        const char* path;
        bool succeeds;
        std::optional<DesktopFailure> failure;
        QString opened; // native, relative to drive D
    } cases[] = {
        {"D:\\QVTEMP\\ERRORS.TXT", true, std::nullopt, "/QVTEMP/Errors.txt"},
        {"d:\\qvtemp\\", true, std::nullopt, "/QVTEMP/"},
        {"D:\\QVTEMP\\ERRORS.TXT", false, DesktopFailure::ProgramFailed, "/QVTEMP/Errors.txt"},
        {"Q:\\ERRORS.TXT", true, DesktopFailure::NotReady, QString()},
        {"/etc/passwd", true, DesktopFailure::NotReady, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        desktop.setSucceeds(c.succeeds);
        const qsizetype before = desktop.opened().size();
        const Opening opening = open(desktop, QString::fromLatin1(c.path));
        EXPECT_EQ(opening.answered, c.failure.has_value());
        EXPECT_EQ(opening.failure, c.failure);
        const QStringList opened = desktop.opened().mid(before);
        EXPECT_EQ(opened, c.opened.isNull() ? QStringList() : QStringList{d + c.opened});
    }
}

} // namespace
