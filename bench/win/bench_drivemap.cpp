// Cost of translating drive paths, each case against its anchor: what the file system itself
// costs for the same answer, measured in the same run:
// - an exact path against one stat of its native path;
// - a path of the wrong case in a folder of 1,000 files against a failed stat of it and a stat of
//   the file's own name;
// - the way back from a native path against replacing the drive's root in the text;
// - 1,000 paths of the wrong case resolved one after another in a folder of 10,000 files against
//   reading the folder's names once and looking each name up, with a stat of each file (linear
//   work, where a translation that read the folder again for each look-up would be quadratic).
// The translation and its anchor take turns at going first; the medians, their ratio and the
// goal are printed for each case.
//
//   bench_drivemap [rounds]   (default 9)
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "platform/win/drivemap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>

namespace {

bench::Program* program = nullptr;

// Drive D with a folder of 1,000 files; its native root.
const QString& photosDrive() {
    static const QString root = [] {
        const QString d = program->addDrive(QLatin1Char('D'));
        QDir(d).mkpath(QStringLiteral("Photos"));
        for (int i = 0; i < 1000; ++i) {
            QFile file(d + QStringLiteral("/Photos/Img%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly))
                file.write("x");
        }
        return d;
    }();
    return root;
}

// Drive E with a folder of 10,000 files, and 1,000 upper-cased paths into it.
const QStringList& wrongCasePaths() {
    static const QStringList paths = [] {
        const QString e = program->addDrive(QLatin1Char('E'));
        QDir(e).mkpath(QStringLiteral("Scans"));
        for (int i = 0; i < 10000; ++i) {
            QFile file(e + QStringLiteral("/Scans/page%1.tif").arg(i, 5, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
        }
        QStringList list;
        for (int i = 0; i < 1000; ++i)
            list << QStringLiteral("E:\\SCANS\\PAGE%1.TIF").arg(i * 10, 5, 10, QLatin1Char('0'));
        return list;
    }();
    return paths;
}

bool exists(const QString& native) {
    struct stat st {};
    return ::stat(QFile::encodeName(native).constData(), &st) == 0;
}

struct Case {
    const char* name;
    int repeats; // each timed pass runs the work this many times
    double goal;
    std::function<bool()> translation;
    std::function<bool()> anchor;
};

} // namespace

int main(int argc, char** argv) {
    bench::Program run(argc, argv);
    program = &run;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QString photo = photosDrive() + QStringLiteral("/Photos/Img00500.jpg");
    wrongCasePaths(); // makes drive E
    const QString scansRoot = qv::win::driveRoot(QLatin1Char('E')) + QStringLiteral("/Scans");

    const Case cases[] = {
        {"exact path", 1000, 2.0,
         [&] { return qv::win::toNativePath(QStringLiteral("D:\\Photos\\Img00500.jpg")) == photo; },
         [&] { return exists(photo); }},
        {"wrong case, 1,000 files", 1000, 2.0,
         [&] { return qv::win::toNativePath(QStringLiteral("D:\\PHOTOS\\IMG00500.JPG")) == photo; },
         [&] {
             return !exists(photosDrive() + QStringLiteral("/PHOTOS/IMG00500.JPG")) &&
                    exists(photo);
         }},
        {"native to drive path", 1000, 2.0,
         [&] { return qv::win::toDrivePath(photo) == QStringLiteral("D:\\Photos\\Img00500.jpg"); },
         [&] {
             QString drivePath = photo;
             drivePath.replace(0, photosDrive().size(), QStringLiteral("D:"));
             drivePath.replace(QLatin1Char('/'), QLatin1Char('\\'));
             return drivePath == QStringLiteral("D:\\Photos\\Img00500.jpg");
         }},
        {"1,000 wrong-case paths, 10,000 files", 1, 1.5,
         [&] {
             bool all = true;
             for (const QString& path : wrongCasePaths())
                 all = !qv::win::toNativePath(path).isEmpty() && all;
             return all;
         },
         [&] {
             // The folder's names read once, each path's name looked up among them.
             QHash<QString, QString> names;
             for (const QString& name : QDir(scansRoot).entryList(QDir::Files))
                 names.insert(name.toUpper(), name);
             bool all = true;
             for (const QString& path : wrongCasePaths()) {
                 const QString name = names.value(path.mid(path.lastIndexOf(u'\\') + 1));
                 all = !name.isEmpty() && exists(scansRoot + u'/' + name) && all;
             }
             return all;
         }}};

    bool ok = true;
    for (const Case& c : cases) {
        std::vector<double> translation, anchor;
        const auto timed = [&](const std::function<bool()>& work, std::vector<double>& times) {
            bool right = true;
            times.push_back(bench::millis([&] {
                                for (int i = 0; i < c.repeats; ++i)
                                    right = work() && right;
                            }) /
                            c.repeats);
            return right;
        };
        ok = bench::takeTurns(rounds, {[&] { return timed(c.translation, translation); },
                                       [&] { return timed(c.anchor, anchor); }}) &&
             ok;
        const double t = bench::median(translation), a = bench::median(anchor);
        std::printf("%-37s translation %9.4f ms, anchor %9.4f ms (medians of %d), ratio %.2f "
                    "(goal at most %.1f)\n",
                    c.name, t, a, rounds, t / a, c.goal);
    }
    return run.exitStatus(ok);
}
