// CD case inserts: the album's media, the thumbnails of one medium in the outer front, inner
// front and back grids, the texts and spines, and whole runs printed to PDF.
#include "reports/cdform.h"

#include "platform/report/recordingcanvas.h"
#include "support_album.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace qv::report;
using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

class CdRun : public ::testing::Test {
protected:
    // The A4 printer becomes the current one and gets its output file before any form exists, so
    // each DoPrint(true) in a test writes cd.pdf unless a test redirects it.
    void SetUp() override {
        printer = qv::test::installA4Printer();
        pdf = sandbox.path(QStringLiteral("cd.pdf"));
        printer->setOutputFile(pdf);
        tables = std::make_unique<ReportAlbum>(sandbox);
    }
    // Clearing the current printer keeps this test's printer from staying current after the
    // fixture is gone.
    void TearDown() override { setCurrentPrinter(nullptr); }

    // An image on a medium (an empty label: embedded or on a fixed disk).
    void add(const QString& album, int position, const QString& label, bool noImage = false,
             bool badThumbnail = false) {
        // The caption is "P" plus the position, e.g. position 7 gives "P7"; every image is 400 by
        // 300.
        ImageEntry s{position, 400, 300, QStringLiteral("P%1").arg(position)};
        s.volumeLabel = label;
        s.noImage = noImage;
        s.badThumbnail = badThumbnail;
        // An image is referenced only when it has a medium label; an empty label makes it
        // embedded, so it belongs to no medium.
        s.referenced = !label.isEmpty();
        tables->addImage(album, s);
    }
    // Holiday: 30 images on PHOTOS (one with an unreadable thumbnail), two of them without
    // an image, two embedded, three on OTHER.
    void holiday() {
        // Positions 1 to 30 are on PHOTOS with position 6 (i == 5) unreadable, 31 and 32 are on
        // PHOTOS with no image, 33 and 34 are embedded, and 35 to 37 are on OTHER.
        const QString id = tables->addAlbum(QStringLiteral("Holiday"));
        int p = 0;
        for (int i = 0; i < 30; ++i)
            add(id, ++p, QStringLiteral("PHOTOS"), false, i == 5);
        add(id, ++p, QStringLiteral("PHOTOS"), true);
        add(id, ++p, QStringLiteral("PHOTOS"), true);
        add(id, ++p, QStringLiteral(""));
        add(id, ++p, QStringLiteral(""));
        tables->addVolume(QStringLiteral("OTHER"), QStringLiteral("Work Disc"));
        for (int i = 0; i < 3; ++i)
            add(id, ++p, QStringLiteral("OTHER"));
    }

    // sandbox is declared before tables, so tables, which holds a reference to the sandbox, is
    // destroyed first.
    DriveSandbox sandbox;
    std::shared_ptr<FixedPrinter> printer;
    QString pdf;
    std::unique_ptr<ReportAlbum> tables;
    qv::ui::ScriptedUi ui;
};

TEST_F(CdRun, PrintsBothInsertsWithTheThumbnailsOfTheChosenMedium) {
    holiday();
    TCDForm form(QStringLiteral("Holiday"));
    form.FormActivate();
    ASSERT_TRUE(form.dialogOk);
    EXPECT_EQ(form.MediaComboBox->count(), 2);
    EXPECT_EQ(form.MediaComboBox->currentText(), QStringLiteral("Holiday Disc"));
    // PHOTOS has 32 entries, and the two without an image are not counted, leaving 30.
    EXPECT_EQ(form.imageCount, 30);
    // "Auto": n = 3 holds 6 + 9 + 9 = 24 cells, n = 4 holds 12 + 16 + 16 = 44.
    EXPECT_EQ(form.layout.n, 4);
    // Auto picks 4 because 24 < 30 <= 44.
    EXPECT_EQ(form.NumTotal->text(), QStringLiteral("Maximum Thumbnails: 44"));
    form.ImageNumbers->setChecked(true);
    form.ReportSystem1.setShowStatus(false);
    form.DoPrint(true);
    // No message box was shown during the print.
    EXPECT_EQ(ui.texts(), QStringList{});
    ASSERT_TRUE(QFile::exists(pdf));
    qv::test::keepForLooking(pdf, QStringLiteral("cdinserts.pdf"));
    qv::test::keepPageImage(pdf, 1, QStringLiteral("cdinserts-front"));
    qv::test::keepPageImage(pdf, 2, QStringLiteral("cdinserts-back"));
    EXPECT_EQ(qv::test::pdfOrientation(pdf), QStringLiteral("landscape"));
    // 29 readable thumbnails: 12 outer and 16 inner on the front, the last one on the back.
    EXPECT_EQ(qv::test::pdfImagesPerPage(pdf), (QList<int>{28, 1}));
    const QString front = qv::test::pdfPageText(pdf, 1);
    EXPECT_TRUE(front.contains(QStringLiteral("Holiday Disc")));
    EXPECT_FALSE(front.contains(QStringLiteral("Work Disc")));
    EXPECT_FALSE(front.contains(QStringLiteral("Printed from")));
    // The album name is centred on the outer front, above its grid.
    const qv::test::PdfWord name = qv::test::pdfWord(pdf, 1, QStringLiteral("Holiday"));
    // The expected centre works out to 0.42 + 1 + 18.15 = 19.57 cm from the page's left edge.
    EXPECT_NEAR((name.xMin + name.xMax) / 2, 0.42 + 1 + 18.15, 0.05);
    EXPECT_LT(name.yMax, 0.42 + 1 + form.layout.uy);
    // The spines carry the media label.
    EXPECT_EQ(qv::test::pdfPageText(pdf, 2).count(QStringLiteral("Holiday")), 2);

    // Without the front the back still takes up where the front would have ended.
    const QString backOnly = sandbox.path(QStringLiteral("back.pdf"));
    // The same form is printed again to a second file, with only the back insert chosen.
    printer->setOutputFile(backOnly);
    form.FrontInsert->setChecked(false);
    form.DoPrint(true);
    // The back still starts at the 29th thumbnail rather than the first, so it holds one image.
    EXPECT_EQ(qv::test::pdfImagesPerPage(backOnly), QList<int>{1});
}

TEST_F(CdRun, CellsOfTheFrontGridsAreFramedAndFilledInRowOrder) {
    holiday();
    TCDForm form(QStringLiteral("Holiday"));
    form.FormActivate();
    RecordingCanvas canvas;
    // With the canvas as redirect, DoPrint(false) records draw calls instead of writing a PDF.
    setOutputRedirect(&canvas);
    form.ReportSystem1.setShowStatus(false);
    form.ImageNumbers->setChecked(true);
    form.DoPrint(false);
    // The redirect is cleared before the local canvas goes out of scope, since TearDown leaves it
    // in place.
    setOutputRedirect(nullptr);
    // px turns 600 dpi device dots into centimetres (2.54 / 600 cm per dot).
    const double px = 2.54 / 600, ox = 1.42, oy = 1.42;
    const CdLayout& c = form.layout;
    std::vector<QRectF> frames;
    for (const DrawCall& d : canvas.page(1))
        if (d.kind == DrawCall::Kind::Rect)
            frames.push_back(QRectF(d.rect().topLeft() * px, d.rect().bottomRight() * px));
    // Outer 3 x 4 cells, then inner 4 x 4.
    ASSERT_EQ(frames.size(), 28u);
    // The outer grid lies to the right of the 12.1 cm inner panel; each cell is 11.7 / 4 = 2.925
    // cm wide.
    EXPECT_NEAR(frames[0].left(), ox + 12.1 + c.hx, 0.01);
    EXPECT_NEAR(frames[0].top(), oy + c.uy, 0.01);
    EXPECT_NEAR(frames[0].width(), 11.7 / 4, 0.01);
    // With 4 cells per outer row, index 5 is row 1, column 1, one cell right of and below frame 0,
    // which proves row order.
    EXPECT_NEAR(frames[5].left(), ox + 12.1 + c.hx + c.fc, 0.01);
    EXPECT_NEAR(frames[5].top(), oy + c.uy + c.fc, 0.01);
    // Frame 12 is the first inner cell, coming after the 12 outer ones.
    EXPECT_NEAR(frames[12].left(), ox + c.hx, 0.01);
    EXPECT_NEAR(frames[12].top(), oy + c.fy, 0.01);
    // Numbers stand in the cells' lower left corners: the first cell holds image 1.
    const QStringList texts = canvas.texts(1);
    EXPECT_TRUE(texts.contains(QStringLiteral("1")));
    // Position 6 has the unreadable thumbnail, so its cell gets no number.
    EXPECT_FALSE(texts.contains(QStringLiteral("6"))); // its thumbnail cannot be read
    EXPECT_EQ(canvas.pageCount(), 2);
}

TEST_F(CdRun, MediaAreListedInTheOrderTheyCome) {
    tables->addVolume(QStringLiteral("DISCA"), QStringLiteral("Disc A"));
    tables->addVolume(QStringLiteral("DISCB"), QStringLiteral("Disc B"));
    const QString id = tables->addAlbum(QStringLiteral("Trips"));
    add(id, 1, QStringLiteral("DISCA"));
    add(id, 2, QStringLiteral("DISCA"));
    add(id, 3, QStringLiteral("DISCB"));
    // The UNKNOWN image forms no list entry.
    add(id, 4, QStringLiteral("UNKNOWN")); // not in the media register
    add(id, 5, QStringLiteral("DISCA"));
    TCDForm form(QStringLiteral("Trips"));
    form.FormActivate();
    QStringList listed;
    for (int i = 0; i < form.MediaComboBox->count(); ++i)
        listed << form.MediaComboBox->itemText(i);
    // Media are listed per run of consecutive positions, so DISCA appears again after DISCB.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Disc A"), QStringLiteral("Disc B"),
                                   QStringLiteral("Disc A")}));
    // imageCount counts every image of the volume, not only its first run: positions 1, 2 and 5
    // make 3.
    EXPECT_EQ(form.imageCount, 3);
    form.MediaComboBox->setCurrentIndex(1);
    // The change handler runs after the index is set and switches imageCount and volume to DISCB.
    form.MediaComboBoxChange();
    EXPECT_EQ(form.imageCount, 1);
    EXPECT_EQ(form.volume, QStringLiteral("DISCB"));
}

TEST_F(CdRun, DialogsThatFindNothingToPrintSayWhyAndClose) {
    tables->addAlbum(QStringLiteral("Empty"));
    const QString fixed = tables->addAlbum(QStringLiteral("Fixed"));
    add(fixed, 1, QStringLiteral(""));
    struct Case {
        QString album;
        QString message;
        bool beep;
    } cases[] = {
        {QStringLiteral("Nowhere"), QStringLiteral("Cannot locate album."), true},
        {QStringLiteral("Empty"), QStringLiteral("There are no images in the Empty album."), false},
        {QStringLiteral("Fixed"),
         QStringLiteral("There are no images recorded as being stored on removable media in "
                        "this album."),
         false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh ScriptedUi answering Ok, so its texts hold only that case's
        // message.
        qv::ui::ScriptedUi local;
        local.answer(qv::ui::MsgResult::Ok);
        TCDForm form(c.album);
        form.FormActivate();
        EXPECT_FALSE(form.dialogOk) << c.album.toStdString();
        ASSERT_EQ(local.texts(), QStringList{c.message}) << c.album.toStdString();
        // Only the missing album beeps.
        EXPECT_EQ(local.messages().first().beep, c.beep);
    }
}

TEST_F(CdRun, NothingPrintsWithoutAnInsertChosen) {
    holiday();
    TCDForm form(QStringLiteral("Holiday"));
    form.FormActivate();
    form.FrontInsert->setChecked(false);
    form.BackInsert->setChecked(false);
    ui.answer(qv::ui::MsgResult::Ok);
    form.DoPrint(true);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Please indicate which insert(s) to print.")});
    // No job was started, so the check for a chosen insert comes before printing begins.
    EXPECT_EQ(printer->jobsStarted(), 0);
}

TEST_F(CdRun, ThumbnailCountsStandInFiveColumnsFilledTopToBottom) {
    // No album is added: the form's constructor alone builds the radio grid.
    TCDForm form(QStringLiteral("Holiday"));
    auto* grid = qobject_cast<QGridLayout*>(form.NumberGroup.first()->parentWidget()->layout());
    ASSERT_NE(grid, nullptr);
    QStringList rows[2];
    for (QRadioButton* b : form.NumberGroup) {
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(b), &row, &column, &rowSpan, &columnSpan);
        ASSERT_TRUE(row == 0 || row == 1) << b->text().toStdString();
        // Requiring the column to equal the count already seen in that row checks left-to-right
        // order with no gaps.
        EXPECT_EQ(column, rows[row].size()) << b->text().toStdString();
        rows[row].append(b->text());
    }
    EXPECT_EQ(rows[0],
              (QStringList{QStringLiteral("Auto"), QStringLiteral("9"), QStringLiteral("16"),
                           QStringLiteral("25"), QStringLiteral("36")}));
    EXPECT_EQ(rows[1],
              (QStringList{QStringLiteral("49"), QStringLiteral("64"), QStringLiteral("81"),
                           QStringLiteral("100"), QStringLiteral("121")}));
}
