// The caller's buffers of the libraries: a text goes in whole with its zero, or not at all.
#include "core/callerbuffer.h"

#include <QByteArray>
#include <cstring>
#include <gtest/gtest.h>

// Expected result: the UTF-8 bytes plus the zero must fit in size, so 11 letters fit in 12 but 12
// need 13, five Ä take 10 + 1, "ABCDEFGHIJÄ" needs 10 + 2 + 1 = 13, and A, the four-byte emoji and
// B need 7 of 6.
TEST(CallerBuffer, TakesTheWholeTextOrNothing) {
    struct Case {
        QString text;
        int size;
        bool fits;
    } cases[] = {
        {"PHOTOS1", 12, true},
        {"ABCDEFGHIJK", 12, true},
        {"ABCDEFGHIJKL", 12, false},
        {"", 12, true},
        {QString::fromUtf8("ÄÄÄÄÄ"), 12, true},
        {QString::fromUtf8("ÄÄÄÄÄÄ"), 12, false}, // 12 bytes would leave no zero
        {QString::fromUtf8("ABCDEFGHIJÄ"), 12, false},
        {QString::fromUtf8("Holiday 1998 CD"), 31, true},
        {QString(30, QChar(0x00C4)), 31, false}, // 30 characters, 60 bytes
        {QString::fromUtf8("A\U0001F600B"), 6, false},
    };
    for (const Case& c : cases) {
        char buffer[70];
        // Every byte starts as 'x' and the last one ends the array, so any stray write shows and
        // the whole array still reads as one C string.
        std::memset(buffer, 'x', sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        EXPECT_EQ(FitsCallerBuffer(c.text, c.size), c.fits) << c.text.toStdString();
        EXPECT_EQ(CopyToCallerBuffer(c.text, buffer, c.size), c.fits) << c.text.toStdString();
        // On failure all 69 bytes must still be 'x', so not even a leading zero may be written.
        if (c.fits)
            EXPECT_EQ(QString::fromUtf8(buffer), c.text);
        else
            EXPECT_EQ(QByteArray(buffer), QByteArray(sizeof buffer - 1, 'x')) << "buffer touched";
        // Index size is the first byte past the caller's space; it must stay 'x' even when a text
        // fills the space exactly.
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer";
    }
}
