// The browser's print commands: what they hand to the report library.
#include "support_browser.h"

#include "main/mainform.h"
#include "main/reportcalls.h"
#include "main/showform.h"
#include "platform/ui/scriptedui.h"

#include <QAction>
#include <gtest/gtest.h>

using qv::test::BrowserWorld;
using qv::test::openBrowser;

TEST(BrowserPrint, CurrentImageAndCdInsertsGoToTheLibraryWithTheCurrentAlbum) {
    BrowserWorld world;
    world.addAlbum("BBBBBBBA", "BEACH");
    world.addAlbum("CCCCCCCA", "CITY");
    world.addImage("CCCCCCCA", 1, 1);
    world.addImage("CCCCCCCA", 2, 7);
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, "CCCCCCCA", "CITY", 7);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    QList<ReportCall> calls;
    // Swapping the report caller makes each trigger append its ReportCall to the list instead of
    // reaching the library. The previous caller is restored once the loop has run.
    const ReportCaller previous = setReportCaller([&](const ReportCall& c) { calls << c; });
    for (const char* item : {"CurrentImage1", "CDCaseInserts1", "CDCaseInserts2"}) {
        ASSERT_TRUE(b->item(item)->isEnabled()) << item;
        b->item(item)->trigger();
    }
    setReportCaller(previous);
    // CurrentImage1 is expected to ask for a single-image report. It names both catalogue tables
    // under the program directory, the current album's ID and position 7, which is where the
    // browser was opened.
    ReportCall image;
    image.report = ReportCall::Report::OnlyOne;
    image.albumTable = world.programDir() + "LKALBUM.DB";
    image.photoTable = world.programDir() + "FOTOINFO.DB";
    image.singleImage = true;
    image.albumId = "CCCCCCCA";
    image.position = 7;
    // Both CD-insert items yield this same call, which carries only the album title beside the
    // report kind.
    ReportCall cd;
    cd.report = ReportCall::Report::CDInserts;
    cd.albumTitle = "CITY";
    EXPECT_EQ(calls, (QList<ReportCall>{image, cd, cd}));
    // None of the three commands showed a message.
    EXPECT_EQ(ui.texts(), QStringList{});
}
