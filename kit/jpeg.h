// Inside the kit: JPEGs decoded by the JPEG library itself, straight into the rasters the kit
// keeps (8-bit grey or 24-bit RGB), at a reduced scale or at full size a band of rows at a time,
// so that what a view shows is decoded first and no raster is converted or copied after.
#pragma once

#include <QByteArray>
#include <QImage>
#include <memory>

namespace qvgear {

class MappedFile;
struct JpegDecoder;

// A reduced decode at 1/denom (1, 2, 4 or 8) of the JPEG's bytes; a null image when the JPEG
// library cannot give grey or RGB samples (a CMYK JPEG) or the data is broken beyond its
// warnings. bitsPerPixel is 8 for grey, 24 for colour.
QImage decodeJpegScaled(const QByteArray& bytes, int denom, int bitsPerPixel);

// Whether the JPEG library decodes the JPEG's first rows (its tables and the start of its data):
// what loading checks before it leaves the pixels for later. Unknown for a JPEG whose samples it
// cannot give as grey or RGB (CMYK).
enum class JpegStart { Decodes, Broken, Unknown };
JpegStart checkJpegStart(const QByteArray& bytes, int bitsPerPixel);

// A full-size decode under way: the raster is allocated at once and filled from the top, a band
// of rows at a time. The file's bytes stay readable for as long as the decode lasts.
class JpegRows {
public:
    // Starts the decode; null when the JPEG library cannot give the raster's samples or the
    // header is broken.
    static std::unique_ptr<JpegRows> start(std::shared_ptr<const MappedFile> file,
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
    std::shared_ptr<const MappedFile> file_;
    QImage raster_;
    int done_ = 0;
};

} // namespace qvgear
