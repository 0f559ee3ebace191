// The start-up puts the drive map under the table store: tables named by drive paths are
// found through the map, anything else is refused with the reason, and a volume label written
// inside a unit of work is one of the unit's files.
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/startup/startup.h"
#include "platform/win/drivemap.h"
#include "support/drivesandbox.h"
#include "support/unitdirectory.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using qv::attachDriveMap;
using qv::test::DriveSandbox;

namespace {

class DriveMapTest : public ::testing::Test {
protected:
    DriveSandbox box;
    ~DriveMapTest() override {
        qv::db::setPathTranslator({});
        qv::win::setLabelWriteHook({});
    }
};

TEST_F(DriveMapTest, TableStoreTranslatesDrivePaths) {
    const QString d = box.addDrive(QLatin1Char('D'));
    QDir().mkpath(d + "/Photos");
    DriveSandbox::writeFile(d + "/Photos/aaaaaaba.db");
    attachDriveMap();
    EXPECT_EQ(qv::db::nativeTablePath("D:\\PHOTOS\\AAAAAABA"), d + "/Photos/aaaaaaba.db");
    EXPECT_EQ(qv::db::nativeTablePath("D:\\PHOTOS\\AAAAAAAB.DB"), d + "/Photos/AAAAAAAB.DB");
    qv::db::setPathTranslator({});
}

TEST_F(DriveMapTest, TableStoreRefusesAnythingButAFullDrivePath) {
    const QString d = box.addDrive(QLatin1Char('D'));
    DriveSandbox::writeFile(d + "/T1.DB");
    QDir().mkpath(d + "/PICS");
    // Whatever is refused must not land here, where relative paths would.
    const QString current = box.path("current");
    QDir().mkpath(current + "/PICS");
    ASSERT_TRUE(QDir::setCurrent(current));
    attachDriveMap();
    qv::db::TableDef definition;
    definition.fields = {qv::db::field("Name", "A10")};
    const QString tables[] = {
        "PICS\\T4.DB",
        "T5.DB",
        "D:T6.DB", // a letter without its backslash: not the drive's root either
        "D:PICS\\T7.DB",
        "1:\\T3.DB",
        "Q:\\T2.DB",  // a letter that maps nowhere
        d + "/T1.DB", // a native path
        QString("D:\\T1.DB") + QChar(0) + "X",
        QString("D:\\T1") + QChar(0x1f) + ".DB",
    };
    for (const QString& table : tables) {
        try {
            qv::db::createTable(table, definition);
            ADD_FAILURE() << "made the table " << qPrintable(table);
        } catch (const qv::db::DbError& e) {
            EXPECT_EQ(e.code(), qv::db::FileError) << qPrintable(table);
        }
    }
    qv::db::setPathTranslator({});
    EXPECT_EQ(QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"PICS"});
    EXPECT_TRUE(QDir(current + "/PICS").isEmpty());
    EXPECT_EQ(QDir(d).entryList(QDir::Files), QStringList{"T1.DB"});
    EXPECT_TRUE(QDir(d + "/PICS").isEmpty());
}

// The store's refusals say why: a path without its drive letter, a name that two files answer
// to but for case, a drive path while no drive map is attached at all (a file named like the
// path would otherwise appear in the current directory).
TEST_F(DriveMapTest, TableStoreNamesWhyItRefusesAPath) {
    const QString d = box.addDrive(QLatin1Char('D'));
    DriveSandbox::writeFile(d + "/Albums/twin.db");
    DriveSandbox::writeFile(d + "/Albums/TWIN.DB");
    const QString current = box.path("current");
    QDir().mkpath(current);
    ASSERT_TRUE(QDir::setCurrent(current));
    qv::db::TableDef definition;
    definition.fields = {qv::db::field("Name", "A10")};
    auto refusal = [&](const QString& table) {
        try {
            qv::db::createTable(table, definition);
        } catch (const qv::db::DbError& e) {
            EXPECT_EQ(e.code(), qv::db::FileError) << qPrintable(table);
            return e.text();
        }
        return QStringLiteral("(made)");
    };
    qv::db::setPathTranslator({});
    EXPECT_EQ(refusal("C:\\PROG\\FOTOINFO.DB"),
              "The table C:\\PROG\\FOTOINFO.DB is named by a drive path, and no drive map has "
              "been attached to the store.");
    EXPECT_TRUE(refusal("PICS\\T4.DB").contains("no drive map"));
    attachDriveMap();
    for (const char* letterless : {"PICS\\T4.DB", "Z:tmp\\X.DB", "C:QVTEMP\\ANSWER.DB"})
        EXPECT_EQ(refusal(letterless),
                  QStringLiteral("The table %1 is not named by a full path with a drive letter.")
                      .arg(letterless));
    EXPECT_EQ(refusal("D:\\ALBUMS\\Twin.DB"),
              "The table D:\\ALBUMS\\Twin.DB is ambiguous: the files TWIN.DB and twin.db differ "
              "only in case.");
    qv::db::setPathTranslator({});
    EXPECT_TRUE(QDir(current).isEmpty());
}

// A label written inside a unit that does not commit is the old label again; outside a unit,
// and in a unit that commits, the new label stays.
TEST_F(DriveMapTest, AVolumeLabelIsOneOfTheOpenUnitsFiles) {
    const QString d = box.addDrive(QLatin1Char('D'));
    DriveSandbox::writeFile(d + "/.volume-label", "HOLIDAY\n");
    QDir().mkpath(box.path("QVUNITS"));
    const qv::test::UnitDirectory units(box.path("QVUNITS"));
    attachDriveMap();
    {
        qv::db::UnitOfWork unit;
        ASSERT_TRUE(qv::win::setVolumeLabel(QLatin1Char('D'), "WINTER"));
        EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('D')), "WINTER");
    }
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('D')), "HOLIDAY");
    {
        qv::db::UnitOfWork unit;
        ASSERT_TRUE(qv::win::setVolumeLabel(QLatin1Char('D'), "SPRING"));
        unit.commit();
    }
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('D')), "SPRING");
    ASSERT_TRUE(qv::win::setVolumeLabel(QLatin1Char('D'), "SUMMER"));
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('D')), "SUMMER");
    EXPECT_EQ(QDir(d).entryList(QDir::Files | QDir::Hidden), QStringList{".volume-label"});
}

// A message names a table by its drive path: an alias's table by the alias's folder, a table the
// store knows by its path on this machine by the drive the map gives that path. Without the map
// the store cannot know the drive, and shows no path of this machine either.
TEST_F(DriveMapTest, TheStoreNamesATableByItsDrivePath) {
    const QString d = box.addDrive(QLatin1Char('D'));
    QDir().mkpath(d + "/PROG");
    attachDriveMap();
    auto& session = qv::db::Session::instance();
    session.addAlias("MAPTEST", "D:\\PROG\\");
    try {
        qv::db::Cursor none(":MAPTEST:NONE.DB");
        ADD_FAILURE() << "opened a table that is not there";
    } catch (const qv::db::DbError& e) {
        EXPECT_EQ(e.text(), "Table does not exist.\nTable: D:\\PROG\\NONE.DB");
    }
    EXPECT_EQ(qv::db::shownTableName(d + "/PROG/T.DB"), "D:\\PROG\\T.DB");
    qv::db::setPathTranslator({});
    EXPECT_EQ(qv::db::shownTableName(d + "/PROG/T.DB"), "T.DB");
    session.removeAlias("MAPTEST");
}

} // namespace
