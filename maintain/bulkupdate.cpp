#include "maintain/bulkupdate.h"

#include "maintain/maintwidgets.h"

#include <QCoreApplication>

#include <limits>

namespace {

// Rows per statement: small enough that the window repaints several times a second on a slow
// medium, large enough that the statements cost nothing beside the rows they change.
constexpr int SliceRows = 500;

void show(const ProgressText& progress, const QString& what, qint64 n, qint64 m) {
    if (!progress)
        return;
    progress(RecordProgress(what, n, m));
    // Paint and timers run; the user's input waits, so no other command starts inside the unit.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

QVariant StoredText(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

int UpdateInSlices(const BulkTable& table, const QString& assignments, const QString& condition,
                   const QVariantList& values, const ProgressText& progress) {
    qv::db::Connection& c = table.connection;
    const QString records = c.qualifiedRecordTable(table.schema);
    qint64 count = 0;
    {
        qv::db::Statement counter = c.prepare(QStringLiteral("SELECT count(*) FROM ") + records);
        if (counter.step())
            count = counter.column(0).toLongLong();
    }
    if (count == 0)
        return 0;
    // The last row id of the slice that starts after a given row id.
    qv::db::Statement sliceEnd = c.prepare(
        QStringLiteral("SELECT max(rowid) FROM (SELECT rowid FROM %1 WHERE rowid > ? ORDER BY "
                       "rowid LIMIT ?)")
            .arg(records));
    qv::db::Statement update =
        c.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE (%3) AND rowid > ? AND rowid <= ?")
                      .arg(records, assignments, condition));
    qv::db::Statement rowsChanged = c.prepare(QStringLiteral("SELECT changes()"));
    int changed = 0;
    qint64 done = 0;
    qint64 after = std::numeric_limits<qint64>::min();
    while (done < count) {
        show(progress, table.what, done + 1, count);
        sliceEnd.reset();
        sliceEnd.bind(1, after);
        sliceEnd.bind(2, SliceRows);
        if (!sliceEnd.step() || !sliceEnd.column(0).isValid())
            break;
        const qint64 last = sliceEnd.column(0).toLongLong();
        update.reset();
        update.bindAll(values);
        update.bind(int(values.size()) + 1, after);
        update.bind(int(values.size()) + 2, last);
        while (update.step()) {
        }
        changed += rowsChanged.step() ? int(rowsChanged.column(0).toLongLong()) : 0;
        rowsChanged.reset();
        after = last;
        done += SliceRows;
    }
    if (count > 1 && (count - 1) % SliceRows != 0)
        show(progress, table.what, count, count);
    return changed;
}
