#include "platform/db/cursor.h"
#include "platform/db/dberror.h"

namespace qv::db {

[[noreturn]] static void notYet() {
    throw DbError(GeneralError, QStringLiteral("Not available"));
}

struct Cursor::Impl {};

Cursor::Cursor() = default;
Cursor::Cursor(const QString& table, const QString& indexName, OpenMode mode) {
    open(table, indexName, mode);
}
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
void Cursor::open(const QString& table, const QString& indexName, OpenMode mode) {
    notYet();
}
void Cursor::close() {}
bool Cursor::isOpen() const {
    return false;
}
bool Cursor::isReadOnly() const {
    notYet();
}
QString Cursor::table() const {
    notYet();
}
QString Cursor::nativePath() const {
    notYet();
}
OpenMode Cursor::mode() const {
    notYet();
}
const TableDef& Cursor::definition() const {
    notYet();
}
int Cursor::fieldCount() const {
    notYet();
}
int Cursor::fieldIndex(const QString& name) const {
    notYet();
}
const FieldDef& Cursor::fieldDef(int index) const {
    notYet();
}
const FieldDef& Cursor::fieldDef(const QString& name) const {
    notYet();
}
void Cursor::setIndex(const QString& indexName) {
    notYet();
}
QString Cursor::indexName() const {
    notYet();
}
QStringList Cursor::indexFields() const {
    notYet();
}
void Cursor::setRange(const QVariantList& low, const QVariantList& high) {
    notYet();
}
void Cursor::cancelRange() {
    notYet();
}
bool Cursor::hasRange() const {
    notYet();
}
void Cursor::setFilter(const QString& text) {
    notYet();
}
QString Cursor::filter() const {
    notYet();
}
void Cursor::setFiltered(bool on) {
    notYet();
}
bool Cursor::isFiltered() const {
    notYet();
}
void Cursor::first() {
    notYet();
}
void Cursor::last() {
    notYet();
}
bool Cursor::next() {
    notYet();
}
bool Cursor::prior() {
    notYet();
}
bool Cursor::moveBy(int distance) {
    notYet();
}
bool Cursor::eof() const {
    notYet();
}
bool Cursor::bof() const {
    notYet();
}
bool Cursor::isEmpty() const {
    notYet();
}
bool Cursor::hasRecord() const {
    notYet();
}
qint64 Cursor::recordCount() const {
    notYet();
}
bool Cursor::findKey(const QVariantList& key) {
    notYet();
}
void Cursor::findNearest(const QVariantList& key) {
    notYet();
}
QVariant Cursor::value(const QString& field) const {
    notYet();
}
QVariant Cursor::value(int index) const {
    notYet();
}
bool Cursor::isNull(const QString& field) const {
    notYet();
}
void Cursor::setValue(const QString& field, const QVariant& value) {
    notYet();
}
void Cursor::setValue(int index, const QVariant& value) {
    notYet();
}
void Cursor::clearFields() {
    notYet();
}
EditState Cursor::state() const {
    notYet();
}
void Cursor::edit() {
    notYet();
}
void Cursor::insert() {
    notYet();
}
void Cursor::append() {
    notYet();
}
void Cursor::post() {
    notYet();
}
void Cursor::cancel() {
    notYet();
}
void Cursor::deleteRecord() {
    notYet();
}
bool Cursor::isModified() const {
    notYet();
}
void Cursor::refresh() {
    notYet();
}
Bookmark Cursor::bookmark() const {
    notYet();
}
bool Cursor::bookmarkValid(const Bookmark& mark) const {
    notYet();
}
void Cursor::gotoBookmark(const Bookmark& mark) {
    notYet();
}

} // namespace qv::db
