/*
 * Keeps the hourglass state in one flag, so repeated sets push one override cursor and unmatched
 * restores do nothing; HourglassCursor restores on exit only when the flag was off on entry.
 */
#include "platform/ui/cursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>

namespace qv::ui {

namespace {
bool hourglass = false;
}

void setHourglassCursor() {
    if (hourglass)
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    hourglass = true;
}

void setNormalCursor() {
    if (!hourglass)
        return;
    QGuiApplication::restoreOverrideCursor();
    hourglass = false;
}

bool hourglassShown() {
    return hourglass;
}

void letWindowsPaint() {
    // Pending paints run now, while queued user input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

HourglassCursor::HourglassCursor() : wasShown_(hourglass) {
    setHourglassCursor();
}

HourglassCursor::~HourglassCursor() {
    if (!wasShown_)
        setNormalCursor();
}

} // namespace qv::ui
