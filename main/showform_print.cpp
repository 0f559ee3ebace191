// The browser's print commands: the current image, the current album in one of four reports,
// and the CD case inserts of the current album.
#include "core/fieldnames.h"
#include "main/mainform.h"
#include "main/reportcalls.h"
#include "main/showform.h"

namespace {

// The current album alone, through a one-album table of the work directory's own, with the
// whole image table.
void printCurrentAlbum(TShowForm* form, const TMainForm* main, ReportCall::Report report) {
    form->PostPendingEdits();
    PrintOneAlbum(report, main->WorkDir(), form->albumId(),
                  main->ProgramDir() + QStringLiteral("FOTOINFO.DB"));
}

} // namespace

void TShowForm::CurrentImage1Click() {
    PostPendingEdits();
    const QString dir = FMainForm->ProgramDir();
    PrintOneImage(dir + QStringLiteral("LKALBUM.DB"), dir + QStringLiteral("FOTOINFO.DB"),
                  Table1->value(AlbumIdField).toString(), Table2->value(PositionField).toInt());
}

void TShowForm::Asthumbnails1Click() {
    printCurrentAlbum(this, FMainForm, ReportCall::Report::PrintThumbs);
}

void TShowForm::Upto4imagespage1Click() {
    printCurrentAlbum(this, FMainForm, ReportCall::Report::UpToFour);
}

void TShowForm::N1imagepage1Click() {
    printCurrentAlbum(this, FMainForm, ReportCall::Report::OnlyOne);
}

void TShowForm::ImageInformation1Click() {
    printCurrentAlbum(this, FMainForm, ReportCall::Report::PrintDetails);
}

void TShowForm::CDCaseInserts1Click() {
    PostPendingEdits();
    PrintCdInserts(Table1->value(AlbumField).toString());
}

void TShowForm::CDCaseInserts2Click() {
    CDCaseInserts1Click();
}
