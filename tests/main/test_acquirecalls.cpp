// The browser's calls into the acquisition library, and the picture row dropped when a file
// replaced an embedded image by a reference.
#include "support_programdir.h"

#include "core/catalogtables.h"
#include "core/tools.h"
#include "main/acquirecalls.h"
#include "main/mainform.h"
#include "platform/db/cursor.h"
#include "platform/ui/scriptedui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

using qv::test::ProgramWorld;
using qv::ui::MsgResult;

namespace {

// The box shown first whenever DropReplacedPicture goes on to delete or reach a stored picture.
// Cases compare texts by containment, so a case may give only a telling part of each box, such as
// "DISK1".
const QString replacedText = "A database image has been replaced by an image file reference. "
                             "The database record is no longer needed and will now be deleted.";

// One scenario for DropReplacedPicture on picture 4: the album, whether the image was embedded
// before and is a reference now, the scripted answers to the media prompt, the expected boxes in
// order, and whether the picture row survives.
struct Case {
    const char* name;
    QString albumId;
    bool wasEmbedded;
    bool nowReference;
    QList<MsgResult> answers; // to the media prompt
    QStringList texts;        // the boxes, in order: words each contains
    bool rowKept;
};

TEST(DropReplacedPicture, DeletesTheStoredPictureOnceItsTableIsReachable) {
    // The albums cover each place a picture table can be. The image pool's table sits in the
    // program directory. BBBBBBBA is on volume DISK1, which is not mounted. CCCCCCCA is on the
    // mounted DISK2 with a real table. DDDDDDDA is on DISK2, but its table file holds plain text.
    const Case cases[] = {
        {"image pool, now a reference", ImagePoolAlbumId, true, true, {}, {replacedText}, false},
        {"still embedded", ImagePoolAlbumId, true, false, {}, {}, true},
        {"was a reference already", ImagePoolAlbumId, false, true, {}, {}, true},
        {"album medium not inserted",
         "BBBBBBBA",
         true,
         true,
         {MsgResult::Cancel},
         {replacedText, "DISK1"},
         true},
        {"album medium in the drive", "CCCCCCCA", true, true, {}, {replacedText}, false},
        {"album table unreadable",
         "DDDDDDDA",
         true,
         true,
         {},
         {replacedText, "Could not make D:\\BROKEN\\DDDDDDDA.DB active."},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramWorld world;
        // Drive D carries the label DISK2. Album BBBBBBBA, recorded on DISK1, therefore counts as
        // not inserted and brings up the media prompt, which the scripted Cancel declines.
        const QString d = world.drives.addDrive(QLatin1Char('D'), "DISK2");
        auto form = world.start();
        ASSERT_TRUE(form->StartupSucceeded());
        const QString albums = world.table(LkAlbumTableName);
        world.append(albums, {{"Album ID", "BBBBBBBA"},
                              {"Album", "Trip"},
                              {"Location", "D:\\ALBUMS\\"},
                              {"Table Name", "BBBBBBBA"},
                              {"Volume Label", "DISK1"},
                              {"Table Created", true}});
        world.append(albums, {{"Album ID", "CCCCCCCA"},
                              {"Album", "Home"},
                              {"Location", "D:\\ALBUMS\\"},
                              {"Table Name", "CCCCCCCA"},
                              {"Volume Label", "DISK2"},
                              {"Table Created", true}});
        world.append(albums, {{"Album ID", "DDDDDDDA"},
                              {"Album", "Broken"},
                              {"Location", "D:\\BROKEN\\"},
                              {"Table Name", "DDDDDDDA"},
                              {"Volume Label", "DISK2"},
                              {"Table Created", true}});
        QDir().mkpath(d + "/ALBUMS");
        qv::test::DriveSandbox::writeFile(d + "/BROKEN/DDDDDDDA.DB", "not a table");
        // Image pool pictures live in AAAAAAAA.DB in the program directory. Every other album's
        // table is named after its ID under D:\ALBUMS\.
        const QString pictureTable = c.albumId == ImagePoolAlbumId
                                         ? world.table("AAAAAAAA.DB")
                                         : "D:\\ALBUMS\\" + c.albumId + ".DB";
        // The unreadable album gets no picture row because its file is not a table. For the other
        // albums, a table is created here only when the album is not the image pool.
        if (c.albumId != "DDDDDDDA") {
            if (c.albumId != ImagePoolAlbumId)
                ASSERT_TRUE(CreatePictureTable(pictureTable));
            qv::db::Cursor pictures(pictureTable);
            pictures.append();
            pictures.setValue("Picture Number", 4);
            pictures.setValue("Picture Type", PictureTypeImage);
            pictures.setValue("Picture", QByteArray("BM stored picture"));
            pictures.post();
        }
        // The FOTOINFO row carries the current reference flag. The call below is given the earlier
        // embedded state as its third argument.
        world.append(world.table(FotoInfoTableName), {{"Album ID", c.albumId},
                                                      {"Picture Number", 4},
                                                      {"Position", 1},
                                                      {"Image Reference", c.nowReference}});

        qv::ui::ScriptedUi ui;
        for (MsgResult answer : c.answers)
            ui.answer(answer);
        DropReplacedPicture(c.albumId, 4, c.wasEmbedded);

        const QStringList texts = ui.texts();
        // On a count mismatch, all captured texts are printed joined, so the extra or missing box
        // can be seen.
        ASSERT_EQ(texts.size(), c.texts.size()) << texts.join(" | ").toStdString();
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].contains(c.texts[i])) << texts[i].toStdString();
        // A kept row is one still found under the key of picture 4 and the image picture type. The
        // unreadable album is skipped because its file cannot be opened as a table.
        if (c.albumId != "DDDDDDDA") {
            qv::db::Cursor pictures(pictureTable);
            EXPECT_EQ(pictures.findKey({4, PictureTypeImage}), c.rowKept);
        }
        // Resetting the form ends this case's program before the next iteration builds a fresh
        // world and drive set.
        form.reset();
    }
}

// First the real library runs against an empty clipboard, returns false and shows its own box.
// Then a replacement installed with setAcquireCaller receives the identical request, and its true
// result becomes CallAcquire's result.
TEST(CallAcquire, ReachesTheLibraryOrTheCallerInItsPlace) {
    ProgramWorld world;
    auto form = world.start();
    ASSERT_TRUE(form->StartupSucceeded());
    const AcquireRequest request{AcquireRequest::Source::Clipboard,
                                 ImagePoolAlbumId,
                                 true,
                                 0,
                                 world.programDir(),
                                 "C:\\QVTEMP\\"};
    {
        // The library itself: an empty clipboard stores nothing.
        QGuiApplication::clipboard()->clear();
        qv::ui::ScriptedUi ui;
        EXPECT_FALSE(CallAcquire(request));
        EXPECT_EQ(ui.texts(), QStringList{"No Clipboard image available."});
    }
    QList<AcquireRequest> seen;
    // setAcquireCaller returns the caller that was in place, which is restored at the end so the
    // replacement does not outlive this test.
    const AcquireCaller previous = setAcquireCaller([&](const AcquireRequest& r) {
        seen << r;
        return true;
    });
    EXPECT_TRUE(CallAcquire(request));
    EXPECT_EQ(seen, QList<AcquireRequest>{request});
    setAcquireCaller(previous);
}

} // namespace
