// How close a view that fits a photograph into a window comes to the photograph: each of the
// desktop's wallpaper photographs (at least 4000 pixels wide) is loaded through the kit and drawn
// into views of several widths (aspect kept), and each view is compared with ImageMagick's
// resize of the whole decode (`compare -metric RMSE`, 0 to 1). The anchor, in the same run: the
// whole decode shrunk by bilinear sampling (Qt's smooth transformation), as a plain stretch of
// the full picture draws it. Target: at most 0.008 at every width.
//
//   bench_kit_fitview [--widths 2000,1280,1000,700,500] [--photographs N]
#include "bench/kit/jpegbench.h"
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "kit/igear.h"
#include "support/magickcompare.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The kit's view of the photograph in a rectangle of the size, as a viewer's paint box draws it.
QImage kitView(const QString& photograph, QSize size) {
    HIGEAR image = 0;
    if (IG_load_file(photograph.toLocal8Bit().constData(), &image) != 0)
        return QImage();
    const AT_RECT rect{0, 0, size.width(), size.height()};
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::magenta);
    QPainter painter(&canvas);
    const bool drawn =
        IG_device_rect_set(image, &rect) == 0 && IG_display_image(image, &painter) == 0;
    painter.end();
    IG_image_delete(image);
    return drawn ? canvas : QImage();
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QList<int> widths{2000, 1280, 1000, 700, 500};
    int count = 100;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--widths")) {
            widths.clear();
            for (const QString& w : args[i + 1].split(QLatin1Char(',')))
                widths << std::clamp(w.toInt(), 16, 4000);
        } else if (args[i] == QLatin1String("--photographs")) {
            count = std::max(1, args[i + 1].toInt());
        }
    }
    const QStringList photographs = kitbench::wallpapers(4000).mid(0, count);
    if (photographs.isEmpty()) {
        std::fprintf(stderr, "no photograph of at least 4000 pixels in /usr/share/wallpapers\n");
        return 1;
    }
    const QString dir = program.home();
    bool ok = true;
    std::printf("Fit to window of %lld photographs, RMSE against ImageMagick's resize of the whole "
                "decode (target: at most 0.008):\n",
                qlonglong(photographs.size()));
    for (int width : widths) {
        std::vector<double> ours, anchor;
        for (const QString& photograph : photographs) {
            const QImage whole(photograph);
            const QSize size(width,
                             int(std::lround(double(whole.height()) * width / whole.width())));
            const QString view = dir + QStringLiteral("/view.png");
            const QString bilinear = dir + QStringLiteral("/bilinear.png");
            const QString resized = dir + QStringLiteral("/resized.png");
            const QImage drawn = kitView(photograph, size);
            ok = ok && !drawn.isNull() && drawn.save(view) &&
                 whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(bilinear);
            ours.push_back(qvtest::rmseAgainstResize(view, photograph, resized));
            anchor.push_back(qvtest::magickRmse(bilinear, resized));
            ok = ok && ours.back() >= 0 && anchor.back() >= 0;
        }
        std::printf("  %4d pixels wide: the kit's view median %.4f, worst %.4f; bilinear from the "
                    "whole decode median %.4f, worst %.4f\n",
                    width, bench::median(ours), *std::max_element(ours.begin(), ours.end()),
                    bench::median(anchor), *std::max_element(anchor.begin(), anchor.end()));
    }
    return program.exitStatus(ok);
}
