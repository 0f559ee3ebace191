#include "platform/db/unit.h"
#include "platform/db/dberror.h"
#include "platform/db/engine.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unitinternal.h"
#include "platform/db/unitplaces.h"
#include "platform/db/unitstate.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

// The interface of the units of work (unit.h); the record, the recovery and the connection they
// rest on are in unitrecord.cpp, unitrecovery.cpp and unitconnection.cpp.
namespace qv::db {

// ---- the unit of work ---------------------------------------------------------------------------

UnitOfWork::UnitOfWork() {
    using namespace unitwork;
    State& s = state();
    openConnection();
    Level level;
    // A unit inside file steps shares their record and serial: its commit keeps them too.
    if (s.levels.empty() && !s.fileSteps)
        beginRecordedWork();
    if (s.levels.empty()) {
        ++s.units;
        s.unitFirst = s.recordBegun ? s.recordCount : 0;
        takeOverAttachments();
    }
    if (s.transaction)
        savepoint(level);
    s.levels.push_back(std::move(level));
    level_ = int(s.levels.size());
    open_ = true;
}

UnitOfWork::~UnitOfWork() {
    if (open_)
        rollback();
}

void UnitOfWork::attach(const QStringList& tables) {
    using namespace unitwork;
    for (const QString& table : tables) {
        if (table.isEmpty() || !active())
            continue;
        engine::setTableContext(table);
        const QString native = nativeTablePath(table);
        if (!fileExists(native) || unitwork::deletedInUnit(native))
            continue;
        unitwork::attachLocked(native, table, OpenMode::Shared);
    }
}

void UnitOfWork::commit() {
    using namespace unitwork;
    if (!open_)
        return;
    State& s = state();
    if (int(s.levels.size()) != level_)
        throw DbError(GeneralError, QStringLiteral("Units of work end in the wrong order"));
    if (level_ > 1) {
        Level level = std::move(s.levels.back());
        s.levels.pop_back();
        open_ = false;
        if (level.savepoint && s.transaction) {
            const QString sql = QStringLiteral("RELEASE ") + level.name;
            exec(sql);
            logEntry(Entry{sql, {}, -1});
        }
        Level& outer = s.levels.back();
        outer.deletedHere << level.deletedHere;
        outer.recorded << level.recorded;
        for (Step& step : level.undo)
            outer.undo.push_back(std::move(step));
        for (Step& step : level.after)
            outer.after.push_back(std::move(step));
        return;
    }
    Failure failure;
    bool committed = false;
    try {
        if (s.transaction)
            unitwork::step(QString());
        if (!s.transaction && s.recordSteps) {
            // File steps without a table written: the mark alone makes them kept.
            sqlite3_exec(s.db, "PRAGMA main.synchronous=FULL", nullptr, nullptr, nullptr);
            writeMark();
        }
        committed = commitTransaction(&failure);
    } catch (...) {
        rollback();
        throw;
    }
    if (!committed) {
        // Every table is as before: the unit ends as rolled back, and says why (the engine
        // does not tell which of the unit's files failed).
        rollback();
        engine::setTableContext(QString());
        engine::raiseCode(failure.extended, failure.system);
    }
    Level level = std::move(s.levels.back());
    s.levels.pop_back();
    open_ = false;
    // A unit that took file steps may have moved or replaced a table under its attachment.
    endOfUnit(s.runs > 0 && !s.fileSteps && !s.recordSteps && s.deleted.isEmpty() &&
              s.pending.empty() && s.db);
    runSteps(s.atEnd, true);
    runSteps(level.after, false);
    if (s.fileSteps) {
        // The file steps around the unit are kept with it (its mark is theirs).
        if (s.recordSteps)
            markOutcome(true);
        applySteps(currentSteps(), true, s.unitFirst);
    } else {
        finishRecord(true);
    }
    if (s.commitHook)
        s.commitHook();
}

void UnitOfWork::rollback() {
    using namespace unitwork;
    if (!open_)
        return;
    State& s = state();
    open_ = false;
    if (int(s.levels.size()) < level_)
        return; // the unit around it has ended already
    // Inner units left open by an exception end with this one.
    while (int(s.levels.size()) > level_)
        rollbackLevel();
    rollbackLevel();
}

bool UnitOfWork::active() {
    using namespace unitwork;
    return !state().levels.empty();
}

void UnitOfWork::afterCommit(std::function<void()> step) {
    using namespace unitwork;
    State& s = state();
    if (s.levels.empty()) {
        step();
        return;
    }
    s.levels.back().after.push_back(std::move(step));
}

void UnitOfWork::onRollback(std::function<void()> undo) {
    using namespace unitwork;
    State& s = state();
    if (!s.levels.empty())
        s.levels.back().undo.push_back(std::move(undo));
}

// The recorded file steps are taken when the unit ends, after its tables are let go.
void UnitOfWork::fileMade(const QString& nativePath) {
    using namespace unitwork;
    if (active())
        stepRecorded({Kind::NewFile, nativePath});
}

void UnitOfWork::removeAfterCommit(const QString& nativePath) {
    using namespace unitwork;
    if (active())
        stepRecorded({Kind::DropFile, nativePath});
    else
        removeFile(unitplaces::resolvedPath(nativePath), true);
}

void UnitOfWork::fileReplaced(const QString& nativePath) {
    using namespace unitwork;
    if (!active())
        return;
    if (!fileExists(nativePath)) {
        fileMade(nativePath);
        return;
    }
    static int copies = 0;
    const QString copy =
        nativePath + QStringLiteral(".qv%1-%2.aside").arg(::getpid()).arg(++copies);
    // The copy is recorded as a file made before it is made, and as the file's old content only
    // once it is whole.
    stepRecorded({Kind::NewFile, copy});
    QFile from(nativePath), to(copy);
    bool whole = from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly);
    if (whole) {
        const QByteArray bytes = from.readAll();
        whole = to.write(bytes) == bytes.size() && to.flush() && ::fsync(to.handle()) == 0;
    }
    to.close();
    if (!whole) {
        to.remove();
        throw DbError(FileError, QStringLiteral("Cannot keep the old content of %1")
                                     .arg(QFileInfo(nativePath).fileName()));
    }
    syncFolderOf(copy);
    stepRecorded({Kind::Saved, nativePath, copy});
}

// ---- file steps outside a unit ------------------------------------------------------------------

FileSteps::FileSteps() {
    using namespace unitwork;
    State& s = state();
    openConnection();
    if (!s.levels.empty() || s.fileSteps)
        throw DbError(GeneralError, QStringLiteral("File steps cannot begin inside a unit"));
    // File steps move and remove tables: none stays attached under them.
    unitwork::letGoOfKept();
    beginRecordedWork();
    s.fileSteps = true;
    open_ = true;
}

FileSteps::~FileSteps() {
    using namespace unitwork;
    if (!open_)
        return;
    State& s = state();
    // Not kept: undone as the next start would after a kill, unless a unit inside them has
    // committed.
    const qint64 mark = s.db ? readMark(s.db) : -1;
    const bool kept = mark >= s.serial;
    finishRecord(kept);
    s.fileSteps = false;
}

void FileSteps::made(const QString& table) {
    using namespace unitwork;
    record({Kind::Made, nativeTablePath(table), {}, expandTableName(table)});
}

void FileSteps::madeFile(const QString& nativePath) {
    using namespace unitwork;
    record({Kind::NewFile, nativePath});
}

void FileSteps::rename(const QString& from, const QString& to) {
    using namespace unitwork;
    record({Kind::Moved, nativeTablePath(from), nativeTablePath(to), expandTableName(from),
            expandTableName(to)});
    renameTable(from, to);
}

void FileSteps::removeOnKeep(const QString& table) {
    using namespace unitwork;
    record({Kind::Gone, nativeTablePath(table), {}, expandTableName(table)});
}

void FileSteps::keep() {
    using namespace unitwork;
    if (!open_)
        return;
    State& s = state();
    if (s.recordBegun) {
        if (readMark(s.db) < s.serial) {
            sqlite3_exec(s.db, "PRAGMA main.synchronous=FULL", nullptr, nullptr, nullptr);
            writeMark();
        }
    }
    finishRecord(true);
    s.fileSteps = false;
    open_ = false;
}

// ---- runs of units ------------------------------------------------------------------------------

UnitRun::UnitRun() {
    using namespace unitwork;
    ++state().runs;
    open_ = true;
}

UnitRun::~UnitRun() {
    end();
}

void UnitRun::end() {
    using namespace unitwork;
    if (!open_)
        return;
    open_ = false;
    State& s = state();
    if (--s.runs == 0)
        unitwork::letGoOfKept();
}

// ---- fault injection, for tests -----------------------------------------------------------------

void injectFault(int step) {
    using namespace unitwork;
    State& s = state();
    s.faultAt = step;
    s.steps = 0;
}

int stepsTaken() {
    using namespace unitwork;
    return state().steps;
}

} // namespace qv::db

namespace qv::db::unitwork {

void step(const QString& table) {
    State& s = state();
    ++s.steps;
    if (s.faultAt > 0 && s.steps == s.faultAt) {
        s.faultAt = 0;
        throw DbError(FileError, table.isEmpty()
                                     ? QStringLiteral("Disk full.")
                                     : QStringLiteral("Disk full.\nTable: %1").arg(table));
    }
}

} // namespace qv::db::unitwork
