#pragma once
// Printing through the report dialogs as a user does: Setup, the Print Setup sent to a PDF
// file, Print, Close; and what the PDF files hold, read with poppler's tools.
#include "support_endtoend.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace qv::e2e {

// The Print Setup answered as a user sends prints to a file: the printer list set to its PDF
// entry, the file's drive path typed, OK.
void printToFile(QWidget* dialog, const QString& driveFile);

// Queues the answers of a report dialog of that title (Setup, the Print Setup sent to the
// file, Print, Close); call before the print command.
void printReportToFile(const QString& title, const QString& driveFile);

// The pages of a PDF file; -1 when it cannot be read.
int pdfPages(const QString& file);

// The text of a PDF file as pdftotext reads it.
QString pdfText(const QString& file);

// The images of the PDF as pdfimages lists them: width and height of each (masks left out).
QList<QSize> pdfImageSizes(const QString& file);

// A print command of a window sent to a PDF file in the home directory (drive C), and what the
// file must hold: its pages and its images, either photographs at print size or thumbnails.
struct PrintCase {
    enum class Images { Photographs, Thumbnails };
    const char* item;
    const char* title;
    const char* file;
    int pages;
    int images;
    Images kind;
};

// Triggers the command, prints through its dialogs and checks the file, and that nothing was
// written beside it.
void printToPdfFiles(Program& program, QWidget* window, const PrintCase& c);

} // namespace qv::e2e
