/*
 * Keeps one process-wide error handler in a function-local static and passes each reported error
 * to it, or writes a warning log line when none is installed.
 */
#include "platform/data/errors.h"

#include "platform/db/dberror.h"

#include <QDebug>

namespace qv::data {

namespace {
ErrorReporter& installed() {
    static ErrorReporter reporter;
    return reporter;
}
} // namespace

void setErrorReporter(ErrorReporter reporter) {
    installed() = std::move(reporter);
}

void reportError(const std::exception& error) {
    if (installed()) {
        installed()(error);
        return;
    }
    // Store errors are logged with their code and text, and any other exception with its what()
    // message.
    if (auto* db = dynamic_cast<const db::DbError*>(&error))
        qWarning().noquote() << "table store error" << db->code() << db->text();
    else
        qWarning().noquote() << error.what();
}

} // namespace qv::data
