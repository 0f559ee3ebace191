/*
 * Carries out whole-table file operations (create, delete, rename, copy, index changes, emptying
 * and compacting) on the native files behind a table path, which nativeTablePath produces. A table
 * is a family of files: the main file plus the engine's companion files with the suffixes in
 * kFamilySuffixes. Existence checks, removals and moves act on that whole family. Inside an active
 * unit of work, each changing operation records what it did through unitwork (made, gone, moved,
 * set aside, new file), so the unit's end can finish or undo it. Outside a unit the change is made
 * directly, under an exclusive TableLock. Files are never placed over an existing one: hard links,
 * no-replace renames and O_EXCL opens turn a taken target into TableExists.
 */
#include "platform/db/tables.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/engine.h"
#include "platform/db/session.h"
#include "platform/db/sessioninternal.h"
#include "platform/db/unit.h"
#include "platform/db/unitinternal.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::db {

using engine::Database;
using engine::Stmt;
using engine::TableLock;

namespace {

// The companion files the engine may keep beside a table file. For /d/ANSWER.DB they are
// /d/ANSWER.DB-journal, -wal and -shm; familyOf and the cleanup after moves look for exactly these
// names.
const char* const kFamilySuffixes[] = {"-journal", "-wal", "-shm"};

// The path in the file system's encoding, as the POSIX calls below take it.
QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Only a regular file counts. A missing path, or a directory with the table's name, gives false.
bool fileExists(const QString& native) {
    struct stat info;
    return ::stat(encoded(native).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Lists only the members present now: the table file first, then the suffixes in kFamilySuffixes
// order. Leftover journal files are listed even when the table file itself is absent.
QStringList familyOf(const QString& native) {
    QStringList files;
    if (fileExists(native))
        files << native;
    for (const char* suffix : kFamilySuffixes) {
        const QString member = native + QLatin1String(suffix);
        if (fileExists(member))
            files << member;
    }
    return files;
}

// A file step that failed, in the catalogue's words: what could not be done to the table of
// the context (the file's own path never goes into the text).
[[noreturn]] void fileError(const QString& what, int error) {
    // Maps errno to the catalogue's text. Space and quota errors become Disk full, permission
    // errors the engine's access-denied text, and a read-only medium its own sentence. Anything
    // else uses the caller's verb, e.g. "Cannot delete the table.". errorText adds the table set
    // by engine::setTableContext.
    QString message;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        message = QStringLiteral("Disk full.");
        break;
    case EACCES:
    case EPERM:
        message = engine::accessDeniedText();
        break;
    case EROFS:
        message = QStringLiteral("The table's medium is read-only.");
        break;
    default:
        message = what + QStringLiteral(" the table.");
        break;
    }
    throw DbError(FileError, errorText(message, engine::tableContext()));
}

void removeFamily(const QString& native) {
    // The journal goes last: while it exists a half-removed table could still be rolled back.
    QStringList files = familyOf(native);
    // A member already gone (ENOENT) is not an error, so repeating a removal succeeds. Any other
    // failure throws at that file and leaves the later members in place.
    for (const QString& file : files) {
        if (::unlink(encoded(file).constData()) != 0 && errno != ENOENT)
            fileError(QStringLiteral("Cannot delete"), errno);
    }
}

// Opens the table once so that the engine rolls back what a crashed writer left in a journal;
// afterwards the table is its single file.
void settle(const QString& native) {
    // Opening the table and reading qv_fields lets the engine deal with a leftover journal. The
    // main file then holds the whole table, so moving that file alone moves all of the table's
    // data.
    Database db(native);
    Stmt(db.handle(), QStringLiteral("SELECT count(*) FROM qv_fields")).run();
}

// A failed fsync means the disk may not have kept the data, so it is reported as a failed write.
void syncFile(int fd) {
    if (::fsync(fd) != 0)
        fileError(QStringLiteral("Cannot write"), errno);
}

// Makes a new directory entry (from a link or rename) durable. A failure to open or sync the
// directory is not reported.
void syncDirectoryOf(const QString& path) {
    const int fd = ::open(encoded(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Byte copy used when a rename cannot reach the target. O_EXCL makes an existing target fail with
// Cannot create instead of being overwritten. On any read, write or sync failure the descriptors
// are closed and the partial target is unlinked before throwing, so no half copy keeps the target
// name.
void copyFileData(const QString& from, const QString& to) {
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        fileError(QStringLiteral("Cannot read"), errno);
    const int out = ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        fileError(QStringLiteral("Cannot create"), error);
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        // An interrupted read is retried. Other read errors skip the write loop, whose condition
        // needs a positive count, and are reported by the check after it.
        if (n < 0 && errno == EINTR)
            continue;
        ssize_t written = 0;
        // Writes may be partial: the loop continues from buffer + written until all n bytes are
        // out, and retries interrupted writes.
        while (n > 0 && written < n) {
            const ssize_t w = ::write(out, buffer + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                const int error = errno;
                ::close(in);
                ::close(out);
                ::unlink(encoded(to).constData());
                fileError(QStringLiteral("Cannot write"), error);
            }
            written += w;
        }
        if (n < 0) {
            const int error = errno;
            ::close(in);
            ::close(out);
            ::unlink(encoded(to).constData());
            fileError(QStringLiteral("Cannot read"), error);
        }
    }
    ::close(in);
    // The copy is synced before it is closed and placed, so a file given the target's name is
    // complete on disk.
    try {
        syncFile(out);
    } catch (...) {
        ::close(out);
        ::unlink(encoded(to).constData());
        throw;
    }
    ::close(out);
}

// A scratch name next to the target, e.g. /d/ANSWER.DB.qv1234.tmp for process 1234. It lies in the
// target's folder, so link or rename can place it there.
QString temporaryBeside(const QString& target) {
    return target + QStringLiteral(".qv%1.tmp").arg(::getpid());
}

// Puts a finished file at target; an existing target is never replaced.
void placeNoReplace(const QString& temporary, const QString& target, const QString& table) {
    // link fails with EEXIST when the target exists, which makes this placement atomic and
    // non-replacing. On success only the temporary name is dropped; the data stays under the
    // target.
    if (::link(encoded(temporary).constData(), encoded(target).constData()) == 0) {
        ::unlink(encoded(temporary).constData());
        syncDirectoryOf(target);
        return;
    }
    const int error = errno;
    if (error == EEXIST) {
        ::unlink(encoded(temporary).constData());
        throw DbError(TableExists, errorText(QStringLiteral("Table already exists."), table));
    }
    // File systems without hard links: test, then rename.
    if (fileExists(target)) {
        ::unlink(encoded(temporary).constData());
        throw DbError(TableExists, errorText(QStringLiteral("Table already exists."), table));
    }
    // A failed rename unlinks the temporary before reporting Cannot create.
    if (::rename(encoded(temporary).constData(), encoded(target).constData()) != 0) {
        const int renameError = errno;
        ::unlink(encoded(temporary).constData());
        fileError(QStringLiteral("Cannot create"), renameError);
    }
    syncDirectoryOf(target);
}

// Moves one file without replacing an existing target, also between file systems.
void moveNoReplace(const QString& from, const QString& to, const QString& table) {
    // RENAME_NOREPLACE moves atomically and refuses an existing target. Only three errors go on to
    // the fallbacks: EXDEV (another file system), and EINVAL or ENOSYS (flag or call not
    // supported). Any other error is reported as Cannot rename.
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(),
                    RENAME_NOREPLACE) == 0) {
        syncDirectoryOf(to);
        return;
    }
    const int error = errno;
    if (error == EEXIST)
        throw DbError(TableExists, errorText(QStringLiteral("Table already exists."), table));
    if (error != EXDEV && error != EINVAL && error != ENOSYS)
        fileError(QStringLiteral("Cannot rename"), error);
    if (error != EXDEV) {
        // Same file system without the no-replace rename.
        if (::link(encoded(from).constData(), encoded(to).constData()) == 0) {
            ::unlink(encoded(from).constData());
            syncDirectoryOf(to);
            return;
        }
        if (errno == EEXIST)
            throw DbError(TableExists, errorText(QStringLiteral("Table already exists."), table));
    }
    // For a move across file systems: copy into a temporary beside the target, place it without
    // replacement, and only then unlink the source, so the data always has at least one name. The
    // temporary is recorded with the unit as a new file before it is written.
    const QString temporary = temporaryBeside(to);
    ::unlink(encoded(temporary).constData());
    unitwork::recordNewFile(temporary, table);
    copyFileData(from, temporary);
    placeNoReplace(temporary, to, table);
    ::unlink(encoded(from).constData());
}

// The returned lock holds the table in the given mode for the caller's scope, keeping conflicting
// openers out until the operation returns.
TableLock lockExisting(const QString& native, OpenMode mode, const QString& table) {
    TableLock lock;
    lock.acquire(native, mode, table);
    return lock;
}

// A table deleted inside the current unit counts as absent, although its file remains until the
// commit.
void requireTable(const QString& native, const QString& table) {
    if (!fileExists(native) || unitwork::deletedInUnit(native))
        throw DbError(TableNotFound, errorText(QStringLiteral("Table does not exist."), table));
}

// Inside a unit of work a table that a creation replaces is kept aside until the unit ends:
// removed after the commit, put back on a rollback.
void setAsideInUnit(const QString& native, const QString& table) {
    // A table already attached to the unit's connection cannot be moved away under it, so it is
    // refused as busy.
    if (!unitwork::schemaOf(unitwork::keyOf(native)).isEmpty())
        throw DbError(TableInUse, errorText(QStringLiteral("Table is busy."), table));
    // The process id and the counter make each aside name distinct, e.g. ANSWER.DB.qv1234-1.aside
    // and then -2.
    static int counter = 0;
    const QString aside = native + QStringLiteral(".qv%1-%2.aside").arg(::getpid()).arg(++counter);
    // After settling, the main file holds the table, so only that file is moved aside and the
    // leftover companion names are unlinked. The aside is recorded before the move starts.
    settle(native);
    unitwork::recordAside(native, aside, table);
    moveNoReplace(native, aside, table);
    for (const char* suffix : kFamilySuffixes)
        ::unlink(encoded(native + QLatin1String(suffix)).constData());
    // The path is free again for the unit: the table about to be made there is not the deleted
    // one.
    unitwork::unmarkDeleted(native);
}

} // namespace

// The order of steps matters. The definition is validated before any file is touched, and an
// existing live table is locked exclusively. Inside a unit the old table is set aside rather than
// removed. Only then is the family cleared and the new file made.
void createTable(const QString& table, const TableDef& definition) {
    engine::setTableContext(table);
    definition.validate();
    const QString native = nativeTablePath(table);
    unitwork::step(table);
    unitwork::refuseIfWaiting(native, table);
    TableLock lock;
    if (fileExists(native) && !unitwork::deletedInUnit(native))
        lock = lockExisting(native, OpenMode::Exclusive, table);
    if (unitwork::active()) {
        if (fileExists(native))
            setAsideInUnit(native, table);
        unitwork::recordMade(native, table);
    }
    removeFamily(native);
    QByteArray salt, hash;
    // An empty password leaves the salt and hash empty, which tableHasPassword reads as an
    // unprotected table.
    if (!definition.password.isEmpty()) {
        salt = newPasswordSalt();
        hash = passwordHash(salt, definition.password);
    }
    // The file is made first by the store itself, so that a medium that has no room for it
    // says so in its own words.
    const int fd =
        ::open(encoded(native).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        fileError(QStringLiteral("Cannot create"), errno);
    ::close(fd);
    // The definition is written in one immediate transaction. On failure the whole family is
    // removed so no half-made table stays; an error from that cleanup is swallowed so the original
    // error propagates.
    try {
        Database db = Database::create(native);
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        engine::writeDefinition(db.handle(), definition, salt, hash);
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            removeFamily(native);
        } catch (...) {
        }
        throw;
    }
}

// Outside a unit the family is removed under an exclusive lock. Inside a unit nothing is removed
// yet: the deletion is recorded and the path is marked deleted, so tableExists and requireTable
// treat the table as gone for the rest of the unit.
void deleteTable(const QString& table) {
    engine::setTableContext(table);
    const QString native = nativeTablePath(table);
    requireTable(native, table);
    unitwork::step(table);
    if (unitwork::active()) {
        // The files go when the unit has committed; until then the table is gone for the unit.
        if (unitwork::schemaOf(unitwork::keyOf(native)).isEmpty())
            lockExisting(native, OpenMode::Exclusive, table);
        unitwork::recordGone(native, table);
        unitwork::markDeleted(native);
        return;
    }
    TableLock lock = lockExisting(native, OpenMode::Exclusive, table);
    removeFamily(native);
}

// A table deleted in the current unit counts as absent even though its file remains.
bool tableExists(const QString& table) {
    const QString native = nativeTablePath(table);
    return fileExists(native) && !unitwork::deletedInUnit(native);
}

QStringList tableFamily(const QString& table) {
    return familyOf(nativeTablePath(table));
}

// Both paths are translated before anything is checked. The target must be free or deleted in this
// unit, and the source must not be attached to the unit. Inside a unit, a target file deleted
// there is set aside and the move is recorded.
void renameTable(const QString& from, const QString& to) {
    engine::setTableContext(from);
    const QString source = nativeTablePath(from);
    const QString target = nativeTablePath(to);
    requireTable(source, from);
    unitwork::step(from);
    unitwork::refuseIfWaiting(target, to);
    if (fileExists(target) && !unitwork::deletedInUnit(target))
        throw DbError(TableExists, errorText(QStringLiteral("Table already exists."), to));
    if (unitwork::active()) {
        // Moved back when the unit rolls back.
        if (!unitwork::schemaOf(unitwork::keyOf(source)).isEmpty())
            throw DbError(TableInUse, errorText(QStringLiteral("Table is busy."), from));
        if (fileExists(target))
            setAsideInUnit(target, to);
        unitwork::recordMoved(source, target, from, to);
    }
    TableLock lock = lockExisting(source, OpenMode::Exclusive, from);
    // Settling the source first means moving its main file carries all of its data.
    settle(source);
    moveNoReplace(source, target, to);
    // Whatever journal files remain belong to the moved table.
    for (const char* suffix : kFamilySuffixes) {
        const QString member = source + QLatin1String(suffix);
        if (fileExists(member))
            ::unlink(encoded(member).constData());
    }
}

// The source is opened shared and copied with the SQLite backup API into a temporary beside the
// target. The temporary is then placed without replacement; with replace true, the existing target
// family is removed just before that. The target is the error context.
void copyTable(const QString& from, const QString& to, bool replace) {
    engine::setTableContext(to);
    const QString target = nativeTablePath(to);
    unitwork::step(to);
    unitwork::refuseIfWaiting(target, to);
    engine::OpenTable src = engine::openTable(from, OpenMode::Shared);
    if (unitwork::active() && !unitwork::schemaOf(unitwork::keyOf(src.nativePath)).isEmpty())
        throw DbError(TableInUse, errorText(QStringLiteral("Table is busy."), from));
    TableLock targetLock;
    if (fileExists(target) && !unitwork::deletedInUnit(target)) {
        if (!replace)
            throw DbError(TableExists, errorText(QStringLiteral("Table already exists."), to));
        targetLock = lockExisting(target, OpenMode::Exclusive, to);
    }
    if (unitwork::active()) {
        if (fileExists(target))
            setAsideInUnit(target, to);
        unitwork::recordMade(target, to);
    }
    const QString temporary = temporaryBeside(target);
    removeFamily(temporary);
    unitwork::recordNewFile(temporary, to);
    try {
        Database out = Database::create(temporary);
        sqlite3_backup* backup =
            sqlite3_backup_init(out.handle(), "main", src.own().handle(), "main");
        if (!backup)
            engine::raise(out.handle(), sqlite3_errcode(out.handle()));
        // A step count of -1 copies every page in one pass, and SQLITE_DONE is the only success.
        // finish runs before the result is checked, on both paths.
        const int rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            engine::raise(out.handle(), rc);
        // The temporary is closed before it is placed, so no connection of the copy holds it while
        // it gets its final name.
        out.close();
        if (replace)
            removeFamily(target);
        placeNoReplace(temporary, target, to);
    } catch (...) {
        try {
            removeFamily(temporary);
        } catch (...) {
        }
        throw;
    }
}

// Reads the stored definition through a direct open of the file.
TableDef tableDefinition(const QString& table) {
    engine::setTableContext(table);
    const QString native = nativeTablePath(table);
    requireTable(native, table);
    Database db(native);
    return engine::readDefinition(db.handle());
}

bool tableHasPassword(const QString& table) {
    engine::setTableContext(table);
    const QString native = nativeTablePath(table);
    requireTable(native, table);
    Database db(native);
    QByteArray salt, hash;
    // The stored hash is empty for an unprotected table, so its emptiness alone decides the
    // answer.
    engine::readPassword(db.handle(), QStringLiteral("main"), &salt, &hash);
    return !hash.isEmpty();
}

// Inside a unit, a writable table's definition is re-read through the unit's connection, so
// indexes added earlier in the same unit count in the duplicate check.
void addIndex(const QString& table, const IndexDef& index) {
    engine::setTableContext(table);
    engine::OpenTable t = engine::openTable(table, OpenMode::Shared);
    if (unitwork::active() && !t.readOnly) {
        // The definition as the unit sees it.
        const QString schema = unitwork::attachForWrite(t.nativePath, table);
        t.def = engine::readDefinition(unitwork::handle(), schema);
    }
    IndexDef wanted = index;
    // A primary key is unique in any case, so the flag is set before the comparison with existing
    // indexes.
    if (wanted.primary)
        wanted.unique = true;
    // Two indexes share a slot when both are primary or they have the same name. Same fields, kind
    // and uniqueness make the call a no-op; any other difference is a conflicting definition. An
    // unnamed secondary index matches no slot and is added.
    for (const IndexDef& existing : t.def.indexes) {
        const bool sameSlot = (wanted.primary && existing.primary) ||
                              (!wanted.name.isEmpty() && existing.name == wanted.name);
        if (!sameSlot)
            continue;
        if (existing.primary == wanted.primary && existing.fields == wanted.fields &&
            existing.unique == wanted.unique)
            return;
        throw DbError(InvalidDefinition,
                      QStringLiteral("Table %1 already has a different index %2")
                          .arg(shownTableName(table),
                               existing.primary ? QStringLiteral("(primary)") : existing.name));
    }
    TableDef extended = t.def;
    extended.indexes << wanted;
    extended.validate();
    if (unitwork::active()) {
        // Inside a unit the index is part of the unit, like the table's records.
        if (t.readOnly)
            engine::raiseReadOnly(table, t.readOnlyReason);
        const QString schema = unitwork::attachForWrite(t.nativePath, table);
        // The unit takes over the table's lock, so the table stays held until the unit ends.
        unitwork::adoptLock(unitwork::keyOf(t.nativePath), t.lock);
        // The new index number is one past the largest rowid in qv_indexes, and 1 for a table
        // without indexes; e.g. rowids 1 and 3 give 4.
        Stmt next(unitwork::handle(),
                  QStringLiteral("SELECT coalesce(max(rowid), 0) + 1 FROM %1.qv_indexes")
                      .arg(quoteIdentifier(schema)));
        next.step();
        const int number = int(sqlite3_column_int64(next.get(), 0));
        next.reset();
        engine::createEngineIndex(unitwork::handle(), extended, wanted, number, schema,
                                  unitwork::writeSchema);
        return;
    }
    sqlite3* db = t.own().handle();
    // Outside a unit, numbering and creating the index share one immediate transaction. Any
    // failure rolls it back and rethrows.
    t.db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        Stmt next(db, QStringLiteral("SELECT coalesce(max(rowid), 0) + 1 FROM qv_indexes"));
        next.step();
        const int number = int(sqlite3_column_int64(next.get(), 0));
        next.reset();
        engine::createEngineIndex(db, extended, wanted, number);
        t.db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void deleteIndex(const QString& table, const QString& indexName) {
    engine::setTableContext(table);
    engine::OpenTable t = engine::openTable(table, OpenMode::Shared);
    QString unitSchema;
    if (unitwork::active())
        unitSchema = unitwork::attachForWrite(t.nativePath, table);
    // The table's own handle is used only outside a unit. Inside one, every statement goes through
    // the unit's connection and its attached schema.
    sqlite3* db = unitSchema.isEmpty() ? t.own().handle() : nullptr;
    Stmt find(
        unitSchema.isEmpty() ? db : unitwork::handle(),
        QStringLiteral("SELECT engine_name FROM %1.qv_indexes WHERE name = ? AND "
                       "is_primary = 0")
            .arg(quoteIdentifier(unitSchema.isEmpty() ? QStringLiteral("main") : unitSchema)));
    find.bind(1, indexName);
    // An unknown name returns without error. So does the primary key's entry, since is_primary = 0
    // leaves it out of the search.
    if (!find.step())
        return;
    const QString engineName = engine::columnStored(find.get(), 0).toString();
    find.reset();
    if (!unitSchema.isEmpty()) {
        unitwork::adoptLock(unitwork::keyOf(t.nativePath), t.lock);
        const QString prefix = quoteIdentifier(unitSchema) + QLatin1Char('.');
        // Inside a unit, dropping the engine index and deleting its catalogue row are both writes
        // of the unit, made through writeSchema.
        unitwork::writeSchema(
            QStringLiteral("DROP INDEX %1%2").arg(prefix, quoteIdentifier(engineName)), {});
        unitwork::writeSchema(
            QStringLiteral("DELETE FROM %1qv_indexes WHERE engine_name = ?").arg(prefix),
            {engineName});
        return;
    }
    t.db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        Stmt(db, QStringLiteral("DROP INDEX %1").arg(quoteIdentifier(engineName))).run();
        Stmt remove(db, QStringLiteral("DELETE FROM qv_indexes WHERE engine_name = ?"));
        remove.bind(1, engineName);
        remove.run();
        t.db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void emptyTable(const QString& table) {
    engine::setTableContext(table);
    unitwork::step(table);
    engine::OpenTable t = engine::openTable(table, OpenMode::Shared);
    if (t.readOnly)
        engine::raiseReadOnly(table, t.readOnlyReason);
    // A table that holds no record is left as it is: emptying it writes nothing that could fail.
    const auto holdsRecords = [](sqlite3* db, const QString& records) {
        Stmt any(db, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(records));
        return any.step();
    };
    // Inside a unit the deletion is a write of the unit against the attached schema, made under
    // the lock the unit takes over.
    if (unitwork::active()) {
        const QString schema = unitwork::attachForWrite(t.nativePath, table);
        unitwork::adoptLock(unitwork::keyOf(t.nativePath), t.lock);
        if (holdsRecords(unitwork::handle(), engine::records(schema)))
            unitwork::write(QStringLiteral("DELETE FROM %1").arg(engine::records(schema)), {});
        return;
    }
    if (holdsRecords(t.own().handle(), engine::records()))
        Stmt(t.own().handle(), QStringLiteral("DELETE FROM %1").arg(engine::records())).run();
}

// VACUUM rewrites the whole file, so it is refused in a unit. The table is locked shared, and a
// read-only file is refused before any work starts.
void compactTable(const QString& table) {
    engine::setTableContext(table);
    if (unitwork::active())
        throw DbError(GeneralError, QStringLiteral("A table cannot be compacted in a unit"));
    const QString native = nativeTablePath(table);
    requireTable(native, table);
    TableLock lock = lockExisting(native, OpenMode::Shared, table);
    Database db(native);
    if (db.readOnly())
        engine::raiseReadOnly(table, db.readOnlyReason());
    // A damaged table is refused here as everywhere else, before the engine copies it.
    engine::readDefinition(db.handle());
    db.exec(QStringLiteral("VACUUM"));
}

} // namespace qv::db
