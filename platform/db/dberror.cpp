#include "platform/db/dberror.h"

namespace qv::db {

DbError::DbError(int code, QString text)
    : code_(code), text_(std::move(text)), utf8_(text_.toUtf8()) {}

} // namespace qv::db
