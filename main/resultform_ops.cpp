// The sub-set window's operation routine (0 view, 1 copy to file, 2 copy to the clipboard,
// 3 export) and ResetDrive() of the maintenance library.
#include "main/resultform.h"

const QSet<QString>& TResultForm::PendingOperationCommands() {
    static const QSet<QString> names{QStringLiteral("ViewImage1"), QStringLiteral("SavetoFile1"),
                                     QStringLiteral("CopytoClipboard1"),
                                     QStringLiteral("ExporttoFiles1"),
                                     QStringLiteral("ResetActiveDrive1")};
    return names;
}

void TResultForm::ViewImage1Click() {}
void TResultForm::SavetoFile1Click() {}
void TResultForm::CopytoClipboard1Click() {}
void TResultForm::ExporttoFiles1Click() {}
void TResultForm::ResetActiveDrive1Click() {}
