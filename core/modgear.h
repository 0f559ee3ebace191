#pragma once
// The run-time binding of the imaging kit. Each deliverable has its own copy (the core is
// linked with hidden visibility): its own library handle and its own table of the 112 entry
// points. Users pair one LoadImageGear with one UnloadImageGear around a window or an
// operation and call the kit only through the pointers of namespace gear.
#include "core/imageformats.h"
#include "kit/igear.h"

#include <QString>

inline constexpr int ImageGearProcCount = 112;
// The entry point names, in the order they are bound.
extern const char* const ImageGearProcNames[ImageGearProcCount];
// The bound table: one pointer per name, empty while unloaded or when the kit lacks the name.
extern void* ImageGearProcs[ImageGearProcCount];

// True when the kit is loaded and bound (a missing extension only warns).
bool LoadImageGear();
// Unloads the extensions and frees the kit; nothing when it is not loaded.
void UnloadImageGear();
// The address the loaded kit exports under the name, or null.
void* GetImageGearProc(const char* name);
bool ImageGearLoaded();

// Loads the kit from this file instead of searching the program's directories (tests).
// An empty path restores the search.
void SetImageGearLibraryPath(const QString& path);

// Typed pointers to the entry points the system calls. While the kit is not loaded (or lacks a
// name) each points at a stand-in that changes nothing and reports one error, so that a step
// needing the kit fails as a kit call does.
namespace gear {
#define QVGEAR_POINTER(name, result, params, unbound) extern name##_fn name;
QVGEAR_ENTRY_POINTS(QVGEAR_POINTER)
#undef QVGEAR_POINTER
} // namespace gear
