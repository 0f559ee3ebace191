// The browser's print commands that need no one-album table: the current image, one per
// page, and the CD case inserts of the current album.
#include "main/mainform.h"
#include "main/reportcalls.h"
#include "main/showform.h"

void TShowForm::CurrentImage1Click() {
    PostPendingEdits();
    const QString dir = FMainForm->ProgramDir();
    PrintOneImage(dir + QStringLiteral("LKALBUM.DB"), dir + QStringLiteral("FOTOINFO.DB"),
                  Table1->value(QStringLiteral("Album ID")).toString(),
                  Table2->value(QStringLiteral("Position")).toInt());
}

void TShowForm::CDCaseInserts1Click() {
    PostPendingEdits();
    PrintCdInserts(Table1->value(QStringLiteral("Album")).toString());
}

void TShowForm::CDCaseInserts2Click() {
    CDCaseInserts1Click();
}
