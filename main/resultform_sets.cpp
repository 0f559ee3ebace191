// The sub-set window's image-set commands: open and save an image set, and delete an album or
// an image from the set on show.
#include "main/resultform.h"

const QSet<QString>& TResultForm::PendingImageSetCommands() {
    static const QSet<QString> names{
        QStringLiteral("LoadImageSet1"), QStringLiteral("SaveasImageSet1"),
        QStringLiteral("DeletefromSet1"), QStringLiteral("DeletefromSet2")};
    return names;
}

void TResultForm::LoadImageSet1Click() {}
void TResultForm::SaveasImageSet1Click() {}
void TResultForm::DeletefromSet1Click() {}
void TResultForm::DeletefromSet2Click() {}
