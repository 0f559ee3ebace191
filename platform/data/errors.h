#pragma once
// Errors that reach a control from the table store while the user works (a value too long, a
// post that failed): no caller is there to catch them, so they go to the program's general
// error handler, which the program installs. Without one they are logged.

#include <exception>
#include <functional>

namespace qv::data {

using ErrorReporter = std::function<void(const std::exception& error)>;

// Installs the handler; an empty function restores logging.
void setErrorReporter(ErrorReporter reporter);
void reportError(const std::exception& error);

} // namespace qv::data
