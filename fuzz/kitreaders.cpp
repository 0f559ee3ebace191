// Fuzz target: the imaging kit's readers over image files. The input's first byte picks the
// file's extension (which decides the format of a file without a signature), the rest is the
// file. It takes the road of an added file: the file's information and page count from its
// headers, the first page decoded, its thumbnail made, reduced to 256 colours and saved as a
// bitmap as the store does, and the second page decoded from a descriptor.
//
// Checks besides crashes: every image handle the calls made is freed again.
#define QVGEAR_DECLARE_FUNCTIONS
#include "kit/igear.h"

#include "fuzz/fuzzsupport.h"

#include <QFile>
#include <QGuiApplication>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char* const kExtensions[] = {"bmp", "jpg", "gif", "png", "tif", "pcx", "dcx", "psd", "ras",
                                   "sgi", "tga", "pbm", "pgm", "ppm", "xbm", "xpm", "xwd", "ico",
                                   "wpg", "wmf", "pct", "pcd", "cal", "mac", "cut", "eps", "dat"};

// Deletes the handle at the end of the scope.
struct Handle {
    HIGEAR image = 0;
    ~Handle() {
        if (image)
            IG_image_delete(image);
    }
};

void addedFileRoad(const QByteArray& path) {
    AT_MODE type = 0, compression = 0;
    AT_INFO_RECORD record{};
    IG_info_get(path.constData(), &type, &compression, &record);
    AT_INT pages = 0;
    IG_page_count_get(path.constData(), &pages);
    Handle image;
    if (IG_load_file(path.constData(), &image.image) != 0 || !image.image)
        return;
    AT_INT width = 0, height = 0, bits = 0;
    if (IG_image_dimensions_get(image.image, &width, &height, &bits) != 0 || width <= 0 ||
        height <= 0)
        return;
    const AT_INFO_RECORD* header = nullptr;
    IG_image_DIB_pntr_get(image.image, &header);
    AT_MODE loadedCompression = 0;
    IG_image_compression_type_get(image.image, &loadedCompression);
    Handle thumbnail;
    const AT_INT side = 120;
    const AT_INT thumbWidth =
        width > height ? side : std::max(1, int(qint64(width) * side / height));
    const AT_INT thumbHeight =
        width > height ? std::max(1, int(qint64(height) * side / width)) : side;
    if (IG_IP_thumbnail_create(image.image, &thumbnail.image, thumbWidth, thumbHeight, 0) != 0)
        return;
    if (bits > 8 && IG_IP_color_reduce_median_cut(thumbnail.image, 0, 256) != 0)
        return;
    const QByteArray saved = path + ".thumb.bmp";
    IG_save_file(thumbnail.image, saved.constData(), IG_FORMAT_BMP);
    QFile::remove(QFile::decodeName(saved));
}

void secondPage(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    Handle page;
    IG_load_FD(fd, 0, 2, 0, &page.image);
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    const QString scratch = qv::fuzz::scratchDirectory();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The codec library's temporary files stay in the scratch directory too.
    qputenv("MAGICK_TEMPORARY_PATH", QFile::encodeName(scratch));
    // Rasters of a few megapixels prove what larger ones would, and a mutated header claims a
    // large size at every turn: decoded under the sanitizers each took seconds and a gigabyte.
    // The codec library refuses what passes these limits, as it refuses what passes its policy.
    qputenv("MAGICK_WIDTH_LIMIT", "4096");
    qputenv("MAGICK_HEIGHT_LIMIT", "4096");
    qputenv("MAGICK_AREA_LIMIT", "4MP");
    // The application lives as long as the process: destroyed among the exit handlers, after
    // Qt's own, it would crash.
    static int count = *argc;
    if (!QCoreApplication::instance())
        new QGuiApplication(count, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* extension = kExtensions[data[0] % std::size(kExtensions)];
    const QString file =
        qv::fuzz::scratchDirectory() + QStringLiteral("/input.") + QLatin1String(extension);
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1)) !=
                qint64(size - 1))
            qv::fuzz::fault("cannot write the image file");
    }
    const QByteArray path = QFile::encodeName(file);
    addedFileRoad(path);
    secondPage(path);
    IG_error_clear();
    QFile::remove(file);
    if (qvgear_live_images() != 0)
        qv::fuzz::fault("an image handle was left", QString::number(qvgear_live_images()));
    return 0;
}
