#pragma once
// Printing through the report dialogs as a user does: Setup, Qt's own print dialog sent to a
// PDF file, Print, Close; and what the PDF files hold, read with poppler's tools.
#include "support_endtoend.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace qv::e2e {

// Qt's print dialog answered as a user sends a print to a file: the printer list set to its
// PDF entry, the file name typed (a host path), Print.
void printToFile(QWidget* dialog, const QString& hostFile);

// Queues the answers of a report dialog of that title (Setup, the print dialog sent to the
// file, Print, Close); call before the print command.
void printReportToFile(const QString& title, const QString& hostFile);

// The pages of a PDF file; -1 when it cannot be read.
int pdfPages(const QString& file);

// The images of the PDF as pdfimages lists them: width and height of each (masks left out).
QList<QSize> pdfImageSizes(const QString& file);

// A print command of a window sent to PDF files in the home directory, and what each file must
// hold: the files (the one chosen in the print dialog first), its pages and its images, either
// photographs at print size or thumbnails.
struct PrintCase {
    enum class Images { Photographs, Thumbnails };
    const char* item;
    const char* title;
    QStringList files;
    int pagesPerFile;
    int imagesPerFile;
    Images images;
};

// Triggers the command, prints through its dialogs and checks the files.
void printToPdfFiles(Program& program, QWidget* window, const PrintCase& c);

} // namespace qv::e2e
