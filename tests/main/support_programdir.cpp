/*
 * Builds the program world that main-program tests start from. The constructor starts the
 * platform, mounts drive P with the program directory under it, and creates the album,
 * picture-information and volume-label tables from their shipped definitions. After that, append
 * and record write and read single rows through database cursors, and start hands the program
 * directory to a new main form.
 */
#include "support_programdir.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"
#include "platform/startup/startup.h"

namespace qv::test {

ProgramWorld::ProgramWorld(const QString& programLabel) {
    qv::startPlatform();
    const QString root = drives.addDrive(QLatin1Char('P'), programLabel);
    programNative = root + QStringLiteral("/QUORV");
    QDir().mkpath(programNative);
    // The work directory's native path is only computed here; nothing creates it.
    workNative = drives.path(QStringLiteral("drive-C/QVTEMP"));
    for (const QString& name : {LkAlbumTableName, FotoInfoTableName, VolLabelTableName})
        qv::db::createTable(table(name), FindCatalogTable(name)->definition);
}

void ProgramWorld::append(const QString& table, const QVariantMap& fields) const {
    qv::db::Cursor cursor(table);
    cursor.append();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        cursor.setValue(it.key(), it.value());
    cursor.post();
}

QVariantMap ProgramWorld::record(const QString& table, const QVariantList& key) const {
    qv::db::Cursor cursor(table);
    QVariantMap result;
    // A key that is not found returns an empty map, which callers read as a missing record.
    if (!cursor.findKey(key))
        return result;
    for (int i = 0; i < cursor.fieldCount(); ++i)
        result.insert(cursor.fieldDef(i).name, cursor.value(i));
    return result;
}

void ProgramWorld::touch(const QString& native) {
    DriveSandbox::writeFile(native);
}

std::unique_ptr<TMainForm> ProgramWorld::start() const {
    return std::make_unique<TMainForm>(programNative);
}

} // namespace qv::test
