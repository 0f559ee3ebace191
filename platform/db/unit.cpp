#include "platform/db/unit.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/engine.h"
#include "platform/db/engineopen.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unitinternal.h"
#include "platform/db/unitplaces.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv::db {

namespace {

using Step = std::function<void()>;

// What a unit may keep of its own statements for a replay after a late attachment.
constexpr qint64 kReplayBytes = 16 * 1024 * 1024;

struct Attachment {
    QString native; // the file's key (its canonical path)
    QString table;
    QString schema;
    engine::TableLock lock;
    engine::FileId id; // for the lock registry while a unit holds the file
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
    QList<int> recorded;     // the record's file steps of this level, by number
};

// ---- the record ------------------------------------------------------------------------------
//
// A text file of the process's own in the unit directory, locked for as long as the process
// lives, that holds the file steps of the unit (or the file steps) under way, each written
// before the step is taken:
//
//   unit <serial>          a unit begins; its outcome is whether the main file's mark reached
//                          the serial
//   table <path>           a table the unit writes (its journal is settled after a kill)
//   made <path>            a table made by the unit          undo: removed
//   aside <path> <aside>   a table set aside under a name    undo: put back; kept: aside removed
//   moved <from> <to>      a table renamed                   undo: renamed back
//   gone <path>            a table deleted                   kept: removed
//   newfile <path>         a file made by the unit           undo: removed
//   dropfile <path>        a file that goes after the commit kept: removed
//   saved <path> <copy>    a file written anew, its old content  undo: put back; kept: copy
//                          in a copy                                   removed
//   void <n>               step n was undone by an inner unit that rolled back
//
// Fields are percent-encoded; steps are numbered from 0 after the unit line. A step line may
// end in the catalogue's names of its paths (drive paths), so that a unit that waits for a
// medium can say which one.

enum class Kind { Table, Made, Aside, Moved, Gone, NewFile, DropFile, Saved, Void };

struct RecordStep {
    Kind kind;
    QString a{}, b{};
    QString nameA{}, nameB{}; // the catalogue's names of a and b, when known
};

QStringList fieldsOf(const RecordStep& step) {
    QStringList fields{step.a, step.b, step.nameA, step.nameB};
    while (fields.size() > 1 && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

// The steps of one unit in a record, with its outcome when the record says it (a unit that
// ended in the process but could not finish its steps), else -1 (the main file's mark tells).
struct Group {
    qint64 serial = 0;
    int outcome = -1;
    std::vector<RecordStep> steps;
};

// A unit that waits: the places of the tables and files it has still to change, and the folders
// it needs (as the catalogue names them).
struct Waiting {
    QSet<QString> keys;
    QStringList needed;
};

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Table:
        return "table";
    case Kind::Made:
        return "made";
    case Kind::Aside:
        return "aside";
    case Kind::Moved:
        return "moved";
    case Kind::Gone:
        return "gone";
    case Kind::NewFile:
        return "newfile";
    case Kind::DropFile:
        return "dropfile";
    case Kind::Saved:
        return "saved";
    case Kind::Void:
        return "void";
    }
    return "";
}

bool parseKind(const QByteArray& name, Kind* kind) {
    for (Kind k : {Kind::Table, Kind::Made, Kind::Aside, Kind::Moved, Kind::Gone, Kind::NewFile,
                   Kind::DropFile, Kind::Saved, Kind::Void}) {
        if (name == kindName(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

void closeConnection();

struct State {
    ~State();
    pid_t pid = 0; // the process that opened the connection (a forked child starts anew)
    sqlite3* db = nullptr;
    QString directory; // as set: a drive path or a native path
    QString native;    // the folder on this machine, while the connection is open
    QString mainPath;
    int recordFd = -1;
    QString recordPath;
    bool recordBegun = false; // the current unit's "unit" line is written
    bool recordSteps = false; // the current unit has file steps beyond its tables
    int recordCount = 0;      // steps written for the current unit
    qint64 serial = 0;        // of the current unit
    bool syncMainLate = false;
    int unitFirst = 0;          // the first step of the open unit in the record (after file steps')
    std::vector<Group> pending; // steps of ended units that are not done yet
    std::vector<Waiting> waiting;       // units of ended processes that recovery kept
    std::function<UnitPlaces()> places; // the catalogue's places, for recovery
    bool recovering = false;
    std::vector<Attachment> attached;
    std::vector<Level> levels;
    std::vector<Entry> log;
    qint64 logBytes = 0;
    bool replayable = true;
    std::vector<Step> atEnd;                       // undo steps of inner units that rolled back
    QHash<QString, std::shared_ptr<bool>> deleted; // tables deleted by the unit, by key
    std::map<QString, engine::Stmt> statements;
    bool transaction = false;
    bool fileSteps = false; // a FileSteps is open
    std::function<void()> replayHook;
    std::function<void()> commitHook;
    quint64 generation = 1;
    quint64 units = 0;            // outermost units begun
    int runs = 0;                 // UnitRun scopes open: attachments outlast each unit
    QHash<QString, QString> keys; // canonical paths by native path, while the files stay attached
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

QString configuredDirectory() {
    const State& s = state();
    return s.directory.isEmpty() ? defaultDirectory() : s.directory;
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

[[noreturn]] void folderFailure(int error) {
    throw DbError(FileError, QStringLiteral("Cannot start a unit of work.\nFolder: %1\n%2")
                                 .arg(shownDirectory(), folderReason(error)));
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

bool fileExists(const QString& native) {
    struct stat info;
    return ::stat(encoded(native).constData(), &info) == 0;
}

void exec(const QString& sql) {
    State& s = state();
    engine::check(s.db, sqlite3_exec(s.db, sql.toUtf8().constData(), nullptr, nullptr, nullptr));
}

QString hostName() {
    QString name = QSysInfo::machineHostName();
    for (QChar& c : name) {
        if (!c.isLetterOrNumber() && c != u'-')
            c = u'-';
    }
    return name.isEmpty() ? QStringLiteral("host") : name.left(40);
}

// ---- writing the record ---------------------------------------------------------------------

void writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            folderFailure(errno);
        done += n;
    }
}

void syncRecord() {
    State& s = state();
    if (::fdatasync(s.recordFd) != 0)
        folderFailure(errno);
}

QByteArray line(const QByteArray& kind, const QStringList& fields) {
    QByteArray text = kind;
    for (const QString& field : fields)
        text += ' ' + field.toUtf8().toPercentEncoding();
    return text + '\n';
}

void beginRecord() {
    State& s = state();
    if (s.recordBegun)
        return;
    writeAll(s.recordFd, line("unit", {QString::number(s.serial)}));
    s.recordBegun = true;
    s.recordCount = 0;
}

// Writes one step of the current unit; durable before the step is taken when sync is true.
int record(const RecordStep& step, bool sync = true) {
    State& s = state();
    beginRecord();
    writeAll(s.recordFd, line(kindName(step.kind), fieldsOf(step)));
    if (sync)
        syncRecord();
    const bool fileStep = step.kind != Kind::Table && step.kind != Kind::Void;
    if (fileStep)
        s.recordSteps = true;
    const int number = s.recordCount++;
    if (fileStep && !s.levels.empty())
        s.levels.back().recorded << number;
    return number;
}

// ---- the main file's mark -------------------------------------------------------------------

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

// Whether the folder that holds the path is there now: not when its medium is away or the
// folder has gone, and then nothing of the path can be said to be missing.
bool folderThere(const QString& native) {
    struct stat info;
    return ::stat(encoded(QFileInfo(native).absolutePath()).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

// The mark of a main file of another process that has ended; -1 when it cannot be read.
qint64 readMarkOf(const QString& mainPath) {
    if (!fileExists(mainPath))
        return -1;
    sqlite3* db = nullptr;
    qint64 mark = -1;
    if (sqlite3_open_v2(encoded(mainPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        mark = readMark(db);
    }
    sqlite3_close(db);
    return mark;
}

// ---- applying recorded steps (rollback, after-commit and recovery alike) ----------------------

const char* const kFamilySuffixes[] = {"", "-journal", "-wal", "-shm"};

void syncFolderOf(const QString& path) {
    const int fd = ::open(encoded(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Removes a file; false when it is there and cannot go, or its folder cannot be reached.
bool removeFile(const QString& native) {
    if (::unlink(encoded(native).constData()) == 0) {
        syncFolderOf(native);
        return true;
    }
    return errno == ENOENT && folderThere(native);
}

bool removeFamilyOf(const QString& native) {
    bool removed = true;
    for (const char* suffix : kFamilySuffixes)
        removed = removeFile(native + QLatin1String(suffix)) && removed;
    return removed;
}

// Moves a file back without replacing one; false when it should move and cannot, or when a
// folder of the two cannot be reached.
bool moveBack(const QString& from, const QString& to) {
    if (!folderThere(from) || !folderThere(to))
        return false;
    if (!fileExists(from) || fileExists(to))
        return true;
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(),
                    RENAME_NOREPLACE) != 0 &&
        ::rename(encoded(from).constData(), encoded(to).constData()) != 0)
        return false;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        ::unlink(encoded(from + QLatin1String(suffix)).constData());
    syncFolderOf(to);
    return true;
}

// Opens a table file once so that the engine rolls back a hot journal. A journal that is left
// after that is not hot (a writer killed before it had made it durable) and nothing needs it:
// it goes while this opener holds the table's write lock, so that no writer is under way.
// True when the table has no journal left; false when its folder cannot be reached or the
// journal stays (the table held by a writer that lives, a medium that fails).
bool settleFile(const QString& native) {
    const QString journal = native + QStringLiteral("-journal");
    if (!folderThere(native))
        return false;
    if (!fileExists(journal))
        return true;
    // A journal whose table has gone can never be played back rightly: it would be played onto
    // the next table made there.
    if (!fileExists(native))
        return removeFile(journal);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(encoded(native).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
                SQLITE_OK &&
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
            ::unlink(encoded(journal).constData());
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_close(db);
    return !fileExists(journal) && folderThere(native);
}

// Undoes one step; false when an operation it needs failed (the step is to be tried again).
bool undoStep(const RecordStep& step) {
    switch (step.kind) {
    case Kind::Made:
        return removeFamilyOf(step.a);
    case Kind::Aside:
        if (!folderThere(step.b))
            return false;
        if (!fileExists(step.b))
            return true;
        return removeFamilyOf(step.a) && moveBack(step.b, step.a);
    case Kind::Moved:
        return moveBack(step.b, step.a);
    case Kind::NewFile:
        return removeFile(step.a);
    case Kind::Saved:
        if (!folderThere(step.b))
            return false;
        if (!fileExists(step.b))
            return true;
        if (::rename(encoded(step.b).constData(), encoded(step.a).constData()) != 0)
            return false;
        syncFolderOf(step.a);
        return true;
    default:
        return true;
    }
}

// Finishes one step of a kept unit; false when an operation it needs failed.
bool keepStep(const RecordStep& step) {
    switch (step.kind) {
    case Kind::Aside:
        return removeFamilyOf(step.b);
    case Kind::Gone:
        return removeFamilyOf(step.a);
    case Kind::DropFile:
        return removeFile(step.a);
    case Kind::Saved:
        return removeFile(step.b);
    default:
        return true;
    }
}

// Reads a record: the units it holds, in their order.
std::vector<Group> readGroups(const QByteArray& text) {
    std::vector<Group> groups;
    for (const QByteArray& raw : text.split('\n')) {
        const QList<QByteArray> parts = raw.split(' ');
        if (parts.isEmpty() || parts.first().isEmpty())
            continue;
        if (parts.first() == "unit" && parts.size() >= 2) {
            Group group;
            group.serial = parts.at(1).toLongLong();
            if (parts.size() >= 3)
                group.outcome = parts.at(2) == "kept" ? 1 : 0;
            groups.push_back(group);
            continue;
        }
        Kind kind;
        if (groups.empty() || !parseKind(parts.first(), &kind) || parts.size() < 2)
            continue; // a line cut short by a kill
        const auto field = [&](int i) {
            return i < parts.size()
                       ? QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(i)))
                       : QString();
        };
        groups.back().steps.push_back(RecordStep{kind, field(1), field(2), field(3), field(4)});
    }
    return groups;
}

QSet<int> voidedSteps(const std::vector<RecordStep>& steps) {
    QSet<int> voided;
    for (const RecordStep& step : steps) {
        if (step.kind == Kind::Void)
            voided.insert(step.a.toInt());
    }
    return voided;
}

// Whether another step of the unit on the same table takes the place of step i: a table deleted
// and then made again, or set aside, stays when the unit is kept; a table made where one was
// set aside goes with the putting back of that one when the unit is undone.
bool covered(const std::vector<RecordStep>& steps, int i, bool kept) {
    const RecordStep& step = steps[size_t(i)];
    if (kept && step.kind == Kind::Gone) {
        for (int j = i + 1; j < int(steps.size()); ++j) {
            const RecordStep& later = steps[size_t(j)];
            if ((later.kind == Kind::Made || later.kind == Kind::Aside) && later.a == step.a)
                return true;
        }
    }
    if (!kept && step.kind == Kind::Made) {
        for (int j = 0; j < i; ++j) {
            const RecordStep& earlier = steps[size_t(j)];
            if (earlier.kind == Kind::Aside && earlier.a == step.a)
                return true;
        }
    }
    return false;
}

// Finishes (kept) or undoes the file steps of a unit from step first on; steps that an inner
// unit undid are undone either way. Returns the steps whose operation failed, each with the
// outcome it was to have, to be tried again.
std::vector<std::pair<int, bool>> applySteps(const std::vector<RecordStep>& steps, bool kept,
                                             int first = 0) {
    std::vector<std::pair<int, bool>> failed;
    const QSet<int> voided = voidedSteps(steps);
    for (int i = int(steps.size()) - 1; i >= first; --i) {
        if ((!kept || voided.contains(i)) && !covered(steps, i, false) &&
            !undoStep(steps[size_t(i)]))
            failed.emplace_back(i, false);
    }
    if (kept) {
        for (int i = first; i < int(steps.size()); ++i) {
            if (!voided.contains(i) && !covered(steps, i, true) && !keepStep(steps[size_t(i)]))
                failed.emplace_back(i, true);
        }
    }
    return failed;
}

// Groups of the failed steps, one per outcome, in the order they are to be tried again.
void failedGroups(const std::vector<RecordStep>& steps,
                  const std::vector<std::pair<int, bool>>& failed, qint64 serial,
                  std::vector<Group>* out) {
    Group undone{serial, 0, {}}, keptGroup{serial, 1, {}};
    for (int k = int(failed.size()) - 1; k >= 0; --k) {
        if (!failed[size_t(k)].second)
            undone.steps.push_back(steps[size_t(failed[size_t(k)].first)]);
    }
    for (const auto& [i, asKept] : failed) {
        if (asKept)
            keptGroup.steps.push_back(steps[size_t(i)]);
    }
    // A table whose journal the engine could not remove at the unit's end.
    for (const RecordStep& step : steps) {
        if (step.kind == Kind::Table && !settleFile(step.a))
            undone.steps.push_back(step);
    }
    if (!undone.steps.empty())
        out->push_back(undone);
    if (!keptGroup.steps.empty())
        out->push_back(keptGroup);
}

// The record as written so far.
QByteArray recordText() {
    State& s = state();
    QByteArray content;
    if (s.recordFd < 0)
        return content;
    ::lseek(s.recordFd, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t n; (n = ::read(s.recordFd, buffer, sizeof buffer)) > 0;)
        content.append(buffer, n);
    ::lseek(s.recordFd, 0, SEEK_END);
    return content;
}

// The steps of the current unit.
std::vector<RecordStep> currentSteps() {
    State& s = state();
    if (!s.recordBegun)
        return {};
    std::vector<Group> groups = readGroups(recordText());
    return groups.empty() ? std::vector<RecordStep>() : groups.back().steps;
}

// The unit has ended (kept or undone): its file steps from step first on are taken now (and
// what an earlier unit could not finish is tried again). The record keeps only what is still
// not done (a file that could not be removed), for a later unit or the next start, and starts
// empty for the next unit otherwise.
void finishRecord(bool kept, int first = 0) {
    State& s = state();
    if (s.recordFd >= 0 && (s.recordBegun || !s.pending.empty())) {
        std::vector<Group> left;
        for (const Group& group : s.pending) {
            const auto failed = applySteps(group.steps, group.outcome == 1);
            failedGroups(group.steps, failed, group.serial, &left);
        }
        if (s.recordBegun) {
            const std::vector<RecordStep> steps = currentSteps();
            const auto failed = applySteps(steps, kept, first);
            failedGroups(steps, failed, s.serial, &left);
        }
        s.pending = left;
        const bool sync = s.recordSteps || !left.empty();
        if (::ftruncate(s.recordFd, 0) == 0) {
            ::lseek(s.recordFd, 0, SEEK_SET);
            QByteArray text;
            for (const Group& group : left) {
                text += line("unit", {QString::number(group.serial),
                                      group.outcome == 1 ? QStringLiteral("kept")
                                                         : QStringLiteral("undone")});
                for (const RecordStep& step : group.steps)
                    text += line(kindName(step.kind), fieldsOf(step));
            }
            qsizetype done = 0;
            while (done < text.size()) {
                const ssize_t n =
                    ::write(s.recordFd, text.constData() + done, size_t(text.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
            if (sync)
                ::fdatasync(s.recordFd);
        }
    }
    s.recordBegun = false;
    s.recordSteps = false;
    s.recordCount = 0;
    s.syncMainLate = false;
}

// ---- the connection -------------------------------------------------------------------------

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

void recoverIn(const QString& folder, const QString& ownRecord);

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
        sqlite3_busy_timeout(db, 10000);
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

void clearLog() {
    State& s = state();
    s.log.clear();
    s.logBytes = 0;
    s.replayable = true;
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
            sqlite3_busy_timeout(db, 10000);
            sqlite3_extended_result_codes(db, 1);
            s.db = db;
        } else {
            sqlite3_close(db);
        }
    }
    Q_UNUSED(rc);
    return mark >= s.serial;
}

// Commits the unit's transaction; false when the engine did not commit it. After an error that
// came once the unit was durable, the unit counts as committed.
struct Failure {
    int extended = SQLITE_OK;
    int system = 0;
};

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

// The next unit of a run takes over the kept attachments: the record names their tables, so
// that a kill settles their journals, and the lock registry holds their files again.
void takeOverAttachments() {
    State& s = state();
    if (s.attached.empty())
        return;
    beginRecord();
    QByteArray text;
    for (const Attachment& a : s.attached) {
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
        throw DbError(GeneralError,
                      QStringLiteral("Too many tables for one command: %1").arg(table));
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

// keep: the unit committed inside a run without file steps, so its tables may stay attached.
void endOfUnit(bool keep = false) {
    State& s = state();
    clearLog();
    if (!keep || !keepAttachments())
        detachAll();
    s.deleted.clear();
}

// Steps that a unit undoes itself, marked so that they are not taken as kept.
void voidSteps(const QList<int>& numbers) {
    for (int number : numbers) {
        try {
            record({Kind::Void, QString::number(number)}, false);
        } catch (const DbError&) {
        }
    }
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
            applySteps(currentSteps(), false, s.unitFirst);
            voidSteps(level.recorded);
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

// ---- recovery -----------------------------------------------------------------------------
//
// The records in the unit directory of processes that have ended are put right by the next
// start (of any user). A record is a file that anyone who can write the folder can write, so it
// is judged first: a step acts only on a file the catalogue owns (unitplaces.h). A unit that
// cannot be finished now is kept whole for a later start; the files it has still to change are
// refused to this process's openers until then.

bool isFileStep(Kind kind) {
    return kind != Kind::Table && kind != Kind::Void;
}

// The paths a step names (one or two).
QStringList pathsOf(const RecordStep& step) {
    if (step.kind == Kind::Void)
        return {};
    QStringList paths{step.a};
    if (!step.b.isEmpty() &&
        (step.kind == Kind::Aside || step.kind == Kind::Moved || step.kind == Kind::Saved))
        paths << step.b;
    return paths;
}

// Whether what the step does when its unit is kept (or undone) acts only on files the
// catalogue owns; the record was written by the user `writer`.
unitplaces::Verdict judgeStep(const RecordStep& step, bool kept, const unitplaces::Places& places,
                              uid_t writer) {
    using unitplaces::FileKind;
    using unitplaces::Verdict;
    const auto judge = [&](const QString& path, FileKind kind) {
        return places.judge(path, kind, writer);
    };
    switch (step.kind) {
    case Kind::Void:
        return Verdict::Owned;
    case Kind::Table:
        return judge(step.a, FileKind::Table);
    case Kind::Made:
        return kept ? Verdict::Owned : judge(step.a, FileKind::Table);
    case Kind::Gone:
        return kept ? judge(step.a, FileKind::Table) : Verdict::Owned;
    case Kind::Aside:
        return unitplaces::worse(kept ? Verdict::Owned : judge(step.a, FileKind::Table),
                                 judge(step.b, FileKind::TableAside));
    case Kind::Moved: {
        if (kept)
            return Verdict::Owned;
        // An album's table comes back to its place in the catalogue from wherever the unit moved
        // it (the album's new location, which the catalogue names only once the unit is kept):
        // only a file of the table's own name is brought back, never over a file.
        const Verdict to = judge(step.a, FileKind::Table);
        Verdict from = judge(step.b, FileKind::Table);
        if (to == Verdict::Owned && places.placedTable(step.a) &&
            QFileInfo(step.a).fileName().compare(QFileInfo(step.b).fileName(),
                                                 Qt::CaseInsensitive) == 0)
            from = Verdict::Owned;
        return unitplaces::worse(to, from);
    }
    case Kind::NewFile: {
        if (kept)
            return Verdict::Owned;
        FileKind kind;
        return unitplaces::addedFileKind(step.a, &kind) ? judge(step.a, kind) : Verdict::Foreign;
    }
    case Kind::DropFile:
        // The units drop only files the catalogue names elsewhere (a referenced image that has
        // moved), which nothing in the record can show to be the catalogue's.
        return kept ? Verdict::Foreign : Verdict::Owned;
    case Kind::Saved:
        return unitplaces::worse(kept ? Verdict::Owned : judge(step.a, FileKind::Label),
                                 judge(step.b, FileKind::LabelCopy));
    }
    return Verdict::Foreign;
}

// The verdict on a whole record, each unit judged by what it does with its outcome (both, when
// the outcome cannot be read now), and the first step refused (for the log).
unitplaces::Verdict judgeRecord(const std::vector<Group>& groups, std::optional<qint64> mark,
                                const unitplaces::Places& places, uid_t writer, QString* refused) {
    unitplaces::Verdict verdict = unitplaces::Verdict::Owned;
    for (const Group& group : groups) {
        QList<bool> outcomes;
        if (group.outcome >= 0)
            outcomes << (group.outcome == 1);
        else if (mark)
            outcomes << (*mark >= group.serial);
        else
            outcomes << true << false;
        const QSet<int> voided = voidedSteps(group.steps);
        for (const bool kept : outcomes) {
            for (int i = 0; i < int(group.steps.size()); ++i) {
                const RecordStep& step = group.steps[size_t(i)];
                const unitplaces::Verdict v =
                    judgeStep(step, kept && !voided.contains(i), places, writer);
                if (v == unitplaces::Verdict::Foreign && refused->isEmpty())
                    *refused = QString::fromLatin1(kindName(step.kind)) + QLatin1Char(' ') +
                               pathsOf(step).join(u' ');
                verdict = unitplaces::worse(verdict, v);
            }
        }
    }
    return verdict;
}

// The mark of a main file of a process that has ended: -1 when the unit never marked it (no
// main file in a folder that is there, or one without its mark); nothing when it cannot be read
// now, and the outcome of its units cannot be told.
std::optional<qint64> markOfEnded(const QString& mainPath) {
    struct stat info;
    if (::stat(encoded(mainPath).constData(), &info) != 0) {
        if (errno == ENOENT && folderThere(mainPath))
            return -1;
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    std::optional<qint64> mark;
    if (sqlite3_open_v2(encoded(mainPath).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* stmt = nullptr;
        const int rc =
            sqlite3_prepare_v2(db, "SELECT serial FROM main.qv_unit", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            const int stepped = sqlite3_step(stmt);
            if (stepped == SQLITE_ROW)
                mark = sqlite3_column_int64(stmt, 0);
            else if (stepped == SQLITE_DONE)
                mark = -1;
        } else if (rc == SQLITE_ERROR) {
            mark = -1; // the main file was made but its mark never was
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return mark;
}

// Whether the folder of every file the units of a record name is there now.
bool allPathsThere(const std::vector<Group>& groups) {
    for (const Group& group : groups) {
        for (const RecordStep& step : group.steps) {
            for (const QString& path : pathsOf(step)) {
                if (!folderThere(path))
                    return false;
            }
        }
    }
    return true;
}

// What is left of one unit after recovery has tried it: all of it (nothing could be done
// now), or only tables whose journals are out of reach (nothing else of the unit depends on
// them: the engine rolls each back by itself when the table is next opened, as long as the
// unit's super-journal stays), or nothing.
struct Left {
    bool whole = false;
    bool kept = false;
    std::vector<RecordStep> tables;
};

Left finishEnded(const Group& group, std::optional<qint64> mark) {
    Left left;
    if (group.outcome < 0 && !mark) {
        left.whole = true;
        return left;
    }
    left.kept = group.outcome >= 0 ? group.outcome == 1 : *mark >= group.serial;
    // A journal belongs to the file at its path, which the file steps change: a table that the
    // file steps touch is settled before them, or nothing is done.
    QSet<QString> changed;
    for (const RecordStep& step : group.steps) {
        if (!isFileStep(step.kind))
            continue;
        for (const QString& path : pathsOf(step)) {
            changed << unitplaces::placeKey(path);
            if (!folderThere(path)) {
                left.whole = true;
                return left;
            }
        }
    }
    for (const RecordStep& step : group.steps) {
        if (step.kind != Kind::Table || settleFile(step.a))
            continue;
        if (changed.contains(unitplaces::placeKey(step.a))) {
            left.whole = true;
            return left;
        }
        left.tables.push_back(step);
    }
    // The steps are taken together; one that fails leaves the record as it was, and the next
    // attempt takes them all again (each finds what is done already).
    if (!applySteps(group.steps, left.kept).empty()) {
        left.whole = true;
        left.tables.clear();
    }
    return left;
}

// The folder of a path as the catalogue names it ("D:\ALBUMS\"), from the name recorded.
QString shownFolderOf(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
    return cut < 0 ? QString() : name.left(cut + 1);
}

void addWaiting(const std::vector<RecordStep>& steps, std::vector<Waiting>* out) {
    Waiting waiting;
    QStringList reachable;
    for (const RecordStep& step : steps) {
        const QStringList paths = pathsOf(step);
        for (int i = 0; i < paths.size(); ++i) {
            const QString& path = paths.at(i);
            const bool there = folderThere(path);
            // A table the unit only wrote is the engine's to roll back once it can be reached.
            if (step.kind == Kind::Table && there)
                continue;
            waiting.keys << unitplaces::placeKey(path);
            const QString shown = shownFolderOf(i == 0 ? step.nameA : step.nameB);
            if (shown.isEmpty())
                continue;
            if (!there && !waiting.needed.contains(shown))
                waiting.needed << shown;
            else if (there && !reachable.contains(shown))
                reachable << shown;
        }
    }
    if (waiting.needed.isEmpty())
        waiting.needed = reachable; // out of reach for another reason than a medium away
    if (!waiting.keys.isEmpty())
        out->push_back(waiting);
}

std::vector<RecordStep> allSteps(const std::vector<Group>& groups) {
    std::vector<RecordStep> steps;
    for (const Group& group : groups)
        steps.insert(steps.end(), group.steps.begin(), group.steps.end());
    return steps;
}

QByteArray recordOf(const std::vector<Group>& groups) {
    QByteArray text;
    for (const Group& group : groups) {
        QStringList fields{QString::number(group.serial)};
        if (group.outcome >= 0)
            fields << (group.outcome == 1 ? QStringLiteral("kept") : QStringLiteral("undone"));
        text += line("unit", fields);
        for (const RecordStep& step : group.steps)
            text += line(kindName(step.kind), fieldsOf(step));
    }
    return text;
}

// Writes a record anew in one step: a kill leaves the old record or the new one.
bool replaceRecord(const QString& path, const QByteArray& text) {
    const QString fresh = path + QStringLiteral(".new");
    QFile file(fresh);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(text) == text.size() && file.flush() &&
                   ::fdatasync(file.handle()) == 0;
    file.close();
    if (written)
        written = ::rename(encoded(fresh).constData(), encoded(path).constData()) == 0;
    if (!written) {
        ::unlink(encoded(fresh).constData());
        return false;
    }
    syncFolderOf(path);
    return true;
}

// A free name for a record set aside, beside it.
QString refusedName(const QDir& dir, const QString& name) {
    QString refused = QStringLiteral("refused-") + name;
    for (int n = 2; fileExists(dir.filePath(refused)); ++n)
        refused = QStringLiteral("refused-%1-").arg(n) + name;
    return refused;
}

// A record that names what the catalogue does not own: nothing of it is done; it is kept
// aside under a name no start takes up again, and named in the log once. Its main file stays
// where it is (its journal may still name a super-journal another journal needs), and so does
// its name: no process takes it up while the main file is there.
void refuseRecord(const QDir& dir, const QString& name, const QString& refusedStep) {
    const QString record = refusedName(dir, name);
    if (::rename(encoded(dir.filePath(name)).constData(),
                 encoded(dir.filePath(record)).constData()) != 0)
        return;
    syncFolderOf(dir.filePath(record));
    qWarning().noquote() << QStringLiteral("Units of work: the record %1 names a file that is not "
                                           "the catalogue's (%2); nothing of it is done, it is "
                                           "kept as %3.")
                                .arg(dir.filePath(name), refusedStep, dir.filePath(record));
}

// A super-journal is spent when none of the journals it names may still be hot: each is gone
// from a folder that is there, played back already, or names another super-journal. One of a
// process that lives or of a unit that waits stays (its journals may not name it yet, or may
// be out of reach).
void removeSpentSuperJournal(const QString& path) {
    const qsizetype cut = path.lastIndexOf(QStringLiteral(".db-mj"));
    if (cut < 0 || fileExists(path.left(cut) + QStringLiteral(".rec")))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray names = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    file.close();
    for (const QByteArray& name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const QString journalPath = QFile::decodeName(name);
        struct stat info;
        if (::stat(name.constData(), &info) != 0) {
            if (errno == ENOENT && folderThere(journalPath))
                continue;
            return; // out of reach: it may be hot
        }
        QFile journal(journalPath);
        if (!journal.open(QIODevice::ReadOnly))
            return;
        // The engine plays back only a journal whose header begins with a byte other than
        // zero; one it has played back keeps its name of the super-journal behind a zeroed
        // header.
        const QByteArray content = journal.readAll();
        if (journal.error() != QFileDevice::NoError ||
            (!content.isEmpty() && content.at(0) != 0 && content.contains(encoded(path))))
            return;
    }
    ::unlink(encoded(path).constData());
}

// The catalogue's places as recovery judges records now.
UnitPlaces currentPlaces(const QString& folder) {
    State& s = state();
    if (s.places)
        return s.places();
    UnitPlaces places;
    places.folders << QFileInfo(folder).absolutePath();
    return places;
}

// While recovery runs, the store's openers of this process (the catalogue reading its album
// list for the places) are not refused.
struct Recovering {
    Recovering() : was(state().recovering) { state().recovering = true; }
    ~Recovering() { state().recovering = was; }
    bool was;
};

// What became of one record.
enum class RecordFate { Done, Waits, NotJudged, Refused, Lives };

// Finishes or undoes the units of one record of a process that has ended, as far as it can
// now; waiting units are added to *waiting.
RecordFate recoverRecord(const QDir& dir, const QString& name,
                         std::optional<unitplaces::Places>& places, const QString& folder,
                         std::vector<Waiting>* waiting) {
    const QString path = dir.filePath(name);
    // Read only: a record of another user's may be read, and it is replaced (never written in
    // place) or removed by the folder's rights alone.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return RecordFate::Lives;
    struct stat info;
    // A record whose process lives is locked; one that another start has put right already is
    // gone from the folder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
        ::close(fd);
        return RecordFate::Lives;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    QFile text;
    QByteArray content;
    bool read = false;
    if (text.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        content = text.readAll();
        read = text.error() == QFileDevice::NoError;
    }
    text.close();
    if (!read)
        return RecordFate::NotJudged;
    const QString stem = path.left(path.size() - 4);
    const QString mainPath = stem + QStringLiteral(".db");
    const std::vector<Group> groups = readGroups(content);
    // The outcome is read from the main file only when every file of the unit can be reached:
    // reading it rolls back the main file's journal, which names the unit's super-journal
    // whenever a table was written by the commit; while it lies there, the engine keeps the
    // super-journal when it rolls back another of the unit's tables, which it would remove if
    // the journals it could still see were all played back (the others out of reach).
    const bool there = allPathsThere(groups);
    const std::optional<qint64> mark = there ? markOfEnded(mainPath) : std::optional<qint64>();
    if (!groups.empty()) {
        if (!places)
            places.emplace(currentPlaces(folder));
        QString refusedStep;
        switch (judgeRecord(groups, mark, *places, info.st_uid, &refusedStep)) {
        case unitplaces::Verdict::Foreign:
            // Nothing the record asks is done. The catalogue's own tables it names are settled
            // as any opener of them settles them (a journal the engine ignores removed while
            // the table's write lock is held), so that none stays beside them.
            for (const RecordStep& step : allSteps(groups)) {
                if (step.kind == Kind::Table &&
                    places->judge(step.a, unitplaces::FileKind::Table, info.st_uid) ==
                        unitplaces::Verdict::Owned)
                    settleFile(step.a);
            }
            refuseRecord(dir, name, refusedStep);
            return RecordFate::Refused;
        case unitplaces::Verdict::Unknown:
            addWaiting(allSteps(groups), waiting);
            return RecordFate::NotJudged;
        case unitplaces::Verdict::Owned:
            break;
        }
        if (!there) {
            addWaiting(allSteps(groups), waiting);
            return RecordFate::Waits;
        }
    }
    std::vector<Group> kept;
    bool changed = false;
    for (const Group& group : groups) {
        Left left = finishEnded(group, mark);
        if (left.whole) {
            kept.push_back(group);
            continue;
        }
        changed = true;
        if (!left.tables.empty())
            kept.push_back(Group{group.serial, left.kept ? 1 : 0, std::move(left.tables)});
    }
    if (kept.empty()) {
        // The record goes first, and the main file only once it has gone: a main file without
        // its record is removed by the next start, while a record without its main file would
        // read as a unit that never committed, and have a kept unit's tables removed.
        if (!removeFile(path))
            return RecordFate::Waits;
        ::unlink(encoded(mainPath).constData());
        ::unlink(encoded(mainPath + QStringLiteral("-journal")).constData());
        return RecordFate::Done;
    }
    if (changed && !replaceRecord(path, recordOf(kept)))
        kept = groups; // the record stays as it was, and says all of it again
    addWaiting(allSteps(kept), waiting);
    return RecordFate::Waits;
}

void recoverIn(const QString& folder, const QString& ownRecord) {
    State& s = state();
    const Recovering recovering;
    const QDir dir(folder);
    std::vector<Waiting> waiting;
    // A record put right may bring back what the places are read from (the album list a pack
    // had set aside): the records that could not be judged are judged again then.
    for (int pass = 0; pass < 3; ++pass) {
        std::optional<unitplaces::Places> places;
        waiting.clear();
        bool progress = false, notJudged = false;
        for (const QString& name : dir.entryList({QStringLiteral("unit-*.rec")}, QDir::Files)) {
            if (dir.filePath(name) == ownRecord)
                continue;
            const RecordFate fate = recoverRecord(dir, name, places, folder, &waiting);
            progress = progress || fate == RecordFate::Done;
            notJudged = notJudged || fate == RecordFate::NotJudged;
        }
        if (!progress || !notJudged)
            break;
    }
    // Main files (and their journals) without a record were left by a process killed as it
    // started, or by a start that could not remove them once the record had gone.
    for (const QString& name : dir.entryList(
             {QStringLiteral("unit-*.db"), QStringLiteral("unit-*.db-journal")}, QDir::Files)) {
        const QString base = name.left(name.lastIndexOf(QStringLiteral(".db")));
        const QString stem = dir.filePath(base);
        if (!fileExists(stem + QStringLiteral(".rec")) &&
            !fileExists(dir.filePath(QStringLiteral("refused-") + base + QStringLiteral(".rec")))) {
            ::unlink(encoded(stem + QStringLiteral(".db")).constData());
            ::unlink(encoded(stem + QStringLiteral(".db-journal")).constData());
        }
    }
    for (const QString& name : dir.entryList({QStringLiteral("unit-*.db-mj*")}, QDir::Files))
        removeSpentSuperJournal(dir.filePath(name));
    s.waiting = std::move(waiting);
}

// The waiting units (of ended processes, and this process's own steps that could not be done
// yet) that have still to change the file at the place; their needed folders.
bool waitsOn(const QString& key, QStringList* needed) {
    State& s = state();
    std::vector<Waiting> all = s.waiting;
    for (const Group& group : s.pending)
        addWaiting(group.steps, &all);
    bool waits = false;
    for (const Waiting& w : all) {
        if (!w.keys.contains(key))
            continue;
        waits = true;
        for (const QString& folder : w.needed) {
            if (!needed->contains(folder))
                needed->append(folder);
        }
    }
    return waits;
}

// Tries the waiting units again (a medium may be back): only outside a unit, whose tables the
// attempt must not touch.
void retryWaiting() {
    State& s = state();
    if (!s.levels.empty() || s.fileSteps || s.recovering)
        return;
    const QString context = engine::tableContext();
    if (!s.pending.empty() && s.recordFd >= 0)
        finishRecord(false);
    if (!s.waiting.empty()) {
        try {
            recoverIn(resolvedDirectory(), s.recordPath);
        } catch (const DbError&) {
        }
    }
    engine::setTableContext(context);
}

// Begins the record of a unit or of file steps.
void beginRecordedWork() {
    State& s = state();
    ++s.serial;
    s.recordBegun = false;
    s.recordSteps = false;
    s.recordCount = 0;
}

void stepRecorded(const RecordStep& step) {
    State& s = state();
    record(step, true);
    if (s.transaction && step.kind != Kind::Gone && step.kind != Kind::DropFile)
        s.syncMainLate = true;
}

} // namespace

// ---- the interface --------------------------------------------------------------------------

UnitOfWork::UnitOfWork() {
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
    if (s.fileSteps)
        applySteps(currentSteps(), true, s.unitFirst);
    else
        finishRecord(true);
    if (s.commitHook)
        s.commitHook();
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

// The recorded file steps are taken when the unit ends, after its tables are let go.
void UnitOfWork::fileMade(const QString& nativePath) {
    if (active())
        stepRecorded({Kind::NewFile, nativePath});
}

void UnitOfWork::removeAfterCommit(const QString& nativePath) {
    if (active())
        stepRecorded({Kind::DropFile, nativePath});
    else
        removeFile(nativePath);
}

void UnitOfWork::fileReplaced(const QString& nativePath) {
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

// ---- file steps outside a unit --------------------------------------------------------------

FileSteps::FileSteps() {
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
    record({Kind::Made, nativeTablePath(table), {}, expandTableName(table)});
}

void FileSteps::madeFile(const QString& nativePath) {
    record({Kind::NewFile, nativePath});
}

void FileSteps::rename(const QString& from, const QString& to) {
    record({Kind::Moved, nativeTablePath(from), nativeTablePath(to), expandTableName(from),
            expandTableName(to)});
    renameTable(from, to);
}

void FileSteps::removeOnKeep(const QString& table) {
    record({Kind::Gone, nativeTablePath(table), {}, expandTableName(table)});
}

void FileSteps::keep() {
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

// ---- runs of units ---------------------------------------------------------------------------

UnitRun::UnitRun() {
    ++state().runs;
    open_ = true;
}

UnitRun::~UnitRun() {
    end();
}

void UnitRun::end() {
    if (!open_)
        return;
    open_ = false;
    State& s = state();
    if (--s.runs == 0)
        unitwork::letGoOfKept();
}

// ---- settings -------------------------------------------------------------------------------

void setUnitDirectory(const QString& directory) {
    State& s = state();
    leaveParentsConnection();
    // The next unit opens its connection in the folder the name gives now (a drive may have
    // moved under the same name).
    if (s.db && s.levels.empty() && !s.fileSteps)
        closeConnection();
    s.directory = directory;
}

QString unitDirectory() {
    return configuredDirectory();
}

void closeUnitConnection() {
    State& s = state();
    leaveParentsConnection();
    if (s.db && s.levels.empty() && !s.fileSteps)
        closeConnection();
}

int recoverUnits() {
    State& s = state();
    leaveParentsConnection();
    QString folder;
    try {
        folder = resolvedDirectory();
    } catch (const DbError&) {
        return 0;
    }
    if (!QFileInfo(folder).isDir())
        return 0;
    const QDir dir(folder);
    const int before = int(dir.entryList({QStringLiteral("unit-*.rec")}, QDir::Files).size());
    recoverIn(folder, s.recordPath);
    const int after = int(dir.entryList({QStringLiteral("unit-*.rec")}, QDir::Files).size());
    return std::max(0, before - after);
}

void setUnitPlaces(std::function<UnitPlaces()> places) {
    state().places = std::move(places);
}

QStringList unitsWaitFor(const QString& table) {
    State& s = state();
    if (s.recovering || (s.waiting.empty() && s.pending.empty()))
        return {};
    QString native;
    try {
        native = nativeTablePath(table);
    } catch (const DbError&) {
        return {};
    }
    const QString key = unitplaces::placeKey(native);
    QStringList needed;
    if (!waitsOn(key, &needed))
        return {};
    retryWaiting();
    needed.clear();
    waitsOn(key, &needed);
    return needed;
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

void recordMade(const QString& nativePath, const QString& table) {
    if (active())
        stepRecorded({Kind::Made, nativePath, {}, expandTableName(table)});
}

void recordAside(const QString& nativePath, const QString& asidePath, const QString& table) {
    if (active())
        stepRecorded({Kind::Aside, nativePath, asidePath, expandTableName(table)});
}

void recordMoved(const QString& from, const QString& to, const QString& fromTable,
                 const QString& toTable) {
    if (active())
        stepRecorded({Kind::Moved, from, to, expandTableName(fromTable), expandTableName(toTable)});
}

void recordGone(const QString& nativePath, const QString& table) {
    if (active())
        stepRecorded({Kind::Gone, nativePath, {}, expandTableName(table)});
}

void recordNewFile(const QString& nativePath, const QString& table) {
    if (active() || state().fileSteps)
        stepRecorded({Kind::NewFile, nativePath, {}, expandTableName(table)});
}

void refuseIfWaiting(const QString& nativePath, const QString& table) {
    State& s = state();
    if (s.recovering || (s.waiting.empty() && s.pending.empty()))
        return;
    const QString key = unitplaces::placeKey(nativePath);
    QStringList needed;
    if (!waitsOn(key, &needed))
        return;
    retryWaiting();
    needed.clear();
    if (!waitsOn(key, &needed))
        return;
    throw DbError(TableInUse,
                  errorText(needed.isEmpty()
                                ? QStringLiteral("A command that was cut off waits before the "
                                                 "table can be used.")
                                : QStringLiteral("A command that was cut off waits for %1 before "
                                                 "the table can be used.")
                                      .arg(needed.join(QStringLiteral(", "))),
                            table));
}

void setReplayHook(std::function<void()> hook) {
    state().replayHook = std::move(hook);
}

void setCommitHook(std::function<void()> hook) {
    state().commitHook = std::move(hook);
}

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

} // namespace unitwork

} // namespace qv::db
