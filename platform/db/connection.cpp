#include "platform/db/connection.h"
#include "platform/db/dberror.h"

namespace qv::db {

[[noreturn]] static void notYet() {
    throw DbError(GeneralError, QStringLiteral("Not available"));
}

QString quoteIdentifier(const QString& name) {
    if (name.isEmpty() || name.contains(QChar(0)))
        throw DbError(InvalidName, QStringLiteral("Invalid name"));
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString recordTableName() {
    return QStringLiteral("records");
}

Statement::Statement(sqlite3_stmt* statement) : stmt_(statement) {}
Statement::Statement(Statement&& other) noexcept : stmt_(other.stmt_) {
    other.stmt_ = nullptr;
}
Statement& Statement::operator=(Statement&& other) noexcept {
    std::swap(stmt_, other.stmt_);
    return *this;
}
Statement::~Statement() = default;
void Statement::bind(int, const QVariant&) {
    notYet();
}
void Statement::bindAll(const QVariantList&) {
    notYet();
}
bool Statement::step() {
    notYet();
}
int Statement::columnCount() const {
    notYet();
}
QString Statement::columnName(int) const {
    notYet();
}
QVariant Statement::column(int) const {
    notYet();
}
QVariant Statement::column(int, FieldType) const {
    notYet();
}
void Statement::reset() {
    notYet();
}
sqlite3_stmt* Statement::handle() const {
    return stmt_;
}

struct Connection::Impl {};
Connection::Connection() : d(new Impl) {}
Connection::~Connection() = default;
QString Connection::attach(const QString&, OpenMode) {
    notYet();
}
void Connection::detach(const QString&) {
    notYet();
}
TableDef Connection::definition(const QString&) const {
    notYet();
}
QString Connection::qualifiedRecordTable(const QString&) const {
    notYet();
}
Statement Connection::prepare(const QString&) {
    notYet();
}
int Connection::execute(const QString&, const QVariantList&) {
    notYet();
}
void Connection::begin() {
    notYet();
}
void Connection::commit() {
    notYet();
}
void Connection::rollback() {
    notYet();
}
bool Connection::inTransaction() const {
    return false;
}
sqlite3* Connection::handle() const {
    return nullptr;
}

} // namespace qv::db
