#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/unitstate.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The record of a unit's file steps: written before each step is taken, read back when the unit
// ends (or by recovery after a kill), and the steps it names taken (a unit kept) or undone.
namespace qv::db::unitwork {

namespace {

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

} // namespace

QStringList fieldsOf(const RecordStep& step) {
    QStringList fields{step.a, step.b, step.nameA, step.nameB};
    while (fields.size() > 1 && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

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

// ---- writing the record -------------------------------------------------------------------------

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
int record(const RecordStep& step, bool sync) {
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

// Steps that a unit undoes itself, marked so that they are not taken as kept.
void voidSteps(const QList<int>& numbers) {
    for (int number : numbers) {
        try {
            record({Kind::Void, QString::number(number)}, false);
        } catch (const DbError&) {
        }
    }
}

// ---- applying recorded steps (rollback, after-commit and recovery alike) ------------------------

namespace {

const char* const kFamilySuffixes[] = {"", "-journal", "-wal", "-shm"};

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

} // namespace

// Whether the folder that holds the path is there now: not when its medium is away or the
// folder has gone, and then nothing of the path can be said to be missing.
bool folderThere(const QString& native) {
    struct stat info;
    return ::stat(encoded(QFileInfo(native).absolutePath()).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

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
        sqlite3_busy_timeout(db, engine::kLookBusyWaitMs);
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

// Finishes (kept) or undoes the file steps of a unit from step first on; steps that an inner
// unit undid are undone either way. Returns the steps whose operation failed, each with the
// outcome it was to have, to be tried again.
std::vector<std::pair<int, bool>> applySteps(const std::vector<RecordStep>& steps, bool kept,
                                             int first) {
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
void finishRecord(bool kept, int first) {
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

// ---- the steps the store records ----------------------------------------------------------------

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

} // namespace qv::db::unitwork
