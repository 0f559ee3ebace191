// DoRegist: integer settings by section and value code, with their defaults.
#include "core/doregist.h"
#include "platform/win/settings.h"
#include "support/drivesandbox.h"

#include <gtest/gtest.h>

using qv::win::readSetting;
using qv::win::writeSetting;

namespace {

// Each test gets a fresh sandbox. The first test relies on the settings store holding nothing when
// it starts.
class DoRegistTest : public ::testing::Test {
protected:
    qv::test::DriveSandbox box;
};

// Defaults are chosen per section and value pair. For example, 0/3 is Main\Height with default
// 500, the value the last test falls back to.
TEST_F(DoRegistTest, EmptyStoreGivesEachValuesDefault) {
    struct Case {
        int section, value, expected;
    } cases[] = {
        {0, 0, 2},   {0, 1, 0},   {0, 2, 0},   {0, 3, 500}, {0, 4, 500}, {0, 22, 1},
        {0, 23, 0},  {1, 5, 0},   {2, 5, 0},   {5, 6, 0},   {5, 7, 10},  {11, 8, 0},
        {7, 12, 1},  {7, 13, 0},  {7, 14, 0},  {7, 15, 0},  {8, 16, 1},  {8, 17, 1},
        {8, 18, 1},  {8, 19, 1},  {8, 20, 1},  {8, 21, 1},  {13, 24, 0}, {13, 25, 0},
        {13, 26, 0}, {14, 29, 1}, {14, 30, 1}, {14, 31, 0}, {14, 32, 0}, {14, 33, 1},
        {14, 34, 1}, {14, 35, 1}, {14, 36, 1}, {14, 37, 1}, {9, 27, 0},  {9, 28, 0},
    };
    const QStringList before = qv::win::openSettings()->allKeys();
    for (const Case& c : cases)
        EXPECT_EQ(ReadRegInt(c.section, c.value), c.expected) << c.section << "/" << c.value;
    // Equal key lists before and after show that a default is returned without being stored.
    EXPECT_EQ(qv::win::openSettings()->allKeys(), before); // reading wrote nothing
}

// Existing installations rely on the section and value names and the decimal text.
TEST_F(DoRegistTest, WritesDecimalTextUnderTheSectionAndValueNames) {
    // Each write is checked twice: as the raw text stored, where 2/5 with -3 gives "-3" under
    // Result\PageNo, and as the number read back.
    struct Case {
        int section, value, number;
        const char* sectionName;
        const char* valueName;
    } cases[] = {
        {0, 0, 1, "Main", "WindowState"},
        {0, 23, 1, "Main", "AlwaysPrompt"},
        {1, 5, 7, "Thumb", "PageNo"},
        {2, 5, -3, "Result", "PageNo"},
        {5, 7, 12, "AlbumFont", "Size"},
        {12, 11, 1, "CaptionFont4pp", "StrikeOut"},
        {7, 14, 1, "SingInclude", "Album Name"},
        {9, 15, 1, "4PerPgOptions", "Substitute"},
        {8, 16, 0, "ThmbOptions", "Title Page"},
        {13, 25, 3, "ThumbPrint", "Size"},
        {13, 26, 1, "ThumbPrint", "TitlePage"},
        {14, 33, 0, "CDInserts", "AlbumName"},
        {14, 37, 0, "CDInserts", "BackThumbnails"},
    };
    for (const Case& c : cases) {
        WriteRegInt(c.section, c.value, c.number);
        EXPECT_EQ(readSetting(c.sectionName, c.valueName), QString::number(c.number))
            << c.sectionName << "\\" << c.valueName;
        EXPECT_EQ(ReadRegInt(c.section, c.value), c.number);
    }
}

// Codes 7 and 25 both store under the value name Size. The section picks the stored entry and the
// value code picks the default, so unstored 13/7 reads 10 and 13/25 reads 0.
TEST_F(DoRegistTest, SizeCodesShareOneValueNameButNotTheirDefaults) {
    EXPECT_EQ(ReadRegInt(13, 25), 0);
    EXPECT_EQ(ReadRegInt(5, 7), 10);
    WriteRegInt(5, 7, 14);
    EXPECT_EQ(ReadRegInt(5, 25), 14); // the same value "Size" of section AlbumFont
    EXPECT_EQ(ReadRegInt(13, 25), 0);
    EXPECT_EQ(ReadRegInt(13, 7), 10);
}

// For sections 3, 4, 10 and 15, value 38 and negative codes, a write stores nothing and a read
// gives 0, even where keys exist under the Margins sections.
TEST_F(DoRegistTest, MarginSectionsAndUnknownCodesAreLeftAlone) {
    writeSetting("Margins Portrait", "Top", "5");
    writeSetting("Margins4pp", "Left", "7");
    const QStringList before = qv::win::openSettings()->allKeys();
    struct Case {
        int section, value;
    } cases[] = {{3, 1}, {4, 1}, {10, 2}, {15, 0}, {0, 38}, {-1, 0}, {0, -1}};
    for (const Case& c : cases) {
        WriteRegInt(c.section, c.value, 5);
        EXPECT_EQ(ReadRegInt(c.section, c.value), 0) << c.section << "/" << c.value;
    }
    EXPECT_EQ(qv::win::openSettings()->allKeys(), before);
}

// Only whole decimal text counts, with surrounding spaces allowed. " 640 " reads 640 and "-20"
// reads -20, while "12x", "1.5" and the empty text fall back to Main\Height's default of 500.
TEST_F(DoRegistTest, TextThatIsNotANumberReadsAsTheDefault) {
    struct Case {
        const char* stored;
        int expected;
    } cases[] = {{"abc", 500},   {"", 500},    {"12x", 500}, {"1.5", 500},
                 {" 640 ", 640}, {"-20", -20}, {"0", 0}};
    for (const Case& c : cases) {
        writeSetting("Main", "Height", c.stored);
        EXPECT_EQ(ReadRegInt(0, 3), c.expected) << '"' << c.stored << '"';
    }
}

} // namespace
