// The drive map: letters to roots, path translation both ways, labels, types and space.
#include "platform/win/drivemap.h"
#include "platform/win/uppercase.h"
#include "platform/win/winerror.h"
#include "support/drivesandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace qv::win;
using qv::test::DriveSandbox;

namespace {

class DriveMapTest : public ::testing::Test {
protected:
    DriveSandbox box;
};

TEST_F(DriveMapTest, DrivePathToNativeResolvesExistingComponentsWithoutCase) {
    const QString d = box.addDrive(QLatin1Char('D'));
    DriveSandbox::writeFile(d + "/Photos/Img0001.JPG");
    DriveSandbox::writeFile(d + "/photos2/readme.txt");
    struct Case {
        const char* drivePath;
        QString native;
    } cases[] = {
        {"D:\\Photos\\Img0001.JPG", d + "/Photos/Img0001.JPG"},
        {"D:\\PHOTOS\\IMG0001.JPG", d + "/Photos/Img0001.JPG"},
        {"d:\\photos\\img0001.jpg", d + "/Photos/Img0001.JPG"},
        {"D:\\PHOTOS\\NEW\\X.JPG", d + "/Photos/NEW/X.JPG"},
        {"D:\\PHOTOS\\", d + "/Photos/"},
        {"D:\\", d},
        {"D:", d},
        {"D:\\..\\..\\PHOTOS\\.\\IMG0001.JPG", d + "/Photos/Img0001.JPG"},
        {"Q:\\ANYTHING.DB", QString()},
        // Without a drive letter a path would be taken from the current directory, and with a
        // letter but no backslash after it from that drive's current directory: refused.
        {"ANSWER.DB", ""},
        {"PICS\\T4.DB", ""},
        {"\\PICS\\T4.DB", ""},
        {"D:PHOTOS2\\README.TXT", ""},
        {"d:photos2", ""},
        {"C:QVTEMP", ""},
        {"Z:tmp\\x", ""},
        {"D:.\\PHOTOS2\\README.TXT", ""},
        {"D:..\\D:\\PHOTOS2", ""},
        {"D:PHOTOS2/", ""},
        {"D::\\PHOTOS2", ""},
        {"D:/PHOTOS2/README.TXT", d + "/photos2/readme.txt"},
        {"/already/native", "/already/native"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toNativePath(QString::fromUtf8(c.drivePath)), c.native) << c.drivePath;
}

TEST_F(DriveMapTest, CaseInsensitiveResolutionTriesEachMatchingEntry) {
    const QString d = box.addDrive(QLatin1Char('D'));
    // Three directories whose names differ only in case, each holding other files.
    DriveSandbox::writeFile(d + "/Photos/A.JPG");
    DriveSandbox::writeFile(d + "/photos/B.JPG");
    DriveSandbox::writeFile(d + "/pHotos/Deep/C.JPG");
    struct Case {
        const char* drivePath;
        QString native;
    } cases[] = {
        {"D:\\PHOTOS\\B.JPG", d + "/photos/B.JPG"},
        {"D:\\PHOTOS\\A.JPG", d + "/Photos/A.JPG"},
        {"D:\\photos\\a.jpg", d + "/Photos/A.JPG"},
        {"D:\\PHOTOS\\DEEP\\C.JPG", d + "/pHotos/Deep/C.JPG"},
        {"D:\\photos\\deep\\", d + "/pHotos/Deep/"},
        // Nothing holds the whole path: kept as written below the deepest existing match.
        {"D:\\PHOTOS\\DEEP\\NEW.JPG", d + "/pHotos/Deep/NEW.JPG"},
        {"D:\\PHOTOS\\NEW\\X.JPG", d + "/Photos/NEW/X.JPG"},
        {"D:\\photos\\NEW.JPG", d + "/photos/NEW.JPG"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toNativePath(QString::fromUtf8(c.drivePath)), c.native) << c.drivePath;
}

TEST_F(DriveMapTest, CaseInsensitiveResolutionIsBoundedOnAHostileTree) {
    // Each level holds "dN" and a link "DN" to it: a path of 24 levels whose last component
    // does not exist has 2^24 spellings to try, all made from 48 entries.
    const QString d = box.addDrive(QLatin1Char('D'));
    constexpr int levels = 24;
    QString dir = d;
    QString drivePath = "D:";
    QString upper = d;
    for (int i = 1; i <= levels; ++i) {
        const QString name = QString("d%1").arg(i);
        ASSERT_TRUE(QDir(dir).mkdir(name));
        ASSERT_TRUE(QFile::link(name, dir + "/" + name.toUpper()));
        dir += "/" + name;
        drivePath += "\\" + name.toUpper();
        upper += "/" + name.toUpper();
    }
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(toNativePath(drivePath + "\\MISSING.JPG"), upper + "/MISSING.JPG");
    EXPECT_EQ(toNativePath("D:" + drivePath.mid(2).toLower() + "\\MISSING.JPG"),
              dir + "/MISSING.JPG");
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(DriveMapTest, ControlCharactersAreRefused) {
    const QString d = box.addDrive(QLatin1Char('D'));
    DriveSandbox::writeFile(d + "/Photos/A.JPG");
    ASSERT_EQ(toNativePath("D:\\PHOTOS\\A.JPG"), d + "/Photos/A.JPG");
    for (const QChar c : {QChar(0), QChar(9), QChar(10), QChar(0x1f), QChar(0x7f)}) {
        EXPECT_EQ(toNativePath(QString("D:\\PHOTOS\\A.JPG") + c + ".BAK"), QString())
            << int(c.unicode());
        EXPECT_EQ(toNativePath(QString("D:\\PHO") + c + "TOS\\"), QString()) << int(c.unicode());
    }
}

TEST_F(DriveMapTest, NativePathToDrivePathTakesLongestRoot) {
    const QString d = box.addDrive(QLatin1Char('D'));
    QDir().mkpath(d + "/Photos/Deep");
    setDriveRoot(QLatin1Char('E'), d + "/Photos");
    setDriveRoot(QLatin1Char('Z'), QString()); // nothing is outside every drive otherwise
    struct Case {
        QString native;
        const char* drivePath;
    } cases[] = {
        {d + "/Photos/Deep/a.jpg", "E:\\Deep\\a.jpg"},
        {d + "/Photos", "E:\\"},
        {d + "/Photos/", "E:\\"},
        {d + "/PhotosX/b.jpg", "D:\\PhotosX\\b.jpg"},
        {d + "/x/", "D:\\x\\"},
        {d, "D:\\"},
        {box.path("drive-C") + "/QVTEMP/ANSWER.DB", "C:\\QVTEMP\\ANSWER.DB"},
        {"/nowhere/at/all.jpg", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toDrivePath(c.native), QString::fromUtf8(c.drivePath)) << qPrintable(c.native);
}

TEST_F(DriveMapTest, DefaultsAndUnmappedLetters) {
    resetDrive(QLatin1Char('C'));
    EXPECT_EQ(driveRoot(QLatin1Char('C')), QDir::cleanPath(QDir::homePath()));
    EXPECT_EQ(driveRoot(QLatin1Char('Z')), "/");
    EXPECT_EQ(toDrivePath("/usr/share"), "Z:\\usr\\share");

    setDriveRoot(QLatin1Char('Z'), QString());
    EXPECT_FALSE(driveLetters().contains(QLatin1Char('Z')));
    EXPECT_TRUE(driveLetters().contains(QLatin1Char('C')));
    EXPECT_EQ(driveType(QLatin1Char('Z')), DriveUnknown);
    EXPECT_EQ(windowsDirectory(), "C:\\");
    EXPECT_TRUE(driveLetterOf("x").isNull());
    EXPECT_TRUE(driveLetterOf("1:\\").isNull());
    EXPECT_EQ(driveLetterOf("e:\\a"), QLatin1Char('E'));
}

TEST_F(DriveMapTest, VolumeLabels) {
    box.addDrive(QLatin1Char('D'), "PHOTOS_01");
    box.addDrive(QLatin1Char('E'));
    const QString ro = box.addDrive(QLatin1Char('F'), "CDROM");
    bool ok = false;
    EXPECT_EQ(volumeLabel(QLatin1Char('d'), &ok), "PHOTOS_01");
    EXPECT_TRUE(ok);
    EXPECT_EQ(volumeLabel(QLatin1Char('E'), &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(volumeLabel(QLatin1Char('Q'), &ok), "");
    EXPECT_FALSE(ok);

    EXPECT_TRUE(setVolumeLabel(QLatin1Char('E'), "HOLIDAY 1999 AND MORE"));
    EXPECT_EQ(volumeLabel(QLatin1Char('E')), "HOLIDAY 199");
    EXPECT_FALSE(setVolumeLabel(QLatin1Char('Q'), "X"));

    QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_FALSE(setVolumeLabel(QLatin1Char('F'), "NEW"));
    EXPECT_EQ(volumeLabel(QLatin1Char('F')), "CDROM");
    QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(DriveMapTest, DevicesGetLettersFromDUpwardAndFollowTheirMounts) {
    const QString cd = box.path("media/cd rom"); // the mount table escapes the blank
    const QString usb = box.path("media/stick");
    const QString net = box.path("net/share");
    const QString ram = box.path("ram");
    for (const QString& dir : {cd, usb, net, ram})
        QDir().mkpath(dir);
    QDir().mkpath(box.path("host/block/sdb"));
    DriveSandbox::writeFile(box.path("host/block/sdb/removable"), "1\n");
    QFile::link("/dev/sdb1", box.path("host/by-label/MY\\x20STICK"));
    box.addDrive(QLatin1Char('E')); // E is taken: the devices skip it
    box.writeMountTable({
        "/dev/vda / ext4 rw 0 0",
        "proc /proc proc rw 0 0",
        "/dev/sr0 " + QString(cd).replace(" ", "\\040") + " iso9660 ro 0 0",
        "/dev/sdb1 " + usb + " vfat rw 0 0",
        "server:/export " + net + " nfs4 rw 0 0",
        "tmpfs " + ram + " tmpfs rw 0 0",
    });

    const QList<QChar> letters = driveLetters();
    EXPECT_EQ(letters, (QList<QChar>{QLatin1Char('C'), QLatin1Char('D'), QLatin1Char('E'),
                                     QLatin1Char('F'), QLatin1Char('G'), QLatin1Char('Z')}));
    EXPECT_EQ(driveRoot(QLatin1Char('D')), cd);
    EXPECT_EQ(driveType(QLatin1Char('D')), DriveCdRom);
    EXPECT_EQ(driveRoot(QLatin1Char('F')), usb);
    EXPECT_EQ(driveType(QLatin1Char('F')), DriveRemovable);
    EXPECT_EQ(volumeLabel(QLatin1Char('F')), "MY STICK");
    EXPECT_EQ(driveRoot(QLatin1Char('G')), net);
    EXPECT_EQ(driveType(QLatin1Char('G')), DriveRemote);
    EXPECT_EQ(driveType(QLatin1Char('E')), DriveFixed);
    setDriveRoot(QLatin1Char('H'), ram + "/sub");
    QDir().mkpath(ram + "/sub");
    EXPECT_EQ(driveType(QLatin1Char('H')), DriveRamDisk);
    EXPECT_EQ(toDrivePath(usb + "/DCIM/P1.JPG"), "F:\\DCIM\\P1.JPG");

    // The medium is taken out: the letter stays, the drive is not ready.
    box.writeMountTable({"/dev/vda / ext4 rw 0 0"});
    EXPECT_EQ(driveRoot(QLatin1Char('D')), "");
    EXPECT_EQ(driveType(QLatin1Char('D')), DriveNoRootDir);
    EXPECT_EQ(diskSize(QLatin1Char('D')), -1);
    bool ok = true;
    EXPECT_EQ(volumeLabel(QLatin1Char('D'), &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(toNativePath("D:\\IMG.JPG"), "");

    // Another mount point next time: the same letter follows the device.
    const QString cd2 = box.path("media/cdrom1");
    QDir().mkpath(cd2);
    box.writeMountTable({"/dev/sr0 " + cd2 + " udf ro 0 0"});
    EXPECT_EQ(driveRoot(QLatin1Char('D')), cd2);
}

TEST_F(DriveMapTest, DiskSpace) {
    box.addDrive(QLatin1Char('D'));
    EXPECT_GT(diskSize(QLatin1Char('D')), 0);
    EXPECT_GE(diskFree(QLatin1Char('D')), 0);
    EXPECT_LE(diskFree(QLatin1Char('D')), diskSize(QLatin1Char('D')));
    EXPECT_EQ(diskSize(QLatin1Char('Q')), -1);
    EXPECT_EQ(diskFree(QLatin1Char('Q')), -1);
    setDriveRoot(QLatin1Char('R'), box.path("missing"));
    EXPECT_EQ(driveType(QLatin1Char('R')), DriveNoRootDir);
    EXPECT_EQ(diskSize(QLatin1Char('R')), -1);
}

TEST_F(DriveMapTest, CurrentDirectoryByDrive) {
    const QString d = box.addDrive(QLatin1Char('D'));
    QDir().mkpath(d + "/Photos");
    setCurrentDirectory("D:\\PHOTOS");
    EXPECT_EQ(QDir::currentPath(), d + "/Photos");
    EXPECT_EQ(currentDirectory(), "D:\\Photos");
    EXPECT_EQ(currentDirectoryOn(QLatin1Char('d')), "D:\\PHOTOS");
    EXPECT_EQ(currentDirectoryOn(QLatin1Char('C')), "C:\\");

    try {
        setCurrentDirectory("Q:\\");
        ADD_FAILURE() << "an unmapped drive was entered";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrNoDrive);
    }
    try {
        setCurrentDirectory("D:\\NOT THERE\\");
        ADD_FAILURE() << "a missing directory was entered";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrNoDirectory);
    }
    EXPECT_EQ(QDir::currentPath(), d + "/Photos");
}

// Names are upper-cased character by character, as the desktop does (ß stays ß), and the drive
// map matches by that rule: a folder upper-cased so is found again, one upper-cased by the full
// mapping (ß to SS) is not.
TEST_F(DriveMapTest, UpperCasedNamesOutsideAsciiAreFoundAgain) {
    const struct {
        const char* name;
        const char* upper;
    } names[] = {
        {"Straße", "STRAßE"},       {"café é", "CAFÉ É"},           {"Фото лето", "ФОТО ЛЕТО"},
        {"\u0149ame", "\u0149AME"}, // ŉ has no single upper-case character: it stays
        {"dz\u01c6", "DZ\u01c4"},   {"\U00010428x", "\U00010400X"}, // a pair of surrogates stays a
                                                                    // pair
    };
    const QString d = box.addDrive(QLatin1Char('D'));
    for (const auto& n : names) {
        const QString name = QString::fromUtf8(n.name);
        const QString upper = QString::fromUtf8(n.upper);
        EXPECT_EQ(upperCased(name), upper) << n.name;
        EXPECT_EQ(upperCased(name).size(), name.size()) << n.name;
        EXPECT_TRUE(sameButForCase(name, upper)) << n.name;
        DriveSandbox::writeFile(d + "/" + name + "/" + name + ".bmp");
        EXPECT_EQ(toNativePath("D:\\" + upper + "\\" + upper + ".BMP"),
                  d + "/" + name + "/" + name + ".bmp")
            << n.name;
    }
    EXPECT_EQ(QString::fromUtf8("Straße").toUpper(), "STRASSE");
    EXPECT_EQ(toNativePath("D:\\STRASSE\\X.BMP"), d + "/STRASSE/X.BMP");
}

// A folder's names are read once for many look-ups into it, and read again when the folder
// changed: a file made, removed or made in another case after a look-up is seen as it is now.
TEST_F(DriveMapTest, AFoldersNamesAreReadAgainWhenItChanges) {
    const QString d = box.addDrive(QLatin1Char('D'));
    DriveSandbox::writeFile(d + "/Scans/page1.tif");
    EXPECT_EQ(toNativePath("D:\\SCANS\\PAGE1.TIF"), d + "/Scans/page1.tif");
    DriveSandbox::writeFile(d + "/Scans/page2.tif");
    EXPECT_EQ(toNativePath("D:\\SCANS\\PAGE2.TIF"), d + "/Scans/page2.tif");
    ASSERT_TRUE(QFile::remove(d + "/Scans/page1.tif"));
    EXPECT_EQ(toNativePath("D:\\SCANS\\PAGE1.TIF"), d + "/Scans/PAGE1.TIF");
    DriveSandbox::writeFile(d + "/Scans/Page2.TIF");
    const NativePath twins = resolveDrivePath("D:\\SCANS\\PAGE2.TIF");
    EXPECT_EQ(twins.problem, PathProblem::Ambiguous);
    EXPECT_EQ(twins.matches, (QStringList{"Page2.TIF", "page2.tif"}));
    EXPECT_TRUE(twins.path.isEmpty());
    // Each twin by its own name is itself.
    EXPECT_EQ(toNativePath("D:\\SCANS\\page2.tif"), d + "/Scans/page2.tif");
    EXPECT_EQ(toNativePath("D:\\Scans\\Page2.TIF"), d + "/Scans/Page2.TIF");
}

// The host's own mount table is parsed once and read again after a mount or an unmount: a
// file system mounted on a drive's root, and taken away again, is seen at the next question.
TEST_F(DriveMapTest, TheHostsMountsAreSeenAsTheyChange) {
    setMountSources({});
    const QString d = box.addDrive(QLatin1Char('D'));
    const int before = driveType(QLatin1Char('D'));
    // A memory file system, unless the sandbox lies on one already.
    const bool onMemory = before == DriveRamDisk;
    const char* type = onMemory ? "proc" : "tmpfs";
    const int mounted = onMemory ? DriveFixed : DriveRamDisk;
    const QByteArray target = QFile::encodeName(d);
    if (::mount(type, target.constData(), type, 0, nullptr) != 0)
        GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    struct Unmount {
        QByteArray target;
        bool done = false;
        bool now() { return done = done || ::umount(target.constData()) == 0; }
        ~Unmount() { now(); }
    } unmount{target};
    EXPECT_EQ(driveType(QLatin1Char('D')), mounted);
    EXPECT_EQ(driveType(QLatin1Char('D')), mounted);
    ASSERT_TRUE(unmount.now());
    EXPECT_EQ(driveType(QLatin1Char('D')), before);
}

} // namespace
