// Files off the road of a JPEG photograph, added through the add dialog as a user adds them:
// a pipe, an endless device and a folder picked or dropped; names outside ASCII in the album's
// folder and in the files' names, by the file dialog and by a drop, found again after a
// restart; two files whose names differ only in case; bitmaps whose header is one byte off or
// whose end is cut off.
#include "support_endtoend.h"
#include "support_roads.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "platform/win/drivemap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qv::e2e;

namespace {

// The thumbnail stored in a record, as a picture.
QImage thumbnailOf(const QVariantMap& image) {
    return QImage::fromData(ThumbnailBitmapBytes(image.value("Thumbnail").toByteArray()));
}

// A picture of one colour, written in the format of its extension at the drive path.
QByteArray writeFlat(const QString& drivePath, int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    const QString native = home() + "/" + drivePath.mid(3).replace('\\', '/');
    QDir().mkpath(QFileInfo(native).path());
    EXPECT_TRUE(image.save(native)) << native.toStdString();
    QFile file(native);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The image records that refer to the file.
QList<QVariantMap> recordsOf(const QString& drivePath) {
    QList<QVariantMap> found;
    for (const QVariantMap& image : rows(programDir() + FotoInfoTableName))
        if (image.value("Actual File Name").toString() == drivePath)
            found << image;
    return found;
}

// Presses Cancel and waits for the dialog to be gone; false when it did not go at once.
bool cancelAtOnce(QWidget* form) {
    QPointer<QWidget> guard(form);
    click(form, QStringLiteral("Cancel"));
    return waitFor([&] { return !guard || !guard->isVisible(); }, 2000);
}

} // namespace

// A pipe and an endless device, picked in the file dialog or dropped, are named in a box each
// and never opened; a folder dropped as one path is listed and named as a folder when it is
// worked; the dialog goes on with the files that are files, and Cancel closes it at once.
TEST(Files, PipesDevicesAndFoldersPickedOrDroppedAreNamedAndTheDialogGoesOn) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const QString odd = home() + "/PICS/ODD";
    QDir().mkpath(odd + "/.hidden");
    ASSERT_EQ(::mkfifo(QFile::encodeName(odd + "/PIPE.JPG").constData(), 0600), 0);
    writePng("C:\\PICS\\ODD\\GOOD.PNG", 64, 48);
    const QString pipe = "\"C:\\PICS\\ODD\\PIPE.JPG\" is a device, a pipe or a socket, not a "
                         "file.\r\nIt cannot be added to an Album.";
    const QString zero = "\"Z:\\dev\\zero\" is a device, a pipe or a socket, not a file.\r\nIt "
                         "cannot be added to an Album.";
    bool walked = false;
    inAddDialog(program, [&](QWidget* form) {
        selectFiles(form, "C:\\PICS\\ODD\\", {"PIPE.JPG", "GOOD.PNG"});
        EXPECT_EQ(program.ui().texts(), QStringList{pipe});
        EXPECT_EQ(addDialogRows(form), 1);
        dropFiles(form, {odd + "/PIPE.JPG", "/dev/zero", odd + "/.hidden"});
        EXPECT_EQ(program.ui().texts(), (QStringList{pipe, pipe, zero}));
        EXPECT_EQ(addDialogRows(form), 2);
        // The folder's row, when worked, is named for what it is; the file is stored.
        program.ui().answer(qv::ui::MsgResult::Yes);
        click(form, QStringLiteral("OK"));
        ASSERT_TRUE(form->isVisible());
        EXPECT_EQ(program.ui().texts().value(3),
                  "The file \"C:\\PICS\\ODD\\.hidden\" is a folder, not a file.This file can be "
                  "reprocessed later.\r\nDo you wish to continue with the remaining files?");
        EXPECT_TRUE(
            program.ui().texts().value(4).startsWith("QUORVELLA has finished adding new images."));
        EXPECT_EQ(addDialogRows(form), 1);
        EXPECT_TRUE(cancelAtOnce(form));
        walked = true;
    });
    EXPECT_TRUE(walked);
    const QString log = readFile("C:\\QVTEMP\\ERRORS.TXT");
    EXPECT_TRUE(log.contains("C:\\PICS\\ODD\\.hidden - This is a folder, not a file."))
        << log.toStdString();
    // The program goes on: the one file is stored, and the browser answers.
    EXPECT_EQ(recordsOf("C:\\PICS\\ODD\\GOOD.PNG").size(), 1);
    EXPECT_NE(openBrowser(program), nullptr);
}

// Names outside ASCII (ß, é, Cyrillic) in the album's folder and in the files' names: the album
// is made in its folder as the desktop names it (its location upper-cased character by
// character), files are added by the file dialog (embedded) and by a drop (by reference), and
// after a restart every record still finds its picture and its file.
TEST(Files, NamesOutsideAsciiAreAddedBothWaysAndFoundAgain) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    QDir().mkpath(home() + "/ALBUMS/Straße");
    const QString id = newAlbum(program, "Фото Straße", "C:\\ALBUMS\\Straße\\");
    ASSERT_FALSE(id.isEmpty());
    const QString folder = "C:\\PICS\\Café Лето\\";
    const QByteArray street = writeFlat(folder + "straße.bmp", 60, 40, Qt::red);
    const QByteArray summer = writeFlat(folder + "été.png", 40, 60, Qt::green);
    const QByteArray photo = writeFlat(folder + "Фото.jpg", 80, 50, Qt::blue);
    addFiles(program, folder, {"straße.bmp", "été.png"}, false);
    inAddDialog(program, [&](QWidget* form) {
        dropFiles(form, {home() + "/PICS/Café Лето/Фото.jpg"});
        ASSERT_EQ(addDialogRows(form), 1);
        click(form, QStringLiteral("OK"));
        EXPECT_FALSE(form->isVisible()) << program.boxes().toStdString();
    });
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
    // The album's location names its folder; the picture table lies in it, not in a folder
    // named by another upper-casing.
    QVariantMap album;
    for (const QVariantMap& row : rows(programDir() + LkAlbumTableName))
        if (row.value("Album ID").toString() == id)
            album = row;
    EXPECT_EQ(album.value("Location").toString(), "C:\\ALBUMS\\STRAßE\\");
    EXPECT_TRUE(QFileInfo::exists(home() + "/ALBUMS/Straße/" + id + ".DB"));
    EXPECT_FALSE(QFileInfo::exists(home() + "/ALBUMS/STRASSE"));

    program.restart();
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const QList<QVariantMap> images = imagesOf(id);
    ASSERT_EQ(images.size(), 3);
    const struct {
        const char* name;
        QColor colour;
        QSize size;
        bool reference;
        QByteArray bytes;
    } expected[] = {
        {"straße.bmp", Qt::red, {60, 40}, false, street},
        {"été.png", Qt::green, {40, 60}, false, summer},
        {"Фото.jpg", Qt::blue, {80, 50}, true, photo},
    };
    const QList<QVariantMap> pictures = rows(album.value("Location").toString() + id + ".DB");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        const QVariantMap& image = images[i];
        EXPECT_FALSE(image.value("No Image").toBool());
        EXPECT_EQ(image.value("Image Reference").toBool(), expected[i].reference);
        EXPECT_EQ(QSize(image.value("Image Width").toInt(), image.value("Image Height").toInt()),
                  expected[i].size);
        const QImage thumbnail = thumbnailOf(image);
        ASSERT_FALSE(thumbnail.isNull());
        const QColor shown = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
        EXPECT_LT(std::abs(shown.red() - expected[i].colour.red()) +
                      std::abs(shown.green() - expected[i].colour.green()) +
                      std::abs(shown.blue() - expected[i].colour.blue()),
                  30);
        if (expected[i].reference) {
            const QString file = image.value("Actual File Name").toString();
            EXPECT_EQ(file, folder + QString::fromUtf8(expected[i].name));
            EXPECT_EQ(readFile(file), expected[i].bytes);
        } else {
            bool found = false;
            for (const QVariantMap& picture : pictures)
                found =
                    found || (picture.value("Picture Number") == image.value("Picture Number") &&
                              picture.value("Picture").toByteArray() == expected[i].bytes);
            EXPECT_TRUE(found);
        }
    }
}

// Two files whose names differ only in case are two files: each added by its own name keeps its
// own pixels in its own record.
TEST(Files, CaseTwinsEachKeepTheirOwnThumbnail) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    writeFlat("C:\\PICS\\TWINS\\lower.bmp", 30, 20, Qt::white);
    writeFlat("C:\\PICS\\TWINS\\LOWER.BMP", 20, 30, Qt::black);
    addFiles(program, "C:\\PICS\\TWINS\\", {"lower.bmp", "LOWER.BMP"}, true);
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
    for (const auto& [name, grey, size] :
         {std::tuple{"lower.bmp", 255, QSize(30, 20)}, std::tuple{"LOWER.BMP", 0, QSize(20, 30)}}) {
        SCOPED_TRACE(name);
        const QList<QVariantMap> found = recordsOf(QStringLiteral("C:\\PICS\\TWINS\\") + name);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(
            QSize(found[0].value("Image Width").toInt(), found[0].value("Image Height").toInt()),
            size);
        const QImage thumbnail = thumbnailOf(found[0]);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(qGray(thumbnail.pixel(thumbnail.width() / 2, thumbnail.height() / 2)), grey);
    }
}

// A bitmap whose header gives a file size one byte short is read (the codec only warns) and
// stored as an image; one cut off in the middle cannot be read and is stored as a reference
// with "No Image" and the placeholder thumbnail: neither is lost, and neither is its own
// substitute.
TEST(Files, BitmapsWithAHeaderOneByteOffOrCutOffAreStoredNeverLost) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    QByteArray bytes = writeFlat("C:\\PICS\\BMP\\SHORT.BMP", 48, 32, Qt::darkCyan);
    const quint32 oneShort = quint32(bytes.size()) - 1;
    std::memcpy(bytes.data() + 2, &oneShort, 4);
    QFile shortFile(home() + "/PICS/BMP/SHORT.BMP");
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write(bytes);
    shortFile.close();
    const QByteArray whole = writeFlat("C:\\PICS\\BMP\\CUT.BMP", 48, 32, Qt::darkRed);
    QFile cutFile(home() + "/PICS/BMP/CUT.BMP");
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(whole.left(whole.size() * 2 / 3));
    cutFile.close();

    addFiles(program, "C:\\PICS\\BMP\\", {"SHORT.BMP", "CUT.BMP"}, true);
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
    const QList<QVariantMap> readable = recordsOf("C:\\PICS\\BMP\\SHORT.BMP");
    ASSERT_EQ(readable.size(), 1);
    EXPECT_FALSE(readable[0].value("No Image").toBool());
    EXPECT_EQ(readable[0].value("Image Width").toInt(), 48);
    const QImage thumbnail = thumbnailOf(readable[0]);
    ASSERT_FALSE(thumbnail.isNull());
    EXPECT_EQ(thumbnail.pixelColor(5, 5), QColor(Qt::darkCyan));
    const QList<QVariantMap> unreadable = recordsOf("C:\\PICS\\BMP\\CUT.BMP");
    ASSERT_EQ(unreadable.size(), 1);
    EXPECT_TRUE(unreadable[0].value("No Image").toBool());
    EXPECT_FALSE(unreadable[0].value("Substitute Image").toBool());
    EXPECT_EQ(unreadable[0].value("Thumbnail").toByteArray(),
              WrapThumbnailBitmap(readFile(programDir() + "REFERENC.QVX")));
}
