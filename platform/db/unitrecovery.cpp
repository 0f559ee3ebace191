#include "platform/db/dberror.h"
#include "platform/db/engine.h"
#include "platform/db/session.h"
#include "platform/db/unit.h"
#include "platform/db/unitinternal.h"
#include "platform/db/unitplaces.h"
#include "platform/db/unitstate.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Recovery. The records in the unit directory of processes that have ended are put right by the
// next start (of any user). A record is a file that anyone who can write the folder can write, so
// it is judged first: a step acts only on a file the catalogue owns (unitplaces.h). A unit that
// cannot be finished now is kept whole for a later start; the files it has still to change are
// refused to this process's openers until then.
namespace qv::db::unitwork {

namespace {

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
        sqlite3_busy_timeout(db, engine::kLookBusyWaitMs);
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

} // namespace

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

} // namespace qv::db::unitwork

namespace qv::db {

int recoverUnits() {
    using namespace unitwork;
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
    using namespace unitwork;
    state().places = std::move(places);
}

QStringList unitsWaitFor(const QString& table) {
    using namespace unitwork;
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

} // namespace qv::db
