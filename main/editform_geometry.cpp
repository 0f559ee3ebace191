/*
 * Holds the image window's arithmetic, free of kit and widget state, so it can be checked with
 * plain numbers. Every fractional result goes through RoundHalfEven: zoomed sizes, selections
 * mapped from paint-box pixels to image pixels, the centred full-screen rectangle. SaveAsTarget
 * and ValidImageType handle the file-name side of saving.
 */
#include "main/editform_geometry.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

int RoundHalfEven(double value) {
    // The default floating-point rounding mode takes halves to the even neighbour.
    return int(std::nearbyint(value));
}

QSize ZoomedSize(int width, int height, double zoom) {
    return {RoundHalfEven(width * zoom), RoundHalfEven(height * zoom)};
}

// Each axis scales by image over paint box. Paint box 200x100 and image 400x200 give sx = sy = 2,
// so anchor (10, 20) and end (5, 5) map to x 20 and 10, y 40 and 10, returned as {10, 10, 20, 40}.
std::optional<ImageArea> MapSelection(QPoint anchor, QPoint end, QSize paintBox, QSize image) {
    if (paintBox.width() <= 0 || paintBox.height() <= 0 || image.width() <= 0 ||
        image.height() <= 0)
        return std::nullopt;
    const double sx = double(image.width()) / paintBox.width();
    const double sy = double(image.height()) / paintBox.height();
    const int x1 = RoundHalfEven(sx * anchor.x()), x2 = RoundHalfEven(sx * end.x());
    const int y1 = RoundHalfEven(sy * anchor.y()), y2 = RoundHalfEven(sy * end.y());
    return ImageArea{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

std::optional<QRect> FullSlidePlacement(QSize screen, int width, int height) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const double sx = double(screen.width()) / width;
    const double sy = double(screen.height()) / height;
    // When the width ratio is larger, the height limits the image. A 1000x1000 image on 1920x1080
    // gives sx 1.92 and sy 1.08, so it is 1080 wide at x = 420.
    if (sx > sy) {
        const int w = RoundHalfEven(width * sy);
        return QRect(RoundHalfEven((screen.width() - width * sy) * 0.5), 0, w, screen.height());
    }
    const int h = RoundHalfEven(height * sx);
    return QRect(0, RoundHalfEven((screen.height() - height * sx) * 0.5), screen.width(), h);
}

QString SaveAsTarget(const QString& chosen, const QString& extension) {
    const qsizetype nameStart =
        std::max({chosen.lastIndexOf(QLatin1Char('\\')), chosen.lastIndexOf(QLatin1Char('/')),
                  chosen.lastIndexOf(QLatin1Char(':'))}) +
        1;
    QString path = chosen;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype tail = path.size() - dot - 1;
    // dot > nameStart keeps a name such as ".bmp" whole. "photo.jpeg" has a four-character tail
    // and stays, so with "jpg" it becomes "photo.jpeg.jpg".
    if (dot > nameStart && tail >= 1 && tail <= 3)
        path.truncate(dot);
    return path + QLatin1Char('.') + extension;
}

bool ValidImageType(const QString& imageType) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9]{1,4}$"));
    return pattern.match(imageType).hasMatch();
}
