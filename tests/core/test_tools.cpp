// Tools: paths, padding, query-text lines, volume labels and the current drive.
#include "core/tools.h"
#include "platform/win/drivemap.h"
#include "platform/win/winerror.h"
#include "support/drivesandbox.h"

#include <QDir>
#include <gtest/gtest.h>

using qv::test::DriveSandbox;

namespace {

TEST(Tools, AddBackslash) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"", "\\"},     {"C:\\QVTEMP", "C:\\QVTEMP\\"}, {"C:\\QVTEMP\\", "C:\\QVTEMP\\"},
        {"D:", "D:\\"}, {"E:\\A/", "E:\\A/\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddBackslash(c.path), c.expected) << c.path;
}

// The file name of a drive path, and which paths are full drive paths (relative ones would
// resolve against the process's current directory).
TEST(Tools, DriveFileNameAndFullDrivePaths) {
    struct Case {
        const char* path;
        const char* fileName;
        bool full;
    } cases[] = {
        {"D:\\PICS\\A.JPG", "A.JPG", true},
        {"D:\\", "", true},
        {"d:\\pics", "pics", true},
        {"D:A.JPG", "A.JPG", false},
        {"PICS", "PICS", false},
        {"\\OUT", "OUT", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DriveFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(IsFullDrivePath(c.path), c.full) << c.path;
    }
}

TEST(Tools, ZeroPadJoin) {
    struct Case {
        const char* prefix;
        const char* suffix;
        int width;
        const char* expected;
    } cases[] = {
        {"IMG", "42", 8, "IMG00042"},
        {"", "7", 3, "007"},
        {"IMG", "", 5, "IMG00"},
        {"ABCD", "1234", 8, "ABCD1234"},
        {"ABCDE", "12345", 8, "ABCDE12345"},
        {"X", "1", 0, "X1"},
        {"X", "1", -4, "X1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZeroPadJoin(c.prefix, c.suffix, c.width), c.expected)
            << c.prefix << "+" << c.suffix << "/" << c.width;
}

TEST(Tools, AddQBEFieldAppendsFourLines) {
    QStringList query{"Query", "", ""};
    AddQBEField(query, ":QUORVELLA:FOTOINFO.DB", "Album ID", "", "Check _AID");
    AddQBEField(query, "C:\\QVTEMP\\ANSWER.DB", "Album ID", "INSERT", "_AID");
    query << "EndQuery";
    const QStringList expected{
        "Query",          "", "", ":QUORVELLA:FOTOINFO.DB|Album ID|",
        "  |Check _AID|", "", "", "C:\\QVTEMP\\ANSWER.DB|Album ID|",
        "INSERT  |_AID|", "", "", "EndQuery",
    };
    EXPECT_EQ(query, expected);
}

TEST(Tools, ReadVolumeLabel) {
    DriveSandbox box;
    box.addDrive(QLatin1Char('D'), "HOLIDAY_99");
    box.addDrive(QLatin1Char('E'));
    struct Case {
        const char* path;
        const char* label;
    } cases[] = {
        {"D:\\PHOTOS\\IMG.JPG", "HOLIDAY_99"},
        {"d:\\", "HOLIDAY_99"},
        {"D", "HOLIDAY_99"},
        {"E:\\X.DB", ""},
        {"Q:\\X.DB", ""}, // a drive that maps nowhere, like an empty floppy drive
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadVolumeLabel(c.path), c.label) << c.path;
}

TEST(Tools, LeaveUnsafeDrive) {
    DriveSandbox box;
    const QString d = box.addDrive(QLatin1Char('D'));
    const QString c = box.path("drive-C");
    QDir().mkpath(d + "/PHOTOS");
    qv::win::setDriveRoot(QLatin1Char('Z'), QString()); // "/" would hold every directory

    // On a drive that answers, the current directory stays.
    qv::win::setCurrentDirectory("D:\\PHOTOS");
    LeaveUnsafeDrive("C:\\QVTEMP\\");
    EXPECT_EQ(QDir::currentPath(), d + "/PHOTOS");

    // On a drive that no longer answers, the path's drive root becomes current.
    qv::win::setDriveRoot(QLatin1Char('D'), QString());
    LeaveUnsafeDrive("C:\\PROGRAM\\");
    EXPECT_EQ(QDir::currentPath(), c);

    // Outside every drive counts as unsafe as well.
    QDir::setCurrent(box.path("host"));
    LeaveUnsafeDrive("c:\\");
    EXPECT_EQ(QDir::currentPath(), c);

    // A failure to change directory reaches the caller.
    QDir::setCurrent(box.path("host"));
    EXPECT_THROW(LeaveUnsafeDrive("Q:\\"), qv::win::Error);
}

} // namespace
