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
#include <QLabel>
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
#include <sys/stat.h>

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
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, host.path() + "/config");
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

// Saving over a file that is there asks first, in the desktop's words and with the file's drive
// path; after No the dialog stays and its name box shows what was typed, never the host path it
// stands for. A drive path typed in a folder of another drive is taken by a click on the
// dialog's button as by Enter.
TEST_F(DriveXDialogs, SaveAsksBeforeReplacingAndTheBoxKeepsTheDrivePathTyped) {
    ScriptedUi ui(ScriptedUi::Dialogs::OnScreen);
    FileDialogRequest save;
    save.mode = FileDialogMode::Save;
    save.initialDir = "X:\\EXPORT";
    save.overwritePrompt = true;
    QString boxAfterNo;
    bool openAfterNo = false;
    const FileDialogResult replaced = withDialog(
        [&](QFileDialog* dialog) {
            ui.answer(MsgResult::No);
            typeAndAccept(dialog, "X:\\PICS\\A.JPG");
            openAfterNo = dialog->isVisible();
            boxAfterNo = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            ui.answer(MsgResult::Yes);
            typeAndAccept(dialog, "X:\\PICS\\A.JPG");
        },
        [&] { return fileDialog(save); });
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(boxAfterNo, "X:\\PICS\\A.JPG");
    const QString question = "X:\\PICS\\A.JPG already exists.\r\nDo you want to replace it?";
    ASSERT_EQ(ui.messages().size(), 2);
    for (const MessageRequest& asked : ui.messages()) {
        EXPECT_EQ(asked.text, question);
        EXPECT_EQ(asked.kind, MsgKind::Warning);
        EXPECT_EQ(asked.buttons, YesNo);
    }
    EXPECT_EQ(replaced.files, QStringList{"X:\\PICS\\A.JPG"});

    // Clicked rather than entered: Save, and Open, take a drive path typed elsewhere.
    struct Case {
        FileDialogMode mode;
        const char* typed;
    } clicked[] = {{FileDialogMode::Save, "X:\\PICS\\NEW.JPG"},
                   {FileDialogMode::Open, "X:\\PICS\\B.JPG"}};
    for (const Case& c : clicked) {
        SCOPED_TRACE(c.typed);
        FileDialogRequest request;
        request.mode = c.mode;
        request.initialDir = "X:\\EXPORT";
        const FileDialogResult result = withDialog(
            [&](QFileDialog* dialog) {
                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                dialog->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                name->setFocus();
                QTest::keyClicks(name, c.typed);
                auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
                QAbstractButton* accept = buttons->buttons().first();
                for (QAbstractButton* b : buttons->buttons())
                    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                        accept = b;
                EXPECT_TRUE(accept->isEnabled());
                QTest::mouseClick(accept, Qt::LeftButton);
            },
            [&] { return fileDialog(request); });
        EXPECT_EQ(result.files, QStringList{c.typed});
    }
    EXPECT_EQ(ui.messages().size(), 2) << ui.texts().join(" | ").toStdString();
}

// Drive C: is the folder "c" of a temporary host folder, holding a photograph and a pipe in
// C:\PICS\ and a link C:\KERNEL to /proc; drive Z: is the host's root, where the kernel's trees
// (/proc, /sys, /dev) lie.
struct KernelTrees : ::testing::Test {
    QTemporaryDir host;
    QString c;
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, host.path() + "/config");
        c = host.path() + "/c";
        QDir(host.path()).mkpath("c/PICS");
        QFile photo(c + "/PICS/A.JPG");
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        ASSERT_EQ(::mkfifo(QFile::encodeName(c + "/PICS/PIPE.JPG").constData(), 0600), 0);
        ASSERT_TRUE(QFile::link("/proc", c + "/KERNEL"));
        setDialogPathMapping({[this](const QString& drive) {
                                  const QString rest = drive.mid(3).replace('\\', '/');
                                  if (drive.startsWith("C:\\", Qt::CaseInsensitive))
                                      return QDir::cleanPath(c + "/" + rest);
                                  if (drive.startsWith("Z:\\", Qt::CaseInsensitive))
                                      return QDir::cleanPath("/" + rest);
                                  return QString();
                              },
                              [this](const QString& native) {
                                  if (native == c || native.startsWith(c + "/"))
                                      return "C:\\" + native.mid(c.size() + 1).replace('/', '\\');
                                  return "Z:\\" + native.mid(1).replace('/', '\\');
                              },
                              [] {
                                  return QStringList{"C:\\", "Z:\\"};
                              }});
    }
    void TearDown() override {
        setDialogPathMapping({});
        setLastDialogFolder({});
    }

    // Qt's own memory of its file dialogs, as an earlier run of a Qt program may have left it.
    static void qtRemembers(const QString& last, const QStringList& history) {
        QSettings settings(QSettings::UserScope, "QtProject");
        settings.beginGroup("FileDialog");
        settings.setValue("lastVisited", QUrl::fromLocalFile(last).toString());
        QStringList urls;
        for (const QString& folder : history)
            urls << QUrl::fromLocalFile(folder).toString();
        settings.setValue("history", urls);
        settings.setValue("shortcuts", urls);
    }

    // The names the dialog's list shows once its folder is read.
    static QStringList listed(QFileDialog* dialog, const QString& expected) {
        auto* view = dialog->findChild<QAbstractItemView*>("listView");
        QStringList names;
        QTest::qWaitFor(
            [&] {
                names.clear();
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row)
                    names << view->model()->index(row, 0, root).data().toString();
                return names.contains(expected);
            },
            10000);
        return names;
    }
};

// A folder Qt or the program remembers that is gone or leads into the kernel's trees is never
// opened: the dialog opens in the program's start folder (drive C). The program forgets a folder
// of the kernel's; one that is gone it only passes over, as it may come back with its medium.
// (A dialog that opened /proc would stop the program reading /proc/kmsg.)
TEST_F(KernelTrees, ADialogNeverOpensInAFolderThatIsGoneOrTheKernels) {
    ScriptedUi ui(ScriptedUi::Dialogs::OnScreen);
    const struct {
        const char* name;
        QString qtLast;
        const char* programLast;
        const char* asked;
        QString opens;
        const char* rememberedAfter;
    } cases[] = {
        // First: Qt's memory is read only by the first dialog of a run.
        {"Qt remembers /proc", "/proc", "", "", c, ""},
        {"Qt remembers a folder that is gone", host.path() + "/gone", "", "", c, ""},
        {"the program remembers Z:\\proc\\", c, "Z:\\proc\\", "", c, ""},
        {"the program remembers a link to /proc", c, "C:\\KERNEL\\", "", c, ""},
        {"the program remembers a folder that is gone", c, "C:\\GONE\\", "", c, "C:\\GONE\\"},
        {"asked for Z:\\sys\\", c, "C:\\PICS\\", "Z:\\sys\\", c + "/PICS", "C:\\PICS\\"},
        {"asked for Z:\\dev\\", c, "", "Z:\\dev\\", c, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        qtRemembers(k.qtLast, {"/proc", "/sys/kernel", c + "/PICS"});
        setLastDialogFolder(QString::fromLatin1(k.programLast));
        QString shown;
        QStringList history, places;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = dialog->directory().absolutePath();
            history = dialog->history();
            for (const QUrl& url : dialog->sidebarUrls())
                places << url.toLocalFile();
            dialog->reject();
        });
        FileDialogRequest open;
        open.initialDir = QString::fromLatin1(k.asked);
        EXPECT_FALSE(fileDialog(open).accepted);
        EXPECT_EQ(shown, k.opens);
        for (const QString& folder : history + places)
            for (const char* kernel : {"/proc", "/sys", "/dev"})
                EXPECT_FALSE(folder.startsWith(kernel)) << folder.toStdString();
        EXPECT_EQ(lastDialogFolder(), QString::fromLatin1(k.rememberedAfter));
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

// The lists never show the kernel's trees, a link into them, or a pipe; a path typed into the
// name box that leads there is refused in drive terms, the dialog stays where it was with the
// text typed, and saving into a pipe is refused as well.
TEST_F(KernelTrees, NothingThatBlocksIsListedOpenedOrSavedInto) {
    ScriptedUi ui(ScriptedUi::Dialogs::OnScreen);
    QStringList atRoot, atC, inPics;
    auto look = [&](const char* folder, const char* expected, QStringList* names) {
        QTimer::singleShot(0, [&, expected, names] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            *names = listed(dialog, expected);
            dialog->reject();
        });
        FileDialogRequest open;
        open.initialDir = folder;
        fileDialog(open);
    };
    look("Z:\\", "usr", &atRoot);
    look("C:\\", "PICS", &atC);
    look("C:\\PICS\\", "A.JPG", &inPics);
    EXPECT_TRUE(atRoot.contains("usr")) << atRoot.join(' ').toStdString();
    for (const char* kernel : {"proc", "sys", "dev"})
        EXPECT_FALSE(atRoot.contains(kernel)) << kernel;
    EXPECT_EQ(atC, QStringList{"PICS"});
    EXPECT_EQ(inPics, QStringList{"A.JPG"});

    const struct {
        FileDialogMode mode;
        const char* typed;
        const char* refusal;
    } typed[] = {
        {FileDialogMode::Open, "Z:\\proc", "Z:\\proc cannot be opened."},
        {FileDialogMode::Open, "/sys", "Z:\\sys cannot be opened."},
        {FileDialogMode::Open, "Z:\\dev\\zero", "Z:\\dev\\zero cannot be opened."},
        {FileDialogMode::Open, "C:\\KERNEL", "C:\\KERNEL cannot be opened."},
        {FileDialogMode::Open, "C:\\KERNEL\\kmsg", "C:\\KERNEL\\kmsg cannot be opened."},
        {FileDialogMode::Save, "PIPE.JPG",
         "C:\\PICS\\PIPE.JPG is a device, a pipe or a socket, not a file."},
    };
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        ui.clear();
        FileDialogRequest request;
        request.mode = t.mode;
        request.initialDir = "C:\\PICS";
        QString folder, box;
        bool stayed = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            DriveXDialogs::typeAndAccept(dialog, t.typed);
            stayed = dialog->isVisible();
            folder = dialog->directory().absolutePath();
            box = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            // The dialog goes on: the photograph is taken.
            DriveXDialogs::typeAndAccept(dialog, "A.JPG");
            if (dialog->isVisible())
                dialog->reject();
        });
        const FileDialogResult result = fileDialog(request);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(folder, c + "/PICS");
        EXPECT_EQ(box, t.typed);
        EXPECT_EQ(ui.texts(), QStringList{t.refusal});
        EXPECT_EQ(result.files, QStringList{"C:\\PICS\\A.JPG"});
    }
}

// The font dialog's captions underline their letters instead of showing '&', and each letter
// takes the focus to its control.
TEST(FontDialogOnScreen, CaptionsUnderlineTheirLetterAndTakeTheFocusThere) {
    FontDialogRequest request;
    request.initial.font = QFont("Liberation Sans", 10);
    QStringList misses;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        for (const char* caption : {"&Font:", "&Size:", "&Color:"}) {
            QLabel* label = nullptr;
            for (QLabel* l : dialog->findChildren<QLabel*>())
                if (l->text() == caption)
                    label = l;
            if (!label || !label->buddy()) {
                misses << QString(caption) + " has no control of its own";
                continue;
            }
            const QChar letter = QString(caption).at(1);
            QTest::keyClick(dialog, letter.toLower().toLatin1(), Qt::AltModifier);
            QWidget* focused = QApplication::focusWidget();
            if (focused != label->buddy() && !label->buddy()->isAncestorOf(focused))
                misses << QString(caption) + " does not take the focus to its control";
        }
        dialog->close();
    });
    fontDialog(request);
    EXPECT_TRUE(misses.isEmpty()) << misses.join(" | ").toStdString();
}

} // namespace
