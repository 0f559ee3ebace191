#pragma once
// What every export of the maintenance library shares: the caller's strings copied at entry,
// the caller's buffers filled only with what fits whole, and no exception let out.
#include "core/callerbuffer.h"
#include "platform/ui/messagebox.h"

#include <QString>
#include <exception>

// A caller's zero-terminated string (UTF-8); null gives an empty string.
QString FromCaller(const char* text);

// Runs an export's body; an exception that reaches here is shown and gives the fallback.
template <typename Result, typename Body> Result GuardedExport(Result fallback, Body body) {
    try {
        return body();
    } catch (const std::exception& e) {
        try {
            qv::ui::showError(QString::fromUtf8(e.what()));
        } catch (...) {
        }
    } catch (...) {
    }
    return fallback;
}

template <typename Body> void GuardedExport(Body body) {
    try {
        body();
    } catch (const std::exception& e) {
        try {
            qv::ui::showError(QString::fromUtf8(e.what()));
        } catch (...) {
        }
    } catch (...) {
    }
}
