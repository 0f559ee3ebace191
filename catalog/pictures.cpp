/*
 * Draws the sample album's four photographs and the two placeholder images with QPainter, and
 * turns images into Windows bitmap bytes. Each drawing routine measures in fractions of the width
 * and height it is given. DrawSamplePicture picks its routine by the entry's position in
 * SamplePictures, so that list's order and the switch must stay in step. An empty array from
 * encode is the only sign of a failed write.
 */
#include "catalog/pictures.h"

#include <QBuffer>
#include <QFont>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Paints in layers: the sky down to the horizon at 62% of the height, the sun centred on the
// horizon, then the sea, whose fill covers the sun's lower half so only a half disc shows.
void drawSunset(QPainter& p, const QSize& s) {
    const qreal w = s.width(), h = s.height(), horizon = h * 0.62;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0.0, QColor(58, 34, 96));
    sky.setColorAt(0.55, QColor(219, 92, 70));
    sky.setColorAt(1.0, QColor(255, 196, 92));
    p.fillRect(QRectF(0, 0, w, horizon), sky);

    QRadialGradient sun(QPointF(w * 0.5, horizon), h * 0.16);
    sun.setColorAt(0.0, QColor(255, 250, 210));
    sun.setColorAt(1.0, QColor(255, 170, 60));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(w * 0.5, horizon), h * 0.14, h * 0.14);

    QLinearGradient sea(0, horizon, 0, h);
    sea.setColorAt(0.0, QColor(120, 60, 90));
    sea.setColorAt(1.0, QColor(20, 24, 60));
    p.fillRect(QRectF(0, horizon, w, h - horizon), sea);
    p.setPen(QPen(QColor(255, 200, 120, 170), 3));
    // Nine reflection streaks, each lower and shorter. At 640 by 480 the horizon is at 297.6, the
    // streaks step 18.24 down from y 307.6, and the half width shrinks from 89.6 to 33.3 pixels.
    for (int i = 0; i < 9; ++i) {
        const qreal y = horizon + 10 + i * (h - horizon) / 10;
        const qreal half = w * (0.14 - i * 0.011);
        p.drawLine(QPointF(w * 0.5 - half, y), QPointF(w * 0.5 + half, y));
    }
}

// Layers from back to front: the sky, the far range, a snow cap whose top vertex is the range's
// highest peak at (0.70w, 0.22h), the meadow hill over the range's foot, then five trees.
void drawMountains(QPainter& p, const QSize& s) {
    const qreal w = s.width(), h = s.height();
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0.0, QColor(40, 110, 200));
    sky.setColorAt(1.0, QColor(200, 228, 250));
    p.fillRect(QRectF(0, 0, w, h), sky);
    p.setPen(Qt::NoPen);

    const QPolygonF far{{0, h * 0.58},        {w * 0.25, h * 0.30}, {w * 0.45, h * 0.45},
                        {w * 0.70, h * 0.22}, {w, h * 0.50},        {w, h * 0.70},
                        {0, h * 0.70}};
    p.setBrush(QColor(96, 104, 130));
    p.drawPolygon(far);
    const QPolygonF snow{{w * 0.70, h * 0.22},
                         {w * 0.62, h * 0.31},
                         {w * 0.69, h * 0.29},
                         {w * 0.74, h * 0.32},
                         {w * 0.79, h * 0.28}};
    p.setBrush(QColor(245, 248, 252));
    p.drawPolygon(snow);

    QLinearGradient meadow(0, h * 0.62, 0, h);
    meadow.setColorAt(0.0, QColor(110, 170, 70));
    meadow.setColorAt(1.0, QColor(40, 100, 40));
    p.setBrush(meadow);
    QPainterPath hill;
    hill.moveTo(0, h * 0.66);
    hill.cubicTo(w * 0.3, h * 0.60, w * 0.6, h * 0.72, w, h * 0.64);
    hill.lineTo(w, h);
    hill.lineTo(0, h);
    hill.closeSubpath();
    p.drawPath(hill);

    p.setBrush(QColor(30, 80, 40));
    for (int i = 0; i < 5; ++i) {
        const qreal x = w * (0.1 + i * 0.2), base = h * (0.80 + (i % 2) * 0.06);
        p.drawPolygon(QPolygonF{{x, base - h * 0.14}, {x - w * 0.05, base}, {x + w * 0.05, base}});
    }
}

void drawFlowers(QPainter& p, const QSize& s) {
    const qreal w = s.width(), h = s.height();
    p.fillRect(QRectF(0, 0, w, h), QColor(52, 110, 58));
    p.setPen(Qt::NoPen);
    const QColor petals[] = {QColor(230, 60, 90), QColor(250, 210, 60), QColor(160, 90, 210),
                             QColor(250, 140, 50)};
    const QPointF centres[] = {
        {w * 0.28, h * 0.30}, {w * 0.72, h * 0.34}, {w * 0.34, h * 0.74}, {w * 0.74, h * 0.76}};
    for (int f = 0; f < 4; ++f) {
        p.save();
        // The origin moves to the flower's centre and the rotations below pile up, eight times 45
        // degrees making a full turn; restore undoes both before the next flower.
        p.translate(centres[f]);
        p.setBrush(petals[f]);
        for (int k = 0; k < 8; ++k) {
            p.rotate(45);
            // The petal is centred 0.07w out along the rotated x axis with that same half length,
            // so its inner tip touches the flower's centre.
            p.drawEllipse(QPointF(w * 0.07, 0), w * 0.07, w * 0.03);
        }
        p.setBrush(QColor(255, 236, 120));
        p.drawEllipse(QPointF(0, 0), w * 0.035, w * 0.035);
        p.restore();
    }
}

void drawHarbour(QPainter& p, const QSize& s) {
    const qreal w = s.width(), h = s.height(), quay = h * 0.55;
    QLinearGradient sky(0, 0, 0, quay);
    sky.setColorAt(0.0, QColor(150, 190, 230));
    sky.setColorAt(1.0, QColor(230, 238, 245));
    p.fillRect(QRectF(0, 0, w, quay), sky);
    p.fillRect(QRectF(0, quay, w, h - quay), QColor(30, 90, 130));
    p.setPen(Qt::NoPen);

    // The lighthouse on the pier.
    p.setBrush(QColor(120, 110, 100));
    p.drawRect(QRectF(w * 0.78, quay - h * 0.04, w * 0.22, h * 0.06));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(w * 0.86, quay - h * 0.40, w * 0.05, h * 0.36));
    p.setBrush(QColor(200, 40, 40));
    for (int band = 0; band < 3; ++band)
        p.drawRect(QRectF(w * 0.86, quay - h * (0.36 - band * 0.11), w * 0.05, h * 0.04));
    p.drawPolygon(QPolygonF{
        {w * 0.855, quay - h * 0.40}, {w * 0.885, quay - h * 0.47}, {w * 0.915, quay - h * 0.40}});

    // Boats with sails.
    const QColor hulls[] = {QColor(160, 50, 40), QColor(40, 40, 60), QColor(220, 180, 60)};
    for (int b = 0; b < 3; ++b) {
        // Boats step 0.22w right and 0.08h lower each, at x 0.12w, 0.34w and 0.56w; each gets a
        // hull that narrows downwards and a right-triangle sail 0.28h tall.
        const qreal x = w * (0.12 + b * 0.22), y = quay + h * (0.12 + b * 0.08);
        p.setBrush(hulls[b]);
        p.drawPolygon(QPolygonF{{x - w * 0.08, y},
                                {x + w * 0.08, y},
                                {x + w * 0.06, y + h * 0.05},
                                {x - w * 0.06, y + h * 0.05}});
        p.setBrush(QColor(250, 250, 245));
        p.drawPolygon(
            QPolygonF{{x, y - h * 0.28}, {x, y - h * 0.01}, {x + w * 0.07, y - h * 0.01}});
    }
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    for (int i = 0; i < 12; ++i) {
        const qreal y = quay + h * 0.03 + i * h * 0.035;
        // (i * 37) % 80 scatters the streak starts over 0 to 79% of the width: i = 1, 2, 3 start
        // at 37%, 74% and 31%. Each streak is 0.12w long.
        p.drawLine(QPointF(w * ((i * 37) % 80) / 100.0, y),
                   QPointF(w * ((i * 37) % 80) / 100.0 + w * 0.12, y));
    }
}

// Writes through QImageWriter into an in-memory buffer; a failed write returns an empty array, not
// whatever part was written.
QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return {};
    return bytes;
}

// The text sits on a white card framed 6 pixels in from each edge. Font size is a ninth of the
// height but at least 10: 21 pixels at 192 high, 14 at 128.
QImage placeholder(const QSize& size, const QColor& ground, const QString& text) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(image.rect()).adjusted(6, 6, -6, -6);
    p.setPen(QPen(QColor(90, 90, 90), 3));
    p.setBrush(Qt::white);
    p.drawRect(frame);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(10, size.height() / 9));
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(60, 60, 60));
    p.drawText(frame, Qt::AlignCenter | Qt::TextWordWrap, text);
    return image;
}

} // namespace

// Built once on first call. The order is the album order and also chooses each entry's drawing
// routine.
const QList<SamplePicture>& SamplePictures() {
    static const QList<SamplePicture> pictures{
        {QStringLiteral("SUNSET.JPG"), QStringLiteral("Sunset over the bay"),
         QStringLiteral("The evening sun going down over calm water."), QDate(1998, 7, 18),
         QSize(640, 480)},
        {QStringLiteral("MOUNTAIN.JPG"), QStringLiteral("Mountain morning"),
         QStringLiteral("Snow on the peaks above the summer meadow."), QDate(1998, 8, 2),
         QSize(480, 640)},
        {QStringLiteral("FLOWERS.JPG"), QStringLiteral("Garden flowers"),
         QStringLiteral("Four blooms from the garden."), QDate(1999, 5, 23), QSize(512, 512)},
        {QStringLiteral("HARBOUR.JPG"), QStringLiteral("Boats in the harbour"),
         QStringLiteral("Sailing boats by the lighthouse pier."), QDate(1999, 6, 12),
         QSize(800, 450)},
    };
    return pictures;
}

QImage DrawSamplePicture(const SamplePicture& picture) {
    QImage image(picture.size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Finds the entry's index by file name; a name not in the list leaves which equal to the list
    // size, and the default case draws the harbour.
    int which = 0;
    while (which < SamplePictures().size() &&
           SamplePictures().at(which).fileName != picture.fileName)
        ++which;
    switch (which) {
    case 0:
        drawSunset(p, picture.size);
        break;
    case 1:
        drawMountains(p, picture.size);
        break;
    case 2:
        drawFlowers(p, picture.size);
        break;
    default:
        drawHarbour(p, picture.size);
        break;
    }
    return image;
}

// Worked sizes: 640 by 480 gives 128 by 96, 800 by 450 gives 128 by 72, 480 by 640 gives 96 by
// 128. A square image takes the second branch and gives 128 by 128. A zero or negative side gives
// an empty, invalid size.
QSize ThumbnailSizeFor(const QSize& imageSize) {
    const double w = imageSize.width(), h = imageSize.height();
    if (w <= 0 || h <= 0)
        return {};
    // std::nearbyint rounds halves to the even neighbour in the default rounding mode.
    if (w > h)
        return {128, std::max(1, static_cast<int>(std::nearbyint(h / w * 128.0)))};
    return {std::max(1, static_cast<int>(std::nearbyint(w / h * 128.0))), 128};
}

QByteArray ThumbnailBitmapFile(const QImage& image) {
    if (image.isNull())
        return {};
    // The aspect ratio can be ignored because ThumbnailSizeFor keeps the proportions. Images of 8
    // bits or fewer keep their format; deeper ones become indexed colour with diffuse dithering.
    QImage thumb = image.scaled(ThumbnailSizeFor(image.size()), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation);
    if (thumb.depth() > 8)
        thumb = thumb.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
    return encode(thumb, "bmp");
}

QByteArray BitmapFileBytes(const QImage& image) {
    return encode(image, "bmp");
}

QImage DrawNoImagePlaceholder() {
    return placeholder(QSize(256, 192), QColor(200, 200, 200), QStringLiteral("NO IMAGE"));
}

// 128 by 128, the size of the thumbnail box, reduced to 8-bit indexed colour with threshold
// dithering.
QImage DrawReferencePlaceholder() {
    QImage image =
        placeholder(QSize(128, 128), QColor(180, 196, 220), QStringLiteral("FILE\nREFERENCE"));
    return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}
