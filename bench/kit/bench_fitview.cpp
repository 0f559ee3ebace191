// How close a view that fits a photograph into a window comes to the photograph: each of the
// desktop's wallpapers (those at least 2560 pixels wide: photographs, and drawn pictures of 5120
// by 2880) is loaded through the kit and drawn
// into views of several widths (aspect kept), and each view is compared with ImageMagick's
// resize of the whole decode (`compare -metric RMSE`, 0 to 1). The anchor, in the same run: the
// whole decode stretched into the view by a painter with smooth pixmap transformation (bilinear
// sampling), as the kit drew a view before it filtered one down. Target: at most 0.008.
//
//   bench_kit_fitview [--widths 2000,1280,1000,700,500] [--photographs N]
#include "bench/kit/jpegbench.h"
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "kit/igear.h"
#include "support/magickcompare.h"

#include <QColorSpace>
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

// The whole decode stretched into a view of the size by a painter's bilinear sampling.
QImage stretched(const QImage& whole, QSize size) {
    QImage canvas(size, QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(QPoint(0, 0), size), whole);
    return canvas;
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
    const QStringList photographs = kitbench::wallpapers(2560).mid(0, count);
    if (photographs.isEmpty()) {
        std::fprintf(stderr, "no wallpaper of at least 2560 pixels in /usr/share/wallpapers\n");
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
            QImage whole(photograph);
            whole.setColorSpace(QColorSpace()); // its pixels alone, as the kit draws them
            const QSize size(width,
                             int(std::lround(double(whole.height()) * width / whole.width())));
            const QString view = dir + QStringLiteral("/view.png");
            const QString bilinear = dir + QStringLiteral("/bilinear.png");
            const QString resized = dir + QStringLiteral("/resized.png");
            const QImage drawn = kitView(photograph, size);
            ok = ok && !drawn.isNull() && drawn.save(view) && stretched(whole, size).save(bilinear);
            ours.push_back(qvtest::rmseAgainstResize(view, photograph, resized));
            anchor.push_back(qvtest::magickRmse(bilinear, resized));
            if (qEnvironmentVariableIsSet("QV_FITVIEW_EACH"))
                std::printf("    %s: %.4f (stretched: %.4f)\n", qPrintable(photograph), ours.back(),
                            anchor.back());
            ok = ok && ours.back() >= 0 && anchor.back() >= 0;
        }
        std::printf("  %4d pixels wide: the kit's view median %.4f, worst %.4f; stretched whole "
                    "decode median %.4f, worst %.4f\n",
                    width, bench::median(ours), *std::max_element(ours.begin(), ours.end()),
                    bench::median(anchor), *std::max_element(anchor.begin(), anchor.end()));
    }
    return program.exitStatus(ok);
}
