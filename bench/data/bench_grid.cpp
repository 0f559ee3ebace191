// Opens a thumbnail grid on an album of 100,000 images and on one of ten, scrolls the large
// one, and reads every record of the large album through a cursor. The grid should open the
// large album in a small fraction of the time that reading it takes (the two take turns at going
// first over five rounds; the medians' ratio is printed with that goal), and about as fast as
// the small one.
//
//   bench_data_grid [records]     (default 100000)
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "platform/data/datasetmodel.h"
#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>

using namespace qv;

namespace {

// Each side runs five times, so its median is the third of the sorted times.
const int Rounds = 5;

// Same insert path as the catalogue fill, but every record shares one 2,048-byte thumbnail and the
// statement has five placeholders, one for each field of the image table.
void fill(const QString& table, const QString& album, int count) {
    db::Connection connection;
    const QString schema = connection.attach(table);
    const QString records = connection.qualifiedRecordTable(schema);
    const QByteArray thumb(2048, 'x');
    db::inTransaction(connection, [&] {
        db::Statement insert = connection.prepare(
            "INSERT INTO " + records + " (" + db::quoteIdentifier("Album ID") + ", " +
            db::quoteIdentifier("Picture Number") + ", " + db::quoteIdentifier("Position") + ", " +
            db::quoteIdentifier("Caption") + ", " + db::quoteIdentifier("Thumbnail") +
            ") VALUES (?, ?, ?, ?, ?)");
        for (int i = 1; i <= count; ++i) {
            insert.bindAll({album, i, i, QString("image %1").arg(i), thumb});
            insert.step();
            insert.reset();
        }
    });
}

// Times one open: moving the album dataset onto the album, binding the grid to the image dataset
// with a Caption column and a numeric Position column headed Image, then showing, repainting and
// processing events. The grid is passed in so the caller decides its lifetime.
double openGrid(data::Dataset& albums, data::Dataset& images, const QString& album,
                data::DataGrid& grid) {
    QElapsedTimer t;
    t.start();
    // The image dataset is master-linked on Album ID, so moving the album dataset here selects
    // which records the grid is about to bind to.
    albums.findKey({album});
    grid.setDataset(&images, {data::Column{"Caption", "Caption"},
                              data::Column{"Position", "Image", 0, data::ColumnKind::Number}});
    grid.show();
    grid.viewport()->repaint();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    bench::Program program(argc, argv);
    // A non-numeric argument gives atoi 0, raised to 1 by max.
    const int large = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const QString albumsTable = QStringLiteral("C:\\ALBUMS.DB");
    const QString imagesTable = QStringLiteral("C:\\IMAGES.DB");
    db::TableDef a;
    a.fields = {db::field("Album ID", "A8"), db::field("Album", "A30")};
    a.indexes = {db::primaryKey("Album ID")};
    db::createTable(albumsTable, a);
    db::TableDef i;
    i.fields = {db::field("Album ID", "A8"), db::field("Picture Number", "I"),
                db::field("Position", "I"), db::field("Caption", "A60"),
                db::field("Thumbnail", "G1")};
    // PositionIndex orders by album, then position, then picture number; both the image dataset
    // and the read-all cursor walk the table in this order.
    i.indexes = {db::primaryKey("Album ID;Picture Number"),
                 db::secondaryIndex("PositionIndex", "Album ID;Position;Picture Number")};
    db::createTable(imagesTable, i);
    // Each album record uses the same text for its ID and its name.
    for (const char* id : {"BIG", "SMALL"}) {
        db::Cursor c(albumsTable);
        c.append();
        c.setValue("Album ID", id);
        c.setValue("Album", id);
        c.post();
    }
    fill(imagesTable, "BIG", large);
    fill(imagesTable, "SMALL", 10);

    data::Dataset albums, images;
    albums.setTableName(albumsTable);
    images.setTableName(imagesTable);
    // The image dataset must be linked to the album dataset before either is opened; the albums
    // are opened first.
    images.setIndexName("PositionIndex");
    images.setMasterLink(&albums, "Album ID");
    albums.open();
    images.open();

    // Reports how long moving the master to each album takes and how long counting its records
    // then takes, the small album first.
    for (const char* album : {"SMALL", "BIG"}) {
        QElapsedTimer step;
        step.start();
        albums.findKey({album});
        const double follow = step.nsecsElapsed() / 1e6;
        step.restart();
        const qint64 n = images.recordCount();
        std::printf("%-6s follow the master %8.2f ms, count %lld in %8.2f ms\n", album, follow, n,
                    step.nsecsElapsed() / 1e6);
    }
    double openSmall = 0;
    {
        data::DataGrid smallGrid;
        smallGrid.resize(400, 600);
        openSmall = openGrid(albums, images, "SMALL", smallGrid);
    }
    // Opening the grid on the large album (a grid of its own each time) and reading the album
    // take turns at going first.
    std::vector<double> opens, reads;
    qint64 read = 0;
    // A fresh grid for each round, so no open can reuse a previous round's grid.
    bench::takeTurns(Rounds, {[&] {
                                  data::DataGrid grid;
                                  grid.resize(400, 600);
                                  opens.push_back(openGrid(albums, images, "BIG", grid));
                                  return true;
                              },
                              [&] {
                                  reads.push_back(bench::millis([&] {
                                      db::Cursor all(imagesTable, "PositionIndex");
                                      all.setRange({"BIG"}, {"BIG"});
                                      // Reset each round, so the printed count and the exit status
                                      // use the last round.
                                      read = 0;
                                      for (all.first(); all.hasRecord();) {
                                          for (int f = 0; f < all.fieldCount(); ++f)
                                              all.value(f);
                                          ++read;
                                          if (!all.next())
                                              break;
                                      }
                                  }));
                                  return true;
                              }});
    const double openLarge = bench::median(opens), readAll = bench::median(reads);

    // A separate grid for scrolling, opened before the clock starts so only the two moves are
    // timed.
    data::DataGrid largeGrid;
    largeGrid.resize(400, 600);
    openGrid(albums, images, "BIG", largeGrid);
    const double scroll = bench::millis([&] {
        largeGrid.scrollToBottom();
        // A repaint after each move makes the grid paint the bottom, then the middle, inside the
        // timed work.
        largeGrid.viewport()->repaint();
        largeGrid.verticalScrollBar()->setValue(large / 2);
        largeGrid.viewport()->repaint();
        QApplication::processEvents();
    });

    std::printf("records in the large album      %d (read back %lld)\n", large, read);
    std::printf("open grid, 10 records           %9.2f ms\n", openSmall);
    std::printf("open grid, large album          %9.2f ms\n", openLarge);
    std::printf("scroll to the end and middle    %9.2f ms\n", scroll);
    std::printf("read every record               %9.2f ms\n", readAll);
    std::printf("open large / read all           %9.3f  (goal below 0.1; medians of %d)\n",
                openLarge / readAll, Rounds);
    // Near 1 when the open time does not grow with the album: 12 ms against 10 ms gives 1.2.
    std::printf("open large / open small         %9.2f\n", openLarge / openSmall);
    // Success depends only on the read-all walk reaching every record of the large album.
    return program.exitStatus(read == large);
}
