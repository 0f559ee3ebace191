#pragma once
// The start-up of the platform layers, shared by the program and its tests so that the tests
// prove the program users start: the table store and the file and directory dialogs translate
// drive paths through the drive map, and an error that reaches a control from the table store
// is shown to the user in an error box. Call it once the QApplication exists; calling it again
// changes nothing.

namespace qv {

void startPlatform();

} // namespace qv
