// Fixture images for the kit's tests: rasters of each depth written as files, and a guard that
// clears the kit's error list around each test.
#pragma once

#define QVGEAR_DECLARE_FUNCTIONS
#include "kit/igear.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kittest {

enum class Depth { Bits1, Bits4, Bits8, Gray8, Bits24 };
int bitsOf(Depth d);
const char* nameOf(Depth d);

// A raster of the given depth: distinct colours (all 16 or 256 palette entries used) so that
// the depth survives a round trip.
QImage makeRaster(Depth depth, int width = 40, int height = 24);

// Loads a raster into the kit by writing it as an uncompressed bitmap first.
HIGEAR loadRaster(const QTemporaryDir& dir, const QImage& raster,
                  const QString& name = "fixture.bmp");
HIGEAR loadFixture(const QTemporaryDir& dir, Depth depth, int width = 40, int height = 24);

// The image's pixels as the kit holds them (written out as an uncompressed bitmap).
QImage rasterOf(const QTemporaryDir& dir, HIGEAR image);
AT_INT bitsOf(HIGEAR image);
QSize sizeOf(HIGEAR image);

// The code of the first error on the kit's list (0 when empty).
AT_INT firstErrorCode();

QByteArray pathOf(const QTemporaryDir& dir, const QString& name);

// Runs an outside tool; whether it ran and exited with 0, and its standard error (where compare
// writes its metric).
bool runTool(const QString& program, const QStringList& arguments, QString* errors = nullptr);
// Runs an outside tool; its standard output (empty when it failed or printed nothing).
QByteArray outsideTool(const QString& program, const QStringList& arguments);
// compare's colour RMSE of two pictures on a scale of 0 to 1, each brought to sRGB, laid on white
// and blurred by one pixel first.
double blurredRmse(const QString& a, const QString& b);

// compare's colour RMSE of two pictures on a scale of 0 to 1, as they stand.
double rmse(const QString& a, const QString& b);

// ---------------------------------------------------------------------------------------------
// Large JPEGs

// A JPEG with fine detail everywhere, so that a wrong or missing row shows.
QString detailedJpeg(const QString& path, int width, int height);
// The same picture with its scans made progressive by jpegtran (the same coefficients: the
// same pixels); extra arguments of jpegtran (-grayscale) go before the file.
QString progressiveJpeg(const QString& jpeg, const QString& path, const QStringList& extra = {});
// djpeg's decode of the file at 1/denom, and the size it has.
QImage djpegPixels(const QString& jpeg, const QString& ppm, int denom = 1);
// The file loaded, its display rectangle set.
HIGEAR loadInto(const QString& file, const AT_RECT& rect);
// What the kit draws of the image into a view of the given size whose top left shows the
// image's point (x, y) of its display rectangle.
QImage drawnView(HIGEAR image, QSize size, QPoint at = QPoint(0, 0));
// The bytes of a file, and a file of bytes.
QByteArray fileBytes(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

class KitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QTemporaryDir dir;
    int liveAtStart = 0;
};

} // namespace kittest
