// How long the main program takes from the start of its process to the first paint of its main
// window, over a program directory written by the installer tool (the shipped tables and the
// sample album):
// - the first start on a fresh installation (the sample album re-pointed, the image pool made,
//   the work directory created), the installation made before the clock starts;
// - a later start over the same directory;
// - a later start that finds 1,000 records in its unit folder that no command of the program
//   wrote (garbage, and records naming files outside the catalogue, some with a commit file),
//   planted afresh before each start: a start sets them aside or removes them, and should take
//   at most 1.5 times a later start without them;
// - the anchor: a bare Qt main window (a menu bar over a multiple-document area) from the start
//   of its process to its first paint, measured in the same run.
// Each start is a process of its own: this program started again as the main program or as the
// bare window, which reports its first paint on its output. The four kinds take turns at going
// first from round to round; the medians are printed with the goal (well under a second).
//
//   bench_startup [rounds]   (default 5)
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "main/mainform.h"
#include "platform/startup/startup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

// Reports the window's first paint, once it is done, on the output and ends the process with
// the status given.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, std::function<int()> status) : status_(std::move(status)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [this] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                QCoreApplication::exit(status_());
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<int()> status_;
    bool seen_ = false;
};

// The main program as quorv starts it, over the program directory.
int runProgram(int argc, char** argv, const QString& programDir) {
    qv::Application app(argc, argv);
    PrepareProgram();
    auto* form = new TMainForm(programDir);
    form->setAttribute(Qt::WA_DeleteOnClose);
    FirstPaint painted(form, [form] { return form->StartupSucceeded() ? 0 : 3; });
    form->show();
    return app.exec();
}

// The anchor: what Qt itself takes to start and paint a main window of the same kind.
int runBareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
    window.setCentralWidget(new QMdiArea);
    window.resize(800, 600);
    FirstPaint painted(&window, [] { return 0; });
    window.show();
    return app.exec();
}

bench::Program* program = nullptr;

// Installs a program directory with the installer tool, as a user's installation is made.
bool install(const QString& dir) {
    QProcess tool;
    tool.start(QStringLiteral(QV_BENCH_INSTALLER),
               {QStringLiteral("--program-dir"), dir, QStringLiteral("--quiet")});
    if (tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit &&
        tool.exitCode() == 0)
        return true;
    std::fprintf(stderr, "the installer failed: %s\n", tool.readAllStandardError().constData());
    return false;
}

// Starts this program again with the arguments and times it from the start of its process to
// the report of its first paint; -1 when it failed. Its log (standard error) goes to a file, as a
// desktop's log would take it, rather than through a pipe that this process must drain.
double timedStart(const QStringList& arguments) {
    QProcess child;
    const QString log = program->home() + QStringLiteral("/start.log");
    child.setStandardErrorFile(log);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray output;
    while (!output.contains("painted\n") && child.waitForReadyRead(60000))
        output += child.readAllStandardOutput();
    const double ms = timer.nsecsElapsed() / 1e6;
    const bool painted = output.contains("painted\n");
    if (!painted)
        child.kill();
    child.waitForFinished(60000);
    if (!painted || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        QFile logged(log);
        logged.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "%s: no first paint (status %d)\n%s\n",
                     qPrintable(arguments.join(u' ')), child.exitCode(),
                     logged.readAll().constData());
        return -1;
    }
    return ms;
}

constexpr int PlantedRecords = 1000;

// Records in the unit folder that no command wrote: a third garbage, the others naming files of
// another folder (a unit that deleted a table there and committed), half of those with their
// commit file. Whatever an earlier start left of them goes first.
bool plantRecords(const QString& units, const QString& victim) {
    QDir(units).removeRecursively();
    if (!QDir().mkpath(units) || !QDir().mkpath(victim))
        return false;
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    for (int i = 0; i < PlantedRecords; ++i) {
        const QString stem = units + QStringLiteral("/unit-elsewhere-%1").arg(i);
        if (i % 3 == 0) {
            QByteArray garbage(700, '\0');
            for (int k = 0; k < garbage.size(); ++k)
                garbage[k] = char((i * 131 + k * 7) % 251);
            if (!write(stem + QStringLiteral(".rec"), garbage))
                return false;
            continue;
        }
        const QString table = victim + QStringLiteral("/T%1.DB").arg(i);
        if (!write(table, "a file of the user's") ||
            !write(stem + QStringLiteral(".rec"),
                   "unit 1\ngone " + table.toUtf8().toPercentEncoding() + "\n"))
            return false;
        if (i % 2)
            continue;
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(stem + QStringLiteral(".db")).constData(),
                                       &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        const bool made = rc == SQLITE_OK && sqlite3_exec(db,
                                                          "CREATE TABLE qv_unit (serial INTEGER);"
                                                          "INSERT INTO qv_unit VALUES (1);",
                                                          nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        if (!made)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--program") == 0)
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0)
        return runBareWindow(argc, argv);

    bench::Program run(argc, argv);
    program = &run;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString root = run.home() + QStringLiteral("/installations");
    const QString later = root + QStringLiteral("/LATER");
    const QString planted = root + QStringLiteral("/PLANTED");
    const QString victim = run.home() + QStringLiteral("/elsewhere");
    // The children start in the run's home, with its settings.
    if (!install(later) || timedStart({QStringLiteral("--program"), later}) < 0 ||
        !install(planted) || timedStart({QStringLiteral("--program"), planted}) < 0)
        return run.exitStatus(false);

    std::vector<double> first, again, withRecords, bare;
    int installed = 0;
    const std::vector<std::function<bool()>> kinds = {
        [&] {
            const QString dir = root + QStringLiteral("/FIRST%1").arg(++installed);
            if (!install(dir))
                return false;
            QDir(run.home() + QStringLiteral("/QVTEMP")).removeRecursively();
            first.push_back(timedStart({QStringLiteral("--program"), dir}));
            return first.back() >= 0;
        },
        [&] {
            again.push_back(timedStart({QStringLiteral("--program"), later}));
            return again.back() >= 0;
        },
        [&] {
            if (!plantRecords(planted + QStringLiteral("/QVUNITS"), victim))
                return false;
            withRecords.push_back(timedStart({QStringLiteral("--program"), planted}));
            // Not one of the files the records name was touched.
            return withRecords.back() >= 0 &&
                   QDir(victim).entryList(QDir::Files).size() == PlantedRecords * 2 / 3;
        },
        [&] {
            bare.push_back(timedStart({QStringLiteral("--bare")}));
            return bare.back() >= 0;
        }};
    if (!bench::takeTurns(rounds, kinds))
        return run.exitStatus(false);

    const double b = bench::median(bare);
    std::printf("from the start of the process to the first painted main window, medians of %d:\n",
                rounds);
    std::printf("first start on a fresh installation   %8.1f ms  (goal under 1000 ms), %.1fx the "
                "anchor\n",
                bench::median(first), bench::median(first) / b);
    std::printf("later start                           %8.1f ms  (goal under 1000 ms), %.1fx the "
                "anchor\n",
                bench::median(again), bench::median(again) / b);
    std::printf("later start, %d planted records     %8.1f ms  (goal at most 1.5x the later "
                "start), %.2fx the later start\n",
                PlantedRecords, bench::median(withRecords),
                bench::median(withRecords) / bench::median(again));
    std::printf("anchor: a bare Qt main window          %8.1f ms\n", b);
    return run.exitStatus(true);
}
