#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/unitplaces.h"
#include "platform/db/unitstate.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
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

// Whether the folder holds nothing at all.
bool folderEmpty(const QString& folder) {
    DIR* dir = ::opendir(encoded(folder).constData());
    if (!dir)
        return false;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

namespace {

QByteArray folderLine(const QString& folder, const FolderMark& mark) {
    return line("folder", {folder, QString::number(quint64(mark.device)),
                           QString::number(quint64(mark.inode)),
                           mark.empty ? QStringLiteral("1") : QStringLiteral("0")});
}

} // namespace

QByteArray groupLines(const Group& group) {
    QStringList fields{QString::number(group.serial)};
    if (group.outcome >= 0)
        fields << (group.outcome == 1 ? QStringLiteral("kept") : QStringLiteral("undone"));
    QByteArray text = line("unit", fields);
    for (auto it = group.folders.constBegin(); it != group.folders.constEnd(); ++it)
        text += folderLine(it.key(), it.value());
    for (const RecordStep& step : group.steps)
        text += line(kindName(step.kind), fieldsOf(step));
    return text;
}

QByteArray folderLines(const QStringList& paths, bool making) {
    State& s = state();
    QByteArray text;
    for (const QString& path : paths) {
        const QString folder = unitplaces::folderOf(path);
        if (s.notedFolders.contains(folder))
            continue;
        struct stat info;
        if (::stat(encoded(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        s.notedFolders.insert(folder);
        text += folderLine(folder, {info.st_dev, info.st_ino, making && folderEmpty(folder)});
    }
    return text;
}

void beginRecord() {
    State& s = state();
    if (s.recordBegun)
        return;
    writeAll(s.recordFd, line("unit", {QString::number(s.serial)}));
    s.recordBegun = true;
    s.recordCount = 0;
    s.notedFolders.clear();
}

// Writes one step of the current unit; durable before the step is taken when sync is true. Its
// paths are recorded resolved, each folder noted as the unit first finds it.
int record(const RecordStep& given, bool sync) {
    State& s = state();
    beginRecord();
    RecordStep step = given;
    QByteArray text;
    if (step.kind != Kind::Void) {
        // A table's key is resolved already.
        if (step.kind != Kind::Table) {
            step.a = unitplaces::resolvedPath(step.a);
            if (!step.b.isEmpty())
                step.b = unitplaces::resolvedPath(step.b);
        }
        const bool makesA = step.kind == Kind::Made || step.kind == Kind::NewFile;
        text += folderLines({step.a}, makesA);
        if (!step.b.isEmpty())
            text += folderLines({step.b}, step.kind == Kind::Moved);
    }
    text += line(kindName(step.kind), fieldsOf(step));
    writeAll(s.recordFd, text);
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
    unitplaces::StepFolder table(native);
    if (!table.isOpen())
        return false;
    bool removed = true;
    for (const char* suffix : kFamilySuffixes)
        removed = table.remove(suffix) && removed;
    return removed;
}

// Moves a file back without replacing one; false when it should move and cannot, or when a
// folder of the two cannot be reached.
bool moveBack(const QString& from, const QString& to) {
    unitplaces::StepFolder source(from), target(to);
    if (!source.isOpen() || !target.isOpen())
        return false;
    using Entry = unitplaces::StepFolder::Entry;
    if (source.entry() == Entry::Missing)
        return true;
    if (target.entry() != Entry::Missing)
        return target.entry() == Entry::Regular;
    if (!source.renameTo(target, true))
        return false;
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        source.remove(suffix);
    return true;
}

// Undoes one step; false when an operation it needs failed (the step is to be tried again).
bool undoStep(const RecordStep& step) {
    using Entry = unitplaces::StepFolder::Entry;
    switch (step.kind) {
    case Kind::Made:
        return removeFamilyOf(step.a);
    case Kind::Aside: {
        const unitplaces::StepFolder aside(step.b);
        if (!aside.isOpen())
            return false;
        if (aside.entry() == Entry::Missing)
            return true;
        return removeFamilyOf(step.a) && moveBack(step.b, step.a);
    }
    case Kind::Moved:
        return moveBack(step.b, step.a);
    case Kind::NewFile:
        return removeFile(step.a);
    case Kind::Saved: {
        unitplaces::StepFolder copy(step.b), file(step.a);
        if (!copy.isOpen() || !file.isOpen())
            return false;
        if (copy.entry() == Entry::Missing)
            return true;
        return copy.renameTo(file, false);
    }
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
        // A file the catalogue named elsewhere (a referenced image moved): whatever is at its
        // name goes, a link itself but never what it leads to.
        return removeFile(step.a, true);
    case Kind::Saved:
        return removeFile(step.b);
    default:
        return true;
    }
}

// The steps that another step of the unit on the same table takes the place of: a table deleted
// and then made again, or set aside, stays when the unit is kept; a table made where one was set
// aside goes with the putting back of that one when the unit is undone.
std::vector<char> coveredSteps(const std::vector<RecordStep>& steps, bool kept) {
    std::vector<char> covered(steps.size(), 0);
    QSet<QString> seen;
    if (kept) {
        for (int i = int(steps.size()) - 1; i >= 0; --i) {
            const RecordStep& step = steps[size_t(i)];
            if (step.kind == Kind::Gone && seen.contains(step.a))
                covered[size_t(i)] = 1;
            if (step.kind == Kind::Made || step.kind == Kind::Aside)
                seen.insert(step.a);
        }
        return covered;
    }
    for (size_t i = 0; i < steps.size(); ++i) {
        const RecordStep& step = steps[i];
        if (step.kind == Kind::Made && seen.contains(step.a))
            covered[i] = 1;
        if (step.kind == Kind::Aside)
            seen.insert(step.a);
    }
    return covered;
}

// Groups of the failed steps, one per outcome, in the order they are to be tried again.
void failedGroups(const std::vector<RecordStep>& steps,
                  const std::vector<std::pair<int, bool>>& failed, qint64 serial,
                  const QHash<QString, FolderMark>& folders, std::vector<Group>* out) {
    Group undone{serial, 0, {}, folders}, keptGroup{serial, 1, {}, folders};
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

// Takes the steps of a unit of the process that has ended, kept or undone, from step first on,
// as far as it can now; what is left to do goes to *left. Steps wait while a folder they name
// does not hold the medium the unit wrote to (a disk taken out leaves an empty mount point,
// where nothing would be found to do). A unit undone may have failed in its commit and left
// its super-journal: it goes once the unit's journals are settled, while the unit's tables are
// there to show it spent, or the unit waits with it.
void takeSteps(Group group, bool kept, int first, bool checkMedia, std::vector<Group>* left) {
    if (first == 0 && checkMedia && !mediaThere(group, std::nullopt, nullptr)) {
        group.outcome = kept ? 1 : 0;
        left->push_back(group);
        return;
    }
    if (!kept) {
        bool settled = true;
        for (const RecordStep& step : group.steps)
            settled = (step.kind != Kind::Table || settleFile(step.a)) && settled;
        if (settled && !removeSpentSuperJournalsOf(state().mainPath)) {
            group.outcome = 0;
            left->push_back(group);
            return;
        }
    }
    const auto failed = applySteps(group.steps, kept, first);
    failedGroups(group.steps, failed, group.serial, group.folders, left);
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

// Whether the folder that holds the path is there now: not when the folder has gone, and then
// nothing of the path can be said to be missing.
bool folderThere(const QString& native) {
    struct stat info;
    return ::stat(encoded(unitplaces::folderOf(native)).constData(), &info) == 0 &&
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

bool removeFile(const QString& native, bool anyKind) {
    unitplaces::StepFolder file(native);
    return file.isOpen() && file.remove("", anyKind);
}

// Opens a table file once so that the engine rolls back a hot journal. A journal that is left
// after that is not hot (a writer killed before it had made it durable) and nothing needs it:
// it goes while this opener holds the table's write lock, so that no writer is under way.
// True when the table has no journal left; false when its folder cannot be reached, when the
// journal stays (the table held by a writer that lives, a medium that fails), or when the table
// or its journal is there as anything but a regular file (a link is never opened or followed).
bool settleFile(const QString& native) {
    using Entry = unitplaces::StepFolder::Entry;
    unitplaces::StepFolder table(native);
    if (!table.isOpen())
        return false;
    switch (table.entry("-journal")) {
    case Entry::Missing:
        return true;
    case Entry::Other:
        return false;
    case Entry::Regular:
        break;
    }
    switch (table.entry()) {
    case Entry::Missing:
        // A journal whose table has gone can never be played back rightly: it would be played
        // onto the next table made there.
        return table.remove("-journal");
    case Entry::Other:
        return false;
    case Entry::Regular:
        break;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(encoded(native).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, engine::kLookBusyWaitMs);
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) ==
                SQLITE_OK &&
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
            table.remove("-journal");
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_close(db);
    return table.entry("-journal") == Entry::Missing;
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
        const auto field = [&](int i) {
            return i < parts.size()
                       ? QString::fromUtf8(QByteArray::fromPercentEncoding(parts.at(i)))
                       : QString();
        };
        if (groups.empty() || parts.size() < 2)
            continue;
        if (parts.first() == "outcome") {
            groups.back().outcome = parts.at(1) == "kept" ? 1 : 0;
            continue;
        }
        if (parts.first() == "folder") {
            if (parts.size() >= 5)
                groups.back().folders.insert(field(1), FolderMark{dev_t(parts.at(2).toULongLong()),
                                                                  ino_t(parts.at(3).toULongLong()),
                                                                  parts.at(4) == "1"});
            continue;
        }
        Kind kind;
        if (!parseKind(parts.first(), &kind))
            continue; // a line cut short by a kill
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
    const std::vector<char> coveredUndone = coveredSteps(steps, false);
    for (int i = int(steps.size()) - 1; i >= first; --i) {
        if ((!kept || voided.contains(i)) && !coveredUndone[size_t(i)] &&
            !undoStep(steps[size_t(i)]))
            failed.emplace_back(i, false);
    }
    if (kept) {
        const std::vector<char> coveredKept = coveredSteps(steps, true);
        for (int i = first; i < int(steps.size()); ++i) {
            if (!voided.contains(i) && !coveredKept[size_t(i)] && !keepStep(steps[size_t(i)]))
                failed.emplace_back(i, true);
        }
    }
    return failed;
}

// The current unit as its record holds it.
Group currentGroup() {
    State& s = state();
    if (!s.recordBegun)
        return {};
    std::vector<Group> groups = readGroups(recordText());
    return groups.empty() ? Group() : groups.back();
}

std::vector<RecordStep> currentSteps() {
    return currentGroup().steps;
}

void markOutcome(bool kept) {
    State& s = state();
    if (s.recordFd < 0 || !s.recordBegun)
        return;
    try {
        writeAll(s.recordFd,
                 line("outcome", {kept ? QStringLiteral("kept") : QStringLiteral("undone")}));
        syncRecord();
    } catch (const DbError&) {
    }
}

// The unit has ended (kept or undone): its file steps from step first on are taken now (and
// what an earlier unit could not finish is tried again). The record keeps only what is still
// not done (a file that could not be removed), for a later unit or the next start, and starts
// empty for the next unit otherwise.
void finishRecord(bool kept, int first) {
    State& s = state();
    if (s.recordFd >= 0 && (s.recordBegun || !s.pending.empty())) {
        std::vector<Group> left;
        for (const Group& group : s.pending)
            takeSteps(group, group.outcome == 1, 0, true, &left);
        if (s.recordBegun) {
            Group group = currentGroup();
            if (s.recordSteps) {
                // Files the steps remove may be the only sign that a folder is the medium the
                // unit wrote to: the record says first that they are being taken.
                markOutcome(kept);
                group.outcome = kept ? 1 : 0;
            }
            takeSteps(group, kept, first, s.recordSteps || !kept, &left);
        }
        s.pending = left;
        const bool sync = s.recordSteps || !left.empty();
        if (::ftruncate(s.recordFd, 0) == 0) {
            ::lseek(s.recordFd, 0, SEEK_SET);
            QByteArray text;
            for (const Group& group : left)
                text += groupLines(group);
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
