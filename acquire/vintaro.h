#pragma once
// The exports of libvintaro.so, the acquisition library. Strings are zero-terminated and owned
// by the caller; the library copies them at entry. No exception leaves these functions.
#include <cstdint>

#define VINTARO_EXPORT extern "C" __attribute__((visibility("default")))

// Asks for the volume and media labels of the drive that drivePath begins with. After OK the
// labels are written into the caller's 12-byte and 31-byte buffers and the result is true;
// after Cancel both of the caller's pointers are set to null and the result is false.
VINTARO_EXPORT bool GetLabels(const char* drivePath, char** volumeLabelBuffer,
                              char** mediaLabelBuffer);

// Stores the clipboard image as a new image of the album (newImages) or in place of the image
// pictureNumber. True when an image was stored.
VINTARO_EXPORT bool AddClipboard(const char* albumId, bool newImages, int32_t pictureNumber,
                                 const char* programDir, const char* workDir);

// The scan and file dialogs: true when the dialog ended with OK or Cancel.
VINTARO_EXPORT bool AddScanImage(const char* albumId, bool newImages, int32_t pictureNumber,
                                 const char* programDir, const char* workDir);
VINTARO_EXPORT bool AddFileImage(const char* albumId, bool newImages, int32_t pictureNumber,
                                 const char* programDir, const char* workDir);
