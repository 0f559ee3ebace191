#pragma once

#include <QString>
#include <functional>

// Units of work.
//
// A command that changes more than one record or table runs inside a unit of work of the
// session:
//
//     qv::db::UnitOfWork unit;
//     ... cursors post, delete, tables are created and deleted ...
//     unit.commit();
//
// While a unit is open, every table the unit writes is attached to one engine connection of the
// session (the unit's connection), and every cursor and Connection of the process on that table
// does its work through it, so a cursor inside the unit reads what the unit has written. The
// unit's connection has a real main database file (in the unit directory) and every table is in
// rollback-journal mode, so the engine commits all the unit's tables together: it writes a
// super-journal naming their journals, and the deletion of that file is the one moment at which
// the whole unit becomes durable. A process killed before that moment leaves hot journals that
// the engine rolls back when the table is next opened; killed after it, every table holds the
// whole unit. The unit directory must therefore outlive the process (it is never a directory
// that is cleared at start-up).
//
// The engine cannot attach a file to a connection inside a transaction. When the unit must
// write a table that it has not attached yet, it rolls its transaction back, attaches the table,
// and runs the statements it has written so far again, checking that each changes as many rows
// as before (another process that wrote in the meantime makes the unit fail instead of
// diverging).
//
// Nesting: a unit opened inside another joins it. An inner unit that ends without commit()
// undoes its own changes (a savepoint) and the outer unit goes on; the outer unit decides what
// becomes durable. Only the outermost commit() writes to disk.
//
// File steps: the engine cannot roll back a file that was deleted, so deleteTable() inside a
// unit only marks the table; its files are removed after the outermost commit. A table created
// inside a unit is removed again when the unit rolls back. Callers order their own file steps
// the same way with afterCommit() and onRollback().
//
// At most ten tables can be written by one unit (the engine's limit of attached files).
namespace qv::db {

class UnitOfWork {
public:
    UnitOfWork();  // opens the session's unit or joins the open one
    ~UnitOfWork(); // without commit(): rolls this unit's changes back
    UnitOfWork(const UnitOfWork&) = delete;
    UnitOfWork& operator=(const UnitOfWork&) = delete;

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

// The directory of the unit's main database file. Set by the program's start-up to a directory
// of the user's own that persists; by default the application data location.
void setUnitDirectory(const QString& directory);
QString unitDirectory();

// For tests: a fault injected at the n-th step of the store from now on (1 is the next step).
// A step is the opening of a table, a post, a delete, a table operation and the commit of a
// unit. The step throws DbError as a failing medium would. 0 turns injection off.
// stepsTaken() counts the steps since the last call of injectFault().
void injectFault(int step);
int stepsTaken();

} // namespace qv::db
