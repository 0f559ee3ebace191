// An installation made by one user and used by another: the installer runs as a user with a
// home of their own and a password of their own for CONFIG.DB, read from its standard input;
// this run's user starts the program over that installation and makes an album.
#include "support_endtoend.h"
#include "support_roads.h"

#include "main/mainform.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv::e2e;

namespace {

// Runs the installer into the directory as another user (HOME and settings of their own).
void installAsAnotherUser(const QString& programDirectory, const QByteArray& password) {
    QTemporaryDir installerHome;
    ASSERT_TRUE(installerHome.isValid());
    QDir(installerHome.path()).mkpath(QStringLiteral(".config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), installerHome.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               installerHome.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(QVCATALOG_PATH),
               {QStringLiteral("--program-dir"), programDirectory,
                QStringLiteral("--config-password-stdin"), QStringLiteral("--quiet")});
    ASSERT_TRUE(tool.waitForStarted());
    tool.write(password + '\n');
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(120000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

} // namespace

TEST(Installation, AnotherUserOfAnInstallationWithItsOwnPasswordMakesAnAlbum) {
    installAsAnotherUser(programHostDir(), "chosen by the installer");
    ASSERT_TRUE(QFileInfo::exists(programHostDir() + QStringLiteral("/CONFIG.DB")));

    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const QString id =
        newAlbum(program, QStringLiteral("SECOND USER"), QStringLiteral("C:\\ALBUMS\\"));
    EXPECT_FALSE(id.isEmpty());
    EXPECT_FALSE(
        program.ui().texts().contains(QStringLiteral("Cannot access Configuration Information.")))
        << program.boxes().toStdString();
    program.restart();
    ASSERT_TRUE(program.main()->StartupSucceeded());
    EXPECT_NE(newAlbum(program, QStringLiteral("AND ANOTHER"), QStringLiteral("C:\\ALBUMS\\")), id);
}
