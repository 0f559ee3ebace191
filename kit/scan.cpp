// Scanning: not available in this kit yet; the entry points exist and fail with a kit error.
#include "kit/kitcore.h"

using namespace qvgear;

extern "C" {

AT_ERRCOUNT IG_scan_source_select(void*) {
    return fail(IGE_NOT_AVAILABLE,
                QStringLiteral("IG_scan_source_select: scanning is not available"));
}

AT_ERRCOUNT IG_scan_pages(void*, const char*, AT_MODE, AT_INT) {
    return fail(IGE_NOT_AVAILABLE, QStringLiteral("IG_scan_pages: scanning is not available"));
}

// False ends the caller's wait for the scan.
AT_BOOL IG_scan_processTWmessage(void*, void*) {
    return 0;
}

} // extern "C"
