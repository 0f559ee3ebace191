#pragma once
// A desktop of the test's own for the desktop's opener (xdg-open): a generic desktop whose
// program for folders and text files is a small script that records what it was asked to open
// and then exits with the status the test chose. It is installed through the desktop's own
// configuration (the user's mimeapps.list in the test's configuration home, a .desktop entry
// in a data directory of the test's), so the program's real opener runs and the machine's own
// programs stay out of it.
#include "platform/win/desktop.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <utility>
#include <vector>

namespace qv::test {

class FakeDesktop {
public:
    explicit FakeDesktop(bool succeeds = true) {
        QDir root(dir_.path());
        root.mkpath(QStringLiteral("data/applications"));
        const QString script = dir_.filePath(QStringLiteral("open-handler"));
        write(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + recordPath().toUtf8() +
                          "'\nexit \"$(cat '" + statusPath().toUtf8() + "')\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        write(dir_.filePath(QStringLiteral("data/applications/qv-test-open.desktop")),
              "[Desktop Entry]\nType=Application\nName=Test Opener\nExec=" + script.toUtf8() +
                  " %f\nTerminal=false\n");
        setSucceeds(succeeds);
        // The user's choice of program (mimeapps.list in the configuration home, which the
        // test's own settings directory already is) names the test's program; the program is
        // found among the desktop's data directories, the test's first. The data home stays as
        // it is: other parts of the program keep their own files there.
        if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) {
            root.mkpath(QStringLiteral("config"));
            set("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        }
        mimeApps_ =
            QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/mimeapps.list");
        QDir().mkpath(QFileInfo(mimeApps_).path());
        write(mimeApps_, "[Default Applications]\ntext/plain=qv-test-open.desktop\n"
                         "inode/directory=qv-test-open.desktop\n");
        const QByteArray system = qgetenv("XDG_DATA_DIRS");
        set("XDG_DATA_DIRS", dir_.filePath(QStringLiteral("data")).toUtf8() + ':' +
                                 (system.isEmpty() ? "/usr/local/share:/usr/share" : system));
        set("XDG_CURRENT_DESKTOP", "X-Generic");
        // No browser stands in for a missing program.
        set("BROWSER", "false");
        // The opener asks the desktop's programs only where there is a display; offscreen runs
        // name one that nothing here connects to.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            set("DISPLAY", ":99");
    }
    ~FakeDesktop() {
        waitForOpeners();
        QFile::remove(mimeApps_);
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    // Whether the desktop's program opens what it is given (exit status 0) or fails (1).
    void setSucceeds(bool succeeds) { write(statusPath(), succeeds ? "0\n" : "1\n"); }

    // Waits until every opener the program started has given its answer.
    bool waitForOpeners() {
        return QTest::qWaitFor([] { return !qv::win::desktopOpenersRunning(); }, 15000);
    }

    // The native paths the desktop's program was asked to open, in order.
    QStringList opened() const {
        QFile f(recordPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString recordPath() const { return dir_.filePath(QStringLiteral("opened")); }
    QString statusPath() const { return dir_.filePath(QStringLiteral("status")); }

    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

    void set(const char* name, const QByteArray& value) {
        saved_.emplace_back(QByteArray(name),
                            qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        qputenv(name, value);
    }

    QTemporaryDir dir_;
    QString mimeApps_;
    std::vector<std::pair<QByteArray, QByteArray>> saved_;
};

} // namespace qv::test
