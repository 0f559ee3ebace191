#include "support_printing.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace qv::e2e {

namespace {

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

void printToFile(QWidget* dialog, const QString& hostFile) {
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    if (!printers || !fileName) {
        ADD_FAILURE() << "the print dialog has no printer list or file name";
        static_cast<QDialog*>(dialog)->reject();
        return;
    }
    const int pdf = printers->findText(QStringLiteral("Print to File (PDF)"));
    if (pdf < 0) {
        ADD_FAILURE() << "the print dialog offers no printing to a file";
        static_cast<QDialog*>(dialog)->reject();
        return;
    }
    // The file entry is the list's last: End chooses it.
    printers->setFocus(Qt::TabFocusReason);
    QTest::keyClick(printers, Qt::Key_End);
    EXPECT_EQ(printers->currentIndex(), pdf);
    typeInto(fileName, hostFile);
    click(dialog, QStringLiteral("Print"));
    if (dialog->isVisible()) {
        ADD_FAILURE() << "the print dialog stayed open";
        static_cast<QDialog*>(dialog)->reject();
    }
}

void printReportToFile(const QString& title, const QString& hostFile) {
    onModal(QStringLiteral("QDialog"), title, [](QWidget* report) {
        click(report, QStringLiteral("Setup"));
        settle(50);
        click(report, QStringLiteral("Print"));
        settle(50);
        if (QAbstractButton* close = findButton(report, QStringLiteral("Close")))
            click(close);
    });
    onModal(QStringLiteral("QPrintDialog"), QString(),
            [hostFile](QWidget* dialog) { printToFile(dialog, hostFile); });
}

int pdfPages(const QString& file) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run("pdfinfo", {file}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QList<QSize> pdfImageSizes(const QString& file) {
    QList<QSize> sizes;
    const QStringList lines = run("pdfimages", {"-list", file}).split('\n');
    for (const QString& line : lines.mid(2)) {
        const QStringList cells = line.simplified().split(' ');
        if (cells.size() > 4 && cells[2] == QLatin1String("image"))
            sizes << QSize(cells[3].toInt(), cells[4].toInt());
    }
    return sizes;
}

void printToPdfFiles(Program& program, QWidget* window, const PrintCase& c) {
    SCOPED_TRACE(c.item);
    const QString chosen = home() + QLatin1Char('/') + c.files.first();
    printReportToFile(QString::fromLatin1(c.title), chosen);
    trigger(window, QString::fromLatin1(c.item));
    ASSERT_TRUE(waitFor(&modalStepsDone, 60000)) << program.boxes().toStdString();
    settle(100);
    for (const QString& name : c.files) {
        SCOPED_TRACE(name.toStdString());
        const QString file = home() + QLatin1Char('/') + name;
        ASSERT_TRUE(QFileInfo(file).isFile()) << program.boxes().toStdString();
        EXPECT_EQ(pdfPages(file), c.pagesPerFile);
        const QList<QSize> images = pdfImageSizes(file);
        EXPECT_EQ(images.size(), c.imagesPerFile);
        for (const QSize& size : images) {
            // A thumbnail on the sheet; on a page of photographs each at print size.
            if (c.images == PrintCase::Images::Photographs)
                EXPECT_GT(size.width(), 1000) << size.width() << "x" << size.height();
            else
                EXPECT_LE(size.width(), 200) << size.width() << "x" << size.height();
        }
    }
    // No job more than the images: the next numbered file is not there.
    const QFileInfo first(c.files.first());
    EXPECT_FALSE(QFileInfo::exists(home() + QLatin1Char('/') + first.completeBaseName() + '-' +
                                   QString::number(c.files.size() + 1) + '.' + first.suffix()));
}

} // namespace qv::e2e
