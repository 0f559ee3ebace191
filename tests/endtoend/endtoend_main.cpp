// The end-to-end tests start as quorv starts: its application object and PrepareProgram(), nothing
// installed by hand. Each process is a new user with a home of its own: the settings, drive C
// and the work directory C:\QVTEMP\ are this run's alone.
#include "main/mainform.h"
#include "platform/startup/startup.h"
#include "support/ownhome.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvella-home-XXXXXX"));
    if (!home.isValid())
        return 2;
    qv::test::useHomeOfItsOwn(home.path());

    qv::Application app(argc, argv);
    PrepareProgram();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
