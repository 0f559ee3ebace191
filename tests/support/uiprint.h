/*
 * Lets GoogleTest print a recorded message box as its kind, button mask in hex, beep mark and
 * quoted text, and a result as its name.
 */
#pragma once
// Readable GoogleTest output for recorded message boxes.
#include "platform/ui/messagebox.h"
#include "support/qtprint.h"

namespace qv::ui {
inline void PrintTo(const MessageRequest& m, std::ostream* os) {
    // Indexed by the kind's integer value, so these names must keep the enum's order.
    static const char* const kinds[] = {"Error", "Warning", "Information", "Confirmation"};
    *os << kinds[int(m.kind)] << " buttons=0x" << std::hex << m.buttons << std::dec
        << (m.beep ? " beep " : " ") << '"' << m.text.toStdString() << '"';
}
inline void PrintTo(MsgResult r, std::ostream* os) {
    static const char* const names[] = {"None",  "Ok",    "Cancel", "Yes", "No",
                                        "Abort", "Retry", "Ignore", "All"};
    *os << names[int(r)];
}
} // namespace qv::ui
