// The common dialogs: scripted answers, and the real dialogs driven on the offscreen screen.
#include "platform/ui/dialogs.h"
#include "platform/ui/scriptedui.h"
#include "support/uiprint.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv::ui;

namespace {

TEST(FileFilters, ReadFromPipeSeparatedText) {
    EXPECT_EQ(parseFileFilters("All files (*.*)|*.*|Bitmap (*.bmp)|*.bmp;*.dib"),
              (QList<FileFilter>{{"All files (*.*)", "*.*"}, {"Bitmap (*.bmp)", "*.bmp;*.dib"}}));
    EXPECT_TRUE(parseFileFilters("").isEmpty());
    EXPECT_EQ(parseFileFilters("Odd|*.x|Dangling"), (QList<FileFilter>{{"Odd", "*.x"}}));
}

TEST(ScriptedUi, AnswersDialogsAndCancelsWhenTheScriptIsEmpty) {
    ScriptedUi ui;
    ui.fileAnswer({true, {"D:\\PHOTOS\\A.JPG", "D:\\PHOTOS\\B.JPG"}, 3});
    ui.directoryAnswer({true, "E:\\EXPORT\\"});
    QFont font("Liberation Serif", 14);
    ui.fontAnswer({true, {font, Qt::red}});
    ui.printerAnswer(true);

    FileDialogRequest open;
    open.mode = FileDialogMode::OpenMultiple;
    open.filters = parseFileFilters("All files (*.*)|*.*|JPEG (*.jpg)|*.jpg");
    open.filterIndex = 2;
    const FileDialogResult files = fileDialog(open);
    EXPECT_TRUE(files.accepted);
    EXPECT_EQ(files.files, (QStringList{"D:\\PHOTOS\\A.JPG", "D:\\PHOTOS\\B.JPG"}));
    EXPECT_EQ(files.filterIndex, 3);
    ASSERT_EQ(ui.fileRequests().size(), 1);
    EXPECT_EQ(ui.fileRequests()[0].filters.size(), 2);
    EXPECT_EQ(ui.fileRequests()[0].filterIndex, 2);

    const DirectoryDialogResult dir = directoryDialog({"Choose", "C:\\"});
    EXPECT_TRUE(dir.accepted);
    EXPECT_EQ(dir.directory, "E:\\EXPORT\\");
    EXPECT_EQ(ui.directoryRequests()[0].initialDir, "C:\\");

    FontDialogRequest fontRequest;
    fontRequest.minSize = 4;
    fontRequest.maxSize = 24;
    const FontDialogResult chosen = fontDialog(fontRequest);
    EXPECT_TRUE(chosen.accepted);
    EXPECT_EQ(chosen.choice.font.pointSize(), 14);
    EXPECT_EQ(chosen.choice.colour, QColor(Qt::red));
    EXPECT_EQ(ui.fontRequests()[0].maxSize, 24);
    EXPECT_TRUE(printerSetupDialog(nullptr));

    // Nothing more scripted: every dialog is cancelled.
    open.filterIndex = 2;
    EXPECT_FALSE(fileDialog(open).accepted);
    EXPECT_EQ(fileDialog(open).filterIndex, 2);
    EXPECT_FALSE(directoryDialog({}).accepted);
    FontDialogRequest keep;
    keep.initial.font = font;
    const FontDialogResult cancelled = fontDialog(keep);
    EXPECT_FALSE(cancelled.accepted);
    EXPECT_EQ(cancelled.choice.font, font);
    EXPECT_FALSE(printerSetupDialog(nullptr));
    EXPECT_EQ(ui.printerRequests(), 2);
    EXPECT_TRUE(ui.messages().isEmpty());
}

// The real save dialog opens in the translated directory on the requested filter and hands
// back a drive path and the chosen filter's number.
TEST(FileDialogOnScreen, TranslatesPathsAndKeepsTheFilterNumber) {
    QTemporaryDir host;
    // The file dialog keeps its own state in the user's settings: keep it out of the home.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, host.path() + "/config");
    setDialogPathMapping(
        [&](const QString& drive) {
            return host.path() + "/" + QString(drive).remove("X:\\").replace('\\', '/');
        },
        [&](const QString& native) {
            return "X:\\" + QString(native).remove(host.path() + "/").replace('/', '\\');
        });
    QDir(host.path()).mkpath("EXPORT");
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.title = "Save Image As...";
    request.initialDir = "X:\\EXPORT";
    request.filters = parseFileFilters("Bitmap (*.bmp)|*.bmp|JPEG|*.jpg;*.jpeg|TIFF|*.tif");
    request.filterIndex = 2;
    QString directory, filter, title;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        directory = dialog->directory().path();
        filter = dialog->selectedNameFilter();
        title = dialog->windowTitle();
        dialog->selectNameFilter(dialog->nameFilters().at(2));
        dialog->selectFile("IMG00042");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const FileDialogResult result = fileDialog(request);
    setDialogPathMapping({}, {});
    EXPECT_EQ(directory, host.path() + "/EXPORT");
    EXPECT_EQ(filter, "JPEG (*.jpg *.jpeg)");
    EXPECT_EQ(title, "Save Image As...");
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.files, QStringList{"X:\\EXPORT\\IMG00042"});
    EXPECT_EQ(result.filterIndex, 3);
}

TEST(FontDialogOnScreen, OffersTheSizeRangeAndApplies) {
    FontDialogRequest request;
    request.initial.font = QFont("Liberation Sans", 30);
    request.initial.colour = Qt::blue;
    request.minSize = 4;
    request.maxSize = 24;
    QList<FontChoice> applied;
    request.apply = [&](const FontChoice& c) { applied.append(c); };
    QStringList sizes;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
            if (combo->itemText(0) == "4") {
                for (int i = 0; i < combo->count(); ++i)
                    sizes << combo->itemText(i);
                combo->setCurrentIndex(combo->findText("12"));
            }
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        buttons->button(QDialogButtonBox::Apply)->click();
        buttons->button(QDialogButtonBox::Ok)->click();
    });
    const FontDialogResult result = fontDialog(request);
    ASSERT_EQ(sizes.size(), 21);
    EXPECT_EQ(sizes.last(), "24");
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.choice.font.pointSize(), 12);
    EXPECT_EQ(result.choice.colour, QColor(Qt::blue));
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0].font.pointSize(), 12);
}

} // namespace
