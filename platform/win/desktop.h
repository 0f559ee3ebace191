#pragma once
// Opening a file or folder with the desktop's own program for it (the file manager for a
// folder, the text editor for a text file). The path goes to the desktop as a URL, never
// through a shell. Tests replace the opener to see what would be opened.
#include <QString>
#include <functional>

namespace qv::win {

// Opens the drive path (or native path) with the desktop; false when it cannot be translated
// or the desktop refuses.
bool openWithDesktop(const QString& path);

using DesktopOpener = std::function<bool(const QString& nativePath)>;
// Installs an opener (an empty one restores the desktop); returns the one it replaces.
DesktopOpener setDesktopOpener(DesktopOpener opener);

} // namespace qv::win
