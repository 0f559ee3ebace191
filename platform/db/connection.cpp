/*
 * Wraps an SQLite connection that attaches table files under generated schema names, together with
 * the statements prepared on it. A Connection made while a unit of work is active joins that unit:
 * it borrows the unit's handle, attaches through the unit, and runs its transaction as a nested
 * UnitOfWork. Otherwise it opens its own in-memory connection, locks and attaches each file
 * itself, and uses BEGIN IMMEDIATE. Statement::step sends writes made on the unit's handle through
 * the unit's hooks. requireUnit stops a joined connection from being used once the unit it was
 * made in is no longer active.
 */
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/engine.h"
#include "platform/db/session.h"
#include "platform/db/unit.h"
#include "platform/db/unitinternal.h"

#include <map>

namespace qv::db {

// An empty name or one holding a NUL is refused before quoting. Inner quotes are doubled, so a"b
// becomes "a""b".
QString quoteIdentifier(const QString& name) {
    if (name.isEmpty() || name.contains(QChar(0)))
        throw DbError(InvalidName, QStringLiteral("Invalid name: \"%1\"").arg(name));
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString recordTableName() {
    return QStringLiteral("records");
}

// ---- Statement ------------------------------------------------------------------------------

Statement::Statement(sqlite3_stmt* statement) : stmt_(statement) {}
// The source is left with a null handle, so its destructor finalizes nothing.
Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}
Statement& Statement::operator=(Statement&& other) noexcept {
    // Swapping hands this statement's old handle to the source, whose destructor finalizes it.
    std::swap(stmt_, other.stmt_);
    return *this;
}
// SQLite's finalize of a null handle, as a moved-from statement holds, does nothing.
Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::bind(int position, const QVariant& value) {
    engine::bindStored(sqlite3_db_handle(stmt_), stmt_, position, value);
}

void Statement::bindAll(const QVariantList& values) {
    // Positions are 1-based: values[0] binds to ?1.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool Statement::step() {
    // A write on the unit of work's connection is part of the unit and is recorded by it.
    if (unitwork::active() && sqlite3_db_handle(stmt_) == unitwork::handle() &&
        !sqlite3_stmt_readonly(stmt_)) {
        // beforeWrite runs only on the first step of a statement that is not already running.
        // afterWrite runs once step reports no further row, when the write has run to its end.
        // Read-only statements and statements on other handles take the plain path below.
        if (!sqlite3_stmt_busy(stmt_))
            unitwork::beforeWrite();
        const bool row = engine::stepStatement(stmt_);
        if (!row)
            unitwork::afterWrite(stmt_);
        return row;
    }
    return engine::stepStatement(stmt_);
}

int Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

QString Statement::columnName(int column) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

QVariant Statement::column(int column) const {
    return engine::columnStored(stmt_, column);
}

QVariant Statement::column(int column, FieldType type) const {
    // Only the type of this FieldDef is set; the conversion gets the other members at their
    // defaults.
    FieldDef field;
    field.type = type;
    return engine::fromStored(field, engine::columnStored(stmt_, column));
}

void Statement::reset() {
    sqlite3_reset(stmt_);
}

sqlite3_stmt* Statement::handle() const {
    return stmt_;
}

// ---- Connection -----------------------------------------------------------------------------

struct Attached {
    // The table name as the caller gave it.
    QString table;
    // Acquired only when the connection attaches the file itself; a joined connection leaves it
    // unacquired.
    engine::TableLock lock;
    // Read once at attach time and returned by definition().
    TableDef def;
};

struct Connection::Impl {
    sqlite3* db = nullptr;
    // Keyed by schema name.
    std::map<QString, Attached> attached;
    // Only ever incremented, so schema names are not reused within one connection.
    int counter = 0;
    bool transaction = false;
    // Made inside a unit of work: the connection is the unit's, and its transaction a unit
    // within it.
    bool joined = false;
    // The unit's generation and unit number when the connection was made; requireUnit compares
    // them with the active unit's.
    quint64 generation = 0;
    quint64 madeInUnit = 0;
    std::unique_ptr<UnitOfWork> unit;

    // An own connection always passes. A joined one throws when no unit is active, or when the
    // active unit has another generation or number than the one it was made in.
    void requireUnit() const {
        if (joined && (!unitwork::active() || unitwork::generation() != generation ||
                       unitwork::unitNumber() != madeInUnit))
            throw DbError(GeneralError, QStringLiteral("The command's unit of work has ended"));
    }
};

Connection::Connection() : d(new Impl) {
    // A joined connection opens nothing: it borrows the unit's handle, and its destructor leaves
    // that handle open.
    if (UnitOfWork::active()) {
        d->joined = true;
        d->db = unitwork::handle();
        d->generation = unitwork::generation();
        d->madeInUnit = unitwork::unitNumber();
        return;
    }
    // The main database is an empty in-memory one; tables come in only by ATTACH.
    const int rc = sqlite3_open_v2(":memory:", &d->db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed
        // before throwing.
        sqlite3_close(d->db);
        d->db = nullptr;
        throw DbError(EngineError, QStringLiteral("Cannot start a database connection"));
    }
    sqlite3_busy_timeout(d->db, engine::kBusyWaitMs);
    // Extended result codes let engine::raise tell apart the finer failure reasons.
    sqlite3_extended_result_codes(d->db, 1);
}

Connection::~Connection() {
    if (d->joined) {
        // Only the nested unit, if there is one, is released; the borrowed handle and the unit's
        // attachments stay.
        d->unit.reset();
        return;
    }
    if (d->transaction) {
        sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
        engine::transactionEnded();
    }
    sqlite3_close_v2(d->db);
    d->attached.clear(); // the locks go after the engine has let go of the files
}

QString Connection::attach(const QString& table, OpenMode mode) {
    unitwork::step(table);
    engine::setTableContext(table);
    if (d->joined) {
        d->requireUnit();
        // The unit attaches the file and chooses the schema name; no lock is taken on this
        // connection.
        const QString schema = unitwork::attachLocked(nativeTablePath(table), table, mode);
        Attached entry;
        entry.table = table;
        entry.def = engine::readDefinition(d->db, schema);
        engine::checkPassword(d->db, schema, table);
        d->attached.emplace(schema, std::move(entry));
        return schema;
    }
    // SQLite refuses ATTACH inside a transaction, and this check gives a clear error first.
    if (d->transaction)
        throw DbError(GeneralError, QStringLiteral("Cannot attach a table inside a transaction"));
    Attached entry;
    entry.table = table;
    const QString native = nativeTablePath(table);
    // The lock is taken before the file is attached, so a lock failure leaves nothing attached.
    entry.lock.acquire(native, mode, table);
    // Incremented before use, so the first schema is t1.
    const QString schema = QStringLiteral("t%1").arg(++d->counter);
    engine::Stmt attachStmt(d->db,
                            QStringLiteral("ATTACH DATABASE ? AS %1").arg(quoteIdentifier(schema)));
    // The file path is bound as a value and not spliced into the SQL.
    attachStmt.bind(1, native);
    attachStmt.run();
    // If reading the definition, checking the password or configuring the file fails, the file is
    // detached again before the error goes on, so no half-set-up table stays attached.
    try {
        entry.def = engine::readDefinition(d->db, schema);
        engine::checkPassword(d->db, schema, table);
        engine::configureTableFile(d->db, schema);
    } catch (...) {
        engine::Stmt detachStmt(d->db,
                                QStringLiteral("DETACH DATABASE %1").arg(quoteIdentifier(schema)));
        detachStmt.run();
        throw;
    }
    d->attached.emplace(schema, std::move(entry));
    return schema;
}

void Connection::detach(const QString& schema) {
    auto it = d->attached.find(schema);
    // An unknown schema is ignored.
    if (it == d->attached.end())
        return;
    if (d->joined) {
        d->attached.erase(it); // the unit keeps its tables to its end
        return;
    }
    engine::Stmt(d->db, QStringLiteral("DETACH DATABASE %1").arg(quoteIdentifier(schema))).run();
    d->attached.erase(it);
}

TableDef Connection::definition(const QString& schema) const {
    auto it = d->attached.find(schema);
    if (it == d->attached.end())
        throw DbError(TableNotFound, QStringLiteral("No attached table %1").arg(schema));
    return it->second.def;
}

QString Connection::qualifiedRecordTable(const QString& schema) const {
    return engine::records(schema);
}

Statement Connection::prepare(const QString& sql) {
    d->requireUnit();
    engine::setTableContext(QString()); // a statement over several tables names none
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement in sql is prepared; the tail pointer is not asked for.
    const int rc = sqlite3_prepare_v2(d->db, text.constData(), int(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        engine::raise(d->db, rc);
    return Statement(stmt);
}

int Connection::execute(const QString& sql, const QVariantList& values) {
    Statement stmt = prepare(sql);
    stmt.bindAll(values);
    // Any rows produced are discarded. sqlite3_changes counts the rows changed by the most recent
    // INSERT, UPDATE or DELETE on the handle.
    while (stmt.step()) {
    }
    return sqlite3_changes(d->db);
}

void Connection::begin() {
    // Transactions do not nest on one connection, whether own or joined.
    if (d->transaction)
        throw DbError(GeneralError, QStringLiteral("A transaction is already open"));
    if (d->joined) {
        d->requireUnit();
        // A joined connection's transaction is a nested UnitOfWork; commit and rollback act on it.
        d->unit = std::make_unique<UnitOfWork>();
        d->transaction = true;
        return;
    }
    // transactionStarted is paired with transactionEnded on every path: here when BEGIN fails,
    // otherwise at commit or rollback.
    engine::transactionStarted();
    // IMMEDIATE takes the write lock on every attached file at once, so a busy file fails here and
    // not at the first write.
    const int rc = sqlite3_exec(d->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        engine::transactionEnded();
        engine::raise(d->db, rc);
    }
    d->transaction = true;
}

void Connection::commit() {
    // Committing with no open transaction does nothing.
    if (!d->transaction)
        return;
    if (d->joined) {
        unitwork::step(QString());
        d->unit->commit();
        d->unit.reset();
        d->transaction = false;
        return;
    }
    // A failed COMMIT is raised before the flag is cleared, so the transaction still counts as
    // open for rollback or the destructor.
    const int rc = sqlite3_exec(d->db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        engine::raise(d->db, rc);
    d->transaction = false;
    engine::transactionEnded();
}

void Connection::rollback() {
    if (!d->transaction)
        return;
    if (d->joined) {
        // Releasing the nested unit without commit drops its work.
        d->unit.reset();
        d->transaction = false;
        return;
    }
    // The ROLLBACK result is not checked; the transaction is marked closed whatever it returns.
    sqlite3_exec(d->db, "ROLLBACK", nullptr, nullptr, nullptr);
    d->transaction = false;
    engine::transactionEnded();
}

bool Connection::inTransaction() const {
    return d->transaction;
}

sqlite3* Connection::handle() const {
    return d->db;
}

} // namespace qv::db
