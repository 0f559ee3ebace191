/*
 * Builds the table set for catalogue tests through the member world. The constructor makes every
 * shipped table that is missing, start() launches the main form into form, and the add helpers
 * append album, image, category and list rows. buildSubSet dereferences form, so start() must be
 * called before it. The reader helpers return sorted image keys or a column in index order.
 */
#include "support_catalogue.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/selection.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"

#include <gtest/gtest.h>

namespace qv::test {

// Creates only the tables that are missing, so tables made earlier are kept with their rows.
CatalogueWorld::CatalogueWorld() {
    for (const CatalogTableLayout& t : ShippedTableLayouts()) {
        if (!qv::db::tableExists(table(t.fileName)))
            qv::db::createTable(table(t.fileName), t.definition);
    }
}

CatalogueWorld::~CatalogueWorld() = default;

void CatalogueWorld::start() {
    form = world.start();
}

// Every album gets the same fixed location and volume label. Comments is written only when it is
// not empty.
void CatalogueWorld::addAlbum(const QString& id, const QString& name, const QString& comments) {
    QVariantMap row{{"Album ID", id},   {"Album", name},         {"Location", "D:\\ALBUMS\\"},
                    {"Table Name", id}, {"Table Created", true}, {"Volume Label", "DISK1"}};
    if (!comments.isEmpty())
        row.insert("Comments", comments);
    world.append(table(LkAlbumTableName), row);
}

void CatalogueWorld::addImage(const QString& albumId, int picture, int position,
                              const QVariantMap& fields) {
    // The three key fields are inserted after the given fields, so they replace any values with
    // the same names.
    QVariantMap row = fields;
    row.insert("Album ID", albumId);
    row.insert("Picture Number", picture);
    row.insert("Position", position);
    world.append(table(FotoInfoTableName), row);
}

void CatalogueWorld::addCategory(const QString& albumId, int picture, const QString& category) {
    world.append(table(CategoryTableName),
                 {{"Album ID", albumId}, {"Picture Number", picture}, {"Category", category}});
}

void CatalogueWorld::addListEntry(const QString& tableName, const QString& field,
                                  const QString& value) {
    world.append(tableName, {{field, value}});
}

// Fills ANSWER.DB from "album/number" pairs such as "ALB1/3", then runs BuildPhotoResult. The
// album-only rows, with picture 99, are appended after that, so they reach only BuildAlbumResult.
// Whatever the two path variables hold after the calls becomes the form's current tables; if
// either call fails, the assertion returns before the form is changed.
void CatalogueWorld::buildSubSet(const QStringList& albumsOnly, const QStringList& pairs) {
    qv::db::TableDef def;
    def.fields = {qv::db::field("Album ID", "A8"), qv::db::field("Picture Number", "I")};
    const QString answer = work("ANSWER.DB");
    qv::db::createTable(answer, def);
    qv::db::Cursor c(answer);
    for (const QString& p : pairs) {
        c.append();
        c.setValue("Album ID", p.section('/', 0, 0));
        c.setValue("Picture Number", p.section('/', 1, 1).toInt());
        c.post();
    }
    QString albums = answer;
    QString images = answer;
    ASSERT_TRUE(BuildPhotoResult(images, workDir()));
    for (const QString& id : albumsOnly) {
        c.append();
        c.setValue("Album ID", id);
        c.setValue("Picture Number", 99);
        c.post();
    }
    ASSERT_TRUE(BuildAlbumResult(albums, false, {}, workDir()));
    form->CurrentAlbumTable = albums;
    form->CurrentImageTable = images;
}

// The keys are sorted, for example "ALB1/3", so the result does not depend on the table's row
// order.
QStringList CatalogueWorld::imageKeys(const QString& tableName) {
    QStringList keys;
    qv::db::Cursor cursor(tableName);
    if (cursor.isEmpty())
        return keys;
    cursor.first();
    do {
        keys << cursor.value("Album ID").toString() + "/" +
                    cursor.value("Picture Number").toString();
    } while (cursor.next());
    keys.sort();
    return keys;
}

// The values come out in the order of the given index and are not sorted.
QStringList CatalogueWorld::column(const QString& tableName, const QString& field,
                                   const QString& index) {
    QStringList values;
    qv::db::Cursor cursor(tableName, index);
    if (cursor.isEmpty())
        return values;
    cursor.first();
    do {
        values << cursor.value(field).toString();
    } while (cursor.next());
    return values;
}

} // namespace qv::test
