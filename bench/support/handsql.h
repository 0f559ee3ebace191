#pragma once
// The hand-written side of a benchmark: table files attached to one plain engine connection with
// a main file of its own (so that the engine commits them together, as durably as the store
// does), the statements written out and run with their values bound. Any failure ends the run.
// Tables are named by their drive paths, as the store names them; the main file by its native
// path.
#include "platform/win/drivemap.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace bench {

class HandSql {
public:
    // files: each table file with the schema name the statements give it.
    HandSql(const QString& mainFile, const QList<QPair<QString, QString>>& files) {
        sqlite3_open_v2(QFile::encodeName(mainFile).constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        for (const auto& [file, schema] : files) {
            run(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema),
                {qv::win::toNativePath(file)});
            // Each file kept as the store keeps its table files.
            run(QStringLiteral("PRAGMA %1.journal_mode=DELETE").arg(schema));
            run(QStringLiteral("PRAGMA %1.synchronous=FULL").arg(schema));
            run(QStringLiteral("PRAGMA %1.secure_delete=FAST").arg(schema));
        }
    }
    ~HandSql() { sqlite3_close(db_); }
    HandSql(const HandSql&) = delete;
    HandSql& operator=(const HandSql&) = delete;

    // Runs the statement to its end; text and integer values are bound by position.
    void run(const QString& sql, const QVariantList& values = {}) {
        sqlite3_stmt* stmt = prepared(sql, values);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
        }
        finish(stmt, sql);
    }

    // The integer columns of the statement's first row; empty when it gives none.
    QList<qint64> row(const QString& sql, const QVariantList& values = {}) {
        sqlite3_stmt* stmt = prepared(sql, values);
        QList<qint64> columns;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                columns << sqlite3_column_int64(stmt, i);
        finish(stmt, sql);
        return columns;
    }

private:
    sqlite3_stmt* prepared(const QString& sql, const QVariantList& values) {
        sqlite3_stmt* stmt = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db_, text.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            fail(text);
        for (int i = 0; i < values.size(); ++i) {
            if (values[i].typeId() == QMetaType::Int || values[i].typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(stmt, i + 1, values[i].toLongLong());
            else
                sqlite3_bind_text(stmt, i + 1, values[i].toString().toUtf8().constData(), -1,
                                  SQLITE_TRANSIENT);
        }
        return stmt;
    }

    void finish(sqlite3_stmt* stmt, const QString& sql) {
        if (sqlite3_finalize(stmt) != SQLITE_OK)
            fail(sql.toUtf8());
    }

    [[noreturn]] void fail(const QByteArray& sql) {
        std::fprintf(stderr, "%s: %s\n", sql.constData(), sqlite3_errmsg(db_));
        std::exit(1);
    }

    sqlite3* db_ = nullptr;
};

} // namespace bench
