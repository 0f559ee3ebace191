// The sub-set window's commands that other parts of the program bring: printing (the report
// library), viewing, copying and exporting images (the image operations), image sets and the
// active drive (the maintenance library). Each stays in its menu, disabled, while its name is
// in the set below, and its handler does nothing meanwhile.
//
// To wire a command: move its handler into a file of your own (main/resultform_<area>.cpp)
// and take its name out of the set.
#include "main/resultform.h"

const QSet<QString>& TResultForm::PendingCommands() {
    static const QSet<QString> names{
        // printing
        QStringLiteral("CurrentImage1"), QStringLiteral("PrintImage1"),
        QStringLiteral("AsThumbnails1"), QStringLiteral("Upto4page1"), QStringLiteral("page1"),
        QStringLiteral("ImageInformation2"), QStringLiteral("AsThumbnails3"),
        QStringLiteral("Upto4page2"), QStringLiteral("page2"), QStringLiteral("ImageInformation3"),
        QStringLiteral("AsThumbnails2"), QStringLiteral("Upto4imagespage1"),
        QStringLiteral("N1imagepage1"), QStringLiteral("ImageInformation1"),
        // viewing, copying and exporting images
        QStringLiteral("ViewImage1"), QStringLiteral("SavetoFile1"),
        QStringLiteral("CopytoClipboard1"), QStringLiteral("ExporttoFiles1"),
        // image sets
        QStringLiteral("LoadImageSet1"), QStringLiteral("SaveasImageSet1"),
        QStringLiteral("DeletefromSet1"), QStringLiteral("DeletefromSet2"),
        // the active drive
        QStringLiteral("ResetActiveDrive1")};
    return names;
}

// Printing: OnlyOne, PrintThumbs, UpToFour and PrintDetails of the report library.
void TResultForm::CurrentImage1Click() {}
void TResultForm::AsThumbnails1Click() {}
void TResultForm::Upto4page1Click() {}
void TResultForm::page1Click() {}
void TResultForm::ImageInformation2Click() {}
void TResultForm::AsThumbnails2Click() {}
void TResultForm::Upto4imagespage1Click() {}
void TResultForm::N1imagepage1Click() {}
void TResultForm::ImageInformation1Click() {}

// The window's operation routine: 0 view, 1 copy to file, 2 copy to the clipboard, 3 export.
void TResultForm::ViewImage1Click() {}
void TResultForm::SavetoFile1Click() {}
void TResultForm::CopytoClipboard1Click() {}
void TResultForm::ExporttoFiles1Click() {}

// Image sets.
void TResultForm::LoadImageSet1Click() {}
void TResultForm::SaveasImageSet1Click() {}
void TResultForm::DeletefromSet1Click() {}
void TResultForm::DeletefromSet2Click() {}

// ResetDrive() of the maintenance library.
void TResultForm::ResetActiveDrive1Click() {}
