#pragma once

#include "fielddefs.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

namespace qv::db {

enum class OpenMode {
    Shared,    // others may open the table too, except exclusively
    Exclusive, // nobody else may open the table while this cursor holds it
};

enum class EditState { Inactive, Browse, Edit, Insert };

// A position that survives moves of the cursor; valid while its record exists.
struct Bookmark {
    qint64 row = 0; // 0: no record
    bool isValid() const { return row != 0; }
    bool operator==(const Bookmark&) const = default;
};

// The most bytes one blob field holds.
inline constexpr qint64 kMaxBlobBytes = 1'000'000'000;

// A cursor over one table in the order of one of its indexes (the primary key or a named
// secondary index; a table without a key is in the order of insertion). Records are ordered by
// the index fields with binary (case-sensitive) comparison, blank first, then by insertion for
// records with equal keys. Rows are read in small windows, so walking a large table or range
// costs the same per record as a small one.
//
// Field values: a blank field is an invalid QVariant (QVariant()) whatever its type; text is
// QString, I and S are int, N and $ double, D QDate, T QTime, @ QDateTime, L bool, M QString,
// G and B QByteArray.
//
// Each post is written and made durable on its own.
class Cursor {
public:
    Cursor();
    // Opens at once; see open().
    explicit Cursor(const QString& table, const QString& indexName = {},
                    OpenMode mode = OpenMode::Shared);
    ~Cursor();
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Opens the table (alias or path) on the primary key ("" or the primary's name) or a named
    // index, positioned on the first record. Errors: TableNotFound, TableInUse,
    // PasswordRequired, IndexNotFound. Media that cannot be written open read-only.
    void open(const QString& table, const QString& indexName = {},
              OpenMode mode = OpenMode::Shared);
    void close(); // cancels a pending edit or insert; no error when closed
    bool isOpen() const;
    bool isReadOnly() const;
    QString table() const;      // the name as given to open()
    QString nativePath() const; // the file
    OpenMode mode() const;
    const TableDef& definition() const;

    // Fields.
    int fieldCount() const;
    int fieldIndex(const QString& name) const; // -1 when absent
    const FieldDef& fieldDef(int index) const;
    const FieldDef& fieldDef(const QString& name) const; // throws FieldNotFound

    // Index. Switching keeps the current record when it is still in range and filter.
    void setIndex(const QString& indexName);
    QString indexName() const;       // "" for an unnamed primary key
    QStringList indexFields() const; // empty for a table without a key in primary order

    // Key range on the leading fields of the current index: records whose leading key fields,
    // compared as a whole in index order, lie between low and high inclusive. low and high may
    // hold fewer values than the index has fields; an empty low or high leaves that end open.
    // Setting a range moves to its first record.
    void setRange(const QVariantList& low, const QVariantList& high);
    void cancelRange();
    bool hasRange() const;

    // Filter text: comparisons of a field in brackets (or a plain field name) with a quoted
    // text, a number, TRUE, FALSE or NULL (= <> < > <= >=), a bare logical field meaning it is
    // true, joined with AND, OR, NOT and parentheses, e.g.
    // "([Album ID] = 'X') AND ([Image Reference])". Any other form throws InvalidFilter when
    // the filter is set. Values are bound, never pasted into a statement.
    void setFilter(const QString& text);
    QString filter() const;
    void setFiltered(bool on); // moves to the first record
    bool isFiltered() const;

    // Navigation inside range and filter. next() at the last record sets eof() and stays;
    // prior() at the first sets bof() and stays.
    void first();
    void last();
    bool next();               // false at the end
    bool prior();              // false at the start
    bool moveBy(int distance); // steps; false when an end was reached
    bool eof() const;
    bool bof() const;
    bool isEmpty() const;       // no record in range and filter
    bool hasRecord() const;     // positioned on a record
    qint64 recordCount() const; // records in range and filter

    // Searches on the current index. The key holds values for the leading index fields.
    // findKey: the first record whose leading fields equal the key exactly; when there is none,
    // false and the cursor stays where it was.
    bool findKey(const QVariantList& key);
    // findNearest: the first record whose key is at or after the given key (so a text prefix
    // finds the first text that begins with it); after the last record: the last record.
    // gotoNearest is the same.
    void findNearest(const QVariantList& key);
    void gotoNearest(const QVariantList& key) { findNearest(key); }
    bool gotoKey(const QVariantList& key) { return findKey(key); }

    // Field access on the current record (or on the record being edited or inserted).
    QVariant value(const QString& field) const;
    QVariant value(int index) const;
    bool isNull(const QString& field) const;
    // Only in Edit or Insert state. A value of another type is converted (throws InvalidValue
    // when it cannot be); text longer than an A field throws ValueTooLong; an invalid QVariant
    // or an empty text makes the field blank.
    void setValue(const QString& field, const QVariant& value);
    void setValue(int index, const QVariant& value);
    void clearFields(); // all fields blank (Insert) or the record's values again (Edit)
    // Loads a blob field (G or B) from a file (a drive path, or a native one), as a desktop
    // database's blob field loads from a file: the file is opened now and its bytes go into the
    // record in pieces when the record is posted, never held in memory whole. The post writes
    // the record and the bytes together or not at all; a file that no longer has its length
    // fails the post. Errors: FileError (no regular file to read), ValueTooLong (more than
    // kMaxBlobBytes), InvalidValue (a field of another type).
    void loadBlobFromFile(const QString& field, const QString& file);

    // Editing. post() writes the record and leaves the cursor on it in index order; a
    // duplicate of a unique key throws KeyViolation and keeps the edit state.
    EditState state() const;
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord(); // moves to the following record (or the previous at the end)
    bool isModified() const;

    // A batch: the posts between beginBatch() and commitBatch() become durable together, at
    // the commit, which costs one write to disk instead of one per post. For long runs of
    // posts into one table (copying a table record by record). rollbackBatch() undoes the
    // batch's posts; closing the cursor inside a batch rolls it back.
    void beginBatch();
    void commitBatch();
    void rollbackBatch();
    bool inBatch() const;

    // Appends every record of source, a table of as many fields in the same order, to this
    // table, which must be empty: each record as it is stored and in the source's order of
    // insertion, so that records of equal keys keep their order. The records are copied a run at
    // a time, the runs growing while they take little time, all in one transaction that becomes
    // durable at its end; beforeRun(copied, total) is called before each run and may throw to
    // stop the copy, which then leaves this table as it was. Not inside a batch or a unit of
    // work.
    void appendRecordsOf(const Cursor& source,
                         const std::function<void(qint64 copied, qint64 total)>& beforeRun);

    // Reads the current record and its neighbourhood again (picks up changes by others).
    void refresh();

    Bookmark bookmark() const;
    bool bookmarkValid(const Bookmark& mark) const;
    void gotoBookmark(const Bookmark& mark); // throws NoCurrentRecord when it is gone

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

} // namespace qv::db
