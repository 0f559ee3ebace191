// The arithmetic of the image window: zoomed display rectangles, selections mapped from the
// paint box to image pixels, the full-screen placement and the names Save As writes to.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

// Nearest integer, halves to the even neighbour.
int RoundHalfEven(double value);

// The display rectangle of a width by height image at the zoom: (0, 0) and the zoomed size.
QSize ZoomedSize(int width, int height, double zoom);

// A rectangle of the paint box (corners in either order) in image pixels, as (left, top,
// right, bottom) with left <= right and top <= bottom. Nothing when the paint box or the
// image has no area, which leaves no scale to map by.
struct ImageArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const ImageArea&) const = default;
};
std::optional<ImageArea> MapSelection(QPoint anchor, QPoint end, QSize paintBox, QSize image);

// Where the full-screen view places a width by height image on the screen: as large as fits,
// centred along the side that does not fill. Nothing for an image without area.
std::optional<QRect> FullSlidePlacement(QSize screen, int width, int height);

// The path Save As writes: the chosen path without the extension of its file name (a dot and
// one to three characters at the end of the name, the name's own first character excepted),
// then "." and the format's extension. Directories of the path are never changed.
QString SaveAsTarget(const QString& chosen, const QString& extension);

// An "Image Type" of a record that may become part of a file name: one to four letters or
// digits.
bool ValidImageType(const QString& imageType);
