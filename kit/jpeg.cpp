// JPEGs decoded by the JPEG library straight into the kit's rasters. The library reports a
// broken stream by a jump out of its call: each call into it stands in a function of its own
// that holds no object with a destructor across the jump. Its warnings (data that ends early, a
// damaged stretch) are no failure, as a codec's warning never is in the kit.
#include "kit/jpeg.h"

#include "kit/kitcore.h"
#include "kit/reading.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <sys/mman.h>
#include <utility>

namespace qvgear {

struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

namespace {

[[noreturn]] void jumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}
void ignoreMessage(j_common_ptr, int) {}
void ignoreOutput(j_common_ptr) {}

// The samples a raster of the depth takes: grey for 8 bits a pixel, RGB for 24.
J_COLOR_SPACE samplesFor(int bitsPerPixel) {
    return bitsPerPixel == 8 ? JCS_GRAYSCALE : JCS_RGB;
}

void unmapRaster(void* info) {
    const auto* mapping = static_cast<const std::pair<void*, size_t>*>(info);
    ::munmap(mapping->first, mapping->second);
    delete mapping;
}

// A raster of its own mapping, in huge pages where the system gives them: filling a large
// raster for the first time then costs a few hundred page faults instead of one every 4 KB,
// which is most of the time a decode into fresh memory takes.
QImage rasterFor(int width, int height, int bitsPerPixel) {
    const QImage::Format format =
        bitsPerPixel == 8 ? QImage::Format_Indexed8 : QImage::Format_RGB888;
    const qsizetype stride = ((qsizetype(width) * (bitsPerPixel / 8) + 3) / 4) * 4;
    const size_t bytes = size_t(stride) * size_t(height);
    QImage raster;
    if (bytes >= (size_t(8) << 20)) {
        void* data =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data != MAP_FAILED) {
            ::madvise(data, bytes, MADV_HUGEPAGE);
            auto* mapping = new std::pair<void*, size_t>(data, bytes);
            raster = QImage(static_cast<uchar*>(data), width, height, stride, format, unmapRaster,
                            mapping);
            if (raster.isNull())
                unmapRaster(mapping);
        }
    } else {
        raster = QImage(width, height, format);
    }
    if (raster.isNull())
        throw std::bad_alloc();
    if (bitsPerPixel == 8)
        raster.setColorTable(grayTable());
    return raster;
}

} // namespace

struct JpegDecoder {
    jpeg_decompress_struct info{};
    ErrorJump error{};
    bool created = false;

    JpegDecoder() = default;
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
    ~JpegDecoder() {
        if (created)
            jpeg_destroy_decompress(&info);
    }

    // Reads the header and starts the decompression at 1/denom; false when the library cannot
    // give the samples (CMYK) or the header is broken.
    bool open(const QByteArray& bytes, int bitsPerPixel, int denom) {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = jumpOut;
        error.manager.emit_message = ignoreMessage;
        error.manager.output_message = ignoreOutput;
        if (setjmp(error.jump))
            return false;
        jpeg_create_decompress(&info);
        created = true;
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
        if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
            return false;
        if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
            return false;
        info.out_color_space = samplesFor(bitsPerPixel);
        info.scale_num = 1;
        info.scale_denom = unsigned(denom);
        info.dct_method = JDCT_ISLOW;
        info.do_fancy_upsampling = TRUE;
        return jpeg_start_decompress(&info) == TRUE;
    }

    // Fills the raster's rows from done up to until; false on a broken stream.
    bool read(uchar* base, qsizetype stride, int& done, int until) {
        if (setjmp(error.jump))
            return false;
        while (done < until && info.output_scanline < info.output_height) {
            JSAMPROW rows[16];
            int count = 0;
            while (count < 16 && done + count < until)
                rows[count] = base + (done + count) * stride, ++count;
            const JDIMENSION got = jpeg_read_scanlines(&info, rows, JDIMENSION(count));
            if (got == 0)
                return false;
            done += int(got);
        }
        return true;
    }
};

JpegStart checkJpegStart(const QByteArray& bytes, int bitsPerPixel) {
    JpegDecoder decoder;
    if (!decoder.open(bytes, bitsPerPixel, 8))
        return decoder.created && (decoder.info.jpeg_color_space == JCS_CMYK ||
                                   decoder.info.jpeg_color_space == JCS_YCCK)
                   ? JpegStart::Unknown
                   : JpegStart::Broken;
    QByteArray row(qsizetype(decoder.info.output_width) * decoder.info.output_components, '\0');
    int done = 0;
    return decoder.read(reinterpret_cast<uchar*>(row.data()), 0, done, 1) && done == 1
               ? JpegStart::Decodes
               : JpegStart::Broken;
}

QImage decodeJpegScaled(const QByteArray& bytes, int denom, int bitsPerPixel) {
    JpegDecoder decoder;
    if (!decoder.open(bytes, bitsPerPixel, denom))
        return QImage();
    QImage raster =
        rasterFor(int(decoder.info.output_width), int(decoder.info.output_height), bitsPerPixel);
    int done = 0;
    if (!decoder.read(raster.bits(), raster.bytesPerLine(), done, raster.height()) ||
        done < raster.height())
        return QImage();
    return raster;
}

std::unique_ptr<JpegRows> JpegRows::start(std::shared_ptr<const MappedFile> file,
                                          int bitsPerPixel) {
    std::unique_ptr<JpegRows> rows(new JpegRows);
    rows->decoder_ = std::make_unique<JpegDecoder>();
    if (!rows->decoder_->open(file->bytes(), bitsPerPixel, 1))
        return nullptr;
    rows->raster_ = rasterFor(int(rows->decoder_->info.output_width),
                              int(rows->decoder_->info.output_height), bitsPerPixel);
    rows->file_ = std::move(file);
    return rows;
}

JpegRows::JpegRows() = default;
JpegRows::~JpegRows() = default;

bool JpegRows::decodeUpTo(int rows) {
    const int until = std::min(rows, raster_.height());
    if (done_ >= until)
        return true;
    const bool read = decoder_->read(raster_.bits(), raster_.bytesPerLine(), done_, until);
    if (finished())
        decoder_.reset(); // the library's buffers go as soon as the last row is in
    return read && done_ >= until;
}

} // namespace qvgear
