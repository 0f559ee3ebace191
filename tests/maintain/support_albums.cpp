/*
 * Builds a throwaway catalogue for the maintenance tests. The constructor starts the platform,
 * creates the program directory on drive C and points the QUORVELLA alias at it. It then creates
 * four catalogue tables and seeds the config table's single row. Every helper opens its own cursor
 * on an aliased table, so each write is posted before any later read. The destructor drops the
 * alias. whenModalShown polls the event loop for the next modal dialog so that tests can drive
 * exec() calls.
 */
#include "support_albums.h"

#include "core/catalogtables.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/startup/startup.h"
#include "platform/win/drivemap.h"
#include "support/albumrow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace albumtest {

namespace {

// Turns a bare table name into one resolved through the alias, e.g. "X" becomes ":QUORVELLA:X".
QString alias(const QString& table) {
    return QStringLiteral(":QUORVELLA:") + table;
}

} // namespace

Catalogue::Catalogue(const QString& lastAlbum) {
    // The platform must be up before any drive-root or session call below.
    qv::startPlatform();
    QDir(qv::win::driveRoot(QLatin1Char('C'))).mkpath(QStringLiteral("PROG"));
    qv::db::Session::instance().addAlias(QStringLiteral("QUORVELLA"), programDir());
    for (const QString& name :
         {LkAlbumTableName, FotoInfoTableName, VolLabelTableName, ConfigTableName}) {
        // TableDef is held by value here, so clearing the password changes only this copy and not
        // the catalogue's own definition.
        qv::db::TableDef def = FindCatalogTable(name)->definition;
        def.password.clear();
        qv::db::createTable(alias(name), def);
    }
    // Exactly one config row is created. lastAlbum and setLastAlbum read and edit whatever record
    // a new cursor sits on, which relies on that single row.
    qv::db::Cursor config(alias(ConfigTableName));
    config.append();
    config.setValue(QStringLiteral("Last Album"), lastAlbum);
    config.post();
}

Catalogue::~Catalogue() {
    qv::db::Session::instance().removeAlias(QStringLiteral("QUORVELLA"));
}

QString Catalogue::addDrive(QChar letter, const QString& label, bool removable) {
    const QString root = drives_.addDrive(letter, label);
    // Marks the sdb block device as removable. The mount table is then rewritten from every
    // removable root so far, one "/dev/sdb1 <root> vfat" line each, so earlier removable drives
    // stay listed.
    if (removable) {
        QDir().mkpath(drives_.path(QStringLiteral("host/block/sdb")));
        qv::test::DriveSandbox::writeFile(drives_.path(QStringLiteral("host/block/sdb/removable")),
                                          "1\n");
        removableRoots_ << root;
        QStringList lines;
        for (const QString& r : removableRoots_)
            lines << QStringLiteral("/dev/sdb1 ") + r + QStringLiteral(" vfat rw 0 0");
        drives_.writeMountTable(lines);
    }
    return root;
}

void Catalogue::addAlbum(const QString& albumId, const QString& name, const QString& location,
                         const QString& volumeLabel) {
    qv::test::appendAlbumRow(alias(LkAlbumTableName), albumId, name, location, volumeLabel, false);
}

void Catalogue::addImage(const QString& albumId, int pictureNumber, const QString& fileName,
                         bool reference, const QString& volumeLabel) {
    qv::db::Cursor images(alias(FotoInfoTableName));
    images.append();
    images.setValue(QStringLiteral("Album ID"), albumId);
    images.setValue(QStringLiteral("Picture Number"), pictureNumber);
    // Position starts equal to the picture number.
    images.setValue(QStringLiteral("Position"), pictureNumber);
    images.setValue(QStringLiteral("Actual File Name"), fileName);
    images.setValue(QStringLiteral("Image Reference"), reference);
    images.setValue(QStringLiteral("Reference Volume Label"), volumeLabel);
    images.post();
}

void Catalogue::addVolume(const QString& label, const QString& media, const QString& drive) {
    qv::db::Cursor volumes(alias(VolLabelTableName));
    volumes.append();
    volumes.setValue(QStringLiteral("Volume Label"), label);
    volumes.setValue(QStringLiteral("Media Description"), media);
    volumes.setValue(QStringLiteral("Drive"), drive);
    volumes.post();
}

QString Catalogue::albumField(const QString& albumId, const QString& field) {
    qv::db::Cursor albums(alias(LkAlbumTableName));
    // A missing album records a non-fatal test failure and returns an empty string, so the test
    // goes on.
    if (!albums.findKey({albumId})) {
        ADD_FAILURE() << "no album " << albumId.toStdString();
        return {};
    }
    return albums.value(field).toString();
}

QString Catalogue::imageField(const QString& albumId, int pictureNumber, const QString& field) {
    qv::db::Cursor images(alias(FotoInfoTableName));
    // Images are keyed by album id and picture number together.
    if (!images.findKey({albumId, pictureNumber})) {
        ADD_FAILURE() << "no image " << albumId.toStdString() << " " << pictureNumber;
        return {};
    }
    return images.value(field).toString();
}

QStringList Catalogue::volumes() {
    QStringList rows;
    qv::db::Cursor volumes(alias(VolLabelTableName));
    // The hasRecord guard makes an empty table yield an empty list.
    for (volumes.first(); volumes.hasRecord() && !volumes.eof(); volumes.next())
        rows << volumes.value(QStringLiteral("Volume Label")).toString() + QLatin1Char('|') +
                    volumes.value(QStringLiteral("Media Description")).toString() +
                    QLatin1Char('|') + volumes.value(QStringLiteral("Drive")).toString();
    return rows;
}

QStringList Catalogue::albumNames() {
    QStringList names;
    qv::db::Cursor albums(alias(LkAlbumTableName));
    for (albums.first(); albums.hasRecord() && !albums.eof(); albums.next())
        names << albums.value(QStringLiteral("Album")).toString();
    return names;
}

QString Catalogue::lastAlbum() {
    qv::db::Cursor config(alias(ConfigTableName));
    return config.value(QStringLiteral("Last Album")).toString();
}

void Catalogue::setLastAlbum(const QString& id) {
    qv::db::Cursor config(alias(ConfigTableName));
    config.edit();
    config.setValue(QStringLiteral("Last Album"), id);
    config.post();
}

QString Catalogue::labelOnDisk(QChar letter) {
    // Returns an empty string when the drive has no label file. trimmed() drops a trailing
    // newline.
    QFile file(qv::win::driveRoot(letter) + QStringLiteral("/.volume-label"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// The timer has no parent and deletes itself through deleteLater. ticks sits in a shared_ptr so
// the count survives copies of the lambda. At 10 ms a tick, polling gives up after about 5 seconds
// without calling action.
void whenModalShown(std::function<void(QDialog*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, action, ticks] {
        // A modal widget that is not a QDialog casts to null and counts as not shown yet.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            // A dialog that never shows (a failed set-up) leaves no poller behind.
            if (++*ticks > 500) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // The timer is stopped before action runs, so a dialog closed or reopened inside action
        // cannot trigger it a second time.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start();
}

} // namespace albumtest
