#pragma once
// What the kit's JPEG benchmarks share: the clock that a road in a process of its own and its
// parent agree on, one djpeg decode as the anchor, the photographs of the desktop's wallpapers,
// the pictures made from them, and the road run as a child process.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

namespace kitbench {

inline qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// One djpeg decode of the file (its arguments before the file), from its process's start to its
// end, in milliseconds; -1 when it failed. Exit status 2 is a warning (data that ends early): a
// decode all the same.
inline double runDjpeg(const QString& file, const QStringList& arguments = {}) {
    QProcess djpeg;
    const qint64 start = monotonicNs();
    djpeg.start(QStringLiteral("djpeg"), QStringList(arguments)
                                             << QStringLiteral("-outfile")
                                             << QStringLiteral("/dev/null") << file);
    if (!djpeg.waitForFinished(600000) || djpeg.exitStatus() != QProcess::NormalExit ||
        (djpeg.exitCode() != 0 && djpeg.exitCode() != 2)) {
        std::fprintf(stderr, "djpeg failed on %s\n", qPrintable(file));
        return -1;
    }
    return (monotonicNs() - start) / 1e6;
}

// The photographs of the desktop's wallpapers, the largest size of each theme, at least
// minWidth pixels wide, the largest file first; empty when none is installed.
inline QStringList wallpapers(int minWidth = 0) {
    std::vector<std::pair<qint64, QString>> found;
    const QDir root(QStringLiteral("/usr/share/wallpapers"));
    for (const QString& theme : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir images(root.filePath(theme + QStringLiteral("/contents/images")));
        const QFileInfoList jpegs =
            images.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Size);
        if (!jpegs.isEmpty() && QImageReader(jpegs.front().filePath()).size().width() >= minWidth)
            found.emplace_back(jpegs.front().size(), jpegs.front().canonicalFilePath());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a > b; });
    QStringList files;
    for (const auto& f : found)
        files << f.second;
    return files;
}

// The picture of about the given megapixels at 3:2, made once in the directory from the largest
// wallpaper, upscaled by ImageMagick with convert's further arguments (a drawn picture where no
// wallpaper is installed); its name begins with the tag.
inline QString picture(const QString& dir, double megapixels,
                       const QStringList& convertArguments = {},
                       const QString& tag = QStringLiteral("view")) {
    const int height = int(std::lround(std::sqrt(megapixels * 1e6 / 1.5)));
    const int width = int(std::lround(height * 1.5));
    const QString path =
        QDir(dir).filePath(QStringLiteral("%1%2x%3.jpg").arg(tag).arg(width).arg(height));
    if (QImageReader(path).size() == QSize(width, height))
        return path;
    const QString source = wallpapers().value(0);
    if (!source.isEmpty()) {
        QProcess convert;
        convert.start(QStringLiteral("convert"),
                      QStringList{source, QStringLiteral("-resize"),
                                  QStringLiteral("%1x%2!").arg(width).arg(height),
                                  QStringLiteral("-quality"), QStringLiteral("92")}
                          << convertArguments << path);
        if (convert.waitForFinished(600000) && convert.exitCode() == 0)
            return path;
    }
    QImage drawn(width, height, QImage::Format_RGB888);
    QPainter p(&drawn);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(240, 170, 60));
    p.fillRect(drawn.rect(), sky);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv((i * 47) % 360, 180, 220));
        p.drawEllipse((i * 977) % width, (i * 563) % height, width / 6, height / 6);
    }
    p.end();
    if (!drawn.save(path, "JPEG", 92))
        return QString();
    if (convertArguments.isEmpty())
        return path;
    QProcess convert;
    convert.start(QStringLiteral("convert"), QStringList{path} << convertArguments << path);
    return convert.waitForFinished(600000) && convert.exitCode() == 0 ? path : QString();
}

// What a road in a process of its own reports: the time from the parent's start of it to its
// first paint, and its peak memory.
struct Figures {
    double ms = -1;
    double peakMb = -1;
};

// Runs the program as a child with the road's arguments followed by the start time; the child
// prints "painted <ns since the start> <peak MB>" and exits with 0 when every kit call worked.
inline Figures runRoad(const QString& program, const QStringList& arguments) {
    QProcess child;
    const qint64 start = monotonicNs();
    child.start(program, QStringList(arguments) << QString::number(start));
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "the road %s failed (%d): %s\n", qPrintable(arguments.join(' ')),
                     child.exitCode(), child.readAllStandardError().constData());
        return {};
    }
    const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
    if (words.size() != 3 || words[0] != "painted")
        return {};
    return {words[1].toLongLong() / 1e6, words[2].toDouble()};
}

// The machine's load average over the last minute; -1 when unknown.
inline double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// A run's arguments: [--rounds N] [--sizes 20,50] [--dir D], the pictures' directory made.
struct PhotoRun {
    int rounds = 7;
    QList<double> sizes{20, 50};
    QString dir;

    PhotoRun(const QStringList& args, const QString& defaultDir) : dir(defaultDir) {
        for (int i = 1; i + 1 < args.size(); i += 2) {
            if (args[i] == QLatin1String("--rounds"))
                rounds = std::max(1, args[i + 1].toInt());
            else if (args[i] == QLatin1String("--sizes")) {
                sizes.clear();
                for (const QString& s : args[i + 1].split(QLatin1Char(',')))
                    sizes << std::clamp(s.toDouble(), 0.1, 150.0);
            } else if (args[i] == QLatin1String("--dir"))
                dir = args[i + 1];
        }
        QDir().mkpath(dir);
    }

    // The picture of the megapixels in the run's directory and its size; false, said on the
    // standard error, when it cannot be made.
    bool photo(double megapixels, const QString& tag, QString& file, QSize& size) const {
        file = picture(dir, megapixels, {}, tag);
        size = file.isEmpty() ? QSize() : QImageReader(file).size();
        if (size.isEmpty())
            std::fprintf(stderr, "cannot make the %.0f-megapixel photograph\n", megapixels);
        return !size.isEmpty();
    }
};

} // namespace kitbench
