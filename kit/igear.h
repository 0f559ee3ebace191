// The imaging kit's public interface: handle and record types, error codes, and the signatures
// of the entry points that libqvgear.so exports. The catalogue code never links the kit; it binds
// these names at run time (core/modgear) and calls them through pointers of the types below.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t AT_ERRCOUNT; // number of errors a call added to the error list; 0 is success
typedef int32_t AT_INT;
typedef int32_t AT_MODE;
typedef int32_t AT_BOOL;
typedef uint32_t HIGEAR; // image handle; 0 names no image

struct AT_RECT {
    int32_t left;
    int32_t top;
    int32_t right; // exclusive: right - left is the width
    int32_t bottom;
};

struct AT_RGB {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// The information record (40 bytes, little-endian) that IG_info_get fills and that
// IG_image_DIB_pntr_get points at for a loaded image.
struct AT_INFO_RECORD {
    uint32_t recordSize;   // 0: always 40
    int32_t width;         // 4
    int32_t height;        // 8
    uint16_t planes;       // 12
    uint16_t reserved;     // 14
    uint32_t bitsPerPixel; // 16: 1, 4, 8 or 24
    uint32_t compression;  // 20: the compression code of the file
    uint32_t imageSize;    // 24: bytes of the raster, rows padded to four bytes
    int32_t xPelsPerMeter; // 28
    int32_t yPelsPerMeter; // 32
    uint32_t colourCount;  // 36: palette entries, 16777216 for true colour
};
static_assert(sizeof(AT_INFO_RECORD) == 40);
static_assert(offsetof(AT_INFO_RECORD, width) == 4 && offsetof(AT_INFO_RECORD, height) == 8);
static_assert(offsetof(AT_INFO_RECORD, planes) == 12 &&
              offsetof(AT_INFO_RECORD, bitsPerPixel) == 16);
static_assert(offsetof(AT_INFO_RECORD, colourCount) == 36);

// Desktop pattern settings: a pattern drawn behind the image where it does not cover the
// device rectangle. Callers switch it off with all fields 0.
struct AT_DESKTOP_PATTERN {
    int32_t enabled;
    AT_RGB foreground;
    AT_RGB background;
};

// File type codes (the codes the catalogue stores and the save formats are built from).
enum : AT_MODE {
    IG_FORMAT_UNKNOWN = 0,
    IG_FORMAT_AFX = 1,
    IG_FORMAT_BMP = 2,
    IG_FORMAT_BROOKTROUT = 3,
    IG_FORMAT_CALS = 4,
    IG_FORMAT_CLP = 5,
    IG_FORMAT_ATT = 6,
    IG_FORMAT_CIF = 7,
    IG_FORMAT_DCX = 8,
    IG_FORMAT_GEM_IMG = 9,
    IG_FORMAT_EPS = 10,
    IG_FORMAT_CUT = 11,
    IG_FORMAT_KOFAX = 12,
    IG_FORMAT_LASERVIEW = 13,
    IG_FORMAT_GIF = 14,
    IG_FORMAT_MACPAINT = 15,
    IG_FORMAT_IOCA = 16,
    IG_FORMAT_MSPAINT = 17,
    IG_FORMAT_IFF = 18,
    IG_FORMAT_ICO = 19,
    IG_FORMAT_IMNET = 20,
    IG_FORMAT_JPEG = 21,
    IG_FORMAT_MODCA = 26,
    IG_FORMAT_NCR = 27,
    IG_FORMAT_PBM = 28,
    IG_FORMAT_PGM = 29,
    IG_FORMAT_PICT = 30,
    IG_FORMAT_PCX = 31,
    IG_FORMAT_PPM = 32,
    IG_FORMAT_PNG = 33,
    IG_FORMAT_PHOTOCD = 34,
    IG_FORMAT_STORYBOARD = 35,
    IG_FORMAT_PSD = 36,
    IG_FORMAT_RAS = 37,
    IG_FORMAT_SGI = 38,
    IG_FORMAT_TGA = 39,
    IG_FORMAT_TIFF = 40,
    IG_FORMAT_XBM = 43,
    IG_FORMAT_WMF = 44,
    IG_FORMAT_XPM = 45,
    IG_FORMAT_WPG = 46,
    IG_FORMAT_XWD = 47,
    IG_FORMAT_FPX = 50,
};

// Compression codes.
enum : AT_MODE {
    IG_COMPRESSION_NONE = 0,
    IG_COMPRESSION_PACKED_BITS = 1,
    IG_COMPRESSION_HUFFMAN = 2,
    IG_COMPRESSION_CCITT_G3 = 3,
    IG_COMPRESSION_CCITT_G4 = 4,
    IG_COMPRESSION_CCITT_G3_2D = 5,
    IG_COMPRESSION_JPEG = 6,
    IG_COMPRESSION_RLE = 7,
    IG_COMPRESSION_LZW = 8,
    IG_COMPRESSION_ABIC = 9,
    IG_COMPRESSION_ABIC_BW = 10,
    IG_COMPRESSION_JBIG = 11,
    IG_COMPRESSION_SINGLE_COLOUR = 12,
    IG_COMPRESSION_NO_CHANGE = 13,
    IG_COMPRESSION_DEFLATE = 14,
};

// A save format is a file type plus 65536 times a compression code.
inline constexpr AT_MODE IG_save_format(AT_MODE fileType, AT_MODE compression) {
    return fileType + compression * 65536;
}

// The most pixels a raster of the kit may hold. A decode is refused from the file's header and
// a resize from its target, before anything is allocated and whatever the codec library's own
// policy allows, so that a small file claiming a huge size cannot exhaust memory.
inline constexpr int64_t IG_MAX_PIXELS = 200'000'000;

// The most bytes a file that the kit reads may have. A file is read where it lies (mapped, never
// copied whole), so this bounds no memory; it keeps every offset of the formats' headers and of
// the codec library within what they can address.
inline constexpr int64_t IG_MAX_FILE_BYTES = int64_t(4) << 30;

// Whether a raster of this size stays within IG_MAX_PIXELS.
inline constexpr bool IG_pixels_allowed(int64_t width, int64_t height) {
    return width <= IG_MAX_PIXELS && height <= IG_MAX_PIXELS && width * height <= IG_MAX_PIXELS;
}

// Error codes on the kit's error list.
enum : AT_INT {
    IGE_OUT_OF_MEMORY = -1,
    IGE_INVALID_IMAGE = -101,            // the handle names no live image
    IGE_INVALID_PARAMETER = -102,        // a null pointer, a zero size, an unknown mode
    IGE_INVALID_RECTANGLE = -103,        // an empty rectangle or one outside the image
    IGE_FILE_NOT_FOUND = -201,           // the file does not exist or cannot be opened
    IGE_FILE_CANT_BE_READ = -202,        // the file could not be read
    IGE_CANT_DECODE = -203,              // the contents are not an image the kit can decode
    IGE_PAGE_NOT_PRESENT = -204,         // the file has no such page
    IGE_IMAGE_TOO_LARGE = -205,          // the raster would pass IG_MAX_PIXELS
    IGE_NOT_A_FILE = -206,               // a folder, a device, a pipe or a socket: never opened
    IGE_FILE_TOO_LARGE = -207,           // more bytes than IG_MAX_FILE_BYTES
    IGE_PATH_AMBIGUOUS = -208,           // a drive path that two files answer to but for case
    IGE_FILE_CANT_BE_WRITTEN = -301,     // the target could not be written
    IGE_BIT_DEPTH_NOT_SUPPORTED = -2112, // the format cannot hold the image's bits per pixel
    IGE_COMPRESSION_NEEDS_OTHER_DEPTH = -2477,  // the compression does not work at this depth
    IGE_JPEG_NEEDS_GRAY_OR_TRUE_COLOUR = -3300, // JPEG holds 8-bit grey or 24-bit images only
    IGE_COMPRESSION_NOT_IN_FORMAT = -2080,      // the format has no such compression
    IGE_FORMAT_NOT_WRITABLE = -2110,   // the save format is unknown or does not suit the image
    IGE_FORMAT_HAS_NO_WRITER = -2111,  // a save format of the table that no codec here writes
    IGE_CLIPBOARD_EMPTY = -401,        // the clipboard holds no image
    IGE_CLIPBOARD_UNAVAILABLE = -402,  // no desktop clipboard in this process
    IGE_DEVICE_INVALID = -501,         // no painter, or a painter that is not active
    IGE_EXTENSION_UNKNOWN = -601,      // no extension of that name
    IGE_NOT_AVAILABLE = -701,          // the service is not available in this kit
    IGE_SCAN_NO_SOURCE = -702,         // no scanner or camera is attached
    IGE_SCAN_SOURCE_NOT_CHOSEN = -703, // the source selection was cancelled
    IGE_SCAN_BUSY = -704,              // a scan is already running
    IGE_SCAN_FAILED = -705,            // the source could not be opened or started
};

// Threads. These entry points may run on several threads at once, each thread on images of
// its own (an image is never used by two threads at a time), and give the same results, byte
// for byte, as when they run one after the other: IG_load_file, IG_load_FD, IG_info_get,
// IG_page_count_get, IG_save_file (each thread to a file of its own), IG_image_delete,
// IG_image_duplicate, IG_image_is_valid, IG_image_dimensions_get, IG_image_DIB_pntr_get,
// IG_image_compression_type_get, IG_IP_thumbnail_create, the IG_IP_color_reduce_* calls,
// IG_IP_color_promote, IG_IP_flip, IG_IP_rotate_multiple_90, IG_IP_resize, IG_IP_crop and
// IG_error_check, IG_error_clear and IG_error_get (one list for all threads: a caller that reads
// the errors of its own call does so while no other thread calls the kit). Paths given on a
// worker thread must be native paths: the translation of drive paths reads the settings store,
// which belongs to the window's thread. Decodes running at once share a budget of pixels, so
// that parallel callers stay within the codec library's memory. The display, printing,
// clipboard and scanning calls and IG_ext_load/IG_ext_unload belong to the window's thread.
//
// The entry points: X(name, result, parameters, result of an unbound pointer).
// QPainter stands for the device context of display and printing.
class QPainter;
#define QVGEAR_ENTRY_POINTS(X)                                                                     \
    X(IG_load_file, AT_ERRCOUNT, (const char* path, HIGEAR* image), 1)                             \
    X(IG_load_FD, AT_ERRCOUNT,                                                                     \
      (AT_INT fd, int32_t offset, uint32_t page, uint32_t tile, HIGEAR * image), 1)                \
    X(IG_info_get, AT_ERRCOUNT,                                                                    \
      (const char* path, AT_MODE* fileType, AT_MODE* compression, AT_INFO_RECORD* record), 1)      \
    X(IG_page_count_get, AT_ERRCOUNT, (const char* path, AT_INT* pageCount), 1)                    \
    X(IG_save_file, AT_ERRCOUNT, (HIGEAR image, const char* path, AT_MODE saveFormat), 1)          \
    X(IG_image_delete, AT_ERRCOUNT, (HIGEAR image), 1)                                             \
    X(IG_image_duplicate, AT_ERRCOUNT, (HIGEAR image, HIGEAR * copy), 1)                           \
    X(IG_image_is_valid, AT_BOOL, (HIGEAR image), 0)                                               \
    X(IG_image_dimensions_get, AT_ERRCOUNT,                                                        \
      (HIGEAR image, AT_INT * width, AT_INT * height, AT_INT * bitsPerPixel), 1)                   \
    X(IG_image_DIB_pntr_get, AT_ERRCOUNT, (HIGEAR image, const AT_INFO_RECORD** header), 1)        \
    X(IG_image_compression_type_get, AT_ERRCOUNT, (HIGEAR image, AT_MODE * compression), 1)        \
    X(IG_IP_thumbnail_create, AT_ERRCOUNT,                                                         \
      (HIGEAR image, HIGEAR * thumbnail, AT_INT width, AT_INT height, AT_MODE mode), 1)            \
    X(IG_IP_color_reduce_median_cut, AT_ERRCOUNT, (HIGEAR image, AT_MODE mode, AT_INT colours), 1) \
    X(IG_IP_color_reduce_octree, AT_ERRCOUNT,                                                      \
      (HIGEAR image, AT_MODE mode, AT_INT colours, AT_MODE dither, AT_INT reserved), 1)            \
    X(IG_IP_color_reduce_to_bitonal, AT_ERRCOUNT,                                                  \
      (HIGEAR image, AT_MODE method, AT_INT threshold, AT_INT a, AT_INT b, AT_INT c), 1)           \
    X(IG_IP_color_promote, AT_ERRCOUNT, (HIGEAR image, AT_MODE mode), 1)                           \
    X(IG_IP_flip, AT_ERRCOUNT, (HIGEAR image, AT_MODE vertical), 1)                                \
    X(IG_IP_rotate_multiple_90, AT_ERRCOUNT, (HIGEAR image, AT_MODE quarterTurns), 1)              \
    X(IG_IP_resize, AT_ERRCOUNT, (HIGEAR image, AT_INT width, AT_INT height, AT_MODE mode), 1)     \
    X(IG_IP_crop, AT_ERRCOUNT, (HIGEAR image, const AT_RECT* rect), 1)                             \
    X(IG_display_image, AT_ERRCOUNT, (HIGEAR image, QPainter * painter), 1)                        \
    X(IG_device_rect_set, AT_ERRCOUNT, (HIGEAR image, const AT_RECT* rect), 1)                     \
    X(IG_device_rect_get, AT_ERRCOUNT, (HIGEAR image, AT_RECT * rect), 1)                          \
    X(IG_display_desktop_pattern_set, AT_ERRCOUNT,                                                 \
      (HIGEAR image, const AT_DESKTOP_PATTERN* pattern), 1)                                        \
    X(IG_print_image, AT_ERRCOUNT, (HIGEAR image, QPainter * painter, AT_MODE mode), 1)            \
    X(IG_clipboard_copy, AT_ERRCOUNT, (HIGEAR image, const AT_RECT* rect), 1)                      \
    X(IG_clipboard_cut, AT_ERRCOUNT, (HIGEAR image, const AT_RECT* rect, const AT_RGB* fill), 1)   \
    X(IG_clipboard_paste_available, AT_ERRCOUNT, (AT_BOOL * available), 1)                         \
    X(IG_clipboard_paste, AT_ERRCOUNT, (HIGEAR * image), 1)                                        \
    X(IG_error_check, AT_INT, (), 0)                                                               \
    X(IG_error_clear, AT_ERRCOUNT, (), 0)                                                          \
    X(IG_error_get, AT_ERRCOUNT, (AT_INT index, char* text, uint32_t textSize, AT_INT* code), 1)   \
    X(IG_scan_source_select, AT_ERRCOUNT, (void* window), 1)                                       \
    X(IG_scan_pages, AT_ERRCOUNT,                                                                  \
      (void* window, const char* path, AT_MODE saveFormat, AT_INT pages), 1)                       \
    X(IG_scan_processTWmessage, AT_BOOL, (void* message, void* window), 0)                         \
    X(IG_ext_load, AT_ERRCOUNT, (const char* name), 1)                                             \
    X(IG_ext_unload, AT_ERRCOUNT, (const char* name), 1)

#define QVGEAR_FUNCTION_TYPE(name, result, params, unbound) typedef result(*name##_fn) params;
QVGEAR_ENTRY_POINTS(QVGEAR_FUNCTION_TYPE)
#undef QVGEAR_FUNCTION_TYPE

// The extension names that load the kit's built-in capabilities.
inline constexpr const char* IG_EXTENSION_FLASHPIX = "igfpx32s.dll";
inline constexpr const char* IG_EXTENSION_LZW = "iglzw32s.dll";

// Declarations of the exported functions, for the kit itself and for code that links it directly
// (its own tests). The catalogue code binds them through core/modgear instead.
#ifdef QVGEAR_DECLARE_FUNCTIONS
#define QVGEAR_DECLARE(name, result, params, unbound)                                              \
    extern "C" __attribute__((visibility("default"))) result name params;
QVGEAR_ENTRY_POINTS(QVGEAR_DECLARE)
#undef QVGEAR_DECLARE
// Number of live image handles: a test hook for leak checks.
extern "C" __attribute__((visibility("default"))) int32_t qvgear_live_images();
// Number of times the codec library has read a file's header or pixels in this process: a test
// hook for the files whose own headers spare it.
extern "C" __attribute__((visibility("default"))) int32_t qvgear_codec_reads();
// While on, PNG and TIFF are read by the codec library, as every other format is: a test hook
// that compares the kit's own readers with the library's decode of the same files.
extern "C" __attribute__((visibility("default"))) void qvgear_codec_library_reads_all(int32_t on);
#endif
