#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace qv::db {

// The process's database session: aliases and registered table passwords. There is one per
// process (this library is shared); every table opened anywhere in the process sees the same.
class Session {
public:
    static Session& instance();

    // Maps an alias (compared case-insensitively, as "QUORVELLA") to a directory. Adding an
    // existing alias replaces its directory.
    void addAlias(const QString& name, const QString& directory);
    void removeAlias(const QString& name); // no error when absent
    bool hasAlias(const QString& name) const;
    QString aliasDirectory(const QString& name) const; // throws DbError(AliasNotFound)
    QStringList aliasNames() const;

    // Passwords for protected tables. A password is kept only in memory, never logged.
    void addPassword(const QString& password);
    void removePassword(const QString& password);
    void removeAllPasswords();

    // For the store itself: whether the password hash stored in a table (hex SHA-256 of
    // salt followed by the UTF-8 password) matches one of the registered passwords.
    bool passwordMatches(const QByteArray& salt, const QByteArray& hash) const;

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    Session();
    struct Private;
    Private* d;
};

// Maps a table path, after alias expansion, to the path on this machine. The drive-map
// layer installs one that turns drive paths ("C:\QVTEMP\ANSWER.DB") into native ones. Without
// one, a native path is taken as it stands and a drive path (a backslash in it, or a colon
// after its first character) is refused with a file error. An empty function restores that.
using PathTranslator = std::function<QString(const QString&)>;
// The way back: a path on this machine as the drive path that names it for the user, empty
// when no drive holds it. The drive-map layer installs one with its translator; without one
// the store cannot name a folder of this machine to the user (see shownTableName).
using PathNamer = std::function<QString(const QString&)>;
void setPathTranslator(PathTranslator translator, PathNamer namer = {});

// The table path the catalogue names (":QUORVELLA:FOTOINFO.DB", "D:\PHOTOS\AAAAAABA.DB",
// "/tmp/x/ANSWER") as a full path before translation: the alias expanded, ".DB" appended when
// the name has no extension.
QString expandTableName(const QString& table);

// The native path of the table's file: expandTableName followed by the path translator.
QString nativeTablePath(const QString& table);

// Any path (a drive path, or a native path) through the path translator, nothing added.
QString translatePath(const QString& path);

// The table as a message names it to the user: by the full drive path the user knows it by
// ("C:\QUORVELLA\FOTOINFO.DB" for ":QUORVELLA:FOTOINFO.DB" when the alias's folder is
// C:\QUORVELLA\), never by an alias, never by a path of this machine. A folder of this machine
// (an alias's, or a table named by its native path) is named through the path namer. Where
// no namer is attached or no drive holds the folder, an alias's table keeps the name its
// caller gave it and a table named by its native path shows its file name alone.
QString shownTableName(const QString& table);

// A table named as a database (an alias name, a directory, or empty) and a table name (a
// file name, or a full path when the database is empty), as the catalogue's table objects
// name them. The result is a table path accepted everywhere in the store.
QString tablePath(const QString& database, const QString& tableName);

} // namespace qv::db
