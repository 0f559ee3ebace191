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
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Recovery. The records in the unit directory of processes that have ended are put right by the
// next start (of any user). A record is a file that anyone who can write the folder can write, so
// it is judged first: a step acts only on a file the catalogue owns (unitplaces.h). A unit that
// cannot be finished now is kept whole for a later start; the files it has still to change are
// refused to this process's openers until then.
namespace qv::db::unitwork {

namespace {

// Far beyond any record a unit of the program writes (a few tables and file steps, their
// paths), and small enough to read, judge and take at once.
constexpr qint64 kRecordSizeLimit = 1024 * 1024;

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
            places.sound(step.b, FileKind::Table) &&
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
    if (::lstat(encoded(mainPath).constData(), &info) != 0) {
        if (errno == ENOENT && folderThere(mainPath))
            return -1;
        return std::nullopt;
    }
    sqlite3* db = nullptr;
    std::optional<qint64> mark;
    if (sqlite3_open_v2(encoded(mainPath).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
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

// ---- whether a folder holds the medium a unit wrote to ------------------------------------------
//
// A folder that is there is not yet the medium a unit wrote to: a mount point without its disk,
// or a share not mounted, leaves an empty folder where the unit's files were, and another disk
// in the drive may hold the same folder. Taking either for the unit's medium would settle its
// journals as gone, drop its super-journal and leave the unit half undone when the disk comes
// back. So a folder counts only while it shows the unit's own files: those that must be there
// whatever point a kill came at, and, where the unit has no such file there, anything at all or
// the very folder the unit found (its identity on its medium) while that held nothing, or while
// the unit's own steps may have emptied it. A drive that carries another label than the
// catalogue records for the folder's medium holds another disk.

// The outcome by which a unit's files are judged: kept, undone, or not told yet (the main file
// not read), and whether the unit's steps are being taken (files they remove may be gone).
struct Outcome {
    std::optional<bool> kept;
    bool taking = false;
};

Outcome outcomeOf(const Group& group, std::optional<qint64> mark) {
    if (group.outcome >= 0)
        return {group.outcome == 1, true};
    if (mark)
        return {*mark >= group.serial, false};
    return {};
}

// The files of a unit that must be there whatever point a kill came at (in the command, or
// while its steps were being taken), each a list of paths of which one at least is: a table it
// wrote that no step of it removes or moves away (one it made goes again when it is undone), a
// table set aside or moved at one of its two names, a label file, and its old content until
// the steps are taken. Not yet known, the outcome is taken as undone, which asks for no file
// that a kept unit would not have too. A file that other steps of the unit also move or remove
// asks for nothing: the evidence asked for is never more than every kill point leaves.
std::vector<QStringList> filesThatMustBeThere(const Group& group, Outcome outcome) {
    const QSet<int> voided = voidedSteps(group.steps);
    // For each path, the steps that may take a file from it, and the steps that name it.
    QHash<QString, int> leaving, naming;
    QSet<QString> created, createdVoided;
    for (int i = 0; i < int(group.steps.size()); ++i) {
        const RecordStep& step = group.steps[size_t(i)];
        if (!isFileStep(step.kind))
            continue;
        for (const QString& path : pathsOf(step))
            ++naming[path];
        switch (step.kind) {
        case Kind::Made:
        case Kind::NewFile:
            created << step.a;
            if (voided.contains(i))
                createdVoided << step.a;
            if (step.kind == Kind::NewFile)
                ++leaving[step.a];
            break;
        case Kind::Gone:
        case Kind::DropFile:
            ++leaving[step.a];
            break;
        case Kind::Aside:
            ++leaving[step.a];
            ++leaving[step.b];
            break;
        case Kind::Moved:
            ++leaving[step.a];
            created << step.b;
            if (voided.contains(i))
                createdVoided << step.b;
            break;
        default:
            break;
        }
    }
    const bool undoneTaken = !outcome.kept.value_or(false) && outcome.taking;
    std::vector<QStringList> must;
    for (int i = 0; i < int(group.steps.size()); ++i) {
        const RecordStep& step = group.steps[size_t(i)];
        switch (step.kind) {
        case Kind::Table:
            if (leaving.contains(step.a))
                break;
            // A table the unit made goes again when its steps are undone.
            if (created.contains(step.a) && (undoneTaken || createdVoided.contains(step.a)))
                break;
            must.push_back({step.a});
            break;
        case Kind::Aside:
        case Kind::Moved:
            if (leaving.value(step.a) == 1 && naming.value(step.b) == 1 &&
                leaving.value(step.b) <= 1)
                must.push_back({step.a, step.b});
            break;
        case Kind::Gone:
            // A table deleted goes only once a kept unit's steps are taken.
            if (leaving.value(step.a) == 1 && !created.contains(step.a) &&
                !(outcome.kept.value_or(false) && !voided.contains(i) && outcome.taking))
                must.push_back({step.a});
            break;
        case Kind::Saved:
            must.push_back({step.a});
            if (!outcome.taking && !voided.contains(i))
                must.push_back({step.b});
            break;
        default:
            break;
        }
    }
    return must;
}

// Everything the open file holds, read from its start (in one read when it is no larger than it
// was said to be); nothing when it cannot be read.
std::optional<QByteArray> contentOf(int fd, qint64 size = 0) {
    QByteArray bytes;
    qint64 chunk = std::max<qint64>(size + 1, 16384);
    for (off_t at = 0;;) {
        bytes.resize(qsizetype(at + chunk));
        const ssize_t n = ::pread(fd, bytes.data() + at, size_t(chunk), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        at += n;
        if (n < chunk) {
            bytes.resize(qsizetype(at));
            return bytes;
        }
        chunk = 65536;
    }
}

// Everything the file at the path holds, read only where it is no link and nothing blocks.
std::optional<QByteArray> contentAt(const QString& path) {
    const int fd =
        ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> content = contentOf(fd);
    ::close(fd);
    return content;
}

bool isFolder(const QString& folder, struct stat* info) {
    return ::lstat(encoded(folder).constData(), info) == 0 && S_ISDIR(info->st_mode);
}

bool entryThere(const QString& path) {
    struct stat info;
    return ::lstat(encoded(path).constData(), &info) == 0;
}

// The folders of the record's units that do not hold the media the units wrote to now.
QSet<QString> mediaAway(const std::vector<Group>& groups, std::optional<qint64> mark,
                        const unitplaces::Places* places) {
    QSet<QString> away;
    for (const Group& group : groups) {
        const Outcome outcome = outcomeOf(group, mark);
        QSet<QString> folders;
        bool writesLabel = false;
        for (const RecordStep& step : group.steps) {
            for (const QString& path : pathsOf(step)) {
                folders << unitplaces::folderOf(path);
                writesLabel = writesLabel ||
                              path.mid(path.lastIndexOf(u'/') + 1).startsWith(u".volume-label");
            }
        }
        QSet<QString> unitAway;
        for (const QString& folder : std::as_const(folders)) {
            struct stat info;
            // A unit that relabels a disk changes the label the drive carries: its own copies
            // of the label file tell its disk.
            if (!isFolder(folder, &info) ||
                (places && !writesLabel && places->anotherMedium(folder)))
                unitAway << folder;
        }
        // A file that must be there and is in none of its folders: where one of them is gone,
        // that one is away; where all are there, none of them can be told to hold the unit's
        // medium. One found in another folder than its first (a table the unit moved away), or
        // that may lie in a folder away, tells why the others may hold nothing.
        QSet<QString> movedFrom, holding;
        for (const QStringList& files : filesThatMustBeThere(group, outcome)) {
            QStringList its;
            for (const QString& file : files)
                its << unitplaces::folderOf(file);
            const auto found = std::find_if(files.begin(), files.end(), entryThere);
            if (found != files.end()) {
                holding << unitplaces::folderOf(*found);
                for (const QString& folder : std::as_const(its)) {
                    if (folder != unitplaces::folderOf(*found))
                        movedFrom << folder;
                }
                continue;
            }
            if (std::none_of(its.begin(), its.end(),
                             [&unitAway](const QString& f) { return unitAway.contains(f); }))
                unitAway += QSet<QString>(its.begin(), its.end());
            else
                movedFrom += QSet<QString>(its.begin(), its.end()); // it may be in the one away
        }
        // An empty folder holds the unit's medium only where the unit left it so: the very
        // folder it found (on the same medium) when that held nothing, or once the unit's own
        // steps may have emptied it.
        for (const QString& folder : std::as_const(folders)) {
            if (unitAway.contains(folder) || holding.contains(folder) || !folderEmpty(folder))
                continue;
            const auto found = group.folders.constFind(folder);
            const bool noted = found != group.folders.constEnd();
            struct stat info;
            const bool same = noted && isFolder(folder, &info) && found->device == info.st_dev &&
                              found->inode == info.st_ino;
            const bool explained =
                movedFrom.contains(folder) || (same && (found->empty || outcome.taking));
            if ((noted && !same) || !explained)
                unitAway << folder;
        }
        away += unitAway;
    }
    return away;
}

} // namespace

bool mediaThere(const Group& group, std::optional<qint64> mark, const unitplaces::Places* places) {
    return mediaAway({group}, mark, places).isEmpty();
}

namespace {

// What is left of one unit after recovery has tried it: all of it (nothing could be done
// now), or only tables whose journals are out of reach (nothing else of the unit depends on
// them: the engine rolls each back by itself when the table is next opened, as long as the
// unit's super-journal stays), or nothing.
struct Left {
    bool whole = false;
    bool kept = false;
    std::vector<RecordStep> tables;
};

// Settles the journals of a unit whose media are there: a journal belongs to the file at its
// path, which the file steps change, so a table that the file steps touch is settled before
// them, or nothing is done.
Left settleEnded(const Group& group, std::optional<qint64> mark) {
    Left left;
    if (group.outcome < 0 && !mark) {
        left.whole = true;
        return left;
    }
    left.kept = group.outcome >= 0 ? group.outcome == 1 : *mark >= group.serial;
    QSet<QString> changed;
    for (const RecordStep& step : group.steps) {
        if (!isFileStep(step.kind))
            continue;
        for (const QString& path : pathsOf(step))
            changed << unitplaces::placeKey(path);
    }
    for (const RecordStep& step : group.steps) {
        if (step.kind != Kind::Table || settleFile(step.a))
            continue;
        if (changed.contains(unitplaces::placeKey(step.a))) {
            left.whole = true;
            left.tables.clear();
            return left;
        }
        left.tables.push_back(step);
    }
    return left;
}

// The folder of a path as the catalogue names it ("D:\ALBUMS\"), from the name recorded.
QString shownFolderOf(const QString& name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
    return cut < 0 ? QString() : name.left(cut + 1);
}

// The units' steps wait: the places of the files they have still to change, and the folders
// they need (there: whether a path's folder holds the medium the unit wrote to).
void addWaiting(const std::vector<RecordStep>& steps,
                const std::function<bool(const QString&)>& there, std::vector<Waiting>* out) {
    Waiting waiting;
    QStringList reachable;
    for (const RecordStep& step : steps) {
        const QStringList paths = pathsOf(step);
        for (int i = 0; i < paths.size(); ++i) {
            const QString& path = paths.at(i);
            const bool here = there(path);
            // A table the unit only wrote is the engine's to roll back once it can be reached.
            if (step.kind == Kind::Table && here)
                continue;
            waiting.keys << unitplaces::placeKey(path);
            const QString shown = shownFolderOf(i == 0 ? step.nameA : step.nameB);
            if (shown.isEmpty())
                continue;
            if (!here && !waiting.needed.contains(shown))
                waiting.needed << shown;
            else if (here && !reachable.contains(shown))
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
    for (const Group& group : groups)
        text += groupLines(group);
    return text;
}

// Writes a record anew in one step: a kill leaves the old record or the new one. The new one
// is locked before it takes the old one's name, and stays locked (*held) while this start
// works on it, so that no other start takes it up meanwhile.
template <typename Held>
bool replaceRecord(const QString& path, const QByteArray& text, Held* held) {
    const QString fresh = path + QStringLiteral(".new");
    ::unlink(encoded(fresh).constData());
    const int fd = ::open(encoded(fresh).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool written = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (written) {
        try {
            writeAll(fd, text);
        } catch (const DbError&) {
            written = false;
        }
        written = written && ::fdatasync(fd) == 0;
    }
    if (written)
        written = ::rename(encoded(fresh).constData(), encoded(path).constData()) == 0;
    if (!written) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(encoded(fresh).constData());
        return false;
    }
    if (held->fd >= 0)
        ::close(held->fd);
    held->fd = fd;
    syncFolderOf(path);
    return true;
}

// Whether taking the unit's steps with the outcome removes a file that is there now (and with it
// what may show that a folder holds the unit's medium); a file moved stays at one of its names.
bool removesAFileThere(const Group& group, bool kept) {
    const QSet<int> voided = voidedSteps(group.steps);
    for (int i = 0; i < int(group.steps.size()); ++i) {
        const RecordStep& step = group.steps[size_t(i)];
        QString removed;
        if (kept && !voided.contains(i)) {
            if (step.kind == Kind::Gone || step.kind == Kind::DropFile)
                removed = step.a;
            else if (step.kind == Kind::Aside || step.kind == Kind::Saved)
                removed = step.b;
        } else if (step.kind == Kind::Made || step.kind == Kind::NewFile) {
            removed = step.a;
        }
        if (!removed.isEmpty() && entryThere(removed))
            return true;
    }
    return false;
}

// The unit folder as one pass of recovery works in it: opened once, each record, its main file
// and its refused name reached through it; the names it held when the pass began (the records,
// the main files with their journals, the super-journals, each name with its kind where the
// folder's listing tells it), kept as the pass changes them; and what the pass leaves to do
// once for all its records: the main files of the records it removed, which go only once the
// records' removal is durable.
struct UnitFolder {
    explicit UnitFolder(const QString& folder)
        : path(folder),
          fd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        DIR* dir = fd >= 0 ? ::fdopendir(::dup(fd)) : nullptr;
        if (!dir)
            return;
        while (const dirent* entry = ::readdir(dir)) {
            const QString name = QFile::decodeName(entry->d_name);
            types.insert(name, entry->d_type);
            if (!name.startsWith(u"unit-"))
                continue;
            if (name.endsWith(u".rec"))
                records << name;
            else if (name.contains(u".db-mj"))
                superJournals << name;
            else if (name.endsWith(u".db") || name.endsWith(u".db-journal"))
                mainFiles << name;
        }
        ::closedir(dir);
        records.sort();
    }
    ~UnitFolder() {
        logRefused();
        if (fd >= 0)
            ::close(fd);
    }
    UnitFolder(const UnitFolder&) = delete;
    UnitFolder& operator=(const UnitFolder&) = delete;

    QString filePath(const QString& name) const { return path + u'/' + name; }
    bool has(const QString& name) const { return types.contains(name); }
    // Whether the name is there as anything but a regular file (a link planted there).
    bool notRegular(const QString& name) const {
        const auto type = types.constFind(name);
        if (type == types.constEnd() || *type == DT_REG)
            return false;
        struct stat info;
        return *type != DT_UNKNOWN ||
               (::fstatat(fd, encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISREG(info.st_mode));
    }

    // A record that names what the catalogue does not own: nothing of it is done; it is kept
    // aside under a name no start takes up again (the first free one), and named in the log
    // once. Its main file stays where it is (its journal may still name a super-journal another
    // journal needs), and so does its name: no process takes it up while the main file is
    // there.
    void refuse(const QString& name, const QString& refusedStep) {
        QString record = QStringLiteral("refused-") + name;
        for (int n = 2;; ++n) {
            if (::renameat2(fd, encoded(name).constData(), fd, encoded(record).constData(),
                            RENAME_NOREPLACE) == 0)
                break;
            if (errno != EEXIST || n > 1000)
                return;
            record = QStringLiteral("refused-%1-").arg(n) + name;
        }
        types.remove(name);
        types.insert(record, DT_REG);
        refused.push_back({filePath(name), refusedStep, filePath(record)});
    }
    // A record that the pass has finished goes; its main file (and that file's journal) once
    // the pass ends. False when the record cannot be removed.
    bool remove(const QString& name) {
        if (::unlinkat(fd, encoded(name).constData(), 0) != 0)
            return false;
        types.remove(name);
        const QString main = name.chopped(4) + QStringLiteral(".db");
        if (has(main) || has(main + QStringLiteral("-journal")))
            removedMains << main;
        return true;
    }

    // A record removed needs its removal durable before its main file goes; one set aside
    // needs no sync of its own (a start that finds it again sets it aside again). The records
    // set aside are named in the log, in one message for the pass.
    void finish() {
        logRefused();
        if (removedMains.isEmpty())
            return;
        ::fsync(fd);
        for (const QString& main : std::as_const(removedMains)) {
            ::unlinkat(fd, encoded(main).constData(), 0);
            ::unlinkat(fd, encoded(main + QStringLiteral("-journal")).constData(), 0);
        }
        removedMains.clear();
    }

    QString path;
    int fd = -1;
    QStringList records, mainFiles, superJournals;
    QHash<QString, unsigned char> types;
    QStringList removedMains;

private:
    struct Refused {
        QString record, step, keptAs;
    };

    void logRefused() {
        if (refused.empty())
            return;
        if (refused.size() == 1) {
            qWarning().noquote() << QStringLiteral("Units of work: the record %1 names a file "
                                                   "that is not the catalogue's (%2); nothing of "
                                                   "it is done, it is kept as %3.")
                                        .arg(refused[0].record, refused[0].step, refused[0].keptAs);
        } else {
            QString text = QStringLiteral("Units of work: %1 records name files that are not the "
                                          "catalogue's; nothing of them is done, and each is kept "
                                          "aside:")
                               .arg(refused.size());
            for (const Refused& r : refused)
                text += QStringLiteral("\n  the record %1 (%2), kept as %3")
                            .arg(r.record, r.step, r.keptAs);
            qWarning().noquote() << text;
        }
        refused.clear();
    }

    std::vector<Refused> refused;
};

// A super-journal is spent when none of the journals it names may still be hot: each is played
// back already, names another super-journal, or is gone from the medium its table is on (its
// table there without it, or it lay in the unit folder itself). One of a process that lives or
// of a unit that waits stays (its journals may not name it yet, or may be out of reach), unless
// its unit is being finished (ownerDone): its journals settled on media it has shown to be its
// own, a journal gone from its folder is gone for good. True when it is gone.
bool removeSpentSuperJournal(const QString& path, bool ownerDone = false) {
    const qsizetype cut = path.lastIndexOf(QStringLiteral(".db-mj"));
    if (cut < 0 || (!ownerDone && fileExists(path.left(cut) + QStringLiteral(".rec"))))
        return false;
    if (!entryThere(path))
        return true;
    const std::optional<QByteArray> names = contentAt(path);
    if (!names)
        return false;
    const QString unitFolder = unitplaces::folderOf(path);
    for (const QByteArray& name : names->split('\0')) {
        if (name.isEmpty())
            continue;
        const QString journalPath = QFile::decodeName(name);
        struct stat info;
        if (::lstat(name.constData(), &info) != 0) {
            if (errno != ENOENT)
                return false; // out of reach: it may be hot
            // The unit being finished has shown its media to be there, and settled every
            // journal an earlier start did not.
            struct stat folderInfo;
            if (unitplaces::folderOf(journalPath) == unitFolder ||
                (ownerDone && isFolder(unitplaces::folderOf(journalPath), &folderInfo)))
                continue;
            // Gone from where it was, or from a folder that does not hold its medium now.
            const QString table = journalPath.endsWith(u"-journal")
                                      ? journalPath.chopped(int(qstrlen("-journal")))
                                      : journalPath;
            struct stat tableInfo;
            if (::lstat(encoded(table).constData(), &tableInfo) == 0 && S_ISREG(tableInfo.st_mode))
                continue;
            return false;
        }
        if (!S_ISREG(info.st_mode))
            return false;
        // The engine plays back only a journal whose header begins with a byte other than
        // zero; one it has played back keeps its name of the super-journal behind a zeroed
        // header.
        const std::optional<QByteArray> content = contentAt(journalPath);
        if (!content ||
            (!content->isEmpty() && content->at(0) != 0 && content->contains(encoded(path))))
            return false;
    }
    return ::unlink(encoded(path).constData()) == 0 || errno == ENOENT;
}

} // namespace

bool removeSpentSuperJournalsOf(const QString& mainPath, const QStringList* superJournals) {
    if (mainPath.isEmpty())
        return true;
    const QFileInfo main(mainPath);
    const QDir units(main.absolutePath());
    const QString prefix = main.fileName() + QStringLiteral("-mj");
    const QStringList listed = superJournals
                                   ? QStringList()
                                   : units.entryList({prefix + u'*'}, QDir::Files | QDir::System);
    bool gone = true;
    for (const QString& super : superJournals ? *superJournals : listed) {
        if (super.startsWith(prefix))
            gone = removeSpentSuperJournal(units.filePath(super), true) && gone;
    }
    return gone;
}

namespace {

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

// Whether any file step of the units acts when they end with the outcomes the mark gives them.
bool actsWith(const std::vector<Group>& groups, qint64 mark) {
    for (const Group& group : groups) {
        const bool kept = group.outcome >= 0 ? group.outcome == 1 : mark >= group.serial;
        const QSet<int> voided = voidedSteps(group.steps);
        for (int i = 0; i < int(group.steps.size()); ++i) {
            const Kind kind = group.steps[size_t(i)].kind;
            const bool acts = kept && !voided.contains(i)
                                  ? kind == Kind::Aside || kind == Kind::Gone ||
                                        kind == Kind::DropFile || kind == Kind::Saved
                                  : kind == Kind::Made || kind == Kind::Aside ||
                                        kind == Kind::Moved || kind == Kind::NewFile ||
                                        kind == Kind::Saved;
            if (acts)
                return true;
        }
    }
    return false;
}

// Whether the record is refused whatever the outcome of its units (none kept, or those up to
// each one): it names what the catalogue does not own with one outcome, and with every other
// one either does the same or has nothing to do. Then nothing of it needs its main file read:
// with nothing to do, refusing it leaves all as finishing it would (its tables are settled
// either way).
bool refusedWhateverTheOutcome(const std::vector<Group>& groups, const unitplaces::Places& places,
                               uid_t writer, QString* refused) {
    QList<qint64> marks{-1};
    for (const Group& group : groups) {
        if (group.outcome < 0)
            marks << group.serial;
    }
    bool foreign = false;
    for (const qint64 mark : std::as_const(marks)) {
        QString step;
        if (judgeRecord(groups, mark, places, writer, &step) == unitplaces::Verdict::Foreign) {
            foreign = true;
            if (refused->isEmpty())
                *refused = step;
        } else if (actsWith(groups, mark)) {
            return false;
        }
    }
    return foreign;
}

// Nothing a refused record asks is done. The catalogue's own tables it names are settled as any
// opener of them settles them (a journal the engine ignores removed while the table's write
// lock is held), so that none stays beside them.
void settleOwnedTables(const std::vector<Group>& groups, const unitplaces::Places& places,
                       uid_t writer) {
    for (const Group& group : groups) {
        for (const RecordStep& step : group.steps) {
            if (step.kind == Kind::Table && places.judge(step.a, unitplaces::FileKind::Table,
                                                         writer) == unitplaces::Verdict::Owned)
                settleFile(step.a);
        }
    }
}

// A record as read for recovery, before anything is done with it: its descriptor, locked
// while the record is worked on, and what it holds.
struct ReadRecord {
    QString name;
    int fd = -1;
    enum { Lives, Link, Refused, Unreadable, Read } state = Lives;
    QString refusal; // why a record is refused unread
    struct stat info {};
    std::vector<Group> groups;

    ReadRecord() = default;
    ReadRecord(ReadRecord&& other) noexcept { *this = std::move(other); }
    ReadRecord& operator=(ReadRecord&& other) noexcept {
        std::swap(name, other.name);
        std::swap(fd, other.fd);
        std::swap(state, other.state);
        std::swap(refusal, other.refusal);
        std::swap(info, other.info);
        std::swap(groups, other.groups);
        return *this;
    }
    ~ReadRecord() {
        if (fd >= 0)
            ::close(fd);
    }
};

ReadRecord readRecord(const UnitFolder& units, const QString& name) {
    ReadRecord record;
    record.name = name;
    const QString mainName = name.chopped(4) + QStringLiteral(".db");
    // Read only: a record of another user's may be read, and it is replaced (never written in
    // place) or removed by the folder's rights alone. A link or anything but a regular file in
    // its place is never opened through.
    const int fd = ::openat(units.fd, encoded(name).constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP)
            record.state = ReadRecord::Link;
        return record;
    }
    record.fd = fd;
    // A record whose process lives is locked; one that another start has put right already is
    // gone from the folder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &record.info) != 0 ||
        record.info.st_nlink == 0)
        return record;
    // No unit of the program writes a record anywhere near this size: one that does is refused
    // unread, as is a record whose unit files are not the store's own.
    const bool regular = S_ISREG(record.info.st_mode);
    if (!regular || record.info.st_size > kRecordSizeLimit || units.notRegular(mainName) ||
        units.notRegular(mainName + QStringLiteral("-journal"))) {
        record.state = ReadRecord::Refused;
        record.refusal = regular && record.info.st_size > kRecordSizeLimit
                             ? QStringLiteral("a record of %1 bytes").arg(record.info.st_size)
                             : QStringLiteral("a unit file that is no regular file");
        return record;
    }
    const std::optional<QByteArray> content = contentOf(fd, record.info.st_size);
    if (!content) {
        record.state = ReadRecord::Unreadable;
        return record;
    }
    record.groups = readGroups(*content);
    record.state = ReadRecord::Read;
    return record;
}

// Finishes or undoes the units of one record of a process that has ended, as far as it can
// now; waiting units are added to *waiting.
RecordFate recoverRecord(UnitFolder& units, ReadRecord& record,
                         std::optional<unitplaces::Places>& places, std::vector<Waiting>* waiting) {
    const QString& name = record.name;
    const QString path = units.filePath(name);
    const QString mainName = name.chopped(4) + QStringLiteral(".db");
    const QString mainPath = units.filePath(mainName);
    switch (record.state) {
    case ReadRecord::Lives:
        return RecordFate::Lives;
    case ReadRecord::Link:
        units.refuse(name, QStringLiteral("the record is a link"));
        return RecordFate::Refused;
    case ReadRecord::Refused:
        units.refuse(name, record.refusal);
        return RecordFate::Refused;
    case ReadRecord::Unreadable:
        return RecordFate::NotJudged;
    case ReadRecord::Read:
        break;
    }
    const struct stat& info = record.info;
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0)
                ::close(fd);
        }
    } replaced{-1};
    const std::vector<Group>& groups = record.groups;
    std::optional<qint64> mark;
    if (!groups.empty()) {
        if (!places)
            places.emplace(currentPlaces(units.path));
        QString refusedStep;
        if (refusedWhateverTheOutcome(groups, *places, info.st_uid, &refusedStep)) {
            // Its main file's journal is rolled back as reading the outcome would, where every
            // folder of the unit holds its medium (see below); with no journal there is nothing
            // to read.
            if (units.has(mainName + QStringLiteral("-journal")) &&
                mediaAway(groups, std::nullopt, &*places).isEmpty())
                markOfEnded(mainPath);
            settleOwnedTables(groups, *places, info.st_uid);
            units.refuse(name, refusedStep);
            return RecordFate::Refused;
        }
        // The outcome is read from the main file only when every folder of the unit holds the
        // medium it wrote to: reading it rolls back the main file's journal, which names the
        // unit's super-journal whenever a table was written by the commit; while it lies there,
        // the engine keeps the super-journal when it rolls back another of the unit's tables,
        // which it would remove if the journals it could still see were all played back (the
        // others out of reach). A kept unit asks for more of its files than an undone one, and
        // a unit that kept has no super-journal left to lose.
        QSet<QString> away = mediaAway(groups, std::nullopt, &*places);
        if (away.isEmpty()) {
            // No main file: the unit never marked it.
            mark = units.has(mainName) ? markOfEnded(mainPath) : std::optional<qint64>(-1);
            if (mark)
                away = mediaAway(groups, mark, &*places);
        }
        const auto there = [&away](const QString& path) {
            return !away.contains(unitplaces::folderOf(path));
        };
        refusedStep.clear();
        switch (judgeRecord(groups, mark, *places, info.st_uid, &refusedStep)) {
        case unitplaces::Verdict::Foreign:
            settleOwnedTables(groups, *places, info.st_uid);
            units.refuse(name, refusedStep);
            return RecordFate::Refused;
        case unitplaces::Verdict::Unknown:
            addWaiting(allSteps(groups), there, waiting);
            return RecordFate::NotJudged;
        case unitplaces::Verdict::Owned:
            break;
        }
        if (!away.isEmpty() || !mark) {
            addWaiting(allSteps(groups), there, waiting);
            return RecordFate::Waits;
        }
    }
    // The journals first, each unit's tables settled before its file steps change them; the
    // unit's super-journal goes once they all are, while their tables are there to show it.
    std::vector<Left> lefts;
    bool settled = true;
    for (const Group& group : groups) {
        lefts.push_back(settleEnded(group, mark));
        settled = settled && !lefts.back().whole && lefts.back().tables.empty();
    }
    // A super-journal that stays (it cannot be read, or removed) is tried again with the whole
    // unit: once the unit's tables are gone, nothing would show it spent.
    if (settled && !groups.empty() && !removeSpentSuperJournalsOf(mainPath, &units.superJournals)) {
        for (Left& left : lefts)
            left.whole = true;
    }
    std::vector<Group> kept;
    bool changed = false;
    for (size_t i = 0; i < groups.size(); ++i) {
        const Group& group = groups[i];
        Left& left = lefts[i];
        // The steps are taken together; one that fails leaves the record as it was, and the
        // next attempt takes them all again (each finds what is done already). The record says
        // first that they are being taken: the files they remove may be all that shows a
        // folder to hold the unit's medium.
        if (!left.whole && group.outcome < 0 && removesAFileThere(group, left.kept)) {
            std::vector<Group> taking = groups;
            for (size_t k = 0; k < taking.size(); ++k) {
                if (!lefts[k].whole && taking[k].outcome < 0)
                    taking[k].outcome = lefts[k].kept ? 1 : 0;
            }
            if (!replaceRecord(path, recordOf(taking), &replaced))
                left.whole = true;
        }
        if (!left.whole && !applySteps(group.steps, left.kept).empty()) {
            left.whole = true;
            left.tables.clear();
        }
        if (left.whole) {
            kept.push_back(group);
            continue;
        }
        changed = true;
        if (!left.tables.empty())
            kept.push_back(
                Group{group.serial, left.kept ? 1 : 0, std::move(left.tables), group.folders});
    }
    if (kept.empty()) {
        // The record goes first, and the main file only once its removal is durable: a main
        // file without its record is removed by the next start, while a record without its
        // main file would read as a unit that never committed, and have a kept unit's tables
        // removed.
        return units.remove(name) ? RecordFate::Done : RecordFate::Waits;
    }
    if (changed && !replaceRecord(path, recordOf(kept), &replaced))
        kept = groups; // the record stays as it was, and says all of it again
    addWaiting(allSteps(kept), folderThere, waiting);
    return RecordFate::Waits;
}

// The waiting units (of ended processes, and this process's own steps that could not be done
// yet) that have still to change the file at the place; their needed folders.
bool waitsOn(const QString& key, QStringList* needed) {
    State& s = state();
    std::vector<Waiting> all = s.waiting;
    for (const Group& group : s.pending)
        addWaiting(group.steps, folderThere, &all);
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

int recoverIn(const QString& folder, const QString& ownRecord) {
    State& s = state();
    const Recovering recovering;
    std::vector<Waiting> waiting;
    int gone = 0;
    // A record put right may bring back what the places are read from (the album list a pack
    // had set aside): the records that could not be judged are judged again then.
    std::optional<UnitFolder> units;
    for (int pass = 0; pass < 3; ++pass) {
        std::optional<unitplaces::Places> places;
        waiting.clear();
        bool progress = false, notJudged = false;
        units.emplace(folder);
        for (const QString& name : std::as_const(units->records)) {
            if (units->filePath(name) == ownRecord)
                continue;
            ReadRecord record = readRecord(*units, name);
            const RecordFate fate = recoverRecord(*units, record, places, &waiting);
            gone += fate == RecordFate::Done || fate == RecordFate::Refused;
            progress = progress || fate == RecordFate::Done;
            notJudged = notJudged || fate == RecordFate::NotJudged;
        }
        units->finish();
        if (!progress || !notJudged)
            break;
    }
    // Main files (and their journals) without a record were left by a process killed as it
    // started, or by a start that could not remove them once the record had gone. The names
    // are the pass's, as it left them (a process that starts now makes its record before its
    // main file).
    for (const QString& name : std::as_const(units->mainFiles)) {
        const QString base = name.left(name.lastIndexOf(QStringLiteral(".db")));
        if (!units->has(base + QStringLiteral(".rec")) &&
            !units->has(QStringLiteral("refused-") + base + QStringLiteral(".rec")) &&
            !fileExists(units->filePath(base + QStringLiteral(".rec"))))
            ::unlinkat(units->fd, encoded(name).constData(), 0);
    }
    for (const QString& name : std::as_const(units->superJournals))
        removeSpentSuperJournal(units->filePath(name));
    s.waiting = std::move(waiting);
    return gone;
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
    return recoverIn(folder, s.recordPath);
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
