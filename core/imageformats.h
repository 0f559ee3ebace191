#pragma once
// The 44 file formats in which the catalogue saves images through the imaging kit, in the order
// of every save dialog's file-type list (a dialog's 1-based filter index selects the row), and
// the names of the kit's compression codes as the image records store them.
#include <QString>
#include <QStringList>
#include <array>

struct TImageFormat {
    const char* Description; // the entry's text in a save dialog's file-type list
    const char* Extension;   // without the dot, lower case
    int FileType;            // the kit's file type code
    int Compression;         // the kit's compression code
    int SaveFormat;          // the save-format code passed to IG_save_file
};

inline constexpr int ImageFormatCount = 44;
extern const std::array<TImageFormat, ImageFormatCount> ImageFormats;

// The row a save dialog's 1-based filter index selects; null outside 1 .. 44.
const TImageFormat* ImageFormatRow(int filterIndex);

// "NONE", "JPEG", ...; "UNKNOWN" for any code without a name.
QString CompressionName(int code);
// The save format of the first row with both codes, else of the last row of the file type,
// else 0.
int SaveFormatFor(int fileType, int compression);
// The extension found by the same scan; unchanged when no row has the file type.
void ExtensionFor(int fileType, int compression, QString& extension);
// The file-type list of a save dialog: "Description|*.ext|" for every row in order.
QString BuildImageFilter();
// Clears the list and fills it with every upper-cased extension once, in alphabetical order.
void ListImageExtensions(QStringList& list);
// The text that refuses a save into a row of the table that no codec here writes (the kit's
// error IGE_FORMAT_HAS_NO_WRITER); the README lists those rows.
QString FormatWithoutWriterText();
