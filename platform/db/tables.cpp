#include "platform/db/tables.h"
#include "platform/db/dberror.h"

namespace qv::db {

[[noreturn]] static void notYet() {
    throw DbError(GeneralError, QStringLiteral("Not available"));
}

void createTable(const QString&, const TableDef&) {
    notYet();
}
void deleteTable(const QString&) {
    notYet();
}
bool tableExists(const QString&) {
    notYet();
}
QStringList tableFamily(const QString&) {
    notYet();
}
void renameTable(const QString&, const QString&) {
    notYet();
}
void copyTable(const QString&, const QString&, bool) {
    notYet();
}
TableDef tableDefinition(const QString&) {
    notYet();
}
bool tableHasPassword(const QString&) {
    notYet();
}
void addIndex(const QString&, const IndexDef&) {
    notYet();
}
void deleteIndex(const QString&, const QString&) {
    notYet();
}
void emptyTable(const QString&) {
    notYet();
}

} // namespace qv::db
