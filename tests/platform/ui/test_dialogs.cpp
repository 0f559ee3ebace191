// The common dialogs: scripted answers, and the real dialogs driven on the offscreen screen.
#include "platform/ui/dialogs.h"
#include "platform/ui/scriptedui.h"
#include "support/uiprint.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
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
        {[&](const QString& drive) {
             return host.path() + "/" + QString(drive).remove("X:\\").replace('\\', '/');
         },
         [&](const QString& native) {
             return "X:\\" + QString(native).remove(host.path() + "/").replace('/', '\\');
         },
         {}});
    QDir(host.path()).mkpath("EXPORT");
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.title = "Save Image As...";
    request.initialDir = "X:\\EXPORT";
    request.filters =
        parseFileFilters("Bitmap (*.bmp)|*.bmp|JPEG|*.jpg;*.jpeg|TIFF|*.tif|All files (*.*)|*.*");
    request.filterIndex = 2;
    QString directory, filter, title;
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
            for (int i = 0; i < types->count(); ++i)
                shown << types->itemText(i);
        directory = dialog->directory().path();
        filter = dialog->selectedNameFilter();
        title = dialog->windowTitle();
        dialog->selectNameFilter(dialog->nameFilters().at(2));
        dialog->selectFile("IMG00042");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const FileDialogResult result = fileDialog(request);
    setDialogPathMapping({});
    EXPECT_EQ(directory, host.path() + "/EXPORT");
    EXPECT_EQ(filter, "JPEG (*.jpg *.jpeg)");
    // Each filter reads as its text, its patterns not added a second time.
    EXPECT_EQ(shown, (QStringList{"Bitmap (*.bmp)", "JPEG (*.jpg *.jpeg)", "TIFF (*.tif)",
                                  "All files (*.*)"}));
    EXPECT_EQ(title, "Save Image As...");
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.files, QStringList{"X:\\EXPORT\\IMG00042"});
    EXPECT_EQ(result.filterIndex, 3);
}

// The text a view's delegate gives an item to draw.
struct DelegateText : QStyledItemDelegate {
    static void init(QStyledItemDelegate* delegate, QStyleOptionViewItem* option,
                     const QModelIndex& index) {
        ASSERT_NE(delegate, nullptr);
        (delegate->*(&DelegateText::initStyleOption))(option, index);
    }
};

// Drive X: is the directory "x" of a temporary host directory; "outside" lies on no drive.
struct DriveXDialogs : ::testing::Test {
    QTemporaryDir host;
    QString root;
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, host.path() + "/config");
        root = host.path() + "/x";
        for (const char* dir : {"x/PICS", "x/EXPORT", "outside"})
            QDir(host.path()).mkpath(dir);
        for (const char* file : {"x/PICS/A.JPG", "x/PICS/B.JPG", "outside/C.JPG"}) {
            QFile f(host.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        setDialogPathMapping({[this](const QString& drive) {
                                  if (!drive.startsWith("X:\\", Qt::CaseInsensitive))
                                      return QString();
                                  return root + "/" + drive.mid(3).replace('\\', '/');
                              },
                              [this](const QString& native) {
                                  if (native != root && !native.startsWith(root + "/"))
                                      return QString();
                                  return "X:\\" + native.mid(root.size() + 1).replace('/', '\\');
                              },
                              [] { return QStringList{"X:\\"}; }});
    }
    void TearDown() override { setDialogPathMapping({}); }

    // Runs the dialog, handing the file dialog that opens to act.
    template <typename Run> auto withDialog(const std::function<void(QFileDialog*)>& act, Run run) {
        QTimer::singleShot(0, [act] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog->reject();
            }
        });
        return run();
    }
    // Types into the name box as a user does, the box holding the focus of the active dialog
    // (the dialog keeps its view's selection in step with the box only then), and presses Enter.
    static void typeAndAccept(QFileDialog* dialog, const QString& text) {
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, text);
        QTest::keyClick(name, Qt::Key_Return);
    }
};

TEST_F(DriveXDialogs, SpeakDrivePathsBothWaysAndRememberTheFolder) {
    ScriptedUi ui(ScriptedUi::Dialogs::OnScreen);
    FileDialogRequest open;
    open.mode = FileDialogMode::OpenMultiple;
    open.initialDir = "X:\\PICS\\";
    QString lookIn, shownDir;
    QStringList places;
    const FileDialogResult picked = withDialog(
        [&](QFileDialog* dialog) {
            lookIn = dialog->findChild<QComboBox*>("lookInCombo")->toolTip();
            // The dialog keeps the names typed over a selection left in its list view.
            EXPECT_NE(dialog->findChild<QAbstractItemView*>("listView"), nullptr);
            shownDir = dialog->directory().absolutePath();
            for (const QUrl& url : dialog->sidebarUrls())
                places << url.toLocalFile();
            typeAndAccept(dialog, "\"A.JPG\" \"B.JPG\"");
        },
        [&] { return fileDialog(open); });
    EXPECT_EQ(shownDir, root + "/PICS");
    EXPECT_EQ(lookIn, "X:\\PICS");
    EXPECT_EQ(places, QStringList{root});
    EXPECT_TRUE(picked.accepted);
    EXPECT_EQ(picked.files, (QStringList{"X:\\PICS\\A.JPG", "X:\\PICS\\B.JPG"}));
    EXPECT_EQ(lastDialogFolder(), "X:\\PICS\\");

    // Asked for no folder, the next dialog opens where the last one was left; a drive path typed
    // into the name box names the file it stands for.
    FileDialogRequest single;
    const FileDialogResult typed = withDialog(
        [&](QFileDialog* dialog) {
            shownDir = dialog->directory().absolutePath();
            typeAndAccept(dialog, "X:\\PICS\\B.JPG");
        },
        [&] { return fileDialog(single); });
    EXPECT_EQ(shownDir, root + "/PICS");
    EXPECT_EQ(typed.files, QStringList{"X:\\PICS\\B.JPG"});

    // A folder typed as a drive path is opened and the box emptied; a name typed then is
    // taken in that folder.
    FileDialogRequest save;
    save.mode = FileDialogMode::Save;
    save.initialDir = "X:\\EXPORT";
    QString boxAfterFolder;
    const FileDialogResult saved = withDialog(
        [&](QFileDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            typeAndAccept(dialog, "X:\\PICS");
            shownDir = dialog->directory().absolutePath();
            lookIn = dialog->findChild<QComboBox*>("lookInCombo")->toolTip();
            boxAfterFolder = name->text();
            typeAndAccept(dialog, "NEW.JPG");
        },
        [&] { return fileDialog(save); });
    EXPECT_EQ(shownDir, root + "/PICS");
    EXPECT_EQ(lookIn, "X:\\PICS");
    EXPECT_EQ(boxAfterFolder, "");
    EXPECT_EQ(saved.files, QStringList{"X:\\PICS\\NEW.JPG"});

    // Several drive paths in quotes, typed in a folder of another drive's files.
    FileDialogRequest elsewhere;
    elsewhere.mode = FileDialogMode::OpenMultiple;
    elsewhere.initialDir = "X:\\EXPORT";
    const FileDialogResult several = withDialog(
        [&](QFileDialog* dialog) {
            typeAndAccept(dialog, "\"X:\\PICS\\A.JPG\" \"X:\\PICS\\B.JPG\"");
        },
        [&] { return fileDialog(elsewhere); });
    EXPECT_EQ(several.files, (QStringList{"X:\\PICS\\A.JPG", "X:\\PICS\\B.JPG"}));

    const DirectoryDialogResult folder =
        withDialog([&](QFileDialog* dialog) { typeAndAccept(dialog, "X:\\EXPORT"); },
                   [&] {
                       return directoryDialog({"Choose", "X:\\PICS"});
                   });
    EXPECT_TRUE(folder.accepted);
    EXPECT_EQ(folder.directory, "X:\\EXPORT");
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

// The places beside the folders are the drives, named by their drive paths; a save dialog given a
// file's drive path opens in its folder with the file's whole name in the name box, and keeps the
// name's extension when the user picks the filter for every file.
TEST_F(DriveXDialogs, NamePlacesByTheirDrivesAndOfferTheWholeFileName) {
    ScriptedUi ui(ScriptedUi::Dialogs::OnScreen);
    FileDialogRequest save;
    save.mode = FileDialogMode::Save;
    save.title = "Save Reference File As...";
    save.fileName = "X:\\PICS\\A.JPG";
    save.filters = parseFileFilters("All files|*.*|Bitmap|*.bmp");
    QString place, placeHint, shownDir, offered, afterAll;
    const FileDialogResult saved = withDialog(
        [&](QFileDialog* dialog) {
            auto* sidebar = dialog->findChild<QAbstractItemView*>("sidebar");
            ASSERT_NE(sidebar, nullptr);
            ASSERT_GE(sidebar->model()->rowCount(), 1);
            const QModelIndex first = sidebar->model()->index(0, 0);
            // What the user reads on the place: the text its view draws, and its hint.
            QStyleOptionViewItem option;
            option.initFrom(sidebar);
            DelegateText::init(qobject_cast<QStyledItemDelegate*>(sidebar->itemDelegate()), &option,
                               first);
            place = option.text;
            const QPoint centre = sidebar->visualRect(first).center();
            QHelpEvent help(QEvent::ToolTip, centre, sidebar->viewport()->mapToGlobal(centre));
            QCoreApplication::sendEvent(sidebar->viewport(), &help);
            placeHint = QToolTip::text();
            QToolTip::hideText();
            shownDir = dialog->directory().absolutePath();
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            offered = name->text();
            // The user picks the other filter and then the one for every file again.
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            types->setFocus();
            QTest::keyClick(types, Qt::Key_Down);
            QTest::keyClick(types, Qt::Key_Up);
            afterAll = name->text();
            typeAndAccept(dialog, "COPY.JPG");
        },
        [&] { return fileDialog(save); });
    EXPECT_EQ(place, "X:\\");
    EXPECT_EQ(placeHint, "X:\\");
    EXPECT_EQ(shownDir, root + "/PICS");
    EXPECT_EQ(offered, "A.JPG");
    // The bitmap filter gave the name its extension; the filter for every file has none to give.
    EXPECT_EQ(afterAll, "A.bmp");
    EXPECT_EQ(saved.files, QStringList{"X:\\PICS\\COPY.JPG"});
}

// A file on no drive cannot be named in the catalogue: the dialog says so and stays open.
TEST_F(DriveXDialogs, RefuseAFileOnNoDrive) {
    ScriptedUi ui(ScriptedUi::Dialogs::OnScreen);
    FileDialogRequest open;
    open.initialDir = "X:\\PICS";
    bool stayedOpen = false;
    const FileDialogResult result = withDialog(
        [&](QFileDialog* dialog) {
            typeAndAccept(dialog, host.filePath("outside/C.JPG"));
            stayedOpen = dialog->isVisible();
            dialog->reject();
        },
        [&] { return fileDialog(open); });
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(result.accepted);
    EXPECT_EQ(ui.texts(), QStringList{host.filePath("outside/C.JPG") + " is on no drive."});
}

// Asked for no folder that exists, a dialog opens at the last folder used, else at drive C
// (the user's home drive), never at the process's working directory.
TEST(DirectoryDialogOnScreen, OpensAtTheFolderAskedForElseTheLastElseDriveC) {
    QTemporaryDir host;
    const QString c = host.path() + "/c";
    for (const char* dir : {"c/PICS", "c/EXPORT", "work"})
        QDir(host.path()).mkpath(dir);
    setDialogPathMapping({[&](const QString& drive) {
                              if (!drive.startsWith("C:\\", Qt::CaseInsensitive))
                                  return QString();
                              return QDir::cleanPath(c + "/" + drive.mid(3).replace('\\', '/'));
                          },
                          [&](const QString& native) {
                              if (native != c && !native.startsWith(c + "/"))
                                  return QString();
                              return "C:\\" + native.mid(c.size() + 1).replace('/', '\\');
                          },
                          [] { return QStringList{"C:\\"}; }});
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(host.path() + "/work");
    ScriptedUi ui(ScriptedUi::Dialogs::OnScreen);
    const struct {
        const char* asked;
        const char* last;
        QString opens;
    } cases[] = {
        {"C:\\EXPORT", "C:\\PICS\\", c + "/EXPORT"},
        {"", "C:\\PICS\\", c + "/PICS"},
        {"C:\\GONE", "C:\\GONE\\TOO\\", c},
        {"", "", c},
    };
    for (const auto& k : cases) {
        setLastDialogFolder(QString::fromLatin1(k.last));
        QString shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = dialog->directory().absolutePath();
            dialog->reject();
        });
        EXPECT_FALSE(directoryDialog({"Choose", QString::fromLatin1(k.asked)}).accepted);
        EXPECT_EQ(shown, k.opens) << k.asked << " " << k.last;
    }
    QDir::setCurrent(cwd);
    setLastDialogFolder({});
    setDialogPathMapping({});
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
