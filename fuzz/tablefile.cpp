// Fuzz target: the table store over table files as a failing disk, another program or a
// careless hand may leave them. The input is written as the table file :FUZZ:T.DB and taken
// through the store's roads: its definition; a cursor on each index, walked both ways with
// every value read; searches, a range and a filter on the first record's key; a record
// appended, edited and deleted; the table attached for a query; emptied and compacted.
//
// Checks besides crashes: only the store's own errors leave it, and they never carry the
// engine's words or a path of this machine.
#include "fuzz/fuzzsupport.h"
#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <exception>
#include <functional>
#include <sqlite3.h>
#include <vector>

using namespace qv::db;

namespace {

const QString kTable = QStringLiteral(":FUZZ:T.DB");
constexpr int kMostRows = 64; // rows walked each way: a large table proves no more

QString directory() {
    return qv::fuzz::scratchDirectory() + QStringLiteral("/tables");
}

// A value that a field of the type takes.
QVariant sampleValue(const FieldDef& field) {
    switch (field.type) {
    case FieldType::Alpha:
        return QStringLiteral("q");
    case FieldType::Long:
    case FieldType::Short:
        return 7;
    case FieldType::Number:
    case FieldType::Money:
        return 1.5;
    case FieldType::Date:
        return QDate(2001, 2, 3);
    case FieldType::Time:
        return QTime(4, 5, 6);
    case FieldType::Timestamp:
        return QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    case FieldType::Logical:
        return true;
    case FieldType::Memo:
        return QStringLiteral("memo");
    case FieldType::Graphic:
    case FieldType::Binary:
        return QByteArray("\x01\x02", 2);
    }
    return {};
}

// Runs one road; the store's errors end it, with their texts checked.
void road(const QByteArray& input, const std::function<void()>& steps) {
    try {
        steps();
    } catch (const DbError& error) {
        qv::fuzz::checkErrorText(error, input);
    } catch (const std::exception& error) {
        qv::fuzz::fault("an error that is not the store's", QString::fromLocal8Bit(error.what()));
    }
}

void walk(Cursor& c) {
    int rows = 0;
    for (c.first(); !c.eof() && rows < kMostRows; c.next(), ++rows) {
        for (int i = 0; i < c.fieldCount(); ++i)
            c.value(i);
    }
    rows = 0;
    for (c.last(); !c.bof() && rows < kMostRows; c.prior(), ++rows)
        c.value(0);
}

QVariantList keyOfCurrent(const Cursor& c) {
    QVariantList key;
    for (const QString& field : c.indexFields())
        key << c.value(field);
    return key;
}

void searches(Cursor& c) {
    c.first();
    if (!c.hasRecord())
        return;
    const QVariantList key = keyOfCurrent(c);
    c.findKey(key);
    c.findNearest(key.mid(0, 1));
    if (!key.isEmpty()) {
        c.setRange(key.mid(0, 1), key.mid(0, 1));
        walk(c);
        c.recordCount();
        c.cancelRange();
    }
    const Bookmark mark = c.bookmark();
    c.last();
    if (c.bookmarkValid(mark))
        c.gotoBookmark(mark);
}

void filter(Cursor& c) {
    for (const FieldDef& f : c.definition().fields) {
        if (isBlobType(f.type))
            continue;
        c.setFilter(QStringLiteral("[%1] <> NULL").arg(f.name));
        c.setFiltered(true);
        walk(c);
        c.setFiltered(false);
        return;
    }
}

void edits(Cursor& c) {
    c.append();
    for (int i = 0; i < c.fieldCount(); ++i)
        c.setValue(i, sampleValue(c.fieldDef(i)));
    c.post();
    c.edit();
    c.setValue(0, sampleValue(c.fieldDef(0)));
    c.post();
    c.deleteRecord();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Each connection's lookaside memory and page cache, allocated and cleared at every open
    // under the address sanitizer, took most of a run: the cache's pages come from one pool
    // instead. The store works the same either way.
    sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    int header = 0;
    sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header);
    static std::vector<char> pool;
    const int slot = 4096 + header, pages = 1024;
    pool.resize(size_t(slot) * pages);
    sqlite3_config(SQLITE_CONFIG_PAGECACHE, pool.data(), slot, pages);
    QDir().mkpath(directory());
    Session::instance().addAlias(QStringLiteral("FUZZ"), directory());
    // The password the protected seeds were made with.
    Session::instance().addPassword(QStringLiteral("fuzz"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString file = directory() + QStringLiteral("/T.DB");
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(input) != input.size())
            qv::fuzz::fault("cannot write the table file");
    }

    road(input, [] { tableDefinition(kTable); });
    road(input, [&] {
        Cursor c(kTable);
        walk(c);
        searches(c);
        for (const IndexDef& index : c.definition().indexes) {
            if (index.primary)
                continue;
            c.setIndex(index.name);
            walk(c);
            searches(c);
        }
        c.setIndex(QString());
        filter(c);
    });
    road(input, [] {
        Cursor c(kTable);
        edits(c);
    });
    road(input, [] {
        Connection connection;
        const QString schema = connection.attach(kTable);
        Statement count = connection.prepare(
            QStringLiteral("SELECT count(*) FROM %1").arg(connection.qualifiedRecordTable(schema)));
        count.step();
    });
    road(input, [] { emptyTable(kTable); });
    road(input, [] { compactTable(kTable); });
    return 0;
}
