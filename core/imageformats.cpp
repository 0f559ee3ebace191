/*
 * Holds the fixed table of image formats and answers lookups against it: a row by its 1-based
 * position in the open-file filter, a save format or extension by file-type and compression codes,
 * a compression code's display name, the filter string itself and a sorted list of distinct
 * extensions. Rows that share a file type are told apart by compression. Both the filter and the
 * index lookup walk the table in the same order, which ties a filter position to a row.
 */
#include "core/imageformats.h"
#include "platform/win/uppercase.h"

#include <algorithm>

// The number of rows must equal ImageFormatCount, here 44. Row order is load-bearing: a filter
// index is position plus one, and findFormat falls back to the last row of a file type, so moving
// rows changes both results.
const std::array<TImageFormat, ImageFormatCount> ImageFormats = {{
    {"BMP - Windows Bitmap (Uncompressed)", "bmp", 2, 0, 2},
    {"BMP - Windows Bitmap (RLE)", "bmp", 2, 7, 458754},
    {"301 - Brook Trout CCITT G3", "301", 3, 3, 196611},
    {"301 - Brook Trout CCITT G3 2D", "301", 3, 5, 327683},
    {"301 - Brook Trout CCITT G4", "301", 3, 4, 262147},
    {"CAL - CALS Raster", "cal", 4, 0, 4},
    {"CLP - Windows Clipboard", "clp", 5, 0, 5},
    {"DCX - Multipage PCX", "dcx", 8, 7, 8},
    {"EPS - Encapsulated PostScript", "eps", 10, 0, 10},
    {"FPX - FlashPix (No Change)", "fpx", 50, 13, 852018},
    {"FPX - FlashPix Uncompressed", "fpx", 50, 0, 50},
    {"FPX - FlashPix JPEG", "fpx", 50, 6, 393266},
    {"FPX - FlashPix Single Colour", "fpx", 50, 12, 786482},
    {"GIF - CompuServe", "gif", 14, 8, 14},
    {"ICA - IBM IOCA CCITT Group 3", "ica", 16, 3, 196624},
    {"ICA - IOCA CCITT Group 4", "ica", 16, 4, 262160},
    {"IFF - Amiga", "iff", 18, 0, 18},
    {"IMT - Imnet", "imt", 20, 0, 20},
    {"JPG - JPEG-JFIF", "jpg", 21, 6, 21},
    {"MOD - IBM MODCA CCITT G3", "mod", 26, 3, 196634},
    {"MOD - IBM MODCA CCITT G4", "mod", 26, 4, 262170},
    {"NCR", "ncr", 27, 0, 27},
    {"NCR CCITT G4", "ncr", 27, 4, 262171},
    {"PBM - ASCII", "pbm", 28, 0, 28},
    {"PBM - RAW", "pbm", 28, 1, 65564},
    {"PCT - Macintosh PICT", "pct", 30, 6, 30},
    {"PCX - ZSoft Paintbrush", "pcx", 31, 7, 31},
    {"PNG - Portable Network Graphics", "png", 33, 0, 33},
    {"PSD - Adobe Photoshop", "psd", 36, 0, 36},
    {"RAS - Sun Raster", "ras", 37, 7, 37},
    {"SGI - Silicon Graphics", "sgi", 38, 0, 38},
    {"TGA - Targa", "tga", 39, 0, 39},
    {"TIF - Tiff Uncompressed", "tif", 40, 0, 40},
    {"TIF - Tiff PackBits", "tif", 40, 1, 65576},
    {"TIF - Tiff Huffman", "tif", 40, 2, 131112},
    {"TIF - Tiff CCITT G3", "tif", 40, 3, 196648},
    {"TIF - Tiff CCITT G3 2D", "tif", 40, 5, 327720},
    {"TIF - Tiff CCITT G4", "tif", 40, 4, 262184},
    {"TIF - Tiff JPEG", "tif", 40, 6, 393256},
    {"TIF - Tiff LZW", "tif", 40, 8, 524328},
    {"WMF - Windows Metafile", "wmf", 44, 0, 44},
    {"XBM - X Bitmap", "xbm", 43, 0, 43},
    {"XPM - X Pixmap", "xpm", 45, 0, 45},
    {"XWD - X Window Dump", "xwd", 47, 0, 47},
}};

const TImageFormat* ImageFormatRow(int filterIndex) {
    // Indexes are 1-based: 1 gives the uncompressed BMP row, 44 gives XWD, and 0 or 45 gives
    // nullptr.
    if (filterIndex < 1 || filterIndex > ImageFormatCount)
        return nullptr;
    return &ImageFormats[size_t(filterIndex - 1)];
}

QString CompressionName(int code) {
    static const char* const names[] = {
        "NONE",          "PACKED BITS",      "HUFFMAN",  "CCITT Group 3",
        "CCITT Group 4", "CCITT Group 3 2D", "JPEG",     "RLE",
        "LZW",           "IBM ABIC",         "IBM ABIC", "IBM JBIG",
        "SINGLE COLOUR", "NO CHANGE",        "DEFLATE",
    };
    // There are 15 names, for codes 0 to 14; codes 9 and 10 share one name, and any other code
    // reads "UNKNOWN". For example, 7 gives "RLE", the compression of the second BMP row.
    if (code < 0 || code >= int(std::size(names)))
        return QStringLiteral("UNKNOWN");
    return QString::fromLatin1(names[code]);
}

namespace {

// The scan both lookups share: the last row of the file type, unless a row also matches the
// compression first.
const TImageFormat* findFormat(int fileType, int compression) {
    // Stays null when no row has the file type, which both callers turn into their "no result"
    // case.
    const TImageFormat* found = nullptr;
    for (const auto& row : ImageFormats) {
        if (row.FileType != fileType)
            continue;
        found = &row;
        // For example, file type 40 with compression 8 stops at the TIF LZW row, while compression
        // 7 matches no TIF row, so the last TIF row (also LZW) is returned. File type 2 with
        // compression 0 stops at the very first row.
        if (row.Compression == compression)
            break;
    }
    return found;
}

} // namespace

int SaveFormatFor(int fileType, int compression) {
    const TImageFormat* row = findFormat(fileType, compression);
    // 0 stands for "no row with this file type".
    return row ? row->SaveFormat : 0;
}

void ExtensionFor(int fileType, int compression, QString& extension) {
    // When no row matches, the caller's extension is left as it was rather than cleared.
    if (const TImageFormat* row = findFormat(fileType, compression))
        extension = QString::fromLatin1(row->Extension);
}

QString BuildImageFilter() {
    QString filter;
    // Each row adds "Description|*.ext|", so the result ends with a bar, and an extension shared
    // by several rows appears once per row. The k-th description here is the row that
    // ImageFormatRow(k) returns.
    for (const auto& row : ImageFormats)
        filter += QString::fromLatin1(row.Description) + QStringLiteral("|*.") +
                  QString::fromLatin1(row.Extension) + QLatin1Char('|');
    return filter;
}

void ListImageExtensions(QStringList& list) {
    list.clear();
    for (const auto& row : ImageFormats) {
        const QString ext = qv::win::upperCased(QString::fromLatin1(row.Extension));
        // Insertion at the lower bound keeps the list sorted, which lower_bound itself relies on,
        // and skips duplicates, so the 44 rows yield 27 entries. Digits sort before letters, so
        // "301" comes first.
        const auto at = std::lower_bound(list.begin(), list.end(), ext);
        if (at == list.end() || *at != ext)
            list.insert(at, ext);
    }
}

QString FormatWithoutWriterText() {
    return QStringLiteral("This image format cannot be written by Quorvella.");
}
