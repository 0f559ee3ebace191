// A stand-in kit for the binding's tests: it exports only the extension entry points, fails
// the extension named by FAKEGEAR_FAIL and appends every call to the file FAKEGEAR_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void logCall(const char* what, const char* name) {
    if (const char* log = std::getenv("FAKEGEAR_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s %s\n", what, name ? name : "");
            std::fclose(f);
        }
    }
}

int result(const char* name) {
    const char* failing = std::getenv("FAKEGEAR_FAIL");
    return failing && name && std::strcmp(failing, name) == 0 ? 1 : 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int IG_ext_load(const char* name) {
    logCall("load", name);
    return result(name);
}

extern "C" __attribute__((visibility("default"))) int IG_ext_unload(const char* name) {
    logCall("unload", name);
    return 0;
}
