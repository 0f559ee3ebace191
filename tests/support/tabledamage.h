#pragma once
// Damages a table file's stored definition as a failing disk or a careless hand may: SQL run on
// the file with the engine alone, past the store. The store's metadata tables are first made
// again without their NOT NULL constraints, so that a damage can also leave a blank where the
// store always writes a value. A test program that uses it links SQLite::SQLite3.
#include <QString>
#include <sqlite3.h>
#include <string>

namespace qv::test {

// Runs the SQL on the table file; the engine's error text, empty when it ran.
inline std::string damageTable(const QString& file, const QString& sql) {
    // One transaction, not synced: a damage needs no durability.
    static const char* const loosen =
        "PRAGMA synchronous=OFF; BEGIN;"
        "CREATE TABLE f AS SELECT * FROM qv_fields; DROP TABLE qv_fields;"
        "CREATE TABLE qv_fields (position INTEGER PRIMARY KEY, name, type, size, required);"
        "INSERT INTO qv_fields SELECT * FROM f; DROP TABLE f;"
        "CREATE TABLE i AS SELECT rowid AS r, * FROM qv_indexes; DROP TABLE qv_indexes;"
        "CREATE TABLE qv_indexes (name, engine_name, is_primary, is_unique, fields);"
        "INSERT INTO qv_indexes (rowid, name, engine_name, is_primary, is_unique, fields) "
        "SELECT * FROM i; DROP TABLE i;";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open " + file.toStdString();
    }
    char* error = nullptr;
    const QByteArray text = QByteArray(loosen) + sql.toUtf8() + ";COMMIT;";
    const int rc = sqlite3_exec(db, text.constData(), nullptr, nullptr, &error);
    std::string result = rc == SQLITE_OK ? std::string() : std::string(error ? error : "failed");
    sqlite3_free(error);
    sqlite3_close(db);
    return result;
}

} // namespace qv::test
