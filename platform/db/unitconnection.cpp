#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/engine.h"
#include "platform/db/engineopen.h"
#include "platform/db/session.h"
#include "platform/db/unit.h"
#include "platform/db/unitinternal.h"
#include "platform/db/unitstate.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// The units' connection: the engine connection that the units of the process share, in the unit
// directory, with the tables they write attached, their transaction and savepoints, and the
// commit with its mark in the main file.
namespace qv::db::unitwork {

// ---- the unit directory -------------------------------------------------------------------------

namespace {

// What a unit may keep of its own statements for a replay after a late attachment.
constexpr qint64 kReplayBytes = 16 * 1024 * 1024;

QString defaultDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/quorvella/units");
}

bool isDrivePath(const QString& path) {
    return path.size() >= 3 && path.at(1) == u':' && path.at(2) == u'\\';
}

// The folder's name as the catalogue names it, for messages.
QString shownDirectory() {
    QString shown = configuredDirectory();
    const QChar separator = isDrivePath(shown) ? u'\\' : u'/';
    if (!shown.endsWith(separator))
        shown += separator;
    return shown;
}

QString folderReason(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("Disk full.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Access to the folder is denied.");
    case EROFS:
        return QStringLiteral("The folder's medium is read-only.");
    case ENOENT:
    case ENOTDIR:
    case EEXIST:
        return QStringLiteral("The folder cannot be made.");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Too many files are open.");
    default:
        return QStringLiteral("The folder cannot be written.");
    }
}

QString hostName() {
    QString name = QSysInfo::machineHostName();
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != u'-')
            c = u'-';
    }
    return name.isEmpty() ? QStringLiteral("host") : name.left(40);
}

} // namespace

State& state() {
    static State s;
    return s;
}

QString configuredDirectory() {
    const State& s = state();
    return s.directory.isEmpty() ? defaultDirectory() : s.directory;
}

[[noreturn]] void folderFailure(int error) {
    throw DbError(FileError, QStringLiteral("Cannot start a unit of work.\nFolder: %1\n%2")
                                 .arg(shownDirectory(), folderReason(error)));
}

QString resolvedDirectory() {
    const QString configured = configuredDirectory();
    QString native;
    try {
        native = isDrivePath(configured) ? translatePath(configured) : configured;
    } catch (const DbError&) {
        folderFailure(ENOENT);
    }
    if (native.isEmpty())
        folderFailure(ENOENT);
    return native;
}

// ---- the main file's mark -----------------------------------------------------------------------

namespace {

// The mark of a main file of another process that has ended; -1 when it cannot be read.
qint64 readMarkOf(const QString& mainPath) {
    if (!fileExists(mainPath))
        return -1;
    sqlite3* db = nullptr;
    qint64 mark = -1;
    if (sqlite3_open_v2(encoded(mainPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, engine::kLookBusyWaitMs);
        mark = readMark(db);
    }
    sqlite3_close(db);
    return mark;
}

} // namespace

qint64 readMark(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    qint64 mark = -1;
    if (sqlite3_prepare_v2(db, "SELECT serial FROM main.qv_unit", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        mark = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return mark;
}

// ---- the connection -----------------------------------------------------------------------------

// A process that ends leaves no record or main file of its own behind.
State::~State() {
    if (db && pid == ::getpid() && levels.empty() && !fileSteps)
        closeConnection();
}

void closeConnection() {
    State& s = state();
    s.statements.clear();
    if (s.db)
        sqlite3_close_v2(s.db);
    s.db = nullptr;
    // Attachments that a run of units kept go with the connection.
    s.attached.clear();
    s.keys.clear();
    engine::unitFilesReleased();
    ++s.generation;
    if (s.recordFd >= 0) {
        // Steps that could not be done yet stay in the record for the next start.
        if (!s.pending.empty())
            finishRecord(false);
        if (s.pending.empty())
            ::unlink(encoded(s.recordPath).constData());
        ::close(s.recordFd);
    }
    s.recordFd = -1;
    s.recordBegun = false;
    s.pending.clear();
    if (!s.mainPath.isEmpty()) {
        ::unlink(encoded(s.mainPath).constData());
        ::unlink(encoded(s.mainPath + QStringLiteral("-journal")).constData());
    }
    s.mainPath.clear();
    s.native.clear();
}

// A child process forked from one with an open connection starts its own: the parent's
// connection, record and lock stay the parent's.
void leaveParentsConnection() {
    State& s = state();
    if (s.pid == 0 || s.pid == ::getpid())
        return;
    s.statements.clear();
    for (Attachment& a : s.attached)
        a.lock.abandon();
    s.attached.clear();
    s.keys.clear();
    ++s.generation;
    s.levels.clear();
    s.log.clear();
    s.atEnd.clear();
    s.deleted.clear();
    s.transaction = false;
    s.fileSteps = false;
    if (s.db)
        sqlite3_close_v2(s.db);
    s.db = nullptr;
    if (s.recordFd >= 0)
        ::close(s.recordFd);
    s.recordFd = -1;
    s.recordBegun = false;
    s.mainPath.clear();
    s.native.clear();
    s.pid = 0;
}

void openConnection() {
    State& s = state();
    leaveParentsConnection();
    if (s.db)
        return;
    const QString folder = resolvedDirectory();
    if (!QFileInfo(folder).isDir()) {
        if (QFileInfo(folder).exists())
            folderFailure(ENOTDIR);
        errno = 0;
        if (!QDir().mkpath(folder))
            folderFailure(errno ? errno : EACCES);
    }
    const QString base = folder + QStringLiteral("/unit-%1-%2").arg(hostName()).arg(::getpid());
    // A process of the same number that was killed left its unit here: it is put right before
    // its name is taken over, and a unit that waits keeps its name.
    if (fileExists(base + QStringLiteral(".rec")))
        recoverIn(folder, QString());
    QString stem = base;
    for (int n = 2;
         fileExists(stem + QStringLiteral(".rec")) || fileExists(stem + QStringLiteral(".db")); ++n)
        stem = base + QStringLiteral("-%1").arg(n);
    const QString recordPath = stem + QStringLiteral(".rec");
    const int fd =
        ::open(encoded(recordPath).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        folderFailure(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        folderFailure(error);
    }
    const QString mainPath = stem + QStringLiteral(".db");
    ::unlink(encoded(mainPath).constData());
    ::unlink(encoded(mainPath + QStringLiteral("-journal")).constData());
    sqlite3* db = nullptr;
    // A main file of the process's own: the engine names the super-journal of a commit after it,
    // and every opener finds it there again after a kill.
    int rc = sqlite3_open_v2(encoded(mainPath).constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, engine::kBusyWaitMs);
        sqlite3_extended_result_codes(db, 1);
        // The mark is made durable by the units that need it; its table needs no sync.
        rc = sqlite3_exec(db,
                          "PRAGMA main.journal_mode=DELETE;"
                          "PRAGMA main.synchronous=OFF;"
                          "CREATE TABLE IF NOT EXISTS main.qv_unit (serial INTEGER);"
                          "INSERT INTO main.qv_unit SELECT 0 WHERE NOT EXISTS "
                          "(SELECT 1 FROM main.qv_unit);",
                          nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        const int error = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close(db);
        ::close(fd);
        ::unlink(encoded(recordPath).constData());
        ::unlink(encoded(mainPath).constData());
        ::unlink(encoded(mainPath + QStringLiteral("-journal")).constData());
        folderFailure(error ? error : (rc == SQLITE_FULL ? ENOSPC : EIO));
    }
    s.db = db;
    s.pid = ::getpid();
    s.native = folder;
    s.mainPath = mainPath;
    s.recordFd = fd;
    s.recordPath = recordPath;
    s.recordBegun = false;
    s.serial = std::max<qint64>(s.serial, readMark(db));
}

void exec(const QString& sql) {
    State& s = state();
    engine::check(s.db, sqlite3_exec(s.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr));
}

// ---- transactions, savepoints and the commit ----------------------------------------------------

namespace {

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

qint64 sizeOf(const QVariantList& values) {
    qint64 bytes = 0;
    for (const QVariant& v : values) {
        if (v.typeId() == QMetaType::QByteArray)
            bytes += v.toByteArray().size();
        else if (v.typeId() == QMetaType::QString)
            bytes += v.toString().size() * 2;
        else
            bytes += 16;
    }
    return bytes;
}

void clearLog() {
    State& s = state();
    s.log.clear();
    s.logBytes = 0;
    s.replayable = true;
}

void beginTransaction() {
    State& s = state();
    // The main file's mark decides the outcome of the unit after a kill only when the unit has
    // file steps; then it is made as durable as the tables.
    sqlite3_exec(s.db,
                 s.recordSteps ? "PRAGMA main.synchronous=FULL" : "PRAGMA main.synchronous=OFF",
                 nullptr, nullptr, nullptr);
    s.syncMainLate = false;
    const int rc = sqlite3_exec(s.db, "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        engine::raise(s.db, rc);
    s.transaction = true;
}

void abandonTransaction() {
    State& s = state();
    if (!s.transaction)
        return;
    sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    s.transaction = false;
}

// The main file's pages of a unit that began without file steps and took one later.
void syncMainFile() {
    State& s = state();
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(s.db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods)
        file->pMethods->xSync(file, SQLITE_SYNC_FULL);
}

// What the engine did with the unit after COMMIT reported an error: true when it committed.
bool committedDespite(int rc) {
    State& s = state();
    if (!sqlite3_get_autocommit(s.db)) {
        // The engine did not end the transaction (it could not lock a table): nothing is written.
        abandonTransaction();
        return false;
    }
    s.transaction = false;
    qint64 mark = readMark(s.db);
    if (mark < 0) {
        // The engine's rollback itself failed: the main file's journal is settled by a fresh
        // opener, which plays it back unless the unit committed.
        s.statements.clear();
        sqlite3_close_v2(s.db);
        s.db = nullptr;
        s.attached.clear();
        ++s.generation;
        mark = readMarkOf(s.mainPath);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(encoded(s.mainPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
            SQLITE_OK) {
            sqlite3_busy_timeout(db, engine::kBusyWaitMs);
            sqlite3_extended_result_codes(db, 1);
            s.db = db;
        } else {
            sqlite3_close(db);
        }
    }
    Q_UNUSED(rc);
    return mark >= s.serial;
}

} // namespace

// Keeps a statement for a replay while the unit can afford it.
void logEntry(Entry entry) {
    State& s = state();
    if (!s.replayable)
        return;
    s.logBytes += entry.sql.size() * 2 + sizeOf(entry.stored);
    if (s.logBytes > kReplayBytes) {
        s.log.clear();
        s.log.shrink_to_fit();
        s.replayable = false;
        return;
    }
    s.log.push_back(std::move(entry));
}

void savepoint(Level& level) {
    State& s = state();
    level.name = QStringLiteral("qv_unit_%1").arg(++s.savepoints);
    const QString sql = QStringLiteral("SAVEPOINT ") + level.name;
    exec(sql);
    level.logMark = s.log.size();
    logEntry(Entry{sql, {}, -1});
    level.savepoint = true;
}

// The unit's serial as the main file's mark. The main file lies in the unit directory: a failure
// here is that folder's.
void writeMark() {
    State& s = state();
    const QByteArray sql =
        QStringLiteral("UPDATE main.qv_unit SET serial = %1").arg(s.serial).toUtf8();
    if (sqlite3_exec(s.db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        int error = sqlite3_system_errno(s.db);
        if ((sqlite3_extended_errcode(s.db) & 0xff) == SQLITE_FULL)
            error = ENOSPC;
        else if (error == 0)
            error = engine::latestOpenFailure();
        folderFailure(error ? error : EIO);
    }
}

// Commits the unit's transaction; false when the engine did not commit it. After an error that
// came once the unit was durable, the unit counts as committed.
bool commitTransaction(Failure* failure) {
    State& s = state();
    if (!s.transaction)
        return true;
    if (s.recordBegun && s.recordSteps)
        syncRecord(); // voided steps of inner units, before the mark can be durable
    writeMark();
    const int rc = sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        s.transaction = false;
        if (s.syncMainLate)
            syncMainFile();
        return true;
    }
    failure->extended = sqlite3_extended_errcode(s.db);
    failure->system = sqlite3_system_errno(s.db);
    if (failure->system == 0)
        failure->system = engine::latestOpenFailure();
    const bool committed = committedDespite(rc);
    if (committed && s.syncMainLate && s.db)
        syncMainFile();
    return committed;
}

// ---- attachments --------------------------------------------------------------------------------

namespace {

void detachAll() {
    State& s = state();
    s.statements.clear();
    for (Attachment& a : s.attached) {
        if (!s.db)
            break;
        const QString sql = QStringLiteral("DETACH DATABASE %1").arg(quoteIdentifier(a.schema));
        sqlite3_exec(s.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    s.attached.clear(); // the locks go after the engine has let go of the files
    s.keys.clear();
    engine::unitFilesReleased();
    ++s.generation;
}

// A unit of a run has committed: its tables stay attached for the next unit, each under a lock
// of the attachment's own, so that no other opener can take a table for exclusive use (pack,
// replace or remove it) while it is attached. Between units the engine holds no lock on them,
// so the lock descriptors that waited for the unit's end may close now. False when a lock
// cannot be had (the tables are then detached).
bool keepAttachments() {
    State& s = state();
    for (Attachment& a : s.attached) {
        if (a.lock.held())
            continue;
        try {
            a.lock.acquire(a.native, OpenMode::Shared, a.table);
        } catch (const DbError&) {
            return false;
        }
    }
    engine::unitFilesReleased();
    return true;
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
        abandonTransaction();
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

qint64 dataVersion(const QString& schema) {
    State& s = state();
    engine::Stmt version(s.db,
                         QStringLiteral("PRAGMA %1.data_version").arg(quoteIdentifier(schema)));
    return version.step() ? sqlite3_column_int64(version.get(), 0) : -1;
}

// The unit cannot go on: what it wrote is gone.
void loseWork() {
    State& s = state();
    clearLog();
    for (Level& level : s.levels)
        level.savepoint = false;
}

QString attachFile(const QString& native, const QString& table, engine::TableLock lock) {
    State& s = state();
    if (s.attached.size() >= 10)
        throw DbError(
            GeneralError,
            QStringLiteral("Too many tables for one command: %1").arg(shownTableName(table)));
    const bool replay = s.transaction;
    if (replay && !s.replayable) {
        abandonTransaction();
        loseWork();
        throw DbError(TableInUse, errorText(QStringLiteral("Table is busy."), table));
    }
    // What another opener may commit between the rollback and the replay shows in the tables'
    // data versions.
    std::vector<std::pair<QString, qint64>> versions;
    if (replay) {
        for (const Attachment& a : s.attached)
            versions.emplace_back(a.schema, dataVersion(a.schema));
        abandonTransaction();
        if (s.replayHook)
            s.replayHook();
    }
    const QString schema = QStringLiteral("u%1").arg(++s.counter);
    const QString key = unitwork::keyOf(native);
    try {
        record({Kind::Table, key, {}, expandTableName(table), {}}, false);
        engine::Stmt attach(s.db,
                            QStringLiteral("ATTACH DATABASE ? AS %1").arg(quoteIdentifier(schema)));
        attach.bind(1, native);
        attach.run();
        // Each table keeps the engine's own page cache, which writes changed pages to the table
        // file once it is full, so a unit's memory stays bounded. A spill threshold above the
        // cache's size costs far more than it saves: changed pages pile up while the pages
        // that are only read (the indexes' upper levels) are dropped and read again for every
        // row, and a change of 100,000 rows took three times as long as the same statements
        // on a plain connection.
        engine::configureTableFile(s.db, schema);
        const engine::FileId id = engine::unitFileHeld(native);
        s.attached.push_back(Attachment{key, table, schema, std::move(lock), id});
    } catch (...) {
        if (replay)
            loseWork();
        throw;
    }
    if (replay) {
        // The engine attaches no file inside a transaction: the unit's work so far is written
        // again after the attachment, and must come out the same.
        std::vector<Entry> log;
        log.swap(s.log);
        s.logBytes = 0;
        try {
            beginTransaction();
            for (const auto& [name, before] : versions) {
                if (dataVersion(name) != before)
                    throw DbError(TableInUse, QStringLiteral("Table is busy."));
            }
            for (const Entry& entry : log) {
                runEntry(entry);
                logEntry(entry);
            }
        } catch (...) {
            abandonTransaction();
            loseWork();
            throw;
        }
    }
    return schema;
}

} // namespace

// The next unit of a run takes over the kept attachments: the record names their tables, so
// that a kill settles their journals, and the lock registry holds their files again.
void takeOverAttachments() {
    State& s = state();
    if (s.attached.empty())
        return;
    beginRecord();
    QByteArray text;
    for (const Attachment& a : s.attached) {
        text += folderLines({a.native}, false);
        text += line(kindName(Kind::Table),
                     fieldsOf({Kind::Table, a.native, {}, expandTableName(a.table), {}}));
        ++s.recordCount;
        engine::unitFileHeldAgain(a.id);
    }
    writeAll(s.recordFd, text);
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

// keep: the unit committed inside a run without file steps, so its tables may stay attached.
void endOfUnit(bool keep) {
    State& s = state();
    clearLog();
    if (!keep || !keepAttachments())
        detachAll();
    s.deleted.clear();
}

void rollbackLevel() {
    State& s = state();
    Level level = std::move(s.levels.back());
    s.levels.pop_back();
    if (s.levels.empty()) {
        abandonTransaction();
        endOfUnit();
        runSteps(level.undo, true);
        runSteps(s.atEnd, true);
        if (s.fileSteps) {
            // Void first: a kill while they are undone leaves them to be undone whatever the
            // outcome of the file steps around them.
            voidSteps(level.recorded);
            applySteps(currentSteps(), false, s.unitFirst);
        } else {
            finishRecord(false);
        }
        return;
    }
    if (level.savepoint && s.transaction) {
        const QString sql = QStringLiteral("ROLLBACK TO %1; RELEASE %1").arg(level.name);
        sqlite3_exec(s.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        if (s.replayable)
            s.log.resize(std::min(s.log.size(), level.logMark));
    } else if (s.transaction) {
        // The level began before the unit's first write: everything written is its own.
        abandonTransaction();
        loseWork();
    }
    // The tables it deleted are there again at once; files of the inner unit are undone when
    // the whole unit ends, after the engine has let go of them.
    for (const QString& key : std::as_const(level.deletedHere)) {
        if (auto it = s.deleted.find(key); it != s.deleted.end()) {
            *it.value() = false;
            s.deleted.erase(it);
        }
    }
    voidSteps(level.recorded);
    for (Step& step : level.undo)
        s.atEnd.push_back(std::move(step));
}

// ---- for the store's own sources ----------------------------------------------------------------

bool active() {
    return !state().levels.empty();
}

sqlite3* handle() {
    return state().db;
}

quint64 generation() {
    return state().generation;
}

quint64 unitNumber() {
    return state().units;
}

void letGoOfKept() {
    State& s = state();
    if (s.levels.empty() && !s.attached.empty())
        detachAll();
}

QString keyOf(const QString& nativePath) {
    // Asked for every row written: the answer is kept while files are attached.
    State& s = state();
    const bool keepKey = !s.attached.empty();
    if (keepKey) {
        if (const auto known = s.keys.constFind(nativePath); known != s.keys.constEnd())
            return known.value();
    }
    const QString canonical = QFileInfo(nativePath).canonicalFilePath();
    const QString key = canonical.isEmpty() ? nativePath : canonical;
    if (keepKey && !canonical.isEmpty())
        s.keys.insert(nativePath, key);
    return key;
}

QString schemaOf(const QString& key) {
    // Tables kept attached between the units of a run belong to no unit in between.
    if (!active())
        return {};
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

bool holdsLock(const QString& key) {
    for (const Attachment& a : state().attached) {
        if (a.native == key)
            return a.lock.held();
    }
    return false;
}

int write(const QString& sql, const QVariantList& stored, qint64* rowid) {
    State& s = state();
    ensureTransaction();
    runPrepared(sql, stored);
    const int changes = sqlite3_changes(s.db);
    if (rowid)
        *rowid = sqlite3_last_insert_rowid(s.db);
    logEntry(Entry{sql, stored, changes});
    return changes;
}

void writeSchema(const QString& sql, const QVariantList& stored) {
    ensureTransaction();
    runPrepared(sql, stored);
    logEntry(Entry{sql, stored, -1});
}

void beforeWrite() {
    ensureTransaction();
}

void afterWrite(sqlite3_stmt* statement) {
    State& s = state();
    if (!s.replayable)
        return;
    char* expanded = sqlite3_expanded_sql(statement);
    if (!expanded)
        throw DbError(GeneralError, QStringLiteral("Cannot record the unit's work"));
    logEntry(Entry{QString::fromUtf8(expanded), {}, sqlite3_changes(s.db)});
    sqlite3_free(expanded);
}

void writeUnrecorded() {
    State& s = state();
    ensureTransaction();
    s.log.clear();
    s.log.shrink_to_fit();
    s.replayable = false;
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

void setReplayHook(std::function<void()> hook) {
    state().replayHook = std::move(hook);
}

void setCommitHook(std::function<void()> hook) {
    state().commitHook = std::move(hook);
}

} // namespace qv::db::unitwork

namespace qv::db {

void setUnitDirectory(const QString& directory) {
    using namespace unitwork;
    State& s = state();
    leaveParentsConnection();
    // The next unit opens its connection in the folder the name gives now (a drive may have
    // moved under the same name).
    if (s.db && s.levels.empty() && !s.fileSteps)
        closeConnection();
    s.directory = directory;
}

QString unitDirectory() {
    using namespace unitwork;
    return configuredDirectory();
}

void closeUnitConnection() {
    using namespace unitwork;
    State& s = state();
    leaveParentsConnection();
    if (s.db && s.levels.empty() && !s.fileSteps)
        closeConnection();
}

} // namespace qv::db
