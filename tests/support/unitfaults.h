#pragma once
// Fault injection over whole catalogues: the state of every table under some directories, and a
// driver that runs a command with a failure injected at each of its store steps in turn.
//
//     const qv::test::CatalogueState before = qv::test::catalogueState({dir});
//     qv::test::forEachFault(
//         [&] { runTheCommand(); },           // returns normally whether or not it failed
//         [&](int step) {                      // after a run whose step `step` failed
//             EXPECT_EQ(qv::test::catalogueState({dir}), before) << "step " << step;
//         });
//
// The command runs once per step until a run takes no failure; the driver returns how many
// steps that run took. Commands that report a failure in a message box are expected to catch
// it themselves; a DbError escaping the command counts as reported.
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/db/unitinternal.h"

#include "support/faultshim.h"
#include "support/qtprint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>
#include <QThreadPool>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

// Each table's records as text lines in primary-key order (blobs by their hash), and the names
// of the other files under the directories.
struct CatalogueState {
    QStringList lines;
    bool operator==(const CatalogueState&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const CatalogueState& state) {
        return out << state.lines.join(u'\n').toStdString();
    }
};

// tableName gives the name the store opens a table file by (tests with a drive map pass
// qv::win::toDrivePath); by default the file's own path.
inline CatalogueState catalogueState(
    const QStringList& directories, const std::function<QString(const QString&)>& tableName =
                                        [](const QString& file) { return file; }) {
    CatalogueState state;
    for (const QString& directory : directories) {
        QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString& file : files) {
            const QString name = QDir(directory).relativeFilePath(file);
            if (name.endsWith(u"-journal") || name.contains(u"/unit-"))
                continue;
            if (!file.endsWith(u".DB", Qt::CaseInsensitive)) {
                QFile f(file);
                f.open(QIODevice::ReadOnly);
                state.lines << name + QStringLiteral(" file ") +
                                   QString::fromLatin1(QCryptographicHash::hash(
                                                           f.readAll(), QCryptographicHash::Md5)
                                                           .toHex());
                continue;
            }
            try {
                qv::db::Cursor c(tableName(file));
                for (c.first(); !c.eof(); c.next()) {
                    QStringList values;
                    for (int i = 0; i < c.fieldCount(); ++i) {
                        const QVariant v = c.value(i);
                        values << (v.typeId() == QMetaType::QByteArray
                                       ? QString::fromLatin1(
                                             QCryptographicHash::hash(v.toByteArray(),
                                                                      QCryptographicHash::Md5)
                                                 .toHex())
                                       : v.toString());
                    }
                    state.lines << name + QStringLiteral(": ") + values.join(u'|');
                }
                state.lines << name + QStringLiteral(" (%1 records)").arg(c.recordCount());
            } catch (const qv::db::DbError& error) {
                state.lines << name + QStringLiteral(" unreadable: ") + error.text();
            }
        }
    }
    return state;
}

// Runs the command with a failure at step 1, 2, ... of the store until a run completes without
// reaching the failure; after each failed run calls check(step). Returns the steps of the run
// that completed.
inline int forEachFault(const std::function<void()>& command, const std::function<void(int)>& check,
                        int limit = 2000) {
    for (int step = 1; step <= limit; ++step) {
        qv::db::injectFault(step);
        bool escaped = false;
        try {
            command();
        } catch (const qv::db::DbError&) {
            escaped = true;
        }
        const int taken = qv::db::stepsTaken();
        qv::db::injectFault(0);
        EXPECT_FALSE(qv::db::UnitOfWork::active()) << "a unit left open at step " << step;
        if (taken < step && !escaped)
            return taken; // the failure was never reached: the command ran whole
        check(step);
    }
    ADD_FAILURE() << "the command never completed within " << limit << " steps";
    return limit;
}

// ---- faults from beneath the engine ----------------------------------------------------------
//
// The fault shim (faultshim.h) fails or kills at the n-th file call under some folders: a
// command is run once per call, each run from the same catalogue, and after each run "the next
// start" (the unit connection closed, recoverUnits) must find every table whole and the
// catalogue in one of the states the command may leave, with no journal, set-aside table or
// stray file left.

// Temporary folders in memory where the machine has a memory file system: a run beneath the
// engine syncs its files hundreds of times. Call it before the first temporary folder is made
// (at namespace scope of a test file).
inline bool temporaryFilesInMemory() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        qputenv("TMPDIR", "/dev/shm");
    return true;
}

// The folders as the shim takes them.
class Folders {
public:
    explicit Folders(const QStringList& folders) {
        for (const QString& folder : folders)
            bytes_ << QFile::encodeName(folder);
        for (const QByteArray& b : bytes_)
            pointers_.push_back(b.constData());
        pointers_.push_back(nullptr);
    }
    const char* const* list() const { return pointers_.data(); }

private:
    QList<QByteArray> bytes_;
    std::vector<const char*> pointers_;
};

// How many calls the command makes under the folders.
inline long callsOf(const QStringList& folders, const std::function<void()>& command) {
    const Folders f(folders);
    qv_fault_arm(f.list(), 0, QV_FAULT_COUNT);
    command();
    const long calls = qv_fault_calls();
    qv_fault_disarm();
    return calls;
}

// Runs the command with the n-th call failing (QV_FAULT_NO_SPACE, QV_FAULT_IO_ERROR); true
// when the fault struck. A DbError escaping the command (the program's error box shows it)
// counts as its report: *escaped tells.
inline bool runFailingAt(const QStringList& folders, long n, int kind,
                         const std::function<void()>& command, bool* escaped = nullptr) {
    const Folders f(folders);
    qv_fault_arm(f.list(), n, kind);
    try {
        command();
    } catch (const qv::db::DbError&) {
        if (escaped)
            *escaped = true;
    }
    const bool fired = qv_fault_fired();
    qv_fault_disarm();
    return fired;
}

// Runs the command in a forked child that is killed at the n-th call; true when it was killed
// there (false: the command ended before the n-th call).
inline bool runKilledAt(const QStringList& folders, long n, const std::function<void()>& command) {
    // A child has no threads but the forking one: the threads of Qt's pool are let go first,
    // so that the child's pool starts its own.
    QThreadPool::globalInstance()->waitForDone();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const Folders f(folders);
        qv_fault_arm(f.list(), n, QV_FAULT_KILL);
        try {
            command();
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// What the next start of the program does before anything else: the process's own unit
// connection goes (as at its end) and the units of ended processes are put right.
inline void nextStart() {
    qv::db::closeUnitConnection();
    qv::db::recoverUnits();
}

// The files under the directories that no catalogue holds for long: journals, tables set aside
// or copied by a unit or a pack, temporary copies, records of units. Empty when the catalogue
// is settled.
inline QStringList leftovers(const QStringList& directories) {
    QStringList found;
    for (const QString& directory : directories) {
        QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString name = QFileInfo(file).fileName();
            if (name.endsWith(u"-journal") || name.endsWith(u"-wal") || name.contains(u".aside") ||
                name.endsWith(u".tmp") || name.startsWith(u".qvcopy") ||
                name.endsWith(u"_OLD.DB") || name.endsWith(u"_PACK.DB") ||
                name.startsWith(u"unit-"))
                found << QDir(directory).relativeFilePath(file);
        }
    }
    return found;
}

// Every table file under the directories passes the engine's integrity check; the ones that do
// not, with the check's first answer.
inline QStringList damagedTables(const QStringList& directories) {
    QStringList damaged;
    for (const QString& directory : directories) {
        QDirIterator it(directory, {QStringLiteral("*.DB"), QStringLiteral("*.db")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            sqlite3* db = nullptr;
            sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr);
            sqlite3_stmt* stmt = nullptr;
            QString answer = QStringLiteral("cannot be read");
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW)
                answer =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            sqlite3_finalize(stmt);
            sqlite3_close(db);
            if (answer != u"ok")
                damaged << QDir(directory).relativeFilePath(file) + QStringLiteral(": ") + answer;
        }
    }
    return damaged;
}

// One command of a catalogue run from beneath the engine, at each call (or each every-th) of
// the file system under the folders, once failing with ENOSPC or EIO (alternately) and once
// killed there; after each run and the next start: every table passes the integrity check,
// nothing is left over, the catalogue is in one of the states the command may leave (before,
// after, or between two of its units when it makes one unit per item), and the messages match:
// a failure was reported exactly when the catalogue is not as the whole command leaves it.
struct Beneath {
    QStringList folders;                   // where faults strike and leftovers are sought
    std::function<void()> restore;         // the fixture's catalogue again (nothing open)
    std::function<CatalogueState()> state; // the whole catalogue
    std::function<void()> command;         // runs the command, answering its questions
    std::function<QStringList()> failures; // the failure messages of the last run
    int every = 1;                         // the calls stepped over
    bool kills = true;                     // also kill at each call
    // The command changes files but no record (packing): the state is the same after it, and
    // the messages are not checked against it.
    bool keepsRecords = false;
    // Texts that claim a change, wrong after a failed run that left the catalogue as before.
    QStringList claimsAChange = {};
    // Whole states that no commit of a clean run shows: units committed together, of which a
    // failing run keeps those before the failure (each state made from the fixture's catalogue).
    std::function<QList<CatalogueState>()> partStates = {};
};

// The store's texts that misname a full disk: no table of a catalogue under test is read-only,
// and every table there can be opened.
inline bool misnamesAFullDisk(const QString& text) {
    return text.startsWith(QStringLiteral("Table is read-only.")) ||
           text.startsWith(QStringLiteral("Cannot open the table."));
}

inline void expectWholeFromBeneath(const std::string& what, const Beneath& b) {
    // The states a run may leave: before, and after each unit the whole run commits.
    b.restore();
    const CatalogueState before = b.state();
    QList<CatalogueState> states{before};
    qv::db::unitwork::setCommitHook([&] { states << b.state(); });
    long calls = 0;
    {
        const Folders f(b.folders);
        qv_fault_arm(f.list(), 0, QV_FAULT_COUNT);
        b.command();
        calls = qv_fault_calls();
        qv_fault_disarm();
    }
    qv::db::unitwork::setCommitHook({});
    nextStart();
    const CatalogueState after = b.state();
    if (b.keepsRecords)
        ASSERT_EQ(after, before) << what;
    else
        ASSERT_NE(after, before) << what;
    ASSERT_TRUE(b.failures().isEmpty()) << what << ": " << b.failures().join(u" | ").toStdString();
    states << after;
    if (b.partStates) {
        b.restore();
        states << b.partStates();
    }
    ASSERT_GT(calls, 10) << what;
    if (qEnvironmentVariableIsSet("QV_SHOW_CALLS"))
        std::fprintf(stderr, "%s: %ld calls\n", what.c_str(), calls);

    const auto settled = [&](const std::string& where) {
        nextStart();
        EXPECT_EQ(damagedTables(b.folders), QStringList()) << where;
        EXPECT_EQ(leftovers(b.folders), QStringList()) << where;
        const CatalogueState now = b.state();
        EXPECT_TRUE(states.contains(now)) << where << "\n" << now;
        return now;
    };
    int ran = 0;
    // QV_ONLY_CALL=n runs the failure at that call alone (with QV_FAULT_TRACE=1, the shim shows
    // each call).
    const long only = qEnvironmentVariableIntValue("QV_ONLY_CALL");
    for (long n = 1; n <= calls; n += b.every) {
        if (only > 0 && n != only)
            continue;
        const int kind = (n / b.every) % 2 ? QV_FAULT_IO_ERROR : QV_FAULT_NO_SPACE;
        b.restore();
        bool escaped = false;
        const bool fired = runFailingAt(b.folders, n, kind, b.command, &escaped);
        EXPECT_FALSE(qv::db::UnitOfWork::active());
        QStringList failures = b.failures();
        if (escaped)
            failures << QStringLiteral("(the store's error, shown by the program's error box)");
        const std::string where = what + ", " + (kind == QV_FAULT_IO_ERROR ? "EIO" : "ENOSPC") +
                                  " at call " + std::to_string(n);
        if (!fired)
            continue;
        ++ran;
        const CatalogueState now = settled(where);
        for (const QString& failure : std::as_const(failures)) {
            if (kind == QV_FAULT_NO_SPACE)
                EXPECT_FALSE(misnamesAFullDisk(failure)) << where << ": " << failure.toStdString();
            if (now == before)
                EXPECT_FALSE(b.claimsAChange.contains(failure))
                    << where << ": the catalogue is as before, yet: " << failure.toStdString();
        }
        if (b.keepsRecords)
            continue;
        if (now == after)
            EXPECT_TRUE(failures.isEmpty()) << where << ": " << failures.join(u" | ").toStdString();
        else
            EXPECT_FALSE(failures.isEmpty()) << where << ": the command ended without a word";
    }
    EXPECT_TRUE(ran > 0 || only > 0) << what;
    if (!b.kills || only > 0)
        return;
    for (long n = 1 + b.every / 2; n <= calls; n += b.every) {
        b.restore();
        const bool killed = runKilledAt(b.folders, n, b.command);
        const std::string where = what + ", killed at call " + std::to_string(n);
        if (!killed)
            continue;
        settled(where);
    }
}

// The disk of some of the catalogue's files away at the next start after a kill at each call of
// the command (or each every-th): its folder gone (the drive not ready, the folder not there),
// then an empty folder in its place (a mount point without its disk). A unit that needs it
// waits whole (some do), nothing is written into the empty folder, and once the disk is back
// the next start leaves every table whole, nothing over, and the catalogue in one of the
// states the command may leave.
inline void expectWaitsForTheDisk(const std::string& what, const Beneath& b, const QString& disk,
                                  const QString& unitFolder, const QList<CatalogueState>& states) {
    const long calls = callsOf(b.folders, b.command);
    for (const bool emptyFolder : {false, true}) {
        int waited = 0;
        for (long n = 1; n <= calls; n += b.every) {
            const std::string where =
                what + (emptyFolder ? ", an empty folder in its place" : ", its folder gone") +
                ", killed at call " + std::to_string(n);
            b.restore();
            if (!runKilledAt(b.folders, n, b.command))
                continue;
            ASSERT_TRUE(QDir().rename(disk, disk + QStringLiteral(".away"))) << where;
            if (emptyFolder)
                ASSERT_TRUE(QDir().mkdir(disk)) << where;
            nextStart();
            waited += !QDir(unitFolder).entryList({QStringLiteral("unit-*.rec")}).isEmpty();
            if (emptyFolder)
                ASSERT_TRUE(QDir().rmdir(disk)) << where << ": the empty folder was written to";
            ASSERT_TRUE(QDir().rename(disk + QStringLiteral(".away"), disk)) << where;
            nextStart();
            EXPECT_EQ(damagedTables(b.folders), QStringList()) << where;
            EXPECT_EQ(leftovers(b.folders), QStringList()) << where;
            const CatalogueState now = b.state();
            EXPECT_TRUE(states.contains(now)) << where << "\n" << now;
        }
        EXPECT_GT(waited, 0) << what << (emptyFolder ? ", an empty folder" : ", folder gone");
    }
}

// A second user: the command killed at each call (or each every-th), and then, before any start
// has put anything right, the tables read by another process with a home of its own (its own
// unit directory, another user's settings). The tables it reads are whole: as before the
// command or as after it. Then the next start puts the rest right (checked as above).
inline void expectSecondOpenerFindsItWhole(const std::string& what, const Beneath& b,
                                           const std::function<CatalogueState()>& tables) {
    b.restore();
    const CatalogueState before = tables();
    const CatalogueState wholeBefore = b.state();
    const long calls = callsOf(b.folders, b.command);
    nextStart();
    const CatalogueState after = tables();
    const CatalogueState wholeAfter = b.state();
    ASSERT_NE(after, before) << what;
    int killed = 0;
    for (long n = 1; n <= calls; n += b.every) {
        b.restore();
        if (!runKilledAt(b.folders, n, b.command))
            continue;
        ++killed;
        const pid_t reader = fork();
        if (reader == 0) {
            const QByteArray home =
                QDir::tempPath().toUtf8() + "/second-user-" + QByteArray::number(getpid());
            QDir().mkpath(QString::fromUtf8(home));
            qputenv("HOME", home);
            qputenv("XDG_DATA_HOME", home + "/data");
            qv::db::setUnitDirectory(QString());
            const CatalogueState seen = tables();
            QDir(QString::fromUtf8(home)).removeRecursively();
            _exit(seen == before ? 0 : seen == after ? 1 : 2);
        }
        int status = 0;
        waitpid(reader, &status, 0);
        const std::string where = what + ", killed at call " + std::to_string(n);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) < 2)
            << where << ": the second user found the tables half changed";
        nextStart();
        EXPECT_EQ(leftovers(b.folders), QStringList()) << where;
        const CatalogueState now = b.state();
        EXPECT_TRUE(now == wholeBefore || now == wholeAfter) << where << "\n" << now;
        // What the second user read is what the start kept.
        if (WIFEXITED(status))
            EXPECT_EQ(WEXITSTATUS(status) == 1, now == wholeAfter) << where;
    }
    EXPECT_GT(killed, 0) << what;
}

} // namespace qv::test
