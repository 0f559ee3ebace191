/*
 * Shared gtest support for the database tests: layouts for the catalogue's image and category
 * tables, helpers that add records, a macro that expects a DbError, and a base fixture that gives
 * each test its own temporary directory. Records are written with a Cursor through append,
 * setValue by field name, then post, and read back by stepping from first to eof. integrityOk goes
 * straight to SQLite, outside the db layer, and opens the file read-only to check its structure.
 */
#pragma once

#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace dbtest {

using namespace qv::db;

// The layout of the catalogue's image table, which most tests use.
inline TableDef imageTableDef() {
    TableDef def;
    def.fields = {
        field("Album ID", "A8"),  field("Picture Number", "I"),  field("Position", "I"),
        field("Date Taken", "D"), field("Caption", "A60"),       field("Thumbnail", "G1"),
        field("Comments", "M20"), field("Image Reference", "L"), field("Actual File Name", "A200")};
    // The primary key orders by album, then picture. PositionIndex orders by album, then position,
    // with picture number last, so two images at the same position still have a fixed order.
    def.indexes = {primaryKey("Album ID;Picture Number"),
                   secondaryIndex("PositionIndex", "Album ID;Position;Picture Number")};
    return def;
}

// The layout of the catalogue's category table: rows of album, image and category.
inline TableDef categoryDef() {
    TableDef def;
    def.fields = {field("Album ID", "A8"), field("Picture Number", "I"), field("Category", "A30")};
    // The key spans all three fields, so an image may hold several categories but each one only
    // once.
    def.indexes = {primaryKey("Album ID;Picture Number;Category")};
    return def;
}

// A category row of album AAAAAABA.
inline void addCategory(Cursor& c, int number, const QString& category) {
    // Values are set between append and post; post is what stores the record.
    c.append();
    c.setValue("Album ID", "AAAAAABA");
    c.setValue("Picture Number", number);
    c.setValue("Category", category);
    c.post();
}

// Expects the statement to throw DbError with the code.
#define EXPECT_DB_ERROR(statement, expectedCode)                                                   \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "no error from: " #statement;                                         \
        } catch (const qv::db::DbError& error) {                                                   \
            EXPECT_EQ(error.code(), expectedCode) << error.text().toStdString();                   \
        }                                                                                          \
    } while (0)

class DbTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp ends the test before its body runs when no temporary directory could be
    // made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // caption defaults to an empty QVariant, which is passed to setValue unchanged; reference
    // defaults to false.
    void addImage(Cursor& c, const QString& album, int number, const QVariant& position,
                  const QVariant& caption = {}, bool reference = false) {
        c.append();
        c.setValue("Album ID", album);
        c.setValue("Picture Number", number);
        c.setValue("Position", position);
        c.setValue("Caption", caption);
        c.setValue("Image Reference", reference);
        c.post();
    }

    // The values of one field from the current record to the end.
    static QVariantList walk(Cursor& c, const QString& fieldName) {
        QVariantList values;
        // first() is called before reading, so the list covers every record in the cursor's order,
        // whatever record was current.
        for (c.first(); !c.eof(); c.next())
            values << c.value(fieldName);
        return values;
    }

    static bool integrityOk(const QString& file) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
        // integrity_check yields a single row "ok" when it finds no problem; any other first row,
        // or no row at all, gives false.
        const bool ok =
            sqlite3_step(stmt) == SQLITE_ROW &&
            QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        return ok;
    }

    // Removed, with its contents, when the fixture is destroyed, so every test starts from an
    // empty directory.
    QTemporaryDir dir;
};

} // namespace dbtest
