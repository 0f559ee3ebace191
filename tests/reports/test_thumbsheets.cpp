// Contact sheets: the grid that fits a page, the 120-cell limit, block-justified comment
// lines, and whole runs printed to PDF.
#include "reports/thmbform.h"

#include "platform/report/previewwindow.h"
#include "platform/report/recordingcanvas.h"
#include "platform/report/statuswindow.h"
#include "support_album.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace qv::report;
using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

namespace {

// Builds a PageSet from a printable area and its offsets: the first two fields are the whole
// sheet, the printable size plus an offset on each side, so pageOf(20.15, 28.85, 0.42, 0.42) gives
// a 20.99 x 29.69 sheet whose printable part starts 0.42 in from the corner.
PageSet pageOf(double pw, double ph, double ox = 0, double oy = 0) {
    return PageSet{pw + 2 * ox, ph + 2 * oy, pw, ph, ox, oy};
}

} // namespace

// The same portrait area holds 5 x 7 small cells, 5 x 6 once captions add height, and 4 x 4 large
// cells with captions; turned to landscape it holds 8 x 5. A 5 cm page holds no cell at all, and
// that empty grid is still not flagged tooMany.
TEST(ThumbGrid, FitsTheCellsThatThePageHolds) {
    struct Case {
        PageSet page;
        bool large, caption;
        int across, down;
    } cases[] = {
        {pageOf(20.15, 28.85, 0.42, 0.42), false, false, 5, 7},
        {pageOf(20.15, 28.85, 0.42, 0.42), true, true, 4, 4},
        {pageOf(20.15, 28.85, 0.42, 0.42), false, true, 5, 6},
        {pageOf(28.85, 20.15, 0.42, 0.42), false, false, 8, 5},
        {pageOf(5.0, 5.0), false, false, 0, 0},
    };
    for (const Case& c : cases) {
        const ThumbGrid g = FitGrid(c.page, c.large, c.caption);
        EXPECT_EQ(g.a, c.across) << c.page.PW << " " << c.large << c.caption;
        EXPECT_EQ(g.d, c.down) << c.page.PW << " " << c.large << c.caption;
        EXPECT_FALSE(g.tooMany);
    }
}

// Cells are numbered from 1, row by row, so with 5 across cell 7 is the second cell of the second
// row. The leftover width is shared among the 4 gaps between 5 columns and the leftover height
// among the 6 gaps between 7 rows, which puts cell 35 flush with the right and bottom margins.
TEST(ThumbGrid, CellsSpreadOverThePageRowByRow) {
    const PageSet s = pageOf(20.15, 28.85, 0.42, 0.42);
    const ThumbGrid g = FitGrid(s, false, false);
    EXPECT_NEAR(g.T, 0.78, 1e-9);
    EXPECT_NEAR(g.L, 2.08, 1e-9);
    EXPECT_NEAR(g.CW, 2.5 + 2 * 0.3175, 1e-12);
    EXPECT_NEAR(g.RH, 2.5 + 3 * 0.3175, 1e-12);
    EXPECT_NEAR(g.sx, (s.PW - g.L - g.R - 5 * g.CW) / 4, 1e-9);
    EXPECT_NEAR(g.sy, (s.PH - g.T - g.B - 7 * g.RH) / 6, 1e-9);
    EXPECT_EQ(g.origin(1), QPointF(g.L, g.T));
    EXPECT_NEAR(g.origin(7).x(), g.L + (g.CW + g.sx), 1e-9);
    EXPECT_NEAR(g.origin(7).y(), g.T + (g.RH + g.sy), 1e-9);
    // The last cell's frame ends on the right and bottom margins.
    EXPECT_NEAR(g.origin(35).x() + g.CW, s.PW - g.R, 1e-9);
    EXPECT_NEAR(g.origin(35).y() + g.RH, s.PH - g.B, 1e-9);
}

// Each page leaves 0.05 cm to spare beyond ten columns and twelve (then thirteen) rows. Ten by
// twelve makes 120 cells and is accepted; thirteen rows make 130, which still reports d as 13 but
// sets tooMany.
TEST(ThumbGrid, OnlyMoreThan120CellsAreRefused) {
    const double cw = 2.5 + 2 * 0.3175, rh = 2.5 + 3 * 0.3175;
    // Ten across with room for exactly twelve rows: 120 cells.
    const PageSet twelve = pageOf(2.5 + 1.2 + 10 * cw + 0.05, 1.2 + 2.0 + 12 * rh + 0.05);
    ThumbGrid g = FitGrid(twelve, false, false);
    EXPECT_EQ(g.a, 10);
    EXPECT_EQ(g.d, 12);
    EXPECT_FALSE(g.tooMany);
    const PageSet thirteen = pageOf(2.5 + 1.2 + 10 * cw + 0.05, 1.2 + 2.0 + 13 * rh + 0.05);
    g = FitGrid(thirteen, false, false);
    EXPECT_EQ(g.d, 13);
    EXPECT_TRUE(g.tooMany);
}

// Report output is redirected into the recording canvas and the status window is turned off, so
// each print only fills the canvas.
class JustifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        printer = qv::test::installA4Printer();
        setOutputRedirect(&canvas);
        report.setShowStatus(false);
    }
    // Undoes the redirect and the installed printer so that a later test neither draws into this
    // fixture's canvas nor prints on its printer.
    void TearDown() override {
        setOutputRedirect(nullptr);
        setCurrentPrinter(nullptr);
    }
    // The texts drawn with their start and end x in centimetres.
    struct Word {
        QString text;
        double left, right;
    };
    // Runs a whole report whose page sets a 12-point font, moves to the 5 cm line and justifies
    // the text between 3 and 15 cm. It then reads back every text call the canvas recorded during
    // that pass.
    std::vector<Word> print(const QString& line, bool paragraphEnd) {
        std::vector<Word> words;
        canvas.clear();
        report.onPrint = [&](ReportSystem& r) {
            r.setFont(QStringLiteral("Times New Roman"), 12);
            r.gotoXY(0, 5);
            PrintJustifiedLine(r, line, paragraphEnd, 3.0, 15.0);
            for (const DrawCall& c : canvas.ofKind(DrawCall::Kind::Text)) {
                // Recorded x positions are in 600-per-inch device units, so 709 units is about 3.0
                // cm. The right edge adds the report's own measure of the text.
                const double left = c.from.x() * 2.54 / 600;
                words.push_back({c.text, left, left + r.textWidth(c.text)});
            }
        };
        EXPECT_TRUE(report.execute());
        return words;
    }
    std::shared_ptr<FixedPrinter> printer;
    RecordingCanvas canvas;
    ReportSystem report;
};

// One word starts at the left edge, and two words are pinned to both edges. With more words, the
// ends are pinned and the spare width is split evenly between the gaps. A line that ends a
// paragraph is drawn as a single unjustified run.
TEST_F(JustifyTest, LinesOfOneTwoAndMoreWords) {
    auto w = print(QStringLiteral("alone"), false);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NEAR(w[0].left, 3.0, 0.01);

    w = print(QStringLiteral("left right"), false);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].text, QStringLiteral("left"));
    EXPECT_NEAR(w[0].left, 3.0, 0.01);
    EXPECT_EQ(w[1].text, QStringLiteral("right"));
    EXPECT_NEAR(w[1].right, 15.0, 0.01);

    w = print(QStringLiteral("one two three four"), false);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_NEAR(w[0].left, 3.0, 0.01);
    EXPECT_NEAR(w[3].right, 15.0, 0.01);
    // The middle gaps are equal.
    EXPECT_NEAR(w[1].left - w[0].right, w[2].left - w[1].right, 0.01);

    w = print(QStringLiteral("ends a paragraph"), true);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].text, QStringLiteral("ends a paragraph"));
}

// Each run prints to a PDF inside the sandbox, so pages, images and text can be counted
// afterwards.
class ThumbSheetRun : public ::testing::Test {
protected:
    void SetUp() override {
        printer = qv::test::installA4Printer();
        pdf = sandbox.path(QStringLiteral("sheets.pdf"));
        printer->setOutputFile(pdf);
        tables = std::make_unique<ReportAlbum>(sandbox);
    }
    void TearDown() override { setCurrentPrinter(nullptr); }
    DriveSandbox sandbox;
    std::shared_ptr<FixedPrinter> printer;
    QString pdf;
    std::unique_ptr<ReportAlbum> tables;
    qv::ui::ScriptedUi ui;
};

// Thirty-seven captioned images at 5 x 6 per sheet fill one sheet of 30 and a second of 7. The
// album with no images prints nothing, and the image whose thumbnail can't be read is printed with
// "No thumbnail" in its place. Together with the two title pages this makes 5 pages.
TEST_F(ThumbSheetRun, AlbumsStartOnNewPagesAfterTheirTitlePages) {
    const QString first = tables->addAlbum(QStringLiteral("Alpine Lakes"),
                                           QStringLiteral("Walks around the lakes in June."));
    for (int i = 1; i <= 37; ++i)
        tables->addImage(first, ImageEntry{i, 300, 200, QStringLiteral("Lake %1").arg(i)});
    tables->addAlbum(QStringLiteral("Empty Album"));
    const QString third = tables->addAlbum(QStringLiteral("Zoo Visit"));
    ImageEntry broken{1, 200, 300, QStringLiteral("Giraffe")};
    broken.badThumbnail = true;
    tables->addImage(third, broken);

    TThmbForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    EXPECT_EQ(form.StatusLabel->text(),
              QStringLiteral("With the current settings, a page can fit 5 images across and 7 "
                             "images down."));
    form.TitlePageReqd->setChecked(true);
    form.FormatCaption->setChecked(true);
    // Choosing captions switches the form to the large size, which the next check confirms.
    form.FormatGroupClick();
    EXPECT_TRUE(form.SizeLarge->isChecked());
    form.SizeSmall->setChecked(true); // the size can be set back by hand
    // The grid is fitted again because the size changed after FormatGroupClick.
    form.FitThumbnailGrid();
    form.ReportSystem1.setShowStatus(false);
    form.DoPrint(true);
    EXPECT_EQ(ui.texts(), QStringList{});
    ASSERT_TRUE(QFile::exists(pdf));
    // Alpine Lakes: title page, 30 + 7 cells (5 x 6 with captions); the empty album nothing;
    // Zoo Visit: title page and one sheet.
    qv::test::keepForLooking(pdf, QStringLiteral("sheets.pdf"));
    EXPECT_EQ(qv::test::pdfPages(pdf), 5);
    EXPECT_EQ(qv::test::pdfImageCount(pdf), 37);
    auto pageText = [&](int n) {
        return qv::test::runTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                  QString::number(n), pdf, QStringLiteral("-")});
    };
    EXPECT_TRUE(pageText(1).contains(QStringLiteral("Alpine Lakes")));
    EXPECT_TRUE(pageText(1).contains(QStringLiteral("Walks around the lakes in June.")));
    EXPECT_FALSE(pageText(1).contains(QStringLiteral("Printed from")));
    EXPECT_TRUE(pageText(2).contains(QStringLiteral("Lake 30")));
    EXPECT_FALSE(pageText(2).contains(QStringLiteral("Lake 31")));
    EXPECT_TRUE(pageText(3).contains(QStringLiteral("Printed from Quorvella")));
    EXPECT_TRUE(pageText(3).contains(QStringLiteral("Alpine Lakes")));
    EXPECT_FALSE(pageText(3).contains(QStringLiteral("Zoo Visit")));
    EXPECT_FALSE(pageText(4).contains(QStringLiteral("Printed from")));
    EXPECT_TRUE(pageText(5).contains(QStringLiteral("No thumbnail")));
    EXPECT_TRUE(pageText(5).contains(QStringLiteral("Giraffe")));
    EXPECT_FALSE(QString(pageText(1) + pageText(2)).contains(QStringLiteral("Empty Album")));
}

// The queued Ok answers the error message. The message must name the table, beep, and stop the run
// before any print job starts.
TEST_F(ThumbSheetRun, TablesThatCannotBeOpenedAreNamed) {
    TThmbForm form(QStringLiteral("D:\\NOWHERE\\LKALBUM.DB"), tables->photoTable());
    form.FormActivate();
    ui.answer(qv::ui::MsgResult::Ok);
    form.DoPrint(true);
    EXPECT_EQ(ui.texts(),
              QStringList{QStringLiteral("Cannot open the Album table D:\\NOWHERE\\LKALBUM.DB")});
    EXPECT_TRUE(ui.messages().first().beep);
    EXPECT_EQ(printer->jobsStarted(), 0);
}

TEST_F(ThumbSheetRun, StatusWindowPreparesThePreviewAndPrintsToThePrinter) {
    const QString album = tables->addAlbum(QStringLiteral("Harbour"));
    tables->addImage(album, ImageEntry{1, 300, 200, QStringLiteral("Boats")});
    TThmbForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    QStringList seen;
    // The form's own handler is copied before it is replaced, so that the wrapper can record the
    // status text on each pass and then still print.
    const auto print = form.ReportSystem1.onPrint;
    form.ReportSystem1.onPrint = [&](ReportSystem& r) {
        seen.append(r.statusWindow() ? r.statusWindow()->statusText() : QString());
        print(r);
    };
    bool previewed = false;
    // The preview presenter is swapped out so no preview window opens. Passing false previews, and
    // passing true prints, so the status window says "Preparing" first and "Printing" second.
    setPreviewPresenter([&](PreviewWindow&) { previewed = true; });
    form.DoPrint(false);
    setPreviewPresenter(nullptr);
    form.DoPrint(true);
    EXPECT_TRUE(previewed);
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("Preparing page 1"), QStringLiteral("Printing page 1")}));
    EXPECT_EQ(ui.texts(), QStringList{});
}
