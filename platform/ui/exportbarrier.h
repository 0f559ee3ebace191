#pragma once
// The barrier of a library's exported entry point. A caller of an extern "C" export knows
// nothing of exceptions, so none may leave one: an exception that reaches the barrier is shown
// in an error box with its text (anything that is no std::exception is dropped silently), and
// the export gives its fallback. The box itself may fail (a Qt widget that cannot be made);
// that too stays inside.
#include "platform/ui/messagebox.h"

#include <QString>
#include <exception>
#include <utility>

namespace qv::ui {

namespace detail {
inline void showBarrierError(const std::exception& error) noexcept {
    try {
        showError(QString::fromUtf8(error.what()));
    } catch (...) {
    }
}
} // namespace detail

// Runs an export's body and returns what it returns, or the fallback when it throws.
template <typename Result, typename Body>
Result exportBarrier(Result fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (const std::exception& error) {
        detail::showBarrierError(error);
    } catch (...) {
    }
    return fallback;
}

// Runs the body of an export that returns nothing.
template <typename Body> void exportBarrier(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        detail::showBarrierError(error);
    } catch (...) {
    }
}

} // namespace qv::ui
