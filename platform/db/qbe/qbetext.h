#pragma once
// The query-by-example text: a list of lines that names, for each table of the query, the
// fields and the example written under each. This header holds the parsed form and the parser;
// it knows nothing of table files.
//
// A text is "Query", blank lines, blocks, "EndQuery". A block is the line
// "<table>|<field>|", the line "<row keyword>  |<example>|" and blank lines. Every block that
// names the same table describes the same row of that table.

#include "platform/db/dberror.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qv::db::qbe {

// The error code of a query text that the interpreter does not understand or will not run.
inline constexpr int QueryRefused = 10050;

class QueryTextError : public DbError {
public:
    explicit QueryTextError(const QString& message) : DbError(QueryRefused, message) {}
};

enum class Test {
    Blank,    // the field is empty
    True,     // a logical field that holds True
    AtLeast,  // >= value
    AtMost,   // <= value
    Contains, // ..text.. : the field contains the text
};

struct Atom {
    Test test = Test::Blank;
    bool negated = false; // "not" in front
    QString value;        // the literal of AtLeast, AtMost and Contains
};

// Atoms joined by "or".
struct Alternatives {
    QList<Atom> atoms;
};

// What is written under one field of a row.
struct FieldExample {
    QString field;
    bool check = false;             // "Check": the field goes into the answer
    QString element;                // an example element such as "_AID", or empty
    QList<Alternatives> conditions; // joined by commas: every one must hold
};

struct QueryRow {
    QString table; // as written in the text: a full path or ":ALIAS:NAME.DB"
    bool insert = false;
    QList<FieldExample> fields;
};

struct ParsedQuery {
    QList<QueryRow> rows;
    bool isInsert() const;
};

// Parses the lines of a query text. Throws QueryTextError for anything outside the forms the
// interpreter runs: the message says which line and why.
ParsedQuery parseQueryText(const QStringList& lines);

// Parses what is written under one field (the example between the bars).
FieldExample parseExample(const QString& field, const QString& example);

} // namespace qv::db::qbe
