#pragma once
// The exports of libsaberlin.so, the maintenance library. Each runs one modal dialog on the
// program's application. Strings are zero-terminated and owned by the caller; the library copies
// them at entry. No exception leaves these functions.
#include <cstdint>

#define SABERLIN_EXPORT extern "C" __attribute__((visibility("default")))

// The version 2.0 feature list and the about box.
SABERLIN_EXPORT void ShowV2Info();
SABERLIN_EXPORT void ShowAbout();

// Resets the active drive; true after OK.
SABERLIN_EXPORT bool ResetDrive();
// Switches the drive letter of the image file references of one album.
SABERLIN_EXPORT void SwitchRefLetter(const char* albumId);
// Switches a drive letter throughout the catalogue.
SABERLIN_EXPORT void SwitchLetter();

// Finds a moved album or image file and updates its location; true after OK.
SABERLIN_EXPORT bool ResyncFile(const char* albumId, const char* targetName, const char* albumTitle,
                                int32_t pictureNumber);

// Asks for the export directory. After OK the directory (a drive path) is written into the
// caller's 260-byte buffer *exportDir, the choice into *includeReferences, and the result is
// true; otherwise neither is touched.
SABERLIN_EXPORT bool GetExportDir(char** exportDir, bool* includeReferences);

// The lookup-list editors and the volume and media register: true after Close.
SABERLIN_EXPORT bool EditCopyright(const char* workDir);
SABERLIN_EXPORT bool EditCategory(const char* workDir);
SABERLIN_EXPORT bool EditMediaLabel();

// Saved selection criteria: the picker sets *catalogueNumber to -999 and to the chosen number
// after OK; the save dialog saves the criteria of the work directory. True after OK.
SABERLIN_EXPORT bool GetCatalNum(int32_t* catalogueNumber);
SABERLIN_EXPORT bool ShowSaveCatalogue(const char* workDir);

// Image sets: the picker sets *setNumber to -999 and to the chosen number after OK; the save
// dialog saves the images of the table sourceTablePath. True after OK.
SABERLIN_EXPORT bool GetImgSetNum(int32_t* setNumber);
SABERLIN_EXPORT bool ShowSaveImgSet(const char* sourceTablePath);

// Renames an album and edits its title-page text; true after OK.
SABERLIN_EXPORT bool EditAlbum(const char* albumId);

// Creates a new album. After OK its name (at most 30 characters) is written into the caller's
// 31-byte buffer *albumTitle. True after OK or Cancel (the buffer is untouched after Cancel);
// false when the dialog ended otherwise.
SABERLIN_EXPORT bool AddAlbum(char** albumTitle);
