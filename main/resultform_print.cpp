// The sub-set window's print commands: OnlyOne, PrintThumbs, UpToFour and PrintDetails of the
// report library.
#include "main/resultform.h"

const QSet<QString>& TResultForm::PendingPrintCommands() {
    static const QSet<QString> names{
        QStringLiteral("CurrentImage1"), QStringLiteral("PrintImage1"),
        QStringLiteral("AsThumbnails1"), QStringLiteral("Upto4page1"),
        QStringLiteral("page1"),         QStringLiteral("ImageInformation2"),
        QStringLiteral("AsThumbnails3"), QStringLiteral("Upto4page2"),
        QStringLiteral("page2"),         QStringLiteral("ImageInformation3"),
        QStringLiteral("AsThumbnails2"), QStringLiteral("Upto4imagespage1"),
        QStringLiteral("N1imagepage1"),  QStringLiteral("ImageInformation1")};
    return names;
}

void TResultForm::CurrentImage1Click() {}
void TResultForm::AsThumbnails1Click() {}
void TResultForm::Upto4page1Click() {}
void TResultForm::page1Click() {}
void TResultForm::ImageInformation2Click() {}
void TResultForm::AsThumbnails2Click() {}
void TResultForm::Upto4imagespage1Click() {}
void TResultForm::N1imagepage1Click() {}
void TResultForm::ImageInformation1Click() {}
