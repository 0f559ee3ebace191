// Up to four images per page: the margin rules, groups of a whole album by orientation
// through the dialog's run, and whole runs printed to PDF through the imaging kit.
#include "reports/fourform.h"

#include "platform/report/recordingcanvas.h"
#include "platform/win/settings.h"
#include "support_album.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv::report;
using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

namespace {

PageSet a4Landscape() {
    FixedPrinter p(FixedPrinter::a4());
    p.setOrientation(Orientation::Landscape);
    return PageSet::read(p);
}

// An image of the orientation letter: P portrait, L landscape, S a square, x a record
// without image or substitute, s a substitute-only record without a size.
ImageEntry imageOf(char o, int position) {
    ImageEntry s{position, 400, 300, QStringLiteral("Picture %1").arg(position)};
    switch (o) {
    case 'P':
        s.width = 300;
        s.height = 400;
        break;
    case 'S':
        s.height = 400;
        break;
    case 'x':
        s.noImage = true;
        break;
    case 's':
        s.noImage = true;
        s.substitute = true;
        s.recordSize = false;
        s.width = 200;
        s.height = 500;
        break;
    default:
        break;
    }
    return s;
}

} // namespace

TEST(FourMargins, TopAndBottomRules) {
    const PageSet s = a4Landscape();
    const double A = 10 / 72.0 * 5.08 + 0.2;
    struct Case {
        double top, bottom;
        double expectTop, expectBottom;
    } cases[] = {
        {2.5, 2.5, 2.5, 2.5},
        {0.1, 0.1, 0.42, std::ceil((0.42 + A) * 100 - 1e-7) / 100}, // raised to the minimum
        {s.OY + s.PH - A, 2.5, 0.42, 2.5}, // no room for the album line: back to the minimum
        {15.0, 7.0, 15.0, std::ceil((0.42 + A) * 100 - 1e-7) / 100}, // the bottom meets the top
    };
    for (const Case& c : cases) {
        const double top = FourTopRule(c.top, s, A);
        EXPECT_NEAR(top, c.expectTop, 1e-9) << c.top;
        EXPECT_NEAR(FourBottomRule(c.bottom, top, s, A), c.expectBottom, 1e-9) << c.bottom;
    }
}

class FourRun : public ::testing::Test {
protected:
    void SetUp() override {
        printer = qv::test::installA4Printer();
        pdf = sandbox.path(QStringLiteral("four.pdf"));
        printer->setOutputFile(pdf);
        tables = std::make_unique<ReportAlbum>(sandbox);
    }
    void TearDown() override {
        setOutputRedirect(nullptr);
        setCurrentPrinter(nullptr);
    }
    // One album per orientation string, named so that they come in this order.
    void addAlbums(const QStringList& orientations) {
        int n = 0;
        for (const QString& o : orientations) {
            const QString id =
                tables->addAlbum(QStringLiteral("Album %1").arg(++n, 2, 10, QLatin1Char('0')));
            for (int i = 0; i < o.size(); ++i)
                tables->addImage(id, imageOf(o.at(i).toLatin1(), i + 1));
        }
    }
    // The images drawn on each page of a preview.
    QList<int> previewImagesPerPage(TFourForm& form) {
        RecordingCanvas canvas;
        setOutputRedirect(&canvas);
        form.ReportSystem1.setShowStatus(false);
        form.RunReport(false);
        setOutputRedirect(nullptr);
        QList<int> counts;
        for (int p = 1; p <= canvas.pageCount(); ++p) {
            int images = 0;
            for (const DrawCall& c : canvas.page(p))
                images += c.kind == DrawCall::Kind::Image;
            counts.append(images);
        }
        lastCanvasTexts = canvas.texts();
        return counts;
    }

    DriveSandbox sandbox;
    std::shared_ptr<FixedPrinter> printer;
    QString pdf;
    std::unique_ptr<ReportAlbum> tables;
    qv::ui::ScriptedUi ui;
    QStringList lastCanvasTexts;
};

TEST_F(FourRun, GroupsFollowTheOrientationsAlbumByAlbum) {
    struct Case {
        const char* album;
        QList<int> pages;
    } cases[] = {
        {"PPL", {2, 1}},   // P P takes layout E; the landscape starts the next page
        {"LLLP", {3, 1}},  // L L L (layout F); the portrait starts the next page
        {"LLLLL", {4, 1}}, // four landscapes fill layout A
        {"PLP", {2, 1}},
        {"LPP", {2, 1}},
        {"PLL", {3}},
        {"LPL", {3}},
        {"PPPP", {3, 1}},
        {"SSSS", {4}},  // squares count as landscape
        {"LxLLL", {4}}, // a record without any image is passed over
        {"LsLL", {4}},  // a substitute-only record is printed
        {"", {}},       // an album without images gets no page
        {"xx", {}},     // nor one whose records hold no image
        {"PPLLLLP", {2, 4, 1}},
    };
    QStringList albums;
    QList<int> expected;
    for (const Case& c : cases) {
        albums.append(QString::fromLatin1(c.album));
        expected.append(c.pages);
    }
    addAlbums(albums);
    TFourForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    EXPECT_EQ(previewImagesPerPage(form), expected);
    EXPECT_EQ(ui.texts(), QStringList{});
}

TEST_F(FourRun, PreviewPlacesTheThumbnailsInTheLayoutsCells) {
    addAlbums({QStringLiteral("PPL")});
    TFourForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    RecordingCanvas canvas;
    setOutputRedirect(&canvas);
    form.ReportSystem1.setShowStatus(false);
    form.RunReport(false);
    ASSERT_EQ(canvas.pageCount(), 2);
    const double px = 2.54 / 600;
    QList<QRectF> drawn;
    for (const DrawCall& c : canvas.page(1))
        if (c.kind == DrawCall::Kind::Image)
            drawn.append(QRectF(c.rect().topLeft() * px, c.rect().bottomRight() * px));
    ASSERT_EQ(drawn.size(), 2);
    // The thumbnails are 60 x 80: the same shape as the 300 x 400 images.
    for (int i = 1; i <= 2; ++i) {
        const QRectF want = form.cells.place('E', i, true, 400.0 / 300.0);
        EXPECT_NEAR(drawn[i - 1].left(), want.left(), 0.01) << i;
        EXPECT_NEAR(drawn[i - 1].top(), want.top(), 0.01) << i;
        EXPECT_NEAR(drawn[i - 1].right(), want.right(), 0.01) << i;
        EXPECT_NEAR(drawn[i - 1].bottom(), want.bottom(), 0.01) << i;
    }
    // A single landscape image stands in the top-left cell of layout A.
    for (const DrawCall& c : canvas.page(2))
        if (c.kind == DrawCall::Kind::Image) {
            const QRectF want = form.cells.place('A', 1, false, 300.0 / 400.0);
            EXPECT_NEAR(c.rect().left() * px, want.left(), 0.01);
            EXPECT_NEAR(c.rect().top() * px, want.top(), 0.01);
        }
}

TEST_F(FourRun, UnreadableThumbnailIsSkippedInThePreview) {
    const QString id = tables->addAlbum(QStringLiteral("Broken"));
    ImageEntry bad = imageOf('L', 1);
    bad.badThumbnail = true;
    tables->addImage(id, bad);
    tables->addImage(id, imageOf('L', 2));
    TFourForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    form.CaptionReqd->setChecked(true);
    EXPECT_EQ(previewImagesPerPage(form), QList<int>{1});
    EXPECT_TRUE(lastCanvasTexts.contains(QStringLiteral("Image Skipped")));
    EXPECT_TRUE(lastCanvasTexts.contains(QStringLiteral("Picture 1")));
}

TEST_F(FourRun, PrintsFullImagesWithNumbersCaptionsAndTheAlbumAtTheFoot) {
    addAlbums({QStringLiteral("PPLLLLP"), QStringLiteral("L")});
    // A missing file is asked for; refused, its place is marked and the run goes on.
    QFile::remove(sandbox.path(QStringLiteral("drive-D/PICS/IMG00008.JPG")));
    ui.answer(qv::ui::MsgResult::Cancel);
    TFourForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    form.NumberReqd->setChecked(true);
    form.CaptionReqd->setChecked(true);
    form.ReportSystem1.setShowStatus(false);
    form.RunReport(true);
    ASSERT_TRUE(QFile::exists(pdf));
    qv::test::keepForLooking(pdf, QStringLiteral("fourperpage.pdf"));
    qv::test::keepPageImage(pdf, 2, QStringLiteral("fourperpage"));
    EXPECT_EQ(qv::test::pdfPages(pdf), 4);
    EXPECT_EQ(qv::test::pdfOrientation(pdf), QStringLiteral("landscape"));
    EXPECT_EQ(qv::test::pdfImagesPerPage(pdf), (QList<int>{2, 4, 1, 0}));
    EXPECT_TRUE(qv::test::pdfPageText(pdf, 4).contains(QStringLiteral("Image Skipped")));
    EXPECT_EQ(ui.texts().size(), 1); // the media prompt only
    EXPECT_TRUE(qv::test::pdfPageText(pdf, 2).contains(
        QRegularExpression(QStringLiteral("\\b6\\s+Picture 6"))));
    // Each page names its own album at its foot, right-aligned on the right margin.
    for (int page = 1; page <= 4; ++page) {
        const QString text = qv::test::pdfPageText(pdf, page);
        EXPECT_TRUE(text.contains(QStringLiteral("Printed from Quorvella"))) << page;
        const QString album = page < 4 ? QStringLiteral("01") : QStringLiteral("02");
        const qv::test::PdfWord w = qv::test::pdfWord(pdf, page, album);
        ASSERT_FALSE(w.text.isEmpty()) << page;
        EXPECT_NEAR(w.xMax, 29.7 - 2.5, 0.05) << page;
        EXPECT_LT(w.yMin, 21.0 - 2.5 + 0.2);
        EXPECT_GT(w.yMax, 21.0 - 2.5 + 0.2 - 0.05);
    }
}

TEST_F(FourRun, MarginsAreCheckedAndSavedWithADot) {
    TFourForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    ui.answer(qv::ui::MsgResult::Ok);
    form.TopMargTxt->setText(QStringLiteral("two"));
    form.LeftMargTxt->setText(QStringLiteral("0.1"));
    form.RightMargTxt->setText(QStringLiteral("12.75"));
    form.ValidateLayout();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Invalid number. Resetting top margin.")});
    EXPECT_EQ(form.TopMargTxt->text(), QStringLiteral(" 2.50"));
    EXPECT_EQ(form.LeftMargTxt->text(), QStringLiteral(" 0.42"));
    EXPECT_EQ(form.RightMargTxt->text(), QStringLiteral("12.75"));
    form.SaveButtonClick();
    EXPECT_EQ(qv::win::readSetting(QStringLiteral("Margins4pp"), QStringLiteral("Right")),
              QStringLiteral("12.75"));
    EXPECT_EQ(qv::win::readSetting(QStringLiteral("Margins4pp"), QStringLiteral("Left")),
              QStringLiteral(" 0.42"));
    TFourForm again(tables->albumTable(), tables->photoTable());
    again.FormActivate();
    EXPECT_NEAR(again.R, 12.75, 1e-9);
    EXPECT_NEAR(again.L, 0.42, 1e-9);
}

// A bad margin typed and left with Tab is reported once: the box takes the focus from the
// dialog, and the margin box that has the focus then must not check the old text again.
TEST_F(FourRun, BadMarginLeftWithTabIsReportedOnce) {
    TFourForm form(tables->albumTable(), tables->photoTable());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.FormActivate();
    // Each box is a window of its own that is active while it shows, as a real one is.
    auto asABox = [](const qv::ui::MessageRequest&) {
        QWidget box;
        box.show();
        box.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
        return qv::ui::MsgResult::Ok;
    };
    ui.answerWith(asABox);
    ui.answerWith(asABox);
    form.TopMargTxt->setFocus();
    form.TopMargTxt->selectAll();
    QTest::keyClicks(form.TopMargTxt, QStringLiteral("1..5"));
    QTest::keyClick(form.TopMargTxt, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Invalid number. Resetting top margin.")});
    EXPECT_EQ(form.TopMargTxt->text(), QStringLiteral(" 2.50"));
}

TEST_F(FourRun, SubstituteOnlyRecordTakesItsShapeFromItsPicture) {
    // The record holds no width or height; its substitute and thumbnail are 2.5 times as
    // high as wide.
    addAlbums({QStringLiteral("s")});
    TFourForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    form.ReportSystem1.setShowStatus(false);
    for (const bool toPrinter : {false, true}) {
        RecordingCanvas canvas;
        setOutputRedirect(&canvas);
        form.RunReport(toPrinter);
        setOutputRedirect(nullptr);
        const auto kind = toPrinter ? DrawCall::Kind::Picture : DrawCall::Kind::Image;
        const auto drawn = canvas.ofKind(kind);
        ASSERT_EQ(drawn.size(), 1u) << toPrinter;
        const QRectF r = drawn.front().rect();
        ASSERT_GT(r.width(), 0) << toPrinter;
        EXPECT_NEAR(r.height() / r.width(), 2.5, 0.05) << toPrinter;
    }
    EXPECT_EQ(ui.texts(), QStringList{});
}

TEST_F(FourRun, CaptionsTakeTwoLinesAtMostBelowTheirImages) {
    const QString id = tables->addAlbum(QStringLiteral("Words"));
    ImageEntry s = imageOf('L', 7);
    s.caption = QStringLiteral("a long caption ").repeated(4).trimmed();
    tables->addImage(id, s);
    TFourForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    form.captionFont.pointSize = 40; // the caption takes four lines of the image's width
    form.ReportSystem1.setShowStatus(false);
    const double px = 2.54 / 600;
    for (const bool number : {false, true}) {
        form.NumberReqd->setChecked(number);
        form.CaptionReqd->setChecked(true);
        RecordingCanvas canvas;
        setOutputRedirect(&canvas);
        form.RunReport(false);
        setOutputRedirect(nullptr);
        const QRectF image = form.cells.place('A', 1, false, 300.0 / 400.0);
        QList<DrawCall> lines;
        bool numberSeen = false;
        for (const DrawCall& c : canvas.ofKind(DrawCall::Kind::Text)) {
            if (c.text == QStringLiteral("7  "))
                numberSeen = true;
            else if (c.textStyle.pointSize == 40)
                lines.append(c);
        }
        EXPECT_EQ(numberSeen, number);
        ASSERT_EQ(lines.size(), 2) << number;
        // The first line stands one caption line below the image.
        EXPECT_NEAR(lines[0].from.y() * px, image.bottom() + form.cells.C, 0.01);
        EXPECT_GT(lines[1].from.y(), lines[0].from.y());
        for (const DrawCall& l : lines) {
            EXPECT_GE(l.from.x() * px, image.left() - 0.01);
            EXPECT_LE(l.from.x() * px, image.right());
        }
    }
}

// Tables that hold no printable image: neither the printer nor the preview gets a page, and
// the user is told why. Each stage adds to the tables of the one before.
TEST_F(FourRun, NoPrintableImageSendsNoSheetAndSaysSo) {
    const QString nothing = QStringLiteral("There are no images to print.");
    struct Stage {
        const char* what;
        const char* album;
        const char* images; // the images of a new album
    } stages[] = {
        {"no album", nullptr, nullptr},
        {"an album without images", "Empty", ""},
        {"records without image or substitute", "Gaps", "xx"},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.what);
        if (stage.album) {
            const QString id = tables->addAlbum(QString::fromLatin1(stage.album));
            for (int i = 0; stage.images[i]; ++i)
                tables->addImage(id, imageOf(stage.images[i], i + 1));
        }
        ui.clear();
        TFourForm form(tables->albumTable(), tables->photoTable());
        form.FormActivate();
        form.ReportSystem1.setShowStatus(false);
        form.RunReport(true);
        EXPECT_EQ(printer->jobsStarted(), 0);
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(previewImagesPerPage(form), QList<int>{});
        EXPECT_EQ(ui.texts(), (QStringList{nothing, nothing}));
    }
    // The same dialog prints once an album has an image, after the empty ones.
    TFourForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    tables->addImage(tables->addAlbum(QStringLiteral("zz Late")), imageOf('L', 1));
    ui.clear();
    EXPECT_EQ(previewImagesPerPage(form), QList<int>{1});
    EXPECT_EQ(ui.texts(), QStringList{});
}
