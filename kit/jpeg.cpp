// JPEGs decoded by the JPEG library straight into the kit's rasters. The library reports a
// broken stream by a jump out of its call: each call into it stands in a function of its own
// that holds no object with a destructor across the jump. Its warnings (data that ends early, a
// damaged stretch) are no failure, as a codec's warning never is in the kit.
#include "kit/jpeg.h"

#include "kit/kitcore.h"
#include "kit/reading.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace qvgear {

namespace {

[[noreturn]] void jumpOut(j_common_ptr info);
void ignoreMessage(j_common_ptr, int) {}
void ignoreOutput(j_common_ptr) {}

} // namespace

// The error handling of one object of the JPEG library: an error jumps back to the last setjmp
// on jump, a warning goes unheard. The library keeps a pointer to it: it is never copied.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;

    ErrorJump() = default;
    ErrorJump(const ErrorJump&) = delete;
    ErrorJump& operator=(const ErrorJump&) = delete;

    jpeg_error_mgr* install() {
        jpeg_std_error(&manager);
        manager.error_exit = jumpOut;
        manager.emit_message = ignoreMessage;
        manager.output_message = ignoreOutput;
        return &manager;
    }
};

namespace {

[[noreturn]] void jumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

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
    ErrorJump error;
    bool created = false;

    ~JpegDecoder() {
        if (created)
            jpeg_destroy_decompress(&info);
    }

    // Reads the headers up to the first scan; false when they are broken.
    bool readHeader(const QByteArray& bytes) {
        info.err = error.install();
        if (setjmp(error.jump))
            return false;
        jpeg_create_decompress(&info);
        created = true;
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()));
        return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    }

    // Whether the library gives the samples as grey or RGB: not for CMYK.
    bool givesGreyOrRgb() const {
        return info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK;
    }

    // Reads the header and starts the decompression at 1/denom; false when the library cannot
    // give the samples (CMYK) or the header is broken.
    bool open(const QByteArray& bytes, int bitsPerPixel, int denom) {
        if (!readHeader(bytes) || !givesGreyOrRgb())
            return false;
        if (setjmp(error.jump))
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

    // After readHeader of a progressive JPEG: whether its first scan's tables are there and
    // its first rows of coefficients decode. The scans are taken in as they come (buffered
    // image), so nothing past those rows is read; the coefficient buffer the library sets up for
    // the whole image is reserved but never filled.
    bool firstScanStarts(int bitsPerPixel) {
        if (setjmp(error.jump))
            return false;
        info.buffered_image = TRUE;
        info.out_color_space = samplesFor(bitsPerPixel);
        info.scale_num = 1;
        info.scale_denom = 8;
        if (!jpeg_start_decompress(&info))
            return false;
        // The first call reaches the scan (its tables are taken then), the next decodes its
        // first rows; a scan reaches its end or the image's after a few calls at most.
        for (int call = 0; call < 4; ++call) {
            switch (jpeg_consume_input(&info)) {
            case JPEG_REACHED_SOS:
                continue;
            case JPEG_ROW_COMPLETED:
            case JPEG_SCAN_COMPLETED:
            case JPEG_REACHED_EOI:
                return true;
            default:
                return false;
            }
        }
        return true;
    }
};

namespace {

// The sequential JPEG that the library writes into memory of the writer's (freed with it): a
// buffer of the size expected, or, should that not do, larger ones of the library's own.
struct JpegWriter {
    jpeg_compress_struct info{};
    ErrorJump error;
    bool created = false;
    unsigned char* given = nullptr;  // the buffer handed to the library
    unsigned char* buffer = nullptr; // the one it wrote last
    unsigned long size = 0;

    ~JpegWriter() {
        if (created)
            jpeg_destroy_compress(&info);
        if (buffer != given)
            std::free(buffer);
        std::free(given);
    }

    // Writes the coefficients the reader has read as one sequential scan, with the reader's
    // quantization tables and sampling and the library's standard Huffman tables (no second
    // pass to fit tables to the data: the bytes live in memory for a while, not on disk).
    bool write(JpegDecoder& reader, jvirt_barray_ptr* coefficients, size_t expected) {
        given = static_cast<unsigned char*>(std::malloc(expected));
        buffer = given;
        size = given ? static_cast<unsigned long>(expected) : 0;
        info.err = error.install();
        if (setjmp(error.jump))
            return false;
        // The reader's memory gives the coefficients up as they are written.
        if (setjmp(reader.error.jump))
            return false;
        jpeg_create_compress(&info);
        created = true;
        jpeg_mem_dest(&info, &buffer, &size);
        jpeg_copy_critical_parameters(&reader.info, &info);
        info.optimize_coding = FALSE;
        info.arith_code = FALSE;
        jpeg_write_coefficients(&info, coefficients);
        jpeg_finish_compress(&info);
        return true;
    }
};

// Reads every scan of the progressive JPEG the reader has the header of; null on a broken
// stream (data that merely ends early is a warning: what is missing stays zero).
jvirt_barray_ptr* readCoefficients(JpegDecoder& reader) {
    if (setjmp(reader.error.jump))
        return nullptr;
    return jpeg_read_coefficients(&reader.info);
}

} // namespace

JpegStart checkJpegStart(const QByteArray& bytes, int bitsPerPixel) {
    JpegDecoder decoder;
    if (!decoder.readHeader(bytes))
        return JpegStart::Broken;
    if (!decoder.givesGreyOrRgb())
        return JpegStart::Unknown;
    if (jpeg_has_multiple_scans(&decoder.info))
        return decoder.firstScanStarts(bitsPerPixel) ? JpegStart::Decodes : JpegStart::Broken;
    JpegDecoder rows;
    if (!rows.open(bytes, bitsPerPixel, 8))
        return JpegStart::Broken;
    QByteArray row(qsizetype(rows.info.output_width) * rows.info.output_components, '\0');
    int done = 0;
    return rows.read(reinterpret_cast<uchar*>(row.data()), 0, done, 1) && done == 1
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

namespace {

// The JFIF colour equations' coefficients in a fixed point of 16 fraction bits, and a sum of
// their terms rounded back, as the JPEG library reckons them.
int fixedOf(double coefficient) {
    return int(coefficient * 65536.0 + 0.5);
}
int rounded(int fixedSum) {
    return (fixedSum + 32768) >> 16;
}

// A row of blocks of a component's coefficients, as the reader's memory holds them; null should
// the memory fail.
JBLOCKARRAY blocksOf(JpegDecoder& reader, jvirt_barray_ptr coefficients, JDIMENSION row) {
    if (setjmp(reader.error.jump))
        return nullptr;
    return reader.info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&reader.info),
                                               coefficients, row, 1, FALSE);
}

// The picture at 1/8 of its size from the coefficients the reader has read, as the JPEG
// library's own 1/8 decode gives it: a block's mean (its DC coefficient, dequantized) is a
// pixel, and a component subsampled in one direction has its means repeated. Rough where the
// library does more: for a component subsampled both across and down (4:2:0) it shades the
// pixels within the block from more of its coefficients, where here the block's mean stands for
// them all. Null when the samples are other than grey, YCbCr or RGB.
JpegEighth eighthOf(JpegDecoder& reader, jvirt_barray_ptr* coefficients, int bitsPerPixel) {
    jpeg_decompress_struct& info = reader.info;
    const int components = info.num_components;
    const bool grey = components == 1 && info.jpeg_color_space == JCS_GRAYSCALE;
    const bool colour =
        components == 3 && (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
    if ((bitsPerPixel == 8 && !grey) || (bitsPerPixel != 8 && !colour))
        return {};
    JpegEighth eighth;
    for (int c = 0; c < components; ++c) {
        const int across = info.comp_info[c].h_samp_factor, down = info.comp_info[c].v_samp_factor;
        // Sampling the library cannot bring to the picture's (3 of 4) it does not decode at all.
        if (info.max_h_samp_factor % across != 0 || info.max_v_samp_factor % down != 0)
            return {};
        if (info.max_h_samp_factor % (2 * across) == 0 && info.max_v_samp_factor % (2 * down) == 0)
            eighth.rough = true;
    }
    const int width = int((info.image_width + 7) / 8);
    const int height = int((info.image_height + 7) / 8);
    QImage raster = rasterFor(width, height, bitsPerPixel);
    auto planes =
        std::vector<std::vector<uchar>>(size_t(components), std::vector<uchar>(size_t(width)));
    for (int y = 0; y < height; ++y) {
        for (int c = 0; c < components; ++c) {
            // A block of the component covers this many pixels of the picture across and down.
            const jpeg_component_info& component = info.comp_info[c];
            const int across = info.max_h_samp_factor / component.h_samp_factor;
            const int down = info.max_v_samp_factor / component.v_samp_factor;
            const int quant = component.quant_table ? component.quant_table->quantval[0] : 1;
            JBLOCKARRAY blocks =
                blocksOf(reader, coefficients[c],
                         std::min(JDIMENSION(y / down), component.height_in_blocks - 1));
            if (!blocks)
                return {};
            uchar* plane = planes[size_t(c)].data();
            for (int x = 0; x < width; x += across) {
                const JDIMENSION column =
                    std::min(JDIMENSION(x / across), component.width_in_blocks - 1);
                const int mean = (int(blocks[0][column][0]) * quant + 4) >> 3;
                std::fill_n(plane + x, std::min(across, width - x),
                            uchar(std::clamp(mean + 128, 0, 255)));
            }
        }
        uchar* out = raster.scanLine(y);
        if (grey) {
            std::copy(planes[0].begin(), planes[0].end(), out);
            continue;
        }
        for (int x = 0; x < width; ++x, out += 3) {
            const int a = planes[0][size_t(x)], b = planes[1][size_t(x)], c = planes[2][size_t(x)];
            if (info.jpeg_color_space == JCS_RGB) {
                out[0] = uchar(a), out[1] = uchar(b), out[2] = uchar(c);
                continue;
            }
            const int cb = b - 128, cr = c - 128;
            out[0] = uchar(std::clamp(a + rounded(fixedOf(1.40200) * cr), 0, 255));
            out[1] = uchar(
                std::clamp(a + rounded(-fixedOf(0.34414) * cb - fixedOf(0.71414) * cr), 0, 255));
            out[2] = uchar(std::clamp(a + rounded(fixedOf(1.77200) * cb), 0, 255));
        }
    }
    eighth.raster = std::move(raster);
    return eighth;
}

} // namespace

QByteArray sequentialJpeg(const QByteArray& progressive, int bitsPerPixel, JpegEighth* eighth) {
    JpegWriter writer;
    {
        JpegDecoder reader;
        if (!reader.readHeader(progressive) || !reader.givesGreyOrRgb() ||
            !jpeg_has_multiple_scans(&reader.info))
            return {};
        jvirt_barray_ptr* coefficients = readCoefficients(reader);
        if (!coefficients)
            return {};
        // The library's standard tables take a little more room than a progressive file's own.
        const size_t expected = size_t(progressive.size()) + size_t(progressive.size()) / 4 + 65536;
        if (!writer.write(reader, coefficients, expected) || !writer.buffer)
            return {};
        if (eighth)
            *eighth = eighthOf(reader, coefficients, bitsPerPixel);
    } // the coefficients go before the bytes are copied
    return QByteArray(reinterpret_cast<const char*>(writer.buffer), qsizetype(writer.size));
}

void makeSequential(KitImage& image, JpegEighth* eighth) {
    if (!image.pendingJpeg)
        return;
    int width = 0, height = 0;
    bool progressive = false;
    if (!jpegSize(*image.pendingJpeg, width, height, &progressive) || !progressive)
        return;
    QByteArray sequential;
    {
        // The scans are read into coefficients for the whole picture, whatever is wanted of it.
        const PixelClaim claim(qint64(image.fullWidth) * image.fullHeight);
        sequential = sequentialJpeg(*image.pendingJpeg, image.bitsPerPixel, eighth);
    }
    if (!sequential.isEmpty())
        image.pendingJpeg = std::make_shared<const QByteArray>(std::move(sequential));
}

std::unique_ptr<JpegRows> JpegRows::start(std::shared_ptr<const QByteArray> bytes,
                                          int bitsPerPixel) {
    std::unique_ptr<JpegRows> rows(new JpegRows);
    rows->decoder_ = std::make_unique<JpegDecoder>();
    if (!rows->decoder_->open(*bytes, bitsPerPixel, 1))
        return nullptr;
    rows->raster_ = rasterFor(int(rows->decoder_->info.output_width),
                              int(rows->decoder_->info.output_height), bitsPerPixel);
    rows->bytes_ = std::move(bytes);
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
