// The binding's handling of the kit's extensions, against a stand-in kit.
#include "core/modgear.h"

#include "platform/ui/scriptedui.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ModGearExtensions : public ::testing::Test {
protected:
    // Each test logs the fake kit's calls to calls.log in its own folder and points the binding at
    // the fake kit's library.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("FAKEGEAR_LOG", log().toLocal8Bit());
        SetImageGearLibraryPath(QStringLiteral(QVGEAR_FAKE_KIT));
    }
    void TearDown() override {
        UnloadImageGear();
        // The path and both variables are reset, so a failing extension set by one test never
        // reaches the next.
        SetImageGearLibraryPath(QString());
        qunsetenv("FAKEGEAR_FAIL");
        qunsetenv("FAKEGEAR_LOG");
    }
    QString log() const { return dir.filePath("calls.log"); }
    QStringList calls() const {
        QFile f(log());
        // No log means no call was made, which gives an empty list.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir dir;
    // The messages the binding shows are read from here by the tests.
    qv::ui::ScriptedUi ui;
};

} // namespace

TEST_F(ModGearExtensions, BothExtensionsLoadAndUnloadInOrder) {
    ASSERT_TRUE(LoadImageGear());
    EXPECT_TRUE(ui.messages().isEmpty());
    UnloadImageGear();
    // The extensions load FlashPix first, then LZW, and unload in that same order, not reversed.
    EXPECT_EQ(calls(), QStringList({"load igfpx32s.dll", "load iglzw32s.dll", "unload igfpx32s.dll",
                                    "unload iglzw32s.dll"}));
    EXPECT_FALSE(ImageGearLoaded());
}

TEST_F(ModGearExtensions, AMissingExtensionOnlyWarns) {
    struct {
        const char* failing;
        const char* warning;
    } cases[] = {
        {"igfpx32s.dll", "Cannot load FlashPix capabilities."},
        {"iglzw32s.dll", "Cannot load LZW capabilities."},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that the one-warning check sees only this load; the unload at
        // the end lets the next case load afresh.
        ui.clear();
        qputenv("FAKEGEAR_FAIL", c.failing);
        EXPECT_TRUE(LoadImageGear());
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0].text, c.warning);
        EXPECT_EQ(ui.messages()[0].kind, qv::ui::MsgKind::Warning);
        EXPECT_TRUE(ui.messages()[0].beep);
        EXPECT_TRUE(ImageGearLoaded());
        UnloadImageGear();
    }
}

TEST_F(ModGearExtensions, NamesTheKitLacksStayEmptyAndFailWhenCalled) {
    ASSERT_TRUE(LoadImageGear());
    EXPECT_NE(GetImageGearProc("IG_ext_load"), nullptr);
    // The fake kit exports only the extension entry points, so IG_load_file resolves to nothing,
    // and calling its wrapper returns 1 and leaves the handle at 0.
    EXPECT_EQ(GetImageGearProc("IG_load_file"), nullptr);
    EXPECT_EQ(ImageGearProcs[0], nullptr);
    HIGEAR image = 0;
    EXPECT_EQ(gear::IG_load_file("x.bmp", &image), 1);
    EXPECT_EQ(image, 0u);
}
