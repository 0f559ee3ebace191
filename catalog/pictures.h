#pragma once
// The pictures the installer draws itself: the sample album's photographs, the placeholder
// images, and the thumbnails made of them.

#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

struct SamplePicture {
    QString fileName; // under IMAGES\ in the program directory
    QString caption;
    QString comments;
    QDate dateTaken;
    QSize size;
};

// The sample album's pictures, in album order.
const QList<SamplePicture>& SamplePictures();

// Draws one sample picture at its size (24 bits per pixel).
QImage DrawSamplePicture(const SamplePicture& picture);

// The size of a thumbnail of an image: the longer side 128, the other in proportion, rounded
// to the nearest pixel with halves going to the even neighbour (and never below 1).
QSize ThumbnailSizeFor(const QSize& imageSize);

// A thumbnail bitmap file of an image: scaled into the 128 by 128 box, reduced to 256 colours
// when the image has more, as the bytes of a Windows bitmap file (no blob header).
QByteArray ThumbnailBitmapFile(const QImage& image);

// The bytes of a Windows bitmap file of an image as it is.
QByteArray BitmapFileBytes(const QImage& image);

// The placeholder shown when a file cannot be decoded (NOIMG.QVX) and the thumbnail of a
// referenced image without one of its own (REFERENC.QVX).
QImage DrawNoImagePlaceholder();
QImage DrawReferencePlaceholder();
