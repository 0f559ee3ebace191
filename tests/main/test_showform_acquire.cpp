// The browser's commands that add images to the album or replace its current image through the
// acquisition library: what each asks of the library and how the browser follows.
#include "support_browser.h"

#include "main/acquirecalls.h"
#include "main/mainform.h"
#include "main/showform.h"
#include "platform/ui/scriptedui.h"

#include <QAction>
#include <gtest/gtest.h>

using qv::test::BrowserWorld;
using Source = AcquireRequest::Source;

namespace {

const QString Harbour = QStringLiteral("AAAAAACB");

QList<QAction*> itemsRunning(TShowForm* browser, const QString& handler) {
    QList<QAction*> found;
    for (QAction* a : browser->items())
        if (TShowForm::handlerOf(a) == handler)
            found << a;
    return found;
}

TEST(BrowserAcquire, EachCommandAsksTheLibraryForTheAlbumOrItsCurrentImage) {
    BrowserWorld world;
    world.addAlbum(Harbour, "HARBOUR");
    world.addImage(Harbour, 3, 1);
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Harbour, "HARBOUR", 1);
    TShowForm* b = started.browser;
    ASSERT_NE(b, nullptr);

    QList<AcquireRequest> seen;
    int added = 0;
    const AcquireCaller previous = setAcquireCaller([&](const AcquireRequest& r) {
        seen << r;
        // The first file added stands in for what the library stores.
        if (r.newImages && r.source == Source::Files && added++ == 0)
            world.addImage(Harbour, 4, 2);
        return true;
    });
    struct Case {
        const char* handler;
        Source source;
        bool adding;
    } cases[] = {
        {"NewImageFromFileClick", Source::Files, true},
        {"Scanning1Click", Source::Scanner, true},
        {"Clipboard1Click", Source::Clipboard, true},
        {"UpdateImageClick", Source::Files, false},
        {"UpdateScannedImage1Click", Source::Scanner, false},
        {"UpdateClipboard2Click", Source::Clipboard, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        EXPECT_FALSE(PendingShowFormCommands().contains(c.handler));
        const QList<QAction*> items = itemsRunning(b, c.handler);
        ASSERT_FALSE(items.isEmpty());
        EXPECT_TRUE(items.first()->isEnabled());
        const int before = int(seen.size());
        items.first()->trigger();
        ASSERT_EQ(seen.size(), before + 1);
        const AcquireRequest& r = seen.last();
        EXPECT_EQ(r.source, c.source);
        EXPECT_EQ(r.albumId, Harbour);
        EXPECT_EQ(r.newImages, c.adding);
        EXPECT_EQ(r.pictureNumber, c.adding ? 0 : b->Table2->value("Picture Number").toInt());
        EXPECT_EQ(r.programDir, started.main->ProgramDir());
        EXPECT_EQ(r.workDir, started.main->WorkDir());
    }
    // The browser read the album again after the library stored an image.
    EXPECT_EQ(b->Table2->recordCount(), 2);
    setAcquireCaller(previous);
}

// After images are added to an empty album the tag box and the album's commands are offered
// at once, without another command reading the window again.
TEST(BrowserAcquire, AddingToAnEmptyAlbumOffersItsImageCommands) {
    BrowserWorld world;
    world.addAlbum(Harbour, "HARBOUR");
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, Harbour, "HARBOUR", 0);
    TShowForm* b = started.browser;
    ASSERT_NE(b, nullptr);
    const QStringList items{"TagAllImages1", "ToImagePool3", "PrintAlbum1", "EmptyAlbum1",
                            "ViewImage1",    "Tag3",         "Untag2"};
    EXPECT_FALSE(b->TaggedBox->isEnabled());
    for (const QString& name : items)
        EXPECT_FALSE(b->item(name)->isEnabled()) << name.toStdString();

    const AcquireCaller previous = setAcquireCaller([&](const AcquireRequest&) {
        world.addImage(Harbour, 1, 1);
        world.addImage(Harbour, 2, 2);
        return true;
    });
    b->item("NewImageFromFile1")->trigger();
    setAcquireCaller(previous);
    EXPECT_EQ(b->Table2->recordCount(), 2);
    EXPECT_TRUE(b->TaggedBox->isEnabled());
    for (const QString& name : items)
        EXPECT_TRUE(b->item(name)->isEnabled()) << name.toStdString();
}

} // namespace
