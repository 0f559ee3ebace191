// Inside the kit: JPEGs decoded by the JPEG library itself, straight into the rasters the kit
// keeps (8-bit grey or 24-bit RGB), at a reduced scale or at full size a band of rows at a time,
// so that what a view shows is decoded first and no raster is converted or copied after.
#pragma once

#include <QByteArray>
#include <QImage>
#include <memory>

namespace qvgear {

struct JpegDecoder;
struct KitImage;

// A reduced decode at 1/denom (1, 2, 4 or 8) of the JPEG's bytes; a null image when the JPEG
// library cannot give grey or RGB samples (a CMYK JPEG) or the data is broken beyond its
// warnings. bitsPerPixel is 8 for grey, 24 for colour.
QImage decodeJpegScaled(const QByteArray& bytes, int denom, int bitsPerPixel);

// Whether the JPEG library takes the JPEG's tables and the start of its data: what loading
// checks before it leaves the pixels for later. For a sequential JPEG that is its first rows;
// for a progressive one, whose first rows come only after all its scans, the tables of its first
// scan and that scan's first rows of coefficients. Unknown for a JPEG whose samples the library
// cannot give as grey or RGB (CMYK).
enum class JpegStart { Decodes, Broken, Unknown };
JpegStart checkJpegStart(const QByteArray& bytes, int bitsPerPixel);

// The picture at 1/8 of its size that a progressive JPEG's reading gives along the way: the
// JPEG library's own 1/8 decode, or, for 4:2:0, a rough one (the colour of each block of 16 by 16
// pixels is its mean, where the library's decode shades it within the block): a thumbnail's
// picture, not a view's.
struct JpegEighth {
    QImage raster;
    bool rough = false;
};

// A progressive JPEG's scans, read once, written again as one sequential scan of the same
// coefficients (in memory, with the JPEG library's standard tables): what decodes from it is,
// pixel for pixel, what decodes from the progressive JPEG, but a decode at any scale or a band of
// rows at a time reads the whole picture's scans no more. Empty when the bytes are not a
// progressive JPEG of grey or colour samples, or cannot be read as one. With eighth, also the
// picture at 1/8 of its size (8-bit grey or 24-bit RGB as bitsPerPixel says) from the same
// reading.
QByteArray sequentialJpeg(const QByteArray& progressive, int bitsPerPixel,
                          JpegEighth* eighth = nullptr);

// A pending JPEG whose scans are progressive takes the sequential form of its bytes, so that its
// thumbnail, its views and its full decode share one reading of the scans; eighth, when given,
// receives the 1/8 picture of that reading (null when the bytes are not progressive). Bytes
// that cannot be rewritten stay as they are (their decodes then read every scan, as before).
void makeSequential(KitImage& image, JpegEighth* eighth = nullptr);

// A full-size decode under way: the raster is allocated at once and filled from the top, a band
// of rows at a time. The bytes stay with the decode for as long as it lasts.
class JpegRows {
public:
    // Starts the decode; null when the JPEG library cannot give the raster's samples or the
    // header is broken.
    static std::unique_ptr<JpegRows> start(std::shared_ptr<const QByteArray> bytes,
                                           int bitsPerPixel);
    ~JpegRows();
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;

    // Decodes rows until at least the given number are done (all, when past the end); false
    // when the data fails beyond what a warning covers.
    bool decodeUpTo(int rows);
    int rowsDone() const { return done_; }
    bool finished() const { return done_ >= raster_.height(); }
    const QImage& raster() const { return raster_; }
    QImage takeRaster() { return std::move(raster_); }

private:
    JpegRows();
    std::unique_ptr<JpegDecoder> decoder_;
    std::shared_ptr<const QByteArray> bytes_;
    QImage raster_;
    int done_ = 0;
};

} // namespace qvgear
