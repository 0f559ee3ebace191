#pragma once
// A small album for the report tests: LKALBUM.DB and FOTOINFO.DB in a drive of the sandbox,
// images by reference as JPEG files with thumbnails, a printer of fixed A4 metrics that
// writes PDF files, and poppler's tools to read what was printed.
#include "platform/db/cursor.h"
#include "platform/report/printerdevice.h"
#include "platform/ui/scriptedui.h"
#include "support/drivesandbox.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class PrinterGroup;

namespace qv::test {

struct ImageEntry {
    int position = 1;
    int width = 400;
    int height = 300;
    QString caption;
    QColor colour = Qt::red;
    bool referenced = true;
    bool noImage = false;
    bool substitute = false;
    bool recordSize = true; // false: the record holds no width and height
    bool badThumbnail = false;
    QString volumeLabel;
    QString comments;
};

class ReportAlbum {
public:
    explicit ReportAlbum(DriveSandbox& sandbox);

    // Adds an album (returns its id "ALBxxxxx") and images to it.
    QString addAlbum(const QString& name, const QString& comments = {});
    // Adds an image; returns nothing, its picture number is the count of images so far.
    void addImage(const QString& albumId, const ImageEntry& entry);
    void addVolume(const QString& label, const QString& description);
    void addCategory(const QString& albumId, int pictureNumber, const QString& name);

    QString albumTable() const { return dir_ + QStringLiteral("LKALBUM.DB"); }
    QString photoTable() const { return dir_ + QStringLiteral("FOTOINFO.DB"); }
    QString dir() const { return dir_; }

private:
    DriveSandbox& sandbox_;
    QString dir_; // drive path of the tables
    int albums_ = 0;
    int pictures_ = 0;
};

// A BMP file of a plain picture.
QByteArray bitmapBytes(int width, int height, QColor colour);
QByteArray jpegBytes(int width, int height, QColor colour);

// A fixed A4 printer installed as the current one; writes PDFs when asked.
std::shared_ptr<qv::report::FixedPrinter> installA4Printer();

// Opens the Print Setup from the group's Setup button and, as a user does, picks printing to a
// file, types the file's drive path and presses Return; `filledIn` runs just before Return.
void choosePrintFile(PrinterGroup* group, const QString& drivePath,
                     const std::function<void()>& filledIn = {});

// Runs a poppler tool and returns its standard output.
QString runTool(const QString& program, const QStringList& args);
// Copies the PDF into the directory QV_KEEP_REPORTS names, when set, to look at it.
void keepForLooking(const QString& pdf, const QString& name);
int pdfPages(const QString& pdf);
// "portrait" or "landscape" from the page size of the first page, or of every page.
QString pdfOrientation(const QString& pdf);
QStringList pdfOrientations(const QString& pdf);
int pdfImageCount(const QString& pdf);
// The text of one page (from 1).
QString pdfPageText(const QString& pdf, int page);

// A word of a PDF page with its box in centimetres from the page's top-left corner.
struct PdfWord {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
QList<PdfWord> pdfWords(const QString& pdf, int page);
// The first word of that text on the page; an empty text when there is none.
PdfWord pdfWord(const QString& pdf, int page, const QString& text);
// The images of each page, as pdfimages lists them (page numbers from 1).
QList<int> pdfImagesPerPage(const QString& pdf);
// Renders a page to a PNG file beside the PDF (and into QV_KEEP_REPORTS when set).
void keepPageImage(const QString& pdf, int page, const QString& name);

} // namespace qv::test
