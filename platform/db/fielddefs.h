#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::db {

// Field types in the catalogue's notation: A8, I, S, N, $, D, T, @, L, M10, G1, B1.
enum class FieldType : char {
    Alpha = 'A',     // text of at most size characters; QString
    Long = 'I',      // 32-bit signed; int
    Short = 'S',     // 16-bit signed; int
    Number = 'N',    // double
    Money = '$',     // double
    Date = 'D',      // QDate, stored as ISO text yyyy-MM-dd
    Time = 'T',      // QTime, stored as HH:mm:ss.zzz
    Timestamp = '@', // QDateTime (local time), stored as yyyy-MM-ddTHH:mm:ss.zzz
    Logical = 'L',   // bool
    Memo = 'M',      // QString of any length
    Graphic = 'G',   // QByteArray
    Binary = 'B',    // QByteArray
};

bool isBlobType(FieldType type);

struct FieldDef {
    QString name;
    FieldType type = FieldType::Alpha;
    int size = 0; // A: maximum characters; M/G/B: bytes kept in the record (kept, not enforced)
    bool required = false;

    // "A8", "I", "M10"; the code and size as the catalogue writes them.
    QString notation() const;
    // Parses a name and a notation ("Album ID", "A8"); throws DbError(InvalidDefinition).
    static FieldDef fromNotation(const QString& name, const QString& notation);

    bool operator==(const FieldDef&) const = default;
};

struct IndexDef {
    QString name;       // empty for an unnamed primary key
    QStringList fields; // in key order
    bool primary = false;
    bool unique = false; // a primary key is always unique

    // Fields joined with ";" as the catalogue names an index's fields.
    QString fieldList() const { return fields.join(QLatin1Char(';')); }
    // Splits "Album ID;Position;Picture Number".
    static QStringList splitFields(const QString& list);

    bool operator==(const IndexDef&) const = default;
};

struct TableDef {
    QList<FieldDef> fields;
    QList<IndexDef> indexes; // at most one primary; secondary ones are named
    // Set only when creating a protected table; never read back from a table.
    QString password;

    int fieldIndex(const QString& name) const; // -1 when absent (exact, case-sensitive)
    const FieldDef* field(const QString& name) const;
    const IndexDef* primaryIndex() const;             // nullptr when the table has no key
    const IndexDef* index(const QString& name) const; // by name; "" finds the primary
    // Throws DbError(InvalidDefinition) when names are empty or repeated, an index names
    // a missing field, there are two primary keys, or a size is out of range.
    void validate() const;
};

// Convenience builders used by the catalogue code.
FieldDef field(const QString& name, const QString& notation);
IndexDef primaryKey(const QString& fieldList, const QString& name = {});
IndexDef secondaryIndex(const QString& name, const QString& fieldList, bool unique = false);

} // namespace qv::db
