#pragma once

#include "platform/db/engine.h"
#include "platform/db/unit.h"
#include "platform/db/unitinternal.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// What the sources of the units of work share, and no other source of the store includes:
// the state of the process's units, and the steps each of the four sources gives the others.
//   unitrecord.cpp      the record of a unit's file steps: writing it, reading it, taking the
//                       steps (kept) or undoing them
//   unitrecovery.cpp    putting right what ended processes left; the units that wait
//   unitconnection.cpp  the unit directory and the units' connection: attachments,
//                       transactions, savepoints and the commit
//   unit.cpp            the interface (unit.h)
namespace qv::db::unitplaces {
class Places;
}

namespace qv::db::unitwork {

using Step = std::function<void()>;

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
//   folder <path> <device> <inode> <empty>
//                          a folder the unit names, as it was when the unit first named it
//                          (empty 1: it held nothing), written before the step that names it
//   outcome <kept|undone>  the unit's steps are being taken with that outcome: files they
//                          remove may be gone already
//
// Fields are percent-encoded; steps are numbered from 0 after the unit line (folder and outcome
// lines are no steps). A step line may end in the catalogue's names of its paths (drive paths),
// so that a unit that waits for a medium can say which one. Paths are recorded resolved (the
// folder with its links resolved), so that a path read back is acted on only while it stays the
// same once resolved.

enum class Kind { Table, Made, Aside, Moved, Gone, NewFile, DropFile, Saved, Void };

struct RecordStep {
    Kind kind;
    QString a{}, b{};
    QString nameA{}, nameB{}; // the catalogue's names of a and b, when known
};

// A folder as a unit found it when it first named it: the folder's identity on its medium, and
// whether it held nothing then.
struct FolderMark {
    dev_t device = 0;
    ino_t inode = 0;
    bool empty = false;
};

// The steps of one unit in a record, with its outcome when the record says it (a unit whose
// steps are being taken, or that ended in the process but could not finish them), else -1 (the
// main file's mark tells), and the folders it names as it found them.
struct Group {
    qint64 serial = 0;
    int outcome = -1;
    std::vector<RecordStep> steps;
    QHash<QString, FolderMark> folders;
};

// A unit that waits: the places of the tables and files it has still to change, and the folders
// it needs (as the catalogue names them).
struct Waiting {
    QSet<QString> keys;
    QStringList needed;
};

struct State {
    ~State();
    pid_t pid = 0; // the process that opened the connection (a forked child starts anew)
    sqlite3* db = nullptr;
    QString directory; // as set: a drive path or a native path
    QString native;    // the folder on this machine, while the connection is open
    QString mainPath;
    int recordFd = -1;
    QString recordPath;
    bool recordBegun = false;   // the current unit's "unit" line is written
    QSet<QString> notedFolders; // the folders the current unit's record has a folder line for
    bool recordSteps = false;   // the current unit has file steps beyond its tables
    int recordCount = 0;        // steps written for the current unit
    qint64 serial = 0;          // of the current unit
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

State& state();

inline QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

inline bool fileExists(const QString& native) {
    struct stat info;
    return ::stat(encoded(native).constData(), &info) == 0;
}

// ---- the unit directory and the connection (unitconnection.cpp) -----------------------------

// The unit directory as set (or the default), and as a native folder (throws when it cannot be
// resolved).
QString configuredDirectory();
QString resolvedDirectory();
// Throws the failure of the unit directory for the error (an errno).
[[noreturn]] void folderFailure(int error);
qint64 readMark(sqlite3* db);
void openConnection();
void closeConnection();
void leaveParentsConnection();
void exec(const QString& sql);
void logEntry(Entry entry);
void savepoint(Level& level);
void writeMark();
// What the engine reported when it did not commit.
struct Failure {
    int extended = SQLITE_OK;
    int system = 0;
};
// Commits the unit's transaction; false when the engine did not commit it. After an error that
// came once the unit was durable, the unit counts as committed.
bool commitTransaction(Failure* failure);
void takeOverAttachments();
void runSteps(std::vector<Step>& steps, bool reverse);
void endOfUnit(bool keep = false);
void rollbackLevel();

// ---- the record (unitrecord.cpp) ------------------------------------------------------------

QStringList fieldsOf(const RecordStep& step);
const char* kindName(Kind kind);
void writeAll(int fd, const QByteArray& bytes);
void syncRecord();
QByteArray line(const QByteArray& kind, const QStringList& fields);
// The lines of a group as a record holds them: its unit line (with the outcome when it has
// one), its folders and its steps.
QByteArray groupLines(const Group& group);
// The folder lines of the paths whose folders the current unit has not named yet (making says
// the file is to be made in that folder, whose emptiness is then worth noting).
QByteArray folderLines(const QStringList& paths, bool making);
void beginRecord();
int record(const RecordStep& step, bool sync = true);
void beginRecordedWork();
void stepRecorded(const RecordStep& step);
void voidSteps(const QList<int>& numbers);
bool folderThere(const QString& native);
// Whether the folder holds nothing at all (false also when it cannot be read).
bool folderEmpty(const QString& folder);
void syncFolderOf(const QString& path);
// Removes a file a step names; false when it is there and cannot go (or is no regular file),
// or its folder cannot be reached.
bool removeFile(const QString& native, bool anyKind = false);
bool settleFile(const QString& native);
std::vector<Group> readGroups(const QByteArray& text);
QSet<int> voidedSteps(const std::vector<RecordStep>& steps);
std::vector<std::pair<int, bool>> applySteps(const std::vector<RecordStep>& steps, bool kept,
                                             int first = 0);
Group currentGroup();
std::vector<RecordStep> currentSteps();
// Says in the record, durably, that the current unit's steps are now taken with the outcome.
void markOutcome(bool kept);
void finishRecord(bool kept, int first = 0);

// ---- recovery (unitrecovery.cpp) ------------------------------------------------------------

// Puts right the records of ended processes in the folder (all but ownRecord), and notes the
// units that wait. Returns how many records it finished or set aside.
int recoverIn(const QString& folder, const QString& ownRecord);
// Whether every folder the unit names holds the medium it wrote to now, judged by the files it
// names there (the outcome by the mark, when its group does not say it) and, with places, by
// the volume label the catalogue records for the folder's medium.
bool mediaThere(const Group& group, std::optional<qint64> mark, const unitplaces::Places* places);
// Removes the super-journals of the units of a main file (its path) whose journals are all
// settled, their unit being finished now; false when one stays (it may be read or removed
// later, with the unit). superJournals: the names of the folder's super-journals, when known.
bool removeSpentSuperJournalsOf(const QString& mainPath,
                                const QStringList* superJournals = nullptr);

} // namespace qv::db::unitwork
