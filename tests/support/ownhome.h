#pragma once
// A process that stands for a new user of the installation: HOME and the XDG directories point
// into a directory of its own, so that its settings, drive C and the work directory C:\QVTEMP\
// are its alone. Call before the application object exists.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace qv::test {

inline void useHomeOfItsOwn(const QString& home) {
    const QByteArray path = QFile::encodeName(home);
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir(home).mkpath(QStringLiteral(".config"));
}

} // namespace qv::test
