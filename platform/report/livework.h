#pragma once
// Work that blocks for long, such as decoding a large photograph or drawing it on a printed
// page, runs on a worker thread while this thread goes on running window messages: the status
// window paints and takes its Cancel at once, as it does between pages. The work touches no
// widget, and nothing that the window messages touch; it is the only work of its kind in
// flight. An exception from the work reaches the caller. Without an application, or away from
// its thread, the work runs in place.

#include <functional>

namespace qv::report {

void runWithWindowsLive(const std::function<void()>& work);

} // namespace qv::report
