#pragma once
// The application-wide cursor: normal, or the hourglass while the program is busy.
// The catalogue sets and restores it in pairs that do not always nest (a set-up may show the
// hourglass and a failing step restore it early), so the state is one value, not a stack.

namespace qv::ui {

// Shows the hourglass over every window until setNormalCursor(); a second call changes nothing.
void setHourglassCursor();
// Restores the normal cursor; without a preceding hourglass it changes nothing.
void setNormalCursor();
bool hourglassShown();

// Before a command's long work: lets the windows paint and a cursor just set show. Only events
// already waiting run; the user's input waits for the command's end, so no other command can
// start in the meantime.
void letWindowsPaint();

// Shows the hourglass for a scope and puts back whatever cursor was there before.
class HourglassCursor {
public:
    HourglassCursor();
    ~HourglassCursor();
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;

private:
    bool wasShown_;
};

} // namespace qv::ui
