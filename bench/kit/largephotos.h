#pragma once
// What the kit's benchmarks of large photographs share: the photographs themselves (made once
// from a wallpaper of the desktop, upscaled by ImageMagick, or drawn where no wallpaper is
// installed), a clock that a child process and its parent read alike, the machine's load, and
// one djpeg decode as the anchor.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace bench {

// The monotonic clock in nanoseconds: the same in a child process as in its parent.
inline qint64 monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A wallpaper of the desktop, the largest found; empty when none is installed.
inline QString largestWallpaper() {
    QString best;
    qint64 bestSize = 0;
    const QDir root(QStringLiteral("/usr/share/wallpapers"));
    for (const QString& theme : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir images(root.filePath(theme + QStringLiteral("/contents/images")));
        for (const QFileInfo& f : images.entryInfoList({QStringLiteral("*.jpg")}, QDir::Files))
            if (f.size() > bestSize) {
                best = f.filePath();
                bestSize = f.size();
            }
    }
    return best;
}

// A JPEG photograph of about the given megapixels at 3:2 in the directory, its name beginning
// with the prefix, made once; empty when it cannot be made.
inline QString largePhoto(const QString& dir, double megapixels, const QString& prefix) {
    const int height = int(std::lround(std::sqrt(megapixels * 1e6 / 1.5)));
    const int width = int(std::lround(height * 1.5));
    const QString path =
        QDir(dir).filePath(QStringLiteral("%1%2x%3.jpg").arg(prefix).arg(width).arg(height));
    if (QImageReader(path).size() == QSize(width, height))
        return path;
    const QString source = largestWallpaper();
    if (!source.isEmpty()) {
        QProcess convert;
        convert.start(QStringLiteral("convert"),
                      {source, QStringLiteral("-resize"),
                       QStringLiteral("%1x%2!").arg(width).arg(height), QStringLiteral("-quality"),
                       QStringLiteral("92"), path});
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
    return drawn.save(path, "JPEG", 92) ? path : QString();
}

// A run's arguments: [--rounds N] [--sizes 20,50] [--dir D], the photographs' directory made.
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

    // The photograph of the megapixels in the run's directory and its size; false, said on the
    // standard error, when it cannot be made.
    bool photo(double megapixels, const QString& prefix, QString& file, QSize& size) const;
};

inline bool PhotoRun::photo(double megapixels, const QString& prefix, QString& file,
                            QSize& size) const {
    file = largePhoto(dir, megapixels, prefix);
    size = file.isEmpty() ? QSize() : QImageReader(file).size();
    if (size.isEmpty())
        std::fprintf(stderr, "cannot make the %.0f-megapixel photograph\n", megapixels);
    return !size.isEmpty();
}

// The machine's load average over the last minute; -1 when unknown.
inline double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

// One full djpeg decode of the file, from its process's start, in milliseconds; -1 when it
// failed.
inline double djpegMillis(const QString& file) {
    QProcess djpeg;
    const qint64 start = monotonicNs();
    djpeg.start(QStringLiteral("djpeg"),
                {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file});
    if (!djpeg.waitForFinished(600000) || djpeg.exitCode() != 0) {
        std::fprintf(stderr, "djpeg failed on %s\n", qPrintable(file));
        return -1;
    }
    return (monotonicNs() - start) / 1e6;
}

} // namespace bench
