#pragma once
// A test's private world of drives and settings: the settings store moves into a temporary
// directory (also as XDG_CONFIG_HOME), the host's mounts are hidden behind an empty mount
// table, C is a temporary directory and further letters point at temporary directories.
#include "platform/win/drivemap.h"
#include "platform/win/settings.h"
#include "support/qtprint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qv::test {

class DriveSandbox {
public:
    DriveSandbox() {
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toLocal8Bit());
        qv::win::setSettingsDirectory(path(QStringLiteral("config")));
        qv::win::clearSettings();
        QDir(dir_.path()).mkpath(QStringLiteral("host/block"));
        QDir(dir_.path()).mkpath(QStringLiteral("host/by-label"));
        writeMountTable({});
        qv::win::setMountSources({path(QStringLiteral("host/mounts")),
                                  path(QStringLiteral("host/block")),
                                  path(QStringLiteral("host/by-label"))});
        addDrive(QLatin1Char('C'));
    }
    ~DriveSandbox() {
        QDir::setCurrent(startDir_);
        qv::win::setMountSources({});
    }
    DriveSandbox(const DriveSandbox&) = delete;
    DriveSandbox& operator=(const DriveSandbox&) = delete;

    // A native path inside the sandbox.
    QString path(const QString& relative) const { return dir_.filePath(relative); }

    // Points the letter at a new directory "drive-<letter>"; a non-null label is written
    // as its label file. Returns the directory.
    QString addDrive(QChar letter, const QString& label = QString()) {
        const QString root = path(QStringLiteral("drive-") + letter);
        QDir().mkpath(root);
        qv::win::setDriveRoot(letter, root);
        if (!label.isNull())
            writeFile(root + QStringLiteral("/.volume-label"), label.toUtf8());
        return root;
    }

    // Makes a file (and its directories) under a native directory.
    static void writeFile(const QString& native, const QByteArray& bytes = "x") {
        QDir().mkpath(QFileInfo(native).path());
        QFile f(native);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

    // Replaces the host's mount table with these lines ("device mountpoint fstype options").
    void writeMountTable(const QStringList& lines) {
        QFile f(path(QStringLiteral("host/mounts")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }

private:
    QTemporaryDir dir_;
    QString startDir_ = QDir::currentPath();
};

} // namespace qv::test
