#include "maintain/exprtdir.h"
#include "maintain/maintwidgets.h"
#include "maintain/saberlin.h"
#include "support_albums.h"

#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <cstring>
#include <gtest/gtest.h>

using albumtest::Catalogue;

namespace {

class ExportDir : public ::testing::Test {
protected:
    ExportDir() {
        const QString d = cat.addDrive(QLatin1Char('D'), QStringLiteral("PICS"));
        QDir(d).mkpath(QStringLiteral("PICS/OUT"));
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, "D:\\PICS\\");
    }

    // Runs the export, choosing dir (a drive path) and the tick box, then pressing OK.
    bool chooseAndOk(const QString& dir, bool references) {
        albumtest::whenShown<TExportForm>([dir, references](TExportForm* form) {
            form->DirectoryListBox1->setDirectory(dir);
            form->CheckBox1->setChecked(references);
            form->OKBtnClick();
            if (form->isVisible())
                form->reject();
        });
        return GetExportDir(&pointer, &include);
    }

    Catalogue cat;
    qv::ui::ScriptedUi ui;
    char buffer[260];
    char* pointer = buffer;
    bool include = false;
};

TEST_F(ExportDir, OpensOnTheCallersDirectoryOrTheCurrentOne) {
    TExportForm fromBuffer(QStringLiteral("D:\\PICS\\"), 259);
    EXPECT_EQ(fromBuffer.Label2->text(), QStringLiteral("D:\\PICS"));
    EXPECT_EQ(fromBuffer.DriveComboBox1->drive().toUpper(), QLatin1Char('D'));
    EXPECT_TRUE(fromBuffer.CheckBox1->isChecked());

    qv::win::setCurrentDirectory(QStringLiteral("C:\\"));
    TExportForm empty(QString(), 259);
    EXPECT_EQ(empty.Label2->text(), QStringLiteral("C:\\"));
}

TEST_F(ExportDir, OkWritesTheDirectoryWithOneTrailingBackslash) {
    struct Case {
        const char* chosen;
        const char* written;
        bool references;
    };
    const Case cases[] = {{"D:\\", "D:\\", true},
                          {"D:\\PICS", "D:\\PICS\\", false},
                          {"D:\\PICS\\OUT\\", "D:\\PICS\\OUT\\", true}};
    for (const Case& c : cases) {
        include = !c.references;
        EXPECT_TRUE(chooseAndOk(QString::fromLatin1(c.chosen), c.references));
        EXPECT_STREQ(buffer, c.written);
        EXPECT_EQ(include, c.references);
    }
}

TEST_F(ExportDir, CancelLeavesBufferAndFlagAsTheCallerSetThem) {
    include = true;
    albumtest::whenShown<TExportForm>([](TExportForm* form) {
        form->DirectoryListBox1->setDirectory(QStringLiteral("D:\\PICS\\OUT"));
        form->CheckBox1->setChecked(false);
        form->reject();
    });
    EXPECT_FALSE(GetExportDir(&pointer, &include));
    EXPECT_STREQ(buffer, "D:\\PICS\\");
    EXPECT_TRUE(include);
    EXPECT_EQ(buffer[sizeof buffer - 1], '#');
}

TEST_F(ExportDir, ADirectoryTooLongForTheBufferIsRefusedNotCut) {
    // 259 characters with the backslash would need 260 bytes and the zero one more.
    QString deep = QStringLiteral("D:\\");
    const QString part = QString(50, QLatin1Char('X'));
    QString native = qv::win::driveRoot(QLatin1Char('D'));
    while (deep.size() < 262) {
        deep += part + QLatin1Char('\\');
        native += QLatin1Char('/') + part;
    }
    ASSERT_TRUE(QDir().mkpath(native));
    EXPECT_FALSE(chooseAndOk(deep, true));
    EXPECT_EQ(ui.texts().size(), 1);
    EXPECT_STREQ(buffer, "D:\\PICS\\");
}

} // namespace
