/*
 * Calls the acquisition library's GetLabels with Qt strings. The labels go in and come back
 * through fixed char buffers whose pointers the library may replace, and fillBuffer fits UTF-8
 * text into those buffers.
 */
#include "main/librarycalls.h"

#include "acquire/vintaro.h"

#include <cstring>

namespace {

constexpr int VolumeLabelBufferSize = 12;
constexpr int MediaLabelBufferSize = 31;

// Copies the text into a zero-terminated buffer, cut on a character boundary.
void fillBuffer(const QString& text, char* buffer, int size) {
    QString cut = text;
    QByteArray bytes = cut.toUtf8();
    // Drops characters from the end until the UTF-8 bytes leave room for the terminator: with size
    // 12, at most 11 bytes remain.
    while (bytes.size() > size - 1) {
        cut.chop(1);
        bytes = cut.toUtf8();
    }
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
}

} // namespace

bool CallGetLabels(QChar driveLetter, QString& volumeLabel, QString& mediaLabel) {
    char volume[VolumeLabelBufferSize];
    char media[MediaLabelBufferSize];
    fillBuffer(volumeLabel, volume, VolumeLabelBufferSize);
    fillBuffer(QString(), media, MediaLabelBufferSize);
    char* volumePointer = volume;
    char* mediaPointer = media;
    const QByteArray drive = QString(driveLetter).toUtf8();
    const bool ok = GetLabels(drive.constData(), &volumePointer, &mediaPointer);
    // Only a successful call with both pointers set changes the labels; otherwise volumeLabel
    // keeps the value passed in.
    if (ok && volumePointer && mediaPointer) {
        volumeLabel = QString::fromUtf8(volumePointer);
        mediaLabel = QString::fromUtf8(mediaPointer);
    }
    return ok;
}
