// The catalogue's units of work: the places the recovery of a cut-off command may act on, read
// from the album list through the drive map, and what a start does with records that name
// files in them and outside them.
#include "albumrows.h"

#include "core/catalogtables.h"
#include "core/catalogueunits.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/startup/startup.h"
#include "platform/win/drivemap.h"
#include "support/drivesandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using qv::test::DriveSandbox;

namespace {

class CatalogueUnits : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(box.path("drive-C/PROG"));
        QDir().mkpath(box.path("drive-C/QVTEMP"));
        qv::db::Session::instance().addAlias("QUORVELLA", "C:\\PROG\\");
        qv::attachDriveMap();
        qv::db::createTable("C:\\PROG\\" + LkAlbumTableName,
                            FindCatalogTable(LkAlbumTableName)->definition);
        d = box.addDrive(QLatin1Char('D'), "PHOTOS");
        e = box.addDrive(QLatin1Char('E'), "TRIPS");
        QDir().mkpath(d + "/ALBUMS");
        QDir().mkpath(d + "/PRIVATE");
        QDir().mkpath(e + "/Trip");
        coretest::addAlbumRow("AAAAAACA", "HOLIDAY", "D:\\ALBUMS\\");
        coretest::addAlbumRow("AAAAAADA", "TRIP", "e:\\TRIP\\"); // found whatever its case
        coretest::addAlbumRow("AAAAAAEA", "BROKEN", "ALBUMS");   // no place at all
    }
    void TearDown() override {
        qv::db::closeUnitConnection();
        qv::db::setUnitPlaces({});
        qv::db::setUnitDirectory(QString());
        qv::db::setPathTranslator({});
        qv::db::Session::instance().removeAlias("QUORVELLA");
    }

    static QString canonical(const QString& native) {
        return QFileInfo(native).canonicalFilePath();
    }

    DriveSandbox box;
    QString d, e;
};

// The places: the program and work directories, every album's location and table resolved
// through the drive map, the drives' roots for label files, the work directory in a record
// writer's home; complete only while every album's location can be reached.
TEST_F(CatalogueUnits, ThePlacesAreTheCataloguesFoldersAsTheDriveMapResolvesThem) {
    qv::db::UnitPlaces places = CataloguePlaces("C:\\PROG\\");
    QStringList folders;
    for (const QString& folder : places.folders)
        folders << canonical(folder);
    EXPECT_EQ(folders, (QStringList{canonical(box.path("drive-C/PROG")),
                                    canonical(box.path("drive-C/QVTEMP")), canonical(d + "/ALBUMS"),
                                    canonical(e + "/Trip")}));
    EXPECT_TRUE(places.placedTables.contains(d + "/ALBUMS/AAAAAACA.DB"));
    EXPECT_TRUE(places.labelRoots.contains(d));
    EXPECT_TRUE(places.labelRoots.contains(e));
    EXPECT_EQ(places.homeFolders, QStringList{"QVTEMP"});
    EXPECT_TRUE(places.complete);
    // No album records a label: no folder is asked to be on a disk of its own.
    EXPECT_TRUE(places.media.isEmpty());

    // An album that records its disk's label has the label its drive carries now beside it, as
    // the media check compares them; the image pool's disk is any.
    coretest::addAlbumRow("AAAAAAGA", "SUMMER", "D:\\ALBUMS\\", "photos");
    coretest::addAlbumRow("AAAAAAAA", ImagePoolAlbumName, "C:\\PROG\\", "ELSEWHERE");
    places = CataloguePlaces("C:\\PROG\\");
    ASSERT_EQ(places.media.size(), 1);
    EXPECT_EQ(canonical(places.media[0].folder), canonical(d + "/ALBUMS"));
    EXPECT_EQ(places.media[0].recordedLabel, "photos");
    EXPECT_EQ(places.media[0].currentLabel, "PHOTOS");
    ASSERT_TRUE(qv::win::setVolumeLabel(QLatin1Char('D'), "OTHERDISK"));
    EXPECT_EQ(CataloguePlaces("C:\\PROG\\").media[0].currentLabel, "OTHERDISK");

    // An album whose drive is not ready, or whose folder is away, leaves the places incomplete.
    coretest::addAlbumRow("AAAAAAFA", "ON A CD", "F:\\PICS\\");
    EXPECT_FALSE(CataloguePlaces("C:\\PROG\\").complete);
    box.addDrive(QLatin1Char('F'));
    EXPECT_FALSE(CataloguePlaces("C:\\PROG\\").complete);
    QDir().mkpath(box.path("drive-F/PICS"));
    EXPECT_TRUE(CataloguePlaces("C:\\PROG\\").complete);
}

// A start acts on a record's steps in an album's location and at a drive's root (its label),
// and on nothing elsewhere on the same drives: a table in a folder no album names, a table at
// the root of the user's home (drive C).
TEST_F(CatalogueUnits, AStartActsOnlyInTheCataloguesPlaces) {
    UseCatalogueUnits("C:\\PROG\\");
    const QString units = box.path("drive-C/PROG/QVUNITS");
    QDir().mkpath(units);
    const auto write = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto plant = [&](const QString& stem, const QByteArray& step) {
        // No main file: the unit never committed, and its steps are undone.
        write(units + "/" + stem + ".rec", "unit 1\n" + step + "\n");
    };
    const auto field = [](const QString& native) { return native.toUtf8().toPercentEncoding(); };
    write(d + "/ALBUMS/AAAAAAGA.DB", "made by the unit");
    write(d + "/PRIVATE/AAAAAAGA.DB", "a file of the user's");
    write(box.path("drive-C/AAAAAAGA.DB"), "a file in the user's home");
    write(d + "/.volume-label", "NEWLABEL\n");
    write(d + "/.volume-label.qv7-1.aside", "PHOTOS\n");
    plant("unit-vm-1", "made " + field(d + "/ALBUMS/AAAAAAGA.DB"));
    plant("unit-vm-2", "made " + field(d + "/PRIVATE/AAAAAAGA.DB"));
    plant("unit-vm-3", "made " + field(box.path("drive-C/AAAAAAGA.DB")));
    plant("unit-vm-4",
          "saved " + field(d + "/.volume-label") + ' ' + field(d + "/.volume-label.qv7-1.aside"));

    qv::db::recoverUnits();
    EXPECT_FALSE(QFile::exists(d + "/ALBUMS/AAAAAAGA.DB"));
    EXPECT_TRUE(QFile::exists(d + "/PRIVATE/AAAAAAGA.DB"));
    EXPECT_TRUE(QFile::exists(box.path("drive-C/AAAAAAGA.DB")));
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('D')), "PHOTOS");
    QStringList left = QDir(units).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, (QStringList{"refused-unit-vm-2.rec", "refused-unit-vm-3.rec"}));
}

} // namespace
