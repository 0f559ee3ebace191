// The sub-set window's print commands: OnlyOne, PrintThumbs, UpToFour and PrintDetails of the
// report library, over the sub-set tables or over the current album alone.
#include "core/fieldnames.h"
#include "main/mainform.h"
#include "main/reportcalls.h"
#include "main/resultform.h"

const QSet<QString>& TResultForm::PendingPrintCommands() {
    static const QSet<QString> names;
    return names;
}

namespace {

void printSubSet(const TResultForm* form, ReportCall::Report report) {
    const TMainForm* main = form->MainForm();
    PrintAlbums(report, main->CurrentAlbumTable, main->CurrentImageTable);
}

// The current album's report: its one-album table with the whole sub-set image table.
void printCurrentAlbum(TResultForm* form, ReportCall::Report report) {
    QString albumTable;
    if (form->MakeAlbumAnswer(albumTable) && !albumTable.isEmpty())
        PrintAlbums(report, albumTable, form->MainForm()->CurrentImageTable);
}

} // namespace

void TResultForm::CurrentImage1Click() {
    PrintOneImage(FMainForm->CurrentAlbumTable, FMainForm->CurrentImageTable,
                  Table1.text(AlbumIdField), Table2.value(PositionField).toInt());
}

void TResultForm::AsThumbnails1Click() {
    printCurrentAlbum(this, ReportCall::Report::PrintThumbs);
}

void TResultForm::Upto4page1Click() {
    printCurrentAlbum(this, ReportCall::Report::UpToFour);
}

void TResultForm::page1Click() {
    printCurrentAlbum(this, ReportCall::Report::OnlyOne);
}

void TResultForm::ImageInformation2Click() {
    printCurrentAlbum(this, ReportCall::Report::PrintDetails);
}

void TResultForm::AsThumbnails2Click() {
    printSubSet(this, ReportCall::Report::PrintThumbs);
}

void TResultForm::Upto4imagespage1Click() {
    printSubSet(this, ReportCall::Report::UpToFour);
}

void TResultForm::N1imagepage1Click() {
    printSubSet(this, ReportCall::Report::OnlyOne);
}

void TResultForm::ImageInformation1Click() {
    printSubSet(this, ReportCall::Report::PrintDetails);
}
