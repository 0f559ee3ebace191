#include "maintain/exprtdir.h"
#include "maintain/maintwidgets.h"
#include "maintain/saberlin.h"
#include "support_albums.h"

#include "core/tools.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTest>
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
        // The folder a dialog last left from is the process's: each case starts without one,
        // as the process did.
        qv::ui::setLastDialogFolder(QString());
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

// Without a directory of the caller's the dialog opens at the folder a dialog last left from,
// else at drive C, never at the process's working directory (the root drive when started
// from /).
TEST_F(ExportDir, WithoutTheCallersDirectoryOpensAtTheLastFolderNotTheWorkingOne) {
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(qv::win::toNativePath(QStringLiteral("D:\\PICS\\OUT"))));
    TExportForm form(QString(), 259);
    QDir::setCurrent(cwd);
    const QString last = qv::ui::lastDialogFolder();
    EXPECT_EQ(AddBackslash(form.Label2->text()), last.isEmpty() ? QStringLiteral("C:\\") : last);
}

// A folder that is also the root of another drive is entered under the drive the list shows:
// the list goes on into it and does not jump to that drive's letter with its own path.
TEST_F(ExportDir, DoubleClickEntersTheFolderOnTheDriveShown) {
    qv::win::setDriveRoot(QLatin1Char('E'), qv::win::toNativePath(QStringLiteral("D:\\PICS\\OUT")));
    QDir(qv::win::toNativePath(QStringLiteral("D:\\PICS\\OUT"))).mkpath(QStringLiteral("JUNE"));
    TExportForm form(QStringLiteral("D:\\PICS\\"), 259);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto doubleClick = [&](const QString& name) {
        const QList<QListWidgetItem*> items =
            form.DirectoryListBox1->findItems(name, Qt::MatchEndsWith);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        const QRect cell = form.DirectoryListBox1->visualItemRect(items.first());
        QWidget* area = form.DirectoryListBox1->viewport();
        QTest::mouseClick(area, Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(area, Qt::LeftButton, {}, cell.center());
        QCoreApplication::processEvents();
    };
    doubleClick(QStringLiteral("OUT"));
    EXPECT_EQ(form.Label2->text(), QStringLiteral("D:\\PICS\\OUT"));
    EXPECT_EQ(form.DriveComboBox1->drive().toUpper(), QLatin1Char('D'));
    doubleClick(QStringLiteral("JUNE"));
    EXPECT_EQ(form.Label2->text(), QStringLiteral("D:\\PICS\\OUT\\JUNE"));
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
        // The folder chosen is the last folder used: the next dialog asked for none opens there.
        EXPECT_EQ(qv::ui::lastDialogFolder(), QString::fromLatin1(c.written));
        TExportForm next(QString(), 259);
        EXPECT_EQ(AddBackslash(next.Label2->text()), QString::fromLatin1(c.written));
    }
}

TEST_F(ExportDir, CancelLeavesBufferAndFlagAsTheCallerSetThem) {
    include = true;
    qv::ui::setLastDialogFolder(QStringLiteral("D:\\PICS\\"));
    albumtest::whenShown<TExportForm>([](TExportForm* form) {
        form->DirectoryListBox1->setDirectory(QStringLiteral("D:\\PICS\\OUT"));
        form->CheckBox1->setChecked(false);
        form->reject();
    });
    EXPECT_FALSE(GetExportDir(&pointer, &include));
    EXPECT_STREQ(buffer, "D:\\PICS\\");
    EXPECT_TRUE(include);
    EXPECT_EQ(buffer[sizeof buffer - 1], '#');
    EXPECT_EQ(qv::ui::lastDialogFolder(), QStringLiteral("D:\\PICS\\"));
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
    EXPECT_NE(qv::ui::lastDialogFolder(), deep);
}

} // namespace
