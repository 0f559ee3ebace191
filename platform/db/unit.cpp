#include "platform/db/unit.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/engine.h"
#include "platform/db/unitinternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <unistd.h>
#include <vector>

namespace qv::db {

namespace unitwork {
QString keyOf(const QString& nativePath);
}

namespace {

using Step = std::function<void()>;

struct Attachment {
    QString native; // the file's key (its canonical path)
    QString table;
    QString schema;
    engine::TableLock lock;
};

struct Entry {
    QString sql;
    QVariantList stored; // empty: the text holds every value
    int changes = -1;    // -1: not checked (savepoints)
};

struct Level {
    bool savepoint = false;
    QString name;
    size_t logMark = 0;
    std::vector<Step> undo;
    std::vector<Step> after;
    QStringList deletedHere; // keys of the tables this level deleted
};

struct State {
    sqlite3* db = nullptr;
    QString directory;
    std::vector<Attachment> attached;
    std::vector<Level> levels;
    std::vector<Entry> log;
    std::vector<Step> atEnd; // undo steps of inner units that rolled back
    QHash<QString, std::shared_ptr<bool>> deleted; // tables deleted by the unit, by key
    std::map<QString, engine::Stmt> statements;
    bool transaction = false;
    quint64 generation = 1;
    int counter = 0;
    int savepoints = 0;
    // fault injection
    int faultAt = 0;
    int steps = 0;
};

State& state() {
    static State s;
    return s;
}

QString defaultDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/quorvella/units");
}

void exec(const QString& sql) {
    State& s = state();
    engine::check(s.db, sqlite3_exec(s.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr));
}

// The main files of processes that have ended, unless a super-journal still names one.
void removeStaleMainFiles(const QString& directory) {
    const QDir dir(directory);
    const QStringList files = dir.entryList({QStringLiteral("unit-*")}, QDir::Files);
    for (const QString& name : files) {
        if (!name.endsWith(u".db"))
            continue;
        bool ok = false;
        const int pid = name.mid(5, name.size() - 8).toInt(&ok);
        if (!ok || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const bool named = std::any_of(files.begin(), files.end(), [&](const QString& other) {
            return other.startsWith(name + QStringLiteral("-"));
        });
        if (!named)
            QFile::remove(dir.filePath(name));
    }
}

void openConnection() {
    State& s = state();
    if (s.db)
        return;
    const QString directory = s.directory.isEmpty() ? defaultDirectory() : s.directory;
    QDir().mkpath(directory);
    removeStaleMainFiles(directory);
    // A main file of the process's own: the engine names the super-journal of a commit after it,
    // and finds it there again after a crash.
    const QString path = directory + QStringLiteral("/unit-%1.db").arg(::getpid());
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        throw DbError(FileError, QStringLiteral("Cannot start a unit of work."));
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_extended_result_codes(db, 1);
    // The unit's changes stay in memory until the commit: a table file is never locked
    // exclusively in the middle of a unit, so the other openers in the process can still read.
    sqlite3_exec(db, "PRAGMA cache_spill=OFF", nullptr, nullptr, nullptr);
    s.db = db;
}

engine::Stmt& prepared(const QString& sql) {
    State& s = state();
    auto it = s.statements.find(sql);
    if (it == s.statements.end()) {
        if (s.statements.size() > 256)
            s.statements.clear();
        it = s.statements.emplace(sql, engine::Stmt(s.db, sql)).first;
    }
    return it->second;
}

// Runs a cached statement once with the values bound; it is reset however it ends.
void runPrepared(const QString& sql, const QVariantList& stored) {
    engine::Stmt& stmt = prepared(sql);
    stmt.bindAll(stored);
    try {
        stmt.step();
    } catch (...) {
        stmt.reset();
        throw;
    }
    stmt.reset();
}

void savepoint(Level& level) {
    State& s = state();
    level.name = QStringLiteral("qv_unit_%1").arg(++s.savepoints);
    const QString sql = QStringLiteral("SAVEPOINT ") + level.name;
    exec(sql);
    level.logMark = s.log.size();
    s.log.push_back(Entry{sql, {}, -1});
    level.savepoint = true;
}

void beginTransaction() {
    State& s = state();
    engine::transactionStarted();
    const int rc = sqlite3_exec(s.db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        engine::transactionEnded();
        engine::raise(s.db, rc);
    }
    s.transaction = true;
}

void endTransaction(bool commit) {
    State& s = state();
    if (!s.transaction)
        return;
    if (commit) {
        const int rc = sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = QString::fromUtf8(sqlite3_errmsg(s.db));
            sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
            s.transaction = false;
            engine::transactionEnded();
            engine::raise(s.db, rc);
        }
    } else {
        sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    s.transaction = false;
    engine::transactionEnded();
}

void detachAll() {
    State& s = state();
    s.statements.clear();
    for (Attachment& a : s.attached) {
        const QString sql = QStringLiteral("DETACH DATABASE %1").arg(quoteIdentifier(a.schema));
        sqlite3_exec(s.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    s.attached.clear(); // the locks go after the engine has let go of the files
    ++s.generation;
}

void runSteps(std::vector<Step>& steps, bool reverse) {
    std::vector<Step> run;
    run.swap(steps);
    if (reverse)
        std::reverse(run.begin(), run.end());
    for (Step& step : run) {
        try {
            step();
        } catch (...) {
        }
    }
}

// Opens the engine transaction at the first write of the unit: every open level gets its
// savepoint then.
void ensureTransaction() {
    State& s = state();
    if (s.transaction)
        return;
    beginTransaction();
    try {
        for (size_t k = 1; k < s.levels.size(); ++k)
            savepoint(s.levels[k]);
    } catch (...) {
        endTransaction(false);
        throw;
    }
}

void runEntry(const Entry& entry) {
    State& s = state();
    if (entry.stored.isEmpty()) {
        const QByteArray sql = entry.sql.toUtf8();
        engine::check(s.db, sqlite3_exec(s.db, sql.constData(), nullptr, nullptr, nullptr));
    } else {
        runPrepared(entry.sql, entry.stored);
    }
    if (entry.changes >= 0 && sqlite3_changes(s.db) != entry.changes)
        throw DbError(TableInUse, QStringLiteral("Table is busy."));
}

QString attachFile(const QString& native, const QString& table, engine::TableLock lock) {
    State& s = state();
    if (s.attached.size() >= 10)
        throw DbError(GeneralError,
                      QStringLiteral("Too many tables for one command: %1").arg(table));
    const bool replay = s.transaction;
    if (replay)
        endTransaction(false);
    const QString schema = QStringLiteral("u%1").arg(++s.counter);
    try {
        engine::Stmt attach(
            s.db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(quoteIdentifier(schema)));
        attach.bind(1, native);
        attach.run();
        for (const char* pragma : {"journal_mode=DELETE", "synchronous=FULL"}) {
            const QString sql =
                QStringLiteral("PRAGMA %1.%2").arg(quoteIdentifier(schema), QLatin1String(pragma));
            sqlite3_exec(s.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        }
        s.attached.push_back(Attachment{unitwork::keyOf(native), table, schema, std::move(lock)});
    } catch (...) {
        if (replay) {
            // The unit cannot go on: what it wrote is gone.
            s.log.clear();
            for (Level& level : s.levels)
                level.savepoint = false;
        }
        throw;
    }
    if (replay) {
        // The engine attaches no file inside a transaction: the unit's work so far is written
        // again after the attachment, and must come out the same.
        std::vector<Entry> log;
        log.swap(s.log);
        try {
            beginTransaction();
            for (const Entry& entry : log) {
                runEntry(entry);
                s.log.push_back(entry);
            }
        } catch (...) {
            endTransaction(false);
            s.log.clear();
            for (Level& level : s.levels)
                level.savepoint = false;
            throw;
        }
    }
    return schema;
}

void rollbackLevel() {
    State& s = state();
    Level level = std::move(s.levels.back());
    s.levels.pop_back();
    if (s.levels.empty()) {
        endTransaction(false);
        s.log.clear();
        detachAll();
        s.deleted.clear();
        runSteps(level.undo, true);
        runSteps(s.atEnd, true);
        return;
    }
    if (level.savepoint && s.transaction) {
        const QString sql =
            QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(level.name);
        sqlite3_exec(s.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        s.log.resize(level.logMark);
    } else if (s.transaction) {
        // The level began before the unit's first write: everything written is its own.
        endTransaction(false);
        s.log.clear();
        for (Level& outer : s.levels)
            outer.savepoint = false;
    }
    // The tables it deleted are there again at once; files of the inner unit are undone when
    // the whole unit ends, after the engine has let go of them.
    for (const QString& key : std::as_const(level.deletedHere)) {
        if (auto it = s.deleted.find(key); it != s.deleted.end()) {
            *it.value() = false;
            s.deleted.erase(it);
        }
    }
    for (Step& step : level.undo)
        s.atEnd.push_back(std::move(step));
}

} // namespace

// ---- the interface --------------------------------------------------------------------------

UnitOfWork::UnitOfWork() {
    State& s = state();
    openConnection();
    Level level;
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

void UnitOfWork::commit() {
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
            s.log.push_back(Entry{sql, {}, -1});
        }
        Level& outer = s.levels.back();
        outer.deletedHere << level.deletedHere;
        for (Step& step : level.undo)
            outer.undo.push_back(std::move(step));
        for (Step& step : level.after)
            outer.after.push_back(std::move(step));
        return;
    }
    try {
        if (s.transaction)
            unitwork::step(QString());
        endTransaction(true);
    } catch (...) {
        rollback();
        throw;
    }
    Level level = std::move(s.levels.back());
    s.levels.pop_back();
    open_ = false;
    s.log.clear();
    detachAll();
    s.deleted.clear();
    runSteps(s.atEnd, true);
    runSteps(level.after, false);
}

void UnitOfWork::rollback() {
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
    return !state().levels.empty();
}

void UnitOfWork::afterCommit(std::function<void()> step) {
    State& s = state();
    if (s.levels.empty()) {
        step();
        return;
    }
    s.levels.back().after.push_back(std::move(step));
}

void UnitOfWork::onRollback(std::function<void()> undo) {
    State& s = state();
    if (!s.levels.empty())
        s.levels.back().undo.push_back(std::move(undo));
}

void setUnitDirectory(const QString& directory) {
    state().directory = directory;
}

QString unitDirectory() {
    const State& s = state();
    return s.directory.isEmpty() ? defaultDirectory() : s.directory;
}

void injectFault(int step) {
    State& s = state();
    s.faultAt = step;
    s.steps = 0;
}

int stepsTaken() {
    return state().steps;
}

// ---- for the store's own sources ------------------------------------------------------------

namespace unitwork {

bool active() {
    return !state().levels.empty();
}

sqlite3* handle() {
    return state().db;
}

quint64 generation() {
    return state().generation;
}

QString keyOf(const QString& nativePath) {
    const QString canonical = QFileInfo(nativePath).canonicalFilePath();
    return canonical.isEmpty() ? nativePath : canonical;
}

QString schemaOf(const QString& key) {
    for (const Attachment& a : state().attached) {
        if (a.native == key)
            return a.schema;
    }
    return {};
}

QString attachForWrite(const QString& nativePath, const QString& table) {
    const QString schema = schemaOf(keyOf(nativePath));
    if (!schema.isEmpty())
        return schema;
    return attachFile(nativePath, table, engine::TableLock());
}

QString attachLocked(const QString& nativePath, const QString& table, OpenMode mode) {
    const QString schema = schemaOf(keyOf(nativePath));
    if (!schema.isEmpty())
        return schema;
    engine::TableLock lock;
    lock.acquire(nativePath, mode, table);
    return attachFile(nativePath, table, std::move(lock));
}

void adoptLock(const QString& key, engine::TableLock& lock) {
    for (Attachment& a : state().attached) {
        if (a.native == key && !a.lock.held()) {
            a.lock = std::move(lock);
            return;
        }
    }
}

int write(const QString& sql, const QVariantList& stored, qint64* rowid) {
    State& s = state();
    ensureTransaction();
    runPrepared(sql, stored);
    const int changes = sqlite3_changes(s.db);
    if (rowid)
        *rowid = sqlite3_last_insert_rowid(s.db);
    s.log.push_back(Entry{sql, stored, changes});
    return changes;
}

void writeSchema(const QString& sql, const QVariantList& stored) {
    State& s = state();
    ensureTransaction();
    runPrepared(sql, stored);
    s.log.push_back(Entry{sql, stored, -1});
}

void beforeWrite() {
    ensureTransaction();
}

void afterWrite(sqlite3_stmt* statement) {
    State& s = state();
    char* expanded = sqlite3_expanded_sql(statement);
    if (!expanded)
        throw DbError(GeneralError, QStringLiteral("Cannot record the unit's work"));
    s.log.push_back(Entry{QString::fromUtf8(expanded), {}, sqlite3_changes(s.db)});
    sqlite3_free(expanded);
}

bool deletedInUnit(const QString& nativePath) {
    return active() && state().deleted.contains(keyOf(nativePath));
}

std::shared_ptr<bool> markDeleted(const QString& nativePath) {
    State& s = state();
    const QString key = keyOf(nativePath);
    auto flag = std::make_shared<bool>(true);
    s.deleted.insert(key, flag);
    if (!s.levels.empty())
        s.levels.back().deletedHere << key;
    return flag;
}

void unmarkDeleted(const QString& nativePath) {
    State& s = state();
    if (auto it = s.deleted.find(keyOf(nativePath)); it != s.deleted.end()) {
        *it.value() = false;
        s.deleted.erase(it);
    }
}

void step(const QString& table) {
    State& s = state();
    ++s.steps;
    if (s.faultAt > 0 && s.steps == s.faultAt) {
        s.faultAt = 0;
        throw DbError(FileError, table.isEmpty() ? QStringLiteral("Disk full.")
                                                 : QStringLiteral("Disk full.\nTable: %1").arg(table));
    }
}

} // namespace unitwork

} // namespace qv::db
