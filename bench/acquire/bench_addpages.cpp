// Adds files of many pages, one at a time, by reference to the image pool through the file
// dialog's batch (listing with its preview, then the save with its page count, information and
// record), in a catalogue started as the program starts it: a 100-page grey TIFF of 3
// megapixels a page, a 2,000-page black-and-white TIFF of 1 megapixel a page, and a GIF of
// 10,000 frames. For each the time of the add and the peak memory of the process during it are
// printed, with the target of the 100-page TIFF (under 2 s within 100 MB). Then a 190 MB colour
// TIFF of 100 pages added embedded, its peak memory against the file's size (target: at most
// twice), beside its add by reference.
//
//   bench_acquire_addpages [--dir D] [--scale N]
//
// The files are made in the directory once (default: one in the run's home); --scale N divides
// every page count by N (the quick pass).
#include "acquire/addedit.h"
#include "bench/support/poolcatalogue.h"
#include "bench/support/program.h"
#include "platform/db/cursor.h"
#include "platform/win/drivemap.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <tiffio.h>
#include <vector>

namespace {

enum class PageKind { Grey, BlackAndWhite, Colour };

// A multi-page TIFF written page by page: grey pages of a gradient with a band that moves, LZW
// compressed; black-and-white pages of a few lines, CCITT G4 compressed; or colour pages of the
// same gradient in three channels, uncompressed, as a scanner's batch is.
bool writeTiff(const QString& path, int pages, int width, int height, PageKind kind) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    const bool blackAndWhite = kind == PageKind::BlackAndWhite;
    const int samples = kind == PageKind::Colour ? 3 : 1;
    const int stride = blackAndWhite ? (width + 7) / 8 : width * samples;
    std::vector<unsigned char> line(size_t(stride), 0);
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, blackAndWhite ? 1 : 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     blackAndWhite  ? PHOTOMETRIC_MINISWHITE
                     : samples == 3 ? PHOTOMETRIC_RGB
                                    : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION,
                     blackAndWhite  ? COMPRESSION_CCITTFAX4
                     : samples == 3 ? COMPRESSION_NONE
                                    : COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
        for (int y = 0; y < height; ++y) {
            if (blackAndWhite) {
                std::fill(line.begin(), line.end(), 0);
                if (y % 97 == page % 97)
                    std::fill(line.begin(), line.end(), 0xff); // a line across the page
                line[size_t((page * 7) % stride)] = 0xf0;
            } else {
                for (int x = 0; x < width * samples; ++x)
                    line[size_t(x)] =
                        uchar(((x / samples + page * 16) / 8 + y / 64 + (x % samples) * 85) & 0xff);
            }
            if (TIFFWriteScanline(tiff, line.data(), uint32_t(y), 0) != 1) {
                TIFFClose(tiff);
                return false;
            }
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return true;
}

void put16(QByteArray& out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// A GIF of frames of 64 by 64 pixels, each a pattern of its own, coded with a clear code
// every 250 pixels so that the codes stay 9 bits wide.
bool writeGif(const QString& path, int frames) {
    constexpr int Side = 64;
    QByteArray out("GIF89a");
    put16(out, Side);
    put16(out, Side);
    out.append(char(0xf7)); // a global table of 256 colours
    out.append(char(0));
    out.append(char(0));
    for (int i = 0; i < 256; ++i)
        out.append(char(i)).append(char(255 - i)).append(char((i * 7) & 0xff));
    for (int frame = 0; frame < frames; ++frame) {
        out.append(char(0x2c));
        for (int v : {0, 0, Side, Side})
            put16(out, v);
        out.append(char(0));
        out.append(char(8)); // code size
        QByteArray codes;
        quint32 bits = 0;
        int count = 0;
        auto code = [&](int value) {
            bits |= quint32(value) << count;
            count += 9;
            while (count >= 8) {
                codes.append(char(bits & 0xff));
                bits >>= 8;
                count -= 8;
            }
        };
        code(256);
        int run = 0;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                code((x + y + frame) & 0xff);
                if (++run == 250) {
                    code(256);
                    run = 0;
                }
            }
        code(257);
        if (count > 0)
            codes.append(char(bits & 0xff));
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3b));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

struct AddResult {
    double ms = -1;
    double peakMb = -1;
    int pages = 0;
};

// One file added by reference, or embedded, in a fresh catalogue, listing and saving as the
// user's OK does.
AddResult addOne(const QString& drivePath, bool embedded = false) {
    const QString program = bench::makePoolCatalogue();
    AddResult result;
    {
        TAddEditForm form;
        if (!form.setUpOk)
            return result;
        bench::resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        form.AppendFiles({drivePath}, false);
        if (embedded)
            form.SetAllRows(QStringLiteral("By Reference"), false);
        const bool saved = form.SaveBatchImages();
        result.ms = timer.nsecsElapsed() / 1e6;
        result.peakMb = bench::peakMemoryMb();
        if (!saved)
            result.ms = -1;
    }
    qv::db::Cursor info(program + FotoInfoTableName);
    if (info.recordCount() == 1) {
        info.first();
        result.pages = info.value(QStringLiteral("Image Pages")).toInt();
        if (info.value(QStringLiteral("No Image")).toBool())
            result.ms = -1;
    } else {
        result.ms = -1;
    }
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// A colour TIFF of 100 pages of 1.9 MB, added embedded: the whole file goes into the album's
// picture table. Its peak memory against the file's size (target: at most twice), and, as the
// anchor measured in the same run, the add by reference of the same file, which reads no more
// than the pages' headers and the first page. Medians of three rounds, the two roads alternated.
bool addEmbedded(const QString& dir, int scale) {
    const int pages = std::max(1, 100 / scale);
    const QString name = QStringLiteral("COLOUR%1.TIF").arg(pages);
    const QString path = QDir(dir).filePath(name);
    if (!QFile::exists(path) && !writeTiff(path, pages, 1000, 632, PageKind::Colour)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
        return false;
    }
    const double fileMb = QFileInfo(path).size() / 1048576.0;
    const int rounds = scale == 1 ? 3 : 1;
    std::vector<double> embeddedMs, embeddedMb, referenceMs, referenceMb;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        const AddResult embedded = addOne(QStringLiteral("D:\\") + name, true);
        const AddResult reference = addOne(QStringLiteral("D:\\") + name, false);
        ok = ok && embedded.ms >= 0 && embedded.pages == pages && reference.ms >= 0;
        embeddedMs.push_back(embedded.ms);
        embeddedMb.push_back(embedded.peakMb);
        referenceMs.push_back(reference.ms);
        referenceMb.push_back(reference.peakMb);
    }
    const double peak = median(embeddedMb);
    std::printf("%6d-page colour TIFF, 1000 x 632 a page, %7.1f MB file, medians of %d rounds:\n",
                pages, fileMb, rounds);
    std::printf("  embedded:     added in %8.1f ms, peak memory %6.1f MB (%.2f x the file)\n",
                median(embeddedMs), peak, peak / fileMb);
    std::printf("  by reference: added in %8.1f ms, peak memory %6.1f MB\n", median(referenceMs),
                median(referenceMb));
    std::printf("  target: embedded peak memory at most 2 x the file's size: %s\n",
                ok && peak <= 2 * fileMb ? "met" : "NOT met");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QString dir = program.home() + QStringLiteral("/pages");
    int scale = 1;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
        else if (args[i] == QLatin1String("--scale"))
            scale = std::max(1, args[i + 1].toInt());
    }
    if (args.size() % 2 == 0) {
        std::fprintf(stderr, "usage: bench_acquire_addpages [--dir D] [--scale N]\n");
        return 2;
    }
    QDir().mkpath(dir);
    qv::win::setDriveRoot(QLatin1Char('D'), dir);
    const struct {
        QString name;
        const char* what;
        std::function<bool(const QString&, int)> make;
        int pages;
    } files[] = {
        {QStringLiteral("GREY%1.TIF"), "grey TIFF, 2048 x 1536 a page, LZW",
         [](const QString& p, int n) { return writeTiff(p, n, 2048, 1536, PageKind::Grey); }, 100},
        {QStringLiteral("FAX%1.TIF"), "black-and-white TIFF, 1024 x 1024 a page, G4",
         [](const QString& p, int n) {
             return writeTiff(p, n, 1024, 1024, PageKind::BlackAndWhite);
         },
         2000},
        {QStringLiteral("FRAMES%1.GIF"), "GIF, 64 x 64 a frame",
         [](const QString& p, int n) { return writeGif(p, n); }, 10000},
    };
    bool ok = true;
    for (const auto& f : files) {
        const int pages = std::max(1, f.pages / scale);
        const QString name = f.name.arg(pages);
        const QString path = QDir(dir).filePath(name);
        if (!QFile::exists(path) && !f.make(path, pages)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
        const AddResult r = addOne(QStringLiteral("D:\\") + name);
        std::printf("%6d-page %-40s %7.1f MB file: added in %8.1f ms, peak memory %6.1f MB\n",
                    pages, f.what, QFileInfo(path).size() / 1048576.0, r.ms, r.peakMb);
        ok = ok && r.ms >= 0 && r.pages == pages;
        if (f.pages == 100 && scale == 1)
            std::printf("  target: under 2000 ms within 100 MB: %s\n",
                        r.ms >= 0 && r.ms < 2000 && r.peakMb <= 100 ? "met" : "NOT met");
    }
    ok = addEmbedded(dir, scale) && ok;
    return program.exitStatus(ok);
}
