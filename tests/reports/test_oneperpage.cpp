// One image per page: the margin rules, the image rectangle, the footer rule, and whole runs
// printed to PDF through the imaging kit.
#include "reports/oneform.h"

#include "core/catalogtables.h"
#include "core/modgear.h"
#include "platform/report/reportsystem.h"
#include "platform/report/statuswindow.h"
#include "platform/win/settings.h"
#include "support_album.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

using namespace qv::report;
using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

namespace {

// Counts the paint events that a window and its children receive while a flag is set.
class PaintCounter : public QObject {
public:
    // Keeps a pointer to the caller's flag, which must outlive the counter. In the test that uses
    // it, drawing is declared before the counter.
    explicit PaintCounter(const bool* counting) : counting_(counting) {}
    int count = 0;
    // Installs the filter on the window and on the children it has at that moment; children added
    // later are not watched. The set stops a repeated call, such as one from a timer, from
    // installing the filter twice.
    void watch(QWidget* window) {
        if (watched_.contains(window))
            return;
        watched_.insert(window);
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    // Returns false, so each paint still reaches its widget; paints are counted only while the
    // flag is true.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && *counting_)
            ++count;
        return false;
    }

private:
    const bool* counting_;
    QSet<QWidget*> watched_;
};

// An A4 page with 0.42 cm strips: 21 x 29.7, printable 20.16 x 28.86.
PageSet a4Portrait() {
    // PageSet::read takes the page size, the printable size and the offsets from the fixed A4
    // printer, in portrait.
    FixedPrinter p(FixedPrinter::a4());
    return PageSet::read(p);
}

} // namespace

// a and c are one 10-point line in centimetres plus 0.25: 10 / 72 x 2.54 + 0.25 = 0.6028. With the
// album line, the minimum is ceil((0.42 + 0.6028) x 100 - 1e-7) / 100 = 1.03. The 1e-7 keeps an
// exact hundredth from rising because of floating-point noise.
TEST(OneMargins, TopRule) {
    const PageSet s = a4Portrait();
    const double a = 10 / 72.0 * 2.54 + 0.25, c = 10 / 72.0 * 2.54 + 0.25;
    const double withAlbum = std::ceil((s.OY + a) * 100 - 1e-7) / 100;
    struct Case {
        double top;
        OneInclusion inc;
        double expected;
    } cases[] = {
        {0.1, {false, false, false}, 0.42},            // raised to the offset
        {0.1, {false, false, true}, withAlbum},        // plus the album line
        {5.0, {true, false, true}, 5.0},               // kept
        {40.0, {true, false, false}, 0.42},            // beyond the printable height
        {s.OY + s.PH - c, {true, false, false}, 0.42}, // no room for the caption
        {s.OY + s.PH - c, {false, false, false}, s.OY + s.PH - c},
    };
    // The cases follow the case comments. A top below the minimum is raised to the offset, or to
    // 1.03 with the album line. A top beyond the printable height, or one leaving no room for the
    // caption when the first flag is set, falls back to 0.42.
    for (const Case& k : cases)
        EXPECT_NEAR(OneTopRule(k.top, s, a, c, k.inc), k.expected, 1e-9) << k.top;
    EXPECT_NEAR(withAlbum, 1.03, 1e-9);
}

// The bottom strip is H - PH - OY = 29.7 - 28.86 - 0.42 = 0.42. Adding c gives 1.0228, which rises
// to 1.03, and that is the minimum when the first inclusion flag is set.
TEST(OneMargins, BottomLeftRightRules) {
    const PageSet s = a4Portrait();
    const double c = 10 / 72.0 * 2.54 + 0.25;
    const double bottomMin = std::ceil((s.H - s.PH - s.OY + c) * 100 - 1e-7) / 100;
    EXPECT_NEAR(OneBottomRule(0, 2.5, s, c, {true, false, false}), bottomMin, 1e-9);
    EXPECT_NEAR(OneBottomRule(0, 2.5, s, c, {false, false, false}), 0.42, 1e-9);
    // A bottom margin that meets the top margin falls back to its minimum.
    EXPECT_NEAR(OneBottomRule(20, 10, s, c, {false, false, false}), 0.42, 1e-9);
    EXPECT_NEAR(OneBottomRule(3, 10, s, c, {false, false, false}), 3, 1e-9);
    // The left and right rules raise 0.2 to 0.42. A side of 19 with the other side at 2.5 leaves
    // no width on a 21 cm page, so it also falls back to 0.42.
    EXPECT_NEAR(OneLeftRule(0.2, 2.5, s), 0.42, 1e-9);
    EXPECT_NEAR(OneLeftRule(19, 2.5, s), 0.42, 1e-9);
    EXPECT_NEAR(OneLeftRule(3, 2.5, s), 3, 1e-9);
    EXPECT_NEAR(OneRightRule(0.2, 2.5, s), 0.42, 1e-9);
    EXPECT_NEAR(OneRightRule(19, 2.5, s), 0.42, 1e-9);
}

// The aspect is width over height. At 2.0, the image is 16 x 8 inside the 16 x 24.7 area and
// centred down at 2.5 + 24.7 / 2 = 14.85. At 0.25, the full height of 24.7 gives a width of 6.175,
// centred at 10.5.
TEST(OneImage, RectangleFitsAndCentres) {
    const PageSet s = a4Portrait();
    const OneMarginSet m{2.5, 2.5, 2.5, 2.5};
    // A wide image fills the width; a tall one the height.
    QRectF r = OneImageRectangle(s, m, 2.0);
    EXPECT_NEAR(r.left(), 2.5, 1e-9);
    EXPECT_NEAR(r.width(), s.W - 5, 1e-9);
    EXPECT_NEAR(r.height(), (s.W - 5) / 2, 1e-9);
    EXPECT_NEAR(r.center().y(), 2.5 + (s.H - 5) / 2, 1e-9);
    r = OneImageRectangle(s, m, 0.25);
    EXPECT_NEAR(r.top(), 2.5, 1e-9);
    EXPECT_NEAR(r.height(), s.H - 5, 1e-9);
    EXPECT_NEAR(r.width(), (s.H - 5) * 0.25, 1e-9);
    EXPECT_NEAR(r.center().x(), s.W / 2, 1e-9);
}

// The footer depth must fit below the image on both the portrait and the landscape set: tight
// margins on either one, or a 17 cm depth, make it fail.
TEST(OneFooter, PrintsOnlyWhenItFitsBelowTheImageOnBothSets) {
    const PageSet p = a4Portrait();
    FixedPrinter lp(FixedPrinter::a4());
    lp.setOrientation(Orientation::Landscape);
    const PageSet l = PageSet::read(lp);
    const OneMarginSet roomy{2.5, 2.5, 2.5, 2.5};
    const OneMarginSet tight{0.42, 0.42, 0.42, 0.42};
    EXPECT_TRUE(OneFooterFits(p, roomy, l, roomy, 3.0));
    EXPECT_FALSE(OneFooterFits(p, tight, l, roomy, 3.0));
    EXPECT_FALSE(OneFooterFits(p, roomy, l, tight, 3.0));
    EXPECT_FALSE(OneFooterFits(p, roomy, l, roomy, 17.0));
}

// A caption block that the bottom margin has no room for takes its room from the image area:
// the image is fitted and centred in what is left above the block.
TEST(OneImage, CaptionBelowTakesItsRoomFromTheImageOnlyWhereTheMarginHasNone) {
    const PageSet s = a4Portrait();
    const OneMarginSet m{2.5, 2.5, 2.5, 2.5};
    // floor is the printable bottom, 0.42 + 28.86 = 29.28, and the caption block of the given
    // depth rises from there.
    const double floor = s.OY + s.PH;
    struct Case {
        const char* what;
        double aspect, depth;
        bool moved;
    } cases[] = {
        {"a tall image, a line in the bottom margin", 0.5, 1.0, false},
        {"a tall image, lines past the floor", 0.5, 3.0, true},
        {"a wide image with room below it", 2.0, 3.0, false},
        {"a wide image, lines past its room", 2.0, 12.0, true},
        {"no room even for the whole area", 0.5, 27.0, false},
    };
    // For example, a tall image ends at 29.7 - 2.5 = 27.2. A depth of 1 starts at 28.28 and stays
    // below it, while a depth of 3 starts at 26.28, so the bottom becomes 29.7 - 26.28 = 3.42. A
    // wide image ends at 18.85, so only a depth of 12 (start 17.28) moves it. A depth of 27 starts
    // above the 2.5 top, so nothing moves.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        OneMarginSet above = m;
        if (k.moved)
            above.bottom = s.H - (floor - k.depth);
        const QRectF want = OneImageRectangle(s, above, k.aspect);
        const QRectF r = OneImageAboveCaption(s, m, k.aspect, k.depth, floor);
        EXPECT_NEAR(r.top(), want.top(), 1e-9);
        EXPECT_NEAR(r.bottom(), want.bottom(), 1e-9);
        EXPECT_NEAR(r.left(), want.left(), 1e-9);
        EXPECT_NEAR(r.right(), want.right(), 1e-9);
        if (k.moved)
            EXPECT_LE(r.bottom(), floor - k.depth + 1e-9);
    }
}

// The printer writes to out.pdf in the sandbox, so each run leaves a PDF to inspect. album holds
// the album table's path for tests that build a form without adding records.
class OnePerPageRun : public ::testing::Test {
protected:
    void SetUp() override {
        printer = qv::test::installA4Printer();
        pdf = sandbox.path(QStringLiteral("out.pdf"));
        printer->setOutputFile(pdf);
        tablesPtr = std::make_unique<ReportAlbum>(sandbox);
        album = tablesPtr->albumTable();
    }
    void TearDown() override { setCurrentPrinter(nullptr); }

    DriveSandbox sandbox;
    std::shared_ptr<FixedPrinter> printer;
    QString pdf;
    std::unique_ptr<ReportAlbum> tablesPtr;
    QString album;
    qv::ui::ScriptedUi ui;
};

// In single mode, with image number 3, the 600 x 300 image prints on one landscape page. The album
// name and the number are ticked before ValidateMargins, so the margins leave room for their
// lines, and the status window is turned off.
TEST_F(OnePerPageRun, SingleLandscapeImageTurnsTheSheetAndPrintsItsTexts) {
    ReportAlbum& tables = *tablesPtr;
    const QString id = tables.addAlbum(QStringLiteral("Summer Walks"));
    tables.addImage(id, ImageEntry{3, 600, 300, QStringLiteral("Harbour at dusk")});
    TOneForm form(tables.albumTable(), tables.photoTable(), true, id, 3);
    form.FormActivate();
    form.AlbumName->setChecked(true);
    form.NumberReqd->setChecked(true);
    form.ValidateMargins();
    form.ReportSystem1.setShowStatus(false);
    form.PrintButtonClick();
    EXPECT_EQ(ui.texts(), QStringList{});
    ASSERT_TRUE(QFile::exists(pdf));
    qv::test::keepForLooking(pdf, QStringLiteral("oneperpage.pdf"));
    EXPECT_EQ(qv::test::pdfPages(pdf), 1);
    EXPECT_EQ(qv::test::pdfOrientation(pdf), QStringLiteral("landscape"));
    EXPECT_EQ(qv::test::pdfImageCount(pdf), 1);
    // pdftotext writes to standard output when given "-". The pattern allows any whitespace
    // between the number and the caption.
    const QString text = qv::test::runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Summer Walks"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("3\\s+Harbour at dusk"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Printed from Quorvella"))) << text.toStdString();
}

// The side margins' boxes show their values whole, and a print leaves the dialog its size
// (the progress panel shows and hides inside it).
TEST_F(OnePerPageRun, MarginBoxesShowTheirValuesAndPrintingKeepsTheDialogsSize) {
    ReportAlbum& tables = *tablesPtr;
    const QString id = tables.addAlbum(QStringLiteral("Summer Walks"));
    tables.addImage(id, ImageEntry{3, 600, 300, QStringLiteral("Harbour at dusk")});
    TOneForm form(tables.albumTable(), tables.photoTable(), true, id, 3);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.FormActivate();
    QCoreApplication::processEvents();
    // The 8 pixels allow for the edit's frame beyond its text margins, so each margin text must
    // fit whole in its box.
    for (QLineEdit* e :
         {form.TopMargPort, form.BotMargPort, form.LeftmargPort, form.RightMargPort,
          form.TopMargLand, form.BotMargLand, form.Leftmargland, form.RightMargland}) {
        const QMargins inside = e->textMargins();
        EXPECT_GE(e->width() - inside.left() - inside.right() - 8,
                  e->fontMetrics().horizontalAdvance(e->text()))
            << e->objectName().toStdString() << " " << e->text().toStdString();
    }
    const QSize before = form.size();
    form.ReportSystem1.setShowStatus(false);
    // Two prints in a row, checking the size after each one, so a progress panel that is shown and
    // hidden doesn't grow the dialog.
    for (int run = 0; run < 2; ++run) {
        form.PrintButtonClick();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.size(), before) << "after print " << run + 1;
    }
}

// Runs over all records. The wrapped print hook records, before each page is drawn, the album
// label and whether the thumbnail label holds a picture.
TEST_F(OnePerPageRun, ProgressPanelShowsTheRecordBeingPrinted) {
    ReportAlbum& tables = *tablesPtr;
    const QString first = tables.addAlbum(QStringLiteral("Autumn"));
    tables.addImage(first, ImageEntry{1, 600, 300, QStringLiteral("Leaves")});
    const QString second = tables.addAlbum(QStringLiteral("Winter"));
    ImageEntry broken{1, 300, 600, QStringLiteral("Snow")};
    broken.badThumbnail = true;
    tables.addImage(second, broken);
    TOneForm form(tables.albumTable(), tables.photoTable(), false, QString(), 0);
    form.FormActivate();
    form.ReportSystem1.setShowStatus(false);
    QStringList albums;
    QList<bool> thumbnails;
    // The original hook is kept in a copy so the wrapper can still print the page after recording.
    const auto print = form.ReportSystem1.onPrint;
    form.ReportSystem1.onPrint = [&](ReportSystem& r) {
        albums.append(form.ProcessAlbum->text());
        thumbnails.append(!form.ProcessThumb->pixmap().isNull());
        print(r);
    };
    form.PrintButtonClick();
    EXPECT_EQ(ui.texts(), QStringList{});
    EXPECT_EQ(albums, (QStringList{QStringLiteral("Autumn"), QStringLiteral("Winter")}));
    // An unreadable thumbnail leaves the picture empty instead of the previous record's.
    EXPECT_EQ(thumbnails, (QList<bool>{true, false}));
}

// While a run's status shows, the diagrams' legend stays in view above it, every word of it,
// and the record's thumbnail shows whole in the status, with small and large font previews.
TEST_F(OnePerPageRun, TheRunsStatusLeavesTheLegendInView) {
    // Stores a 64 x 128 thumbnail through a cursor edit and post, before any form reads the
    // tables.
    ReportAlbum& tables = *tablesPtr;
    const QString id = tables.addAlbum(QStringLiteral("Summer Walks"));
    tables.addImage(id, ImageEntry{1, 300, 600, QStringLiteral("Harbour at dusk")});
    {
        // A thumbnail of the largest height the program makes.
        qv::db::Cursor images(tables.photoTable());
        ASSERT_TRUE(images.findKey({id, 1}));
        images.edit();
        images.setValue(QStringLiteral("Thumbnail"),
                        WrapThumbnailBitmap(qv::test::bitmapBytes(64, 128, Qt::darkGreen)));
        images.post();
    }
    // The font sizes are written before each form is built, so the form and its status are laid
    // out with 10- and then 24-point fonts.
    for (const char* size : {"10", "24"}) {
        SCOPED_TRACE(size);
        for (const char* section : {"AlbumFont", "CaptionFont"})
            qv::win::writeSetting(QString::fromLatin1(section), QStringLiteral("Size"),
                                  QString::fromLatin1(size));
        TOneForm form(tables.albumTable(), tables.photoTable(), false, QString(), 0);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        form.ReportSystem1.setShowStatus(false);
        int pages = 0;
        const auto print = form.ReportSystem1.onPrint;
        form.ReportSystem1.onPrint = [&](ReportSystem& r) {
            ++pages;
            const QRect panel = form.Progress->geometry();
            EXPECT_TRUE(form.Progress->isVisible());
            EXPECT_TRUE(form.rect().contains(panel));
            const QRect legend(form.Legend->mapTo(&form, QPoint(0, 0)), form.Legend->size());
            EXPECT_FALSE(panel.intersects(legend));
            // The middle of each word is the legend's own: nothing lies over it.
            const QString text = form.Legend->text();
            const QFontMetrics metrics = form.Legend->fontMetrics();
            for (const char* word : {"Non-printing Area", "Printable Area", "Image Area"}) {
                const int at = int(text.indexOf(QLatin1String(word)));
                ASSERT_GE(at, 0) << word;
                // The word's middle is the legend's contents left, plus the advance of the text
                // before the word, plus half the word's advance, taken at half the legend's
                // height. childAt must find the legend itself there.
                const QPoint middle(form.Legend->contentsRect().left() +
                                        metrics.horizontalAdvance(text.left(at)) +
                                        metrics.horizontalAdvance(QLatin1String(word)) / 2,
                                    form.Legend->height() / 2);
                EXPECT_EQ(form.childAt(form.Legend->mapTo(&form, middle)), form.Legend) << word;
            }
            // The thumbnail shows whole inside the status.
            const QPixmap thumbnail = form.ProcessThumb->pixmap();
            EXPECT_FALSE(thumbnail.isNull());
            EXPECT_LE(thumbnail.height(), form.ProcessThumb->height());
            EXPECT_TRUE(panel.contains(
                QRect(form.ProcessThumb->mapTo(&form, QPoint(0, 0)), form.ProcessThumb->size())));
            print(r);
        };
        // Each size prints into a new file: replacing one is asked about, which is not this
        // test's.
        QFile::remove(pdf);
        form.PrintButtonClick();
        // One record gives exactly one page, and the panel is hidden again once the run ends.
        EXPECT_EQ(pages, 1);
        EXPECT_FALSE(form.Progress->isVisible());
        EXPECT_EQ(ui.texts(), QStringList{});
    }
}

// With recordSize false, the record holds no size, so the page's orientation comes from the
// substitute image as loaded: the 300 x 600 entry gives portrait.
TEST_F(OnePerPageRun, SubstituteOnlyRecordTakesItsShapeFromTheLoadedImage) {
    ReportAlbum& tables = *tablesPtr;
    const QString id = tables.addAlbum(QStringLiteral("Scans"));
    ImageEntry entry{1, 300, 600, QStringLiteral("Tall")};
    entry.noImage = true;
    entry.substitute = true;
    entry.recordSize = false;
    tables.addImage(id, entry);
    TOneForm form(tables.albumTable(), tables.photoTable(), false, QString(), 0);
    form.FormActivate();
    form.ReportSystem1.setShowStatus(false);
    form.PrintButtonClick();
    EXPECT_EQ(ui.texts(), QStringList{});
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(qv::test::pdfOrientation(pdf), QStringLiteral("portrait"));
    EXPECT_EQ(qv::test::pdfImageCount(pdf), 1);
}

// In single mode, a record with no image asks nothing and starts no printer job.
TEST_F(OnePerPageRun, NoImageRecordInSingleModePrintsNothingAndAsksNothing) {
    ReportAlbum& tables = *tablesPtr;
    const QString id = tables.addAlbum(QStringLiteral("Gaps"));
    ImageEntry entry{1, 300, 200};
    entry.noImage = true;
    entry.substitute = true;
    tables.addImage(id, entry);
    TOneForm form(tables.albumTable(), tables.photoTable(), true, id, 1);
    form.FormActivate();
    form.PrintButtonClick();
    EXPECT_EQ(ui.texts(), QStringList{});
    EXPECT_EQ(printer->jobsStarted(), 0);
}

// The first image's file is removed, and the queued answers are Cancel for the media check, then
// No for the question. No job starts.
TEST_F(OnePerPageRun, MissingFileAsksWhetherToGoOnAndNoStops) {
    ReportAlbum& tables = *tablesPtr;
    const QString id = tables.addAlbum(QStringLiteral("Lost"));
    tables.addImage(id, ImageEntry{1, 300, 200});
    tables.addImage(id, ImageEntry{2, 300, 200});
    QFile::remove(sandbox.path(QStringLiteral("drive-D/PICS/IMG00001.JPG")));
    // The media check asks for the missing file; cancelling it leads to the question.
    ui.answer({qv::ui::MsgResult::Cancel, qv::ui::MsgResult::No});
    TOneForm form(tables.albumTable(), tables.photoTable(), false, QString(), 0);
    form.FormActivate();
    form.ReportSystem1.setShowStatus(false);
    form.PrintButtonClick();
    ASSERT_FALSE(ui.texts().isEmpty());
    EXPECT_EQ(ui.texts().last(),
              QStringLiteral("Do you wish to continue to print the rest of the images?"));
    EXPECT_EQ(printer->jobsStarted(), 0);
}

// A run of three images, the second a 5120 x 2880 photograph. While its page is drawn (the
// photograph decoded and drawn for the printer) the status window paints and takes a click
// on Cancel: that page is not printed, and the question decides about the rest. One status
// window serves the whole run, and the file the printer prints to holds the pages printed.
TEST_F(OnePerPageRun, CancelClickedWhileAPhotographIsDrawnStopsItsPage) {
    // The test needs a large system wallpaper and fails with the package's name if it is absent.
    // The photograph is copied over the second image's file.
    const QString photograph =
        QStringLiteral("/usr/share/wallpapers/Flow/contents/images/5120x2880.jpg");
    ASSERT_TRUE(QFile::exists(photograph)) << "plasma-workspace-wallpapers";
    ReportAlbum& tables = *tablesPtr;
    const QString id = tables.addAlbum(QStringLiteral("Flow"));
    tables.addImage(id, ImageEntry{1, 400, 300, QStringLiteral("Before")});
    tables.addImage(id, ImageEntry{2, 5120, 2880, QStringLiteral("Flow")});
    tables.addImage(id, ImageEntry{3, 300, 400, QStringLiteral("After")});
    const QString file = sandbox.path(QStringLiteral("drive-D/PICS/IMG00002.JPG"));
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(photograph, file));
    const QString question = QStringLiteral("Printing aborted for current page. Do you wish to "
                                            "continue to print the rest of the images?");
    struct Case {
        qv::ui::MsgResult answer;
        QStringList pages;
    } cases[] = {
        {qv::ui::MsgResult::No, {QStringLiteral("Before")}},
        {qv::ui::MsgResult::Yes, {QStringLiteral("Before"), QStringLiteral("After")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pages.size());
        QFile::remove(pdf);
        ui.clear();
        ui.answer(k.answer);
        TOneForm form(tables.albumTable(), tables.photoTable(), false, QString(), 0);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // What the status window does while each image's page is drawn.
        bool drawing = false;
        // Collects the status window seen at each page; a single entry at the end means one window
        // served every page.
        QSet<StatusWindow*> windows;
        int paintsWhileDrawing = 0;
        bool clickedWhileDrawing = false;
        bool paintAsked = false;
        const auto print = form.ReportSystem1.onPrint;
        form.ReportSystem1.onPrint = [&](ReportSystem& r) {
            windows.insert(r.statusWindow());
            drawing = true;
            print(r);
            drawing = false;
        };
        PaintCounter painted(&drawing);
        QTimer watcher;
        // Every 20 ms, the timer watches the current status window and copies the paint count. On
        // page 2, while drawing, it asks for one repaint, then clicks Cancel once a paint has
        // arrived and the button is enabled. It fires only while the run processes events.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            StatusWindow* status = form.ReportSystem1.statusWindow();
            if (!status)
                return;
            painted.watch(status);
            paintsWhileDrawing = painted.count;
            if (!drawing)
                return;
            // The status text "Printing Page 2" marks the photograph's page, which is the second
            // record.
            const bool onPhotograph = status->statusText() == QStringLiteral("Printing Page 2");
            // A paint is asked for while the photograph is drawn: whether one comes then does
            // not hang on a paint the window happened to have pending.
            if (onPhotograph && !paintAsked) {
                status->update();
                paintAsked = true;
            }
            if (onPhotograph && paintsWhileDrawing > 0 && !clickedWhileDrawing &&
                status->cancelButton()->isEnabled()) {
                QTest::mouseClick(status->cancelButton(), Qt::LeftButton);
                clickedWhileDrawing = true;
            }
        });
        watcher.start(20);
        form.PrintButton->click();
        watcher.stop();
        EXPECT_TRUE(clickedWhileDrawing);
        EXPECT_GT(paintsWhileDrawing, 0);
        EXPECT_EQ(windows.size(), 1) << "one status window for the run";
        // Only the abort question is asked. Answering No leaves just "Before" in the PDF, and Yes
        // adds "After".
        EXPECT_EQ(ui.texts(), QStringList{question});
        ASSERT_EQ(qv::test::pdfPages(pdf), k.pages.size());
        for (int page = 1; page <= k.pages.size(); ++page)
            EXPECT_TRUE(qv::test::pdfPageText(pdf, page).contains(k.pages.at(page - 1)));
    }
}

// A photograph whose file another program rewrites in place or cuts short after the report
// loaded it for its page, before the page is drawn, prints as it was loaded.
TEST_F(OnePerPageRun, APhotographPrintsAsItWasLoadedWhateverBecomesOfItsFile) {
    // Keeps the red JPEG's bytes so each case can restore the file, and builds blue bytes of the
    // same dimensions for the rewrite.
    ReportAlbum& tables = *tablesPtr;
    const QString id = tables.addAlbum(QStringLiteral("Red"));
    tables.addImage(id, ImageEntry{1, 1600, 1200, QStringLiteral("Red"), Qt::red});
    const QString file = sandbox.path(QStringLiteral("drive-D/PICS/IMG00001.JPG"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray red = f.readAll();
    f.close();
    const QByteArray blue = qv::test::jpegBytes(1600, 1200, Qt::blue);
    for (bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "rewritten in place");
        DriveSandbox::writeFile(file, red);
        QFile::remove(pdf);
        TOneForm form(tables.albumTable(), tables.photoTable(), true, id, 1);
        form.FormActivate();
        form.ReportSystem1.setShowStatus(false);
        const auto print = form.ReportSystem1.onPrint;
        // Runs after the image was loaded and before the page is drawn. It either overwrites the
        // file with the blue bytes, or cuts it to 1000 bytes without writing.
        form.ReportSystem1.onPrint = [&](ReportSystem& r) {
            QFile changed(file);
            EXPECT_TRUE(changed.open(QIODevice::ReadWrite));
            if (!cut)
                changed.write(blue);
            // Resizing to the blue length leaves no red bytes beyond the blue ones, and resizing
            // to 1000 leaves a truncated JPEG.
            changed.resize(cut ? 1000 : blue.size());
            changed.close();
            print(r);
        };
        form.PrintButtonClick();
        EXPECT_EQ(ui.texts(), QStringList{});
        ASSERT_EQ(qv::test::pdfImageCount(pdf), 1);
        const QString prefix = sandbox.path(QStringLiteral("printed"));
        // pdfimages -png writes the first image as prefix-000.png. Its middle pixel must still be
        // red, showing the page used the image as loaded.
        qv::test::runTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, prefix});
        const QImage printed(prefix + QStringLiteral("-000.png"));
        ASSERT_FALSE(printed.isNull());
        const QColor middle = printed.pixelColor(printed.width() / 2, printed.height() / 2);
        EXPECT_GT(middle.red(), 200) << middle.name().toStdString();
        EXPECT_LT(middle.blue(), 60) << middle.name().toStdString();
    }
}

TEST_F(OnePerPageRun, APrinterThatCannotPrintIsReportedOnceAndEndsTheRun) {
    ReportAlbum& tables = *tablesPtr;
    const QString id = tables.addAlbum(QStringLiteral("Offline"));
    for (int i = 1; i <= 3; ++i)
        tables.addImage(id, ImageEntry{i, 40, 30});
    // An empty output file leaves the printer unable to print. The message comes once, and one job
    // starts for the three images.
    printer->setOutputFile(QString());
    TOneForm form(tables.albumTable(), tables.photoTable(), false, QString(), 0);
    form.FormActivate();
    form.PrintButtonClick();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("The printer cannot print.")});
    EXPECT_EQ(printer->jobsStarted(), 1);
}

// "abc" brings the message naming the landscape right margin and restores the previous " 2.50". A
// portrait top of 0 with the album name ticked then rises to 1.03, the minimum worked out for the
// top rule.
TEST_F(OnePerPageRun, InvalidMarginTextKeepsThePreviousValueWithItsOwnWords) {
    TOneForm form(album, album, false, QString(), 0);
    form.FormActivate();
    ui.answer(qv::ui::MsgResult::Ok);
    form.RightMargland->setText(QStringLiteral("abc"));
    form.ValidateMargins();
    EXPECT_EQ(ui.texts(),
              QStringList{QStringLiteral("Invalid number. Resetting landscape right margin.")});
    EXPECT_EQ(form.RightMargland->text(), QStringLiteral(" 2.50"));
    form.TopMargPort->setText(QStringLiteral("0"));
    form.AlbumName->setChecked(true);
    form.ValidateMargins();
    EXPECT_EQ(form.TopMargPort->text(), QStringLiteral(" 1.03"));
}

// A 60-character caption at 24 points is wider than any page: it is printed as lines, each
// inside the printable area, and the lines below the first take room from the image where the
// bottom margin has none for them. Read back from the PDF with the words' boxes.
TEST_F(OnePerPageRun, LongCaptionIsPrintedAsLinesInsideThePrintableArea) {
    ReportAlbum& tables = *tablesPtr;
    const QString caption =
        QStringLiteral("Fishing boats drawn up on the shingle below the old sea wall");
    ASSERT_EQ(caption.size(), 60);
    struct Case {
        const char* what;
        int width, height;
        bool number;
        const char* margin; // every stored portrait and landscape margin
        int lines;
    } cases[] = {
        {"tall image, caption only", 300, 600, false, "2.5", 2},
        {"wide image, number and caption", 600, 300, true, "2.5", 1},
        {"tall image, least margins", 300, 600, false, "0", 2},
        {"tall image, number, least margins", 300, 600, true, "0", 2},
    };
    const PageSet a4 = a4Portrait();
    int position = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString id = tables.addAlbum(QStringLiteral("Coast %1").arg(++position));
        tables.addImage(id, ImageEntry{position, k.width, k.height, caption});
        // The settings are written before each form is built, so the form reads a 24-point
        // caption, the number flag and the given margins.
        qv::win::writeSetting(QStringLiteral("CaptionFont"), QStringLiteral("Size"),
                              QStringLiteral("24"));
        qv::win::writeSetting(QStringLiteral("SingInclude"), QStringLiteral("Number"),
                              k.number ? QStringLiteral("1") : QStringLiteral("0"));
        for (const char* section : {"Margins Portrait", "Margins Landscape"})
            for (const char* value : {"Top", "Bottom", "Left", "Right"})
                qv::win::writeSetting(QString::fromLatin1(section), QString::fromLatin1(value),
                                      QString::fromLatin1(k.margin));
        QFile::remove(pdf);
        TOneForm form(tables.albumTable(), tables.photoTable(), true, id, position);
        form.FormActivate();
        form.ReportSystem1.setShowStatus(false);
        form.PrintButton->click();
        EXPECT_EQ(ui.texts(), QStringList{});
        ASSERT_TRUE(QFile::exists(pdf));
        qv::test::keepPageImage(pdf, 1, QStringLiteral("onecaption%1").arg(position));
        const bool wide = k.width > k.height;
        // A wide image prints on a landscape sheet, so the right limit uses A4's height as the
        // page width.
        const double pageW = wide ? a4.H : a4.W;
        // The caption's words are the tall ones; the footer's are small, and below them.
        const qv::test::PdfWord footer = qv::test::pdfWord(pdf, 1, QStringLiteral("Printed"));
        ASSERT_FALSE(footer.text.isEmpty());
        QStringList words;
        QList<double> lineTops;
        for (const qv::test::PdfWord& w : qv::test::pdfWords(pdf, 1)) {
            // Words less than 0.5 high are the footer's small ones and are skipped. Each caption
            // word must lie inside the printable area and above the footer's top.
            if (w.yMax - w.yMin < 0.5)
                continue;
            words.append(w.text);
            // A word starts a new line when its top lies more than 0.3 below the last line's top.
            // This relies on the words coming in reading order.
            if (lineTops.isEmpty() || w.yMin > lineTops.last() + 0.3)
                lineTops.append(w.yMin);
            EXPECT_GE(w.xMin, a4.OX - 0.01) << w.text.toStdString();
            EXPECT_LE(w.xMax, pageW - a4.OX + 0.01) << w.text.toStdString();
            EXPECT_GE(w.yMin, a4.OY - 0.01) << w.text.toStdString();
            EXPECT_LE(w.yMax, footer.yMin + 0.01) << w.text.toStdString();
        }
        const QString expected =
            (k.number ? QString::number(position) + QLatin1Char(' ') : QString()) + caption;
        EXPECT_EQ(words.join(QLatin1Char(' ')), expected);
        EXPECT_EQ(lineTops.size(), k.lines);
    }
}
