/*
 * Tests the helpers at the boundary with outside callers. CopyToCallerBuffer copies text into a
 * caller's byte buffer either whole or not at all. FromCaller reads a caller's string, and
 * exportBarrier turns a thrown exception into a shown message and a fallback result.
 */
#include "maintain/callcontract.h"
#include "maintain/saberlin.h"

#include "platform/ui/scriptedui.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct BufferCase {
    const char* name;
    QString text;
    int bufferSize;
    bool fits;
};

class CallerBuffer : public ::testing::TestWithParam<BufferCase> {};

TEST_P(CallerBuffer, WritesWholeTextOrLeavesBufferUntouched) {
    const BufferCase& c = GetParam();
    // Filled with '#' so that any write, even a partial one on a refusal, shows up.
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(CopyToCallerBuffer(c.text, buffer, c.bufferSize), c.fits);
    if (c.fits) {
        // The buffer is read as UTF-8 up to its zero byte, so a fit means both the text and its
        // terminator were written.
        EXPECT_EQ(QString::fromUtf8(buffer), c.text);
    } else {
        for (char ch : buffer)
            ASSERT_EQ(ch, '#');
    }
}

// The UTF-8 bytes plus one for the zero must fit. Ten letters fit in eleven bytes, eleven letters
// do not, and an empty text needs one byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, CallerBuffer,
    ::testing::Values(BufferCase{"Empty", QString(), 1, true},
                      BufferCase{"ExactFit", QStringLiteral("ABCDEFGHIJ"), 11, true},
                      BufferCase{"OneByteShort", QStringLiteral("ABCDEFGHIJK"), 11, false},
                      // Two characters of two bytes each need five bytes with the zero.
                      BufferCase{"MultiByteFits", QStringLiteral("\u00e9\u00e9"), 5, true},
                      BufferCase{"MultiByteWouldSplit", QStringLiteral("\u00e9\u00e9"), 4, false},
                      BufferCase{"NoRoomForZero", QStringLiteral("A"), 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallerStrings, NullIsEmptyAndUtf8IsKept) {
    EXPECT_TRUE(FromCaller(nullptr).isEmpty());
    EXPECT_EQ(FromCaller("D:\\F\xc3\xb6TOS\\"), QStringLiteral("D:\\F\u00f6TOS\\"));
}

TEST(GuardedExports, ExceptionIsShownAndGivesFallback) {
    qv::ui::ScriptedUi ui;
    const bool result = qv::ui::exportBarrier(
        false, []() -> bool { throw std::runtime_error("table is damaged"); });
    EXPECT_FALSE(result);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("table is damaged")});
    // A thrown int adds no text, so the count stays at one.
    qv::ui::exportBarrier([] { throw 42; });
    EXPECT_EQ(ui.texts().size(), 1);
}

} // namespace
