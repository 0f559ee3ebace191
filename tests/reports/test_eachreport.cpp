// Every report printed as a user prints it to a file: the system's printer, "Print to File
// (PDF)" and the file's drive path chosen in the Print Setup through its widgets, then the
// dialog's Print button. What was written is read back with poppler's tools (pdfinfo,
// pdftotext, pdfimages): the one file chosen, its pages and the texts on each. With
// QV_KEEP_REPORTS naming a folder, the PDFs, their pages as PNG files and screenshots of the
// Print Setup and of the one-per-page status window during its run are kept there to look at.
#include "reports/cdform.h"
#include "reports/detlform.h"
#include "reports/fourform.h"
#include "reports/oneform.h"
#include "reports/thmbform.h"

#include "platform/report/printerdevice.h"
#include "platform/report/statuswindow.h"
#include "platform/ui/printsetup.h"
#include "support_album.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace qv::report;
using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

namespace {

const QString kWallpapers = QStringLiteral("/usr/share/wallpapers/");

// The widgets of a report dialog that printing to a file goes through.
struct ReportDialog {
    std::unique_ptr<QDialog> dialog;
    PrinterGroup* printer = nullptr;
    QPushButton* print = nullptr;
    ReportSystem* report = nullptr;
};

template <class Form> ReportDialog dialogOf(std::unique_ptr<Form> form) {
    ReportDialog d;
    d.printer = form->Printer;
    d.print = form->PrintButton;
    d.report = &form->ReportSystem1;
    d.dialog = std::move(form);
    return d;
}

// The whole screen as the display shows it, window manager's frames included.
void keepScreen(const QString& name) {
    const QString dir = qEnvironmentVariable("QV_KEEP_REPORTS");
    if (dir.isEmpty() || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name);
}

} // namespace

class EachReport : public ::testing::Test {
protected:
    void SetUp() override {
        tables = std::make_unique<ReportAlbum>(sandbox);
        // Two albums of photographs on the PHOTOS disc, upright and wide ones, a caption each.
        const QString coast = tables->addAlbum(QStringLiteral("Coast"));
        addPhotograph(coast, 1, QStringLiteral("Honeywave/contents/images/1080x1920.jpg"), 1080,
                      1920, QStringLiteral("Dunes"));
        addPhotograph(coast, 2, QStringLiteral("Flow/contents/images/5120x2880.jpg"), 5120, 2880,
                      QStringLiteral("Breakers"));
        addPhotograph(coast, 3, QStringLiteral("BytheWater/contents/images/1920x1080.jpg"), 1920,
                      1080, QStringLiteral("Harbour"));
        const QString hills = tables->addAlbum(QStringLiteral("Hills"));
        addPhotograph(hills, 1, QStringLiteral("PastelHills/contents/images/1920x1080.jpg"), 1920,
                      1080, QStringLiteral("Meadow"));
        device = std::make_shared<QtPrinterDevice>();
        setCurrentPrinter(device);
        QDir().mkpath(sandbox.path(QStringLiteral("drive-D/OUT")));
    }
    void TearDown() override { setCurrentPrinter(nullptr); }

    void addPhotograph(const QString& album, int position, const QString& wallpaper, int width,
                       int height, const QString& caption) {
        ++pictures;
        ImageEntry entry;
        entry.position = position;
        entry.width = width;
        entry.height = height;
        entry.caption = caption;
        entry.comments = caption + QStringLiteral(" seen from the path");
        tables->addImage(album, entry);
        const QString source = kWallpapers + wallpaper;
        ASSERT_TRUE(QFile::exists(source)) << "plasma-workspace-wallpapers";
        const QString file =
            sandbox.path(QStringLiteral("drive-D/PICS/IMG%1.JPG").arg(pictures, 5, 10, QChar('0')));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(source, file));
    }

    QStringList filesWritten() const {
        return QDir(sandbox.path(QStringLiteral("drive-D/OUT"))).entryList(QDir::Files);
    }

    DriveSandbox sandbox;
    std::unique_ptr<ReportAlbum> tables;
    std::shared_ptr<QtPrinterDevice> device;
    int pictures = 0;
    qv::ui::ScriptedUi ui{qv::ui::ScriptedUi::Dialogs::OnScreen};
};

TEST_F(EachReport, PrintsToTheFileChosenWithItsPagesAndTexts) {
    const QString albums = tables->albumTable();
    const QString photos = tables->photoTable();
    struct Case {
        QString file; // also the name the kept copies take
        std::function<ReportDialog()> open;
        QStringList orientations;     // of each page
        QList<QStringList> pageTexts; // texts each page must hold
        QList<int> images;            // images drawn on each page
    } cases[] = {
        {QStringLiteral("ONEPAGE"),
         [&] { return dialogOf(std::make_unique<TOneForm>(albums, photos, false, QString(), 0)); },
         {QStringLiteral("portrait"), QStringLiteral("landscape"), QStringLiteral("landscape"),
          QStringLiteral("landscape")},
         {{QStringLiteral("Dunes")},
          {QStringLiteral("Breakers")},
          {QStringLiteral("Harbour")},
          {QStringLiteral("Meadow")}},
         {1, 1, 1, 1}},
        {QStringLiteral("FOURPAGE"),
         [&] { return dialogOf(std::make_unique<TFourForm>(albums, photos)); },
         {QStringLiteral("landscape"), QStringLiteral("landscape")},
         {{QStringLiteral("Dunes"), QStringLiteral("Breakers"), QStringLiteral("Harbour"),
           QStringLiteral("Coast")},
          {QStringLiteral("Meadow"), QStringLiteral("Hills")}},
         {3, 1}},
        {QStringLiteral("THUMBS"),
         [&] { return dialogOf(std::make_unique<TThmbForm>(albums, photos)); },
         {QStringLiteral("portrait"), QStringLiteral("portrait")},
         {{QStringLiteral("Coast"), QStringLiteral("Printed from Quorvella")},
          {QStringLiteral("Hills"), QStringLiteral("Printed from Quorvella")}},
         {3, 1}},
        {QStringLiteral("DETAILS"),
         [&] { return dialogOf(std::make_unique<TDetlForm>(albums, photos)); },
         {QStringLiteral("portrait"), QStringLiteral("portrait"), QStringLiteral("portrait"),
          QStringLiteral("portrait")},
         {{QStringLiteral("Coast")},
          {QStringLiteral("Dunes seen from the path"), QStringLiteral("Harbour"),
           QStringLiteral("Printed from Quorvella")},
          {QStringLiteral("Hills")},
          {QStringLiteral("Meadow seen from the path"), QStringLiteral("Printed from Quorvella")}},
         {0, 3, 0, 1}},
        {QStringLiteral("INSERTS"),
         [&] { return dialogOf(std::make_unique<TCDForm>(QStringLiteral("Coast"))); },
         {QStringLiteral("landscape"), QStringLiteral("landscape")},
         {{QStringLiteral("Coast"), QStringLiteral("Holiday Disc")},
          {QStringLiteral("Holiday Disc")}},
         {3, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file.toStdString());
        ui.clear();
        const QString chosen = QStringLiteral("D:\\OUT\\") + k.file + QStringLiteral(".PDF");
        const QString host =
            sandbox.path(QStringLiteral("drive-D/OUT/") + k.file + QStringLiteral(".PDF"));
        ReportDialog d = k.open();
        d.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.dialog.get()));
        qv::test::choosePrintFile(d.printer, chosen, [&] {
            QTest::qWait(50);
            keepScreen(QStringLiteral("printsetup-") + k.file + ".png");
        });
        EXPECT_EQ(d.printer->PrinterName->text(), QStringLiteral("Print to File (PDF)"));
        // The reports before it turned their sheets for their own runs only: the printer and
        // the dialogs that show its orientation keep the user's.
        EXPECT_EQ(device->orientation(), Orientation::Portrait);
        if (d.printer->PrintOrientation)
            EXPECT_EQ(d.printer->PrintOrientation->text(), QStringLiteral("Portrait"));

        // The status window shown during the run, once it has painted its text.
        bool shot = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            StatusWindow* status = d.report->statusWindow();
            if (!shot && status && status->isVisible() && !status->statusText().isEmpty()) {
                QTest::qWait(300);
                keepScreen(QStringLiteral("status-") + k.file + ".png");
                shot = true;
            }
        });
        watcher.start(50);
        d.print->click();
        watcher.stop();
        EXPECT_EQ(ui.texts(), QStringList{});

        EXPECT_EQ(filesWritten().filter(k.file + ".PDF"), QStringList{k.file + ".PDF"});
        ASSERT_TRUE(QFile::exists(host));
        qv::test::keepForLooking(host, k.file.toLower() + QStringLiteral(".pdf"));
        EXPECT_EQ(qv::test::pdfOrientations(host), k.orientations);
        EXPECT_EQ(qv::test::pdfImagesPerPage(host), k.images);
        ASSERT_EQ(qv::test::pdfPages(host), k.pageTexts.size());
        for (int page = 1; page <= k.pageTexts.size(); ++page) {
            qv::test::keepPageImage(host, page, k.file.toLower() + QString::number(page));
            const QString text = qv::test::pdfPageText(host, page).simplified();
            for (const QString& want : k.pageTexts.at(page - 1))
                EXPECT_TRUE(text.contains(want))
                    << "page " << page << " lacks " << want.toStdString() << ": "
                    << text.toStdString();
        }
        d.dialog->close();
    }
    EXPECT_EQ(device->orientation(), Orientation::Portrait);
    // Each report wrote its own file and nothing else was written beside them.
    EXPECT_EQ(filesWritten(),
              (QStringList{QStringLiteral("DETAILS.PDF"), QStringLiteral("FOURPAGE.PDF"),
                           QStringLiteral("INSERTS.PDF"), QStringLiteral("ONEPAGE.PDF"),
                           QStringLiteral("THUMBS.PDF")}));
}
