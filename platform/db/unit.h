#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Units of work.
//
// A command that changes more than one record or table runs inside a unit of work of the
// session:
//
//     qv::db::UnitOfWork unit;
//     unit.attach({tableA, tableB});   // the tables it will write, before its first statement
//     ... cursors post, delete, tables are created and deleted ...
//     unit.commit();
//
// While a unit is open, every table the unit writes is attached to one engine connection of the
// session (the unit's connection), and every cursor and Connection of the process on that table
// does its work through it, so a cursor inside the unit reads what the unit has written; a
// cursor opened inside the unit on a table the unit has attached takes no file handle of its
// own. The unit's connection has a real main database file and every table is in
// rollback-journal mode, so the engine commits all the unit's tables together: it writes a
// super-journal naming their journals, and the deletion of that file is the one moment at which
// the whole unit becomes durable. A process killed before that moment leaves hot journals that
// the engine rolls back when the table is next opened, by whoever opens it; killed after it,
// every table holds the whole unit. The main file and the super-journal lie in the unit
// directory, which must therefore be a folder that every opener of the tables sees under the
// same path (the program's start-up puts it beside the catalogue's own tables) and that
// outlives the process.
//
// The outcome of a unit is the engine's: when COMMIT reports an error, the unit reads back a
// mark that it wrote to its main file inside the same commit. A unit the engine committed is
// durable and ends as a committed unit (its after-commit steps run, nothing is thrown); only a
// unit whose every table is as before runs its rollback steps and throws.
//
// The engine cannot attach a file to a connection inside a transaction. A unit should attach
// every table it will write before its first statement (attach()). When it must write a table
// that it has not attached yet, it rolls its transaction back, attaches the table and runs the
// statements it has written so far again; it fails instead (the table is busy) when another
// opener changed one of its tables in between, or when what it had written is too large to
// keep for a replay.
//
// Memory: the engine keeps a unit's changed pages in memory up to a bound for each table and
// writes them to the table file beyond it (the table then stays locked for other openers until
// the unit ends). Long runs that report progress make one unit per item.
//
// Nesting: a unit opened inside another joins it. An inner unit that ends without commit()
// undoes its own changes (a savepoint) and the outer unit goes on; the outer unit decides what
// becomes durable. Only the outermost commit() writes to disk.
//
// File steps: the engine cannot roll back a file that was deleted, so deleteTable() inside a
// unit only marks the table; its files are removed after the outermost commit. A table created
// inside a unit is removed again when the unit rolls back, and a table it replaces is kept
// aside until the unit ends. Every such step is written first to the unit's record in the unit
// directory, so that recoverUnits() at the next start (of any user) finishes or undoes what a
// killed process left: a table set aside comes back, a table or file made by a unit that never
// committed goes, a table deleted by a committed unit goes, the journals of the unit's tables
// are rolled back. Callers record their own file steps with fileMade() and removeAfterCommit(),
// and order the rest with afterCommit() and onRollback().
//
// At most ten tables can be written by one unit (the engine's limit of attached files).
namespace qv::db {

class UnitOfWork {
public:
    UnitOfWork();  // opens the session's unit or joins the open one
    ~UnitOfWork(); // without commit(): rolls this unit's changes back
    UnitOfWork(const UnitOfWork&) = delete;
    UnitOfWork& operator=(const UnitOfWork&) = delete;

    // Attaches the tables (as the session names them) that the open unit will write, before
    // it writes anything; a table that does not exist (yet) is left out.
    static void attach(const QStringList& tables);

    // Ends the unit keeping its changes: the outermost unit makes them durable, an inner one
    // hands them to the unit around it. Throws (and rolls the unit back) when the engine
    // cannot commit.
    void commit();
    // Ends the unit undoing its changes (also what the destructor does).
    void rollback();
    bool isOpen() const { return open_; }

    // Whether any unit is open in this process.
    static bool active();

    // Runs step after the outermost unit commits, or at once when no unit is open. A step
    // that throws is not reported (the unit is already durable).
    static void afterCommit(std::function<void()> step);
    // Runs undo when the innermost open unit rolls back (nothing when no unit is open).
    static void onRollback(std::function<void()> undo);

    // A file (native path) that the open unit is about to make: removed again when the unit
    // does not commit, also by the next start after a kill. Call it before the file is made.
    static void fileMade(const QString& nativePath);
    // A file (native path) that goes once the unit has committed, also by the next start when
    // a kill came between the commit and the removal.
    static void removeAfterCommit(const QString& nativePath);
    // A file (native path) that the open unit is about to write anew: its content is kept aside
    // until the unit ends and put back when the unit does not commit, also by the next start
    // after a kill. Call it before the file is written.
    static void fileReplaced(const QString& nativePath);

private:
    int level_ = 0;
    bool open_ = false;
};

// Runs fn inside a unit of work: commits when it returns, rolls back when it throws (and
// rethrows).
template <typename Fn> void inUnit(Fn&& fn) {
    UnitOfWork unit;
    fn();
    unit.commit();
}

// A run of units of work, one per item of a long command (each file stored, each image moved):
// while it lasts, the tables that its units attach stay attached to the unit's connection from
// one unit to the next, each under a shared lock, with the statements prepared on them, instead
// of being opened, locked, read and prepared again for every item. Each unit still commits or
// rolls back on its own, with the same guarantees. The tables are detached when the run ends,
// when a unit rolls back or takes file steps, when file steps begin, and before any opener of
// the process asks for one of them exclusively. Runs nest; the outermost decides.
class UnitRun {
public:
    UnitRun();
    ~UnitRun();
    UnitRun(const UnitRun&) = delete;
    UnitRun& operator=(const UnitRun&) = delete;
    // Ends the run early (before a command replaces one of its tables, say).
    void end();

private:
    bool open_ = false;
};

// Files and tables made, moved and removed outside any unit of work (packing builds a copy of a
// table beside it and swaps the two; a file move places the file before its record follows),
// recorded like a unit's own file steps: until keep(), a kill or the destructor undoes every
// step (the next start does it after a kill); after keep() the steps stay and what was given
// to removeOnKeep() goes. A unit of work opened while the steps are open shares their record:
// once it has committed, the steps are kept even if a kill comes before keep(). Not inside a
// unit of work.
class FileSteps {
public:
    FileSteps();
    ~FileSteps();
    FileSteps(const FileSteps&) = delete;
    FileSteps& operator=(const FileSteps&) = delete;

    // Records that the table is about to be created (call before creating it).
    void made(const QString& table);
    // Records that a file (native path) is about to be made (call before making it).
    void madeFile(const QString& nativePath);
    // Renames the table (never replacing one), recorded first.
    void rename(const QString& from, const QString& to);
    // A table that goes once the steps are kept.
    void removeOnKeep(const QString& table);
    // Makes the steps durable and removes the tables given to removeOnKeep().
    void keep();

private:
    bool open_ = false;
};

// The directory of the units' main files, super-journals and records, as the catalogue names
// it (a drive path that the session's path translator resolves, or a native path). Set by the
// program's start-up to a folder beside the catalogue's own tables; by default a folder in the
// application data location (for tools and tests that set none).
void setUnitDirectory(const QString& directory);
QString unitDirectory();

// Closes the session's unit connection and removes its own record and main file, as the end of
// the process does; the next unit opens them anew. Nothing happens while a unit is open.
void closeUnitConnection();

// What the catalogue owns, as recovery judges the steps of a record it finds (native folders;
// links and case are resolved before they are compared). A recorded step acts only on a file
// of a kind the units make, in a place where the units make it:
// - folders: the tables there (".DB"), their journals, the tables set aside under the store's
//   own names and the store's temporary copies (the program directory, the work directory,
//   every album location);
// - labelRoots: drive roots, where only a medium's label file and its own copies are made;
// - homeFolders: folders named relative to a home directory (the work directory lies in each
//   user's home), taken in the home of the user whose process wrote the record, as folders;
// - placedTables: tables at the place the catalogue gives them (an album's picture table): a
//   unit that moved one elsewhere and did not commit brings it back from there, and only a
//   file of its own name.
// - media: the volume label the catalogue records for the medium of a folder (an album's
//   location), with the label its drive carries now: while the drive carries another one, the
//   disk in it is not the one a unit wrote to, and a unit that names the folder waits for it.
// complete is false when a place could not be resolved now (a drive not ready, the album list
// unreadable): a step outside the known places is then left as it is, not judged.
struct UnitPlaces {
    struct Medium {
        QString folder;
        QString recordedLabel;
        QString currentLabel;
    };
    QStringList folders;
    QStringList labelRoots;
    QStringList homeFolders;
    QStringList placedTables;
    QList<Medium> media;
    bool complete = true;
};
// Sets how recovery learns the catalogue's places; asked at every recovery. Without one the
// places are the folder that holds the unit directory, with nothing else.
void setUnitPlaces(std::function<UnitPlaces()> places);

// Puts right what units of work and file steps of processes that have ended left behind in
// the unit directory: rolls back or settles the journals of their tables, finishes the file
// steps of a committed unit and undoes those of one that never committed, and removes their
// records, main files and spent super-journals.
//
// A unit that cannot be finished now (a table, journal or file it names out of reach, a medium
// away, a step that fails) is kept whole for a later call: its record, main file and journals
// stay and none of its file steps is taken. A folder counts as the medium the unit wrote to
// only while it shows it: the files of the unit that must be there are (a table it wrote, a
// table set aside at one name or the other), the folder is not empty unless the unit found it
// so (the same folder on the same medium), and its drive carries the volume label the
// catalogue records for it; an empty mount point or another disk in the drive is a medium away.
// Until then the tables and files it still has to change are refused to every opener of the
// process (see unitsWaitFor); the super-journal of a unit is kept while any journal it names
// may still be hot, and a journal counts as gone only where its table is there without it.
//
// Each path a record names is judged and acted on as one: it must stay the same once resolved
// (no ".", "..", or link on the way to its folder) and name no link or other non-regular file;
// every act goes through its folder's descriptor and follows no link. A record naming a file
// the catalogue does not own (see UnitPlaces), or any other path, is not acted on: it is set
// aside under the name "refused-" followed by its own, and named once in the process's log; so
// is a record that is a link, or larger than any unit writes (it is not read). Returns how many
// units it put right.
int recoverUnits();

// The folders (as the catalogue names them, "D:\ALBUMS\") that a unit recovery could not
// finish still needs before the table (as the session names it) can be used; empty when no
// such unit waits on it. Outside a unit of work, the waiting units are first tried again (a
// medium may be back). Opening, creating, renaming or deleting a table that units wait on
// fails with TableInUse and a text that names the folder needed.
QStringList unitsWaitFor(const QString& table);

// For tests: a fault injected at the n-th step of the store from now on (1 is the next step).
// A step is the opening of a table, a post, a delete, a table operation and the commit of a
// unit. The step throws DbError as a failing medium would. 0 turns injection off.
// stepsTaken() counts the steps since the last call of injectFault().
void injectFault(int step);
int stepsTaken();

} // namespace qv::db
