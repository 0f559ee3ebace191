// Opens the album and image browser on an album of 10,000 images (128-pixel thumbnails) and
// measures the time until its first page of thumbnails is painted, against reading every
// record of the album with its thumbnail, the two taking turns at going first over five rounds.
// The browser should show its first page in a small fraction of the time that reading the album
// takes: the medians' ratio is printed with that goal.
//
//   bench_browser [images]     (default 10000)
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/showform.h"
#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace qv;

namespace {

// A path on drive P, which main maps to a native directory through program.addDrive; every
// catalogue table and both album records use it, so all of them land in that directory.
const QString ProgramDir = QStringLiteral("P:\\QUORV\\");
// Album IDs of eight characters, also stored as each album's Table Name; BigAlbum receives the
// command-line count of records and SmallAlbum ten.
const QString BigAlbum = QStringLiteral("AAAAAABB");
const QString SmallAlbum = QStringLiteral("AAAAAACA");
const int Rounds = 5;

// A 128 by 96 thumbnail of 256 colours, as the store keeps them.
QByteArray thumbnailBlob(int seed) {
    // An 8-bit indexed image whose colour table and pixels both depend on seed, so each of the
    // sixteen seeds that fill uses gives a thumbnail of its own.
    QImage image(128, 96, QImage::Format_Indexed8);
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours << qRgb(i, (i * 7 + seed) % 256, 255 - i);
    image.setColorTable(colours);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, uint((x + y + seed) % 256));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded as BMP in memory, and the bytes returned by WrapThumbnailBitmap are
    // what the Thumbnail field receives.
    image.save(&buffer, "BMP");
    return WrapThumbnailBitmap(bmp);
}

// Inserts count records of one album straight into the table's record table through one prepared
// statement. Only sixteen thumbnails are encoded, cycled by i % 16, so building 10,000 records
// costs sixteen encodes. Picture Number and Position are both i, so position order equals number
// order.
void fill(const QString& table, const QString& album, int count) {
    db::Connection connection;
    const QString schema = connection.attach(table);
    const QString records = connection.qualifiedRecordTable(schema);
    QList<QByteArray> thumbs;
    for (int i = 0; i < 16; ++i)
        thumbs << thumbnailBlob(i * 13);
    db::inTransaction(connection, [&] {
        db::Statement insert = connection.prepare(
            "INSERT INTO " + records + " (" + db::quoteIdentifier("Album ID") + ", " +
            db::quoteIdentifier("Picture Number") + ", " + db::quoteIdentifier("Position") + ", " +
            db::quoteIdentifier("Caption") + ", " + db::quoteIdentifier("Thumbnail") + ", " +
            db::quoteIdentifier("Image Reference") + ") VALUES (?, ?, ?, ?, ?, ?)");
        for (int i = 1; i <= count; ++i) {
            insert.bindAll({album, i, i, QString("image %1").arg(i), thumbs[i % 16], false});
            insert.step();
            // Reset lets the same statement be bound again for the next record.
            insert.reset();
        }
    });
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    // A non-numeric argument gives atoi 0, which max raises to 1.
    const int images = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const QString programNative = program.addDrive(QLatin1Char('P'), "PROGDISK") + "/QUORV";
    QDir().mkpath(programNative);
    // Each catalogue table is created from the definition FindCatalogTable holds for its name.
    for (const QString& name : {LkAlbumTableName, FotoInfoTableName, VolLabelTableName,
                                CategoryTableName, LkCatsTableName, LkCopyTableName})
        db::createTable(ProgramDir + name, FindCatalogTable(name)->definition);
    for (const auto& [id, name] : {std::pair{BigAlbum, "BIG ALBUM"}, {SmallAlbum, "SMALL ALBUM"}}) {
        db::Cursor albums(ProgramDir + LkAlbumTableName);
        albums.append();
        albums.setValue("Album ID", id);
        albums.setValue("Album", name);
        albums.setValue("Location", ProgramDir);
        albums.setValue("Table Name", id);
        albums.setValue("Table Created", true);
        albums.post();
    }
    QElapsedTimer t;
    t.start();
    // Both albums go into the same image table and are told apart only by Album ID.
    fill(ProgramDir + FotoInfoTableName, BigAlbum, images);
    fill(ProgramDir + FotoInfoTableName, SmallAlbum, 10);
    std::printf("filled %d images in %.0f ms\n", images, t.nsecsElapsed() / 1e6);

    // The main window is shown and its events processed before any timing, so its own setup is not
    // counted in the first open.
    TMainForm main(programNative);
    main.resize(1200, 800);
    main.show();
    QApplication::processEvents();

    // Opens the browser on an album until its first page of thumbnails is painted.
    auto openOn = [&](const QString& id, const QString& name, qint64* rowsRead) {
        // The clock runs from OpenBrowser until a forced repaint of the grid's viewport, so the
        // time includes painting the first page of thumbnails.
        QElapsedTimer clock;
        clock.start();
        main.OpenBrowser(id, name, 1);
        auto* browser = qobject_cast<TShowForm*>(main.workingWindow());
        if (!browser || !browser->ThumbGrid->datasetModel()) {
            std::printf("the browser did not open\n");
            std::exit(1);
        }
        QApplication::processEvents();
        browser->ThumbGrid->viewport()->repaint();
        const double ms = clock.nsecsElapsed() / 1e6;
        *rowsRead = browser->ThumbGrid->datasetModel()->rowsRead();
        // Closing the window after every call makes each open start from no browser.
        main.closeWorkingWindow();
        QApplication::processEvents();
        return ms;
    };
    qint64 smallRows = 0, rowsRead = 0;
    // This first open is discarded: only the second small-album time is reported.
    openOn(SmallAlbum, "SMALL ALBUM", &smallRows); // the first window pays for the fonts
    const double openSmall = openOn(SmallAlbum, "SMALL ALBUM", &smallRows);
    // Opening the large album and reading all of it take turns at going first.
    std::vector<double> opens, reads;
    qint64 read = 0;
    qint64 bytes = 0;
    bench::takeTurns(Rounds, {[&] {
                                  opens.push_back(openOn(BigAlbum, "BIG ALBUM", &rowsRead));
                                  return true;
                              },
                              [&] {
                                  reads.push_back(bench::millis([&] {
                                      db::Cursor all(ProgramDir + FotoInfoTableName,
                                                     "PositionIndex");
                                      all.setRange({BigAlbum}, {BigAlbum});
                                      // Both counters are cleared each round, so the printed
                                      // figures come from the last read round.
                                      read = bytes = 0;
                                      for (all.first(); all.hasRecord();) {
                                          for (int f = 0; f < all.fieldCount(); ++f)
                                              bytes += all.value(f).toByteArray().size();
                                          ++read;
                                          // next returning false ends the walk even if hasRecord
                                          // would still be true.
                                          if (!all.next())
                                              break;
                                      }
                                  }));
                                  return true;
                              }});
    const double open = bench::median(opens), readAll = bench::median(reads);

    std::printf("images in the album                   %d (read back %lld, %lld bytes)\n", images,
                read, bytes);
    std::printf("rows the thumbnail grid read          %lld\n", rowsRead);
    std::printf("open the browser on 10 images         %9.2f ms\n", openSmall);
    std::printf("open the browser, first page painted  %9.2f ms\n", open);
    std::printf("read every record of the album        %9.2f ms\n", readAll);
    // The goal is a ratio below 0.1: a 50 ms first page against 800 ms to read the album gives
    // 0.0625.
    std::printf("first page / read all                 %9.3f  (goal below 0.1; medians of %d)\n",
                open / readAll, Rounds);
    main.close();
    // Success depends only on the read-all walk seeing every record of the big album; a missed
    // timing goal does not change the exit status.
    return program.exitStatus(read == images);
}
