/*
 * Builds a private catalogue for acquisition tests. The constructor starts the platform, makes
 * PROG and QVTEMP on drive C, points the alias at the program directory and creates the three
 * named catalogue tables there from their shipped definitions. The destructor drops the alias. The
 * helpers append rows through cursors on the alias's tables and write image files by drive path.
 * KitSession loads the imaging kit for its own lifetime.
 */
#include "support_catalogue.h"

#include "core/catalogtables.h"
#include "core/modgear.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/startup/startup.h"
#include "platform/win/drivemap.h"
#include "support/albumrow.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace acquiretest {

Catalogue::Catalogue() {
    qv::startPlatform();
    const QString c = qv::win::driveRoot(QLatin1Char('C'));
    QDir(c).mkpath(QStringLiteral("PROG"));
    QDir(c).mkpath(QStringLiteral("QVTEMP"));
    // The alias must exist before the loop below, since every table is created under a
    // ":QUORVELLA:" name.
    qv::db::Session::instance().addAlias(QStringLiteral("QUORVELLA"), programDir());
    for (const QString& name : {LkAlbumTableName, FotoInfoTableName, VolLabelTableName})
        qv::db::createTable(QStringLiteral(":QUORVELLA:") + name,
                            FindCatalogTable(name)->definition);
}

Catalogue::~Catalogue() {
    qv::db::Session::instance().removeAlias(QStringLiteral("QUORVELLA"));
}

void Catalogue::addAlbum(const QString& albumId, const QString& name, const QString& location,
                         const QString& volumeLabel, bool tableCreated) {
    qv::test::appendAlbumRow(QStringLiteral(":QUORVELLA:LKALBUM.DB"), albumId, name, location,
                             volumeLabel, tableCreated);
}

void Catalogue::addImageRecord(const QString& albumId, int pictureNumber, int position) {
    qv::db::Cursor info(QStringLiteral(":QUORVELLA:FOTOINFO.DB"));
    info.append();
    info.setValue(QStringLiteral("Album ID"), albumId);
    info.setValue(QStringLiteral("Picture Number"), pictureNumber);
    info.setValue(QStringLiteral("Position"), position);
    info.post();
}

qv::db::Cursor Catalogue::albumCursor(const QString& albumId) {
    qv::db::Cursor albums(QStringLiteral(":QUORVELLA:LKALBUM.DB"));
    // ADD_FAILURE marks the test failed but lets it run on, so the cursor is still returned.
    if (!albums.findKey({albumId}))
        ADD_FAILURE() << "no album " << albumId.toStdString();
    return albums;
}

QString Catalogue::native(const QString& drivePath) const {
    return qv::win::toNativePath(drivePath);
}

QString Catalogue::writeImage(const QString& drivePath, const QImage& image, const char* format) {
    // Maps a drive path into the sandbox. For "C:\IN\GOOD.JPG", mid(3) drops "C:\", which gives
    // C's root + "/IN/GOOD.JPG". The path must begin with a letter, a colon and a backslash.
    const QString letterRoot = qv::win::driveRoot(drivePath.at(0));
    QString relative = drivePath.mid(3);
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString file = letterRoot + QLatin1Char('/') + relative;
    // The folders are made first, because a failed save here only shows up as the expectation
    // below.
    QDir().mkpath(QFileInfo(file).path());
    EXPECT_TRUE(image.save(file, format)) << file.toStdString();
    return file;
}

KitSession::KitSession() {
    // Sets only a default, so a directory given by the environment wins.
    if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
        qputenv("QV_PROGRAM_DIR", QByteArray(QV_TEST_PROGRAM_DIR));
    loaded_ = LoadImageGear();
}

KitSession::~KitSession() {
    UnloadImageGear();
}

QImage makeGradient(int width, int height, QImage::Format format) {
    // Pixels are drawn in RGB888 and then converted, so the format argument picks only the
    // result's format. With width 640, x=639 gives red 255. max(1, …) keeps a width or height of 1
    // from dividing by zero.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1),
                                (x + y) % 256));
    return image.convertToFormat(format);
}

} // namespace acquiretest
