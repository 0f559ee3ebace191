/*
 * Implements Cursor, a movable, editable view of one table file's records. Records come in the
 * order of a chosen index, or of insertion by rowid, limited by an optional key range and filter.
 * No result set stays open: the cursor keeps a small window of rows read by keyset queries that
 * seek from the current row's key, so a move costs index seeks wherever it is in the table. Edits
 * collect in a buffer of stored values and are written at post, through the unit of work's
 * connection when the table has joined one, else on the table's own connection. Batches, bulk
 * copies between tables and rowid bookmarks build on the same Impl.
 */
#include "platform/db/cursor.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/engine.h"
#include "platform/db/filter.h"
#include "platform/db/session.h"
#include "platform/db/unit.h"
#include "platform/db/unitinternal.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::db {

using engine::Stmt;

namespace {

// Rows are read this many at a time; a walk costs one query per window, and each window costs
// a few index seeks besides, so windows are large.
constexpr int kWindow = 512;
// Opening, searching, jumping to an end and deleting read only a few records; the walk that may
// follow reads whole windows.
constexpr int kSearchWindow = 1;
// findKey and findNearest read only the row they land on; the step that follows fetches a full
// kWindow from that row's key.
constexpr int kFirstWindow = 16;

// A file that a blob field is loaded from at the post: open from the moment it was named.
struct BlobFile {
    // -1 until the file is opened; the destructor closes only a valid descriptor.
    int fd = -1;
    // The size found at open; after copying, copyBlobFiles checks it against the file's size
    // again.
    qint64 size = 0;
    QString name; // as the caller named it
    BlobFile() = default;
    // Not copyable, so the descriptor is closed exactly once; it is shared through shared_ptr
    // instead.
    BlobFile(const BlobFile&) = delete;
    BlobFile& operator=(const BlobFile&) = delete;
    ~BlobFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Blob bytes go from a file into the record this many at a time.
constexpr qint64 kBlobPiece = 1 << 20;

struct Row {
    // Also the last component of every order key, so rows with equal index values still sort in
    // one way.
    qint64 rowid = 0;
    // Stored values; a non-blank blob field holds qint64(1) until it is read.
    QVector<QVariant> values;
};

// Two blanks are equal, and a blank never equals a value; otherwise QVariant equality decides.
// Blank against 0 is false, blank against blank is true.
bool sameStored(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a == b;
}

// Resets a statement however the work with it ends, so that no read lock lingers.
struct ResetGuard {
    // Resets on every exit from the scope, exceptions included.
    Stmt& stmt;
    ~ResetGuard() { stmt.reset(); }
};

} // namespace

struct Cursor::Impl {
    QString table;
    OpenMode mode = OpenMode::Shared;
    // The opened file: its definition, own connection, lock, native path and read-only state.
    engine::OpenTable t;
    // The first of rowid, _rowid_ and oid that no field name shadows; chosen in setup.
    QString rowidName;

    const IndexDef* index = nullptr; // nullptr: order of insertion
    // order[k] is the field position of the index's k-th field. The rowid follows as an implicit
    // last column (see orderColumn).
    QVector<int> order;              // field positions of the index

    bool ranged = false;
    // The range ends in stored form, each up to the index's field count.
    QVariantList low, high;
    // An empty text applies no filter even while filtered is on.
    QString filterText;
    bool filtered = false;
    engine::CompiledFilter filter;

    // Low (A, 1) and high (A, 9) fix one column, since only column 0 agrees.
    int fixedColumns = 0; // leading order columns that the range holds to one value
    // The WHERE terms of the range and the filter, or "1" when there are none; baseValues are
    // their binds in order.
    QString baseSql = QStringLiteral("1");
    QVariantList baseValues;
    // The rowid first, then one column per field in definition order, blob fields as a 0/1
    // presence flag; readRow depends on this layout.
    QString selectList;

    std::vector<Row> window;
    // The index of the current row in window; -1 when the window is empty.
    int pos = -1;
    bool eof = true;
    bool bof = true;

    // Inactive is reported by Cursor::state only when no table is open; an open Impl starts in
    // Browse.
    EditState state = EditState::Browse;
    bool batch = false;
    // Stored values of the record being edited or inserted. changed marks the fields set since the
    // edit began.
    QVector<QVariant> buffer;
    QVector<bool> changed;
    // Loaded blob values of the current row; cleared whenever the current row changes.
    mutable std::map<int, QVariant> blobCache;          // of the current record, by field
    std::map<int, std::shared_ptr<BlobFile>> blobFiles; // fields loaded from files at the post

    // Prepared on the cursor's own connection, and on the unit's while the table is the unit's;
    // the unit's are stale once its attachments have been dropped (a new generation).
    mutable std::map<QString, Stmt> statements;
    mutable std::map<QString, Stmt> unitStatements;
    mutable quint64 unitStatementsGeneration = 0;
    std::unique_ptr<UnitOfWork> batchUnit; // a batch inside a unit of work

    // Inside a unit of work that has attached this table, the cursor works through the unit's
    // connection, so that it reads what the unit has written.
    QString key; // the file as the unit knows it
    mutable QString joinedSchema;

    // joinedSchema is worked out again on each call: the table is joined while the active unit has
    // a schema for its file key. The unit's statements are dropped only when the generation
    // changes.
    void sync() const {
        QString schema;
        quint64 generation = 0;
        if (unitwork::active()) {
            schema = unitwork::schemaOf(key);
            if (!schema.isEmpty())
                generation = unitwork::generation();
        }
        joinedSchema = schema;
        // A run of units keeps the table attached under the same schema from one unit to the
        // next: what was prepared for one unit serves the next.
        if (!schema.isEmpty() && generation != unitStatementsGeneration) {
            unitStatements.clear();
            unitStatementsGeneration = generation;
        }
    }
    bool joined() const {
        sync();
        return !joinedSchema.isEmpty();
    }
    // Before a write: inside a unit the table joins it.
    void joinForWrite() {
        // A batch on the own connection (batch without batchUnit) keeps writing there. Otherwise
        // an active unit takes the table for writing, and sync switches the cursor to the unit's
        // connection.
        unitwork::step(table);
        if (unitwork::active() && !(batch && !batchUnit)) {
            unitwork::attachForWrite(t.nativePath, table);
            sync();
        }
    }
    // Runs a write through the unit when joined, else on the cursor's own connection.
    qint64 runWrite(const QString& sql, const QVariantList& stored) {
        // Joined writes go to unitwork::write, which reports the rowid. Own writes use a cached
        // statement that the guard resets, and return the connection's last insert rowid, which
        // callers use only after an INSERT.
        engine::setTableContext(table);
        if (joined()) {
            qint64 rowid = 0;
            unitwork::write(sql, stored, &rowid);
            return rowid;
        }
        Stmt& stmt = statement(sql);
        ResetGuard guard{stmt};
        stmt.bindAll(stored);
        stmt.step();
        return sqlite3_last_insert_rowid(db());
    }

    const TableDef& def() const { return t.def; }
    // The unit's connection while the table is the unit's, else the cursor's own (taken now
    // when a unit lent the table so far).
    sqlite3* db() const {
        return joined() ? unitwork::handle() : const_cast<engine::OpenTable&>(t).own().handle();
    }
    const Row* current() const {
        // Null when the window is empty or pos is -1.
        return pos >= 0 && pos < int(window.size()) ? &window[size_t(pos)] : nullptr;
    }

    // Statements are cached by their SQL text, separately for the own and the unit connection.
    // Past 256 entries the whole cache is cleared rather than one entry evicted. std::map keeps
    // elements in place on insert, so a returned reference lasts until a clear.
    Stmt& statement(const QString& sql) {
        sync();
        engine::setTableContext(table);
        auto& prepared = joinedSchema.isEmpty() ? statements : unitStatements;
        auto it = prepared.find(sql);
        if (it == prepared.end()) {
            if (prepared.size() > 256)
                prepared.clear();
            it = prepared.emplace(sql, Stmt(db(), sql)).first;
        }
        return it->second;
    }

    QString rowsFrom() const {
        return joined() ? engine::records(joinedSchema) : engine::records();
    }

    void setup() {
        const TableDef& d = def();
        // The comparison ignores case, so a field named "RowID" also hides that alias. With fields
        // "rowid" and "Oid", "_rowid_" is chosen.
        for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
            const QString name = QLatin1String(candidate);
            const bool shadowed =
                std::any_of(d.fields.begin(), d.fields.end(), [&](const FieldDef& f) {
                    return f.name.compare(name, Qt::CaseInsensitive) == 0;
                });
            if (!shadowed) {
                rowidName = name;
                break;
            }
        }
        if (rowidName.isEmpty())
            throw DbError(InvalidName, QStringLiteral("The table's field names hide its rows"));
        QStringList columns{rowidName};
        for (const FieldDef& f : d.fields) {
            const QString column = quoteIdentifier(f.name);
            // Whether a blob is there is read from the record's header: "IS NOT NULL" would
            // read the whole blob (every page of a stored picture) for each row fetched.
            columns << (isBlobType(f.type) ? QStringLiteral("typeof(%1) <> 'null'").arg(column)
                                           : column);
        }
        selectList = columns.join(u", ");
    }

    void selectIndex(const QString& name) {
        const TableDef& d = def();
        const IndexDef* found = d.index(name);
        if (!found) {
            for (const IndexDef& candidate : d.indexes) {
                if (candidate.name.compare(name, Qt::CaseInsensitive) == 0)
                    found = &candidate;
            }
        }
        // An empty name that finds no index is accepted only on a table without a primary index,
        // and then gives insertion order.
        if (!found && !(name.isEmpty() && !d.primaryIndex()))
            throw DbError(IndexNotFound, QStringLiteral("Index %1 does not exist on table %2")
                                             .arg(name, shownTableName(table)));
        index = found;
        order.clear();
        if (index) {
            for (const QString& f : index->fields)
                order << d.fieldIndex(f);
        }
    }

    // Positions past the index's fields give the rowid, so every order is total.
    QString orderColumn(int k) const {
        return k < order.size() ? quoteIdentifier(def().fields[order[k]].name) : rowidName;
    }

    // order.size() + 1 columns, the rowid last, all in one direction.
    QString orderBy(bool forward) const {
        QStringList parts;
        for (int k = 0; k <= order.size(); ++k)
            parts << orderColumn(k) + (forward ? QString() : QStringLiteral(" DESC"));
        return parts.join(u", ");
    }

    // The index's stored values followed by the rowid; fetch seeks from this full key.
    QVariantList keyOf(const Row& row) const {
        QVariantList key;
        for (int f : order)
            key << row.values[f];
        key << QVariant(row.rowid);
        return key;
    }

    QVariantList storedKey(const QVariantList& key) const {
        if (!index)
            throw DbError(
                IndexNotFound,
                QStringLiteral("Table %1 has no index to search").arg(shownTableName(table)));
        // A partial key, shorter than the index, is allowed; a longer one is not.
        if (key.size() > order.size())
            throw DbError(InvalidValue, QStringLiteral("Too many key values for the index"));
        QVariantList stored;
        for (int k = 0; k < key.size(); ++k)
            stored << engine::toStored(def().fields[order[k]], key[k], false);
        return stored;
    }

    // Lexicographic comparison of the leading order columns with values, blank first.
    void lexicographic(const QVariantList& values, bool greater, QStringList* sql,
                       QVariantList* binds) const {
        // Builds key > values (greater) or key < values as an OR of alternatives, one per j: the
        // first j columns equal, and column j beyond. For values (a, b) with greater: (c0 > a) OR
        // (c0 IS a AND c1 > b) OR (c0 IS a AND c1 IS b). The last alternative, with all columns
        // equal, makes the bound inclusive. A blank value becomes IS NOT NULL for greater and
        // drops its alternative for less, since blank sorts first.
        QStringList alternatives;
        QVariantList altBinds;
        for (int j = 0; j <= values.size(); ++j) {
            QStringList terms;
            QVariantList termBinds;
            for (int i = 0; i < j && i < values.size(); ++i) {
                // IS rather than = so that a blank matches a blank.
                terms << orderColumn(i) + QStringLiteral(" IS ?");
                termBinds << values[i];
            }
            if (j < values.size()) {
                if (!values[j].isValid()) {
                    if (!greater)
                        continue; // nothing is below blank
                    terms << orderColumn(j) + QStringLiteral(" IS NOT NULL");
                } else {
                    terms << orderColumn(j) +
                                 (greater ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
                    termBinds << values[j];
                }
            }
            alternatives << QLatin1Char('(') +
                                (terms.isEmpty() ? QStringLiteral("1") : terms.join(u" AND ")) +
                                QLatin1Char(')');
            altBinds << termBinds;
        }
        *sql << QLatin1Char('(') + alternatives.join(u" OR ") + QLatin1Char(')');
        *binds << altBinds;
    }

    // Leading columns where low and high agree become plain equalities, counted in fixedColumns,
    // so the index can seek to them. Each end then also bounds the whole key. Low (A, 1) and high
    // (A, 9) give c0 IS A, then key >= (A, 1), then key <= (A, 9).
    void rebuildBase() {
        QStringList terms;
        QVariantList binds;
        fixedColumns = 0;
        if (ranged) {
            int common = 0;
            while (common < low.size() && common < high.size() &&
                   sameStored(low[common], high[common])) {
                terms << orderColumn(common) + QStringLiteral(" IS ?");
                binds << low[common];
                ++common;
            }
            fixedColumns = common;
            // Beyond the shared leading values the ends compare as whole keys.
            if (low.size() > common)
                lexicographic(low, true, &terms, &binds);
            if (high.size() > common)
                lexicographic(high, false, &terms, &binds);
        }
        if (filtered && !filterText.isEmpty()) {
            terms << QLatin1Char('(') + filter.sql + QLatin1Char(')');
            binds << filter.values;
        }
        baseSql = terms.isEmpty() ? QStringLiteral("1") : terms.join(u" AND ");
        baseValues = binds;
    }

    Row readRow(sqlite3_stmt* stmt) const {
        Row row;
        // Column 0 is the rowid and field i is column i + 1, as setup laid out the select.
        row.rowid = sqlite3_column_int64(stmt, 0);
        const TableDef& d = def();
        row.values.resize(d.fields.size());
        for (int i = 0; i < d.fields.size(); ++i) {
            // A blob column holds the 0/1 presence flag, so the blob itself is not read: present
            // becomes qint64(1), absent becomes blank.
            if (isBlobType(d.fields[i].type))
                row.values[i] =
                    sqlite3_column_int64(stmt, i + 1) ? QVariant(qint64(1)) : QVariant();
            else
                row.values[i] = engine::columnStored(stmt, i + 1);
        }
        return row;
    }

    void collect(const QString& where, const QVariantList& binds, bool forward, int limit,
                 std::vector<Row>* rows) {
        const QString sql =
            QStringLiteral("SELECT %1 FROM %2 WHERE (%3) AND %4 ORDER BY %5 LIMIT ?")
                .arg(selectList, rowsFrom(), baseSql, where, orderBy(forward));
        Stmt& stmt = statement(sql);
        ResetGuard guard{stmt};
        // Binds follow the SQL text: baseValues first, then the where binds, then the limit. Here
        // bindAll takes a start position and returns the one after its last bind.
        stmt.bind(stmt.bindAll(binds, stmt.bindAll(baseValues)), QVariant(qint64(limit)));
        while (stmt.step())
            rows->push_back(readRow(stmt.get()));
    }

    // Up to limit rows in order (forward) or reverse order, starting after (or at, when
    // inclusive) the key, which holds values for the leading order columns. Each step of the
    // search is a seek on the index, so it costs the same anywhere in a large table.
    std::vector<Row> fetch(const QVariantList& key, bool inclusive, bool forward, int limit) {
        // The search after a key (k0 .. kn-1) runs the alternatives of a lexicographic comparison
        // from the deepest column outward: for j = n-1 down to the lowest, rows equal to the key
        // in the first j columns and beyond it in column j. Each query is ordered and limited, and
        // deeper alternatives come first in the order, so appending their rows keeps the result
        // sorted. Going forward from (A, rowid 7) this is c0 IS A AND rowid > 7, then c0 > A.
        std::vector<Row> rows;
        if (key.isEmpty()) {
            collect(QStringLiteral("1"), {}, forward, limit, &rows);
            return rows;
        }
        auto prefix = [&](int n, QStringList* terms, QVariantList* binds) {
            for (int i = 0; i < n; ++i) {
                *terms << orderColumn(i) + QStringLiteral(" IS ?");
                *binds << key[i];
            }
        };
        // With inclusive set, rows equal to the key in all its columns come first. For a partial
        // key these are every row that begins with it.
        if (inclusive) {
            QStringList terms;
            QVariantList binds;
            prefix(int(key.size()), &terms, &binds);
            collect(terms.join(u" AND "), binds, forward, limit, &rows);
        }
        // When the key lies inside the range, rows that differ from it in a column the range
        // fixes lie outside the range: no need to look there.
        int lowest = 0;
        // With the range fixing c0 to A, a key (A, 5) stops the loop at j = 1, so c0 > A is never
        // asked for.
        if (fixedColumns > 0 && key.size() >= fixedColumns) {
            lowest = fixedColumns;
            for (int i = 0; i < fixedColumns; ++i) {
                if (!sameStored(key[i], low[i]))
                    lowest = 0;
            }
        }
        // Each query asks only for the rows still missing, and the loop stops once limit is
        // reached.
        for (int j = int(key.size()) - 1; j >= lowest && int(rows.size()) < limit; --j) {
            QStringList terms;
            QVariantList binds;
            prefix(j, &terms, &binds);
            if (!key[j].isValid()) {
                if (!forward)
                    continue; // nothing sorts before blank
                terms << orderColumn(j) + QStringLiteral(" IS NOT NULL");
                collect(terms.join(u" AND "), binds, forward, limit - int(rows.size()), &rows);
                continue;
            }
            QStringList beyond = terms;
            QVariantList beyondBinds = binds;
            beyond << orderColumn(j) + (forward ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
            beyondBinds << key[j];
            collect(beyond.join(u" AND "), beyondBinds, forward, limit - int(rows.size()), &rows);
            // j == order.size() is the rowid column, which is never blank, so it needs no IS NULL
            // query.
            if (!forward && j < order.size() && int(rows.size()) < limit) {
                // Blank sorts before every value, so it comes last going backwards.
                terms << orderColumn(j) + QStringLiteral(" IS NULL");
                collect(terms.join(u" AND "), binds, forward, limit - int(rows.size()), &rows);
            }
        }
        return rows;
    }

    void setWindow(std::vector<Row> rows, bool forward) {
        // Backward fetches arrive in descending order; after the reverse the window is ascending,
        // and pos is the row nearest the starting point.
        if (!forward)
            std::reverse(rows.begin(), rows.end());
        window = std::move(rows);
        pos = window.empty() ? -1 : (forward ? 0 : int(window.size()) - 1);
        blobCache.clear();
    }

    void goFirst() {
        setWindow(fetch({}, false, true, kFirstWindow), true);
        // bof is set even with a row current; eof only when there is none.
        bof = true;
        eof = window.empty();
    }

    void goLast() {
        setWindow(fetch({}, false, false, kFirstWindow), false);
        // As at the start, eof is set while the last row is current; bof only when there is no
        // row.
        eof = true;
        bof = window.empty();
    }

    bool step(bool forward) {
        const Row* row = current();
        // Without a current row both ends are set and the move fails.
        if (!row) {
            eof = bof = true;
            return false;
        }
        const int target = pos + (forward ? 1 : -1);
        // A move inside the window needs no query.
        if (target >= 0 && target < int(window.size())) {
            pos = target;
            blobCache.clear();
            eof = bof = false;
            return true;
        }
        // The fetch seeks from the current row's full key, rowid included, so equal index values
        // neither repeat nor skip. The new window replaces the old one.
        std::vector<Row> rows = fetch(keyOf(*row), false, forward, kWindow);
        // Past the end the current row and window stay, and only the flag for that end is set.
        if (rows.empty()) {
            (forward ? eof : bof) = true;
            return false;
        }
        setWindow(std::move(rows), forward);
        eof = bof = false;
        return true;
    }

    // Positions on the row (when it exists) in the current order.
    bool positionOnRow(qint64 rowid) {
        // The row is read by rowid alone into a window of one. The next move seeks on from its key
        // in the current order.
        Stmt& stmt = statement(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                   .arg(selectList, rowsFrom(), rowidName));
        ResetGuard guard{stmt};
        stmt.bind(1, QVariant(rowid));
        if (!stmt.step())
            return false;
        window.clear();
        window.push_back(readRow(stmt.get()));
        pos = 0;
        blobCache.clear();
        eof = bof = false;
        return true;
    }

    // Keeps the current record's place after the order or the set of visible rows changed.
    void reposition() {
        // Seeks inclusively from the current row's key. If that row is still visible it stays
        // current, else the row after it does. With nothing after it, the cursor goes to the last
        // row, and without a current row, to the first.
        const Row* row = current();
        if (!row) {
            goFirst();
            return;
        }
        std::vector<Row> rows = fetch(keyOf(*row), true, true, kFirstWindow);
        if (rows.empty()) {
            goLast();
            return;
        }
        setWindow(std::move(rows), true);
        eof = bof = false;
    }

    QVariant loadBlob(int field, qint64 rowid) const {
        auto cached = blobCache.find(field);
        // A row or field that cannot be found is cached as blank as well.
        if (cached != blobCache.end())
            return cached->second;
        // statement() fills the statement cache, so the const method goes through a mutable self.
        auto& self = const_cast<Impl&>(*this);
        Stmt& stmt = self.statement(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                .arg(quoteIdentifier(def().fields[field].name), rowsFrom(), rowidName));
        ResetGuard guard{stmt};
        stmt.bind(1, QVariant(rowid));
        QVariant value = stmt.step() ? engine::columnStored(stmt.get(), 0) : QVariant();
        blobCache[field] = value;
        return value;
    }

    QVariant storedValue(int field) const {
        // While inserting the buffer holds every field; while editing only the changed fields come
        // from it, and the others from the window row.
        if (state == EditState::Insert || (state == EditState::Edit && changed[field]))
            return buffer[field];
        const Row* row = current();
        if (!row)
            return QVariant();
        const QVariant& v = row->values[field];
        // The qint64(1) marker means a blob is present, and it is loaded only now.
        if (isBlobType(def().fields[field].type) && v.isValid())
            return loadBlob(field, row->rowid);
        return v;
    }

    void requireWritable() const {
        if (t.readOnly)
            engine::raiseReadOnly(table, t.readOnlyReason);
    }

    void checkRecord() {
        const TableDef& d = def();
        // Required fields are checked on the values the record would be written with, buffered or
        // current.
        for (int i = 0; i < d.fields.size(); ++i) {
            if (d.fields[i].required && !storedValue(i).isValid())
                throw DbError(InvalidValue,
                              QStringLiteral("Field value required: %1").arg(d.fields[i].name));
        }
        // The engine lets unique keys with blank fields repeat; blank is a value here.
        const qint64 self = state == EditState::Edit && current() ? current()->rowid : 0;
        for (const IndexDef& idx : d.indexes) {
            if (!idx.primary && !idx.unique)
                continue;
            QStringList terms;
            QVariantList binds;
            bool anyBlank = false;
            for (const QString& name : idx.fields) {
                const QVariant v = storedValue(d.fieldIndex(name));
                anyBlank = anyBlank || !v.isValid();
                terms << quoteIdentifier(name) + QStringLiteral(" IS ?");
                binds << v;
            }
            // Only keys with a blank field are searched here.
            if (!anyBlank)
                continue;
            Stmt& stmt = statement(QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND %3 <> ? LIMIT 1")
                                       .arg(rowsFrom(), terms.join(u" AND "), rowidName));
            ResetGuard guard{stmt};
            // The key binds come first, then the rowid to exclude.
            stmt.bind(stmt.bindAll(binds), QVariant(self));
            if (stmt.step())
                throw DbError(KeyViolation, errorText(QStringLiteral("Key violation."), table));
        }
    }

    // The value a field is written with: a blob loaded from a file is written as zeros of the
    // file's length, which the file's bytes then replace.
    QString placeholderOf(int field) const {
        return blobFiles.count(field) ? QStringLiteral("zeroblob(?)") : QStringLiteral("?");
    }
    QVariant boundOf(int field) const {
        const auto file = blobFiles.find(field);
        // For a file-loaded field the file's size is bound, as the length of zeroblob(?).
        return file == blobFiles.end() ? buffer[field] : QVariant(file->second->size);
    }

    qint64 writeFields() {
        const TableDef& d = def();
        // An insert writes every field, blank ones included, and returns the new rowid.
        if (state == EditState::Insert) {
            QStringList columns, marks;
            QVariantList binds;
            for (int i = 0; i < d.fields.size(); ++i) {
                columns << quoteIdentifier(d.fields[i].name);
                marks << placeholderOf(i);
                binds << boundOf(i);
            }
            return runWrite(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(rowsFrom(), columns.join(u", "), marks.join(u", ")),
                            binds);
        }
        const qint64 rowid = current()->rowid;
        QStringList sets;
        QVariantList binds;
        for (int i = 0; i < d.fields.size(); ++i) {
            if (changed[i]) {
                sets << quoteIdentifier(d.fields[i].name) + QStringLiteral(" = ") +
                            placeholderOf(i);
                binds << boundOf(i);
            }
        }
        // An edit with no changed field writes nothing and keeps the rowid.
        if (sets.isEmpty())
            return rowid;
        binds << QVariant(rowid);
        runWrite(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                     .arg(rowsFrom(), sets.join(u", "), rowidName),
                 binds);
        return rowid;
    }

    // Copies each file loaded into a blob field into the written record, a piece at a time.
    void copyBlobFiles(sqlite3* handle, qint64 rowid) {
        // The own connection holds the table's records in its main schema.
        const QByteArray schema = (joined() ? joinedSchema : QStringLiteral("main")).toUtf8();
        const QByteArray records = recordTableName().toUtf8();
        QByteArray piece;
        for (const auto& [field, file] : blobFiles) {
            if (file->size == 0)
                continue;
            sqlite3_blob* blob = nullptr;
            const int rc =
                sqlite3_blob_open(handle, schema.constData(), records.constData(),
                                  def().fields[field].name.toUtf8().constData(), rowid, 1, &blob);
            if (rc != SQLITE_OK) {
                // A failed sqlite3_blob_open leaves a null handle, and closing that does nothing.
                sqlite3_blob_close(blob);
                engine::raise(handle, rc);
            }
            // With 1 MB pieces, a file of 2.5 MB is written at offsets 0, 1 MB and 2 MB, the last
            // piece 0.5 MB.
            piece.resize(qsizetype(std::min(kBlobPiece, file->size)));
            for (qint64 done = 0; done < file->size;) {
                const qint64 want = std::min<qint64>(piece.size(), file->size - done);
                const ssize_t got = ::pread(file->fd, piece.data(), size_t(want), off_t(done));
                if (got < 0 && errno == EINTR)
                    continue;
                // A read of 0 bytes before the recorded size means the file shrank; it fails the
                // write rather than leaving zeros.
                if (got <= 0) {
                    sqlite3_blob_close(blob);
                    throw DbError(FileError,
                                  QStringLiteral("Cannot read the file %1 whole.").arg(file->name));
                }
                const int written =
                    sqlite3_blob_write(blob, piece.constData(), int(got), int(done));
                if (written != SQLITE_OK) {
                    sqlite3_blob_close(blob);
                    engine::raise(handle, written);
                }
                done += got;
            }
            struct stat info {};
            // A size that differs after copying fails the record too; the caller's savepoint then
            // undoes the row.
            if (::fstat(file->fd, &info) != 0 || qint64(info.st_size) != file->size) {
                sqlite3_blob_close(blob);
                throw DbError(
                    FileError,
                    QStringLiteral("The file %1 changed while it was read.").arg(file->name));
            }
            engine::check(handle, sqlite3_blob_close(blob));
        }
    }

    // Writes the record; with blobs loaded from files, the record and their bytes together or
    // not at all, under a savepoint of the connection that writes them.
    qint64 writeRecord() {
        // Without file-loaded blobs the record is a single statement and needs no savepoint.
        if (blobFiles.empty())
            return writeFields();
        if (joined())
            unitwork::writeUnrecorded();
        sqlite3* handle = db();
        engine::check(handle,
                      sqlite3_exec(handle, "SAVEPOINT qv_blob_file", nullptr, nullptr, nullptr));
        try {
            const qint64 rowid = writeFields();
            copyBlobFiles(handle, rowid);
            engine::check(handle,
                          sqlite3_exec(handle, "RELEASE qv_blob_file", nullptr, nullptr, nullptr));
            return rowid;
        } catch (...) {
            sqlite3_exec(handle, "ROLLBACK TO qv_blob_file", nullptr, nullptr, nullptr);
            sqlite3_exec(handle, "RELEASE qv_blob_file", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void startEdit(EditState newState) {
        requireWritable();
        state = newState;
        // Every field starts blank and unchanged; the file loads of an earlier edit are dropped.
        buffer = QVector<QVariant>(def().fields.size());
        changed = QVector<bool>(def().fields.size(), false);
        blobFiles.clear();
        // An edit copies the current row, blob fields still as qint64(1) markers. changed stays
        // all false, so storedValue keeps reading unchanged fields, and loading blobs, from the
        // row.
        if (newState == EditState::Edit)
            buffer = current()->values;
    }

    void endEdit() {
        state = EditState::Browse;
        buffer.clear();
        changed.clear();
        blobFiles.clear();
    }
};

Cursor::Cursor() = default;

Cursor::Cursor(const QString& table, const QString& indexName, OpenMode mode) {
    open(table, indexName, mode);
}

Cursor::~Cursor() {
    close();
}
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&& other) noexcept {
    if (this != &other) {
        // The cursor's own table is closed before it takes the other's.
        close();
        d = std::move(other.d);
    }
    return *this;
}

void Cursor::open(const QString& table, const QString& indexName, OpenMode mode) {
    // The new Impl is set up completely before d takes it, so a failure to open leaves the cursor
    // closed.
    close();
    auto impl = std::make_unique<Impl>();
    impl->table = table;
    impl->mode = mode;
    unitwork::step(table);
    impl->t = engine::openTable(table, mode);
    impl->key = unitwork::keyOf(impl->t.nativePath);
    impl->setup();
    impl->selectIndex(indexName);
    impl->rebuildBase();
    impl->goFirst();
    d = std::move(impl);
}

void Cursor::close() {
    if (!d)
        return;
    if (d->batch) {
        // A batch still open is rolled back, and any error from that is dropped.
        try {
            rollbackBatch();
        } catch (...) {
        }
    }
    // The prepared statements go before the table's connection is closed.
    d->statements.clear();
    d->unitStatements.clear();
    // A table the unit of work has written stays locked until the unit ends.
    if (unitwork::active() && d->t.lock.held() && !unitwork::schemaOf(d->key).isEmpty())
        unitwork::adoptLock(d->key, d->t.lock);
    d->t.db.close();
    d->t.lock.release();
    d.reset();
}

static Cursor::Impl& need(const std::unique_ptr<Cursor::Impl>& d) {
    if (!d)
        throw DbError(GeneralError, QStringLiteral("The table is not open"));
    return *d;
}

bool Cursor::isOpen() const {
    return bool(d);
}
bool Cursor::isReadOnly() const {
    return need(d).t.readOnly;
}
QString Cursor::table() const {
    return d ? d->table : QString();
}
QString Cursor::nativePath() const {
    return d ? d->t.nativePath : QString();
}
OpenMode Cursor::mode() const {
    return need(d).mode;
}
const TableDef& Cursor::definition() const {
    return need(d).def();
}

int Cursor::fieldCount() const {
    return int(need(d).def().fields.size());
}
int Cursor::fieldIndex(const QString& name) const {
    return need(d).def().fieldIndex(name);
}

const FieldDef& Cursor::fieldDef(int index) const {
    const TableDef& def = need(d).def();
    if (index < 0 || index >= def.fields.size())
        throw DbError(FieldNotFound, QStringLiteral("No field number %1").arg(index));
    return def.fields[index];
}

const FieldDef& Cursor::fieldDef(const QString& name) const {
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(FieldNotFound, QStringLiteral("Field not found: %1").arg(name));
    return d->def().fields[index];
}

void Cursor::setIndex(const QString& indexName) {
    Impl& impl = need(d);
    // A pending edit is posted. The range is dropped because its values belong to the old index,
    // and reposition keeps the current record where it still exists.
    if (impl.state != EditState::Browse)
        post();
    impl.selectIndex(indexName);
    impl.ranged = false;
    impl.low.clear();
    impl.high.clear();
    impl.rebuildBase();
    impl.reposition();
}

QString Cursor::indexName() const {
    const Impl& impl = need(d);
    return impl.index ? impl.index->name : QString();
}

QStringList Cursor::indexFields() const {
    const Impl& impl = need(d);
    return impl.index ? impl.index->fields : QStringList();
}

void Cursor::setRange(const QVariantList& low, const QVariantList& high) {
    Impl& impl = need(d);
    // Both ends are converted before anything is posted, so a bad key throws with the pending edit
    // and the old range untouched.
    const QVariantList storedLow = impl.storedKey(low);
    const QVariantList storedHigh = impl.storedKey(high);
    if (impl.state != EditState::Browse)
        post();
    impl.ranged = true;
    impl.low = storedLow;
    impl.high = storedHigh;
    impl.rebuildBase();
    impl.goFirst();
}

void Cursor::cancelRange() {
    Impl& impl = need(d);
    if (!impl.ranged)
        return;
    impl.ranged = false;
    impl.low.clear();
    impl.high.clear();
    impl.rebuildBase();
    impl.reposition();
}

bool Cursor::hasRange() const {
    return need(d).ranged;
}

void Cursor::setFilter(const QString& text) {
    Impl& impl = need(d);
    // The text is compiled before anything is replaced, so text that fails to compile leaves the
    // old filter. A new filter takes effect at once only while filtering is on.
    impl.filter = engine::compileFilter(text, impl.def());
    impl.filterText = text;
    if (impl.filtered) {
        impl.rebuildBase();
        impl.goFirst();
    }
}

QString Cursor::filter() const {
    return need(d).filterText;
}

void Cursor::setFiltered(bool on) {
    Impl& impl = need(d);
    impl.filtered = on;
    impl.rebuildBase();
    impl.goFirst();
}

bool Cursor::isFiltered() const {
    return need(d).filtered;
}

void Cursor::first() {
    Impl& impl = need(d);
    if (impl.state != EditState::Browse)
        post();
    impl.goFirst();
}

void Cursor::last() {
    Impl& impl = need(d);
    if (impl.state != EditState::Browse)
        post();
    impl.goLast();
}

bool Cursor::next() {
    Impl& impl = need(d);
    if (impl.state != EditState::Browse)
        post();
    return impl.step(true);
}

bool Cursor::prior() {
    Impl& impl = need(d);
    if (impl.state != EditState::Browse)
        post();
    return impl.step(false);
}

bool Cursor::moveBy(int distance) {
    // Stops at the first move that fails and returns false, the cursor at the end it reached. A
    // distance of 0 returns true without moving.
    for (; distance > 0; --distance) {
        if (!next())
            return false;
    }
    for (; distance < 0; ++distance) {
        if (!prior())
            return false;
    }
    return true;
}

bool Cursor::eof() const {
    return need(d).eof;
}
bool Cursor::bof() const {
    return need(d).bof;
}
bool Cursor::hasRecord() const {
    return need(d).current() != nullptr;
}

bool Cursor::isEmpty() const {
    Impl& impl = need(d);
    // A current row, or a record being inserted, counts as not empty. Otherwise one row is fetched
    // without touching the window.
    if (impl.current() || impl.state == EditState::Insert)
        return false;
    return impl.fetch({}, false, true, 1).empty();
}

qint64 Cursor::recordCount() const {
    Impl& impl = need(d);
    Stmt& stmt = impl.statement(
        QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(impl.rowsFrom(), impl.baseSql));
    ResetGuard guard{stmt};
    stmt.bindAll(impl.baseValues);
    return stmt.step() ? sqlite3_column_int64(stmt.get(), 0) : 0;
}

bool Cursor::findKey(const QVariantList& key) {
    Impl& impl = need(d);
    const QVariantList stored = impl.storedKey(key);
    if (impl.state != EditState::Browse)
        post();
    // The first row at or after the key is accepted only if its leading fields equal the key;
    // otherwise the cursor stays where it was. Key ("Smith") finds "Smith, Ann" but not
    // "Smithers".
    std::vector<Row> rows = impl.fetch(stored, true, true, kSearchWindow);
    if (rows.empty())
        return false;
    for (int k = 0; k < stored.size(); ++k) {
        if (!sameStored(rows.front().values[impl.order[k]], stored[k]))
            return false;
    }
    impl.setWindow(std::move(rows), true);
    impl.eof = impl.bof = false;
    return true;
}

void Cursor::findNearest(const QVariantList& key) {
    Impl& impl = need(d);
    const QVariantList stored = impl.storedKey(key);
    if (impl.state != EditState::Browse)
        post();
    std::vector<Row> rows = impl.fetch(stored, true, true, kSearchWindow);
    // No row at or after the key leaves the cursor on the last row with eof set.
    if (rows.empty()) {
        impl.goLast();
        return;
    }
    impl.setWindow(std::move(rows), true);
    impl.eof = impl.bof = false;
}

static int requireField(const Cursor& cursor, const QString& name) {
    const int index = cursor.fieldIndex(name);
    if (index < 0)
        throw DbError(FieldNotFound, QStringLiteral("Field not found: %1").arg(name));
    return index;
}

QVariant Cursor::value(const QString& field) const {
    return value(requireField(*this, field));
}

QVariant Cursor::value(int index) const {
    const FieldDef& f = fieldDef(index);
    return engine::fromStored(f, d->storedValue(index));
}

bool Cursor::isNull(const QString& field) const {
    const Impl& impl = need(d);
    const int index = requireField(*this, field);
    const Row* row = impl.current();
    // A blob need not be read to know that it is there.
    if (impl.state == EditState::Browse && row)
        return !row->values[index].isValid();
    return !impl.storedValue(index).isValid();
}

void Cursor::setValue(const QString& field, const QVariant& value) {
    setValue(requireField(*this, field), value);
}

void Cursor::setValue(int index, const QVariant& value) {
    Impl& impl = need(d);
    const FieldDef& f = fieldDef(index);
    if (impl.state == EditState::Browse || impl.state == EditState::Inactive)
        throw DbError(NotEditing, engine::notEditingText().arg(shownTableName(impl.table)));
    // The conversion to stored form can throw before the buffer changes. A set value replaces an
    // earlier file load of the field.
    impl.buffer[index] = engine::toStored(f, value);
    impl.changed[index] = true;
    impl.blobFiles.erase(index);
}

void Cursor::loadBlobFromFile(const QString& field, const QString& file) {
    Impl& impl = need(d);
    const int index = requireField(*this, field);
    const FieldDef& f = fieldDef(index);
    if (impl.state == EditState::Browse || impl.state == EditState::Inactive)
        throw DbError(NotEditing, engine::notEditingText().arg(shownTableName(impl.table)));
    if (!isBlobType(f.type))
        throw DbError(InvalidValue, QStringLiteral("Field %1 holds no blob").arg(f.name));
    auto blob = std::make_shared<BlobFile>();
    blob->name = file;
    // Opened without blocking, and read only when it is a regular file: a pipe or a device
    // could wait or read for ever.
    blob->fd = ::open(QFile::encodeName(translatePath(file)).constData(),
                      O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (blob->fd < 0 || ::fstat(blob->fd, &info) != 0 || !S_ISREG(info.st_mode))
        throw DbError(FileError, QStringLiteral("Cannot read the file %1.").arg(file));
    // The size is taken now; the bytes are read at post, and the size is checked again then.
    blob->size = qint64(info.st_size);
    if (blob->size > kMaxBlobBytes)
        throw DbError(ValueTooLong,
                      QStringLiteral("The file %1 is larger than a blob field holds.").arg(file));
    // A file of no bytes leaves the field blank, as an empty value does.
    impl.buffer[index] = blob->size > 0 ? QVariant(qint64(1)) : QVariant();
    impl.changed[index] = true;
    if (blob->size > 0)
        impl.blobFiles[index] = std::move(blob);
    else
        impl.blobFiles.erase(index);
}

void Cursor::clearFields() {
    Impl& impl = need(d);
    // Restarting the edit clears the buffer and the file loads. An edit reloads the current row's
    // values; an insert starts blank again.
    if (impl.state == EditState::Insert || impl.state == EditState::Edit)
        impl.startEdit(impl.state);
}

EditState Cursor::state() const {
    return d ? d->state : EditState::Inactive;
}

void Cursor::edit() {
    Impl& impl = need(d);
    // Calling edit while already editing or inserting does nothing.
    if (impl.state != EditState::Browse)
        return;
    // With no current record, edit starts an insert.
    if (!impl.current()) {
        impl.startEdit(EditState::Insert);
        return;
    }
    impl.startEdit(EditState::Edit);
}

void Cursor::insert() {
    Impl& impl = need(d);
    if (impl.state != EditState::Browse)
        post();
    impl.startEdit(EditState::Insert);
}

void Cursor::append() {
    insert();
}

void Cursor::post() {
    Impl& impl = need(d);
    if (impl.state != EditState::Edit && impl.state != EditState::Insert)
        return;
    // A failure while joining, checking or writing throws before endEdit, so the record stays in
    // edit with its buffer.
    impl.joinForWrite();
    impl.checkRecord();
    const qint64 rowid = impl.writeRecord();
    // The record as written: a window of its own, from which the next move reads on.
    Row row{rowid, impl.state == EditState::Edit ? impl.current()->values
                                                 : QVector<QVariant>(impl.buffer.size())};
    for (int i = 0; i < impl.buffer.size(); ++i) {
        if (impl.state == EditState::Insert || impl.changed[i]) {
            const bool blob = isBlobType(impl.def().fields[i].type);
            row.values[i] = blob && impl.buffer[i].isValid() ? QVariant(qint64(1)) : impl.buffer[i];
        }
    }
    impl.endEdit();
    impl.window.clear();
    impl.window.push_back(std::move(row));
    impl.pos = 0;
    impl.blobCache.clear();
    impl.eof = impl.bof = false;
}

void Cursor::cancel() {
    Impl& impl = need(d);
    if (impl.state == EditState::Edit || impl.state == EditState::Insert)
        impl.endEdit();
}

void Cursor::deleteRecord() {
    Impl& impl = need(d);
    // Deleting a record that is being inserted only drops the insert.
    if (impl.state == EditState::Insert) {
        impl.endEdit();
        return;
    }
    impl.requireWritable();
    const Row* row = impl.current();
    if (!row)
        throw DbError(NoCurrentRecord,
                      QStringLiteral("No record to delete in %1").arg(shownTableName(impl.table)));
    impl.joinForWrite();
    // A pending edit of the current record is discarded, not posted.
    impl.endEdit();
    // The key is taken before the delete, so the seek below starts from where the row was.
    const QVariantList key = impl.keyOf(*row);
    impl.runWrite(
        QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(impl.rowsFrom(), impl.rowidName),
        {QVariant(row->rowid)});
    // A loop that deletes record after record reads a few records each time, not the rest of
    // the table.
    std::vector<Row> rows = impl.fetch(key, false, true, kFirstWindow);
    if (!rows.empty()) {
        impl.setWindow(std::move(rows), true);
        impl.eof = impl.bof = false;
        return;
    }
    // With nothing after the deleted row, the cursor lands on the new last row with eof set.
    rows = impl.fetch(key, false, false, kFirstWindow);
    impl.setWindow(std::move(rows), false);
    impl.eof = true;
    impl.bof = impl.window.empty();
}

bool Cursor::isModified() const {
    const Impl& impl = need(d);
    return std::find(impl.changed.begin(), impl.changed.end(), true) != impl.changed.end();
}

void Cursor::beginBatch() {
    Impl& impl = need(d);
    if (impl.batch)
        throw DbError(
            GeneralError,
            QStringLiteral("A batch is already open on %1").arg(shownTableName(impl.table)));
    impl.requireWritable();
    // Inside a unit of work the batch is a nested unit. Otherwise BEGIN IMMEDIATE runs on the own
    // connection, with transactionStarted undone if it fails.
    if (UnitOfWork::active()) {
        // Inside a unit of work the batch is a unit of its own within it.
        impl.batchUnit = std::make_unique<UnitOfWork>();
        impl.batch = true;
        return;
    }
    engine::transactionStarted();
    try {
        impl.t.own().exec(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (...) {
        engine::transactionEnded();
        throw;
    }
    impl.batch = true;
}

void Cursor::commitBatch() {
    Impl& impl = need(d);
    if (!impl.batch)
        return;
    // A pending edit is posted into the batch before it commits.
    if (impl.state != EditState::Browse)
        post();
    if (impl.batchUnit) {
        impl.batchUnit->commit();
        impl.batchUnit.reset();
        impl.batch = false;
        return;
    }
    // A failed COMMIT throws before the batch flag is cleared, so the batch stays open.
    impl.t.own().exec(QStringLiteral("COMMIT"));
    impl.batch = false;
    engine::transactionEnded();
}

void Cursor::rollbackBatch() {
    Impl& impl = need(d);
    if (!impl.batch)
        return;
    // A pending edit is dropped, and reposition follows because rows may have gone.
    impl.endEdit();
    if (impl.batchUnit) {
        impl.batchUnit->rollback();
        impl.batchUnit.reset();
        impl.batch = false;
        impl.reposition();
        return;
    }
    sqlite3_exec(impl.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    impl.batch = false;
    engine::transactionEnded();
    impl.reposition();
}

bool Cursor::inBatch() const {
    return need(d).batch;
}

namespace {

// A run of the copy that takes longer than this shrinks the next; one that takes less than half
// of it lets the next grow, up to a bound that keeps each run's statement short.
constexpr qint64 kRunNanoseconds = 40'000'000;
// Run sizes start at 1 and double while a run takes under 20 ms, halve above 40 ms, and stay
// within 1 to 4096. Runs of 1, 2, 4 grow until a run passes the bound.
constexpr qint64 kLargestRun = 4096;

} // namespace

// Copies every source record into this table in rowid order, keeping the source rowids. Each run
// is an INSERT ... SELECT keyed on the last copied rowid, so a run seeks and skips nothing. Fields
// are matched by position, and only their count is checked. The whole copy is one transaction, so
// a failure leaves none of it.
void Cursor::appendRecordsOf(const Cursor& source,
                             const std::function<void(qint64, qint64)>& beforeRun) {
    Impl& impl = need(d);
    const Impl& from = need(source.d);
    // Refused inside a batch, inside a unit of work, or while a record is being edited.
    if (impl.batch || UnitOfWork::active() || impl.state != EditState::Browse)
        throw DbError(
            GeneralError,
            QStringLiteral("Records cannot be copied into %1 now").arg(shownTableName(impl.table)));
    impl.requireWritable();
    const TableDef& to = impl.def();
    if (to.fields.size() != from.def().fields.size())
        throw DbError(GeneralError,
                      QStringLiteral("%1 has other fields than %2")
                          .arg(shownTableName(impl.table), shownTableName(from.table)));
    QStringList columns{impl.rowidName}, sourceColumns{from.rowidName};
    for (int i = 0; i < to.fields.size(); ++i) {
        columns << quoteIdentifier(to.fields[i].name);
        sourceColumns << quoteIdentifier(from.def().fields[i].name);
    }
    engine::setTableContext(impl.table);
    sqlite3* db = impl.t.own().handle();
    // The source's file is read through this table's own connection, so that one statement
    // moves each run of records from file to file as the engine stores them.
    const QString schema = QStringLiteral("qv_source");
    {
        Stmt attach(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(quoteIdentifier(schema)));
        attach.bind(1, from.t.nativePath);
        attach.run();
    }
    const auto detach = [&] {
        const QByteArray sql = "DETACH DATABASE " + quoteIdentifier(schema).toUtf8();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    };
    bool transaction = false;
    try {
        // The total is counted first, and beforeRun gets the progress as (copied, total).
        qint64 total = 0;
        {
            Stmt count(db, QStringLiteral("SELECT count(*) FROM %1").arg(engine::records(schema)));
            if (count.step())
                total = sqlite3_column_int64(count.get(), 0);
        }
        Stmt copy(db, QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 WHERE %5 > ?1 ORDER "
                                     "BY %5 LIMIT ?2")
                          .arg(engine::records(), columns.join(u", "), sourceColumns.join(u", "),
                               engine::records(schema), from.rowidName));
        engine::transactionStarted();
        transaction = true;
        // A deferred transaction writes this table alone: the source is only read, so the
        // commit needs no super-journal beside the table.
        impl.t.own().exec(QStringLiteral("BEGIN"));
        qint64 copied = 0, last = 0, run = 1;
        while (copied < total) {
            if (beforeRun)
                beforeRun(copied, total);
            QElapsedTimer timer;
            timer.start();
            copy.bind(1, QVariant(last));
            copy.bind(2, QVariant(run));
            copy.run();
            const qint64 changed = sqlite3_changes64(db);
            // A run that inserts nothing ends the loop even if fewer than the total were copied.
            if (changed == 0)
                break;
            copied += changed;
            // Rows go in by ascending rowid, so the last inserted rowid is the largest copied, the
            // next run's lower bound.
            last = sqlite3_last_insert_rowid(db);
            const qint64 took = timer.nsecsElapsed();
            if (took < kRunNanoseconds / 2)
                run = std::min(run * 2, kLargestRun);
            else if (took > kRunNanoseconds)
                run = std::max<qint64>(run / 2, 1);
        }
        impl.t.own().exec(QStringLiteral("COMMIT"));
        transaction = false;
        engine::transactionEnded();
    } catch (...) {
        // On failure the transaction is rolled back, the source detached and the cursor
        // repositioned before the error goes on.
        if (transaction) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            engine::transactionEnded();
        }
        detach();
        impl.reposition();
        throw;
    }
    detach();
    impl.reposition();
}

void Cursor::refresh() {
    Impl& impl = need(d);
    // While editing, refresh does nothing.
    if (impl.state != EditState::Browse)
        return;
    impl.reposition();
}

Bookmark Cursor::bookmark() const {
    const Row* row = need(d).current();
    // Without a current row the bookmark holds rowid 0.
    return Bookmark{row ? row->rowid : 0};
}

bool Cursor::bookmarkValid(const Bookmark& mark) const {
    Impl& impl = need(d);
    if (!mark.isValid())
        return false;
    // Only whether the rowid still exists is checked.
    Stmt& stmt = impl.statement(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(impl.rowsFrom(), impl.rowidName));
    ResetGuard guard{stmt};
    stmt.bind(1, QVariant(mark.row));
    return stmt.step();
}

void Cursor::gotoBookmark(const Bookmark& mark) {
    Impl& impl = need(d);
    if (impl.state != EditState::Browse)
        post();
    // An invalid bookmark or a row that is gone throws NoCurrentRecord.
    if (!mark.isValid() || !impl.positionOnRow(mark.row))
        throw DbError(
            NoCurrentRecord,
            QStringLiteral("The record is no longer in %1").arg(shownTableName(impl.table)));
}

} // namespace qv::db
