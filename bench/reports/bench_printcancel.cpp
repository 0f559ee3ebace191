// One image per page, three 5120 x 2880 photographs printed to a PDF file through the imaging
// kit: how long the window messages wait at most while a photograph is read, decoded and drawn
// (the status window paints and takes Cancel only when they run; the target is 0.5 s), and how
// long after a click on Cancel, given while the second photograph is drawn, the print has ended.
//
//   bench_printcancel [photograph [rounds]]
#include "bench/support/catalogue.h"
#include "bench/support/program.h"
#include "core/catalogtables.h"
#include "platform/db/cursor.h"
#include "platform/report/printerdevice.h"
#include "platform/report/statuswindow.h"
#include "reports/oneform.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace qv::report;

namespace {

const QString Tables = QStringLiteral("C:\\QUORV\\");
const QString AlbumId = QStringLiteral("AAAAAABA");
constexpr int Photographs = 3;

// An album of the photograph three times, by reference on drive D:.
void makeAlbum(bench::Program& program, const QString& photograph) {
    bench::makeCatalogueTables(Tables);
    const QString pictures =
        program.addDrive(QLatin1Char('D'), QStringLiteral("PHOTOS")) + QStringLiteral("/PICS");
    QDir().mkpath(pictures);
    qv::db::Cursor volumes(Tables + VolLabelTableName);
    volumes.append();
    volumes.setValue(QStringLiteral("Volume Label"), QStringLiteral("PHOTOS"));
    volumes.setValue(QStringLiteral("Media Description"), QStringLiteral("Photographs Disc"));
    volumes.post();
    qv::db::Cursor albums(Tables + LkAlbumTableName);
    albums.append();
    albums.setValue(QStringLiteral("Album ID"), AlbumId);
    albums.setValue(QStringLiteral("Album"), QStringLiteral("Photographs"));
    albums.setValue(QStringLiteral("Location"), Tables);
    albums.setValue(QStringLiteral("Table Name"), AlbumId);
    albums.setValue(QStringLiteral("Volume Label"), QStringLiteral("PHOTOS"));
    albums.post();
    qv::db::Cursor images(Tables + FotoInfoTableName);
    for (int n = 1; n <= Photographs; ++n) {
        const QString name = QStringLiteral("IMG%1.JPG").arg(n);
        QFile::copy(photograph, pictures + QLatin1Char('/') + name);
        images.append();
        images.setValue(QStringLiteral("Album ID"), AlbumId);
        images.setValue(QStringLiteral("Picture Number"), n);
        images.setValue(QStringLiteral("Position"), n);
        images.setValue(QStringLiteral("Caption"), QStringLiteral("Photograph %1").arg(n));
        images.setValue(QStringLiteral("Date Entered"), QDate(2024, 5, 1));
        images.setValue(QStringLiteral("Image Reference"), true);
        images.setValue(QStringLiteral("Actual File Name"), QStringLiteral("D:\\PICS\\") + name);
        images.setValue(QStringLiteral("Reference Volume Label"), QStringLiteral("PHOTOS"));
        images.setValue(QStringLiteral("Image Type"), QStringLiteral("JPG"));
        images.setValue(QStringLiteral("Image Width"), 5120);
        images.setValue(QStringLiteral("Image Height"), 2880);
        images.post();
    }
}

int pdfPages(const QString& file) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {file});
    info.waitForFinished(60000);
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(QString::fromLocal8Bit(info.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

struct Round {
    qint64 longestWait = 0;  // ms between two runs of the window messages
    qint64 cancelToEnd = -1; // ms from the click on Cancel to the end of the print
    int pages = -1;          // in the file: the first photograph's only
};

Round printOnce(const QString& pdf) {
    QFile::remove(pdf);
    auto printer = std::make_shared<FixedPrinter>(FixedPrinter::a4());
    printer->setOutputFile(pdf);
    setCurrentPrinter(printer);
    Round round;
    {
        TOneForm form(Tables + LkAlbumTableName, Tables + FotoInfoTableName, false, QString(), 0);
        form.show();
        QElapsedTimer sinceTick, sinceCancel;
        bool drawing = false;
        const auto print = form.ReportSystem1.onPrint;
        form.ReportSystem1.onPrint = [&](ReportSystem& r) {
            drawing = true;
            print(r);
            drawing = false;
        };
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            round.longestWait = std::max(round.longestWait, sinceTick.restart());
            StatusWindow* status = form.ReportSystem1.statusWindow();
            if (status && drawing && !sinceCancel.isValid() &&
                status->statusText() == QStringLiteral("Printing Page 2")) {
                sinceCancel.start();
                status->cancelButton()->click();
            }
        });
        sinceTick.start();
        ticker.start(5);
        form.PrintButton->click();
        ticker.stop();
        if (sinceCancel.isValid())
            round.cancelToEnd = sinceCancel.elapsed();
    }
    setCurrentPrinter(nullptr);
    round.pages = pdfPages(pdf);
    return round;
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    const QString photograph =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QStringLiteral("/usr/share/wallpapers/Flow/contents/images/5120x2880.jpg");
    const int rounds = argc > 2 ? std::clamp(atoi(argv[2]), 1, 100) : 3;
    if (!QFile::exists(photograph)) {
        std::fprintf(stderr, "no photograph at %s\n", qPrintable(photograph));
        return 1;
    }
    makeAlbum(program, photograph);
    const QString pdf = program.home() + QStringLiteral("/prints.pdf");
    qint64 worstWait = 0;
    bool ok = true;
    for (int i = 0; i < rounds; ++i) {
        const Round r = printOnce(pdf);
        worstWait = std::max(worstWait, r.longestWait);
        ok = ok && r.cancelToEnd >= 0 && r.pages == 1;
        std::printf("round %d: longest wait for window messages %lld ms, Cancel to the end of "
                    "the print %lld ms, %d page printed\n",
                    i + 1, static_cast<long long>(r.longestWait),
                    static_cast<long long>(r.cancelToEnd), r.pages);
    }
    std::printf("longest wait over %d rounds: %lld ms (goal at most 500 ms)\n", rounds,
                static_cast<long long>(worstWait));
    // Each Cancel is followed by the question whether to go on, answered No.
    const QString question = QStringLiteral("Printing aborted for current page. Do you wish to "
                                            "continue to print the rest of the images?");
    ok = ok && program.messages() == QStringList(rounds, question);
    return ok ? 0 : 1;
}
