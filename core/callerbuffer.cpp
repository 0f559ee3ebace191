/*
 * Copies text into a caller's char buffer as UTF-8 with its terminating zero, only when every byte
 * fits.
 */
#include "core/callerbuffer.h"

#include <QByteArray>
#include <cstring>

bool FitsCallerBuffer(const QString& text, int bufferSize) {
    // Strict less-than leaves room for the zero: "ABC" needs a buffer of 4.
    return bufferSize > 0 && text.toUtf8().size() < bufferSize;
}

bool CopyToCallerBuffer(const QString& text, char* buffer, int bufferSize) {
    if (buffer == nullptr || !FitsCallerBuffer(text, bufferSize))
        return false;
    const QByteArray bytes = text.toUtf8();
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
    return true;
}
