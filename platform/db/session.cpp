/*
 * Keeps the store's process-wide session state, the aliases that map names to directories and the
 * passwords given so far, and turns table names as written into file paths. Session::instance is a
 * single function-local static, and every Session member takes the Private mutex. The path
 * translator and namer live in their own statics under a separate mutex. setPathTranslator
 * replaces both together, and their users copy them out under that lock and call them after
 * releasing it. expandTableName resolves ":ALIAS:NAME" and adds ".DB", and nativeTablePath then
 * applies the translator.
 */
#include "platform/db/session.h"
#include "platform/db/dberror.h"
#include "platform/db/sessioninternal.h"
#include "platform/win/uppercase.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

namespace qv::db {

struct Session::Private {
    mutable QMutex mutex;
    QMap<QString, QString> aliases; // upper-cased name -> directory
    // Each password is held once, as addPassword skips duplicates. The list is checked only by
    // hashing against a stored salt and hash.
    QStringList passwords;
    PathTranslator translator;
};

Session::Session() : d(new Private) {}

Session& Session::instance() {
    static Session session;
    return session;
}

void Session::addAlias(const QString& name, const QString& directory) {
    QMutexLocker lock(&d->mutex);
    d->aliases.insert(qv::win::upperCased(name), directory);
}

void Session::removeAlias(const QString& name) {
    QMutexLocker lock(&d->mutex);
    d->aliases.remove(qv::win::upperCased(name));
}

bool Session::hasAlias(const QString& name) const {
    QMutexLocker lock(&d->mutex);
    return d->aliases.contains(qv::win::upperCased(name));
}

QString Session::aliasDirectory(const QString& name) const {
    QMutexLocker lock(&d->mutex);
    auto it = d->aliases.constFind(qv::win::upperCased(name));
    if (it == d->aliases.constEnd())
        throw DbError(AliasNotFound, QStringLiteral("Unknown alias: %1").arg(name));
    return it.value();
}

// Names come back upper-cased, as stored, in the map's sorted order.
QStringList Session::aliasNames() const {
    QMutexLocker lock(&d->mutex);
    return d->aliases.keys();
}

void Session::addPassword(const QString& password) {
    QMutexLocker lock(&d->mutex);
    if (!d->passwords.contains(password))
        d->passwords << password;
}

void Session::removePassword(const QString& password) {
    QMutexLocker lock(&d->mutex);
    d->passwords.removeAll(password);
}

void Session::removeAllPasswords() {
    QMutexLocker lock(&d->mutex);
    d->passwords.clear();
}

// The lock is held while each password is hashed, and the first match returns. The hash is hex
// SHA-256 over the salt bytes as given, followed by the password in UTF-8.
bool Session::passwordMatches(const QByteArray& salt, const QByteArray& hash) const {
    QMutexLocker lock(&d->mutex);
    for (const QString& password : d->passwords) {
        if (passwordHash(salt, password) == hash)
            return true;
    }
    return false;
}

QByteArray passwordHash(const QByteArray& salt, const QString& password) {
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256).toHex();
}

// Sixteen bytes from the system generator, returned as 32 hex characters.
QByteArray newPasswordSalt() {
    QByteArray salt(16, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return salt.toHex();
}

static PathTranslator& translatorSlot() {
    static PathTranslator translator;
    return translator;
}

static PathNamer& namerSlot() {
    static PathNamer namer;
    return namer;
}

static QMutex& translatorMutex() {
    static QMutex mutex;
    return mutex;
}

void setPathTranslator(PathTranslator translator, PathNamer namer) {
    QMutexLocker lock(&translatorMutex());
    translatorSlot() = std::move(translator);
    namerSlot() = std::move(namer);
}

// An empty directory leaves the name alone, and a trailing separator is reused. Otherwise a
// backslash is added when the directory holds one or is a bare drive: "C:" and "A.DB" give
// "C:\A.DB", while "/data" gives "/data/A.DB".
QString joinDirectory(const QString& directory, const QString& name) {
    if (directory.isEmpty())
        return name;
    if (directory.endsWith(QLatin1Char('\\')) || directory.endsWith(QLatin1Char('/')))
        return directory + name;
    const bool drivePath = directory.contains(QLatin1Char('\\')) ||
                           (directory.size() == 2 && directory.at(1) == QLatin1Char(':'));
    return directory + (drivePath ? QLatin1Char('\\') : QLatin1Char('/')) + name;
}

// Only the last path component is checked for a dot: "x.y/z" becomes "x.y/z.DB". A path that ends
// in a separator is left as it is.
static QString withDefaultExtension(const QString& path) {
    const qsizetype slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString fileName = path.mid(slash + 1);
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('.')))
        return path;
    return path + QStringLiteral(".DB");
}

// ":WORK:ORDERS" looks up WORK, which throws AliasNotFound if the alias is unknown, then joins
// "ORDERS" to its directory and adds ".DB". A name without the second colon, and an empty name,
// throw InvalidName.
QString expandTableName(const QString& table) {
    QString path = table;
    if (table.startsWith(QLatin1Char(':'))) {
        const qsizetype end = table.indexOf(QLatin1Char(':'), 1);
        if (end < 0)
            throw DbError(InvalidName, QStringLiteral("Invalid table name: %1").arg(table));
        const QString alias = table.mid(1, end - 1);
        path = joinDirectory(Session::instance().aliasDirectory(alias), table.mid(end + 1));
    }
    if (path.isEmpty())
        throw DbError(InvalidName, QStringLiteral("Empty table name"));
    return withDefaultExtension(path);
}

// A backslash, or a colon after the first character: a drive path, which means nothing on this
// machine before the drive map has translated it.
static bool namedByDrivePath(const QString& path) {
    return path.contains(QLatin1Char('\\')) || (path.size() >= 2 && path.at(1) == QLatin1Char(':'));
}

// The translator is copied under the lock and runs without it. When one is set it handles the path
// alone, and the checks below apply only when none is set.
QString translatePath(const QString& path) {
    PathTranslator translate;
    {
        QMutexLocker lock(&translatorMutex());
        translate = translatorSlot();
    }
    if (translate)
        return translate(path);
    // The file's name would end at a NUL, and the name stand for another table.
    if (path.contains(QChar(0)))
        throw DbError(InvalidName, QStringLiteral("The name of a table holds a NUL character."));
    // Without a drive map a drive path means nothing here: taken as it stands it would make a
    // file named like the path in the current directory.
    if (namedByDrivePath(path))
        throw DbError(FileError, QStringLiteral("The table %1 is named by a drive path, and no "
                                                "drive map has been attached to the store.")
                                     .arg(path));
    return path;
}

// Gives a name for messages and never lets an error escape. It tries, in order: an expanded drive
// path as it stands, the namer's non-empty result, the alias form as written, and the file name
// after the last slash ("/data/orders" gives "orders.DB").
QString shownTableName(const QString& table) {
    QString full;
    try {
        full = expandTableName(table);
    } catch (const DbError&) {
        // An alias the session does not know, or no name at all: nothing better to show.
        return table;
    }
    if (namedByDrivePath(full))
        return full;
    PathNamer name;
    {
        QMutexLocker lock(&translatorMutex());
        name = namerSlot();
    }
    if (name) {
        try {
            const QString drivePath = name(full);
            if (!drivePath.isEmpty())
                return drivePath;
        } catch (...) {
            // A message is being made: the name falls back rather than hide the error.
        }
    }
    if (table.startsWith(QLatin1Char(':')))
        return table;
    return full.mid(full.lastIndexOf(QLatin1Char('/')) + 1);
}

QString nativeTablePath(const QString& table) {
    return translatePath(expandTableName(table));
}

// Builds a name that expandTableName accepts: the alias form when the database is a known alias,
// or else a directory join. An empty database gives the table name alone.
QString tablePath(const QString& database, const QString& tableName) {
    if (database.isEmpty())
        return tableName;
    if (Session::instance().hasAlias(database))
        return QLatin1Char(':') + database + QLatin1Char(':') + tableName;
    return joinDirectory(database, tableName);
}

} // namespace qv::db
