// Moving and copying an album's referenced files: the questions of a run and their answers,
// the records re-pointed only for the files that arrived, and the directory dialog.
#include "support/drawntext.h"
#include "support/fixturecopy.h"
#include "support/unitfaults.h"
#include "support_programdir.h"

#include "core/catalogtables.h"
#include "core/tools.h"
#include "main/diryform.h"
#include "main/mainform.h"
#include "main/moveform.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"
#include "platform/win/settings.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using qv::test::ProgramWorld;
using qv::ui::MsgResult;

namespace {

const bool inMemory = qv::test::temporaryFilesInMemory();

const QString Album =
    QStringLiteral("AAAAAAEA"); // not the sample album, which the first start re-points
const QString Confirm = QStringLiteral("Please confirm.  Do you wish to ");

QByteArray readNative(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class MoveFiles : public ::testing::Test {
protected:
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    std::unique_ptr<TMainForm> main;
    QString source;      // drive D, labelled SRC
    QString destination; // drive E, labelled DEST

    void SetUp() override {
        qv::win::writeSetting("Main", "AlwaysPrompt", "0");
        source = world.drives.addDrive('D', "SRC");
        destination = world.drives.addDrive('E', "DEST");
        for (int i = 1; i <= 3; ++i)
            addImage(i, QStringLiteral("D:\\PICS\\IMG%1.JPG").arg(i), "SRC", true);
        addImage(4, "P:\\QUORV\\EMBEDDED.BMP", "PROGDISK", false);
        main = world.start();
        ASSERT_TRUE(main->StartupSucceeded()) << ui.texts().join(" | ").toStdString();
        ui.clear();
    }

    void addImage(int number, const QString& file, const QString& label, bool reference) {
        world.append(world.table(FotoInfoTableName),
                     {{"Album ID", Album},
                      {"Picture Number", number},
                      {"Position", number},
                      {"Image Reference", reference},
                      {"Reference Volume Label", label},
                      {"Actual File Name", file},
                      {"Caption", QString("image %1").arg(number)}});
        if (reference && file.startsWith("D:"))
            qv::test::DriveSandbox::writeFile(source + "/PICS/" + file.section('\\', -1),
                                              QStringLiteral("bytes of %1").arg(number).toUtf8());
    }

    // The image's record names its file on the source drive again.
    void pointAtItsSource(int number) {
        qv::db::Cursor images(world.table(FotoInfoTableName));
        ASSERT_TRUE(images.findKey({Album, number}));
        images.edit();
        images.setValue("Actual File Name", QStringLiteral("D:\\PICS\\IMG%1.JPG").arg(number));
        images.setValue("Reference Volume Label", "SRC");
        images.post();
    }

    QVariantMap record(int number) {
        return world.record(world.table(FotoInfoTableName), {Album, number});
    }

    std::unique_ptr<TMoveForm> open(bool move) {
        auto form = std::make_unique<TMoveForm>();
        EXPECT_TRUE(InitMoveFiles(form.get(), Album, FotoInfoTableName, move, false));
        return form;
    }

    QStringList questionsBeginningWith(const QString& start) const {
        QStringList found;
        for (const QString& text : ui.texts())
            if (text.startsWith(start))
                found << text;
        return found;
    }
};

TEST_F(MoveFiles, TheWindowOpensOnlyOverAnAlbumWithReferences) {
    TMoveForm form;
    EXPECT_FALSE(InitMoveFiles(&form, "AAAAAAFA", FotoInfoTableName, true, false));
    TMoveForm broken;
    EXPECT_FALSE(InitMoveFiles(&broken, Album, "NOSUCH.DB", true, false));
    EXPECT_EQ(ui.texts(), (QStringList{"There are no File References in this Album.",
                                       "Cannot initialize data table."}));

    struct Case {
        bool move;
        const char* title;
        const char* button;
        const char* hint;
        const char* group;
    };
    for (const Case& c :
         {Case{true, "Move Files", "&Move",
               "Select the directory where the file(s) are to be moved.", "Files To Move"},
          Case{false, "Copy Files", "&Copy",
               "Select the directory where the file(s) are to be copied.", "Files To Copy"}}) {
        SCOPED_TRACE(c.title);
        auto form = open(c.move);
        EXPECT_EQ(form->FotoTable->recordCount(), 3);
        EXPECT_EQ(form->windowTitle(), c.title);
        EXPECT_EQ(form->MoveButn->text(), c.button);
        EXPECT_EQ(form->Label1->text(), c.hint);
        EXPECT_EQ(form->GroupBox2->title(), c.group);
        EXPECT_EQ(form->RelocateAll, !c.move);
        // The list's hint is shown as it stands, with a single ampersand.
        EXPECT_EQ(form->wwDBGrid1->toolTip(),
                  "Ctrl & Mouse click to select or deselect a single file");
        // Each column shows its whole head ("Volume Label" was cut at 12 average characters).
        QHeaderView* header = form->wwDBGrid1->horizontalHeader();
        for (int column = 0; column < header->count(); ++column) {
            const QString head =
                form->wwDBGrid1->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(form->wwDBGrid1->columnWidth(column),
                      header->fontMetrics().horizontalAdvance(head))
                << head.toStdString();
        }
    }
}

// A file deep in its folders shows on one line of the list, its drive and its name whole.
TEST_F(MoveFiles, ADeepFileShowsOnOneLineWithItsDriveAndName) {
    const QString deep =
        "D:\\" + QStringList(6, "A FOLDER WITH A LONG NAME").join('\\') + "\\HARBOUR AT DUSK.JPG";
    addImage(5, deep, "SRC", true);
    auto form = open(true);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QAbstractItemModel* m = form->wwDBGrid1->model();
    int row = 0;
    while (row < m->rowCount() && m->index(row, 0).data().toString() != deep)
        ++row;
    ASSERT_LT(row, m->rowCount());
    const QStringList lines = qv::test::drawnLinesIn(form->wwDBGrid1->viewport(),
                                                     form->wwDBGrid1->visualRect(m->index(row, 0)));
    ASSERT_EQ(lines.size(), 1) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.first().startsWith(QString("D:\\") + QChar(0x2026) + "\\"))
        << lines.first().toStdString();
    EXPECT_TRUE(lines.first().endsWith("\\HARBOUR AT DUSK.JPG")) << lines.first().toStdString();
}

TEST_F(MoveFiles, AMoveAcrossDrivesRepointsEachRecordAtItsNewPlace) {
    auto form = open(true);
    form->Edit1->setText("E:\\");
    form->AllButnClick();
    ui.answer({MsgResult::Yes, MsgResult::Yes, MsgResult::Yes});
    form->MoveButnClick();

    EXPECT_EQ(questionsBeginningWith(Confirm).size(), 3);
    EXPECT_EQ(questionsBeginningWith(Confirm).value(0),
              "Please confirm.  Do you wish to move\r\n'D:\\PICS\\IMG1.JPG' to the \r\n'E:\\' "
              "directory?");
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(record(i).value("Actual File Name").toString(),
                  QStringLiteral("E:\\IMG%1.JPG").arg(i));
        EXPECT_EQ(record(i).value("Reference Volume Label").toString(), "DEST");
        EXPECT_EQ(readNative(destination + QStringLiteral("/IMG%1.JPG").arg(i)),
                  QStringLiteral("bytes of %1").arg(i).toUtf8());
        EXPECT_FALSE(QFile::exists(source + QStringLiteral("/PICS/IMG%1.JPG").arg(i)));
    }
    EXPECT_EQ(record(4).value("Actual File Name").toString(), "P:\\QUORV\\EMBEDDED.BMP");
}

// The answers to the overwrite question and the per-file confirmation, file by file.
TEST_F(MoveFiles, TheAnswersOfARun) {
    struct Case {
        const char* name;
        QList<MsgResult> answers;
        QStringList arrived; // files re-pointed, in order
        int confirmations;
    };
    const QList<Case> cases = {
        // IMG1 exists at the destination: No to overwriting skips it.
        {"overwrite no", {MsgResult::No, MsgResult::Yes, MsgResult::Yes}, {"2", "3"}, 2},
        {"overwrite yes",
         {MsgResult::Yes, MsgResult::Yes, MsgResult::Yes, MsgResult::Yes},
         {"1", "2", "3"},
         3},
        // All: no confirmation after the first, but the overwrite question still comes.
        {"all", {MsgResult::Yes, MsgResult::All}, {"1", "2", "3"}, 1},
        {"cancel ends the run", {MsgResult::Yes, MsgResult::Yes, MsgResult::Cancel}, {"1"}, 2},
        {"no skips one file",
         {MsgResult::Yes, MsgResult::No, MsgResult::Yes, MsgResult::Yes},
         {"2", "3"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh album state: files back on D and records pointing at them.
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("IMG%1.JPG").arg(i);
            QFile::remove(destination + "/" + name);
            qv::test::DriveSandbox::writeFile(source + "/PICS/" + name,
                                              QStringLiteral("bytes of %1").arg(i).toUtf8());
            qv::db::Cursor images(world.table(FotoInfoTableName));
            ASSERT_TRUE(images.findKey({Album, i}));
            images.edit();
            images.setValue("Actual File Name", "D:\\PICS\\" + name);
            images.setValue("Reference Volume Label", "SRC");
            images.post();
        }
        qv::test::DriveSandbox::writeFile(destination + "/IMG1.JPG", "older");
        ui.clear();
        auto form = open(true);
        form->Edit1->setText("E:\\");
        form->AllButnClick();
        for (MsgResult answer : c.answers)
            ui.answer(answer);
        form->MoveButnClick();
        QStringList arrived;
        for (int i = 1; i <= 3; ++i)
            if (record(i).value("Actual File Name").toString().startsWith("E:"))
                arrived << QString::number(i);
        EXPECT_EQ(arrived, c.arrived);
        EXPECT_EQ(questionsBeginningWith(Confirm).size(), c.confirmations);
        EXPECT_EQ(questionsBeginningWith("E:\\IMG1.JPG already exists!").size(), 1);
        EXPECT_EQ(readNative(destination + "/IMG1.JPG"),
                  c.arrived.contains("1") ? QByteArray("bytes of 1") : QByteArray("older"));
        EXPECT_EQ(ui.pendingAnswers(), 0);
        form.reset();
    }
}

TEST_F(MoveFiles, AFailedRenameOffersToCopyAndRelocate) {
    // Same drive: the rename never replaces a file that is there.
    for (int i = 1; i <= 2; ++i)
        qv::test::DriveSandbox::writeFile(source + QStringLiteral("/OUT/IMG%1.JPG").arg(i),
                                          "older");
    const QString relocate = "D:\\PICS\\IMG1.JPG file cannot be moved.";
    struct Case {
        const char* name;
        MsgResult relocateAnswer;
        int relocateQuestions;
        bool firstArrives;
    };
    for (const Case& c : {Case{"yes asks again", MsgResult::Yes, 2, true},
                          Case{"all asks once", MsgResult::All, 1, true},
                          Case{"no skips", MsgResult::No, 2, false}}) {
        SCOPED_TRACE(c.name);
        for (int i = 1; i <= 2; ++i) {
            qv::test::DriveSandbox::writeFile(source + QStringLiteral("/OUT/IMG%1.JPG").arg(i),
                                              "older");
            qv::db::Cursor images(world.table(FotoInfoTableName));
            ASSERT_TRUE(images.findKey({Album, i}));
            images.edit();
            images.setValue("Actual File Name", QStringLiteral("D:\\PICS\\IMG%1.JPG").arg(i));
            images.post();
        }
        ui.clear();
        auto form = open(true);
        form->Edit1->setText("D:\\OUT");
        form->SelectRows({0, 1});
        // Overwrite, confirm, relocate for the first file; overwrite, confirm (and relocate
        // unless All was given) for the second.
        ui.answer(
            {MsgResult::Yes, MsgResult::Yes, c.relocateAnswer, MsgResult::Yes, MsgResult::Yes});
        if (c.relocateAnswer != MsgResult::All)
            ui.answer(MsgResult::Yes);
        form->MoveButnClick();
        int relocations = 0;
        for (const QString& text : ui.texts())
            relocations += text.contains(" file cannot be moved.") ? 1 : 0;
        EXPECT_EQ(relocations, c.relocateQuestions);
        EXPECT_EQ(questionsBeginningWith(relocate).size(), 1);
        EXPECT_EQ(record(1).value("Actual File Name").toString() == "D:\\OUT\\IMG1.JPG",
                  c.firstArrives);
        // The copy leaves the source where it was.
        EXPECT_TRUE(QFile::exists(source + "/PICS/IMG1.JPG"));
        EXPECT_EQ(readNative(source + "/OUT/IMG1.JPG"),
                  c.firstArrives ? QByteArray("bytes of 1") : QByteArray("older"));
        form.reset();
    }
}

TEST_F(MoveFiles, CopyingRepointsOnlyTheFilesThatArrivedAndReadsTheLabelOnce) {
    qv::win::writeSetting("Main", "AlwaysPrompt", "1");
    main.reset();
    main = world.start();
    int labelDialogs = 0;
    main->GetLabels = [&](QChar, QString&, QString&) {
        ++labelDialogs;
        return false;
    };
    ui.clear();
    auto form = open(false);
    form->Edit1->setText("E:\\COPIES");
    form->SelectRows({0, 2});
    // Create the directory; copy the first; label question for the destination (No); the
    // second is declined.
    ui.answer({MsgResult::Yes, MsgResult::Yes, MsgResult::No, MsgResult::No});
    form->MoveButnClick();
    EXPECT_EQ(record(1).value("Actual File Name").toString(), "E:\\COPIES\\IMG1.JPG");
    EXPECT_EQ(record(1).value("Reference Volume Label").toString(), "DEST");
    EXPECT_EQ(record(3).value("Actual File Name").toString(), "D:\\PICS\\IMG3.JPG");
    EXPECT_TRUE(QFile::exists(source + "/PICS/IMG1.JPG"));
    EXPECT_EQ(readNative(destination + "/COPIES/IMG1.JPG"), QByteArray("bytes of 1"));
    EXPECT_EQ(questionsBeginningWith("The drive does not have a Media Label.").size(), 1);

    // A second file of a later run on the same destination asks once again per run, not per file.
    ui.clear();
    form->SelectRows({1, 2});
    ui.answer({MsgResult::All, MsgResult::No});
    form->MoveButnClick();
    EXPECT_EQ(questionsBeginningWith("The drive does not have a Media Label.").size(), 1);
    EXPECT_EQ(record(2).value("Actual File Name").toString(), "E:\\COPIES\\IMG2.JPG");
    EXPECT_EQ(record(3).value("Actual File Name").toString(), "E:\\COPIES\\IMG3.JPG");
    EXPECT_EQ(labelDialogs, 0);
}

// The files of a run come in the order their rows were selected, not the list's order.
TEST_F(MoveFiles, ARunTakesTheRowsInTheOrderTheyWereSelected) {
    auto form = open(false);
    form->Edit1->setText("E:\\");
    form->SelectRows({2, 0});
    ui.answer({MsgResult::Yes, MsgResult::Yes});
    form->MoveButnClick();
    const QStringList confirmations = questionsBeginningWith(Confirm);
    ASSERT_EQ(confirmations.size(), 2);
    EXPECT_TRUE(confirmations.at(0).contains("IMG3.JPG")) << confirmations.at(0).toStdString();
    EXPECT_TRUE(confirmations.at(1).contains("IMG1.JPG")) << confirmations.at(1).toStdString();
}

// A file already in the destination stays as it is, and the user hears so; the other files of
// the run go on.
TEST_F(MoveFiles, AFileIsNeverMovedOrCopiedOntoItselfAndTheUserIsTold) {
    struct Case {
        bool move;
        QList<int> rows;
        QStringList told;
    } cases[] = {
        {true, {0}, {"The file D:\\PICS\\IMG1.JPG is already in the d:\\pics\\ directory."}},
        {false, {0}, {"The file D:\\PICS\\IMG1.JPG is already in the d:\\pics\\ directory."}},
        {true,
         {0, 1, 2},
         {"3 of the selected files are already in the d:\\pics\\ directory and stay where they "
          "are."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.size());
        ui.clear();
        auto form = open(c.move);
        form->Edit1->setText("d:\\pics\\"); // the same directory, written another way
        form->SelectRows(c.rows);
        QTest::mouseClick(form->MoveButn, Qt::LeftButton);
        EXPECT_EQ(readNative(source + "/PICS/IMG1.JPG"), QByteArray("bytes of 1"));
        EXPECT_EQ(record(1).value("Actual File Name").toString(), "D:\\PICS\\IMG1.JPG");
        EXPECT_EQ(ui.texts(), c.told);
        EXPECT_EQ(ui.messages().value(0).kind, qv::ui::MsgKind::Information);
    }
}

// Browse opens the directory dialog where the user expects it: at the destination typed, else
// at the folder last chosen in a dialog, else at drive C; never at the process's working
// directory. The directory box names the folder the list shows.
TEST_F(MoveFiles, BrowseOpensAtTheDestinationTypedElseTheLastFolderElseDriveC) {
    QDir::setCurrent(destination); // a working directory that means nothing to the user
    qv::ui::setLastDialogFolder({});
    const auto forget = qScopeGuard([] { qv::ui::setLastDialogFolder({}); });
    auto form = open(true);
    form->show();
    QDir().mkpath(source + "/OUT");
    struct Case {
        const char* name;
        QString typed;
        QString opensAt; // the directory box when the dialog opens
        QString choose;  // typed into the dialog before OK; empty: Cancel
    } cases[] = {
        {"nothing typed or used", "", "C:\\", "D:\\OUT"},
        {"a folder used before", "", "D:\\OUT\\", ""},
        {"a destination typed", "E:\\", "E:\\", ""},
        {"a destination that is no folder", "E:\\NOSUCH", "D:\\OUT\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->Edit1->setText(c.typed);
        QString opened;
        QString listed;
        SetDiryDialogRunner([&](TDiryForm& dialog) {
            opened = dialog.Edit1->text();
            listed = dialog.ListDirectory();
            if (c.choose.isEmpty())
                return int(QDialog::Rejected);
            dialog.Edit1->setText(c.choose);
            dialog.OKBtnClick();
            return dialog.result();
        });
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        SetDiryDialogRunner({});
        EXPECT_EQ(opened.toUpper(), c.opensAt);
        EXPECT_EQ(AddBackslash(listed).toUpper(), c.opensAt);
        EXPECT_EQ(form->Edit1->text(), c.choose.isEmpty() ? c.typed : c.choose + "\\");
    }
}

// A window that does not open says why and leaves no status text behind it.
TEST_F(MoveFiles, ARefusedWindowLeavesTheStatusLineEmpty) {
    for (bool move : {true, false}) {
        ui.clear();
        EXPECT_FALSE(main->OpenMoveFiles("AAAAAAFA", FotoInfoTableName, move, false));
        EXPECT_EQ(ui.texts(), QStringList{"There are no File References in this Album."});
        EXPECT_TRUE(main->StatusText().isEmpty()) << main->StatusText().toStdString();
    }
}

TEST_F(MoveFiles, ADestinationThatIsMissingOrNotAFullPathStartsNoRun) {
    auto form = open(true);
    form->AllButnClick();
    for (const QString& typed : {QString(), QString("PICS"), QString("\\OUT")}) {
        ui.clear();
        form->Edit1->setText(typed);
        form->MoveButnClick();
        EXPECT_EQ(ui.texts(), QStringList{"No destination drive and directory provided."});
    }
    ui.clear();
    form->Edit1->setText("E:\\NEW");
    ui.answer(MsgResult::No);
    form->MoveButnClick();
    EXPECT_EQ(ui.texts(), QStringList{"Directory E:\\NEW does not exists!\r\nDo you wish to "
                                      "create it?"});
    EXPECT_FALSE(QFile::exists(destination + "/NEW"));
    EXPECT_EQ(record(1).value("Actual File Name").toString(), "D:\\PICS\\IMG1.JPG");
}

// A drive may hold a mount of another file system (here a directory of /dev/shm linked into
// drive D): a move there cannot rename and copies instead, and a copy that fails part way (the
// process's file-size limit standing for a full disk) leaves no part of the file under the
// target's name or anywhere in the target directory, and the source and its record as they were.
TEST_F(MoveFiles, AMoveOntoAnotherFileSystemOfTheSameDriveNeverLeavesAPartOfTheFile) {
    QTemporaryDir shm(QStringLiteral("/dev/shm/qvmove-XXXXXX"));
    struct stat sourceStat {
    }, shmStat{};
    if (!shm.isValid() || ::stat(QFile::encodeName(source).constData(), &sourceStat) != 0 ||
        ::stat(QFile::encodeName(shm.path()).constData(), &shmStat) != 0 ||
        sourceStat.st_dev == shmStat.st_dev)
        GTEST_SKIP() << "no second file system beside the test's drives";
    ASSERT_TRUE(QFile::link(shm.path(), source + "/MOUNT"));
    const QByteArray big(256 * 1024, 'b');
    qv::test::DriveSandbox::writeFile(source + "/PICS/IMG1.JPG", big);

    struct Case {
        const char* name;
        rlim_t sizeLimit; // RLIM_INFINITY: the copy completes
        bool arrives;
    };
    for (const Case& c :
         {Case{"a failing copy", 64 * 1024, false}, Case{"a complete copy", RLIM_INFINITY, true}}) {
        SCOPED_TRACE(c.name);
        ui.clear();
        auto form = open(true);
        form->Edit1->setText("D:\\MOUNT");
        form->SelectRows({0});
        // Confirm; then, when the copy fails, no copy and relocation either.
        ui.answer({MsgResult::Yes, MsgResult::No});
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{std::min(c.sizeLimit, saved.rlim_max), saved.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        form->MoveButnClick();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);

        const QStringList left = QDir(shm.path()).entryList(QDir::Files | QDir::Hidden);
        if (c.arrives) {
            EXPECT_EQ(left, QStringList{"IMG1.JPG"});
            EXPECT_EQ(readNative(shm.path() + "/IMG1.JPG"), big);
            EXPECT_FALSE(QFile::exists(source + "/PICS/IMG1.JPG"));
            EXPECT_EQ(record(1).value("Actual File Name").toString(), "D:\\MOUNT\\IMG1.JPG");
        } else {
            EXPECT_EQ(left, QStringList()) << left.join(", ").toStdString();
            EXPECT_EQ(readNative(source + "/PICS/IMG1.JPG"), big);
            EXPECT_EQ(record(1).value("Actual File Name").toString(), "D:\\PICS\\IMG1.JPG");
            EXPECT_EQ(questionsBeginningWith("D:\\PICS\\IMG1.JPG file cannot be moved.").size(), 1);
        }
    }
}

// The browser's single-file move: the chosen directory, the questions, and the record posted
// at once with the new place and the destination's label.
TEST_F(MoveFiles, MovingOneReferencedFile) {
    struct Case {
        const char* name;
        QString directory; // typed into the directory dialog; empty: Cancel
        bool targetExists;
        QList<MsgResult> answers;
        bool moves;
        QString newFile;
    };
    const QList<Case> cases = {
        {"across drives", "E:\\", false, {MsgResult::Yes}, true, "E:\\IMG1.JPG"},
        {"within the drive", "D:\\OUT", false, {MsgResult::Yes}, true, "D:\\OUT\\IMG1.JPG"},
        {"overwrite yes", "E:\\", true, {MsgResult::Yes, MsgResult::Yes}, true, "E:\\IMG1.JPG"},
        {"overwrite no", "E:\\", true, {MsgResult::No}, false, ""},
        {"not confirmed", "E:\\", false, {MsgResult::No}, false, ""},
        {"dialog cancelled", "", false, {}, false, ""},
        {"onto itself", "D:\\PICS", false, {MsgResult::Ok}, false, ""},
    };
    QDir().mkpath(source + "/OUT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(destination + "/IMG1.JPG");
        QFile::remove(source + "/OUT/IMG1.JPG");
        qv::test::DriveSandbox::writeFile(source + "/PICS/IMG1.JPG", "bytes of 1");
        if (c.targetExists)
            qv::test::DriveSandbox::writeFile(destination + "/IMG1.JPG", "older");
        pointAtItsSource(1);
        qv::data::Dataset table;
        table.setTableName(world.table(FotoInfoTableName));
        table.open();
        ASSERT_TRUE(table.findKey({Album, 1}));
        SetDiryDialogRunner([&](TDiryForm& form) {
            EXPECT_EQ(form.Edit1->text(), "D:\\PICS\\");
            if (c.directory.isEmpty())
                return int(QDialog::Rejected);
            form.Edit1->setText(c.directory);
            form.OKBtnClick();
            return form.result();
        });
        ui.clear();
        for (MsgResult answer : c.answers)
            ui.answer(answer);
        EXPECT_EQ(MoveImageFile(&table), c.moves);
        SetDiryDialogRunner({});
        EXPECT_EQ(ui.pendingAnswers(), 0);
        EXPECT_TRUE(main->StatusText().isEmpty());
        EXPECT_EQ(table.state(), qv::data::State::Browse);
        const QVariantMap stored = record(1);
        if (c.moves) {
            EXPECT_EQ(stored.value("Actual File Name").toString(), c.newFile);
            EXPECT_EQ(stored.value("Reference Volume Label").toString(),
                      c.newFile.startsWith("E") ? "DEST" : "SRC");
            EXPECT_FALSE(QFile::exists(source + "/PICS/IMG1.JPG"));
            EXPECT_EQ(readNative(qv::win::toNativePath(c.newFile)), QByteArray("bytes of 1"));
        } else {
            EXPECT_EQ(stored.value("Actual File Name").toString(), "D:\\PICS\\IMG1.JPG");
            EXPECT_EQ(readNative(source + "/PICS/IMG1.JPG"), QByteArray("bytes of 1"));
            if (c.targetExists) {
                EXPECT_EQ(readNative(destination + "/IMG1.JPG"), QByteArray("older"));
            }
        }
    }
}

// A destination where a file's new path would not fit its record's 200-character "Actual File
// Name" is refused before any file moves: the files and their records stay as they were.
TEST_F(MoveFiles, ADestinationTooLongForTheRecordsMovesNothing) {
    const QString longDir = QString(190, 'L'); // E:\ + 190 + \IMG1.JPG = 202 characters
    QDir().mkpath(destination + "/" + longDir);
    const QString target = "E:\\" + longDir;
    const QString refusal = "The new path " + target +
                            "\\IMG1.JPG is longer than the 200 characters that an image record "
                            "can hold.\r\nPlease choose a shorter directory. No file has been ";
    struct Case {
        const char* name;
        bool move;
        bool single; // the browser's single-file move
    } cases[] = {
        {"move run", true, false}, {"copy run", false, false}, {"single file", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        // The answer that would let every file go, were the run to ask.
        ui.answer(c.single ? MsgResult::Yes : MsgResult::All);
        if (c.single) {
            qv::data::Dataset table;
            table.setTableName(world.table(FotoInfoTableName));
            table.open();
            ASSERT_TRUE(table.findKey({Album, 1}));
            SetDiryDialogRunner([&](TDiryForm& form) {
                form.Edit1->setText(target);
                form.OKBtnClick();
                return form.result();
            });
            EXPECT_FALSE(MoveImageFile(&table));
            SetDiryDialogRunner({});
        } else {
            auto form = open(c.move);
            form->Edit1->setText(target);
            form->AllButnClick();
            form->MoveButnClick();
        }
        EXPECT_EQ(ui.texts(), QStringList{refusal + (c.move ? "moved." : "copied.")});
        for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(record(i).value("Actual File Name").toString(),
                      QStringLiteral("D:\\PICS\\IMG%1.JPG").arg(i));
            EXPECT_EQ(readNative(source + QStringLiteral("/PICS/IMG%1.JPG").arg(i)),
                      QStringLiteral("bytes of %1").arg(i).toUtf8());
        }
        EXPECT_TRUE(QDir(destination + "/" + longDir).isEmpty());
    }
}

TEST_F(MoveFiles, TheDirectoryDialogTakesOnlyAFullPathThatExists) {
    QStringList warnings;
    SetDiryDialogRunner([&](TDiryForm& form) {
        for (const QString& typed : {QString(), QString("PICS"), QString("E:\\NOSUCH")}) {
            ui.clear();
            form.Edit1->setText(typed);
            form.OKBtnClick();
            warnings << ui.texts().join("");
            if (form.result() == QDialog::Accepted)
                return int(QDialog::Accepted);
        }
        form.Edit1->setText("e:\\");
        form.OKBtnClick();
        return form.result();
    });
    QString dir = "D:\\PICS";
    EXPECT_TRUE(ChooseDirectory(dir));
    SetDiryDialogRunner({});
    EXPECT_EQ(warnings,
              (QStringList{"", "Directory does not exist.", "Directory does not exist."}));
    EXPECT_EQ(dir, "e:\\");

    // Cancel gives nothing back; the dialog asked for no folder opened at the one last chosen.
    SetDiryDialogRunner([](TDiryForm& form) {
        EXPECT_EQ(form.Edit1->text(), "E:\\");
        return int(QDialog::Rejected);
    });
    QString unchanged;
    EXPECT_FALSE(ChooseDirectory(unchanged));
    EXPECT_TRUE(unchanged.isEmpty());
    SetDiryDialogRunner({});
    qv::ui::setLastDialogFolder({});
}

} // namespace

// A store failure at any step of a move or copy: the record names a place where its file is,
// no file is lost, and a file made at the target for a record that did not follow goes again;
// the failure is told. The window's run and the browser's single move alike.
TEST_F(MoveFiles, AFailureAtAnyStepNeverLosesAFileOrPointsWhereNoFileIs) {
    struct Case {
        const char* name;
        bool window; // the window's run, else the browser's single move
        bool move;
        QString directory;
        QString newFile;
    };
    const QList<Case> cases = {
        {"window, move across drives", true, true, "E:\\", "E:\\IMG1.JPG"},
        {"window, move within the drive", true, true, "D:\\OUT\\", "D:\\OUT\\IMG1.JPG"},
        {"window, copy", true, false, "E:\\", "E:\\IMG1.JPG"},
        {"browser, move across drives", false, true, "E:\\", "E:\\IMG1.JPG"},
        {"browser, move within the drive", false, true, "D:\\OUT\\", "D:\\OUT\\IMG1.JPG"},
    };
    QDir().mkpath(source + "/OUT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString oldNative = source + "/PICS/IMG1.JPG";
        const QString newNative = qv::win::toNativePath(c.newFile);
        // Each run starts with the file and its record at the old place.
        auto reset = [&] {
            QFile::remove(newNative);
            qv::test::DriveSandbox::writeFile(oldNative, "bytes of 1");
            pointAtItsSource(1);
        };
        reset();
        SetDiryDialogRunner([&](TDiryForm& form) {
            form.Edit1->setText(c.directory);
            form.OKBtnClick();
            return form.result();
        });
        // The browser's table is open before the command.
        qv::data::Dataset browser;
        browser.setTableName(world.table(FotoInfoTableName));
        browser.open();
        auto command = [&] {
            ui.clear();
            for (int i = 0; i < 4; ++i)
                ui.answer(MsgResult::Yes);
            if (c.window) {
                TMoveForm form;
                if (!InitMoveFiles(&form, Album, FotoInfoTableName, c.move, false))
                    return;
                form.Edit1->setText(c.directory);
                form.SelectRows({0});
                form.MoveButnClick();
            } else if (browser.findKey({Album, 1})) {
                MoveImageFile(&browser);
            }
        };
        const int steps = qv::test::forEachFault(command, [&](int step) {
            const QString file = record(1).value("Actual File Name").toString();
            const QByteArray atOld = readNative(oldNative), atNew = readNative(newNative);
            if (file == "D:\\PICS\\IMG1.JPG") {
                EXPECT_EQ(atOld, QByteArray("bytes of 1")) << "step " << step;
                EXPECT_FALSE(QFile::exists(newNative)) << "step " << step;
                EXPECT_TRUE(std::any_of(ui.messages().begin(), ui.messages().end(),
                                        [](const qv::ui::MessageRequest& m) {
                                            return m.kind == qv::ui::MsgKind::Error;
                                        }))
                    << "step " << step << ": " << ui.texts().join(" | ").toStdString();
            } else {
                EXPECT_EQ(file, c.newFile) << "step " << step;
                EXPECT_EQ(atNew, QByteArray("bytes of 1")) << "step " << step;
                EXPECT_EQ(QFile::exists(oldNative), !c.move) << "step " << step;
            }
            reset();
            browser.refresh();
        });
        EXPECT_GE(steps, c.window ? 5 : 4); // the record's post and the commit among them
        SetDiryDialogRunner({});
        EXPECT_EQ(record(1).value("Actual File Name").toString(), c.newFile);
        EXPECT_EQ(readNative(newNative), QByteArray("bytes of 1"));
        EXPECT_EQ(QFile::exists(oldNative), !c.move);
    }
}

// The same moves and copies from beneath the engine, with the units' commit record in the
// program directory: a full disk or a failing medium at each file call (each every-th), or a
// kill there.
//
// After a failure and the next start every table is whole, nothing is left over (no copy under
// a temporary name, no file made for a record that did not follow), the record and its file
// are both at the old place or both at the new one, the source file of a move goes only with
// the record, and a failure was reported exactly when the command did not end whole (offered
// the copy of a file that cannot be moved, the user declines: the file stays).
//
// After a kill the next start acts only on the catalogue's own files, which a referenced
// photograph is not: what the kill left of the file (a whole second copy where the record does
// not point, a copy under a temporary name beside it) stays, and the record of the cut-off
// move is set aside. Every table is whole, the record points at a whole copy of the file, at
// the old place or at the new one, and nothing else has changed.
TEST_F(MoveFiles, EachCallFromBeneathNeverLosesAFileOrPointsWhereNoFileIs_every3) {
    struct Case {
        const char* name;
        bool window;
        bool move;
        QString directory;
    };
    const QList<Case> cases = {
        {"window, move across drives", true, true, "E:\\"},
        {"window, move within the drive", true, true, "D:\\OUT\\"},
        {"window, copy", true, false, "E:\\"},
        {"browser, move across drives", false, true, "E:\\"},
    };
    const QString oldNative = source + "/PICS/IMG1.JPG";
    // The lines of a catalogue's state that a cut-off move may change: the image's record, its
    // file at either place, copies under temporary names, the records the start set aside.
    const auto theMovedFile = [](const QString& line) {
        return line.startsWith(u"PICS/IMG1.JPG ") || line.startsWith(u"IMG1.JPG ") ||
               line.startsWith(u"OUT/IMG1.JPG ") || line.contains(u".qvcopy-") ||
               line.startsWith(u"QVUNITS/refused-") ||
               line.startsWith(QStringLiteral("FOTOINFO.DB: ") + Album + QStringLiteral("|1|"));
    };
    const auto withoutTheMovedFile = [&](qv::test::CatalogueState state) {
        state.lines.removeIf(theMovedFile);
        return state;
    };
    QDir().mkpath(source + "/OUT");
    main.reset();
    qv::test::Beneath b;
    b.folders = {world.programNative, source, destination};
    qv::db::closeUnitConnection();
    const qv::test::DirectoryCopy fixture(b.folders);
    b.restore = [&] {
        qv::db::closeUnitConnection();
        fixture.restore();
    };
    b.state = [&] { return qv::test::catalogueState(b.folders, qv::win::toDrivePath); };
    // A failure is told by an error box or by the questions that offer to skip the file.
    const auto offersToSkip = [](const QString& text) {
        return text.startsWith(QStringLiteral("Cannot copy the file.")) ||
               text.contains(QStringLiteral(" file cannot be moved."));
    };
    b.failures = [&] {
        QStringList failures;
        for (const qv::ui::MessageRequest& m : ui.messages())
            if (m.kind == qv::ui::MsgKind::Error || offersToSkip(m.text))
                failures << m.text;
        return failures;
    };
    b.every = 3;
    b.kills = false; // below
    for (const Case& c : cases) {
        SetDiryDialogRunner([&](TDiryForm& form) {
            form.Edit1->setText(c.directory);
            form.OKBtnClick();
            return form.result();
        });
        b.command = [&] {
            ui.clear();
            // Yes to every question but the offers to skip a file that failed: the file stays.
            while (ui.pendingAnswers() < 12)
                ui.answerWith([&](const qv::ui::MessageRequest& m) {
                    return offersToSkip(m.text) ? MsgResult::No : MsgResult::Yes;
                });
            if (c.window) {
                TMoveForm form;
                if (!InitMoveFiles(&form, Album, FotoInfoTableName, c.move, false))
                    return;
                form.Edit1->setText(c.directory);
                form.SelectRows({0});
                form.MoveButnClick();
            } else {
                qv::data::Dataset browser;
                browser.setTableName(world.table(FotoInfoTableName));
                browser.open();
                if (browser.findKey({Album, 1}))
                    MoveImageFile(&browser);
            }
        };
        qv::test::expectWholeFromBeneath(c.name, b);

        b.restore();
        const qv::test::CatalogueState before = withoutTheMovedFile(b.state());
        const QString newFile = c.directory + QStringLiteral("IMG1.JPG");
        const QString newNative = qv::win::toNativePath(newFile);
        const long calls = qv::test::callsOf(b.folders, b.command);
        int killed = 0;
        for (long n = 1 + b.every / 2; n <= calls; n += b.every) {
            const std::string where = std::string(c.name) + ", killed at call " + std::to_string(n);
            b.restore();
            if (!qv::test::runKilledAt(b.folders, n, b.command))
                continue;
            ++killed;
            qv::test::nextStart();
            EXPECT_EQ(qv::test::damagedTables(b.folders), QStringList()) << where;
            const QString file = record(1).value("Actual File Name").toString();
            ASSERT_TRUE(file == "D:\\PICS\\IMG1.JPG" || file == newFile)
                << where << ": " << file.toStdString();
            EXPECT_EQ(readNative(qv::win::toNativePath(file)), QByteArray("bytes of 1")) << where;
            // A copy at the other place is whole; the source of a copy stays.
            for (const QString& other : {oldNative, newNative})
                if (QFile::exists(other))
                    EXPECT_EQ(readNative(other), QByteArray("bytes of 1")) << where;
            if (!c.move)
                EXPECT_TRUE(QFile::exists(oldNative)) << where;
            EXPECT_EQ(withoutTheMovedFile(b.state()), before) << where;
            // The records set aside stay, with the main files of their units.
            QStringList left = qv::test::leftovers({world.programNative});
            left.removeIf([&](const QString& name) {
                const QString base =
                    QFileInfo(name).fileName().section(QStringLiteral(".db"), 0, 0);
                return name.startsWith(u"QVUNITS/refused-") ||
                       QFile::exists(world.programNative + QStringLiteral("/QVUNITS/refused-") +
                                     base + QStringLiteral(".rec"));
            });
            EXPECT_EQ(left, QStringList()) << where;
        }
        EXPECT_GT(killed, 10) << c.name;
    }
    SetDiryDialogRunner({});
    qv::db::closeUnitConnection();
}
