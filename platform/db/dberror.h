#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace qv::db {

// Error codes of the table store. KeyViolation keeps the value the catalogue code tests for;
// the others are the store's own.
enum ErrorCode : int {
    GeneralError = 1,
    KeyViolation = 9729,       // a unique key (primary or secondary) already holds the values
    TableNotFound = 8710,      // no table at the path
    TableInUse = 10243,        // held exclusively by another opener, or opened where exclusive
                               // access was asked for
    TableExists = 13060,       // a rename or copy would replace an existing table
    PasswordRequired = 10015,  // a protected table and no matching password registered
    InvalidFilter = 10049,     // a filter text outside the forms the store understands
    FieldNotFound = 9988,      // no field of that name
    IndexNotFound = 10022,     // no index of that name
    ValueTooLong = 9986,       // text longer than its field's size
    InvalidValue = 9985,       // a value that its field's type cannot hold
    InvalidDefinition = 10025, // field or index definitions that cannot make a table
    NotEditing = 10244,        // post or field assignment outside edit or insert state
    NoCurrentRecord = 8705,    // an empty table or range, or the record has gone
    AliasNotFound = 10009,     // ":NAME:" with no alias NAME in the session
    InvalidName = 10016,       // a table, field or index name the store cannot use
    ReadOnly = 10253,          // writing to a table on read-only media
    FileError = 11010,         // the file system refused (create, delete, rename, copy)
    EngineError = 12000,       // anything else reported by the database engine
};

// The exception that every operation of the table store raises. code() is one of ErrorCode,
// text() a message naming what failed (never a password).
class DbError : public std::exception {
public:
    DbError(int code, QString text);
    int code() const noexcept { return code_; }
    const QString& text() const noexcept { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    int code_;
    QString text_;
    QByteArray utf8_;
};

// The text of a store error as the user reads it: the message, and on a line of its own the
// table by its drive path (shownTableName in session.h: never an alias where the drive map can
// name its folder, never a path of this machine), never the engine's own words. No table line
// when the table is not known.
QString errorText(const QString& message, const QString& table);

} // namespace qv::db
