#pragma once

#include "platform/db/cursor.h"
#include "platform/db/fielddefs.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <sqlite3.h>

// The store's own plumbing over the engine: opening table files, the metadata inside them,
// value conversion, error mapping and the advisory table locks. Not part of the interface.
namespace qv::db::engine {

// Texts of the store's errors that more than one place raises.
inline QString notEditingText() {
    return QStringLiteral("Table %1 is not in edit or insert mode");
}

inline QString accessDeniedText() {
    return QStringLiteral("Access to the table is denied.");
}

inline QString tableUnreadableText() {
    return QStringLiteral("The table cannot be read or written.");
}

// How long a connection waits for another opener's lock on a table file before the operation
// fails as "Table is busy.": long enough for another user's command, or a unit's commit with
// its syncs on a slow medium, to finish; short enough that a table held for good is reported
// instead of hanging the window that asked.
inline constexpr int kBusyWaitMs = 10000;
// How long the units' bookkeeping waits when it only looks into a file that another opener may
// hold (the commit mark of a unit's main file, a journal's table at recovery): a file held
// longer is left for a later look, so that a start is never held up by another user's work.
inline constexpr int kLookBusyWaitMs = 2000;

// The table that the store is working on in this thread, as its caller named it; errors name it.
void setTableContext(const QString& table);
const QString& tableContext();

// Raises DbError for an engine result code: a message of the store's own for the kind of
// failure, naming the table of the context. The engine's text stays out of it.
[[noreturn]] void raise(sqlite3* db, int rc);
// The same from the engine's extended result code and the system's error number of the failed
// call (0 when none).
[[noreturn]] void raiseCode(int extended, int systemError);
inline void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        raise(db, rc);
}

// An engine connection owned by one cursor or table operation.
class Database {
public:
    Database() = default;
    // Opens the table file (which must exist) for reading and writing, or read-only when the
    // medium refuses writing or has no room for it.
    explicit Database(const QString& nativePath);
    ~Database();
    Database(Database&& other) noexcept
        : db_(other.db_), readOnly_(other.readOnly_), readOnlyReason_(other.readOnlyReason_) {
        other.db_ = nullptr;
    }
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates a new, empty file (an existing one is an error).
    static Database create(const QString& nativePath);

    sqlite3* handle() const { return db_; }
    bool readOnly() const { return readOnly_; }
    // Why a table opened read-only could not be opened for writing: ENOSPC or EDQUOT when the
    // medium had no room, EIO when it failed, 0 when it refuses writing (or the table is not
    // read-only).
    int readOnlyReason() const { return readOnlyReason_; }
    void exec(const QString& sql);
    void close();

private:
    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    int readOnlyReason_ = 0;
};

// Refuses a change to a table opened read-only, naming why it is: a full disk as such, a medium
// that failed as a table that cannot be read or written.
[[noreturn]] void raiseReadOnly(const QString& table, int reason);

// How a table file is kept on any connection that opens or attaches it (schema "main" or the
// attached schema's name): a rollback journal, a full sync of every commit, and a deleted
// record's bytes zeroed only where its page is written anyway. Zeroing every page that a deleted
// picture leaves would journal and write each such page twice over: moving a stored picture
// between albums wrote three times its size. The space stays the table's, for its next records
// or the next pack. A file on a medium that cannot be written keeps its journal setting.
void configureTableFile(sqlite3* db, const QString& schema, bool readOnly = false);

// Prepared statements that finalize themselves.
class Stmt {
public:
    Stmt() = default;
    Stmt(sqlite3* db, const QString& sql);
    ~Stmt();
    Stmt(Stmt&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }
    Stmt& operator=(Stmt&& other) noexcept;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    void bind(int position, const QVariant& stored);
    // Binds the values from the position on; returns the next free position.
    int bindAll(const QVariantList& values, int first = 1);
    bool step(); // true on a row
    void reset();
    void run() {
        step();
        reset();
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Steps a statement: true on a row, false when done; raises the engine's error otherwise.
bool stepStatement(sqlite3_stmt* stmt);

void bindStored(sqlite3* db, sqlite3_stmt* stmt, int position, const QVariant& stored);
// A column as stored: QVariant(), qint64, double, QString or QByteArray.
QVariant columnStored(sqlite3_stmt* stmt, int column);

// Converts a caller's value to the stored form of the field: QVariant() for blank, qint64 for
// I, S and L, double for N and $, QString for A, M, D, T and @, QByteArray for G and B.
// checkSize: whether text longer than an A field is refused (key values for searches may not).
QVariant toStored(const FieldDef& field, const QVariant& value, bool checkSize = true);
// The stored form back to the type that callers see.
QVariant fromStored(const FieldDef& field, const QVariant& stored);

// The metadata inside a table file. schema is "main" or an attached schema's name.
void writeDefinition(sqlite3* db, const TableDef& def, const QByteArray& salt,
                     const QByteArray& hash);
TableDef readDefinition(sqlite3* db, const QString& schema = QStringLiteral("main"));
// The stored password salt and hash; both empty when the table is not protected.
void readPassword(sqlite3* db, const QString& schema, QByteArray* salt, QByteArray* hash);
// Throws PasswordRequired when the table is protected and no registered password fits.
void checkPassword(sqlite3* db, const QString& schema, const QString& table);
// Creates the engine index that serves an index definition. run executes each statement with
// its values (by default on db); schema qualifies the index and the metadata.
using RunStatement = std::function<void(const QString& sql, const QVariantList& values)>;
void createEngineIndex(sqlite3* db, const TableDef& def, const IndexDef& index, int number,
                       const QString& schema = QStringLiteral("main"), RunStatement run = {});
QString columnDecl(const FieldDef& field);

// The engine name of the table's records, quoted and qualified by schema.
QString records(const QString& schema = QStringLiteral("main"));

// An advisory lock on a table file, honoured by every opener in any process: shared locks
// exclude an exclusive one and the other way round. Another opener in the same process counts
// like another process.
class TableLock {
public:
    TableLock() = default;
    ~TableLock() { release(); }
    TableLock(TableLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TableLock& operator=(TableLock&& other) noexcept;
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // Throws TableInUse when the lock conflicts, TableNotFound when there is no file.
    void acquire(const QString& nativePath, OpenMode mode, const QString& table);
    void release();
    bool held() const { return fd_ >= 0; }
    // Lets go of the descriptor without unlocking: a forked child leaves its parent's lock.
    void abandon();

private:
    int fd_ = -1;
};

// Closing any descriptor of a file drops the engine's own locks on it held by this process, so
// a lock descriptor of a file that an engine transaction of the process holds is closed only
// when that transaction has ended. Transactions of a cursor's or Connection's own connection
// delay every such close until they end; the unit of work names the files it holds.
void transactionStarted();
void transactionEnded();
// A file's identity: its device and inode.
using FileId = QPair<quint64, quint64>;
// Registers the file as one the unit holds; returns its identity ({0, 0} when it is not there).
FileId unitFileHeld(const QString& nativePath);
// Registers again a file that the unit held before (an attachment kept from one unit to the
// next).
void unitFileHeldAgain(const FileId& id);
void unitFilesReleased();

// Opens the table file after the checks every opener makes (it exists, lock, password). Inside
// a unit of work, a table the unit has attached (and locked) is read through the unit's
// connection: then neither a lock nor a connection of its own is taken (unitSchema names the
// table's schema), and own() takes them when the unit has ended.
struct OpenTable {
    QString table;
    QString nativePath;
    OpenMode mode = OpenMode::Shared;
    TableLock lock;
    Database db;
    TableDef def;
    QString unitSchema;
    bool readOnly = false;
    int readOnlyReason = 0; // see Database::readOnlyReason()
    // The table's own lock and connection, taken now if the unit lent them so far.
    Database& own();
};
OpenTable openTable(const QString& table, OpenMode mode);

} // namespace qv::db::engine
