#pragma once
// What every export of the maintenance library shares: the caller's strings copied at entry,
// the caller's buffers filled only with what fits whole, and no exception let out (each body
// runs inside qv::ui::exportBarrier).
#include "core/callerbuffer.h"
#include "platform/ui/exportbarrier.h"

#include <QString>

// A caller's zero-terminated string (UTF-8); null gives an empty string.
QString FromCaller(const char* text);
