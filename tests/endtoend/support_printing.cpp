/*
 * Prints a report to a PDF file the way a user does and reads the file back with the poppler
 * command-line tools. printReportToFile queues two modal answers before the print command runs:
 * one for the report dialog, whose Setup button opens the Print Setup that printToFile answers,
 * and then Print and Close. printToPdfFiles ties it together: it queues the answers, triggers the
 * menu item, waits for the queued steps, and then checks the page count, the image sizes and that
 * no other file shares the printed file's base name. pdfPages, pdfText and pdfImageSizes each run
 * one tool through run and parse its standard output.
 */
#include "support_printing.h"

#include "platform/ui/printsetup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::e2e {

namespace {

// Returns the tool's standard output in the local 8-bit encoding after waiting at most 60 seconds;
// a tool that cannot run gives no output, so callers treat missing text as unreadable.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

void printToFile(QWidget* dialog, const QString& driveFile) {
    // Only a PrintSetupDialog exposes the printer box and file edit used below; any other dialog
    // is rejected so it does not stay open.
    auto* setup = dynamic_cast<qv::ui::PrintSetupDialog*>(dialog);
    if (!setup) {
        ADD_FAILURE() << "the Setup button opened no Print Setup";
        static_cast<QDialog*>(dialog)->reject();
        return;
    }
    QComboBox* printers = setup->printerBox();
    const int pdf = printers->findText(QStringLiteral("Print to File (PDF)"));
    ASSERT_GE(pdf, 0) << "the Print Setup offers no printing to a file";
    // The file entry is the list's last: End chooses it.
    printers->setFocus(Qt::TabFocusReason);
    // The focus is given first so that End reaches the combo box through its normal key handling;
    // the check below confirms that End landed on the entry found by text.
    QTest::keyClick(printers, Qt::Key_End);
    EXPECT_EQ(printers->currentIndex(), pdf);
    typeInto(setup->fileEdit(), driveFile);
    click(dialog, QStringLiteral("OK"));
    // A dialog that is still visible refused OK, for example over the typed path; rejecting it
    // lets the report dialog's steps go on.
    if (dialog->isVisible()) {
        ADD_FAILURE() << "the Print Setup stayed open";
        static_cast<QDialog*>(dialog)->reject();
    }
}

void printReportToFile(const QString& title, const QString& driveFile) {
    // The answers are queued in the order the dialogs appear: first the report dialog, then the
    // Print Setup that its Setup button opens.
    onModal(QStringLiteral("QDialog"), title, [](QWidget* report) {
        click(report, QStringLiteral("Setup"));
        // Lets the Print Setup's answer run and close before Print is pressed.
        settle(50);
        click(report, QStringLiteral("Print"));
        settle(50);
        // Close is pressed only when the dialog still has such a button.
        if (QAbstractButton* close = findButton(report, QStringLiteral("Close")))
            click(close);
    });
    onModal(QStringLiteral("QDialog"), QStringLiteral("Print Setup"),
            [driveFile](QWidget* dialog) { printToFile(dialog, driveFile); });
}

int pdfPages(const QString& file) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run("pdfinfo", {file}));
    // For output such as "Pages:          2" this returns 2; it returns -1 when no such line
    // appears.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfText(const QString& file) {
    // "-" as the output file makes pdftotext write to standard output, which run captures.
    return run("pdftotext", {file, "-"});
}

QList<QSize> pdfImageSizes(const QString& file) {
    QList<QSize> sizes;
    const QStringList lines = run("pdfimages", {"-list", file}).split('\n');
    // pdfimages -list starts with a header row and a rule row, which mid(2) skips. In the rows
    // that follow, the cells are page, number, type, width and height; only rows of type "image"
    // count, so masks are left out. For example, "1 0 image 1600 1200 rgb ..." gives 1600x1200.
    for (const QString& line : lines.mid(2)) {
        const QStringList cells = line.simplified().split(' ');
        if (cells.size() > 4 && cells[2] == QLatin1String("image"))
            sizes << QSize(cells[3].toInt(), cells[4].toInt());
    }
    return sizes;
}

void printToPdfFiles(Program& program, QWidget* window, const PrintCase& c) {
    SCOPED_TRACE(c.item);
    const QString name = QString::fromLatin1(c.file);
    // The printer gets the drive path C:\NAME, and the file is then looked for under home(), which
    // stands for drive C.
    printReportToFile(QString::fromLatin1(c.title), QStringLiteral("C:\\") + name);
    trigger(window, QString::fromLatin1(c.item));
    // Waits until both queued dialogs have been answered; on failure, the message boxes shown are
    // reported.
    ASSERT_TRUE(waitFor(&modalStepsDone, 60000)) << program.boxes().toStdString();
    settle(100);
    const QString file = home() + QLatin1Char('/') + name;
    ASSERT_TRUE(QFileInfo(file).isFile()) << program.boxes().toStdString();
    EXPECT_EQ(pdfPages(file), c.pages);
    const QList<QSize> images = pdfImageSizes(file);
    EXPECT_EQ(images.size(), c.images);
    for (const QSize& size : images) {
        // A thumbnail on the sheet; on a page of photographs each at print size.
        if (c.kind == PrintCase::Images::Photographs)
            EXPECT_GT(size.width(), 1000) << size.width() << "x" << size.height();
        else
            EXPECT_LE(size.width(), 200) << size.width() << "x" << size.height();
    }
    // Nothing beside the file chosen: no file named after it.
    const QString base = QFileInfo(name).completeBaseName();
    // Every file starting with the base name must be the printed file alone. For SOUND.PDF the
    // pattern is SOUND*, so a second file such as a leftover copy makes the list longer and fails
    // the check.
    EXPECT_EQ(QDir(home()).entryList({base + QStringLiteral("*")}, QDir::Files), QStringList{name});
}

} // namespace qv::e2e
