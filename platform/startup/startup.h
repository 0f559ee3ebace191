#pragma once
// The start-up of the platform layers, shared by the program and its tests so that the tests
// prove the program users start: the table store and the file and directory dialogs translate
// drive paths through the drive map, and an error that reaches a control from the table store
// is shown to the user in an error box. Call it once the QApplication exists; calling it again
// changes nothing.

#include <QApplication>

namespace qv {

void startPlatform();

// The part of the start-up that puts the drive map under the table store, for the tests of
// the layers that need no QApplication: the store translates every drive path through the
// map, and a path without a drive letter, a drive that maps nowhere or is not ready, a control
// character in the path or a name that two files answer to makes the table operation fail
// with a file error that says so, so that no table is ever taken relative to the current
// directory or from a case twin; a volume label written inside a unit of work becomes one of
// the unit's files. startPlatform() calls it.
void attachDriveMap();

// The program's application object: the one barrier for exceptions. An exception that leaves
// an event handler, a paint, a timer or a queued call is shown in an error box (as an error of
// the table store that reaches a control is), any hourglass the interrupted command left is
// taken down, and the program goes on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace qv
