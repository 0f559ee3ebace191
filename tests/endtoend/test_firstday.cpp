// A user's first day: the first start of a new installation, a new album made through its
// dialog, and real photographs added from files through Qt's own file dialog.
#include "support_endtoend.h"
#include "support_roads.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/showform.h"
#include "platform/data/datasetmodel.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

using namespace qv::e2e;

// A fresh installation starts without any message box, its program folder is the one the tests
// expect, and the album table holds IMAGE POOL and DEMO ALBUM, each located in that folder.
TEST(FirstDay, TheFirstStartPreparesTheInstallationAndASecondStartKeepsIt) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
    EXPECT_EQ(program.main()->ProgramDir(), programDir());
    const QList<QVariantMap> albums = rows(programDir() + LkAlbumTableName);
    QStringList names;
    for (const QVariantMap& album : albums)
        names << album.value("Album").toString();
    EXPECT_TRUE(names.contains("IMAGE POOL"));
    EXPECT_TRUE(names.contains("DEMO ALBUM"));
    for (const QVariantMap& album : albums)
        EXPECT_EQ(album.value("Location").toString(), programDir());

    program.restart();
    ASSERT_TRUE(program.main()->StartupSucceeded());
    // Whole rows are compared as maps, so any field the second start rewrote in any album would
    // fail here, not only the names and locations checked above.
    EXPECT_EQ(rows(programDir() + LkAlbumTableName), albums);
}

namespace {

// A file of the first day's batches and what its record must say.
struct Photo {
    // Only the bare file name is kept; picsPath turns it into the drive path the catalogue
    // records, e.g. "KITE.JPG" becomes C:\PICS\KITE.JPG.
    QString name; // a file of the folder C:\PICS
    QString type; // "Image Type"
    int width, height;
    // True when the record must only name the file by its drive path; false when the file's bytes
    // must be embedded in the album's picture table.
    bool byReference;
    // Compared byte for byte with the embedded picture or the referenced file, and its size with
    // "Image Size".
    QByteArray bytes; // the file as written
};

QString picsPath(const QString& name) {
    return QStringLiteral("C:\\PICS\\") + name;
}

// Filters every image record by album and sorts by "Position", so index i lines up with the i-th
// photograph in the order the batches added them; an unknown id gives an empty list.
QList<QVariantMap> albumImages(const QString& albumId) {
    QList<QVariantMap> images;
    for (const QVariantMap& image : rows(programDir() + FotoInfoTableName))
        if (image.value("Album ID").toString() == albumId)
            images << image;
    std::sort(images.begin(), images.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value("Position").toInt() < b.value("Position").toInt();
    });
    return images;
}

// Gives an empty map when no album has the id, so the values read from it come out as empty
// strings.
QVariantMap albumRow(const QString& albumId) {
    for (const QVariantMap& album : rows(programDir() + LkAlbumTableName))
        if (album.value("Album ID").toString() == albumId)
            return album;
    return {};
}

// Every photograph has its record in the album, in the order added, with the facts read from
// the file, a thumbnail made from it, and the file itself either in the album's picture table
// (byte for byte) or named by its drive path.
void expectAlbumHolds(const QString& albumId, const QList<Photo>& photos) {
    const QList<QVariantMap> images = albumImages(albumId);
    ASSERT_EQ(images.size(), photos.size());
    const QVariantMap album = albumRow(albumId);
    const QString pictureTable =
        album.value("Location").toString() + album.value("Table Name").toString() + ".DB";
    QList<QVariantMap> pictures;
    // The picture table's existence is checked through the host path; when it is absent, pictures
    // stays empty, and the count check at the end then demands that no photograph was embedded.
    if (QFileInfo::exists(hostPath(album.value("Location").toString()) + "/" +
                          album.value("Table Name").toString() + ".DB"))
        pictures = rows(pictureTable);
    // The placeholders are wrapped the way stored thumbnails are, so the inequality checks below
    // compare like with like.
    const QByteArray referencePlaceholder =
        WrapThumbnailBitmap(readFile(programDir() + "REFERENC.QVX"));
    const QByteArray noImagePlaceholder = WrapThumbnailBitmap(readFile(programDir() + "NOIMG.QVX"));
    // An empty placeholder file would make the inequality checks pass for any thumbnail, so its
    // presence is asserted first.
    ASSERT_FALSE(readFile(programDir() + "REFERENC.QVX").isEmpty());

    int embedded = 0;
    for (int i = 0; i < photos.size(); ++i) {
        const Photo& photo = photos.at(i);
        const QVariantMap& image = images.at(i);
        SCOPED_TRACE(photo.name.toStdString());
        // Positions count from 1, so the first photograph added has Position 1.
        EXPECT_EQ(image.value("Position").toInt(), i + 1);
        EXPECT_EQ(image.value("Image Type").toString(), photo.type);
        EXPECT_EQ(image.value("Image Width").toInt(), photo.width);
        EXPECT_EQ(image.value("Image Height").toInt(), photo.height);
        EXPECT_EQ(image.value("Image Size").toLongLong(), photo.bytes.size());
        EXPECT_FALSE(image.value("No Image").toBool());
        EXPECT_FALSE(image.value("Substitute Image").toBool());
        EXPECT_EQ(image.value("Image Reference").toBool(), photo.byReference);
        if (photo.byReference) {
            // The drive path the catalogue can find the file by, never the host's.
            EXPECT_EQ(image.value("Actual File Name").toString(), picsPath(photo.name));
            EXPECT_EQ(readFile(image.value("Actual File Name").toString()), photo.bytes);
        } else {
            EXPECT_TRUE(image.value("Actual File Name").toString().isEmpty())
                << image.value("Actual File Name").toString().toStdString();
        }

        const QByteArray thumbnail = image.value("Thumbnail").toByteArray();
        EXPECT_NE(thumbnail, referencePlaceholder);
        EXPECT_NE(thumbnail, noImagePlaceholder);
        // The blob's own header must parse and describe the blob's length before the bitmap inside
        // is decoded.
        const auto header = ThumbnailBlobHeader::read(thumbnail);
        ASSERT_TRUE(header.has_value());
        EXPECT_TRUE(header->describes(thumbnail));
        const QImage small = QImage::fromData(ThumbnailBitmapBytes(thumbnail));
        ASSERT_FALSE(small.isNull()) << "the thumbnail is no image";
        // The longer side lies between 64 and 128 and the shape follows the file: a 2560 by 1600
        // photograph has ratio 1.6, so a 128 by 80 thumbnail passes.
        EXPECT_LE(qMax(small.width(), small.height()), 128);
        EXPECT_GE(qMax(small.width(), small.height()), 64);
        EXPECT_NEAR(double(small.width()) / small.height(), double(photo.width) / photo.height,
                    0.05);

        const int number = image.value("Picture Number").toInt();
        QList<QVariantMap> stored;
        // Pictures are matched to the record by "Picture Number", not by position in the table.
        for (const QVariantMap& picture : pictures)
            if (picture.value("Picture Number").toInt() == number)
                stored << picture;
        if (photo.byReference) {
            EXPECT_TRUE(stored.isEmpty()) << "a referenced file was stored in the album";
        } else {
            ++embedded;
            ASSERT_EQ(stored.size(), 1);
            EXPECT_EQ(stored.first().value("Picture Type").toString(), PictureTypeImage);
            EXPECT_TRUE(stored.first().value("Picture").toByteArray() == photo.bytes)
                << "the stored picture differs from the file";
        }
    }
    // Every embedded photograph found exactly one row above, so this equality rules out extra rows
    // left in the picture table.
    EXPECT_EQ(pictures.size(), embedded);
}

// Models that load lazily report only fetched rows, so fetchMore is called until nothing is left
// before counting.
int shownRows(QAbstractItemView* grid) {
    QAbstractItemModel* model = grid->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    return model->rowCount();
}

} // namespace

TEST(FirstDay, PhotographsAddedThroughTheFileDialogAreStoredOrReferencedByTheirDrivePaths) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded());
    const QString id = newAlbum(program, "FIRST DAY", "C:\\ALBUMS\\");
    ASSERT_FALSE(id.isEmpty());
    const QVariantMap album = albumRow(id);
    EXPECT_EQ(album.value("Album").toString(), "FIRST DAY");
    EXPECT_EQ(album.value("Location").toString(), "C:\\ALBUMS\\");
    EXPECT_EQ(album.value("Table Name").toString(), id);

    QList<Photo> photos = {
        {"AUTUMN.JPG", "JPG", 2560, 1600, false, copyPhoto("Autumn", picsPath("AUTUMN.JPG"))},
        {"DUSK.PNG", "PNG", 800, 500, false, writePng(picsPath("DUSK.PNG"), 800, 500)},
        {"KITE.JPG", "JPG", 2560, 1600, false, copyPhoto("Kite", picsPath("KITE.JPG"))},
        {"PATH.JPG", "JPG", 2560, 1600, true, copyPhoto("Path", picsPath("PATH.JPG"))},
        {"DAWN.PNG", "PNG", 480, 300, true, writePng(picsPath("DAWN.PNG"), 480, 300)},
        {"LEAF.JPG", "JPG", 2560, 1600, true, copyPhoto("FallenLeaf", picsPath("LEAF.JPG"))},
    };
    // The last argument is the by-reference choice for the batch: this batch is embedded, matching
    // byReference false for its three photographs.
    addFiles(program, "C:\\PICS\\", {"AUTUMN.JPG", "DUSK.PNG", "KITE.JPG"}, false);
    // A second batch into the same album adds the rest by reference, so Positions 4 to 6 follow
    // the first three.
    addFiles(program, "C:\\PICS\\", {"PATH.JPG", "DAWN.PNG", "LEAF.JPG"}, true);

    expectAlbumHolds(id, photos);
    // The browser stays on the album and shows its new images.
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->albumId(), id);
    // shownRows fetches every row, so the grid must show all six images, not just a first page.
    EXPECT_EQ(shownRows(browser->ThumbGrid), photos.size());
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
    // The picture table exists, since three photographs were embedded.
    EXPECT_TRUE(albumRow(id).value("Table Created").toBool());
    // The batch is empty again for the next time.
    EXPECT_TRUE(rows(program.main()->WorkDir() + "STORAGE.DB").isEmpty());

    // The next day the album is as it was left.
    const QList<QVariantMap> before = albumImages(id);
    program.restart();
    ASSERT_TRUE(program.main()->StartupSucceeded());
    // Whole records are compared, so the restart must leave every field of every image as it was.
    EXPECT_EQ(albumImages(id), before);
}

// The four photographs alternate between reference and embedding, so a choice applied to the wrong
// row would show up in expectAlbumHolds.
TEST(FirstDay, ChoicesClickedRowByRowInTheBatchGridDecideWhatIsStored) {
    Program program;
    const QString id = newAlbum(program, "MIXED", "C:\\ALBUMS\\MIXED\\");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(albumRow(id).value("Location").toString(), "C:\\ALBUMS\\MIXED\\");
    const QList<Photo> photos = {
        {"CUPS.JPG", "JPG", 2560, 1600, true, copyPhoto("ColorfulCups", picsPath("CUPS.JPG"))},
        {"GLOW.JPG", "JPG", 2560, 1600, false, copyPhoto("EveningGlow", picsPath("GLOW.JPG"))},
        {"WIDE.PNG", "PNG", 640, 400, false, writePng(picsPath("WIDE.PNG"), 640, 400)},
        {"RIPPLE.JPG", "JPG", 2560, 1600, true, copyPhoto("ColdRipple", picsPath("RIPPLE.JPG"))},
    };
    QStringList names;
    QList<bool> choices;
    for (const Photo& photo : photos) {
        names << photo.name;
        choices << photo.byReference;
    }
    // One choice per name, in the same order, is clicked row by row in the batch grid instead of
    // one choice for the whole batch.
    addFiles(program, "C:\\PICS\\", names, choices);
    expectAlbumHolds(id, photos);
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
}
