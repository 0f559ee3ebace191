// Moving images within a large album, killed at any moment: after the next start the album's
// positions are whole and every row still belongs to an image.
#include "opsfixture.h"

#include "core/catalogueunits.h"
#include "main/imageops.h"
#include "main/imagepositions.h"
#include "platform/db/connection.h"
#include "platform/db/unit.h"
#include "platform/startup/startup.h"
#include "support/catalogueunitsguard.h"
#include "support/fixturecopy.h"
#include "support/killedchild.h"
#include "support/unitdirectory.h"
#include "support/unitfaults.h"

#include <QSet>
#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <numeric>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace opstest;

namespace {

const bool inMemory = qv::test::temporaryFilesInMemory();

const QString Album = QStringLiteral("AAAAAACA");
constexpr int Images = 2000;

QString tagTable() {
    return Catalogue::workDir() + QStringLiteral("TAGGED.DB");
}

// The album's images (Images unless told) with their picture rows, a tag row on every seventh,
// categories on every fifth and set rows on every eleventh; written in one transaction of the
// fixture's own.
void fillAlbum(int images = Images) {
    qv::db::Connection c;
    const QString info = c.qualifiedRecordTable(c.attach(alias(FotoInfoTableName)));
    const QString pictures = c.qualifiedRecordTable(c.attach(Catalogue::pictureTable(Album)));
    const QString tags = c.qualifiedRecordTable(c.attach(tagTable()));
    const QString cats = c.qualifiedRecordTable(c.attach(alias(CategoryTableName)));
    const QString sets = c.qualifiedRecordTable(c.attach(alias(ImgSetsTableName)));
    qv::db::inTransaction(c, [&] {
        for (int n = 1; n <= images; ++n) {
            c.execute(QStringLiteral("INSERT INTO %1 (\"Album ID\", \"Picture Number\", "
                                     "\"Position\", \"Caption\") VALUES (?, ?, ?, ?)")
                          .arg(info),
                      {Album, n, n, QStringLiteral("image %1").arg(n)});
            c.execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(pictures),
                      {n, PictureTypeImage, QByteArray("bytes ") + QByteArray::number(n)});
            if (n % 7 == 0)
                c.execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(tags),
                          {Album, n, n});
            if (n % 5 == 0)
                c.execute(QStringLiteral("INSERT INTO %1 (\"Album ID\", \"Picture Number\", "
                                         "\"Category\") VALUES (?, ?, ?)")
                              .arg(cats),
                          {Album, n, QStringLiteral("SEA")});
            if (n % 11 == 0)
                c.execute(QStringLiteral("INSERT INTO %1 (\"Image Set Number\", \"Album ID\", "
                                         "\"Image Number\") VALUES (?, ?, ?)")
                              .arg(sets),
                          {1, Album, n});
        }
    });
}

// Moves image after image within the album until it is killed, reporting each.
void moveForever(int report) {
    const TAlbumPositions album{alias(FotoInfoTableName), tagTable(), Album};
    for (qint32 i = 1;; ++i) {
        const int from = 1 + int((i * 7919LL) % Images);
        const int to = 1 + int((i * 104729LL) % Images);
        if (!MoveImageWithinAlbum(album, from, to) || !qv::test::reportRun(report))
            return;
    }
}

// Each row of the table as the values of the fields.
QList<QVariantList> rowsOf(const QString& table, const QStringList& fields) {
    QList<QVariantList> rows;
    qv::db::Cursor c(table);
    for (c.first(); !c.eof(); c.next()) {
        QVariantList values;
        for (const QString& f : fields)
            values << c.value(f);
        rows << values;
    }
    return rows;
}

TEST(ImageOpsKilled, MovesWithinAnAlbumAreWholeOrNotBegun) {
    Catalogue cat;
    qv::ui::ScriptedUi ui;
    const qv::test::UnitDirectory units(cat.drives().path(QStringLiteral("units")));
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    fillAlbum();

    int movedInAll = 0;
    for (int round = 0; round < 6; ++round) {
        // Killed somewhere inside the move after the reported ones.
        const int seen = 2 + 4 * round;
        ASSERT_TRUE(qv::test::killChildAfter(moveForever, seen, useconds_t(700 * round)))
            << "the child stopped moving";
        movedInAll += seen;

        SCOPED_TRACE(round);
        QMap<int, int> positionOf; // picture number -> position
        QList<int> positions;
        for (const QVariantList& r :
             rowsOf(alias(FotoInfoTableName),
                    {QStringLiteral("Picture Number"), QStringLiteral("Position")})) {
            positionOf.insert(r[0].toInt(), r[1].toInt());
            positions << r[1].toInt();
        }
        std::sort(positions.begin(), positions.end());
        QList<int> whole(Images);
        std::iota(whole.begin(), whole.end(), 1);
        EXPECT_EQ(positions, whole) << "positions are not 1 to " << Images;

        QSet<int> pictured;
        for (const QVariantList& r :
             rowsOf(Catalogue::pictureTable(Album), {QStringLiteral("Picture Number")}))
            pictured.insert(r[0].toInt());
        EXPECT_EQ(pictured.size(), Images);
        for (int n : positionOf.keys())
            EXPECT_TRUE(pictured.contains(n)) << "image " << n << " without its picture";

        int tagRows = 0;
        for (const QVariantList& r :
             rowsOf(tagTable(), {QStringLiteral("Picture Number"), QStringLiteral("Position")})) {
            ++tagRows;
            ASSERT_TRUE(positionOf.contains(r[0].toInt())) << "tag of no image " << r[0].toInt();
            EXPECT_EQ(r[1].toInt(), positionOf.value(r[0].toInt()))
                << "tag row of image " << r[0].toInt() << " left behind";
        }
        EXPECT_EQ(tagRows, Images / 7);
        for (const QVariantList& r :
             rowsOf(alias(CategoryTableName), {QStringLiteral("Picture Number")}))
            EXPECT_TRUE(positionOf.contains(r[0].toInt()));
        for (const QVariantList& r :
             rowsOf(alias(ImgSetsTableName), {QStringLiteral("Image Number")}))
            EXPECT_TRUE(positionOf.contains(r[0].toInt()));
    }
    EXPECT_GT(movedInAll, 40);
    // The moves were made: the album is no longer in picture-number order.
    int moved = 0;
    for (const auto& [number, position] : Catalogue::images(Album))
        moved += number != position;
    EXPECT_GT(moved, 0);
}

// The descriptors the process holds open.
int openDescriptors() {
    int open = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds))
            open += entry->d_name[0] != '.';
        closedir(fds);
        --open; // the listing's own
    }
    return open;
}

// Moving many tagged images with few descriptors to spare (a child process whose limit of open
// files is the ones it holds and Spare more): each image's unit of work holds one handle per
// table it writes and lets go of them when it ends, however many images the command moves. The
// moved images outnumber the spare descriptors several times over, so a unit that kept a handle
// for each image, or for each image with categories (every fifth), runs out of them.
constexpr int Spare = 64;
constexpr int Moved = 500;

TEST(ImageOpsDescriptors, ManyTaggedImagesMoveWithFewOpenFilesToSpare) {
    Catalogue cat;
    qv::ui::ScriptedUi ui;
    const qv::test::CatalogueUnits units(Catalogue::programDir());
    const QString work = QStringLiteral("AAAAAADA");
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addAlbum(work, QStringLiteral("WORK"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 false);
    fillAlbum(Moved);
    {
        qv::db::Connection c;
        const QString tags = c.qualifiedRecordTable(c.attach(tagTable()));
        qv::db::inTransaction(c, [&] {
            c.execute(QStringLiteral("DELETE FROM %1").arg(tags));
            for (int n = 1; n <= Moved; ++n)
                c.execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?)").arg(tags),
                          {Album, n, n});
        });
    }
    qv::db::closeUnitConnection();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t files = rlim_t(openDescriptors() + Spare);
        const rlimit limit{files, files};
        setrlimit(RLIMIT_NOFILE, &limit);
        for (int i = 0; i < 4; ++i)
            ui.answer(qv::ui::MsgResult::Yes);
        RecordingWindow window(Album, 1);
        window.albumAnswer = work;
        ImageOperation(window, OpMoveTaggedToAlbum, true);
        _exit(ui.messages().isEmpty() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the move showed a message";
    qv::test::nextStart();
    EXPECT_TRUE(Catalogue::images(Album).isEmpty());
    const QList<Key> moved = Catalogue::images(work);
    ASSERT_EQ(moved.size(), Moved);
    EXPECT_EQ(moved.last(), (Key{Moved, Moved}));
    EXPECT_EQ(Catalogue::pictureRows(Catalogue::pictureTable(work)).size(), Moved);
    EXPECT_TRUE(Catalogue::albumField(work, QStringLiteral("Table Created")).toBool());
}

// Moving an image into another album killed at each of its calls, and then the catalogue read by
// a second user (another process with a home of its own) before any start: the user finds the
// image, its pictures, tag, categories and set rows all moved or none. The next start then
// leaves nothing over.
TEST(ImageOpsKilled, ASecondUserFindsAMoveKilledAtAnyCallWhole) {
    Catalogue cat;
    qv::ui::ScriptedUi ui;
    const qv::test::CatalogueUnits units(Catalogue::programDir());
    const QString work = QStringLiteral("AAAAAADA");
    cat.addAlbum(Album, QStringLiteral("HOLIDAY"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    cat.addAlbum(work, QStringLiteral("WORK"), Catalogue::albumDir(), QStringLiteral("PHOTOS"),
                 true);
    for (int n = 1; n <= 3; ++n)
        cat.addEmbedded(Album, n, n, QByteArray("holiday ") + QByteArray::number(n));
    cat.addEmbedded(work, 1, 1, "work 1");
    Catalogue::tag(Album, 2, 2);
    Catalogue::addCategory(Album, 2, QStringLiteral("SEA"));
    Catalogue::addSetMember(1, Album, 2);

    qv::test::Beneath b;
    b.folders = {qv::win::driveRoot(QLatin1Char('C')), qv::win::driveRoot(QLatin1Char('D'))};
    qv::db::closeUnitConnection();
    const qv::test::DirectoryCopy fixture(b.folders);
    b.restore = [&] {
        qv::db::closeUnitConnection();
        fixture.restore();
    };
    b.state = [&] {
        // The drive map refuses the native paths the snapshot walks; they are read as they are.
        qv::db::setPathTranslator([](const QString& path) { return path; });
        const qv::test::CatalogueState state = qv::test::catalogueState(b.folders);
        qv::attachDriveMap();
        return state;
    };
    b.command = [&] {
        ui.clear();
        RecordingWindow window(Album, 2);
        window.albumAnswer = work;
        ImageOperation(window, OpMoveToAlbum, true);
    };
    qv::test::expectSecondOpenerFindsItWhole("move image 2 to WORK", b, b.state);
    qv::db::closeUnitConnection();
}

} // namespace
