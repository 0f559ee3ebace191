// The settings store: sections and values as text, kept between handles.
#include "platform/win/settings.h"
#include "platform/win/winerror.h"
#include "support/drivesandbox.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qv::win;

// The sandbox puts the store below its own config directory, as the last check shows. A key not
// yet written yields the given fallback. Values come back exactly as written, including the
// leading blank in " 2.50" and the comma in the font name. A removed key reads as absent again.
TEST(Settings, RoundTripAndFallbacks) {
    qv::test::DriveSandbox box;
    EXPECT_FALSE(hasSetting("Main", "Top"));
    EXPECT_EQ(readSetting("Main", "Top", "fallback"), "fallback");
    writeSetting("Main", "Top", "120");
    writeSetting("Margins Portrait", "Top", " 2.50");
    writeSetting("AlbumFont", "Name", "Times New Roman, Bold");
    EXPECT_TRUE(hasSetting("Main", "Top"));
    EXPECT_EQ(readSetting("Main", "Top", "fallback"), "120");
    EXPECT_EQ(readSetting("Margins Portrait", "Top"), " 2.50");
    EXPECT_EQ(readSetting("AlbumFont", "Name"), "Times New Roman, Bold");
    EXPECT_EQ(readSetting("Thumb", "Top", "none"), "none");
    removeSetting("Main", "Top");
    EXPECT_FALSE(hasSetting("Main", "Top"));

    // The store is a file below the settings directory, named after the product.
    EXPECT_TRUE(QFile::exists(box.path("config/Quorvella/Quorvella.conf")));
}

// A plain file stands where the settings directory should be, so nothing can be created below it.
// The write must raise ErrSettings instead of passing silently, and the later read finds no value,
// so it falls back to "none".
TEST(Settings, AStoreThatCannotBeWrittenRaises) {
    qv::test::DriveSandbox box;
    qv::test::DriveSandbox::writeFile(box.path("plain-file"));
    qv::win::setSettingsDirectory(box.path("plain-file/below"));
    try {
        writeSetting("Main", "Top", "1");
        ADD_FAILURE() << "the write was reported as done";
    } catch (const qv::win::Error& e) {
        EXPECT_EQ(e.code(), qv::win::ErrSettings);
    }
    EXPECT_EQ(readSetting("Main", "Top", "none"), "none");
}
