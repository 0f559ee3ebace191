// How long the engine takes over a full contact sheet: 10 x 12 cells, each a frame, a
// 128 x 96 thumbnail, a number and a two-line caption, on the recording canvas (what the
// preview keeps) and written to a PDF file of one and of ten pages. The anchor of each is the
// same drawing made by QPainter itself in the same run: recorded into a QPicture, and painted on
// a QPdfWriter at the same resolution. The two take turns at going first; the medians, their
// ratio and the goal are printed.
//
//   bench_report [rounds]   (default 9)
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "platform/report/printerdevice.h"
#include "platform/report/recordingcanvas.h"
#include "platform/report/reportsystem.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace qv::report;

namespace {

void contactSheet(ReportSystem& r, const QImage& thumbnail, int pages) {
    const double g = 0.3175, s = 1.2, cw = s + 2 * g, rh = s + 3 * g + 2 * g;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            r.newPage();
        for (int t = 0; t < 12; ++t) {
            for (int j = 0; j < 10; ++j) {
                double x = 1.0 + j * cw, y = 1.0 + t * rh;
                r.rectangle(x, y, x + cw, y + rh);
                r.stretchDraw(x + g, y + 2 * g + 0.15, x + g + s, y + 2 * g + 0.15 + s * 0.75,
                              thumbnail);
                r.setFont("Arial", 8);
                r.printXY(x + g, y + g, QString::number(t * 10 + j + 1));
                MemoBuffer memo(QStringLiteral("A caption long enough to take two lines"));
                memo.printStart = x + g;
                memo.printEnd = x + g + s;
                memo.justify = Justify::Centre;
                r.gotoXY(x + g, y + 3 * g + s);
                r.printMemo(memo, 2);
            }
        }
    }
}

QImage makeThumbnail() {
    QImage image(128, 96, QImage::Format_RGB32);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 2, 100));
    return image;
}

// The same sheet by QPainter itself, in device pixels of 600 dots per inch: the frame, the
// thumbnail stretched into its box, the number, and the caption wrapped and centred in two lines.
void anchorSheet(QPainter& p, const QImage& thumbnail, int pages, QPdfWriter* writer) {
    const double g = 0.3175, s = 1.2, cw = s + 2 * g, rh = s + 3 * g + 2 * g;
    const auto px = [](double cm) { return cm / 2.54 * 600; };
    QFont number(QStringLiteral("Arial"));
    number.setPointSizeF(8);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && writer)
            writer->newPage();
        for (int t = 0; t < 12; ++t) {
            for (int j = 0; j < 10; ++j) {
                const double x = 1.0 + j * cw, y = 1.0 + t * rh;
                p.drawRect(QRectF(px(x), px(y), px(cw), px(rh)));
                p.drawImage(QRectF(px(x + g), px(y + 2 * g + 0.15), px(s), px(s * 0.75)),
                            thumbnail);
                p.setFont(number);
                p.drawText(QPointF(px(x + g), px(y + g)), QString::number(t * 10 + j + 1));
                p.drawText(QRectF(px(x + g), px(y + 3 * g + s), px(s), px(2 * g)),
                           Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                           QStringLiteral("A caption long enough to take two lines"));
            }
        }
    }
}

struct Case {
    const char* name;
    std::function<void()> engine;
    std::function<void()> anchor;
};

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    setCurrentPrinter(std::make_shared<FixedPrinter>(FixedPrinter::a4()));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QImage thumbnail = makeThumbnail();
    QTemporaryDir dir;

    RecordingCanvas canvas;
    ReportSystem recorded;
    recorded.setShowStatus(false);
    recorded.onPrint = [&](ReportSystem& r) { contactSheet(r, thumbnail, 1); };

    int pages = 1;
    ReportSystem toPdf;
    toPdf.setShowStatus(false);
    toPdf.setDestination(Destination::File);
    toPdf.setOutputFile(dir.filePath(QStringLiteral("sheet.pdf")));
    toPdf.onPrint = [&](ReportSystem& r) { contactSheet(r, thumbnail, pages); };

    // Each round writes a new file, the engine's and the anchor's alike: a print over a file
    // that is there would first ask whether to replace it.
    const auto printPdf = [&] {
        QFile::remove(dir.filePath(QStringLiteral("sheet.pdf")));
        toPdf.execute();
    };
    const auto pdfAnchor = [&] {
        QFile::remove(dir.filePath(QStringLiteral("anchor.pdf")));
        QPdfWriter writer(dir.filePath(QStringLiteral("anchor.pdf")));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(600);
        QPainter p(&writer);
        anchorSheet(p, thumbnail, pages, &writer);
    };
    const Case cases[] = {{"recorded, one page",
                           [&] {
                               setOutputRedirect(&canvas);
                               canvas.clear();
                               recorded.execute();
                               setOutputRedirect(nullptr);
                           },
                           [&] {
                               QPicture picture;
                               QPainter p(&picture);
                               anchorSheet(p, thumbnail, 1, nullptr);
                           }},
                          {"PDF, one page",
                           [&] {
                               pages = 1;
                               printPdf();
                           },
                           [&] {
                               pages = 1;
                               pdfAnchor();
                           }},
                          {"PDF, ten pages",
                           [&] {
                               pages = 10;
                               printPdf();
                           },
                           [&] {
                               pages = 10;
                               pdfAnchor();
                           }}};
    for (const Case& c : cases) {
        std::vector<double> engine, anchor;
        bench::takeTurns(rounds, {[&] {
                                      engine.push_back(bench::millis(c.engine));
                                      return true;
                                  },
                                  [&] {
                                      anchor.push_back(bench::millis(c.anchor));
                                      return true;
                                  }});
        const double e = bench::median(engine), a = bench::median(anchor);
        std::printf("%-20s engine %8.1f ms, QPainter alone %8.1f ms (medians of %d), ratio %.2f "
                    "(goal at most 1.5)\n",
                    c.name, e, a, rounds, e / a);
    }
    return program.exitStatus(true);
}
