/*
 * Sets up a catalogue for the lists tests. It starts the platform, unmaps drive Z, creates PROG
 * and QVTEMP on drive C and aliases the program directory. It then creates every shipped table
 * except config, plus the criteria templates in the work location. addRow, rows, column and count
 * each open their own cursor on a full table name supplied by the caller.
 */
#include "support_listsfixture.h"

#include "core/catalogtables.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/startup/startup.h"
#include "platform/win/drivemap.h"

#include <QDir>

namespace liststest {

ListsCatalogue::ListsCatalogue() {
    qv::startPlatform();
    // Z is the host's root by default; the tests search their own drives only.
    qv::win::setDriveRoot(QLatin1Char('Z'), QString());
    const QString c = qv::win::driveRoot(QLatin1Char('C'));
    QDir(c).mkpath(QStringLiteral("PROG"));
    QDir(c).mkpath(QStringLiteral("QVTEMP"));
    qv::db::Session::instance().addAlias(QStringLiteral("QUORVELLA"), programDir());
    for (const CatalogTableLayout& table : ShippedTableLayouts()) {
        // The config table is left out and never created.
        if (table.fileName == ConfigTableName)
            continue;
        qv::db::createTable(shipped(table.fileName), table.definition);
    }
    for (const CatalogTableLayout& table : CriteriaTemplateLayouts())
        qv::db::createTable(work(table.fileName), table.definition);
}

ListsCatalogue::~ListsCatalogue() {
    qv::db::Session::instance().removeAlias(QStringLiteral("QUORVELLA"));
}

void ListsCatalogue::addRow(const QString& table, const QVariantMap& values) {
    qv::db::Cursor cursor(table);
    cursor.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        cursor.setValue(it.key(), it.value());
    cursor.post();
}

// Each row holds the values of fields in the order they were given; an empty table gives an empty
// list.
QList<QVariantList> ListsCatalogue::rows(const QString& table, const QStringList& fields) {
    QList<QVariantList> result;
    qv::db::Cursor cursor(table);
    for (cursor.first(); cursor.hasRecord() && !cursor.eof(); cursor.next()) {
        QVariantList row;
        for (const QString& field : fields)
            row << cursor.value(field);
        result << row;
    }
    return result;
}

QStringList ListsCatalogue::column(const QString& table, const QString& field) {
    QStringList values;
    // column reuses rows with a single field and converts each value to a string.
    for (const QVariantList& row : rows(table, {field}))
        values << row.at(0).toString();
    return values;
}

qint64 ListsCatalogue::count(const QString& table) {
    qv::db::Cursor cursor(table);
    return cursor.recordCount();
}

} // namespace liststest
