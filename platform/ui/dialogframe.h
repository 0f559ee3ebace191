#pragma once
// Dialogs and message boxes wear a dialog's frame on a desktop: a title and a close button,
// never minimise or maximise. A window manager offers to maximise any window whose size may
// change, so a dialog keeps the size it first shows with, unless the user is meant to size it:
// a file dialog, a dialog with a size grip, or one marked with setUserSized(). A window that
// asks for its own title buttons (its flags customised with a minimise or maximise hint)
// keeps them.
//
// Installed once on the application by the platform's start-up; installing it again changes
// nothing.

class QWidget;

namespace qv::ui {

void installDialogFrames();

// Marks a dialog whose size the user may change; call before its first show.
void setUserSized(QWidget* dialog);

} // namespace qv::ui
