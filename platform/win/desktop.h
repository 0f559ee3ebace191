#pragma once
// Opening a file or folder with the desktop's own program for it (the file manager for a
// folder, the text editor for a text file). The desktop's opener (xdg-open) runs with the
// native path as its one argument, never through a shell, and its exit status tells whether
// the desktop had a program for the file and whether that program started: a desktop program
// that fails is a failure the caller hears of, so the user is never left with nothing.
#include <QString>
#include <functional>

namespace qv::win {

enum class DesktopFailure {
    NotReady,      // the path names no drive that is ready
    NoOpener,      // the desktop's opener could not be run
    NoProgram,     // the desktop has no program for the file
    ProgramFailed, // the desktop's program for it failed
};

// What the user is told of a failure, naming the drive path.
QString desktopFailureText(const QString& drivePath, DesktopFailure failure);

using DesktopFailureHandler = std::function<void(DesktopFailure)>;

// Opens the drive path with the desktop. The desktop answers later: onFailure runs on the
// window thread once the opener reports a failure (at once when the path cannot be translated
// or the opener cannot be started); nothing runs when the program opened the file. The
// desktop's program lives on by itself: it is neither waited for nor ended with this process.
void openWithDesktop(const QString& drivePath, DesktopFailureHandler onFailure);

// Whether an opener started here is still running (tests wait for the desktop's answer).
bool desktopOpenersRunning();

} // namespace qv::win
