#pragma once
// The save dialogs' list commands (rename, delete) each change the catalogue as one unit of
// work: the whole command or, after a failure, nothing.
#include <functional>

namespace qv::data {
class Dataset;
}

// Runs the command inside a unit of work. The unit is kept when the command returns true and
// undone when it returns false (it has shown its own box) or throws (the error goes on to the
// handler's box). After an undo the list drops a pending edit and reads its table again, so it
// shows the names as they are.
bool RunListCommand(qv::data::Dataset& names, const std::function<bool()>& command);
