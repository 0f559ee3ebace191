// The album information dialog: what it shows of an album and its medium, and an album that
// is not there.
#include "support_browser.h"

#include "core/catalogtables.h"
#include "main/infoform.h"
#include "main/mainform.h"
#include "platform/ui/scriptedui.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using qv::test::BrowserWorld;

TEST(AlbumInformation, ShowsTheAlbumItsTableAndItsMedium) {
    // Each case puts album AAAAAABB on one volume and says what the dialog should show, which
    // depends on two things: whether the album's table was created, and whether the volume label
    // table has a row for that volume.
    struct Case {
        const char* name;
        bool tableCreated;
        QString volume;
        QString registered; // media description of the volume; null: no register row
        QString tableText;  // empty: the table name line is hidden
        // The media text expected in the dialog; it is empty when the volume has no row in the
        // volume label table, as in the third case.
        QString media;
    } cases[] = {
        {"created on a registered volume", true, "HOLIDAY01", "Holiday CD 1", "AAAAAABB.DB",
         "Holiday CD 1"},
        {"table never created", false, "HOLIDAY01", "Holiday CD 1", "", "Holiday CD 1"},
        {"volume without a register row", true, "LOOSE", QString(), "AAAAAABB.DB", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per case keeps rows appended by one case out of the next.
        BrowserWorld world;
        world.addAlbum("AAAAAABB", "BEACH", c.tableCreated, c.volume, "D:\\ALBUMS\\SUMMER\\");
        // An unrelated OTHER row is always present, so the dialog has to match the volume by its
        // label rather than take the table's first row.
        world.append(world.table(VolLabelTableName),
                     {{"Volume Label", "OTHER"}, {"Media Description", "Other disk"}});
        if (!c.registered.isNull())
            world.append(world.table(VolLabelTableName),
                         {{"Volume Label", c.volume}, {"Media Description", c.registered}});
        // The scripted UI records message boxes instead of showing them; the last check of each
        // case expects none.
        qv::ui::ScriptedUi ui;
        auto main = world.start();
        ASSERT_TRUE(main->StartupSucceeded());

        // The dialog takes the album id from this global as it is built, so it is set before
        // TInfoForm is constructed; AlbumInfoReady then tells whether loading succeeded.
        AlbumInfoAlbumId = "AAAAAABB";
        TInfoForm form;
        EXPECT_TRUE(AlbumInfoReady);
        EXPECT_EQ(form.windowTitle(), "Album Information");
        EXPECT_EQ(form.AlbumText->text(), "BEACH");
        EXPECT_EQ(form.LocationText->text(), "D:\\ALBUMS\\SUMMER\\");
        EXPECT_EQ(form.VolumeText->text(), c.volume);
        EXPECT_EQ(form.MediaText->text(), c.media);
        // The table name line and its label are shown or hidden together: in "table never created"
        // both are hidden because no table text is expected.
        EXPECT_EQ(!form.DBText2->isHidden(), !c.tableText.isEmpty());
        EXPECT_EQ(!form.Label2->isHidden(), !c.tableText.isEmpty());
        if (!c.tableText.isEmpty())
            EXPECT_EQ(form.DBText2->text(), c.tableText);
        // Centred on the screen at the size its texts give it.
        form.show();
        // Waiting until the window is exposed lets the window system place it before its geometry
        // is read.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const QPoint centre = form.screen()->availableGeometry().center();
        // A tolerance of 2 pixels allows for rounding when a window of odd size is centred.
        EXPECT_LE(std::abs(form.geometry().center().x() - centre.x()), 2);
        EXPECT_LE(std::abs(form.geometry().center().y() - centre.y()), 2);
        EXPECT_TRUE(ui.messages().isEmpty());
    }
}

TEST(AlbumInformation, TheImagePoolShowsItsTableInTheProgramDirectory) {
    BrowserWorld world;
    qv::ui::ScriptedUi ui;
    auto main = world.start();
    // The image pool has no location of its own; its texts are expected to name the program
    // directory and the program disk's volume.
    AlbumInfoAlbumId = ImagePoolAlbumId;
    TInfoForm form;
    EXPECT_TRUE(AlbumInfoReady);
    EXPECT_EQ(form.AlbumText->text(), ImagePoolAlbumName);
    EXPECT_EQ(form.DBText2->text(), "AAAAAAAA.DB");
    EXPECT_EQ(form.LocationText->text(), world.programDir());
    EXPECT_EQ(form.VolumeText->text(), "PROGDISK");
}

TEST(AlbumInformation, AnUnknownAlbumClosesTheDialogAtOnceWithoutAMessage) {
    BrowserWorld world;
    qv::ui::ScriptedUi ui;
    auto main = world.start();
    // A dialog that stayed open would be closed here, and the test would notice.
    bool leftOpen = false;
    // The timer only finds a dialog if ShowAlbumInformation is still in a modal loop after 2
    // seconds; rejecting it lets the test go on, and leftOpen records that it stayed open.
    QTimer::singleShot(2000, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            leftOpen = true;
            d->reject();
        }
    });
    // No album in this world has the id ZZZZZZZZ.
    ShowAlbumInformation("ZZZZZZZZ");
    EXPECT_FALSE(leftOpen);
    EXPECT_FALSE(AlbumInfoReady);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST(AlbumInformation, AMissingTableIsReportedAndTheDialogCloses) {
    struct Case {
        QString table;
        QString message;
    } cases[] = {
        {VolLabelTableName, "Cannot initialise the Volume Label Table."},
    };
    for (const Case& c : cases) {
        BrowserWorld world;
        world.addAlbum("AAAAAABB", "BEACH");
        qv::ui::ScriptedUi ui;
        auto main = world.start();
        // Deleting the volume label table after start-up makes the dialog fail to open it; the
        // result expected is one beeping error box and AlbumInfoReady false.
        QFile::remove(world.programNative + "/" + c.table);
        ShowAlbumInformation("AAAAAABB");
        EXPECT_FALSE(AlbumInfoReady);
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0].text, c.message);
        EXPECT_EQ(ui.messages()[0].kind, qv::ui::MsgKind::Error);
        EXPECT_TRUE(ui.messages()[0].beep);
    }
}
