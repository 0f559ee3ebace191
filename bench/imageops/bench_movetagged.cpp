// Moves the tagged images of the image pool into an album, as the browser's "Move to Album" of
// the tagged images does: one unit of work per image, lowest position first, each taking its
// picture rows, tag row, category rows and set memberships along and closing up the positions
// of the untagged images after it. The same per-image units are written by hand in SQL on the
// same table files (one transaction each over the same files, with a main file of its own as the
// store's units have), from the same starting files. The passes alternate, so that a busy
// machine slows both alike; the medians and their ratio are printed with the goal.
//
// Two catalogues are measured:
// - the timing catalogue: a large pool of small embedded images with thumbnails, every k-th
//   tagged, so that each move closes up the positions of the untagged images after it;
// - the bytes catalogue: large embedded images, every other one tagged. The bytes each pass
//   writes (wchar of /proc/self/io) are set against the bytes of the pictures moved, beside the
//   kernel's count of the page-cache bytes dirtied (write_bytes), and the peak memory of the
//   store's pass against the process's memory at its start.
//
//   bench_movetagged [--images N] [--every K] [--rounds R] [--picture-kb S]
//                    [--embedded N] [--megabytes M]
//   (defaults 10000 images, every 10th tagged, 5 rounds, 16 KB pictures; 200 images of 2 MB)
#include "bench/support/handsql.h"
#include "bench/support/program.h"
#include "bench/support/rounds.h"
#include "core/catalogtables.h"
#include "core/tools.h"
#include "main/imageops.h"
#include "main/showform.h"
#include "platform/db/connection.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/win/drivemap.h"
#include "support/byteswritten.h"
#include "support/fixturecopy.h"
#include "support/peakmemory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace qv;

namespace {

const QString ProgramDir = QStringLiteral("P:\\QUORV\\");
const QString WorkDir = QStringLiteral("P:\\QVTEMP\\");
const QString Source = ImagePoolAlbumId;
const QString Destination = QStringLiteral("AAAAAABA");
const QString DestinationTable = ProgramDir + Destination + QStringLiteral(".DB");
const QString SourceTable = ProgramDir + Source + QStringLiteral(".DB");

QString alias(const QString& table) {
    return QStringLiteral(":QUORVELLA:") + table;
}

QString tagged() {
    return WorkDir + TaggedTableName;
}

struct Options {
    int images = 10000;
    int every = 10;
    int rounds = 5;
    int pictureKb = 16;
    int embedded = 200;
    int megabytes = 2;
};

bool parse(const QStringList& args, Options& o) {
    for (int i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return false;
        bool ok = false;
        const int value = args[i + 1].toInt(&ok);
        if (!ok || value < 1)
            return false;
        const QString& a = args[i];
        if (a == QLatin1String("--images"))
            o.images = value;
        else if (a == QLatin1String("--every"))
            o.every = value;
        else if (a == QLatin1String("--rounds"))
            o.rounds = value;
        else if (a == QLatin1String("--picture-kb"))
            o.pictureKb = value;
        else if (a == QLatin1String("--embedded"))
            o.embedded = value;
        else if (a == QLatin1String("--megabytes"))
            o.megabytes = value;
        else
            return false;
    }
    return o.images >= 2 && o.embedded >= 2;
}

void addAlbum(db::Connection& c, const QString& albums, const QString& id, const QString& name) {
    c.execute(QStringLiteral("INSERT INTO %1 (\"Album ID\", \"Album\", \"Location\", \"Table "
                             "Name\", \"Table Created\", \"Volume Label\") VALUES (?, ?, ?, ?, 1, "
                             "'PROGDISK')")
                  .arg(albums),
              {id, name, ProgramDir, id});
}

// The catalogue: the pool of images with thumbnails and embedded pictures, a category row for
// each image and a set membership for every fourth, every k-th image tagged; the destination
// album with its (empty) picture table. Written in one transaction.
void fill(int images, int every, int pictureBytes) {
    for (const CatalogTableLayout& t : ShippedTableLayouts())
        db::createTable(ProgramDir + t.fileName, t.definition);
    db::createTable(tagged(), TaggedTableLayout().definition);
    CreatePictureTable(SourceTable);
    CreatePictureTable(DestinationTable);
    QByteArray picture(pictureBytes, '\0');
    for (int i = 0; i < pictureBytes; ++i)
        picture[i] = char((unsigned(i) * 7919u) >> 3);
    // A 128 by 96 thumbnail of 256 colours as the store keeps it is about 13,400 bytes.
    const QByteArray thumbnail(13500, '\x42');
    db::Connection c;
    const QString albums = c.qualifiedRecordTable(c.attach(alias(LkAlbumTableName)));
    const QString info = c.qualifiedRecordTable(c.attach(alias(FotoInfoTableName)));
    const QString categories = c.qualifiedRecordTable(c.attach(alias(CategoryTableName)));
    const QString sets = c.qualifiedRecordTable(c.attach(alias(ImgSetsTableName)));
    const QString pictures = c.qualifiedRecordTable(c.attach(SourceTable));
    const QString tags = c.qualifiedRecordTable(c.attach(tagged()));
    db::inTransaction(c, [&] {
        addAlbum(c, albums, Source, ImagePoolAlbumName);
        addAlbum(c, albums, Destination, QStringLiteral("DESTINATION"));
        db::Statement record = c.prepare(
            QStringLiteral("INSERT INTO %1 (\"Album ID\", \"Picture Number\", \"Position\", "
                           "\"Caption\", \"Thumbnail\", \"Image Type\", \"Image Reference\", "
                           "\"Substitute Image\", \"No Image\") VALUES (?, ?, ?, ?, ?, 'JPG', 0, "
                           "0, 0)")
                .arg(info));
        db::Statement row =
            c.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(pictures));
        db::Statement category =
            c.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(categories));
        db::Statement member =
            c.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(sets));
        db::Statement tag = c.prepare(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(tags));
        for (int n = 1; n <= images; ++n) {
            record.bindAll({Source, n, n, QStringLiteral("image %1").arg(n), thumbnail});
            record.step();
            record.reset();
            picture[0] = char(n);
            row.bindAll({n, PictureTypeImage, picture});
            row.step();
            row.reset();
            category.bindAll({Source, n, n % 2 ? QStringLiteral("SEA") : QStringLiteral("SKY")});
            category.step();
            category.reset();
            if (n % 4 == 0) {
                member.bindAll({1 + n % 3, Source, n});
                member.step();
                member.reset();
            }
            if (n % every == 0) {
                tag.bindAll({Source, n, n});
                tag.step();
                tag.reset();
            }
        }
    });
}

// --- the store -------------------------------------------------------------------------------

class Window : public TOperationWindow {
public:
    Window() {
        ProgramDir = ::ProgramDir;
        WorkDir = ::WorkDir;
        AlbumTable = alias(LkAlbumTableName);
        ImageTable = alias(FotoInfoTableName);
        AlbumID = Source;
        PictureNumber = 1;
    }
    bool SelectAlbum(QString& albumId) override {
        albumId = Destination;
        return true;
    }
};

void storeMove() {
    Window window;
    ImageOperation(window, OpMoveTaggedToAlbum, true);
}

// --- by hand ---------------------------------------------------------------------------------

qint64 integer(sqlite3* db, const QByteArray& sql) {
    sqlite3_stmt* stmt = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// The same units by hand: for each tagged image, lowest position first, one transaction over
// the same files that marks the main file, copies the picture rows under the new number and
// deletes them, gives the tag, category, image and set rows the destination's key, and closes
// up the positions after the image (the tag rows through negative positions, as their index is
// unique). Returns the images moved.
int handMove(const QString& mainFile) {
    QFile::remove(mainFile);
    bench::HandSql sql(mainFile, {{ProgramDir + FotoInfoTableName, QStringLiteral("f")},
                                  {ProgramDir + CategoryTableName, QStringLiteral("c")},
                                  {tagged(), QStringLiteral("t")},
                                  {ProgramDir + ImgSetsTableName, QStringLiteral("s")},
                                  {SourceTable, QStringLiteral("sp")},
                                  {DestinationTable, QStringLiteral("dp")}});
    sql.run(QStringLiteral("PRAGMA main.synchronous=OFF"));
    sql.run(QStringLiteral("CREATE TABLE main.mark (serial INTEGER)"));
    sql.run(QStringLiteral("INSERT INTO main.mark VALUES (0)"));
    int moved = 0;
    for (;;) {
        sql.run(QStringLiteral("BEGIN"));
        const QList<qint64> next =
            sql.row(QStringLiteral("SELECT \"Picture Number\", \"Position\" FROM t.records WHERE "
                                   "\"Album ID\" = ?1 ORDER BY \"Position\" LIMIT 1"),
                    {Source});
        if (next.isEmpty()) {
            sql.run(QStringLiteral("ROLLBACK"));
            break;
        }
        const qint64 n = next[0], p = next[1];
        sql.run(QStringLiteral("UPDATE main.mark SET serial = ?1"), {++moved});
        const auto top = sql.row(QStringLiteral("SELECT ifnull(max(\"Picture Number\"), 0) + 1, "
                                                "ifnull(max(\"Position\"), 0) + 1 FROM f.records "
                                                "WHERE \"Album ID\" = ?1"),
                                 {Destination});
        const qint64 number = top[0], position = top[1];
        sql.run(QStringLiteral("INSERT INTO dp.records SELECT ?1, \"Picture Type\", \"Picture\" "
                               "FROM sp.records WHERE \"Picture Number\" = ?2 ORDER BY "
                               "\"Picture Type\""),
                {number, n});
        sql.run(QStringLiteral("DELETE FROM sp.records WHERE \"Picture Number\" = ?1"), {n});
        for (const char* table : {"t", "f"})
            sql.run(QStringLiteral("UPDATE %1.records SET \"Album ID\" = ?1, \"Picture Number\" = "
                                   "?2, \"Position\" = ?3 WHERE \"Album ID\" = ?4 AND \"Picture "
                                   "Number\" = ?5")
                        .arg(QLatin1String(table)),
                    {Destination, number, position, Source, n});
        sql.run(QStringLiteral("UPDATE c.records SET \"Album ID\" = ?1, \"Picture Number\" = ?2 "
                               "WHERE \"Album ID\" = ?3 AND \"Picture Number\" = ?4"),
                {Destination, number, Source, n});
        sql.run(QStringLiteral("UPDATE f.records SET \"Position\" = \"Position\" - 1 WHERE "
                               "\"Album ID\" = ?1 AND \"Position\" > ?2"),
                {Source, p});
        sql.run(QStringLiteral("UPDATE t.records SET \"Position\" = 1 - \"Position\" WHERE "
                               "\"Album ID\" = ?1 AND \"Position\" > ?2"),
                {Source, p});
        sql.run(QStringLiteral("UPDATE t.records SET \"Position\" = -\"Position\" WHERE "
                               "\"Album ID\" = ?1 AND \"Position\" < 0"),
                {Source});
        sql.run(QStringLiteral("UPDATE s.records SET \"Album ID\" = ?1, \"Image Number\" = ?2 "
                               "WHERE \"Album ID\" = ?3 AND \"Image Number\" = ?4"),
                {Destination, number, Source, n});
        sql.run(QStringLiteral("COMMIT"));
    }
    return moved;
}

// --- what both passes leave ------------------------------------------------------------------

// A digest of the rows the move changes, in key order: equal after the store's pass and the
// hand-written one when both made the same change.
QByteArray digest() {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QList<QPair<QString, QString>> reads = {
        {alias(FotoInfoTableName),
         QStringLiteral(
             "SELECT \"Album ID\", \"Picture Number\", \"Position\", length(\"Thumbnail\")"
             " FROM records ORDER BY 1, 2")},
        {alias(CategoryTableName), QStringLiteral("SELECT * FROM records ORDER BY 1, 2, 3")},
        {tagged(), QStringLiteral("SELECT * FROM records ORDER BY 1, 2")},
        {alias(ImgSetsTableName), QStringLiteral("SELECT * FROM records ORDER BY 1, 2, 3")},
        {SourceTable, QStringLiteral("SELECT \"Picture Number\", \"Picture Type\", "
                                     "hex(substr(\"Picture\", 1, 8)), length(\"Picture\") FROM "
                                     "records ORDER BY 1, 2")},
        {DestinationTable, QStringLiteral("SELECT \"Picture Number\", \"Picture Type\", "
                                          "hex(substr(\"Picture\", 1, 8)), length(\"Picture\") "
                                          "FROM records ORDER BY 1, 2")}};
    for (const auto& [table, select] : reads) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(db::nativeTablePath(table)).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, select.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(table), sqlite3_errmsg(db));
            sqlite3_close(db);
            return {};
        }
        while (sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = sqlite3_column_text(stmt, i);
                hash.addData(QByteArrayView(text ? reinterpret_cast<const char*>(text) : "-"));
                hash.addData("|");
            }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        hash.addData("#");
    }
    return hash.result();
}

// Whole positions 1..left in the pool and every tag row at its image's position.
bool positionsWhole(int left) {
    const QString info = db::nativeTablePath(alias(FotoInfoTableName));
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(info).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray attach =
        "ATTACH DATABASE '" + QFile::encodeName(db::nativeTablePath(tagged())) + "' AS t";
    sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
    const QByteArray pool = Source.toLatin1();
    const bool whole =
        integer(db, "SELECT count(*) FROM records WHERE \"Album ID\" = '" + pool + "'") == left &&
        integer(db, "SELECT count(DISTINCT \"Position\") FROM records WHERE \"Album ID\" = '" +
                        pool + "' AND \"Position\" BETWEEN 1 AND " + QByteArray::number(left)) ==
            left &&
        integer(db, "SELECT count(*) FROM t.records AS g JOIN records AS i USING (\"Album ID\", "
                    "\"Picture Number\") WHERE g.\"Position\" <> i.\"Position\"") == 0;
    sqlite3_close(db);
    return whole;
}

// --- the runs --------------------------------------------------------------------------------

// The processor time of the process, user and system, in milliseconds.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

struct Pass {
    double ms = -1;
    double cpu = -1;
    qint64 written = -1; // bytes passed to write calls
    qint64 dirtied = -1; // bytes the kernel counted as handed to the disk
    double peakMb = -1;  // the store's pass: peak resident memory
    int moved = 0;
    QByteArray digest;
};

class Bench {
public:
    Bench(bench::Program& program, int images, int every, int pictureBytes)
        : program_(program), root_(program.addDrive(QLatin1Char('P'), QStringLiteral("PROGDISK"))),
          images_(images), every_(every) {
        QDir(root_).mkpath(QStringLiteral("QUORV"));
        QDir(root_).mkpath(QStringLiteral("QVTEMP"));
        fill(images, every, pictureBytes);
        template_.emplace(QStringList{root_});
    }

    int tagged() const { return images_ / every_; }

    Pass run(bool store) {
        restore();
        Pass pass;
        const qint64 written = qvtest::bytesPassedToWrites();
        const qint64 dirtied = qvtest::bytesWritten();
        qvtest::resetPeakMemory();
        const double cpu = cpuMs();
        QElapsedTimer timer;
        timer.start();
        if (store)
            storeMove();
        else
            pass.moved = handMove(program_.home() + QStringLiteral("/hand-units.db"));
        pass.ms = timer.nsecsElapsed() / 1e6;
        pass.cpu = cpuMs() - cpu;
        pass.peakMb = qvtest::peakMemoryMb();
        pass.written = qvtest::bytesPassedToWrites() - written;
        pass.dirtied = qvtest::bytesWritten() - dirtied;
        db::closeUnitConnection();
        if (store) {
            db::Connection c;
            const QString info = c.qualifiedRecordTable(c.attach(alias(FotoInfoTableName)));
            db::Statement count = c.prepare(
                QStringLiteral("SELECT count(*) FROM %1 WHERE \"Album ID\" = ?1").arg(info));
            count.bindAll({Destination});
            count.step();
            pass.moved = count.column(0).toInt();
        }
        if (pass.moved != tagged() || !positionsWhole(images_ - tagged())) {
            std::fprintf(stderr, "%s pass: %d of %d images moved, positions %s\n",
                         store ? "the store's" : "the hand-written", pass.moved, tagged(),
                         positionsWhole(images_ - pass.moved) ? "whole" : "NOT whole");
            pass.ms = -1;
        }
        pass.digest = digest();
        return pass;
    }

private:
    // Every pass starts from the same files, written out to the disk first.
    void restore() {
        db::closeUnitConnection();
        template_->restore();
        db::setUnitDirectory(ProgramDir + UnitFolderName);
        ::sync();
    }

    bench::Program& program_;
    QString root_;
    int images_;
    int every_;
    std::optional<test::DirectoryCopy> template_;
};

} // namespace

int main(int argc, char** argv) {
    const double startMb = qvtest::residentMemoryMb();
    bench::Program program(argc, argv);
    Options o;
    if (!parse(QCoreApplication::arguments(), o)) {
        std::fprintf(stderr, "usage: bench_movetagged [--images N] [--every K] [--rounds R] "
                             "[--picture-kb S] [--embedded N] [--megabytes M]\n");
        return 2;
    }
    db::Session::instance().addAlias(QStringLiteral("QUORVELLA"), ProgramDir);
    bool ok = true;

    // The time of the units, against the same units by hand.
    {
        QElapsedTimer made;
        made.start();
        Bench timing(program, o.images, o.every, o.pictureKb * 1024);
        std::printf("catalogue: %d images with %d KB pictures, every %d. tagged (%d), made in "
                    "%.1f s\n",
                    o.images, o.pictureKb, o.every, timing.tagged(), made.nsecsElapsed() / 1e9);
        std::vector<double> store, hand, storeCpu, handCpu;
        QByteArray storeDigest, handDigest;
        ok = bench::takeTurns(o.rounds, {[&] {
                                             const Pass s = timing.run(true);
                                             store.push_back(s.ms);
                                             storeCpu.push_back(s.cpu);
                                             storeDigest = s.digest;
                                             return s.ms >= 0;
                                         },
                                         [&] {
                                             const Pass h = timing.run(false);
                                             hand.push_back(h.ms);
                                             handCpu.push_back(h.cpu);
                                             handDigest = h.digest;
                                             return h.ms >= 0;
                                         }});
        // Both sides made the same change.
        if (ok && storeDigest != handDigest) {
            std::fprintf(stderr, "the store's pass and the hand-written one differ\n");
            ok = false;
        }
        if (ok) {
            const double s = bench::median(store) / timing.tagged(),
                         h = bench::median(hand) / timing.tagged();
            std::printf("moving the tagged images, store           %9.2f ms an image (median of %d)"
                        "\n",
                        s, o.rounds);
            std::printf("the same units by hand-written SQL        %9.2f ms an image\n", h);
            std::printf("store / hand-written                      %9.2f   (goal at most 2)\n",
                        s / h);
            // The processor's share, which the load of a shared machine disturbs least.
            std::printf("processor time an image: store %.2f ms, by hand %.2f ms\n",
                        bench::median(storeCpu) / timing.tagged(),
                        bench::median(handCpu) / timing.tagged());
        }
    }

    // The bytes written and the memory, for large embedded images.
    if (ok) {
        Bench bytes(program, o.embedded, 2, o.megabytes * 1024 * 1024);
        const double moved = double(bytes.tagged()) * o.megabytes * 1024 * 1024;
        const Pass s = bytes.run(true);
        const Pass h = bytes.run(false);
        ok = s.ms >= 0 && h.ms >= 0 && s.digest == h.digest;
        if (ok) {
            std::printf("embedded: %d of %d images of %d MB moved: store %.1f s, by hand %.1f s\n",
                        bytes.tagged(), o.embedded, o.megabytes, s.ms / 1e3, h.ms / 1e3);
            std::printf("bytes written / bytes moved, store        %9.2f   (goal at most 2)\n",
                        s.written / moved);
            std::printf("bytes written / bytes moved, by hand      %9.2f\n", h.written / moved);
            // The kernel's count of pages dirtied counts a whole folio for a part of it.
            std::printf("pages dirtied / bytes moved: store %.2f, by hand %.2f\n",
                        s.dirtied / moved, h.dirtied / moved);
            std::printf("peak memory of the store's pass above the process's start %.1f MB "
                        "(goal at most 200)\n",
                        s.peakMb - startMb);
        }
    }
    return program.exitStatus(ok);
}
