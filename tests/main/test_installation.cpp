// The first start over an installation that was written elsewhere and then moved.
#include "support/drivesandbox.h"

#include "catalog/installer.h"
#include "core/catalogtables.h"
#include "main/mainform.h"
#include "platform/db/cursor.h"
#include "platform/ui/scriptedui.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(Installation, FirstStartFindsTheSampleImagesWhereTheInstallationIsNow) {
    qv::test::DriveSandbox drives;
    const QString root = drives.addDrive(QLatin1Char('P'), "PROGDISK");
    // The installation is written into SETUP and then renamed, so every path stored at install
    // time names a directory that no longer exists; the first start has to re-point them.
    InstallProgramDirectory({root + "/SETUP", DefaultConfigTablePassword()});
    ASSERT_TRUE(QDir().rename(root + "/SETUP", root + "/QUORV"));

    qv::ui::ScriptedUi ui;
    TMainForm form(root + "/QUORV");
    ASSERT_TRUE(form.StartupSucceeded()) << ui.texts().join(" | ").toStdString();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();

    qv::db::Cursor albums(":QUORVELLA:" + LkAlbumTableName);
    // The album's location, like the image pool's below, must follow the directory's new name.
    ASSERT_TRUE(albums.findKey({SampleAlbumId}));
    EXPECT_EQ(albums.value("Location").toString(), "P:\\QUORV\\");
    ASSERT_TRUE(albums.findKey({ImagePoolAlbumId}));
    EXPECT_EQ(albums.value("Location").toString(), "P:\\QUORV\\");

    qv::db::Cursor images(":QUORVELLA:" + FotoInfoTableName);
    // findKey on the album id alone lands on the album's first image; the loop then walks forward
    // until the album id changes.
    ASSERT_TRUE(images.findKey({SampleAlbumId}));
    int references = 0;
    do {
        if (images.value("Album ID").toString() != SampleAlbumId)
            break;
        // Embedded images have no file to check; continue in a do-while still runs images.next(),
        // so the walk advances.
        if (!images.value("Image Reference").toBool())
            continue;
        ++references;
        const QString file = images.value("Actual File Name").toString();
        EXPECT_TRUE(file.startsWith("P:\\QUORV\\IMAGES\\")) << file.toStdString();
        EXPECT_TRUE(QFileInfo(qv::win::toNativePath(file)).isFile()) << file.toStdString();
        EXPECT_EQ(images.value("Reference Volume Label").toString(), "PROGDISK");
    } while (images.next());
    // At least one referenced image must have been checked, or the loop would pass without testing
    // anything.
    EXPECT_GT(references, 0);

    // The libraries open CONFIG.DB with the password the start-up registered.
    EXPECT_NO_THROW(qv::db::Cursor(":QUORVELLA:" + ConfigTableName));
}
