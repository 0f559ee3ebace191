// The sub-set window's commands that other parts of the program bring: printing (the report
// library), viewing, copying and exporting images (the image operations), image sets and the
// active drive (the maintenance library). Each stays in its menu, disabled, while its name is
// in its area's set, and its handler does nothing meanwhile.
//
// Each area keeps its handlers and its set in its own file: main/resultform_print.cpp,
// main/resultform_ops.cpp and main/resultform_sets.cpp. To wire a command, write its handler
// there and take its name out of that file's set.
#include "main/resultform.h"

const QSet<QString>& TResultForm::PendingCommands() {
    static const QSet<QString> names =
        PendingPrintCommands() + PendingOperationCommands() + PendingImageSetCommands();
    return names;
}
