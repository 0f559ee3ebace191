// Output: PDF files checked with poppler's tools, the printer destination, the preview, and
// aborting a run from its status window.
#include "report_fixture.h"

#include "platform/report/livework.h"
#include "platform/report/previewwindow.h"
#include "platform/report/statuswindow.h"
#include "platform/ui/scriptedui.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <stdexcept>
#include <thread>

using namespace qv::report;
using namespace qv::report::testing;

namespace {

// Runs a tool, waits up to 30 s and returns its standard output as UTF-8. A timeout or nonzero
// exit is recorded as a non-fatal failure, and the caller still gets whatever was printed.
QString runTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// -1 when pdfinfo prints no page count, so that any expected count fails.
int pdfPages(const QString& file) {
    auto match = QRegularExpression("Pages:\\s+(\\d+)").match(runTool("pdfinfo", {file}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// A page's width and height in points.
QSizeF pdfPageSize(const QString& file, int page = 1) {
    const QString n = QString::number(page);
    // With -f and -l set to one page, pdfinfo prints that page's "Page N size: W x H" line. When
    // nothing matches, the captures are empty and the size comes out as 0 by 0.
    auto match = QRegularExpression("Page\\s+" + n + " size:\\s+([\\d.]+) x ([\\d.]+)")
                     .match(runTool("pdfinfo", {"-f", n, "-l", n, file}));
    return QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
}

void expectPageSize(const QString& file, double width, double height) {
    QSizeF size = pdfPageSize(file);
    // A tolerance of one point absorbs the rounding of pixel sizes.
    EXPECT_NEAR(size.width(), width, 1.0);
    EXPECT_NEAR(size.height(), height, 1.0);
}

// A4 at 600 dpi in points.
constexpr double kA4Width = 4961.0 / 600 * 72;
// ≈ 841.92 points high, with the width ≈ 595.32 points.
constexpr double kA4Height = 7016.0 / 600 * 72;

// -layout keeps the text in page order, and "-" sends it to standard output.
QString pdfText(const QString& file, int page) {
    return runTool("pdftotext", {"-layout", "-f", QString::number(page), "-l",
                                 QString::number(page), file, "-"});
}

// The box of the first word `word` on page 1, in points from the page's top-left corner.
QRectF pdfWordBox(const QString& file, const QString& word) {
    // -bbox writes HTML with one <word> element and its box per word. The word is escaped so that
    // any regular-expression characters in it match literally. With no match, a null rectangle is
    // returned.
    QString html = runTool("pdftotext", {"-bbox", "-f", "1", "-l", "1", file, "-"});
    QRegularExpression re(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                         "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">%1</word>")
                              .arg(QRegularExpression::escape(word)));
    auto m = re.match(html);
    if (!m.hasMatch())
        return {};
    return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
}

// Text printed at (5 cm, 10 cm) starts 5 cm from the left edge and stands on the baseline
// 10 cm down: its box reaches below by no more than the descent of 12 pt type.
void expectPlacedAtFiveByTen(const QString& file, const QString& word) {
    QRectF box = pdfWordBox(file, word);
    ASSERT_FALSE(box.isNull()) << word.toStdString();
    // 5 cm = 141.73 pt across and 10 cm = 283.46 pt down.
    const double x = 5 / 2.54 * 72, baseline = 10 / 2.54 * 72;
    EXPECT_NEAR(box.left(), x, 1.0);
    EXPECT_GT(box.bottom(), baseline);
    // The box may reach below the baseline by less than 3.6 pt (0.3 × 12), and must rise above it
    // by more than 7.2 pt (0.6 × 12), so the text sits on the baseline instead of hanging from the
    // point.
    EXPECT_LT(box.bottom(), baseline + 0.3 * 12);
    EXPECT_LT(box.top(), baseline - 0.6 * 12);
}

// An earlier file where a print is about to go, and what a file holds.
void writeBytes(const QString& file, const QByteArray& bytes) {
    QFile f(file);
    // The file is flushed and closed when f goes out of scope.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    f.write(bytes);
}
QByteArray bytesOf(const QString& file) {
    QFile f(file);
    // An empty array when the file cannot be opened, for example when it is not there.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A three-page report: a title in each of the two substituted fonts, a frame and a line of
// body text per page, and the product line at the foot.
void threePages(ReportSystem& report) {
    report.onPrintPage = [](ReportSystem& r) {
        r.setFont("Arial", 20);
        r.setBold(true);
        // The title is centred on half the page width.
        r.printCenter(QStringLiteral("Album %1").arg(r.currentPage()), r.pageWidth() / 2);
        r.setFont("Times New Roman", 12);
        r.setBold(false);
        r.printXY(2.5, 4, QStringLiteral("Holiday pictures, page %1").arg(r.currentPage()));
        r.rectangle(2.5, 5, 18.5, 12);
        // True on pages 1 and 2, so every run has three pages.
        return r.currentPage() < 3;
    };
    report.onPrintFooter = [](ReportSystem& r) {
        r.setFont("Times New Roman", 8);
        r.setBold(true);
        r.setItalic(true);
        // The footer is placed relative to the cursor's y when the footer runs.
        r.printXY(2.5, r.currentY() - 0.39511111111111111, "Printed from Quorvella™");
        r.setItalic(false);
    };
}

} // namespace

class Output : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        // Output goes to the real destination instead of the canvas; tests that want the canvas
        // redirect to it again.
        setOutputRedirect(nullptr);
        ASSERT_TRUE(dir.isValid());
    }

    // The ways a report's pages become a PDF file.
    enum class FileTarget { ReportFile, SystemPrinter, FixedPrinter };
    // The name goes into SCOPED_TRACE and into file names, so each target's failures and files
    // stay apart.
    struct NamedTarget {
        const char* name;
        FileTarget target;
    };
    static constexpr NamedTarget kReportFile{"the report's PDF file", FileTarget::ReportFile};
    static constexpr NamedTarget kSystemPrinter{"the system printer printing to a file",
                                                FileTarget::SystemPrinter};
    static constexpr NamedTarget kFixedPrinter{"a printer of fixed metrics printing to a file",
                                               FileTarget::FixedPrinter};
    void printInto(FileTarget target, const QString& file) {
        // Every call first goes back to the fixed printer and the Printer destination, so settings
        // from the previous target do not carry over.
        setCurrentPrinter(printer);
        report.setDestination(Destination::Printer);
        switch (target) {
        case FileTarget::ReportFile:
            report.setDestination(Destination::File);
            report.setOutputFile(file);
            break;
        case FileTarget::SystemPrinter: {
            // The system printer's device is set to write a PDF of A4 pages into the file.
            auto device = std::make_shared<QtPrinterDevice>();
            device->printer()->setOutputFormat(QPrinter::PdfFormat);
            device->printer()->setOutputFileName(file);
            device->setPaperSize(QPageSize(QPageSize::A4));
            setCurrentPrinter(device);
            break;
        }
        case FileTarget::FixedPrinter:
            printer->setOutputFile(file);
            break;
        }
    }

    QTemporaryDir dir;
};

TEST_F(Output, PdfFileHoldsEveryPageWithItsText) {
    const QString file = dir.filePath("report.pdf");
    report.setDestination(Destination::File);
    report.setOutputFile(file);
    threePages(report);
    ASSERT_TRUE(report.execute());
    EXPECT_EQ(pdfPages(file), 3);
    expectPageSize(file, kA4Width, kA4Height);
    for (int page = 1; page <= 3; ++page) {
        QString text = pdfText(file, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Album %1").arg(page))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Holiday pictures, page %1").arg(page)));
        EXPECT_TRUE(text.contains(QStringLiteral("Printed from Quorvella™")));
    }
    QString fonts = runTool("pdffonts", {file});
    // Bold Arial must come out as the Liberation Sans bold face, and Times New Roman as a
    // Liberation Serif face.
    EXPECT_TRUE(fonts.contains("LiberationSans-Bold")) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains("LiberationSerif")) << fonts.toStdString();
}

TEST_F(Output, TextLandsWhereItWasPlacedOnThePdfPage) {
    const QString file = dir.filePath("placed.pdf");
    report.setDestination(Destination::File);
    report.setOutputFile(file);
    report.onPrint = [](ReportSystem& r) {
        r.setFont("Times New Roman", 12);
        r.printXY(5, 10, "Placed");
    };
    ASSERT_TRUE(report.execute());
    expectPlacedAtFiveByTen(file, "Placed");
}

TEST_F(Output, TheSystemPrinterPrintsFromThePhysicalCornerOfItsPage) {
    auto device = std::make_shared<QtPrinterDevice>();
    const QString file = dir.filePath("system.pdf");
    device->printer()->setOutputFormat(QPrinter::PdfFormat);
    device->printer()->setOutputFileName(file);
    device->setPaperSize(QPageSize(QPageSize::A4));
    device->setOrientation(Orientation::Portrait);
    EXPECT_NEAR(device->PageWidthCm(), 21.0, 0.02);
    EXPECT_NEAR(device->PageHeightCm(), 29.7, 0.02);
    // The offset plus the printable width must fit inside the page width.
    EXPECT_LE(device->PageOffsetXCm() + device->PrintableWidthCm(), device->PageWidthCm() + 1e-9);
    device->SetDeviceOrientation(1);
    EXPECT_NEAR(device->PageWidthCm(), 29.7, 0.02);
    // Turned back before the run, so the run starts from portrait.
    device->SetDeviceOrientation(0);
    setCurrentPrinter(device);
    report.onPrintPage = [](ReportSystem& r) {
        r.setFont("Times New Roman", 12);
        r.printXY(5, 10, "Placed");
        return r.currentPage() < 2;
    };
    ASSERT_TRUE(report.execute());
    EXPECT_EQ(pdfPages(file), 2);
    expectPlacedAtFiveByTen(file, "Placed");
}

TEST_F(Output, LandscapeRunsMakeLandscapePages) {
    const QString file = dir.filePath("landscape.pdf");
    report.setDestination(Destination::File);
    report.setOutputFile(file);
    report.setOrientation(Orientation::Landscape);
    report.onPrint = [](ReportSystem& r) { r.printXY(20, 2, "far right"); };
    ASSERT_TRUE(report.execute());
    expectPageSize(file, kA4Height, kA4Width);
    EXPECT_TRUE(pdfText(file, 1).contains("far right"));
}

TEST_F(Output, TheRunsPaperSizeShapesItsPagesAndIsGivenBack) {
    const QString file = dir.filePath("letter.pdf");
    report.setDestination(Destination::File);
    report.setOutputFile(file);
    report.setPaperSize(QPageSize(QPageSize::Letter));
    double width = 0, printable = 0;
    report.onPrint = [&](ReportSystem& r) {
        width = r.pageWidth();
        printable = r.printableWidth();
        r.printXY(2, 2, "letter");
    };
    ASSERT_TRUE(report.execute());
    expectPageSize(file, 612, 792);
    EXPECT_NEAR(width, 21.59, 0.01);
    // Letter is 8.5 by 11 in, 612 by 792 pt, and 21.59 cm across. The fixed printer's 99-pixel
    // strips, ≈ 0.419 cm on each side, are subtracted from the width, leaving ≈ 20.75 cm.
    EXPECT_NEAR(printable, 21.59 - 2 * 99 * 2.54 / 600, 0.01) << "the strips stay";
    // After the run, the printer's own page is A4 again.
    EXPECT_NEAR(printer->PageWidthCm(), 4961 * 2.54 / 600, 1e-9);
}

TEST_F(Output, ThePrinterDestinationPrintsThroughThePrinterDevice) {
    const QString file = dir.filePath("printer.pdf");
    printer->setOutputFile(file);
    threePages(report);
    ASSERT_TRUE(report.execute());
    EXPECT_EQ(printer->jobsStarted(), 1);
    EXPECT_EQ(pdfPages(file), 3);
    EXPECT_TRUE(pdfText(file, 2).contains("Holiday pictures, page 2"));
}

TEST_F(Output, ImagesPaintedOnTheDeviceContextReachThePdfAndThePreview) {
    auto kitPrint = [](ReportSystem& r) {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::black);
        // The black image covers 2 to 12 cm across and 2 to 9.5 cm down.
        r.deviceContext()->drawImage(
            QRect(QPoint(r.xDevice(2), r.yDevice(2)), QPoint(r.xDevice(12), r.yDevice(9.5))),
            image);
    };
    const QString file = dir.filePath("kit.pdf");
    report.setDestination(Destination::File);
    report.setOutputFile(file);
    report.onPrint = kitPrint;
    ASSERT_TRUE(report.execute());
    QString images = runTool("pdfimages", {"-list", file});
    // pdfimages -list prints each image's width and height as separate columns, and the pattern
    // finds 32 and 24 side by side.
    EXPECT_TRUE(images.contains(QRegularExpression("\\s32\\s+24\\s"))) << images.toStdString();

    QImage shown;
    // Rendering the A4 page at 210 by 297 pixels gives 10 pixels per centimetre.
    setPreviewPresenter([&](PreviewWindow& preview) { shown = preview.renderPage(1, {210, 297}); });
    report.setDestination(Destination::Preview);
    bool ok = report.execute();
    // The presenter is cleared before the ASSERT, so a failure does not leave it set for later
    // tests.
    setPreviewPresenter(nullptr);
    ASSERT_TRUE(ok);
    // 10 pixels a centimetre: inside the image black, beside it white.
    EXPECT_EQ(shown.pixel(70, 55), qRgb(0, 0, 0));
    // 14 cm across lies to the right of the image's edge at 12 cm.
    EXPECT_EQ(shown.pixel(140, 55), qRgb(255, 255, 255));
}

TEST_F(Output, PreviewShowsTheFinishedPagesAndPrintsThem) {
    report.setDestination(Destination::Preview);
    report.setTitle("Up to 4 per Page Printout");
    threePages(report);
    const QString file = dir.filePath("from-preview.pdf");
    printer->setOutputFile(file);
    int shownPages = 0;
    QString caption;
    QImage first;
    bool printed = false;
    // The presenter takes the place of showing the window, so all of this happens inside execute.
    setPreviewPresenter([&](PreviewWindow& preview) {
        shownPages = preview.pageCount();
        caption = preview.windowTitle();
        preview.showPage(2);
        EXPECT_EQ(preview.currentPage(), 2);
        first = preview.renderPage(1, QSize(210, 297));
        printed = preview.printAll();
    });
    bool ok = report.execute();
    setPreviewPresenter(nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(shownPages, 3);
    EXPECT_EQ(caption, "Up to 4 per Page Printout");
    EXPECT_EQ(printer->jobsStarted(), 1) << "only the preview's Print reaches the printer";
    // The frame from 2.5 cm to 18.5 cm across, at 5 cm down: 10 pixels a centimetre here.
    ASSERT_FALSE(first.isNull());
    // The pixel at (100, 50) is 10 cm across and 5 cm down, on the frame's top edge; (100, 80), 8
    // cm down, lies inside the frame and is white.
    EXPECT_LT(qGray(first.pixel(100, 50)), 160);
    EXPECT_EQ(first.pixel(100, 80), qRgb(255, 255, 255));
    ASSERT_TRUE(printed);
    EXPECT_EQ(pdfPages(file), 3);
    EXPECT_TRUE(pdfText(file, 3).contains("Album 3"));
}

TEST_F(Output, CancelInTheStatusWindowAbortsAtTheNextPage) {
    const QString file = dir.filePath("aborted.pdf");
    printer->setOutputFile(file);
    report.setShowStatus(true);
    report.setTitle("Image Information");
    report.setStatusFormat("Printing Page %p");
    QStringList statusTexts;
    int footers = 0;
    report.onPrintFooter = [&](ReportSystem&) { ++footers; };
    // onPrintPage always returns true, so only the Cancel button can end this run.
    report.onPrintPage = [&](ReportSystem& r) {
        StatusWindow* status = r.statusWindow();
        EXPECT_NE(status, nullptr);
        if (!status)
            return false;
        EXPECT_TRUE(status->isVisible());
        EXPECT_EQ(status->windowTitle(), "Image Information");
        statusTexts << status->statusText();
        if (r.currentPage() == 2)
            status->cancelButton()->click();
        return true; // a report that would never end by itself
    };
    EXPECT_FALSE(report.execute());
    EXPECT_TRUE(report.aborted());
    // %p in the status format becomes the page number.
    EXPECT_EQ(statusTexts, QStringList({"Printing Page 1", "Printing Page 2"}));
    EXPECT_EQ(report.pageCount(), 2);
    EXPECT_EQ(footers, 2) << "the page that was cancelled still ends";
    // The status window belongs to the run and is gone once execute returns.
    EXPECT_EQ(report.statusWindow(), nullptr);
    EXPECT_TRUE(printer->lastJobAborted());
    EXPECT_FALSE(QFile::exists(file)) << "an aborted job prints nothing";
}

TEST_F(Output, ClosingTheStatusWindowIsCancelToo) {
    setOutputRedirect(&canvas);
    report.setShowStatus(true);
    report.onPrintPage = [](ReportSystem& r) {
        if (r.currentPage() == 3)
            r.statusWindow()->reject();
        return true;
    };
    EXPECT_FALSE(report.execute());
    EXPECT_TRUE(report.aborted());
    EXPECT_EQ(report.pageCount(), 3);
}

TEST_F(Output, AbortEndsAWholeReportPrintLoop) {
    setOutputRedirect(&canvas);
    int sheets = 0;
    report.onPrint = [&](ReportSystem& r) {
        // The loop has no exit of its own: execute can only return because abort ends the run
        // before a fifth sheet is drawn.
        for (;;) {
            r.printXY(1, 1, "sheet");
            if (++sheets == 4)
                r.abort();
            r.newPage();
        }
    };
    EXPECT_FALSE(report.execute());
    EXPECT_EQ(sheets, 4);
    EXPECT_EQ(canvas.pageCount(), 4);
}

// A run that ends early, aborted or by an error out of its events, leaves no PDF file: neither
// the report's own file nor the file the system printer was told to print to.
TEST_F(Output, AnAbortedOrFailedRunLeavesNoPdfFile) {
    const NamedTarget targets[] = {kReportFile, kSystemPrinter};
    struct Ending {
        const char* name;
        std::function<void(ReportSystem&)> end;
    } endings[] = {
        {"aborted", [](ReportSystem& r) { r.abort(); }},
        {"failed", [](ReportSystem&) { throw std::runtime_error("The picture cannot be read."); }},
    };
    for (const NamedTarget& d : targets)
        for (const Ending& e : endings) {
            SCOPED_TRACE(std::string(d.name) + ", " + e.name);
            // Each target and ending writes a file of its own, so a file left behind by one
            // combination cannot hide another.
            const QString file = dir.filePath(QStringLiteral("%1 %2.pdf").arg(d.name, e.name));
            printInto(d.target, file);
            report.onPrintPage = [&](ReportSystem& r) {
                r.printXY(1, 1, "x");
                if (r.currentPage() == 2)
                    e.end(r);
                return true;
            };
            bool printed = true;
            // The failing ending's exception may come out of execute, so it is caught and counts
            // as not printed, checked like an abort.
            try {
                printed = report.execute();
            } catch (const std::runtime_error&) {
                printed = false;
            }
            EXPECT_FALSE(printed);
            EXPECT_FALSE(QFile::exists(file));
        }
}

// Each destination that cannot be opened: the run shows why in an error box, and the
// destination's next run, to a PDF file that can be written, prints.
TEST_F(Output, ADestinationThatCannotBeOpenedIsReportedAndTheNextPrintSucceeds) {
    // The folder does not exist, so nothing can open this path.
    const QString missing = dir.filePath("no-such-folder/report.pdf");
    auto systemPrinter = [&](const QString& file) {
        auto device = std::make_shared<QtPrinterDevice>();
        // A printer with no device behind it (the PDF engine without a file), the same on
        // every machine whatever printers it has.
        device->printer()->setOutputFormat(QPrinter::PdfFormat);
        device->printer()->setOutputFileName(file);
        return device;
    };
    struct Case {
        const char* name;
        std::function<void()> makeBad;
        std::function<void(const QString&)> makeGood;
        QString message;
    } cases[] = {
        {"system printer without a device", [&] { setCurrentPrinter(systemPrinter(QString())); },
         [](const QString& file) {
             // The reference cast throws std::bad_cast if the current printer is not a
             // QtPrinterDevice; makeBad installed one for this case.
             auto& device = dynamic_cast<QtPrinterDevice&>(currentPrinter());
             device.printer()->setOutputFileName(file);
         },
         "The printer cannot print."},
        {"system printer printing to a missing folder",
         [&] { setCurrentPrinter(systemPrinter(missing)); },
         [](const QString& file) {
             auto& device = dynamic_cast<QtPrinterDevice&>(currentPrinter());
             device.printer()->setOutputFileName(file);
         },
         "The output cannot be opened."},
        {"fixed printer without a file", [&] { printer->setOutputFile(QString()); },
         [&](const QString& file) { printer->setOutputFile(file); }, "The printer cannot print."},
        {"PDF file in a missing folder",
         [&] {
             report.setDestination(Destination::File);
             report.setOutputFile(missing);
         },
         [&](const QString& file) { report.setOutputFile(file); }, "The output cannot be opened."},
    };
    threePages(report);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from the fixed printer and the Printer destination, so the previous
        // case's repair does not carry over.
        setCurrentPrinter(printer);
        report.setDestination(Destination::Printer);
        // A fresh ScriptedUi for each case, so the message count starts at zero.
        qv::ui::ScriptedUi ui;
        k.makeBad();
        EXPECT_FALSE(report.execute());
        // A destination that cannot be opened fails the run without counting as an abort.
        EXPECT_FALSE(report.aborted());
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages().first().kind, qv::ui::MsgKind::Error);
        EXPECT_EQ(ui.messages().first().text, k.message);
        EXPECT_FALSE(QFile::exists(missing));

        const QString good = dir.filePath(QStringLiteral("%1.pdf").arg(k.name));
        k.makeGood(good);
        EXPECT_TRUE(report.execute());
        // The only message is still the one from the bad run.
        EXPECT_EQ(ui.messages().size(), 1) << "the good run shows nothing";
        EXPECT_EQ(pdfPages(good), 3);
        EXPECT_TRUE(pdfText(good, 3).contains("Album 3"));
    }
}

TEST_F(Output, PreviewPrintReportsAPrinterThatCannotPrintAndPrintsOnceItCan) {
    auto device = std::make_shared<QtPrinterDevice>();
    device->printer()->setOutputFormat(QPrinter::PdfFormat);
    device->printer()->setOutputFileName(QString());
    setCurrentPrinter(device);
    report.setDestination(Destination::Preview);
    threePages(report);
    const QString file = dir.filePath("from-preview.pdf");
    qv::ui::ScriptedUi ui;
    bool printed = true;
    setPreviewPresenter([&](PreviewWindow& preview) {
        // Print on a printer with no file shows the error and prints nothing; the file name is set
        // afterwards, and printAll succeeds.
        preview.printButton()->click();
        EXPECT_EQ(ui.texts(), QStringList{"The printer cannot print."});
        device->printer()->setOutputFileName(file);
        printed = preview.printAll();
    });
    bool ok = report.execute();
    setPreviewPresenter(nullptr);
    ASSERT_TRUE(ok);
    ASSERT_FALSE(ui.messages().isEmpty());
    EXPECT_EQ(ui.messages().first().kind, qv::ui::MsgKind::Error);
    EXPECT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(printed);
    EXPECT_EQ(pdfPages(file), 3);
}

// A report of one page has no page break: Cancel pressed while it runs still ends it.
TEST_F(Output, CancelDuringAOnePageReportAbortsIt) {
    const QString file = dir.filePath("one-page.pdf");
    printer->setOutputFile(file);
    report.setShowStatus(true);
    report.onPrint = [](ReportSystem& r) {
        r.printXY(1, 1, "alone");
        // The click is queued for the next time events are processed instead of happening inside
        // onPrint, yet the run still ends aborted, with its one page.
        QTimer::singleShot(0, r.statusWindow()->cancelButton(), &QPushButton::click);
    };
    EXPECT_FALSE(report.execute());
    EXPECT_TRUE(report.aborted());
    EXPECT_EQ(report.pageCount(), 1);
    EXPECT_TRUE(printer->lastJobAborted());
    EXPECT_FALSE(QFile::exists(file));
}

// Long work (the kit decoding and drawing a photograph) runs beside the window messages: a
// timer due now fires while the work waits for it, and the work's error reaches the caller.
TEST(LiveWork, WindowMessagesRunWhileTheWorkRuns) {
    // Atomic because the timer writes the flag while the work reads it, and the two run side by
    // side. The loop gives up after 20 s.
    std::atomic<bool> ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    bool sawTick = false;
    runWithWindowsLive([&] {
        QElapsedTimer waited;
        waited.start();
        while (!ticked && waited.elapsed() < 20000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawTick = ticked;
    });
    EXPECT_TRUE(sawTick);
    // An exception thrown by the work comes out of runWithWindowsLive to the caller.
    EXPECT_THROW(runWithWindowsLive([] { throw std::runtime_error("The file cannot be read."); }),
                 std::runtime_error);
}

// A report printed as a series of runs (one per image) into a file: the pages of every run
// that ended unaborted go into the one file chosen, each turned as its run was, also what was
// painted on the device context; an aborted run leaves nothing there. The next series writes
// the file afresh, and nothing else is ever written beside it.
TEST_F(Output, ASeriesPrintedToAFileKeepsEveryUnabortedRunInThatOneFile) {
    const NamedTarget targets[] = {kReportFile, kSystemPrinter, kFixedPrinter};
    struct Run {
        QStringList pages;
        Orientation orientation;
        bool aborted;
        bool painted;
    } runs[] = {
        {{"first"}, Orientation::Portrait, false, false},
        {{"second-one", "second-two"}, Orientation::Landscape, false, false},
        {{"third"}, Orientation::Portrait, true, false},
        {{"fourth"}, Orientation::Portrait, false, true},
    };
    for (const NamedTarget& t : targets) {
        SCOPED_TRACE(t.name);
        QTemporaryDir folder;
        const QString file = folder.filePath("one.pdf");
        printInto(t.target, file);
        {
            // The file is checked only after this block has closed and the Series is destroyed.
            ReportSystem::Series series(report);
            for (const Run& run : runs) {
                report.setOrientation(run.orientation);
                report.onPrintPage = [&](ReportSystem& r) {
                    r.setFont("Arial", 14);
                    // The page number picks this page's word, and returning true while words
                    // remain gives the second run its two pages.
                    r.printXY(2, 3, run.pages.at(r.currentPage() - 1));
                    if (run.painted) {
                        QImage image(40, 30, QImage::Format_RGB32);
                        image.fill(Qt::darkBlue);
                        r.deviceContext()->drawImage(
                            QRect(r.xDevice(2), r.yDevice(5), r.xDevice(8), r.yDevice(6)), image);
                    }
                    if (run.aborted)
                        r.abort();
                    return r.currentPage() < run.pages.size();
                };
                // Only the aborted third run returns false.
                EXPECT_EQ(report.execute(), !run.aborted) << run.pages.first().toStdString();
            }
        }
        // One page from the first run, two from the second and one from the fourth; the third
        // run's page is dropped.
        ASSERT_EQ(pdfPages(file), 4);
        const QStringList words = {"first", "second-one", "second-two", "fourth"};
        for (int page = 1; page <= 4; ++page) {
            SCOPED_TRACE(page);
            EXPECT_TRUE(pdfText(file, page).contains(words.at(page - 1)));
            const QSizeF size = pdfPageSize(file, page);
            // Pages 2 and 3 are the landscape run's pages, so only they are wider than high.
            EXPECT_EQ(size.width() > size.height(), page == 2 || page == 3)
                << size.width() << " x " << size.height();
        }
        for (int page = 1; page <= 4; ++page)
            EXPECT_FALSE(pdfText(file, page).contains("third"));
        // mid(2) skips the two header lines of pdfimages -list. In the first image row, the first
        // column is the page number, which must be 4, the only painted run.
        const QStringList images = runTool("pdfimages", {"-list", file}).split('\n').mid(2);
        ASSERT_GE(images.size(), 1);
        EXPECT_EQ(images.first().split(' ', Qt::SkipEmptyParts).value(0), "4");

        {
            // A series into that file again, once the user has agreed to replace it.
            qv::ui::ScriptedUi ui;
            // The question about replacing the file comes once, and Yes lets the new series write
            // it afresh with one page.
            ui.answer(qv::ui::MsgResult::Yes);
            ReportSystem::Series series(report);
            report.setOrientation(Orientation::Portrait);
            report.onPrintPage = [](ReportSystem& r) {
                r.printXY(2, 3, "again");
                return false;
            };
            EXPECT_TRUE(report.execute());
            EXPECT_EQ(ui.messages().size(), 1);
        }
        EXPECT_EQ(pdfPages(file), 1);
        EXPECT_TRUE(pdfText(file, 1).contains("again"));
        // Only the chosen file may be left in the folder, with no file per run beside it.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"one.pdf"});
    }
}

// A print into a file that is there asks first, in the desktop's words with the file's path:
// No ends the run before anything is drawn and leaves the file as it was, Yes replaces it, and
// a file that is not there is written without a question. The preview's Print asks the same.
TEST_F(Output, APrintIntoAFileThatIsThereReplacesItOnlyAfterYes) {
    const QByteArray earlier = "an earlier report, kept unless the user says Yes";
    const NamedTarget targets[] = {kReportFile, kSystemPrinter, kFixedPrinter};
    for (const NamedTarget& t : targets) {
        SCOPED_TRACE(t.name);
        QTemporaryDir folder;
        const QString file = folder.filePath("EARLIER.PDF");
        printInto(t.target, file);
        threePages(report);
        int runs = 0;
        // onBeforePrint counts the runs that really start, so after No the count stays 0.
        report.onBeforePrint = [&](ReportSystem&) { ++runs; };
        struct Step {
            bool there;
            qv::ui::MsgResult answer; // None: no question
            bool printed;
        } steps[] = {{true, qv::ui::MsgResult::No, false},
                     {true, qv::ui::MsgResult::Yes, true},
                     {false, qv::ui::MsgResult::None, true}};
        for (const Step& step : steps) {
            SCOPED_TRACE(int(step.answer));
            // Removed first so that the absent step really starts without the file.
            QFile::remove(file);
            if (step.there)
                writeBytes(file, earlier);
            qv::ui::ScriptedUi ui;
            if (step.answer != qv::ui::MsgResult::None)
                ui.answer(step.answer);
            runs = 0;
            EXPECT_EQ(report.execute(), step.printed);
            // No cancels the run, which the report tells apart from an abort.
            EXPECT_EQ(report.cancelled(), !step.printed);
            EXPECT_FALSE(report.aborted());
            EXPECT_EQ(runs, step.printed ? 1 : 0);
            if (step.answer == qv::ui::MsgResult::None) {
                EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
            } else {
                ASSERT_EQ(ui.messages().size(), 1);
                EXPECT_EQ(ui.messages()[0].kind, qv::ui::MsgKind::Warning);
                EXPECT_EQ(ui.messages()[0].buttons, qv::ui::YesNo);
                // The question names the full path, and its two sentences are separated by \r\n.
                EXPECT_EQ(ui.messages()[0].text,
                          file + " already exists.\r\nDo you want to replace it?");
            }
            if (step.printed)
                EXPECT_EQ(pdfPages(file), 3);
            else
                EXPECT_EQ(bytesOf(file), earlier);
        }
        // Cleared before the next target and the preview part below.
        report.onBeforePrint = nullptr;
    }

    // The preview's Print into the printer's file.
    const QString file = dir.filePath("PREVIEWED.PDF");
    // The same question is expected from the preview's Print, for the fixed printer's file.
    printInto(FileTarget::FixedPrinter, file);
    report.setDestination(Destination::Preview);
    threePages(report);
    QList<bool> printed;
    const int jobsBefore = printer->jobsStarted();
    setPreviewPresenter([&](PreviewWindow& preview) {
        for (const qv::ui::MsgResult answer : {qv::ui::MsgResult::No, qv::ui::MsgResult::Yes}) {
            writeBytes(file, earlier);
            qv::ui::ScriptedUi ui;
            ui.answer(answer);
            // After No, printAll returns false and leaves the earlier bytes; after Yes, it writes
            // three pages.
            printed << preview.printAll();
            EXPECT_EQ(ui.texts(),
                      QStringList{file + " already exists.\r\nDo you want to replace it?"});
            if (answer == qv::ui::MsgResult::No)
                EXPECT_EQ(bytesOf(file), earlier);
            else
                EXPECT_EQ(pdfPages(file), 3);
        }
    });
    EXPECT_TRUE(report.execute());
    setPreviewPresenter(nullptr);
    EXPECT_EQ(printed, (QList<bool>{false, true}));
    // Only the Yes answer starts a printer job.
    EXPECT_EQ(printer->jobsStarted(), jobsBefore + 1) << "No sends nothing to the printer";
}

// A series into a file that is there asks once, at its first run, or not at all when the
// report asked before it began; after No the series prints nothing, and the file stays.
TEST_F(Output, ASeriesIntoAFileThatIsThereAsksOnce) {
    struct Case {
        const char* name;
        bool askedBefore;
        qv::ui::MsgResult answer;
        // The three runs print one page each, so Yes gives 3 pages and No gives 0.
        int pages; // 0: the file is left as it was
    } cases[] = {{"asked at the first run, Yes", false, qv::ui::MsgResult::Yes, 3},
                 {"asked at the first run, No", false, qv::ui::MsgResult::No, 0},
                 {"asked before the series, Yes", true, qv::ui::MsgResult::Yes, 3},
                 {"asked before the series, No", true, qv::ui::MsgResult::No, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString file = folder.filePath("SERIES.PDF");
        writeBytes(file, "earlier");
        printInto(FileTarget::FixedPrinter, file);
        qv::ui::ScriptedUi ui;
        ui.answer(c.answer);
        int printedRuns = 0;
        report.onPrintPage = [&](ReportSystem& r) {
            ++printedRuns;
            r.printXY(2, 3, QStringLiteral("image %1").arg(printedRuns));
            return false;
        };
        // When the report asks first, No skips the whole series. Otherwise the series asks at its
        // first run, and after No none of the three runs prints.
        const bool goOn = !c.askedBefore || report.confirmOutput();
        if (goOn) {
            ReportSystem::Series series(report);
            for (int run = 0; run < 3; ++run)
                report.execute();
        }
        // Exactly one question in every case, never one per run.
        EXPECT_EQ(ui.messages().size(), 1) << ui.texts().join(" | ").toStdString();
        EXPECT_EQ(printedRuns, c.pages);
        if (c.pages > 0)
            EXPECT_EQ(pdfPages(file), c.pages);
        else
            EXPECT_EQ(bytesOf(file), QByteArray("earlier"));
    }
}

// A print to a file holds every copy, collated, as a printer prints them: a run's pages once
// per copy, each run of a series likewise, and the preview's Print too.
TEST_F(Output, APrintToAFileHoldsEveryCopyOneAfterTheOther) {
    const NamedTarget targets[] = {kReportFile, kSystemPrinter, kFixedPrinter};
    for (const NamedTarget& t : targets) {
        SCOPED_TRACE(t.name);
        QTemporaryDir folder;
        const QString file = folder.filePath("copies.pdf");
        printInto(t.target, file);
        // Two collated copies: pages 1 to 3, then 1 to 3 again, and (page − 1) % 3 + 1 maps page 4
        // to Album 1 and page 6 to Album 3.
        report.setCopies(2);
        threePages(report);
        ASSERT_TRUE(report.execute());
        ASSERT_EQ(pdfPages(file), 6);
        for (int page = 1; page <= 6; ++page)
            EXPECT_TRUE(
                pdfText(file, page).contains(QStringLiteral("Album %1").arg((page - 1) % 3 + 1)))
                << "page " << page;

        // The series into a new file (replacing one is asked about, which is not this test's).
        ASSERT_TRUE(QFile::remove(file));
        {
            ReportSystem::Series series(report);
            for (const char* word : {"first", "second"}) {
                report.onPrintPage = [word](ReportSystem& r) {
                    r.printXY(2, 3, word);
                    return false;
                };
                EXPECT_TRUE(report.execute());
            }
        }
        ASSERT_EQ(pdfPages(file), 4);
        // Still two copies, so each run's single page appears twice in a row.
        const QStringList words = {"first", "first", "second", "second"};
        for (int page = 1; page <= 4; ++page)
            EXPECT_TRUE(pdfText(file, page).contains(words.at(page - 1))) << "page " << page;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"copies.pdf"});
    }

    QTemporaryDir folder;
    const QString file = folder.filePath("preview.pdf");
    printInto(FileTarget::FixedPrinter, file);
    report.setDestination(Destination::Preview);
    // Three copies of three pages give 9 pages, and page 7 starts the third copy.
    report.setCopies(3);
    threePages(report);
    bool printed = false;
    setPreviewPresenter([&](PreviewWindow& preview) { printed = preview.printAll(); });
    const bool ok = report.execute();
    setPreviewPresenter(nullptr);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(printed);
    ASSERT_EQ(pdfPages(file), 9);
    EXPECT_TRUE(pdfText(file, 7).contains("Album 1"));
    EXPECT_TRUE(pdfText(file, 9).contains("Album 3"));
}

// Through a series one status window stays up. Cancel pressed between two runs aborts the
// next run before any of its events; the run after that prints, its Cancel offered again.
TEST_F(Output, CancelBetweenTheRunsOfASeriesAbortsTheNextRunOnly) {
    setOutputRedirect(&canvas);
    report.setShowStatus(true);
    int pagesPrinted = 0;
    bool cancelOffered = false;
    report.onPrint = [&](ReportSystem& r) {
        ++pagesPrinted;
        cancelOffered = r.statusWindow()->cancelButton()->isEnabled();
        r.printXY(1, 1, "sheet");
    };
    ReportSystem::Series series(report);
    // The Series shows the status window before any run starts.
    StatusWindow* status = report.statusWindow();
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible()) << "shown before the first image is read";
    EXPECT_TRUE(report.execute());
    EXPECT_EQ(report.statusWindow(), status);
    // Cancel between runs aborts the next run before onPrint, so the page count stays 1 and that
    // run counts no pages.
    QTest::mouseClick(status->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(report.execute());
    EXPECT_TRUE(report.aborted());
    EXPECT_EQ(pagesPrinted, 1);
    EXPECT_EQ(report.pageCount(), 0);
    // The run after that prints, with Cancel enabled again and the same window.
    EXPECT_TRUE(report.execute());
    EXPECT_EQ(pagesPrinted, 2);
    EXPECT_TRUE(cancelOffered);
    EXPECT_EQ(report.statusWindow(), status);
    EXPECT_EQ(canvas.pageCount(), 2);
}

// Cancel pressed while a finished run's pages are written into the series' file: those pages
// are printed, and the run after them is the one cancelled.
TEST_F(Output, CancelWhileARunsPagesGoIntoTheFileCancelsTheNextRun) {
    const QString file = dir.filePath("series.pdf");
    printer->setOutputFile(file);
    report.setShowStatus(true);
    int runsPrinted = 0;
    report.onPrint = [&](ReportSystem& r) {
        ++runsPrinted;
        r.printXY(2, 3, "kept");
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkRed);
        r.deviceContext()->drawImage(QRect(r.xDevice(2), r.yDevice(5), 600, 400), image);
    };
    report.onAfterPrint = [](ReportSystem& r) {
        // The click is queued after the first run's pages are drawn; that run still returns true.
        QTimer::singleShot(0, r.statusWindow()->cancelButton(), &QPushButton::click);
    };
    {
        ReportSystem::Series series(report);
        EXPECT_TRUE(report.execute());
        // Cleared so that the second run queues no click of its own.
        report.onAfterPrint = nullptr;
        EXPECT_FALSE(report.execute());
        EXPECT_TRUE(report.aborted());
        EXPECT_EQ(runsPrinted, 1);
    }
    // The file holds only the first run's page.
    EXPECT_EQ(pdfPages(file), 1);
    EXPECT_TRUE(pdfText(file, 1).contains("kept"));
}

TEST(Colours, StoredColourNumbersBecomeColoursAndBack) {
    struct Case {
        qint32 number;
        QColor colour;
    };
    // The low byte is red, the middle byte green and the high byte blue: 0x336699 gives red 0x99,
    // green 0x66 and blue 0x33.
    const Case cases[] = {
        {0, Qt::black},
        {0x0000FF, Qt::red},
        {0x00FF00, Qt::green},
        {0xFF0000, Qt::blue},
        {0x336699, QColor(0x99, 0x66, 0x33)},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(colourFromNumber(k.number), k.colour) << k.number;
        EXPECT_EQ(colourNumber(k.colour), k.number);
    }
    // System colours: window text is black, the window white.
    EXPECT_EQ(colourFromNumber(qint32(0x80000008u)), QColor(Qt::black));
    EXPECT_EQ(colourFromNumber(qint32(0x80000005u)), QColor(Qt::white));
}

TEST(Fonts, ArialAndTimesNewRomanResolveToLiberationFonts) {
    installFontSubstitutes();
    // Lower-cased so that only the family matters, not its capitals; QFontInfo then checks the
    // face actually resolved.
    EXPECT_EQ(QFont::substitute("Arial").toLower(), "liberation sans");
    EXPECT_EQ(QFont::substitute("Times New Roman").toLower(), "liberation serif");
    EXPECT_EQ(QFontInfo(QFont("Arial", 10)).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(QFont("Times New Roman", 10)).family(), "Liberation Serif");
}

TEST_F(Output, SubstitutedFontsMeasureAsTheirLiberationFaces) {
    const QString text = QStringLiteral("Printed from Quorvella");
    for (auto [name, face] : {std::pair{"Arial", "Liberation Sans"},
                              std::pair{"Times New Roman", "Liberation Serif"}}) {
        report.setFont(name, 12);
        double substituted = report.textWidth(text);
        report.setFont(face, 12);
        // Measuring through the substitute name must give exactly the width of its Liberation
        // face.
        EXPECT_DOUBLE_EQ(substituted, report.textWidth(text)) << name;
    }
    report.setFont("Arial", 12);
    double arial = report.textWidth(text);
    report.setFont("Times New Roman", 12);
    // The two fonts measure differently, so textWidth follows the font that is set.
    EXPECT_NE(arial, report.textWidth(text));
}
