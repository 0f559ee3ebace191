#pragma once

#include "platform/db/fielddefs.h"

#include <QString>
#include <QVariantList>

namespace qv::db::engine {

// A filter text turned into a condition: SQL with "?" placeholders and the values to bind to
// them in order. Field names are checked against the table and quoted; values never enter the
// SQL text.
struct CompiledFilter {
    QString sql;
    QVariantList values;
};

// Throws DbError(InvalidFilter) for any text outside the understood forms.
CompiledFilter compileFilter(const QString& text, const TableDef& def);

} // namespace qv::db::engine
