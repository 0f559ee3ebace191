/*
 * Checks how the ImageGear kit is bound. A table of 112 entry names has a parallel ImageGearProcs
 * array that LoadImageGear fills and UnloadImageGear empties. The typed gear:: calls reach the kit
 * when it is bound and return a kit-style failure when it is not. Binding is global state shared
 * across tests, so TearDown unloads and restores the default library path. A load that cannot find
 * the library shows one error box through the scripted UI.
 */
#include "core/modgear.h"

#include "platform/ui/scriptedui.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns the position of a name in ImageGearProcNames, which is also its slot in ImageGearProcs,
// or -1 if the name is absent.
int indexOf(const char* name) {
    for (int i = 0; i < ImageGearProcCount; ++i)
        if (qstrcmp(ImageGearProcNames[i], name) == 0)
            return i;
    return -1;
}

class ModGearTest : public ::testing::Test {
protected:
    // Unloading and clearing the path keep one test's binding or failing path from reaching the
    // next test.
    void TearDown() override {
        UnloadImageGear();
        SetImageGearLibraryPath(QString());
    }
    qv::ui::ScriptedUi ui;
};

} // namespace

TEST_F(ModGearTest, NamesAreTheHundredAndTwelveInBindingOrder) {
    EXPECT_STREQ(ImageGearProcNames[0], "IG_load_file");
    EXPECT_STREQ(ImageGearProcNames[2], "IG_load_FD");
    EXPECT_STREQ(ImageGearProcNames[53], "IG_info_get");
    EXPECT_STREQ(ImageGearProcNames[110], "IG_ext_load");
    EXPECT_STREQ(ImageGearProcNames[111], "IG_ext_unload");
    QSet<QString> unique;
    for (const char* name : ImageGearProcNames) {
        EXPECT_LE(qstrlen(name), 63u);
        unique.insert(QString::fromLatin1(name));
    }
    // Duplicates would collapse in the set, so a size equal to ImageGearProcCount proves that
    // every name is distinct.
    EXPECT_EQ(unique.size(), ImageGearProcCount);
}

TEST_F(ModGearTest, LoadBindsTheKitWithoutMessages) {
    ASSERT_TRUE(LoadImageGear());
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_TRUE(ImageGearLoaded());
    EXPECT_EQ(ImageGearProcs[indexOf("IG_load_file")], GetImageGearProc("IG_load_file"));
    EXPECT_NE(ImageGearProcs[indexOf("IG_save_file")], nullptr);
    EXPECT_NE(ImageGearProcs[indexOf("IG_clipboard_paste")], nullptr);
    // Names the kit does not export stay empty; that is no error.
    EXPECT_EQ(ImageGearProcs[indexOf("IG_DIB_column_get")], nullptr);
    EXPECT_EQ(GetImageGearProc("IG_no_such_entry"), nullptr);
    // The typed pointers reach the kit.
    EXPECT_EQ(reinterpret_cast<void*>(gear::IG_error_get), GetImageGearProc("IG_error_get"));
    EXPECT_EQ(gear::IG_error_clear(), 0);
    EXPECT_EQ(gear::IG_error_check(), 0);
}

TEST_F(ModGearTest, MissingLibraryShowsOneErrorAndFails) {
    QTemporaryDir dir;
    // A file name inside an empty temporary directory, so the library cannot be found there.
    SetImageGearLibraryPath(dir.filePath("libqvgear.so"));
    EXPECT_FALSE(LoadImageGear());
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].text, "Cannot load the ImageGear library.");
    EXPECT_EQ(ui.messages()[0].kind, qv::ui::MsgKind::Error);
    EXPECT_TRUE(ui.messages()[0].beep);
    EXPECT_FALSE(ImageGearLoaded());
    EXPECT_EQ(ImageGearProcs[0], nullptr);
    // Every kit call then fails as a kit call does.
    HIGEAR image = 0;
    EXPECT_NE(gear::IG_load_file("/nonexistent.bmp", &image), 0);
    EXPECT_EQ(gear::IG_image_is_valid(1), 0);
    // Unloading what never loaded shows nothing, so the box count stays at one.
    UnloadImageGear(); // nothing to do
    EXPECT_EQ(ui.messages().size(), 1);
}

TEST_F(ModGearTest, ALoadAfterAFailedOneBindsAfresh) {
    QTemporaryDir dir;
    SetImageGearLibraryPath(dir.filePath("libqvgear.so"));
    EXPECT_FALSE(LoadImageGear());
    // An empty path restores the default library, so this load succeeds.
    SetImageGearLibraryPath(QString());
    ASSERT_TRUE(LoadImageGear());
    EXPECT_NE(ImageGearProcs[0], nullptr);
    ASSERT_TRUE(LoadImageGear()); // unpaired: binds again
    EXPECT_EQ(ImageGearProcs[0], GetImageGearProc("IG_load_file"));
    // The only box shown is the one from the failed load.
    EXPECT_EQ(ui.messages().size(), 1);
}

TEST_F(ModGearTest, RepeatedLoadAndUnloadLeaveTheKitUnloaded) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(LoadImageGear());
        HIGEAR image = 0;
        EXPECT_NE(gear::IG_load_file("/nonexistent/file.bmp", &image), 0);
        // The failed load_file leaves a kit error pending, and clearing it keeps the next round's
        // check from seeing this round's error.
        EXPECT_GT(gear::IG_error_check(), 0);
        gear::IG_error_clear();
        UnloadImageGear();
        EXPECT_FALSE(ImageGearLoaded());
        EXPECT_EQ(GetImageGearProc("IG_load_file"), nullptr);
        // After unloading, every slot is null again, not only the slots for names the kit lacks.
        for (void* p : ImageGearProcs)
            EXPECT_EQ(p, nullptr);
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}
