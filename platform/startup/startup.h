#pragma once
// The start-up of the platform layers, shared by the program and its tests so that the tests
// prove the program users start: the table store and the file and directory dialogs translate
// drive paths through the drive map, and an error that reaches a control from the table store
// is shown to the user in an error box. Call it once the QApplication exists; calling it again
// changes nothing.

#include <QApplication>

namespace qv {

void startPlatform();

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
