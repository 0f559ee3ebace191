/*
 * Maps small section and value codes to names through two fixed tables and reads or writes each
 * pair as decimal text through the platform settings store. A section code picks a group name from
 * kSections; a value code picks a value name and its default from kValues. The two codes are
 * independent, so any value code may be paired with any handled section. handled() gates both
 * reading and writing and keeps the margin sections out.
 */
#include "core/doregist.h"

#include "platform/win/settings.h"

#include <array>

namespace {

// Section codes are indexes into this array (0 is "Main", 14 is "CDInserts"), so inserting or
// reordering an entry renumbers every code after it, including the margin codes in
// isMarginSection.
const std::array<const char*, 15> kSections = {
    "Main",       "Thumb",        "Result",         "Margins Portrait", "Margins Landscape",
    "AlbumFont",  "CaptionFont",  "SingInclude",    "ThmbOptions",      "4PerPgOptions",
    "Margins4pp", "AlbumFont4pp", "CaptionFont4pp", "ThumbPrint",       "CDInserts",
};

// The fallback depends on the value code alone, whatever section it is read under.
struct RegValue {
    const char* name;
    int fallback;
};

// Codes 7 and 25 are the same value "Size" with different defaults.
const std::array<RegValue, 38> kValues = {{
    {"WindowState", 2},
    {"Top", 0},
    {"Left", 0},
    {"Height", 500},
    {"Width", 500},
    {"PageNo", 0},
    {"Colour", 0},
    {"Size", 10},
    {"Bold", 0},
    {"Italic", 0},
    {"Underline", 0},
    {"StrikeOut", 0},
    {"Caption", 1},
    {"Number", 0},
    {"Album Name", 0},
    {"Substitute", 0},
    {"Title Page", 1},
    {"Date Info", 1},
    {"Image Info", 1},
    {"Copyright", 1},
    {"Categories", 1},
    {"Comments", 1},
    {"Metric", 1},
    {"AlwaysPrompt", 0},
    {"Format", 0},
    {"Size", 0},
    {"TitlePage", 0},
    {"PreserveOrig", 0},
    {"AlternateImg", 0},
    {"FrontInsert", 1},
    {"BackInsert", 1},
    {"ImageNumbers", 0},
    {"NumberPerSide", 0},
    {"AlbumName", 1},
    {"MediaLabel", 1},
    {"OuterThumbnails", 1},
    {"InnerThumbnails", 1},
    {"BackThumbnails", 1},
}};

bool isMarginSection(int section) {
    // By index these are "Margins Portrait", "Margins Landscape" and "Margins4pp"; the numbers
    // must follow kSections if it changes.
    return section == 3 || section == 4 || section == 10;
}

// The pairs this unit reads and writes: margins belong to the report settings.
bool handled(int section, int value) {
    // For example, (1, 7) is handled, (3, 7) is not because 3 is a margin section, and (0, 38) is
    // not because 38 is past the last value.
    return section >= 0 && section < int(kSections.size()) && !isMarginSection(section) &&
           value >= 0 && value < int(kValues.size());
}

} // namespace

QString RegSectionName(int section) {
    if (section < 0 || section >= int(kSections.size()))
        return {};
    return QString::fromLatin1(kSections[section]);
}

QString RegValueName(int value) {
    if (value < 0 || value >= int(kValues.size()))
        return {};
    return QString::fromLatin1(kValues[value].name);
}

int RegValueDefault(int value) {
    if (value < 0 || value >= int(kValues.size()))
        return 0;
    return kValues[value].fallback;
}

int ReadRegInt(int section, int value) {
    if (!handled(section, value))
        return 0;
    const QString text = qv::win::readSetting(RegSectionName(section), RegValueName(value));
    bool ok = false;
    // The ok flag lets a stored "0" stay 0, while unparsable text falls back. For value 7 ("Size",
    // default 10), " 12 " reads 12 after trimming, and "12px" or empty text reads 10.
    const int number = text.trimmed().toInt(&ok);
    return ok ? number : RegValueDefault(value);
}

void WriteRegInt(int section, int value, int number) {
    if (!handled(section, value))
        return;
    qv::win::writeSetting(RegSectionName(section), RegValueName(value), QString::number(number));
}
