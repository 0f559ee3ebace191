// Reading and writing image files: page counts and information records from the files'
// headers, one page decoded alone, and saving in the catalogue's save formats.
#include "kit/jpeg.h"
#include "kit/kitcore.h"
#include "kit/reading.h"
#include "kit/writers.h"

#include <Magick++.h>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace qvgear {
namespace {

// The codec library's reads of a file (a header pass or a decode), for qvgear_codec_reads.
std::atomic<int32_t> codecReads{0};

QString unknownFormatText() {
    return QStringLiteral("%1: the format of %2 is unknown");
}

// ---------------------------------------------------------------------------------------------
// Reading

// Frames that the codec library reads of a file, from its first one on; size and page are 0 for
// a file it cannot read.
struct PingedFrames {
    int count = 0;
    qint64 pixelsUpTo = 0; // pixels of the frames up to the page asked for
    qint64 width = 0;      // the size of that page
    qint64 height = 0;
};

// Pings the frames of a file the headers cannot count: the codec library reads their headers
// without decoding pixels.
PingedFrames pingFrames(const FileBytes& file, const Coder& coder, int page) {
    PingedFrames frames;
    MagickCore::ImageInfo* info = MagickCore::CloneImageInfo(nullptr);
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    info->ping = MagickCore::MagickTrue;
    std::snprintf(info->magick, sizeof info->magick, "%s", coder.magick);
    ++codecReads;
    MagickCore::Image* list = MagickCore::PingBlob(
        info, file.data.constData(), size_t(codecLength(file.data, coder.fileType)), exception);
    if (list && exception->severity < MagickCore::FatalErrorException) {
        for (const MagickCore::Image* frame = list; frame; frame = frame->next) {
            ++frames.count;
            if (frames.count > page)
                continue;
            const qint64 w = std::min<qint64>(qint64(frame->columns), qint64(1) << 31);
            const qint64 h = std::min<qint64>(qint64(frame->rows), qint64(1) << 31);
            frames.pixelsUpTo += w * h;
            if (frames.count == page) {
                frames.width = w;
                frames.height = h;
            }
        }
    }
    if (list)
        MagickCore::DestroyImageList(list);
    MagickCore::DestroyExceptionInfo(exception);
    MagickCore::DestroyImageInfo(info);
    return frames;
}

// The information of the first page of a file whose header the kit does not read itself: the
// codec library reads that page's header, without decoding pixels.
std::optional<HeaderInfo> pingedInfo(const FileBytes& file, const Coder& coder) {
    MagickCore::ImageInfo* info = MagickCore::CloneImageInfo(nullptr);
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    info->ping = MagickCore::MagickTrue;
    info->number_scenes = 1;
    std::snprintf(info->magick, sizeof info->magick, "%s", coder.magick);
    ++codecReads;
    MagickCore::Image* list = MagickCore::PingBlob(
        info, file.data.constData(), size_t(codecLength(file.data, coder.fileType)), exception);
    std::optional<HeaderInfo> result;
    if (list && list->columns > 0 && list->rows > 0 &&
        exception->severity < MagickCore::FatalErrorException) {
        HeaderInfo header;
        header.width = int(std::min<size_t>(list->columns, INT32_MAX));
        header.height = int(std::min<size_t>(list->rows, INT32_MAX));
        header.bitsPerPixel = depthOfMagick(list);
        header.colours = header.bitsPerPixel <= 8 ? int(list->colors) : 0;
        if (header.bitsPerPixel <= 8 && (header.colours <= 0 || header.colours > 256))
            header.colours = 1 << header.bitsPerPixel;
        const double scale = list->units == MagickCore::PixelsPerCentimeterResolution ? 2.54 : 1.0;
        header.xDpi = list->x_resolution * scale;
        header.yDpi = (list->y_resolution > 0 ? list->y_resolution : list->x_resolution) * scale;
        result = header;
    }
    if (list)
        MagickCore::DestroyImageList(list);
    MagickCore::DestroyExceptionInfo(exception);
    MagickCore::DestroyImageInfo(info);
    return result;
}

// Number of pages, or -1 with the error recorded.
int countPages(const FileBytes& file, const Coder& coder, const QString& where) {
    if (!*coder.magick) {
        fail(IGE_CANT_DECODE, unknownFormatText().arg(where, file.name));
        return -1;
    }
    // A Photoshop file's layers and a Photo CD's resolutions are not pages. A Photoshop
    // file's header tells its one picture; its reader, slow on a damaged file, runs only when
    // the picture is decoded.
    if (coder.fileType == IG_FORMAT_PSD && headerInfo(file.data, coder.fileType))
        return 1;
    if (coder.fileType == IG_FORMAT_PSD || coder.fileType == IG_FORMAT_PHOTOCD) {
        if (pingFrames(file, coder, 1).count > 0)
            return 1;
        fail(IGE_CANT_DECODE, QStringLiteral("%1: cannot decode %2").arg(where, file.name));
        return -1;
    }
    if (coder.fileType == IG_FORMAT_JPEG) {
        int width = 0, height = 0;
        if (jpegSize(file.data, width, height))
            return 1;
        fail(IGE_CANT_DECODE, QStringLiteral("%1: %2 has no JPEG frame").arg(where, file.name));
        return -1;
    }
    int pages = headerPageCount(file, coder);
    if (pages < 1)
        pages = pingFrames(file, coder, 1).count;
    if (pages < 1) {
        fail(IGE_CANT_DECODE, QStringLiteral("%1: cannot decode %2").arg(where, file.name));
        return -1;
    }
    return pages;
}

// Formats whose pages the codec library reads one by one, from the file's start: to load a page
// it reads every page before it (decoding them in the formats it cannot skip in), so the pixels
// of all of them count against the bound.
bool pagesReadInSequence(AT_MODE fileType) {
    return fileType != IG_FORMAT_TIFF && fileType != IG_FORMAT_GIF && fileType != IG_FORMAT_DCX;
}

// The pixels a decode of the page would make, from the headers (the page's own size, or the
// sum of the pages read before it); false when no header tells.
bool claimedPixels(const FileBytes& file, const Coder& coder, int page, qint64& width,
                   qint64& height, qint64& pixels) {
    if (headerPageSize(file, coder, page, width, height)) {
        width = std::clamp<qint64>(width, 0, qint64(1) << 31);
        height = std::clamp<qint64>(height, 0, qint64(1) << 31);
        pixels = width * height;
        return true;
    }
    const PingedFrames frames = pingFrames(file, coder, page);
    if (frames.count < page)
        return false;
    width = frames.width;
    height = frames.height;
    pixels = pagesReadInSequence(coder.fileType) ? frames.pixelsUpTo : width * height;
    return true;
}

// A decoded image of the codec library, or the reason it could not be decoded.
struct Decoded {
    Magick::Image image;
    QString failure;
};

// Decodes the page (0-based scene) of the bytes through the codec library, asking it for that
// page alone. A warning of the codec is no failure: whenever it gives an image, the image is
// taken. A size hint asks a JPEG decoder for a reduced scale.
Decoded decodeScene(const char* data, size_t size, const char* magick, int scene,
                    const Magick::Geometry* sizeHint = nullptr) {
    initializeCodecs();
    Decoded result;
    MagickCore::ImageInfo* info = MagickCore::CloneImageInfo(nullptr);
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    std::snprintf(info->magick, sizeof info->magick, "%s", magick);
    info->affirm = MagickCore::MagickTrue;
    info->scene = size_t(scene);
    info->number_scenes = 1;
    const std::string scenes = std::to_string(scene);
    MagickCore::CloneString(&info->scenes, scenes.c_str());
    if (sizeHint) // the decoder picks the smallest scale that still covers this size
        MagickCore::SetImageOption(info, "jpeg:size", std::string(*sizeHint).c_str());
    ++codecReads;
    MagickCore::Image* list = MagickCore::BlobToImage(info, data, size, exception);
    MagickCore::Image* wanted = nullptr;
    for (MagickCore::Image* frame = list; frame; frame = frame->next)
        if (frame->scene == size_t(scene) && frame->columns > 0 && frame->rows > 0)
            wanted = frame;
    if (!wanted && list && !list->next && list->columns > 0 && list->rows > 0)
        wanted = list; // a one-page format numbers its page as it likes
    if (wanted) {
        MagickCore::Image* single =
            MagickCore::CloneImage(wanted, 0, 0, MagickCore::MagickTrue, exception);
        if (single)
            result.image = Magick::Image(single);
        else
            result.failure = QStringLiteral("out of memory");
    } else {
        // The codec library names the file it read in quotes: a temporary copy of the host at
        // times, which no text of the kit names.
        static const QRegularExpression quoted(QStringLiteral("`[^']*'"));
        result.failure = exception->reason
                             ? QString::fromLocal8Bit(exception->reason).remove(quoted).simplified()
                             : QStringLiteral("no image");
    }
    if (list)
        MagickCore::DestroyImageList(list);
    MagickCore::DestroyExceptionInfo(exception);
    MagickCore::DestroyImageInfo(info);
    return result;
}

// Decodes one page (1-based): a page that can be cut out of the file is decoded from its own
// bytes; any other page is asked of the codec library alone.
Decoded decodePage(const FileBytes& file, const Coder& coder, int page,
                   const Magick::Geometry* sizeHint = nullptr) {
    if (page > 1) {
        const QByteArray cut = pageAsFile(file.data, coder.fileType, page);
        if (!cut.isEmpty())
            return decodeScene(cut.constData(), size_t(cut.size()),
                               coder.fileType == IG_FORMAT_DCX ? "PCX" : coder.magick, 0);
    }
    return decodeScene(file.data.constData(), size_t(codecLength(file.data, coder.fileType)),
                       coder.magick, page - 1, sizeHint);
}

// A JPEG larger than this on its long side is first decoded at a reduced scale.
constexpr int ReducedDecodeMinimum = 512;

int reducedScale(int width, int height) {
    const int longSide = std::max(width, height);
    for (int denom : {8, 4, 2})
        if (longSide / denom >= 256)
            return denom;
    return 1;
}

// A bitmap decoded by Qt's reader, as the kit keeps it: 1, 4 or 8 bits a pixel with the file's
// palette, else 24 with any transparency laid on white, as the codec library's decodes are; a
// null image when Qt cannot read it either.
QImage decodeBitmapWithQt(const QByteArray& bytes, int& bitsPerPixel) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "bmp");
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull())
        return QImage();
    QImage out;
    if (decoded.format() == QImage::Format_Indexed8 || decoded.format() == QImage::Format_Mono ||
        decoded.format() == QImage::Format_MonoLSB) {
        const int colours = decoded.colorCount();
        bitsPerPixel = colours <= 2 ? 1 : colours <= 16 ? 4 : 8;
        out = decoded.convertToFormat(bitsPerPixel == 1 ? QImage::Format_Mono
                                                        : QImage::Format_Indexed8);
    } else {
        bitsPerPixel = 24;
        out = QImage(decoded.size(), QImage::Format_RGB888);
        if (out.isNull())
            throw std::bad_alloc();
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.drawImage(0, 0, decoded);
    }
    // Qt takes the header's resolution as it stands, negative or absurd: the raster keeps the
    // resolution of one that has none unless the file's is one.
    const QImage fresh(1, 1, QImage::Format_Mono);
    out.setDotsPerMeterX(fresh.dotsPerMeterX());
    out.setDotsPerMeterY(fresh.dotsPerMeterY());
    setResolution(out, decoded.dotsPerMeterX() * 0.0254, decoded.dotsPerMeterY() * 0.0254);
    return out;
}

AT_ERRCOUNT loadBytes(FileBytes file, int page, HIGEAR* image, const char* where) {
    const QString place = QString::fromLatin1(where);
    if (!image)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: no image pointer").arg(place));
    *image = 0;
    if (page < 1)
        return fail(IGE_PAGE_NOT_PRESENT, QStringLiteral("%1: page %2").arg(place).arg(page));
    initializeCodecs();
    const Coder coder = recognize(file.data, file.suffix);
    if (!*coder.magick)
        return fail(IGE_CANT_DECODE, unknownFormatText().arg(place, file.name));
    // A JPEG may be decoded long after it is loaded: what is read of it, now and then, is a copy
    // of its own, so that a file rewritten, cut short or removed since changes nothing of it.
    if (coder.fileType == IG_FORMAT_JPEG)
        file.takeOwnCopy();
    // A Photo CD's pages choose among its resolutions: each gives the image.
    if (coder.fileType == IG_FORMAT_PHOTOCD && page <= 6)
        page = 1;
    if (page > 1) {
        const int pages = countPages(file, coder, place);
        if (pages < 0)
            return 1;
        if (page > pages)
            return fail(IGE_PAGE_NOT_PRESENT,
                        QStringLiteral("%1: %2 has no page %3").arg(place, file.name).arg(page));
    }
    qint64 claimedWidth = 0, claimedHeight = 0, claimed = 0;
    const bool headerRead = claimedPixels(file, coder, page, claimedWidth, claimedHeight, claimed);
    if (headerRead && (!IG_pixels_allowed(claimedWidth, claimedHeight) || claimed > IG_MAX_PIXELS))
        return failTooLarge(place, claimedWidth, claimedHeight);
    auto result = std::make_unique<KitImage>();
    // A JPEG's header size, read above, also chooses a reduced decode.
    const int fullWidth = int(claimedWidth), fullHeight = int(claimedHeight);
    const bool reduced = coder.fileType == IG_FORMAT_JPEG && headerRead &&
                         std::max(fullWidth, fullHeight) >= ReducedDecodeMinimum;
    const int denom = reduced ? reducedScale(fullWidth, fullHeight) : 1;
    // Without a size from the header the decode runs alone.
    if (reduced) {
        // Nothing is decoded yet: the codec library reads the header's resolution (its own
        // segments' or the file's), and the pixels wait for whoever needs them, at the scale
        // they need. A picture past the library's limits, which it would refuse even to read
        // the header of (a panorama wider than its policy's side), has the resolution of its
        // JFIF header.
        const std::optional<HeaderInfo> header = codecLibraryTakes(fullWidth, fullHeight)
                                                     ? pingedInfo(file, coder)
                                                     : headerInfo(file.data, coder.fileType);
        if (!header)
            return fail(IGE_CANT_DECODE,
                        QStringLiteral("%1: cannot decode %2").arg(place, file.name));
        result->bitsPerPixel = header->bitsPerPixel == 8 ? 8 : 24;
        // A JPEG whose tables or first rows the decoder refuses fails here, as its decode would.
        JpegStart start = JpegStart::Unknown;
        {
            const PixelClaim claim(claimed / 64);
            start = checkJpegStart(file.data, result->bitsPerPixel);
        }
        if (start == JpegStart::Broken)
            return fail(IGE_CANT_DECODE,
                        QStringLiteral("%1: cannot decode %2").arg(place, file.name));
        result->fileType = coder.fileType;
        result->compression = compressionOf(file.data, coder.fileType);
        result->fullWidth = fullWidth;
        result->fullHeight = fullHeight;
        result->reducedScale = denom;
        const int32_t x = boundedDotsPerMeter(header->xDpi / 0.0254);
        const int32_t y = boundedDotsPerMeter(header->yDpi / 0.0254);
        if (x > 0 && y > 0) {
            result->pendingDotsPerMeterX = x;
            result->pendingDotsPerMeterY = y;
        }
        // The bytes wait, in the image's own copy, until the decodes need them.
        result->pendingJpeg = std::make_shared<const QByteArray>(file.data);
        result->deviceRect = {0, 0, fullWidth, fullHeight};
        *image = addImage(std::move(result));
        return 0;
    }
    // PNG and TIFF are read by their own libraries, whatever their size; a variant they leave
    // to the codec library is read by it below, within its limits.
    if (ownReaderTakes(coder.fileType)) {
        OwnPage own = readOwnPage(file, coder.fileType, page, place);
        if (own.outcome == OwnPage::Outcome::Failed)
            return 1;
        if (own.outcome == OwnPage::Outcome::Read) {
            result->raster = std::move(own.raster);
            result->bitsPerPixel = own.bitsPerPixel;
            result->fileType = coder.fileType;
            result->compression = compressionOf(file.data, coder.fileType);
            result->deviceRect = {0, 0, result->width(), result->height()};
            *image = addImage(std::move(result));
            return 0;
        }
    }
    // A bitmap past the codec library's limits is read by Qt's reader; any other format only
    // the codec library reads is refused in the kit's words before the library is called.
    const bool withinCodecLimits = !headerRead || codecLibraryTakes(claimedWidth, claimedHeight);
    if (!withinCodecLimits && coder.fileType != IG_FORMAT_BMP)
        return fail(IGE_CANT_DECODE,
                    QStringLiteral("%1: %2 (%3 x %4 pixels) is too large for this format")
                        .arg(place, file.name)
                        .arg(claimedWidth)
                        .arg(claimedHeight));
    const PixelClaim claim(!headerRead ? IG_MAX_PIXELS : claimed);
    try {
        Decoded decoded;
        if (withinCodecLimits)
            decoded = decodePage(file, coder, page);
        else
            decoded.failure = QStringLiteral("too large for the codec library");
        // The codec library refuses a bitmap whose header claims more bytes than the file has,
        // though its pixels are all there: that is a warning, and Qt's reader reads the pixels.
        // A bitmap whose pixel data is cut short stays a failure.
        if (decoded.failure.isEmpty())
            result->raster = rasterFromMagick(decoded.image, result->bitsPerPixel);
        else if (coder.fileType == IG_FORMAT_BMP && bitmapPixelsPresent(file.data))
            result->raster = decodeBitmapWithQt(file.data, result->bitsPerPixel);
        if (result->raster.isNull())
            return fail(
                IGE_CANT_DECODE,
                QStringLiteral("%1: cannot decode %2: %3").arg(place, file.name, decoded.failure));
    } catch (const Magick::Exception& e) {
        return fail(IGE_CANT_DECODE, QStringLiteral("%1: cannot decode %2: %3")
                                         .arg(place, file.name, QString::fromLocal8Bit(e.what())));
    }
    result->fileType = coder.fileType;
    result->compression = compressionOf(file.data, coder.fileType);
    result->deviceRect = {0, 0, result->width(), result->height()};
    *image = addImage(std::move(result));
    return 0;
}

} // namespace

namespace {

// A decoded raster of a pending JPEG takes the file's resolution.
void giveResolution(const KitImage& image, QImage& raster) {
    if (image.pendingDotsPerMeterX > 0 && image.pendingDotsPerMeterY > 0) {
        raster.setDotsPerMeterX(image.pendingDotsPerMeterX);
        raster.setDotsPerMeterY(image.pendingDotsPerMeterY);
    }
}

// The whole JPEG decoded by the codec library, for what the JPEG library gives no raster of
// (CMYK).
AT_INT decodeWhole(KitImage& image) {
    const QByteArray& bytes = *image.pendingJpeg;
    if (!codecLibraryTakes(image.fullWidth, image.fullHeight))
        return IGE_CANT_DECODE;
    const PixelClaim claim(qint64(image.fullWidth) * image.fullHeight);
    QImage raster;
    int depth = image.bitsPerPixel;
    try {
        Decoded decoded = decodeScene(bytes.constData(), size_t(bytes.size()), "JPEG", 0);
        if (!decoded.failure.isEmpty())
            return IGE_CANT_DECODE;
        raster = rasterFromMagick(decoded.image, depth);
    } catch (const Magick::Exception&) {
        return IGE_CANT_DECODE;
    }
    if (raster.width() != image.fullWidth || raster.height() != image.fullHeight)
        return IGE_CANT_DECODE;
    giveResolution(image, raster);
    image.raster = std::move(raster);
    image.bitsPerPixel = depth;
    image.pendingJpeg.reset();
    image.fullRows.reset();
    return 0;
}

} // namespace

AT_INT decodeReduced(KitImage& image) {
    if (!image.pendingJpeg || !image.raster.isNull())
        return 0;
    // A progressive JPEG's first reading gives its 1/8 picture as well: a thumbnail needs no
    // decode of its own.
    JpegEighth eighth;
    makeSequential(image, image.reducedScale == 8 ? &eighth : nullptr);
    if (!eighth.raster.isNull()) {
        giveResolution(image, eighth.raster);
        image.raster = std::move(eighth.raster);
        image.reducedRough = eighth.rough;
        return 0;
    }
    const QByteArray& bytes = *image.pendingJpeg;
    // A progressive JPEG holds the coefficients of the whole image while it is decoded,
    // whatever the scale.
    int width = 0, height = 0;
    bool progressive = false;
    jpegSize(bytes, width, height, &progressive);
    const qint64 pixels = qint64(image.fullWidth) * image.fullHeight;
    const int denom = image.reducedScale;
    const PixelClaim claim(progressive ? pixels : pixels / (qint64(denom) * denom));
    QImage reduced = decodeJpegScaled(bytes, denom, image.bitsPerPixel);
    if (reduced.isNull()) {
        const QSize size = image.reducedSize();
        if (!codecLibraryTakes(size.width(), size.height()))
            return IGE_CANT_DECODE;
        const Magick::Geometry hint(size_t(size.width()), size_t(size.height()));
        try {
            Decoded decoded =
                decodeScene(bytes.constData(), size_t(bytes.size()), "JPEG", 0, &hint);
            if (!decoded.failure.isEmpty())
                return IGE_CANT_DECODE;
            int depth = image.bitsPerPixel;
            reduced = rasterFromMagick(decoded.image, depth);
        } catch (const Magick::Exception&) {
            return IGE_CANT_DECODE;
        }
    }
    giveResolution(image, reduced);
    image.raster = std::move(reduced);
    image.reducedRough = false;
    return 0;
}

AT_INT decodeRows(KitImage& image, int rows) {
    if (!image.pendingJpeg)
        return 0;
    if (!image.fullRows) {
        makeSequential(image);
        image.fullRows = JpegRows::start(image.pendingJpeg, image.bitsPerPixel);
        if (!image.fullRows)
            return decodeWhole(image);
        if (image.fullRows->raster().width() != image.fullWidth ||
            image.fullRows->raster().height() != image.fullHeight) {
            image.fullRows.reset();
            return IGE_CANT_DECODE;
        }
    }
    {
        const PixelClaim claim(qint64(image.fullWidth) * image.fullHeight);
        if (!image.fullRows->decodeUpTo(rows)) {
            image.fullRows.reset();
            return IGE_CANT_DECODE;
        }
    }
    if (image.fullRows->finished()) {
        QImage raster = image.fullRows->takeRaster();
        giveResolution(image, raster);
        image.raster = std::move(raster);
        image.pendingJpeg.reset();
        image.fullRows.reset();
    }
    return 0;
}

AT_INT realize(KitImage& image) {
    return decodeRows(image, std::numeric_limits<int>::max());
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

enum DepthSet : unsigned { D1 = 1, D4 = 2, D8 = 4, D24 = 8, DAll = 15 };

// An encoder of the kit's own (writers.h): the common formats through their own codec
// libraries, and what the codec library does not write.
enum class OwnWriter { None, Jpeg, Png, Tiff, Bmp, Eps, Wmf };

struct SaveRow {
    AT_MODE fileType;
    AT_MODE compression;
    const char* magick;         // null: the codec library does not write it
    unsigned depths;            // depths the format can hold
    bool grayOnlyAt8;           // an 8-bit image must have a grey palette
    unsigned compressionDepths; // depths the compression works at (DAll: any the format holds)
    Magick::CompressionType codecCompression;
    OwnWriter own = OwnWriter::None; // with a null magick: written by the kit itself, or not at all
};

// Every save row of the catalogue's format table, with what the kit can write.
const SaveRow saveRows[] = {
    {IG_FORMAT_BMP, IG_COMPRESSION_NONE, nullptr, DAll, false, DAll, Magick::NoCompression,
     OwnWriter::Bmp},
    {IG_FORMAT_BMP, IG_COMPRESSION_RLE, nullptr, DAll, false, D8, Magick::RLECompression,
     OwnWriter::Bmp},
    {IG_FORMAT_BROOKTROUT, IG_COMPRESSION_CCITT_G3, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_BROOKTROUT, IG_COMPRESSION_CCITT_G3_2D, nullptr, D1, false, D1,
     Magick::NoCompression},
    {IG_FORMAT_BROOKTROUT, IG_COMPRESSION_CCITT_G4, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_CALS, IG_COMPRESSION_NONE, "CALS", D1, false, D1, Magick::Group4Compression},
    {IG_FORMAT_CLP, IG_COMPRESSION_NONE, nullptr, DAll, false, DAll, Magick::NoCompression},
    {IG_FORMAT_DCX, IG_COMPRESSION_RLE, "DCX", D1 | D8 | D24, false, DAll, Magick::RLECompression},
    {IG_FORMAT_EPS, IG_COMPRESSION_NONE, nullptr, DAll, false, DAll, Magick::NoCompression,
     OwnWriter::Eps},
    {IG_FORMAT_FPX, IG_COMPRESSION_NO_CHANGE, nullptr, D8 | D24, false, DAll,
     Magick::NoCompression},
    {IG_FORMAT_FPX, IG_COMPRESSION_NONE, nullptr, D8 | D24, false, DAll, Magick::NoCompression},
    {IG_FORMAT_FPX, IG_COMPRESSION_JPEG, nullptr, D8 | D24, false, DAll, Magick::NoCompression},
    {IG_FORMAT_FPX, IG_COMPRESSION_SINGLE_COLOUR, nullptr, D8 | D24, false, DAll,
     Magick::NoCompression},
    {IG_FORMAT_GIF, IG_COMPRESSION_LZW, "GIF", D1 | D4 | D8, false, DAll, Magick::LZWCompression},
    {IG_FORMAT_IOCA, IG_COMPRESSION_CCITT_G3, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_IOCA, IG_COMPRESSION_CCITT_G4, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_IFF, IG_COMPRESSION_NONE, nullptr, DAll, false, DAll, Magick::NoCompression},
    {IG_FORMAT_IMNET, IG_COMPRESSION_NONE, nullptr, D1, false, DAll, Magick::NoCompression},
    {IG_FORMAT_JPEG, IG_COMPRESSION_JPEG, nullptr, D8 | D24, true, DAll, Magick::JPEGCompression,
     OwnWriter::Jpeg},
    {IG_FORMAT_MODCA, IG_COMPRESSION_CCITT_G3, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_MODCA, IG_COMPRESSION_CCITT_G4, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_NCR, IG_COMPRESSION_NONE, nullptr, D1, false, DAll, Magick::NoCompression},
    {IG_FORMAT_NCR, IG_COMPRESSION_CCITT_G4, nullptr, D1, false, D1, Magick::NoCompression},
    {IG_FORMAT_PBM, IG_COMPRESSION_NONE, "PBM", D1, false, DAll, Magick::NoCompression},
    {IG_FORMAT_PBM, IG_COMPRESSION_PACKED_BITS, "PBM", D1, false, DAll,
     Magick::UndefinedCompression},
    {IG_FORMAT_PICT, IG_COMPRESSION_JPEG, "PICT", D24, false, DAll, Magick::NoCompression},
    {IG_FORMAT_PCX, IG_COMPRESSION_RLE, "PCX", D1 | D8 | D24, false, DAll, Magick::RLECompression},
    {IG_FORMAT_PNG, IG_COMPRESSION_NONE, nullptr, DAll, false, DAll, Magick::ZipCompression,
     OwnWriter::Png},
    {IG_FORMAT_PSD, IG_COMPRESSION_NONE, "PSD", D8 | D24, true, DAll, Magick::NoCompression},
    {IG_FORMAT_RAS, IG_COMPRESSION_RLE, "SUN", D1 | D8 | D24, false, DAll, Magick::RLECompression},
    {IG_FORMAT_SGI, IG_COMPRESSION_NONE, "SGI", D8 | D24, true, DAll, Magick::NoCompression},
    {IG_FORMAT_TGA, IG_COMPRESSION_NONE, "TGA", D8 | D24, false, DAll, Magick::NoCompression},
    {IG_FORMAT_TIFF, IG_COMPRESSION_NONE, nullptr, DAll, false, DAll, Magick::NoCompression,
     OwnWriter::Tiff},
    {IG_FORMAT_TIFF, IG_COMPRESSION_PACKED_BITS, nullptr, DAll, false, DAll, Magick::RLECompression,
     OwnWriter::Tiff},
    {IG_FORMAT_TIFF, IG_COMPRESSION_HUFFMAN, nullptr, DAll, false, D1, Magick::NoCompression,
     OwnWriter::Tiff},
    {IG_FORMAT_TIFF, IG_COMPRESSION_CCITT_G3, nullptr, DAll, false, D1, Magick::FaxCompression,
     OwnWriter::Tiff},
    {IG_FORMAT_TIFF, IG_COMPRESSION_CCITT_G3_2D, nullptr, DAll, false, D1, Magick::NoCompression,
     OwnWriter::Tiff},
    {IG_FORMAT_TIFF, IG_COMPRESSION_CCITT_G4, nullptr, DAll, false, D1, Magick::Group4Compression,
     OwnWriter::Tiff},
    {IG_FORMAT_TIFF, IG_COMPRESSION_JPEG, nullptr, DAll, false, D8 | D24, Magick::JPEGCompression,
     OwnWriter::Tiff},
    {IG_FORMAT_TIFF, IG_COMPRESSION_LZW, nullptr, DAll, false, DAll, Magick::LZWCompression,
     OwnWriter::Tiff},
    {IG_FORMAT_WMF, IG_COMPRESSION_NONE, nullptr, DAll, false, DAll, Magick::NoCompression,
     OwnWriter::Wmf},
    {IG_FORMAT_XBM, IG_COMPRESSION_NONE, "XBM", D1, false, DAll, Magick::NoCompression},
    {IG_FORMAT_XPM, IG_COMPRESSION_NONE, "XPM", D1 | D4 | D8, false, DAll, Magick::NoCompression},
    {IG_FORMAT_XWD, IG_COMPRESSION_NONE, "XWD", DAll, false, DAll, Magick::NoCompression},
};

// Formats whose save format is the file type alone: their one compression is implied.
bool compressionImplied(AT_MODE fileType) {
    switch (fileType) {
    case IG_FORMAT_DCX:
    case IG_FORMAT_GIF:
    case IG_FORMAT_JPEG:
    case IG_FORMAT_PICT:
    case IG_FORMAT_PCX:
    case IG_FORMAT_RAS:
        return true;
    default:
        return false;
    }
}

unsigned depthBit(int bitsPerPixel) {
    switch (bitsPerPixel) {
    case 1:
        return D1;
    case 4:
        return D4;
    case 8:
        return D8;
    default:
        return D24;
    }
}

// The row for a save format, or the error code that refuses it.
const SaveRow* findRow(AT_MODE saveFormat, AT_INT& refusal) {
    const AT_MODE fileType = saveFormat & 0xffff;
    const AT_MODE compression = (saveFormat >> 16) & 0xffff;
    const SaveRow* ofType = nullptr;
    for (const auto& row : saveRows) {
        if (row.fileType != fileType)
            continue;
        if (!ofType)
            ofType = &row;
        if (row.compression == compression)
            return &row;
    }
    if (ofType && compressionImplied(fileType) && compression == IG_COMPRESSION_NONE)
        return ofType;
    refusal = ofType ? IGE_COMPRESSION_NOT_IN_FORMAT : IGE_FORMAT_NOT_WRITABLE;
    return nullptr;
}

// Whether the image suits the row; 0 or the refusing error code.
AT_INT suitability(const SaveRow& row, const KitImage& image) {
    if (!row.magick && row.own == OwnWriter::None)
        return IGE_FORMAT_HAS_NO_WRITER;
    const unsigned depth = depthBit(image.bitsPerPixel);
    const bool jpegCompression = row.codecCompression == Magick::JPEGCompression;
    if (!(row.depths & depth))
        return IGE_BIT_DEPTH_NOT_SUPPORTED;
    if (jpegCompression && (!(row.compressionDepths & depth) && row.fileType != IG_FORMAT_JPEG))
        return IGE_JPEG_NEEDS_GRAY_OR_TRUE_COLOUR;
    if (!(row.compressionDepths & depth))
        return IGE_COMPRESSION_NEEDS_OTHER_DEPTH;
    if ((row.grayOnlyAt8 || jpegCompression) && depth == D8 && !paletteIsGray(image.raster))
        return jpegCompression ? IGE_JPEG_NEEDS_GRAY_OR_TRUE_COLOUR : IGE_BIT_DEPTH_NOT_SUPPORTED;
    return 0;
}

static_assert(MAGICKCORE_QUANTUM_DEPTH == 16, "the kit is built for 16-bit quanta");
MagickCore::Quantum quantumOf(int byte) {
    return MagickCore::Quantum(byte * 257);
}

// The raster as an image of the codec library. Palette rasters become palette images with
// the raster's own entries and indexes, padded to the full 2, 16 or 256 entries so that writers
// choose the raster's depth; grey 8-bit rasters become grey images for the formats that store
// grey rather than palettes.
Magick::Image magickFromRaster(const KitImage& image, bool grayAsGray) {
    const QImage& raster = image.raster;
    const int w = raster.width(), h = raster.height();
    Magick::Image out;
    const bool palette =
        raster.format() == QImage::Format_Mono || raster.format() == QImage::Format_Indexed8;
    if (!palette || (grayAsGray && paletteIsGray(raster))) {
        const QImage rgb = raster.convertToFormat(QImage::Format_RGB888);
        QByteArray packed(qsizetype(w) * h * 3, Qt::Uninitialized);
        for (int y = 0; y < h; ++y)
            std::memcpy(packed.data() + qsizetype(y) * w * 3, rgb.constScanLine(y), size_t(w) * 3);
        out = Magick::Image(size_t(w), size_t(h), "RGB", Magick::CharPixel, packed.constData());
        out.type(palette ? Magick::GrayscaleType : Magick::TrueColorType);
    } else {
        out = Magick::Image(Magick::Geometry(size_t(w), size_t(h)), Magick::Color("black"));
        out.modifyImage();
        MagickCore::Image* core = out.image();
        QVector<QRgb> table = raster.colorTable();
        const int entries = image.bitsPerPixel == 1 ? 2 : image.bitsPerPixel == 4 ? 16 : 256;
        while (table.size() < entries)
            table.push_back(qRgb(0, 0, 0));
        MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
        MagickCore::AcquireImageColormap(core, size_t(table.size()));
        for (int i = 0; i < table.size(); ++i) {
            core->colormap[i].red = quantumOf(qRed(table[i]));
            core->colormap[i].green = quantumOf(qGreen(table[i]));
            core->colormap[i].blue = quantumOf(qBlue(table[i]));
            core->colormap[i].opacity = 0; // opaque
        }
        const bool mono = raster.format() == QImage::Format_Mono;
        for (int y = 0; y < h; ++y) {
            MagickCore::PixelPacket* pixels =
                MagickCore::GetAuthenticPixels(core, 0, y, size_t(w), 1, exception);
            MagickCore::IndexPacket* indexes = MagickCore::GetAuthenticIndexQueue(core);
            if (!pixels || !indexes)
                break;
            const uchar* src = raster.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                const int index = mono ? (src[x >> 3] >> (7 - (x & 7))) & 1 : src[x];
                indexes[x] = MagickCore::IndexPacket(index);
                pixels[x] = core->colormap[index];
            }
            MagickCore::SyncAuthenticPixels(core, exception);
        }
        MagickCore::DestroyExceptionInfo(exception);
        core->storage_class = MagickCore::PseudoClass;
        out.depth(8);
    }
    if (raster.dotsPerMeterX() > 0 && raster.dotsPerMeterY() > 0) {
        out.resolutionUnits(Magick::PixelsPerInchResolution);
        out.density(Magick::Geometry(size_t(std::lround(raster.dotsPerMeterX() * 0.0254)),
                                     size_t(std::lround(raster.dotsPerMeterY() * 0.0254))));
    }
    return out;
}

// The TIFF scheme of a save row's compression.
TiffScheme tiffScheme(AT_MODE compression) {
    switch (compression) {
    case IG_COMPRESSION_PACKED_BITS:
        return TiffScheme::PackBits;
    case IG_COMPRESSION_LZW:
        return TiffScheme::Lzw;
    case IG_COMPRESSION_JPEG:
        return TiffScheme::Jpeg;
    case IG_COMPRESSION_HUFFMAN:
        return TiffScheme::Huffman;
    case IG_COMPRESSION_CCITT_G3:
        return TiffScheme::Group3;
    case IG_COMPRESSION_CCITT_G3_2D:
        return TiffScheme::Group3TwoD;
    case IG_COMPRESSION_CCITT_G4:
        return TiffScheme::Group4;
    default:
        return TiffScheme::None;
    }
}

bool streamedWriter(OwnWriter writer) {
    return writer == OwnWriter::Jpeg || writer == OwnWriter::Png || writer == OwnWriter::Tiff ||
           writer == OwnWriter::Bmp;
}

// Whether the row's own writer holds the image's size: a JPEG, and a TIFF whose strips are
// JPEGs, at most JpegLargestSide pixels a side.
bool writerHoldsSize(const SaveRow& row, const KitImage& image) {
    const bool jpeg = row.own == OwnWriter::Jpeg ||
                      (row.own == OwnWriter::Tiff && row.compression == IG_COMPRESSION_JPEG);
    return !jpeg ||
           (image.raster.width() <= JpegLargestSide && image.raster.height() <= JpegLargestSide);
}

QString tooLargeForFormatText(const char* where, const QImage& raster) {
    return QStringLiteral("%1: the image (%2 x %3 pixels) is too large for this format")
        .arg(QString::fromLatin1(where))
        .arg(raster.width())
        .arg(raster.height());
}

// The file as the encoders write it: every write or seek of it that fails is remembered,
// whatever the encoder makes of it, since a failure of the medium must fail the save. What was
// written can be read back (libtiff reads a directory it wrote to link the next page's): the
// temporary file behind a save is open for reading too, and should it not be, the read fails
// and so does the save.
class WatchedTarget : public QIODevice {
public:
    explicit WatchedTarget(QFileDevice& file) : file_(file) {
        QIODevice::open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    bool failed() const { return failed_; }
    bool isSequential() const override { return false; }
    qint64 size() const override { return file_.size(); }
    bool seek(qint64 position) override {
        QIODevice::seek(position);
        failed_ = failed_ || !file_.seek(position);
        return !failed_;
    }

protected:
    qint64 readData(char* data, qint64 length) override {
        const ssize_t read = ::pread(file_.handle(), data, size_t(length), off_t(pos()));
        return read < 0 ? -1 : qint64(read);
    }
    qint64 writeData(const char* data, qint64 length) override {
        const qint64 written = file_.write(data, length);
        failed_ = failed_ || written != length;
        return written;
    }

private:
    QFileDevice& file_;
    bool failed_ = false;
};

// Encodes the pages with the row's own codec library straight into the target, which is
// replaced only once the new file is complete.
AT_ERRCOUNT writeStreamed(const SaveRow& row, const std::vector<KitImage*>& pages,
                          const QString& native, const char* path, const char* where) {
    QSaveFile target(native);
    const QString cannotWrite =
        QStringLiteral("%1: cannot write %2")
            .arg(QString::fromLatin1(where), shownName(QString::fromLocal8Bit(path)));
    // The encoders buffer what they write: a write of the device's own buffer that failed when
    // the file is closed would go unseen.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(IGE_FILE_CANT_BE_WRITTEN, cannotWrite);
    std::vector<RasterPage> rasters;
    for (KitImage* image : pages)
        rasters.push_back({&image->raster, image->bitsPerPixel});
    WatchedTarget watched(target);
    QString failure;
    bool written = false;
    switch (row.own) {
    case OwnWriter::Jpeg:
        written = writeJpeg(rasters.front(), watched, failure);
        break;
    case OwnWriter::Png:
        written = writePng(rasters.front(), watched, failure);
        break;
    case OwnWriter::Tiff:
        written = writeTiff(rasters, tiffScheme(row.compression), watched, failure);
        break;
    case OwnWriter::Bmp:
        written =
            writeBmp(rasters.front(), row.compression == IG_COMPRESSION_RLE, watched, failure);
        break;
    default:
        break;
    }
    const bool deviceFailed = watched.failed() || !target.flush();
    if (!written || deviceFailed) {
        target.cancelWriting();
        if (deviceFailed)
            return fail(IGE_FILE_CANT_BE_WRITTEN, cannotWrite);
        return fail(IGE_FORMAT_NOT_WRITABLE, QStringLiteral("%1: %2").arg(where, failure));
    }
    if (!target.commit())
        return fail(IGE_FILE_CANT_BE_WRITTEN, cannotWrite);
    return 0;
}

// Encodes the pages in memory: by an encoder of the kit's own, or by the codec library within
// its limits.
AT_ERRCOUNT encodeInMemory(const SaveRow& row, const std::vector<KitImage*>& pages,
                           const char* where, QByteArray& encoded) {
    if (row.own != OwnWriter::None) {
        QString failure;
        if (row.own == OwnWriter::Eps)
            encoded = writeEps(pages.front()->raster, failure);
        else if (row.own == OwnWriter::Wmf)
            encoded = writeWmf(pages.front()->raster, pages.front()->bitsPerPixel, failure);
        if (encoded.isEmpty())
            return fail(IGE_FORMAT_NOT_WRITABLE, QStringLiteral("%1: %2").arg(where, failure));
        return 0;
    }
    // The codec library holds the image at its own depth: past its limits it would end the
    // process rather than fail.
    for (KitImage* image : pages)
        if (!codecLibraryTakes(image->raster.width(), image->raster.height()))
            return fail(IGE_FORMAT_NOT_WRITABLE, tooLargeForFormatText(where, image->raster));
    initializeCodecs();
    Magick::Blob blob;
    try {
        std::vector<Magick::Image> list;
        for (KitImage* image : pages) {
            Magick::Image out = magickFromRaster(
                *image, row.grayOnlyAt8 || row.codecCompression == Magick::JPEGCompression);
            out.magick(row.magick);
            if (row.codecCompression != Magick::UndefinedCompression)
                out.compressType(row.codecCompression);
            list.push_back(std::move(out));
        }
        if (list.size() == 1)
            list.front().write(&blob);
        else
            Magick::writeImages(list.begin(), list.end(), &blob, true);
    } catch (const Magick::Exception& e) {
        return fail(IGE_FORMAT_NOT_WRITABLE,
                    QStringLiteral("%1: %2").arg(where, QString::fromLocal8Bit(e.what())));
    }
    encoded = QByteArray(static_cast<const char*>(blob.data()), qsizetype(blob.length()));
    if (encoded.isEmpty())
        return fail(IGE_FORMAT_NOT_WRITABLE, QStringLiteral("%1: nothing encoded").arg(where));
    return 0;
}

} // namespace

bool codecLibraryTakes(qint64 width, qint64 height) {
    initializeCodecs();
    using MagickCore::GetMagickResource;
    using MagickCore::GetMagickResourceLimit;
    if (width <= 0 || height <= 0)
        return true;
    const quint64 w = quint64(width), h = quint64(height);
    if (w > GetMagickResourceLimit(MagickCore::WidthResource) ||
        h > GetMagickResourceLimit(MagickCore::HeightResource))
        return false;
    const quint64 area = w * h;
    if (area > GetMagickResourceLimit(MagickCore::AreaResource))
        return false;
    // Its pixels at its own depth, with their palette indexes; past its memory they go to a
    // map and then to disk, and past what is left of all three it fails. (A copy it makes of an
    // image shares the pixels until either changes them.)
    const quint64 cacheBytes = sizeof(MagickCore::PixelPacket) + sizeof(MagickCore::IndexPacket);
    const quint64 needed = area * cacheBytes;
    quint64 room = 0;
    for (const MagickCore::ResourceType kind :
         {MagickCore::MemoryResource, MagickCore::MapResource, MagickCore::DiskResource}) {
        const quint64 limit = GetMagickResourceLimit(kind);
        const quint64 used = std::min<quint64>(GetMagickResource(kind), limit);
        room = room > std::numeric_limits<quint64>::max() - (limit - used)
                   ? std::numeric_limits<quint64>::max()
                   : room + (limit - used);
    }
    return needed <= room;
}

AT_ERRCOUNT savePages(const std::vector<KitImage*>& pages, const char* path, AT_MODE saveFormat,
                      const char* where) {
    if (pages.empty())
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("%1: no pages").arg(where));
    AT_INT refusal = 0;
    const SaveRow* row = findRow(saveFormat, refusal);
    if (!row)
        return fail(refusal, QStringLiteral("%1: save format %2").arg(where).arg(saveFormat));
    const bool multiPage = row->fileType == IG_FORMAT_TIFF || row->fileType == IG_FORMAT_DCX;
    if (pages.size() > 1 && !multiPage)
        return fail(IGE_FORMAT_NOT_WRITABLE,
                    QStringLiteral("%1: save format %2 holds one page").arg(where).arg(saveFormat));
    for (KitImage* image : pages) {
        if (AT_INT code = realize(*image))
            return fail(code, cannotDecodeText(where));
        if (AT_INT code = suitability(*row, *image)) {
            if (code == IGE_FORMAT_HAS_NO_WRITER)
                return fail(code, QStringLiteral("%1: no codec here writes save format %2")
                                      .arg(where)
                                      .arg(saveFormat));
            return fail(code, QStringLiteral("%1: the image (%2 bits per pixel) does not "
                                             "suit save format %3")
                                  .arg(where)
                                  .arg(image->bitsPerPixel)
                                  .arg(saveFormat));
        }
        if (!writerHoldsSize(*row, *image))
            return fail(IGE_FORMAT_NOT_WRITABLE, tooLargeForFormatText(where, image->raster));
    }
    QString native;
    if (streamedWriter(row->own)) {
        if (!writablePath(path, native, where))
            return 1;
        return writeStreamed(*row, pages, native, path, where);
    }
    QByteArray encoded;
    if (AT_ERRCOUNT n = encodeInMemory(*row, pages, where, encoded))
        return n;
    // The target is replaced only once the new file is complete.
    if (!writablePath(path, native, where))
        return 1;
    QSaveFile target(native);
    if (!target.open(QIODevice::WriteOnly) || target.write(encoded) != qint64(encoded.size()) ||
        !target.commit())
        return fail(IGE_FILE_CANT_BE_WRITTEN,
                    QStringLiteral("%1: cannot write %2")
                        .arg(where, shownName(QString::fromLocal8Bit(path))));
    return 0;
}

} // namespace qvgear

using namespace qvgear;

extern "C" {

AT_ERRCOUNT IG_load_file(const char* path, HIGEAR* image){QVGEAR_GUARD({
    FileBytes file;
    if (image)
        *image = 0;
    if (AT_ERRCOUNT n = openPath(path, file, "IG_load_file"))
        return n;
    return loadBytes(std::move(file), 1, image, "IG_load_file");
})}

AT_ERRCOUNT IG_load_FD(AT_INT fd, int32_t offset, uint32_t page, uint32_t tile,
                       HIGEAR* image){QVGEAR_GUARD({
    FileBytes file;
    if (image)
        *image = 0;
    if (AT_ERRCOUNT n = openDescriptor(fd, offset, file, "IG_load_FD"))
        return n;
    return loadBytes(std::move(file), int(std::min<uint32_t>(page, 1u << 30)), image, "IG_load_FD");
})}

AT_ERRCOUNT IG_page_count_get(const char* path, AT_INT* pageCount){QVGEAR_GUARD({
    if (!pageCount)
        return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_page_count_get: no count pointer"));
    *pageCount = 0;
    FileBytes file;
    if (AT_ERRCOUNT n = openPath(path, file, "IG_page_count_get"))
        return n;
    initializeCodecs();
    const int pages =
        countPages(file, recognize(file.data, file.suffix), QStringLiteral("IG_page_count_get"));
    if (pages < 0)
        return 1;
    *pageCount = pages;
    return 0;
})}

AT_ERRCOUNT IG_info_get(const char* path, AT_MODE* fileType, AT_MODE* compression,
                        AT_INFO_RECORD* record){QVGEAR_GUARD({
    FileBytes file;
    if (AT_ERRCOUNT n = openPath(path, file, "IG_info_get"))
        return n;
    initializeCodecs();
    const Coder coder = recognize(file.data, file.suffix);
    if (!*coder.magick)
        return fail(IGE_CANT_DECODE,
                    QStringLiteral("IG_info_get: the format of %1 is unknown").arg(file.name));
    // The file's own header, where the format has one; else the codec library reads the first
    // page's header.
    std::optional<HeaderInfo> header = headerInfo(file.data, coder.fileType);
    if (coder.fileType == IG_FORMAT_JPEG && !header)
        return fail(IGE_CANT_DECODE,
                    QStringLiteral("IG_info_get: %1 has no JPEG frame").arg(file.name));
    if (!header)
        header = pingedInfo(file, coder);
    if (!header)
        return fail(IGE_CANT_DECODE,
                    QStringLiteral("IG_info_get: cannot decode %1").arg(file.name));
    const AT_MODE comp = compressionOf(file.data, coder.fileType);
    if (fileType)
        *fileType = coder.fileType;
    if (compression)
        *compression = comp;
    if (record) {
        *record = describe(header->width, header->height, header->bitsPerPixel, comp,
                           header->colours, header->xDpi, header->yDpi);
        record->planes = uint16_t(std::clamp(header->planes, 1, 0xffff));
        // The colours its samples hold: a grey picture of more than 8 bits a pixel (16-bit
        // grey, grey with alpha) is no true-colour one.
        if (header->colours > 0)
            record->colourCount = uint32_t(header->colours);
    }
    return 0;
})}

int32_t qvgear_codec_reads() {
    return codecReads.load();
}

AT_ERRCOUNT IG_save_file(HIGEAR handle, const char* path, AT_MODE saveFormat) {
    QVGEAR_GUARD({
        KitImage* image = findImage(handle);
        if (!image)
            return fail(IGE_INVALID_IMAGE, QStringLiteral("IG_save_file: no such image"));
        if (!path || !*path)
            return fail(IGE_INVALID_PARAMETER, QStringLiteral("IG_save_file: no path"));
        return savePages({image}, path, saveFormat, "IG_save_file");
    })
}

} // extern "C"
