#pragma once

#include "platform/db/cursor.h"
#include "platform/db/engine.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// The unit of work as the store's own sources see it. Not part of the interface.
namespace qv::db::unitwork {

bool active();
// The unit's engine connection (only while a unit is open).
sqlite3* handle();
// Changes whenever the unit's attachments are dropped; statements prepared on the unit's
// connection before a change are stale.
quint64 generation();
// Changes with every outermost unit that begins.
quint64 unitNumber();
// Detaches the tables that a run of units keeps attached, when no unit is open: before a table
// is opened for exclusive use, and when the run ends.
void letGoOfKept();

// The key under which the unit knows a file: its canonical path.
QString keyOf(const QString& nativePath);
// The schema under which the file (by its key) is attached to the unit, or empty.
QString schemaOf(const QString& key);
// Attaches the file for writing (a cursor that holds its own lock on it). Returns the schema.
QString attachForWrite(const QString& nativePath, const QString& table);
// Attaches the file for a Connection: takes a lock of the mode unless already attached.
QString attachLocked(const QString& nativePath, const QString& table, OpenMode mode);
// A cursor closing on an attached file hands its lock to the unit, which keeps the file locked
// until the unit ends.
void adoptLock(const QString& key, engine::TableLock& lock);
// Whether the unit holds a lock on the attached file (by its key).
bool holdsLock(const QString& key);

// Runs a statement that changes rows of attached tables (stored values bound by position),
// inside the unit's transaction. Returns the rows changed; *rowid receives the last inserted
// row id.
int write(const QString& sql, const QVariantList& stored, qint64* rowid = nullptr);
// Runs a statement that changes a table's definition (an index) inside the unit.
void writeSchema(const QString& sql, const QVariantList& stored);
// Before a prepared statement of the unit's connection that writes is stepped.
void beforeWrite();
// After it has run to its end: records it for a replay.
void afterWrite(sqlite3_stmt* statement);
// Before a write that no statement records (a blob written in pieces): the unit's work can no
// longer be replayed, so a late attachment fails as a busy table instead.
void writeUnrecorded();

// A table deleted inside the unit: its files go after the outermost commit, while the flag
// markDeleted() gives is still true. A table made again at that path, or an inner unit that
// rolls the deletion back, clears the flag.
bool deletedInUnit(const QString& nativePath);
std::shared_ptr<bool> markDeleted(const QString& nativePath);
void unmarkDeleted(const QString& nativePath);

// File steps of the open unit, written to its record before they are taken (nothing outside a
// unit): a table made, a table set aside under another name, a table renamed, a table deleted.
// The tables are also given as the session names them, for the texts of a unit that waits.
void recordMade(const QString& nativePath, const QString& table);
void recordAside(const QString& nativePath, const QString& asidePath, const QString& table);
void recordMoved(const QString& from, const QString& to, const QString& fromTable,
                 const QString& toTable);
void recordGone(const QString& nativePath, const QString& table);
// A file (a copy under a temporary name) that a unit's or file steps' table operation is about
// to make beside the table; removed when they are undone.
void recordNewFile(const QString& nativePath, const QString& table);

// Refuses (TableInUse) a table file that a unit recovery could not finish still has to change,
// after trying that unit again where it may (outside a unit of work).
void refuseIfWaiting(const QString& nativePath, const QString& table);

// For tests: runs between the rollback and the replay of a late attachment, where another opener
// may change a table.
void setReplayHook(std::function<void()> hook);
// For tests: runs after each outermost unit has committed and done its file steps.
void setCommitHook(std::function<void()> hook);

// One step of the store for fault injection; throws when a fault is due.
void step(const QString& table);

} // namespace qv::db::unitwork
