#pragma once
// The report library's calls. Each runs one modal report dialog on the caller's application
// and returns when it closes; strings are the caller's, zero-terminated, copied at entry.
#include <cstdint>

#define PELLACOR_EXPORT extern "C" __attribute__((visibility("default")))

PELLACOR_EXPORT void UpToFour(const char* AlbumTablePath, const char* PhotoTablePath);
PELLACOR_EXPORT void PrintThumbs(const char* AlbumTablePath, const char* PhotoTablePath);
PELLACOR_EXPORT void PrintDetails(const char* AlbumTablePath, const char* PhotoTablePath);
PELLACOR_EXPORT void CDInserts(const char* AlbumTitle);
PELLACOR_EXPORT void OnlyOne(const char* AlbumTablePath, const char* PhotoTablePath,
                             bool SingleImage, const char* AlbumID, int32_t ImagePosition);
