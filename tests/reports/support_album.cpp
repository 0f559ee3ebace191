#include "support_album.h"

#include "core/catalogtables.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/startup/startup.h"
#include "platform/ui/printsetup.h"
#include "reports/reportframe.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace qv::test {

namespace {

// Finds the shipped layout whose file name matches and throws std::runtime_error when none does.
const CatalogTableLayout& layoutOf(const QString& name) {
    for (const CatalogTableLayout& l : ShippedTableLayouts())
        if (l.fileName == name)
            return l;
    throw std::runtime_error("no layout");
}

// Fills an RGB32 image of the given size with one colour and encodes it into a byte array in the
// named Qt image format.
QByteArray encoded(int width, int height, QColor colour, const char* format) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

} // namespace

QByteArray bitmapBytes(int width, int height, QColor colour) {
    return encoded(width, height, colour, "BMP");
}

QByteArray jpegBytes(int width, int height, QColor colour) {
    return encoded(width, height, colour, "JPG");
}

// The drive's label PHOTOS is the same label that addAlbum and addImage write into their rows, and
// the first volume row registers it with a description.
ReportAlbum::ReportAlbum(DriveSandbox& sandbox) : sandbox_(sandbox) {
    qv::startPlatform();
    sandbox_.addDrive(QLatin1Char('D'), QStringLiteral("PHOTOS"));
    dir_ = QStringLiteral("D:\\TABLES\\");
    QDir().mkpath(sandbox_.path(QStringLiteral("drive-D/TABLES")));
    qv::db::createTable(albumTable(), layoutOf(LkAlbumTableName).definition);
    qv::db::createTable(photoTable(), layoutOf(FotoInfoTableName).definition);
    qv::db::createTable(dir_ + VolLabelTableName, layoutOf(VolLabelTableName).definition);
    qv::db::createTable(dir_ + CategoryTableName, layoutOf(CategoryTableName).definition);
    qv::db::Session::instance().addAlias(QStringLiteral("QUORVELLA"), dir_);
    addVolume(QStringLiteral("PHOTOS"), QStringLiteral("Holiday Disc"));
}

void ReportAlbum::addVolume(const QString& label, const QString& description) {
    qv::db::Cursor c(dir_ + VolLabelTableName);
    c.append();
    c.setValue(QStringLiteral("Volume Label"), label);
    c.setValue(QStringLiteral("Media Description"), description);
    c.post();
}

void ReportAlbum::addCategory(const QString& albumId, int pictureNumber, const QString& name) {
    qv::db::Cursor c(dir_ + CategoryTableName);
    c.append();
    c.setValue(QStringLiteral("Album ID"), albumId);
    c.setValue(QStringLiteral("Picture Number"), pictureNumber);
    c.setValue(QStringLiteral("Category"), name);
    c.post();
}

QString ReportAlbum::addAlbum(const QString& name, const QString& comments) {
    // Album IDs come from this fixture's counter, zero-padded to five digits, so the third album
    // is ALB00003. The ID also serves as the album's table name.
    const QString id = QStringLiteral("ALB%1").arg(++albums_, 5, 10, QLatin1Char('0'));
    qv::db::Cursor c(albumTable());
    c.append();
    c.setValue(QStringLiteral("Album ID"), id);
    c.setValue(QStringLiteral("Album"), name);
    c.setValue(QStringLiteral("Location"), dir_);
    c.setValue(QStringLiteral("Table Name"), id);
    c.setValue(QStringLiteral("Volume Label"), QStringLiteral("PHOTOS"));
    c.setValue(QStringLiteral("Comments"), comments);
    c.post();
    return id;
}

void ReportAlbum::addImage(const QString& albumId, const ImageEntry& s) {
    // Picture numbers count across every album of the fixture, so file names never repeat. The
    // first image is IMG00001.JPG in the sandbox's drive-D/PICS, whichever album it belongs to.
    const int number = ++pictures_;
    const QString file = QStringLiteral("IMG%1").arg(number, 5, 10, QLatin1Char('0'));
    DriveSandbox::writeFile(
        sandbox_.path(QStringLiteral("drive-D/PICS/") + file + QStringLiteral(".JPG")),
        jpegBytes(s.width, s.height, s.colour));
    // A substitute gets a BMP with the same base name at half the size, for example 320x240 beside
    // a 640x480 JPG.
    if (s.substitute)
        DriveSandbox::writeFile(
            sandbox_.path(QStringLiteral("drive-D/PICS/") + file + QStringLiteral(".BMP")),
            bitmapBytes(s.width / 2, s.height / 2, s.colour));
    qv::db::Cursor c(photoTable());
    c.append();
    c.setValue(QStringLiteral("Album ID"), albumId);
    c.setValue(QStringLiteral("Picture Number"), number);
    c.setValue(QStringLiteral("Position"), s.position);
    c.setValue(QStringLiteral("Caption"), s.caption);
    c.setValue(QStringLiteral("Comments"), s.comments);
    c.setValue(QStringLiteral("Date Taken"), QDate(2020, 5, 17));
    c.setValue(QStringLiteral("Date Entered"), QDate(2021, 1, 2));
    // The thumbnail keeps the picture's shape with 80 pixels on the longer side, using integer
    // division. For example, 640x480 gives 80x60, and 300x400 gives 60x80.
    const int tw = s.width >= s.height ? 80 : 80 * s.width / s.height;
    const int th = s.width >= s.height ? 80 * s.height / s.width : 80;
    // With badThumbnail set, 20 bytes of 'x' are stored in place of a wrapped bitmap.
    c.setValue(QStringLiteral("Thumbnail"),
               s.badThumbnail ? QByteArray(20, 'x')
                              : WrapThumbnailBitmap(bitmapBytes(tw, th, s.colour)));
    c.setValue(QStringLiteral("Substitute Image"), s.substitute);
    c.setValue(QStringLiteral("No Image"), s.noImage);
    c.setValue(QStringLiteral("Image Reference"), s.referenced);
    // The stored name is the drive path of the JPG written above.
    c.setValue(QStringLiteral("Actual File Name"),
               QStringLiteral("D:\\PICS\\") + file + QStringLiteral(".JPG"));
    c.setValue(QStringLiteral("Reference Volume Label"),
               s.volumeLabel.isNull() ? QStringLiteral("PHOTOS") : s.volumeLabel);
    c.setValue(QStringLiteral("Image Type"), QStringLiteral("JPG"));
    // Width and height are set only when recordSize is true.
    if (s.recordSize) {
        c.setValue(QStringLiteral("Image Width"), s.width);
        c.setValue(QStringLiteral("Image Height"), s.height);
    }
    c.setValue(QStringLiteral("Image Bits per pixel"), 24);
    c.setValue(QStringLiteral("Image Compression"), QStringLiteral("JPEG"));
    c.setValue(QStringLiteral("Image Size"), 12345);
    c.post();
}

// Makes an A4 printer named Test Printer the current printer and returns that same printer to the
// caller.
std::shared_ptr<qv::report::FixedPrinter> installA4Printer() {
    auto p = std::make_shared<qv::report::FixedPrinter>(qv::report::FixedPrinter::a4(),
                                                        QStringLiteral("Test Printer"));
    qv::report::setCurrentPrinter(p);
    return p;
}

// Clicking the setup button runs the dialog modally, so the filling-in is queued with a zero timer
// that fires inside the dialog's own event loop. It picks the last printer entry with End, types
// the drive path over the file field, runs filledIn if it was given, and accepts with Return. An
// ASSERT inside the lambda only leaves the lambda, so answered tells the caller whether the queued
// part ran to its end.
void choosePrintFile(PrinterGroup* group, const QString& drivePath,
                     const std::function<void()>& filledIn) {
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* setup = dynamic_cast<qv::ui::PrintSetupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(setup, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(setup));
        setup->printerBox()->setFocus();
        QTest::keyClick(setup->printerBox(), Qt::Key_End);
        QLineEdit* file = setup->fileEdit();
        file->setFocus();
        file->selectAll();
        QTest::keyClicks(file, drivePath);
        if (filledIn)
            filledIn();
        QTest::keyClick(file, Qt::Key_Return);
        answered = true;
    });
    group->SetupButton->click();
    ASSERT_TRUE(answered);
}

// Returns the program's standard output decoded as UTF-8 after waiting up to 60 seconds. Exit
// status and standard error are not looked at.
QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// QFile::copy does not overwrite, so an earlier copy of the same name is removed first. Nothing
// happens when QV_KEEP_REPORTS is unset.
void keepForLooking(const QString& pdf, const QString& name) {
    const QString dir = qEnvironmentVariable("QV_KEEP_REPORTS");
    if (!dir.isEmpty()) {
        QFile::remove(dir + QLatin1Char('/') + name);
        QFile::copy(pdf, dir + QLatin1Char('/') + name);
    }
}

// Reads the count from pdfinfo's "Pages:" line and returns -1 when no such line appears.
int pdfPages(const QString& pdf) {
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(runTool(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Gives the first page's shape, or an empty string when no page size was read.
QString pdfOrientation(const QString& pdf) {
    return pdfOrientations(pdf).value(0);
}

QStringList pdfOrientations(const QString& pdf) {
    // qMax keeps the last page at 1 or more when the page count came back as -1 or 0.
    const QString last = QString::number(qMax(1, pdfPages(pdf)));
    const QString info =
        runTool(QStringLiteral("pdfinfo"),
                {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), last, pdf});
    static const QRegularExpression size(
        QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+)"));
    QStringList shapes;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        // A page wider than it is tall counts as landscape and any other as portrait, so 842 x 595
        // is landscape and a square page is portrait.
        shapes << (m.captured(1).toDouble() > m.captured(2).toDouble()
                       ? QStringLiteral("landscape")
                       : QStringLiteral("portrait"));
    }
    return shapes;
}

// pdfimages -list prints two header lines and then one line per image. The count is the number of
// lines minus two, and never falls below zero, for example when the output is empty.
int pdfImageCount(const QString& pdf) {
    const QStringList lines = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return qMax(0, int(lines.size()) - 2);
}

QString pdfPageText(const QString& pdf, int page) {
    return runTool(QStringLiteral("pdftotext"),
                   {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                    QString::number(page), pdf, QStringLiteral("-")});
}

QList<PdfWord> pdfWords(const QString& pdf, int page) {
    const QString html =
        runTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                 QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
    static const QRegularExpression re(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                       "yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    // pdftotext gives box coordinates in points, and 2.54/72 turns them into centimetres, so an
    // xMin of 72 becomes 2.54.
    const double cm = 2.54 / 72;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.append(PdfWord{m.captured(5), m.captured(1).toDouble() * cm,
                             m.captured(2).toDouble() * cm, m.captured(3).toDouble() * cm,
                             m.captured(4).toDouble() * cm});
    }
    return words;
}

// Returns the first word on the page whose text matches exactly, or a default PdfWord when none
// does.
PdfWord pdfWord(const QString& pdf, int page, const QString& text) {
    for (const PdfWord& w : pdfWords(pdf, page))
        if (w.text == text)
            return w;
    return {};
}

QList<int> pdfImagesPerPage(const QString& pdf) {
    QList<int> counts;
    const QStringList lines = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first two lines are headers. Each later line's first column is its page number, and
    // lines where that is not a positive number are skipped.
    for (int i = 2; i < lines.size(); ++i) {
        const int page = lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0).toInt();
        if (page <= 0)
            continue;
        while (counts.size() < page)
            counts.append(0);
        ++counts[page - 1];
    }
    // The list is padded to the page count so pages without images show 0. For example, one image
    // each on pages 1 and 3 of a four-page PDF gives 1, 0, 1, 0.
    const int pages = pdfPages(pdf);
    while (counts.size() < pages)
        counts.append(0);
    return counts;
}

// Renders the one page as a PNG at 60 dpi into QV_KEEP_REPORTS. The -singlefile option keeps a
// page suffix off the file name.
void keepPageImage(const QString& pdf, int page, const QString& name) {
    const QString dir = qEnvironmentVariable("QV_KEEP_REPORTS");
    if (dir.isEmpty())
        return;
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
             QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), QStringLiteral("-singlefile"), pdf,
             dir + QLatin1Char('/') + name});
}

} // namespace qv::test
