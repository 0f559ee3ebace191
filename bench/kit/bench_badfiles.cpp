// Files whose headers claim huge sizes (JPEG, PNG, GIF, BMP, TIFF): each must be refused by
// the kit with its too-large error within a second and with the process under 100 MB at its
// peak. Every file is tried in a process of its own (this program run again with the file), so
// that the peak measured is that file's alone; the first row, an honest small file, shows what
// a process that loads one image costs at all.
//
//   bench_kit_badfiles [directory]   (the files are written there; default: one in the run's home)
//
// The exit status says whether every file was refused (and the honest one loaded); the limits
// are printed, not asserted.
#include "bench/support/program.h"
#include "claimedsizes.h"
#include "kit/igear.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace kittest;

namespace {

constexpr double TimeLimitMs = 1000;
constexpr double PeakLimitMb = 100;

struct BadFile {
    const char* name;
    const char* claim;
    QByteArray bytes;
    bool refused; // false for the honest file the others are compared with
};

QList<BadFile> badFiles() {
    return {
        {"honest.jpg", "16 x 16", jpegClaiming(16, 16), false},
        {"huge.jpg", "60000 x 60000", jpegClaiming(60000, 60000), true},
        {"huge.png", "60000 x 60000", pngClaiming(60000, 60000), true},
        {"square.png", "15000 x 15000", pngClaiming(15000, 15000), true},
        {"sides.png", "4294967295 x 4294967295", pngClaiming(0xffffffffu, 0xffffffffu), true},
        {"screen.gif", "screen 60000 x 60000", gifClaiming(60000, 60000, 1, 1), true},
        {"frame.gif", "frame 60000 x 60000", gifClaiming(1, 1, 60000, 60000), true},
        {"huge.bmp", "60000 x 60000", bmpClaiming(60000, 60000), true},
        {"topdown.bmp", "60000 x -60000", bmpClaiming(60000, -60000), true},
        {"huge.tif", "60000 x 60000", tiffClaiming({QSize(60000, 60000)}), true},
        {"later.tif", "page 2: 60000 x 60000", tiffClaiming({QSize(4, 4), QSize(60000, 60000)}),
         true},
    };
}

// The child: loads the file by name, then page by page through a descriptor, as the
// program's thumbnail and scan paths do. Prints the time of the loads; the exit status says
// whether each was as expected (0) or not (1): a page is decoded alone, so in the files refused
// the last page is the one that claims too much, and the pages before it load.
int tryFile(const char* path, bool expectRefused) {
    QElapsedTimer clock;
    clock.start();
    bool asExpected = true;
    AT_INT pages = 1;
    IG_page_count_get(path, &pages);
    pages = std::max<AT_INT>(pages, 1);
    HIGEAR image = 0;
    IG_error_clear();
    const AT_ERRCOUNT byName = IG_load_file(path, &image);
    AT_INT code = 0;
    IG_error_get(0, nullptr, 0, &code);
    const bool firstRefused = expectRefused && pages == 1;
    asExpected &= firstRefused ? byName != 0 && code == IGE_IMAGE_TOO_LARGE : byName == 0;
    if (image)
        IG_image_delete(image);
    for (AT_INT page = 1; page <= pages; ++page) {
        const int fd = ::open(path, O_RDONLY);
        HIGEAR paged = 0;
        IG_error_clear();
        const AT_ERRCOUNT byFd = IG_load_FD(fd, 0, uint32_t(page), 1, &paged);
        IG_error_get(0, nullptr, 0, &code);
        ::close(fd);
        if (paged)
            IG_image_delete(paged);
        if (expectRefused && page == pages)
            asExpected &= byFd != 0 && code == IGE_IMAGE_TOO_LARGE;
        else
            asExpected &= byFd == 0;
    }
    std::printf("%.1f\n", clock.nsecsElapsed() / 1e6);
    return asExpected ? 0 : 1;
}

struct Outcome {
    bool ran = false;
    bool asExpected = false;
    double loadMs = 0;
    double processMs = 0;
    double peakMb = 0;
};

Outcome runChild(const char* self, const QString& path, bool expectRefused) {
    Outcome out;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const QByteArray file = path.toLocal8Bit();
    char mode[] = "--one";
    char expect[] = "refused";
    char loads[] = "loads";
    char* argv[] = {const_cast<char*>(self), mode, const_cast<char*>(file.constData()),
                    expectRefused ? expect : loads, nullptr};
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return out;
    }
    QByteArray text;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return out;
    out.processMs = clock.nsecsElapsed() / 1e6;
    out.ran = WIFEXITED(status);
    out.asExpected = out.ran && WEXITSTATUS(status) == 0;
    out.loadMs = text.trimmed().toDouble();
    out.peakMb = usage.ru_maxrss / 1024.0; // kilobytes on Linux
    return out;
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--one") == 0)
        return tryFile(argv[2], std::strcmp(argv[3], "refused") == 0);

    const QString dir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : program.home() + QStringLiteral("/files");
    QDir().mkpath(dir);
    std::printf("%-12s %-26s %8s %10s %12s %9s  %s\n", "file", "header claims", "bytes", "loads ms",
                "process ms", "peak MB", "result");
    bool allWell = true, allRefused = true;
    for (const BadFile& f : badFiles()) {
        const QString path = QDir(dir).filePath(QString::fromLatin1(f.name));
        QFile out(path);
        if (f.bytes.isEmpty() || !out.open(QIODevice::WriteOnly) ||
            out.write(f.bytes) != f.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", f.name);
            return 2;
        }
        out.close();
        const Outcome o = runChild(argv[0], path, f.refused);
        const bool withinLimits = o.loadMs < TimeLimitMs && o.peakMb < PeakLimitMb;
        const bool well = o.ran && o.asExpected && (!f.refused || withinLimits);
        allWell &= well;
        allRefused &= o.ran && o.asExpected;
        const char* result = !o.ran          ? "CRASHED"
                             : !o.asExpected ? (f.refused ? "NOT REFUSED" : "NOT LOADED")
                             : !f.refused    ? "loaded (reference)"
                             : withinLimits  ? "refused"
                                             : "refused, OVER LIMIT";
        std::printf("%-12s %-26s %8lld %10.1f %12.1f %9.1f  %s\n", f.name, f.claim,
                    static_cast<long long>(f.bytes.size()), o.loadMs, o.processMs, o.peakMb,
                    result);
    }
    std::printf("limits: each refused within %.0f ms and under %.0f MB peak: %s\n", TimeLimitMs,
                PeakLimitMb, allWell ? "met" : "NOT MET");
    return program.exitStatus(allRefused);
}
