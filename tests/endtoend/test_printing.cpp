// A new user's prints, as on the first day: the first print of a report on a machine without a
// printer goes to the file its Setup shows, without a visit there; a report printed into a file
// that an earlier report wrote asks first, in the desktop's words, and No leaves the earlier
// report and the dialog; the preview and the report font dialog speak for the report.
#include "support_printing.h"
#include "support_roads.h"

#include "main/mainform.h"
#include "main/showform.h"
#include "platform/report/previewwindow.h"
#include "platform/ui/printsetup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPrinterInfo>
#include <QScreen>
#include <gtest/gtest.h>

using namespace qv::e2e;
using qv::ui::MsgResult;

namespace {

const QString Report = QStringLiteral("C:\\REPORT.PDF");

QString reportFile() {
    return home() + QStringLiteral("/REPORT.PDF");
}

QByteArray bytesOfReport() {
    QFile file(reportFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString replaceQuestion() {
    return Report + QStringLiteral(" already exists.\r\nDo you want to replace it?");
}

// Whether the window shows a label with that text.
bool showsLabel(QWidget* window, const QString& text) {
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

// The window as the display shows it, frame and all, kept for looking at when
// QV_KEEP_SCREENSHOTS names a folder.
void keepScreenshot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("QV_KEEP_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    settle(200);
    const QRect frame = window->frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(folder + QLatin1Char('/') + name);
}

} // namespace

// Print > Current Album > Image Information, Print: on a machine without a printer the report
// goes to C:\REPORT.PDF, the file the dialog's Setup shows; then the thumbnail sheet printed
// into that file asks before it replaces the listing (No: the listing and the dialog stay; Yes:
// the sheet replaces it), and One Image per Page asks before it looks for any image.
TEST(Printing, TheFirstPrintGoesToTheFileTheSetupShowsAndAReportOverItAsksFirst) {
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const QString id =
        albumOfPhotos(program, QStringLiteral("Harbour Walk"), QStringLiteral("C:\\PICS\\WALK\\"),
                      {QStringLiteral("Kite"), QStringLiteral("Path")});
    ASSERT_EQ(imagesOf(id).size(), 2) << program.boxes().toStdString();
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    ASSERT_FALSE(QFileInfo::exists(reportFile()));

    bool printerShown = false;
    QString setupPrinter, setupFile;
    onModal(QStringLiteral("QDialog"), QStringLiteral("Image Information"), [&](QWidget* dialog) {
        printerShown = showsLabel(dialog, qv::ui::printToFileName());
        // The Setup shows where the printer prints, and is left as it is.
        click(dialog, QStringLiteral("Setup"));
        settle(50);
        click(dialog, QStringLiteral("Print"));
        settle(50);
        click(dialog, QStringLiteral("Close"));
    });
    onModal(QStringLiteral("QDialog"), QStringLiteral("Print Setup"), [&](QWidget* dialog) {
        if (auto* setup = dynamic_cast<qv::ui::PrintSetupDialog*>(dialog)) {
            setupPrinter = setup->printerBox()->currentText();
            setupFile = setup->fileEdit()->text();
        }
        click(dialog, QStringLiteral("Cancel"));
    });
    trigger(browser, QStringLiteral("ImageInformation1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 60000)) << program.boxes().toStdString();
    settle(100);
    EXPECT_TRUE(printerShown);
    EXPECT_EQ(setupPrinter, qv::ui::printToFileName());
    EXPECT_EQ(setupFile, Report);
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
    ASSERT_TRUE(QFileInfo(reportFile()).isFile());
    const QString listing = pdfText(reportFile());
    EXPECT_TRUE(listing.contains(QStringLiteral("Harbour Walk"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Dates:"))) << listing.toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("Printed from Quorvella")))
        << listing.toStdString();
    const QByteArray listingBytes = bytesOfReport();

    // The thumbnail sheet into the same file: No keeps the listing and the dialog, Yes prints.
    bool stayedOpen = false;
    QByteArray afterNo;
    onModal(QStringLiteral("QDialog"), QStringLiteral("Thumbnail Printout"), [&](QWidget* dialog) {
        program.ui().answer(MsgResult::No);
        click(dialog, QStringLiteral("Print"));
        settle(50);
        stayedOpen = dialog->isVisible();
        afterNo = bytesOfReport();
        program.ui().answer(MsgResult::Yes);
        click(dialog, QStringLiteral("Print"));
        settle(50);
        click(dialog, QStringLiteral("Close"));
    });
    trigger(browser, QStringLiteral("Asthumbnails1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 60000)) << program.boxes().toStdString();
    settle(100);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(afterNo, listingBytes) << "No replaced the earlier report";
    EXPECT_EQ(program.ui().texts(), QStringList({replaceQuestion(), replaceQuestion()}));
    for (const qv::ui::MessageRequest& asked : program.ui().messages()) {
        EXPECT_EQ(asked.buttons, qv::ui::YesNo);
        EXPECT_EQ(asked.kind, qv::ui::MsgKind::Warning);
    }
    EXPECT_EQ(pdfImageSizes(reportFile()).size(), 2) << "the sheet's two thumbnails";
    EXPECT_FALSE(pdfText(reportFile()).contains(QStringLiteral("Dates:")));
    const QByteArray sheetBytes = bytesOfReport();

    // One Image per Page asks before it looks for any image; No leaves the sheet.
    program.ui().clear();
    onModal(QStringLiteral("QDialog"), QStringLiteral("One Image per Page"), [&](QWidget* dialog) {
        program.ui().answer(MsgResult::No);
        click(dialog, QStringLiteral("Print"));
        settle(50);
        stayedOpen = dialog->isVisible();
        click(dialog, QStringLiteral("Close"));
    });
    trigger(browser, QStringLiteral("N1imagepage1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 60000)) << program.boxes().toStdString();
    settle(100);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(program.ui().texts(), QStringList{replaceQuestion()});
    EXPECT_EQ(bytesOfReport(), sheetBytes);
    EXPECT_EQ(program.ui().unscripted(), 0) << program.boxes().toStdString();
}

// The listing's preview is titled with the report's own name, as its dialog is, and no window
// names a component of the program; the report font dialog's captions show their letters
// underlined, not '&', each a caption of its own control.
TEST(Printing, ThePreviewAndTheReportFontDialogSpeakForTheReport) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const QString id = albumOfPhotos(program, QStringLiteral("Quay Views"),
                                     QStringLiteral("C:\\PICS\\QUAY\\"), {QStringLiteral("Kite")});
    ASSERT_EQ(imagesOf(id).size(), 1) << program.boxes().toStdString();
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);

    QStringList titles;
    int previews = 0;
    onModal(QStringLiteral("QDialog"), QStringLiteral("Image Information"), [&](QWidget* dialog) {
        click(dialog, QStringLiteral("Preview/Print"));
        settle(50);
        click(dialog, QStringLiteral("Close"));
    });
    // The preview, after the run's status window, which bears the report's name too.
    onModal<qv::report::PreviewWindow>([&](qv::report::PreviewWindow* preview) {
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("Image Information"));
        ++previews;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                titles << window->windowTitle();
        keepScreenshot(preview, QStringLiteral("preview-image-information.png"));
        click(preview, QStringLiteral("Close"));
    });
    trigger(browser, QStringLiteral("ImageInformation1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 60000)) << program.boxes().toStdString();
    settle(100);
    EXPECT_EQ(previews, 1);
    for (const QString& title : titles)
        EXPECT_FALSE(title.contains(QStringLiteral("ReportPrinter"))) << title.toStdString();

    QStringList captionsWithoutControl;
    onModal(QStringLiteral("QDialog"), QStringLiteral("One Image per Page"), [&](QWidget* dialog) {
        if (QAbstractButton* font = findButton(dialog, QStringLiteral("...")))
            click(font);
        else
            ADD_FAILURE() << "no font button";
        settle(50);
        click(dialog, QStringLiteral("Close"));
    });
    onModal(QStringLiteral("QDialog"), QStringLiteral("Font"), [&](QWidget* fonts) {
        keepScreenshot(fonts, QStringLiteral("report-font-dialog.png"));
        // A caption with a control of its own shows its letter underlined, not '&'. (Its letter
        // taking the focus there is the font dialog's own test.)
        for (const char* caption : {"&Font:", "&Size:", "&Color:"}) {
            QLabel* label = nullptr;
            for (QLabel* l : fonts->findChildren<QLabel*>())
                if (l->isVisible() && l->text() == QLatin1String(caption))
                    label = l;
            if (!label || !label->buddy() || !label->buddy()->isVisible())
                captionsWithoutControl << QString::fromLatin1(caption);
        }
        click(fonts, QStringLiteral("Cancel"));
    });
    trigger(browser, QStringLiteral("N1imagepage1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 60000)) << program.boxes().toStdString();
    EXPECT_TRUE(captionsWithoutControl.isEmpty())
        << captionsWithoutControl.join(" | ").toStdString();
    EXPECT_EQ(program.ui().unscripted(), 0) << program.boxes().toStdString();
}
