// Image processing: duplicates, dimensions and headers, thumbnails, colour reduction and
// promotion, flips, quarter turns, resizing and cropping.
#include "kit/kitcore.h"

#include <Magick++.h>
#include <QHash>
#include <QTransform>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

namespace qvgear {
namespace {

KitImage* imageFor(HIGEAR handle, const char* where, AT_ERRCOUNT& errors) {
    KitImage* image = findImage(handle);
    errors = image ? 0 : fail(IGE_INVALID_IMAGE, QStringLiteral("%1: no such image").arg(where));
    return image;
}

// The image with its full raster, decoding a reduced JPEG first.
KitImage* fullImageFor(HIGEAR handle, const char* where, AT_ERRCOUNT& errors) {
    KitImage* image = imageFor(handle, where, errors);
    if (image) {
        if (AT_INT code = realize(*image)) {
            errors = fail(code, cannotDecodeText(where));
            return nullptr;
        }
    }
    return image;
}

// A new raster took the place of the old one: the image's own rectangle follows it. The raster
// is handed over, not shared: giving a shared one the old resolution would copy its pixels.
void replaceRaster(KitImage& image, QImage raster, int bitsPerPixel) {
    raster.setDotsPerMeterX(image.raster.dotsPerMeterX());
    raster.setDotsPerMeterY(image.raster.dotsPerMeterY());
    image.raster = std::move(raster);
    image.bitsPerPixel = bitsPerPixel;
    image.deviceRect = {0, 0, image.raster.width(), image.raster.height()};
}

// Scales keeping the depth (the editor's resize): palette images take the nearest pixel, true
// colour is filtered.
QImage scaledRaster(const QImage& source, int width, int height) {
    if (source.format() == QImage::Format_RGB888)
        return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out(width, height, source.format());
    if (out.isNull())
        return out;
    out.setColorTable(source.colorTable());
    const bool mono = source.format() == QImage::Format_Mono;
    if (mono)
        out.fill(0);
    for (int y = 0; y < height; ++y) {
        const int sy = int((int64_t(y) * source.height()) / height);
        const uchar* src = source.constScanLine(sy);
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int sx = int((int64_t(x) * source.width()) / width);
            if (mono) {
                if (src[sx >> 3] & (0x80 >> (sx & 7)))
                    dst[x >> 3] |= uchar(0x80 >> (x & 7));
            } else {
                dst[x] = src[sx];
            }
        }
    }
    return out;
}

// Quarter turns of a one-bit raster, pixel by pixel.
QImage rotatedMono(const QImage& source, int quarterTurns) {
    const int w = source.width(), h = source.height();
    const bool swap = quarterTurns % 2 == 1;
    QImage out(swap ? h : w, swap ? w : h, QImage::Format_Mono);
    out.setColorTable(source.colorTable());
    out.fill(0);
    for (int y = 0; y < h; ++y) {
        const uchar* src = source.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (!(src[x >> 3] & (0x80 >> (x & 7))))
                continue;
            int nx = x, ny = y;
            if (quarterTurns == 1) {
                nx = h - 1 - y;
                ny = x;
            } else if (quarterTurns == 2) {
                nx = w - 1 - x;
                ny = h - 1 - y;
            } else {
                nx = y;
                ny = w - 1 - x;
            }
            out.scanLine(ny)[nx >> 3] |= uchar(0x80 >> (nx & 7));
        }
    }
    return out;
}

// Runs work(begin, end) over the rows [0, rows) in bands, on a few threads when the picture is
// large: a quarter turn of a camera's photograph is memory traffic that one core cannot keep up
// with.
void inBands(int rows, qint64 pixels, const std::function<void(int, int)>& work) {
    const int threads =
        pixels < 4'000'000 ? 1 : int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    if (threads == 1 || rows < threads * 64) {
        work(0, rows);
        return;
    }
    std::vector<std::thread> team;
    const int band = (rows + threads - 1) / threads;
    for (int t = 1; t < threads; ++t)
        team.emplace_back(work, std::min(rows, t * band), std::min(rows, (t + 1) * band));
    work(0, std::min(rows, band));
    for (std::thread& member : team)
        member.join();
}

// Quarter turns of a raster of whole bytes a pixel (8-bit palettes, 24-bit RGB), clockwise,
// copied in tiles so that the rows read stay in the cache while the columns are written. A null
// image when out of memory.
template <int Bytes> QImage rotatedBytes(const QImage& source, int quarterTurns) {
    const int w = source.width(), h = source.height();
    const bool swap = quarterTurns % 2 == 1;
    QImage out(swap ? h : w, swap ? w : h, source.format());
    if (out.isNull())
        return out;
    out.setColorTable(source.colorTable());
    const uchar* from = source.constBits();
    const qsizetype fromStride = source.bytesPerLine();
    uchar* to = out.bits();
    const qsizetype toStride = out.bytesPerLine();
    const int outWidth = out.width();
    constexpr int Tile = 64;
    inBands(out.height(), qint64(w) * h, [&](int begin, int end) {
        for (int y0 = begin; y0 < end; y0 += Tile)
            for (int x0 = 0; x0 < outWidth; x0 += Tile)
                for (int y = y0; y < std::min(y0 + Tile, end); ++y) {
                    // The source pixel of (x0, y), and the step to that of the next x.
                    const uchar* source = nullptr;
                    qsizetype step = 0;
                    if (quarterTurns == 1) {
                        source = from + qsizetype(h - 1 - x0) * fromStride + qsizetype(y) * Bytes;
                        step = -fromStride;
                    } else if (quarterTurns == 2) {
                        source = from + qsizetype(h - 1 - y) * fromStride +
                                 qsizetype(w - 1 - x0) * Bytes;
                        step = -Bytes;
                    } else {
                        source = from + qsizetype(x0) * fromStride + qsizetype(w - 1 - y) * Bytes;
                        step = fromStride;
                    }
                    uchar* target = to + qsizetype(y) * toStride + qsizetype(x0) * Bytes;
                    for (int x = x0; x < std::min(x0 + Tile, outWidth); ++x) {
                        std::memcpy(target, source, Bytes);
                        target += Bytes;
                        source += step;
                    }
                }
    });
    return out;
}

int depthForColours(int colours) {
    if (colours <= 2)
        return 1;
    return colours <= 16 ? 4 : 8;
}

// The raster quantized to at most the given number of colours by the codec library: a palette
// raster of the depth the colours need (Format_Mono only when the target is two colours); a
// null image when quantizing failed. The raster must be within the library's limits. May throw
// the codec library's exceptions.
QImage quantizedByCodec(const QImage& source, int colours, bool dither) {
    initializeCodecs();
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    QByteArray packed(qsizetype(rgb.width()) * rgb.height() * 3, Qt::Uninitialized);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(packed.data() + qsizetype(y) * rgb.width() * 3, rgb.constScanLine(y),
                    size_t(rgb.width()) * 3);
    Magick::Image work(size_t(rgb.width()), size_t(rgb.height()), "RGB", Magick::CharPixel,
                       packed.constData());
    work.quantizeDither(dither);
    work.quantizeColors(size_t(colours));
    work.quantize();
    int depth = 24;
    QImage reduced = rasterFromMagick(work, depth);
    if (reduced.format() == QImage::Format_RGB888)
        return QImage();
    if (depthForColours(colours) > 1 && reduced.format() == QImage::Format_Mono)
        reduced = reduced.convertToFormat(QImage::Format_Indexed8);
    return reduced;
}

// At most about four megapixels of the raster, taken evenly over all of its pixels in their
// order and laid out in rows, so few that the codec library takes them twice over (quantizing
// holds a second image): what a palette is chosen from. A null image when the library takes not
// even a few.
QImage evenSample(const QImage& rgb) {
    const qint64 total = qint64(rgb.width()) * rgb.height();
    qint64 count = std::min<qint64>(total, qint64(1) << 22);
    int width = int(std::min<qint64>(count, 2048));
    while (!codecLibraryTakes(width, 2 * (count / width))) {
        if (count < 64)
            return QImage();
        count /= 4;
        width = std::max(1, width / 2);
    }
    count = count / width * width;
    QImage sample(width, int(count / width), QImage::Format_RGB888);
    if (sample.isNull())
        return sample;
    for (qint64 k = 0; k < count; ++k) {
        const qint64 at = k * total / count;
        const uchar* from = rgb.constScanLine(int(at / rgb.width())) + 3 * (at % rgb.width());
        std::memcpy(sample.scanLine(int(k / width)) + 3 * (k % width), from, 3);
    }
    return sample;
}

// Each pixel of the raster as the index of the nearest colour of the table: an 8-bit palette
// raster, or a one-bit one when the depth is 1.
QImage mappedToTable(const QImage& rgb, QVector<QRgb> table, int depth) {
    const int w = rgb.width(), h = rgb.height();
    QImage out(w, h, depth == 1 ? QImage::Format_Mono : QImage::Format_Indexed8);
    if (out.isNull() || table.isEmpty())
        return QImage();
    if (depth == 1) {
        table.resize(2, table.value(0));
        out.fill(0);
    }
    out.setColorTable(table);
    // The nearest entry of each colour met, found once.
    std::vector<uchar> nearest(size_t(1) << 24);
    std::vector<bool> known(size_t(1) << 24, false);
    for (int y = 0; y < h; ++y) {
        const uchar* line = rgb.constScanLine(y);
        uchar* target = out.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const uchar* p = line + 3 * x;
            const size_t colour = size_t(p[0]) << 16 | size_t(p[1]) << 8 | p[2];
            if (!known[colour]) {
                int best = 0;
                int bestDistance = std::numeric_limits<int>::max();
                for (int i = 0; i < int(table.size()); ++i) {
                    const int dr = p[0] - qRed(table[i]), dg = p[1] - qGreen(table[i]),
                              db = p[2] - qBlue(table[i]);
                    const int distance = dr * dr + dg * dg + db * db;
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = i;
                    }
                }
                nearest[colour] = uchar(best);
                known[colour] = true;
            }
            if (depth != 1)
                target[x] = nearest[colour];
            else if (nearest[colour])
                target[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return out;
}

// The raster quantized to at most the given number of colours, as quantizedByCodec does. A
// raster past the codec library's limits, which the library would end the process over, takes
// its palette from an even sample of its pixels that the library quantizes, each pixel the
// nearest colour of that palette.
QImage quantized(const QImage& source, int colours, bool dither) {
    if (codecLibraryTakes(source.width(), source.height()))
        return quantizedByCodec(source, colours, dither);
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    const QImage sample = evenSample(rgb);
    if (sample.isNull())
        return sample;
    const QImage chosen = quantizedByCodec(sample, colours, dither);
    if (chosen.isNull())
        return chosen;
    return mappedToTable(rgb, chosen.colorTable(), depthForColours(colours));
}

// The raster reduced to at most the given number of colours by median cut: the colours are
// counted in cells of 5 bits a channel, the box of cells whose pixels lie farthest from their
// mean colour (the largest squared error, so that a small bright detail gets a colour too) is
// cut at its median pixel along its longest side until there are as many boxes as colours, and
// each pixel takes the mean colour of its cell's box. A raster that has no more colours than
// asked keeps them exactly. Gives a palette raster of the depth the colours need (Format_Mono
// for two colours); a null image when out of memory.
QImage medianCut(const QImage& source, int colours) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return rgb;
    const int w = rgb.width(), h = rgb.height();
    auto packed = [](const uchar* p) {
        return (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | p[2];
    };
    auto cellOf = [](const uchar* p) {
        return ((p[0] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[2] >> 3);
    };

    QVector<QRgb> table;
    QHash<quint32, int> exact; // colour -> palette index, while there are few enough
    for (int y = 0; y < h && exact.size() <= colours; ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            exact.insert(packed(line + 3 * x), 0);
            if (exact.size() > colours)
                break;
        }
    }
    std::vector<quint8> cellColour; // cell -> palette index
    const bool fewColours = exact.size() <= colours;
    if (fewColours) {
        std::vector<quint32> distinct(exact.keyBegin(), exact.keyEnd());
        std::sort(distinct.begin(), distinct.end());
        for (int i = 0; i < int(distinct.size()); ++i) {
            exact[distinct[size_t(i)]] = i;
            table << (0xff000000u | distinct[size_t(i)]);
        }
    } else {
        constexpr int Cells = 1 << 15;
        std::vector<quint32> count(Cells, 0);
        std::vector<quint64> sums(size_t(Cells) * 3, 0);
        std::vector<double> squares(Cells, 0);
        for (int y = 0; y < h; ++y) {
            const uchar* line = rgb.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                const uchar* p = line + 3 * x;
                const int cell = cellOf(p);
                ++count[size_t(cell)];
                sums[size_t(cell) * 3] += p[0];
                sums[size_t(cell) * 3 + 1] += p[1];
                sums[size_t(cell) * 3 + 2] += p[2];
                squares[size_t(cell)] += double(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            }
        }
        std::vector<quint16> cells;
        for (int cell = 0; cell < Cells; ++cell)
            if (count[size_t(cell)])
                cells.push_back(quint16(cell));
        auto side = [](int cell, int axis) { return (cell >> (10 - 5 * axis)) & 31; };
        struct Box {
            int begin, end; // its cells in `cells`
            quint64 pixels;
            int low[3], high[3];
            double error; // the squared distance of its pixels from their mean colour
        };
        auto measure = [&](int begin, int end) {
            Box box{begin, end, 0, {31, 31, 31}, {0, 0, 0}, 0};
            double sum[3] = {0, 0, 0};
            double square = 0;
            for (int i = begin; i < end; ++i) {
                const size_t cell = cells[size_t(i)];
                box.pixels += count[cell];
                square += squares[cell];
                for (int axis = 0; axis < 3; ++axis) {
                    sum[axis] += double(sums[cell * 3 + size_t(axis)]);
                    box.low[axis] = std::min(box.low[axis], side(int(cell), axis));
                    box.high[axis] = std::max(box.high[axis], side(int(cell), axis));
                }
            }
            box.error = square - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) /
                                     double(std::max<quint64>(box.pixels, 1));
            return box;
        };
        std::vector<Box> boxes{measure(0, int(cells.size()))};
        while (int(boxes.size()) < colours) {
            int chosen = -1;
            double worst = 0;
            for (int i = 0; i < int(boxes.size()); ++i) {
                const Box& box = boxes[size_t(i)];
                if (box.end - box.begin >= 2 && box.error > worst) {
                    worst = box.error;
                    chosen = i;
                }
            }
            if (chosen < 0)
                break;
            const Box box = boxes[size_t(chosen)];
            int axis = 1; // green first, then red, then blue, on a tie
            for (int a : {0, 2})
                if (box.high[a] - box.low[a] > box.high[axis] - box.low[axis])
                    axis = a;
            std::sort(
                cells.begin() + box.begin, cells.begin() + box.end, [&](quint16 a, quint16 b) {
                    return side(a, axis) != side(b, axis) ? side(a, axis) < side(b, axis) : a < b;
                });
            // The cut falls between two cells of different places along the axis, as near the
            // median pixel as it can, with at least one cell on each side.
            quint64 below = 0;
            int cut = -1;
            quint64 bestGap = ~quint64(0);
            for (int i = box.begin; i + 1 < box.end; ++i) {
                below += count[cells[size_t(i)]];
                if (side(cells[size_t(i)], axis) == side(cells[size_t(i + 1)], axis))
                    continue;
                const quint64 gap =
                    below * 2 > box.pixels ? below * 2 - box.pixels : box.pixels - below * 2;
                if (gap < bestGap) {
                    bestGap = gap;
                    cut = i + 1;
                }
            }
            if (cut < 0) // cannot be: a box of two cells or more spans its longest side
                break;
            boxes[size_t(chosen)] = measure(box.begin, cut);
            boxes.push_back(measure(cut, box.end));
        }
        cellColour.assign(Cells, 0);
        for (int b = 0; b < int(boxes.size()); ++b) {
            const Box& box = boxes[size_t(b)];
            quint64 r = 0, g = 0, bl = 0;
            for (int i = box.begin; i < box.end; ++i) {
                const size_t cell = cells[size_t(i)];
                r += sums[cell * 3];
                g += sums[cell * 3 + 1];
                bl += sums[cell * 3 + 2];
                cellColour[cell] = quint8(b);
            }
            const quint64 n = box.pixels;
            table << qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((bl + n / 2) / n));
        }
    }
    QImage out(w, h, QImage::Format_Indexed8);
    if (out.isNull())
        return out;
    for (int y = 0; y < h; ++y) {
        const uchar* line = rgb.constScanLine(y);
        uchar* target = out.scanLine(y);
        if (fewColours)
            for (int x = 0; x < w; ++x)
                target[x] = uchar(exact.value(packed(line + 3 * x)));
        else
            for (int x = 0; x < w; ++x)
                target[x] = cellColour[size_t(cellOf(line + 3 * x))];
    }
    out.setColorTable(table);
    if (depthForColours(colours) > 1)
        return out;
    // Two colours: a one-bit raster of the two, as they are.
    QImage mono(w, h, QImage::Format_Mono);
    if (mono.isNull())
        return mono;
    mono.fill(0);
    for (int y = 0; y < h; ++y) {
        const uchar* index = out.constScanLine(y);
        uchar* bits = mono.scanLine(y);
        for (int x = 0; x < w; ++x)
            if (index[x])
                bits[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    while (table.size() < 2)
        table << table.value(0, qRgb(0, 0, 0));
    mono.setColorTable(table);
    return mono;
}

enum class Quantizer { MedianCut, Octree };

// Reduces to at most the given number of colours: by median cut, or through the codec
// library's octree quantizer.
AT_ERRCOUNT reduceColours(HIGEAR handle, int colours, Quantizer quantizer, bool dither,
                          const char* where) {
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, where, errors);
    if (!image)
        return errors;
    if (colours < 2 || colours > 256)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("%1: %2 colours").arg(where).arg(colours));
    try {
        QImage reduced = quantizer == Quantizer::MedianCut
                             ? medianCut(image->raster, colours)
                             : quantized(image->raster, colours, dither);
        if (reduced.isNull())
            return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: quantizing failed").arg(where));
        const int depth = reduced.format() == QImage::Format_Mono ? 1 : depthForColours(colours);
        replaceRaster(*image, std::move(reduced), depth);
    } catch (const Magick::Exception& e) {
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("%1: %2").arg(where, QString::fromLocal8Bit(e.what())));
    }
    return 0;
}

// A thumbnail of a raster, every pixel the average of the source pixels it covers, so that thin
// lines of line art, text and black-and-white scans stay visible. A true-colour source gives a
// true-colour thumbnail; a grey one (a grey palette, one bit black and white included) an 8-bit
// grey one; any other palette an 8-bit palette of the averaged colours. bitsPerPixel receives
// the thumbnail's depth.
QImage averagedThumbnail(const QImage& source, int width, int height, int& bitsPerPixel) {
    if (source.format() == QImage::Format_RGB888) {
        bitsPerPixel = 24;
        return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (paletteIsGray(source)) {
        const QImage grey =
            source.convertToFormat(QImage::Format_Grayscale8)
                .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (grey.isNull())
            return grey;
        QImage out(width, height, QImage::Format_Indexed8);
        if (out.isNull())
            return out;
        out.setColorTable(grayTable());
        for (int y = 0; y < height; ++y)
            std::memcpy(out.scanLine(y), grey.constScanLine(y), size_t(width));
        bitsPerPixel = 8;
        return out;
    }
    const QImage averaged =
        source.convertToFormat(QImage::Format_RGB888)
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (averaged.isNull())
        return averaged;
    QImage out = quantized(averaged, 256, false);
    if (!out.isNull() && out.format() == QImage::Format_Mono)
        out = out.convertToFormat(QImage::Format_Indexed8);
    bitsPerPixel = 8;
    return out;
}

} // namespace
} // namespace qvgear

using namespace qvgear;

extern "C" {

AT_ERRCOUNT IG_image_duplicate(HIGEAR handle, HIGEAR* copy){QVGEAR_GUARD({
    if (copy)
        *copy = 0;
    AT_ERRCOUNT errors = 0;
    KitImage* image = imageFor(handle, "IG_image_duplicate", errors);
    if (!image)
        return errors;
    if (!copy)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_image_duplicate: no copy pointer"));
    // The twin shares the raster until either of them changes it: a copy for undoing edits
    // costs nothing until the first edit, and then only when the edit writes into the raster.
    // A JPEG still being decoded stays a pending JPEG of the same file in the twin.
    auto twin = std::make_unique<KitImage>(*image);
    twin->fullRows.reset();
    *copy = addImage(std::move(twin));
    return 0;
})}

AT_ERRCOUNT
    IG_image_dimensions_get(HIGEAR handle, AT_INT* width, AT_INT* height, AT_INT* bitsPerPixel) {
    AT_ERRCOUNT errors = 0;
    KitImage* image = imageFor(handle, "IG_image_dimensions_get", errors);
    if (!image)
        return errors;
    if (width)
        *width = image->width();
    if (height)
        *height = image->height();
    if (bitsPerPixel)
        *bitsPerPixel = image->bitsPerPixel;
    return 0;
}

AT_ERRCOUNT IG_image_DIB_pntr_get(HIGEAR handle, const AT_INFO_RECORD** header) {
    AT_ERRCOUNT errors = 0;
    KitImage* image = imageFor(handle, "IG_image_DIB_pntr_get", errors);
    if (!image)
        return errors;
    if (!header)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_image_DIB_pntr_get: no pointer"));
    refreshHeader(*image);
    *header = &image->header;
    return 0;
}

AT_ERRCOUNT IG_image_compression_type_get(HIGEAR handle, AT_MODE* compression) {
    AT_ERRCOUNT errors = 0;
    KitImage* image = imageFor(handle, "IG_image_compression_type_get", errors);
    if (!image)
        return errors;
    if (!compression)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_image_compression_type_get: no pointer"));
    *compression = image->compression;
    return 0;
}

AT_ERRCOUNT IG_IP_thumbnail_create(HIGEAR handle, HIGEAR* thumbnail, AT_INT width, AT_INT height,
                                   AT_MODE mode){QVGEAR_GUARD({
    if (thumbnail)
        *thumbnail = 0;
    AT_ERRCOUNT errors = 0;
    KitImage* image = imageFor(handle, "IG_IP_thumbnail_create", errors);
    if (!image)
        return errors;
    if (!thumbnail || width <= 0 || height <= 0)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_IP_thumbnail_create: size %1 by %2").arg(width).arg(height));
    if (!IG_pixels_allowed(width, height))
        return failTooLarge(QStringLiteral("IG_IP_thumbnail_create"), width, height);
    // A reduced decode serves as long as it is at least as large as the thumbnail.
    if (image->pendingJpeg) {
        const QSize reduced = image->reducedSize();
        const AT_INT code = reduced.width() >= width && reduced.height() >= height
                                ? decodeReduced(*image)
                                : realize(*image);
        if (code)
            return fail(code, QStringLiteral("IG_IP_thumbnail_create: cannot decode"));
    }
    int depth = image->bitsPerPixel;
    QImage scaled = averagedThumbnail(image->raster, width, height, depth);
    if (scaled.isNull())
        return fail(IGE_OUT_OF_MEMORY, QStringLiteral("IG_IP_thumbnail_create: out of memory"));
    auto result = imageFromRaster(std::move(scaled), depth);
    result->fileType = image->fileType;
    result->compression = image->compression;
    *thumbnail = addImage(std::move(result));
    return 0;
})}

AT_ERRCOUNT
    IG_IP_color_reduce_median_cut(HIGEAR handle, AT_MODE mode, AT_INT colours){QVGEAR_GUARD({
        return reduceColours(handle, colours, Quantizer::MedianCut, false,
                             "IG_IP_color_reduce_median_cut");
    })}

AT_ERRCOUNT IG_IP_color_reduce_octree(HIGEAR handle, AT_MODE mode, AT_INT colours, AT_MODE dither,
                                      AT_INT reserved){QVGEAR_GUARD({
    return reduceColours(handle, colours, Quantizer::Octree, dither != 0,
                         "IG_IP_color_reduce_octree");
})}

AT_ERRCOUNT IG_IP_color_reduce_to_bitonal(HIGEAR handle, AT_MODE method, AT_INT threshold, AT_INT,
                                          AT_INT, AT_INT){QVGEAR_GUARD({
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, "IG_IP_color_reduce_to_bitonal", errors);
    if (!image)
        return errors;
    if (threshold < 0 || threshold > 255)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_IP_color_reduce_to_bitonal: threshold %1").arg(threshold));
    const QImage rgb = image->raster.convertToFormat(QImage::Format_RGB888);
    QImage out(rgb.size(), QImage::Format_Mono);
    if (out.isNull())
        return fail(IGE_OUT_OF_MEMORY,
                    QStringLiteral("IG_IP_color_reduce_to_bitonal: out of memory"));
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    out.fill(0);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* src = rgb.constScanLine(y);
        uchar* dst = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const int luma =
                (src[3 * x] * 299 + src[3 * x + 1] * 587 + src[3 * x + 2] * 114) / 1000;
            if (luma >= threshold)
                dst[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    replaceRaster(*image, std::move(out), 1);
    return 0;
})}

AT_ERRCOUNT IG_IP_color_promote(HIGEAR handle, AT_MODE mode){QVGEAR_GUARD({
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, "IG_IP_color_promote", errors);
    if (!image)
        return errors;
    const int target = mode == 1 ? 4 : mode == 2 ? 8 : mode == 3 ? 24 : 0;
    if (!target || target < image->bitsPerPixel)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_IP_color_promote: mode %1 from %2 bits per pixel")
                        .arg(mode)
                        .arg(image->bitsPerPixel));
    QImage promoted = withDepth(image->raster, target);
    if (promoted.isNull())
        return fail(IGE_OUT_OF_MEMORY, QStringLiteral("IG_IP_color_promote: out of memory"));
    replaceRaster(*image, std::move(promoted), target);
    return 0;
})}

AT_ERRCOUNT IG_IP_flip(HIGEAR handle, AT_MODE vertical){QVGEAR_GUARD({
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, "IG_IP_flip", errors);
    if (!image)
        return errors;
    if (vertical != 0 && vertical != 1)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_IP_flip: mode %1").arg(vertical));
    QImage flipped = image->raster.mirrored(vertical == 0, vertical == 1);
    replaceRaster(*image, std::move(flipped), image->bitsPerPixel);
    return 0;
})}

AT_ERRCOUNT IG_IP_rotate_multiple_90(HIGEAR handle, AT_MODE quarterTurns){QVGEAR_GUARD({
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, "IG_IP_rotate_multiple_90", errors);
    if (!image)
        return errors;
    if (quarterTurns < 1 || quarterTurns > 3)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_IP_rotate_multiple_90: %1 quarter turns").arg(quarterTurns));
    QImage turned;
    if (image->raster.format() == QImage::Format_Mono) {
        turned = rotatedMono(image->raster, quarterTurns);
    } else if (image->raster.format() == QImage::Format_RGB888) {
        turned = rotatedBytes<3>(image->raster, quarterTurns);
    } else if (image->raster.format() == QImage::Format_Indexed8) {
        turned = rotatedBytes<1>(image->raster, quarterTurns);
    } else {
        turned = image->raster.transformed(QTransform().rotate(90.0 * quarterTurns));
        if (turned.format() != image->raster.format())
            turned = turned.convertToFormat(image->raster.format(), image->raster.colorTable());
    }
    if (turned.isNull())
        return fail(IGE_OUT_OF_MEMORY, QStringLiteral("IG_IP_rotate_multiple_90: out of memory"));
    replaceRaster(*image, std::move(turned), image->bitsPerPixel);
    return 0;
})}

AT_ERRCOUNT IG_IP_resize(HIGEAR handle, AT_INT width, AT_INT height, AT_MODE mode){QVGEAR_GUARD({
    AT_ERRCOUNT errors = 0;
    KitImage* image = fullImageFor(handle, "IG_IP_resize", errors);
    if (!image)
        return errors;
    if (width <= 0 || height <= 0)
        return fail(IGE_INVALID_PARAMETER,
                    QStringLiteral("IG_IP_resize: size %1 by %2").arg(width).arg(height));
    if (!IG_pixels_allowed(width, height))
        return failTooLarge(QStringLiteral("IG_IP_resize"), width, height);
    QImage scaled = scaledRaster(image->raster, width, height);
    if (scaled.isNull())
        return fail(IGE_OUT_OF_MEMORY, QStringLiteral("IG_IP_resize: out of memory"));
    replaceRaster(*image, std::move(scaled), image->bitsPerPixel);
    return 0;
})}

AT_ERRCOUNT IG_IP_crop(HIGEAR handle, const AT_RECT* rect) {
    QVGEAR_GUARD({
        AT_ERRCOUNT errors = 0;
        KitImage* image = fullImageFor(handle, "IG_IP_crop", errors);
        if (!image)
            return errors;
        if (!rect)
            return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_IP_crop: no rectangle"));
        // The rectangle's own order is checked first: only then is right - 1 meaningful.
        const bool ordered = rect->right > rect->left && rect->bottom > rect->top;
        const QRect inside = ordered ? QRect(QPoint(rect->left, rect->top),
                                             QPoint(rect->right - 1, rect->bottom - 1))
                                           .intersected(image->raster.rect())
                                     : QRect();
        if (inside.isEmpty())
            return fail(IGE_INVALID_RECTANGLE,
                        QStringLiteral("IG_IP_crop: rectangle (%1, %2, %3, %4)")
                            .arg(rect->left)
                            .arg(rect->top)
                            .arg(rect->right)
                            .arg(rect->bottom));
        replaceRaster(*image, image->raster.copy(inside), image->bitsPerPixel);
        return 0;
    })
}

} // extern "C"
