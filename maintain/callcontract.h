#pragma once
// What every export of the maintenance library shares: the caller's strings copied at entry,
// the caller's buffers filled only with what fits whole, and no exception let out.
#include "platform/ui/messagebox.h"

#include <QString>
#include <exception>

// A caller's zero-terminated string (UTF-8); null gives an empty string.
QString FromCaller(const char* text);

// True when text with its terminating zero fits a buffer of bufferSize bytes as UTF-8.
bool FitsCallerBuffer(const QString& text, int bufferSize);

// Writes text and its terminating zero into the caller's buffer when it fits whole and returns
// true; a text that does not fit leaves the buffer untouched and gives false.
bool CopyToCallerBuffer(const QString& text, char* buffer, int bufferSize);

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
