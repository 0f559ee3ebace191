// The image information listing: blocks of lines per image with their continuation across
// pages, title pages, footers, and whole runs printed to PDF.
#include "reports/detlform.h"

#include "platform/report/recordingcanvas.h"
#include "support_album.h"

#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace qv::report;
using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

class DetailRun : public ::testing::Test {
protected:
    void SetUp() override {
        printer = qv::test::installA4Printer();
        pdf = sandbox.path(QStringLiteral("details.pdf"));
        printer->setOutputFile(pdf);
        tables = std::make_unique<ReportAlbum>(sandbox);
    }
    void TearDown() override {
        setOutputRedirect(nullptr);
        setCurrentPrinter(nullptr);
    }
    DriveSandbox sandbox;
    std::shared_ptr<FixedPrinter> printer;
    QString pdf;
    std::unique_ptr<ReportAlbum> tables;
    qv::ui::ScriptedUi ui;
};

TEST_F(DetailRun, PrintsBlocksWithTitlePagesContinuationsAndFooters) {
    const QString garden =
        tables->addAlbum(QStringLiteral("Garden"), QStringLiteral("Flowers of the summer garden."));
    ImageEntry rose{1, 400, 300, QStringLiteral("Red rose")};
    rose.comments = QStringLiteral("Cut in the morning.");
    tables->addImage(garden, rose);
    tables->addCategory(garden, 1, QStringLiteral("Flowers"));
    tables->addCategory(garden, 1, QStringLiteral("Summer"));
    ImageEntry broken{2, 300, 400, QStringLiteral("Tulip")};
    broken.badThumbnail = true;
    tables->addImage(garden, broken);
    // Position 12 has more categories than one page holds.
    tables->addImage(garden, ImageEntry{12, 300, 200, QStringLiteral("Hedge")});
    for (int i = 0; i < 70; ++i)
        tables->addCategory(garden, 3, QStringLiteral("Cat%1").arg(i, 2, 10, QLatin1Char('0')));
    tables->addAlbum(QStringLiteral("Hollow")); // no images: no pages
    const QString zoo = tables->addAlbum(QStringLiteral("Zoo"));
    tables->addImage(zoo, ImageEntry{1, 400, 300, QStringLiteral("Lion")});

    TDetlForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    EXPECT_EQ(form.lines.N, 68);
    form.ReportSystem1.setShowStatus(false);
    form.DoPrint(true);
    EXPECT_EQ(ui.texts(), QStringList{});
    ASSERT_TRUE(QFile::exists(pdf));
    qv::test::keepForLooking(pdf, QStringLiteral("details.pdf"));
    qv::test::keepPageImage(pdf, 2, QStringLiteral("details"));
    // Garden: title page, the page of images 1, 2 and the start of 12, its continuation;
    // Zoo: title page and one page.
    ASSERT_EQ(qv::test::pdfPages(pdf), 5);
    EXPECT_EQ(qv::test::pdfImagesPerPage(pdf), (QList<int>{0, 2, 0, 0, 1}));
    const QString title = qv::test::pdfPageText(pdf, 1);
    EXPECT_TRUE(title.contains(QStringLiteral("Garden")));
    EXPECT_TRUE(title.contains(QStringLiteral("Flowers of the summer garden.")));
    EXPECT_FALSE(title.contains(QStringLiteral("Printed from")));
    const QString p2 = qv::test::pdfPageText(pdf, 2);
    for (const char* s : {"Image 1",
                          "Red rose",
                          "Dates:",
                          "Taken on:",
                          "Entered:",
                          "Image Info:",
                          "Type: JPG Compression: JPEG Size: 12345",
                          "400 X 300, 24 bits,",
                          "File Name:",
                          "D:\\PICS\\IMG00001.JPG",
                          "Copyright:",
                          "No Restrictions Indicated",
                          "Categories:",
                          "Flowers",
                          "Summer",
                          "Comments:",
                          "Cut in the morning.",
                          "No thumbnail",
                          "Tulip",
                          "Image 12",
                          "Printed from Quorvella"})
        EXPECT_TRUE(p2.simplified().contains(QString::fromLatin1(s))) << s;
    const QString p3 = qv::test::pdfPageText(pdf, 3);
    EXPECT_TRUE(p3.contains(QStringLiteral("(12 cont.)"))) << p3.toStdString();
    EXPECT_TRUE(p3.contains(QStringLiteral("Cat69")));
    EXPECT_FALSE(p3.contains(QStringLiteral("Cat00")));
    // The footer names the album of its own page.
    EXPECT_TRUE(p3.contains(QStringLiteral("Garden")));
    EXPECT_FALSE(p3.contains(QStringLiteral("Zoo")));
    EXPECT_TRUE(qv::test::pdfPageText(pdf, 4).contains(QStringLiteral("Zoo")));
    EXPECT_FALSE(qv::test::pdfPageText(pdf, 4).contains(QStringLiteral("Printed from")));
    // The texts stand in their columns: the block at the left margin, 2.5 cm from the paper's
    // edge; the caption three centimetres further in.
    const qv::test::PdfWord image = qv::test::pdfWord(pdf, 2, QStringLiteral("Image"));
    EXPECT_NEAR(image.xMin, 2.5 - 0.42, 0.05);
    const qv::test::PdfWord red = qv::test::pdfWord(pdf, 2, QStringLiteral("Red"));
    EXPECT_NEAR(red.xMin, 2.5 - 0.42 + 3, 0.05);
    const qv::test::PdfWord album = qv::test::pdfWord(pdf, 2, QStringLiteral("Garden"));
    EXPECT_NEAR(album.xMax, 20.16 - 1.2, 0.05);
}

// A caption of the field's full sixty characters wraps within its column, from three
// centimetres in to the thumbnail box, as the comments do: no word runs into the box or off
// the page, and the dates follow the caption's last line.
TEST_F(DetailRun, ALongCaptionWrapsWithinItsColumn) {
    const QString id = tables->addAlbum(QStringLiteral("Falls"));
    const QString caption =
        QStringLiteral("WIDE WATERFALL MEADOWS WHERE WE WALKED WITH MOM ON WEDNESDAY");
    ASSERT_EQ(caption.size(), 60);
    tables->addImage(id, ImageEntry{1, 400, 300, caption});
    TDetlForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    form.Titlepage->setChecked(false);
    form.ReportSystem1.setShowStatus(false);
    form.DoPrint(true);
    EXPECT_EQ(ui.texts(), QStringList{});
    qv::test::keepForLooking(pdf, QStringLiteral("details-caption.pdf"));
    qv::test::keepPageImage(pdf, 1, QStringLiteral("details-caption"));
    const double left = 2.5 - 0.42 + 3;                         // column 3
    const double box = 0.42 + 20.16 - 1.2 - 6 * DetailPage::lh; // the thumbnail box's left edge
    const qv::test::PdfWord header = qv::test::pdfWord(pdf, 1, QStringLiteral("Image"));
    const qv::test::PdfWord dates = qv::test::pdfWord(pdf, 1, QStringLiteral("Dates:"));
    ASSERT_FALSE(header.text.isEmpty());
    ASSERT_FALSE(dates.text.isEmpty());
    QStringList printed;
    double lastLine = header.yMin;
    for (const qv::test::PdfWord& w : qv::test::pdfWords(pdf, 1)) {
        if (!caption.split(QLatin1Char(' ')).contains(w.text) || w.yMin >= dates.yMin)
            continue;
        printed << w.text;
        EXPECT_GE(w.xMin, left - 0.05) << w.text.toStdString();
        EXPECT_LE(w.xMax, box) << w.text.toStdString();
        lastLine = std::max(lastLine, w.yMin);
    }
    EXPECT_EQ(printed.join(QLatin1Char(' ')), caption);
    EXPECT_GT(lastLine, header.yMin + DetailPage::lh / 2) << "more than one line";
    EXPECT_NEAR(dates.yMin - lastLine, DetailPage::lh, 0.05) << "the dates follow the caption";
}

TEST_F(DetailRun, ShortBlocksTakeSixLinesAndARule) {
    const QString id = tables->addAlbum(QStringLiteral("Short"));
    for (int i = 1; i <= 12; ++i) {
        ImageEntry s{i, 400, 300};
        s.badThumbnail = i == 1; // "No thumbnail" in the box leaves the lines where they were
        tables->addImage(id, s);
    }
    TDetlForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    for (QCheckBox* b :
         {form.Titlepage, form.ImageInfo, form.CopyrightInfo, form.CategoryInfo, form.Comments})
        b->setChecked(false);
    RecordingCanvas canvas;
    setOutputRedirect(&canvas);
    form.ReportSystem1.setShowStatus(false);
    form.DoPrint(false);
    std::map<QString, double> baseline;
    for (const DrawCall& c : canvas.ofKind(DrawCall::Kind::Text))
        if (c.page == 1 && !baseline.count(c.text))
            baseline[c.text] = c.from.y() * 2.54 / 600;
    ASSERT_TRUE(baseline.count(QStringLiteral("Image  2")));
    EXPECT_NEAR(baseline[QStringLiteral("Dates:")] - baseline[QStringLiteral("Image  1")],
                DetailPage::lh, 1e-3);
    // Header and dates take two lines, the thumbnail box six, the rule one more.
    EXPECT_NEAR(baseline[QStringLiteral("Image  2")] - baseline[QStringLiteral("Image  1")],
                7 * DetailPage::lh, 1e-3);
    // A block starts on line 4 of a page; one that does not fit above the three bottom
    // lines and its rule goes to the next page: lines 4, 11, ..., 53 hold eight blocks.
    EXPECT_EQ(canvas.pageCount(), 2);
    EXPECT_TRUE(canvas.texts(1).contains(QStringLiteral("Image  8")));
    EXPECT_TRUE(canvas.texts(2).contains(QStringLiteral("Image  9")));
    EXPECT_FALSE(canvas.texts(1).contains(QStringLiteral("Image  9")));
    EXPECT_EQ(canvas.ofKind(DrawCall::Kind::Line).size(), 12u - 2u);
}

TEST_F(DetailRun, RefusedPagesAndTablesThatCannotBeOpened) {
    TDetlForm form(tables->albumTable(), QStringLiteral("D:\\NOWHERE\\FOTOINFO.DB"));
    // The listing's print job, status window and preview carry the report's own name.
    EXPECT_EQ(form.ReportSystem1.title(), QStringLiteral("Image Information"));
    form.FormActivate();
    ui.answer(qv::ui::MsgResult::Ok);
    form.DoPrint(true);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral(
                              "Cannot open the Image Info tableD:\\NOWHERE\\FOTOINFO.DB")});
    EXPECT_TRUE(ui.messages().first().beep);

    // Eight lines of 12 pt leave no room for a block below the three top lines.
    PageMetrics shortPage = FixedPrinter::a4();
    shortPage.physicalHeight = 1000;
    shortPage.printableHeight = 800;
    setCurrentPrinter(std::make_shared<FixedPrinter>(shortPage, QStringLiteral("Short")));
    ui.answer(qv::ui::MsgResult::Ok);
    form.DoPrint(true);
    EXPECT_EQ(ui.texts().last(), QStringLiteral("Page too short."));
}
