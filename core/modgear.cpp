/*
 * Finds the imaging kit's shared library, opens it with dlopen and binds its entry points twice:
 * by index into the untyped ImageGearProcs table, and by name into the typed pointers of namespace
 * gear. Until a load succeeds, and again after an unload or a failed load, each typed pointer
 * points at an Unbound function that ignores its arguments and returns that entry's failure value.
 * libraryHandle alone tells loaded from unloaded. SetImageGearLibraryPath only changes where the
 * next load looks.
 */
#include "core/modgear.h"

#include "platform/ui/messagebox.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <dlfcn.h>

// Entry i names the symbol that LoadImageGear stores at ImageGearProcs[i]; a name the library does
// not export leaves a null in that slot.
const char* const ImageGearProcNames[ImageGearProcCount] = {
    "IG_load_file",
    "IG_load_mem",
    "IG_load_FD",
    "IG_device_rect_get",
    "IG_device_rect_set",
    "IG_DIB_column_get",
    "IG_DIB_column_set",
    "IG_DIB_line_get",
    "IG_DIB_line_set",
    "IG_DIB_pixel_set",
    "IG_DIB_pixel_get",
    "IG_DIB_raster_get",
    "IG_DIB_raster_set",
    "IG_display_image",
    "IG_display_aspect_ratio_set",
    "IG_display_adjust_aspect",
    "IG_display_centered_set",
    "IG_display_contrast_set",
    "IG_display_DDB",
    "IG_display_dither_mode_set",
    "IG_display_fit_method",
    "IG_display_handle_palette",
    "IG_display_handle_resize",
    "IG_display_LUT_get",
    "IG_display_LUT_set",
    "IG_display_palette_create",
    "IG_display_scroll_image",
    "IG_display_zoom_rect_set",
    "IG_display_zoom_set",
    "IG_display_stretch_set",
    "IG_error_check",
    "IG_error_clear",
    "IG_error_get",
    "IG_FX_emboss",
    "IG_FX_posterize",
    "IG_GUI_magnify_track_mouse",
    "IG_GUI_magnify_window_create",
    "IG_GUI_select_track_mouse",
    "IG_image_control_get",
    "IG_image_control_set",
    "IG_image_create_DDB",
    "IG_image_create_DIB",
    "IG_image_delete",
    "IG_image_DIB_bitmap_pntr_get",
    "IG_image_DIB_palette_pntr_get",
    "IG_image_export_DIB",
    "IG_image_DIB_pntr_get",
    "IG_image_dimensions_get",
    "IG_image_compression_type_get",
    "IG_image_import_DDB",
    "IG_image_is_valid",
    "IG_image_rect_get",
    "IG_image_duplicate",
    "IG_info_get",
    "IG_page_count_get",
    "IG_info_get_FD",
    "IG_page_count_get_FD",
    "IG_info_get_mem",
    "IG_page_count_get_mem",
    "IG_tile_count_get",
    "IG_tile_count_get_FD",
    "IG_tile_count_get_mem",
    "IG_IP_contrast_adjust",
    "IG_IP_contrast_equalize",
    "IG_IP_contrast_invert",
    "IG_IP_convert_to_gray",
    "IG_IP_edge_map",
    "IG_IP_flip",
    "IG_IP_convert_runs_to_dib",
    "IG_IP_histo_clear",
    "IG_IP_histo_tabulate",
    "IG_IP_resize",
    "IG_IP_crop",
    "IG_IP_rotate_multiple_90",
    "IG_IP_sharpen",
    "IG_IP_smooth",
    "IG_IP_draw_frame",
    "IG_IP_arithmetic",
    "IG_IP_convolve_matrix",
    "IG_IP_thumbnail_create",
    "IG_IP_color_reduce_popularity",
    "IG_IP_color_reduce_median_cut",
    "IG_IP_color_reduce_to_bitonal",
    "IG_IP_color_reduce_octree",
    "IG_IP_color_promote",
    "IG_palette_entry_set",
    "IG_palette_set",
    "IG_save_file",
    "IG_save_file_size_calc",
    "IG_save_mem",
    "IG_clipboard_copy",
    "IG_clipboard_cut",
    "IG_clipboard_paste",
    "IG_clipboard_paste_available",
    "IG_clipboard_dimensions",
    "IG_clipboard_paste_merge",
    "IG_clipboard_paste_op_get",
    "IG_clipboard_paste_op_set",
    "IG_status_bar_CB_register",
    "IG_print_image",
    "IG_print_page",
    "IG_print_document",
    "IG_display_desktop_pattern_get",
    "IG_display_desktop_pattern_set",
    "IG_scan_source_select",
    "IG_scan_acquire",
    "IG_scan_pages",
    "IG_scan_capabilities_set",
    "IG_scan_driver_info_get",
    "IG_scan_processTWmessage",
    "IG_ext_load",
    "IG_ext_unload",
};

void* ImageGearProcs[ImageGearProcCount] = {};

namespace {

// A stand-in with the entry point's own signature that reports one failure.
template <typename F, auto Result> struct Unbound;
// Splits a function pointer type into its return and parameter types, so call has the entry
// point's exact signature and its address converts to name##_fn without a cast; it returns Result
// converted to R and does nothing else.
template <typename R, typename... A, auto Result> struct Unbound<R (*)(A...), Result> {
    static R call(A...) { return R(Result); }
};

// Non-null only between a successful LoadImageGear and the next unload or failed load.
void* libraryHandle = nullptr;
QString libraryOverride;

constexpr const char* LibraryName = "libqvgear.so";

// Directory of the module this code was linked into: the program, or the library that
// loads the kit.
QString moduleDirectory() {
    // dladdr on the address of this very function names the file it was mapped from; when dladdr
    // fails or gives no name the result is empty and addDir skips it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&moduleDirectory), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return QString();
}

// Where the kit is looked for: the program's own directories first, then the loader's search.
QStringList libraryCandidates() {
    // An override is tried alone, with no fallback to the search, so a wrong path fails instead of
    // finding a library elsewhere.
    if (!libraryOverride.isEmpty())
        return {libraryOverride};
    QStringList candidates;
    // Adds dir/libqvgear.so only when the directory is known, the file exists and the path is not
    // listed yet; with the module and the program in the same directory, the second call adds
    // nothing.
    auto addDir = [&](const QString& dir) {
        if (dir.isEmpty())
            return;
        const QString path = dir + QLatin1Char('/') + QLatin1String(LibraryName);
        if (!candidates.contains(path) && QFileInfo::exists(path))
            candidates << path;
    };
    addDir(moduleDirectory());
    // The program's file read through the /proc link, cut to its directory: /opt/qv/bin/qv gives
    // /opt/qv/bin.
    addDir(QFileInfo(QStringLiteral("/proc/self/exe"))
               .symLinkTarget()
               .section(QLatin1Char('/'), 0, -2));
    addDir(qEnvironmentVariable("QV_PROGRAM_DIR"));
    // A bare name with no slash leaves dlopen to the loader's search path, so it is always the
    // last candidate.
    candidates << QLatin1String(LibraryName);
    return candidates;
}

void* openLibrary() {
    for (const QString& path : libraryCandidates()) {
        // RTLD_NOW resolves all the library's undefined symbols at once, so a missing dependency
        // fails here and the next candidate is tried; RTLD_LOCAL keeps its symbols out of the
        // global namespace.
        if (void* handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    return nullptr;
}

void bindTyped() {
// A name the library does not export binds its pointer to the Unbound call with that entry's
// failure value.
#define QVGEAR_BIND(name, result, params, unbound)                                                 \
    if (void* p = GetImageGearProc(#name))                                                         \
        gear::name = reinterpret_cast<name##_fn>(p);                                               \
    else                                                                                           \
        gear::name = &Unbound<name##_fn, unbound>::call;
    QVGEAR_ENTRY_POINTS(QVGEAR_BIND)
#undef QVGEAR_BIND
}

void clearBinding() {
    // Resets both bindings together, the table to null and each typed pointer to its fallback, so
    // no pointer into a closed library survives.
    for (auto& p : ImageGearProcs)
        p = nullptr;
#define QVGEAR_RESET(name, result, params, unbound) gear::name = &Unbound<name##_fn, unbound>::call;
    QVGEAR_ENTRY_POINTS(QVGEAR_RESET)
#undef QVGEAR_RESET
}

} // namespace

namespace gear {
// Each pointer starts at its fallback, so a call before the first load fails like a kit call
// instead of jumping through null.
#define QVGEAR_DEFINE(name, result, params, unbound)                                               \
    name##_fn name = &Unbound<name##_fn, unbound>::call;
QVGEAR_ENTRY_POINTS(QVGEAR_DEFINE)
#undef QVGEAR_DEFINE
} // namespace gear

void SetImageGearLibraryPath(const QString& path) {
    libraryOverride = path;
}

bool ImageGearLoaded() {
    return libraryHandle != nullptr;
}

void* GetImageGearProc(const char* name) {
    if (!libraryHandle || !name)
        return nullptr;
    char symbol[64];
    // qstrncpy always terminates the copy, so a longer name would be looked up cut to 63
    // characters.
    qstrncpy(symbol, name, sizeof symbol); // entry point names have at most 63 characters
    return dlsym(libraryHandle, symbol);
}

bool LoadImageGear() {
    // Every load binds afresh; a handle still held from an unpaired load is let go first.
    if (libraryHandle)
        dlclose(libraryHandle);
    libraryHandle = openLibrary();
    if (!libraryHandle) {
        // After the dlclose above, the old pointers would otherwise still point into the closed
        // library.
        clearBinding();
        qv::ui::showError(QStringLiteral("Cannot load the ImageGear library."), true);
        return false;
    }
    try {
        for (int i = 0; i < ImageGearProcCount; ++i)
            ImageGearProcs[i] = GetImageGearProc(ImageGearProcNames[i]);
        bindTyped();
    } catch (...) {
        dlclose(libraryHandle);
        libraryHandle = nullptr;
        clearBinding();
        qv::ui::showError(QStringLiteral("Cannot load ImageGear functions."), true);
        return false;
    }
    // Any nonzero result counts as failure here; it only warns, and the load still returns true.
    if (gear::IG_ext_load(IG_EXTENSION_FLASHPIX) != 0)
        qv::ui::showWarning(QStringLiteral("Cannot load FlashPix capabilities."), true);
    if (gear::IG_ext_load(IG_EXTENSION_LZW) != 0)
        qv::ui::showWarning(QStringLiteral("Cannot load LZW capabilities."), true);
    return true;
}

void UnloadImageGear() {
    if (!libraryHandle)
        return;
    // The extensions are unloaded while the library is still mapped, since these calls go through
    // pointers into it.
    gear::IG_ext_unload(IG_EXTENSION_FLASHPIX);
    gear::IG_ext_unload(IG_EXTENSION_LZW);
    dlclose(libraryHandle);
    libraryHandle = nullptr;
    clearBinding();
}
