#pragma once
// Runs a query-by-example text over the tables of the store.
//
// The interpreter understands the texts the catalogue's selection stages build: one row per
// table, example elements ("_AID") joining rows, "Check" (each distinct combination of the
// checked fields once, with the source fields' types), "INSERT" as the row keyword, "blank",
// "not blank", ">=" and "<=" with a value, conditions joined by commas (all must hold), "or",
// "not", "True", and .."text".. as "the field contains the text" (letter case ignored; the
// text between the first .." and the last ".. is taken whole, quotes, bars and dots included).
// Keywords may be written in any case. Comparison values are read in the field's type: dates as
// yyyy-MM-dd or in the locale's short form. Every value reaches the engine as a bound parameter,
// and table and field names only as the store's own identifiers, so no text in a query can
// change what it does. Anything else is refused with QueryTextError.

#include "platform/db/qbe/qbetext.h"

#include <QString>
#include <QStringList>

namespace qv::db::qbe {

struct QueryOutcome {
    bool inserted = false; // the query inserted rows instead of writing an answer
    qint64 rows = 0;       // rows in the answer, or rows inserted
};

// Runs the query. A query that checks fields writes its answer to answerTable (a table name as
// the store takes it), replacing any table there, also when that table is one of the query's
// own inputs. A query with an INSERT row adds to that existing table the distinct combinations
// its example elements take (rows whose key is already present are left out) and does not
// touch answerTable. Errors are DbError: QueryTextError for a text outside the forms above,
// the store's own codes for tables and fields that are missing or in use.
QueryOutcome runQuery(const QStringList& lines, const QString& answerTable);

// The same for a text already parsed.
QueryOutcome runQuery(const ParsedQuery& query, const QString& answerTable);

} // namespace qv::db::qbe
