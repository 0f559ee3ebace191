#pragma once
// Message texts that more than one of the program's windows shows, each written once
// here.
#include <QString>

inline QString FileNotWrittenText() {
    return QStringLiteral("File cannot be written to disk.");
}

inline QString UnsuitableForFormatText() {
    return QStringLiteral("The image to be saved does not have a bit count, bit depth, or "
                          "compression suitable for saving in the specified format.");
}

inline QString DataTablesNotReadyText() {
    return QStringLiteral("Cannot initialise the data tables.");
}

inline QString DuplicateEntryText() {
    return QStringLiteral("Duplicate Entry.  Use Ctrl+Del to clear the entry or make it unique.");
}

inline QString PositionQueryNotCopiedText() {
    return QStringLiteral("Cannot copy the Position Query table.");
}
