// Loads 50 camera-sized JPEGs (4000 by 3000) with IG_load_file and makes each one's 128-pixel
// thumbnail, and decodes the same files with `djpeg -scale 1/8`, the two taking turns at going
// first; prints the medians of the rounds, their ratio and the goal.
//
//   bench_kit_thumbnails [files [WxH [directory [rounds]]]]
//   (defaults 50, 4000x3000, 5 rounds; the files are made in the directory once; default: one in
//   the run's home)
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "kit/igear.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

namespace {

int FileCount = 50;
int Width = 4000;
int Rounds = 5;
int Height = 3000;

// A picture with the smooth areas and edges of a photograph, different for every seed.
void makePhoto(const QString& path, int seed) {
    QImage img(Width, Height, QImage::Format_RGB888);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, Height);
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 200, 90));
    p.fillRect(img.rect(), sky);
    QRandomGenerator rng{quint32(seed)};
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv(rng.bounded(360), rng.bounded(40, 255), rng.bounded(40, 255)));
        p.setPen(QPen(Qt::black, rng.bounded(1, 8)));
        p.drawEllipse(rng.bounded(Width), rng.bounded(Height), rng.bounded(50, 900),
                      rng.bounded(50, 900));
    }
    p.end();
    // Sensor-like grain, so that the file is as dense as a real photograph's.
    for (int y = 0; y < Height; ++y) {
        uchar* line = img.scanLine(y);
        for (int x = 0; x < Width * 3; ++x)
            line[x] = uchar(qBound(0, line[x] + int(rng.bounded(9)) - 4, 255));
    }
    img.save(path, "JPEG", 90);
}

QStringList prepare(const QString& dir) {
    QStringList files;
    for (int i = 0; i < FileCount; ++i) {
        const QString path =
            QDir(dir).filePath(QStringLiteral("camera%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (QImageReader(path).size() != QSize(Width, Height))
            makePhoto(path, i + 1);
        files << path;
    }
    return files;
}

double kitRun(const QStringList& files) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        HIGEAR image = 0, thumb = 0;
        if (IG_load_file(file.toLocal8Bit().constData(), &image) != 0) {
            std::fprintf(stderr, "cannot load %s\n", qPrintable(file));
            return -1;
        }
        AT_INT w = 0, h = 0;
        IG_image_dimensions_get(image, &w, &h, nullptr);
        const int tw = w > h ? 128 : qRound(double(w) / h * 128);
        const int th = w > h ? qRound(double(h) / w * 128) : 128;
        if (IG_IP_thumbnail_create(image, &thumb, tw, th, 0) != 0) {
            std::fprintf(stderr, "no thumbnail of %s\n", qPrintable(file));
            return -1;
        }
        IG_image_delete(thumb);
        IG_image_delete(image);
    }
    return timer.nsecsElapsed() / 1e6;
}

double djpegRun(const QStringList& files) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        QProcess djpeg;
        djpeg.start(QStringLiteral("djpeg"), {"-scale", "1/8", "-outfile", "/dev/null", file});
        if (!djpeg.waitForFinished(60000) || djpeg.exitCode() != 0) {
            std::fprintf(stderr, "djpeg failed on %s\n", qPrintable(file));
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    if (argc > 1)
        FileCount = std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 1, 10000);
    if (argc > 2) {
        const QStringList sides = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        Width = std::clamp(sides.value(0).toInt(), 16, 20000);
        Height = std::clamp(sides.value(1).toInt(), 16, 20000);
    }
    if (argc > 4)
        Rounds = std::clamp(QString::fromLocal8Bit(argv[4]).toInt(), 1, 100);
    const QString dir =
        argc > 3 ? QString::fromLocal8Bit(argv[3]) : program.home() + QStringLiteral("/photos");
    QDir().mkpath(dir);
    std::printf("preparing %d JPEGs of %d x %d in %s\n", FileCount, Width, Height, qPrintable(dir));
    const QStringList files = prepare(dir);
    // The kit and djpeg take turns at going first; the medians of the rounds.
    std::vector<double> kitRounds, djpegRounds;
    const bool ran = bench::takeTurns(Rounds, {[&] {
                                                   kitRounds.push_back(kitRun(files));
                                                   return kitRounds.back() >= 0;
                                               },
                                               [&] {
                                                   djpegRounds.push_back(djpegRun(files));
                                                   return djpegRounds.back() >= 0;
                                               }});
    if (!ran)
        return program.exitStatus(false);
    const double kit = bench::median(kitRounds), reference = bench::median(djpegRounds);
    std::printf("kit load + 128-pixel thumbnail: %8.1f ms (%.1f ms a file), median of %d\n", kit,
                kit / FileCount, Rounds);
    std::printf("djpeg -scale 1/8:               %8.1f ms (%.1f ms a file)\n", reference,
                reference / FileCount);
    std::printf("ratio: %.2f (goal at most 1.5)\n", kit / reference);
    return program.exitStatus(true);
}
