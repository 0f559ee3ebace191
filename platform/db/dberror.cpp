/*
 * Builds the store's exception, which keeps a UTF-8 copy of its text for what(), and the error
 * text users read, which names the table.
 */
#include "platform/db/dberror.h"
#include "platform/db/session.h"

namespace qv::db {

DbError::DbError(int code, QString text)
    : code_(code), text_(std::move(text)), utf8_(text_.toUtf8()) {}

QString errorText(const QString& message, const QString& table) {
    return table.isEmpty() ? message
                           : message + QStringLiteral("\nTable: ") + shownTableName(table);
}

} // namespace qv::db
