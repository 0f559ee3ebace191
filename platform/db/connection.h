#pragma once

#include "cursor.h"
#include "fielddefs.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace qv::db {

// Quotes a table, field or index name for SQL: the name in double quotes, inner double quotes
// doubled. Throws InvalidName for an empty name or one holding a NUL character. Every name
// reaches the engine through this function or as a bound value.
QString quoteIdentifier(const QString& name);

// Inside each table file the records are in this table; the store's own metadata lives in
// tables whose names begin with "qv_".
QString recordTableName();

class Connection;

// A prepared statement of a Connection. Values are bound by position (1-based) as the store
// stores them: QDate, QTime and QDateTime as ISO text, bool as 0 or 1, QByteArray as a blob.
class Statement {
public:
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    void bind(int position, const QVariant& value);
    void bindAll(const QVariantList& values); // positions 1..n
    bool step();                              // true while a row is available
    int columnCount() const;
    QString columnName(int column) const;
    // The column as stored: NULL as QVariant(), integers as qint64, reals as double, text as
    // QString, blobs as QByteArray.
    QVariant column(int column) const;
    // The column converted to the given field type, as a Cursor gives it.
    QVariant column(int column, FieldType type) const;
    void reset(); // ready to run again; bindings stay
    sqlite3_stmt* handle() const;

private:
    friend class Connection;
    explicit Statement(sqlite3_stmt* statement);
    sqlite3_stmt* stmt_;
};

// One engine connection with table files attached under schema names, for work that spans
// several tables in one statement or one transaction (the query-by-example interpreter, moves
// of records between tables). Attaching a table honours its lock and password like a Cursor.
class Connection {
public:
    Connection();
    ~Connection(); // rolls back an open transaction, detaches everything
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Attaches the table's file and returns its schema name (generated: "t1", "t2", ...).
    // Its records are then <schema>."records" (see recordTableName()).
    QString attach(const QString& table, OpenMode mode = OpenMode::Shared);
    void detach(const QString& schema);
    TableDef definition(const QString& schema) const;
    QString qualifiedRecordTable(const QString& schema) const; // "t1"."records"

    Statement prepare(const QString& sql);
    // Runs a statement to its end; returns the number of rows changed.
    int execute(const QString& sql, const QVariantList& values = {});

    // A transaction across every attached table; posts inside are durable at commit.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    sqlite3* handle() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Runs fn inside a transaction of the connection: commits when it returns, rolls back when it
// throws (and rethrows).
template <typename Fn> void inTransaction(Connection& connection, Fn&& fn) {
    connection.begin();
    try {
        fn();
    } catch (...) {
        connection.rollback();
        throw;
    }
    connection.commit();
}

} // namespace qv::db
