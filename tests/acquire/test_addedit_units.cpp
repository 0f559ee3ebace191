// Adding files, one unit per stored file: a store failure at any step of one file's save leaves
// the whole catalogue (records, picture rows, album list, media register, batch, the disk's
// label) as before, or the file stored whole, and says why.
#include "acquire/acquirecall.h"
#include "acquire/addedit.h"
#include "core/catalogtables.h"
#include "core/catalogueunits.h"
#include "core/doregist.h"
#include "core/tools.h"
#include "platform/db/tables.h"
#include "platform/win/drivemap.h"
#include "support/catalogueunitsguard.h"
#include "support/fakedesktop.h"
#include "support/fixturecopy.h"
#include "support/unitfaults.h"
#include "support_catalogue.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using acquiretest::Catalogue;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

const bool inMemory = qv::test::temporaryFilesInMemory();
// The imaging kit works on one thread: a child forked to be killed inherits no threads of it.
const bool oneKitThread = qputenv("MAGICK_THREAD_LIMIT", "1") && qputenv("OMP_NUM_THREADS", "1");

constexpr int MainSection = 0;
constexpr int AlwaysPromptValue = 23;

struct BatchRow {
    QString location;
    bool reference = false;
    bool substitute = false;
};

void writeBatch(const QList<BatchRow>& rows) {
    const QString storage = QStringLiteral("C:\\QVTEMP\\STORAGE.DB");
    CreateStorageTable(storage);
    qv::db::Cursor batch(storage);
    int number = 0;
    for (const BatchRow& row : rows) {
        batch.append();
        batch.setValue("Image Number", ++number);
        batch.setValue("By Reference", row.reference);
        batch.setValue("Substitute Image", row.substitute);
        batch.setValue("Image Location", row.location);
        batch.post();
    }
}

// Answers Yes to every question; when the labels dialog runs, labels the disk (or cancels it),
// and cancels a dialog that a failure kept open.
struct LabellingUser {
    bool labelDisk = true;
    QList<qv::ui::MessageRequest> shown;

    void install(qv::ui::ScriptedUi& ui) {
        for (int i = 0; i < 40; ++i)
            ui.answerWith([this](const qv::ui::MessageRequest& request) {
                shown << request;
                if (request.text.contains("Do you wish to label"))
                    QTimer::singleShot(0, [this] { actOnDialog(); });
                return request.buttons & qv::ui::BtnYes ? MsgResult::Yes : MsgResult::Ok;
            });
    }
    void actOnDialog() const {
        QPointer<QWidget> dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != "LabelsForm")
            return;
        if (labelDisk) {
            dialog->findChild<QLineEdit*>("VolumeLabel")->setText("PHOTOS1");
            dialog->findChild<QLineEdit*>("MediaLabel")->setText("Holiday 1998");
            dialog->findChild<QPushButton*>("OKBtn")->click();
        }
        QTimer::singleShot(0, [dialog] {
            if (dialog && dialog->isVisible())
                dialog->findChild<QPushButton*>("CancelBtn")->click();
        });
    }
    bool reported() const {
        return std::any_of(shown.begin(), shown.end(), [](const qv::ui::MessageRequest& r) {
            return r.kind == MsgKind::Error || r.kind == MsgKind::Information;
        });
    }
};

// A catalogue whose image pool holds one image, with the placeholder thumbnail; asking for the
// labels of every drive or not.
bool setUpPool(Catalogue& cat, bool alwaysPrompt) {
    WriteRegInt(MainSection, AlwaysPromptValue, alwaysPrompt ? 1 : 0);
    cat.writeImage("C:\\PROG\\REFERENC.QVX", acquiretest::makeGradient(8, 8), "BMP");
    cat.addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, cat.programDir(), {}, true);
    if (!CreatePictureTable("C:\\PROG\\AAAAAAAA.DB"))
        return false;
    cat.addImageRecord(ImagePoolAlbumId, 1, 1);
    return true;
}

// The save of the batch as the dialog's OK runs it, the user answering.
void runSave(LabellingUser& user) {
    user.shown.clear();
    qv::ui::ScriptedUi ui;
    user.install(ui);
    TAddEditForm form;
    if (form.setUpOk)
        form.SaveBatchImages();
}

// The save of the batch from beneath the engine, on drive C as the fixture has left it: the
// user answers as LabellingUser does.
struct SaveBeneath {
    static QStringList driveC() {
        qv::db::closeUnitConnection();
        return {qv::win::driveRoot(QLatin1Char('C'))};
    }
    const QStringList folders = driveC();
    const qv::test::DirectoryCopy fixture{folders};
    LabellingUser user;
    qv::test::Beneath b;

    SaveBeneath() {
        b.folders = folders;
        b.restore = [this] {
            qv::db::closeUnitConnection();
            fixture.restore();
        };
        // The program's temporary files, which every start removes, are no part of it.
        b.state = [this] {
            qv::test::CatalogueState s = qv::test::catalogueState(folders, qv::win::toDrivePath);
            s.lines.removeIf([](const QString& line) { return line.contains(u"~~__rft"); });
            return s;
        };
        b.command = [this] { runSave(user); };
        // The boxes that tell of a failure (a question that offers to try again is none).
        b.failures = [this] {
            QStringList failures;
            for (const qv::ui::MessageRequest& m : user.shown)
                if ((m.kind == MsgKind::Error || m.kind == MsgKind::Information) &&
                    !(m.buttons & qv::ui::BtnYes))
                    failures << m.text;
            return failures;
        };
    }
    SaveBeneath(const SaveBeneath&) = delete;
    SaveBeneath& operator=(const SaveBeneath&) = delete;
};

class AddFilesUnits : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
            qputenv("QV_PROGRAM_DIR", QByteArray(QV_TEST_PROGRAM_DIR));
    }
};

TEST_F(AddFilesUnits, AFailureAtAnyStepOfAFileLeavesTheCatalogueAsBeforeOrTheFileStoredWhole) {
    struct Case {
        const char* name;
        QString albumId;
        bool albumTableMade;
        BatchRow row;
        bool asksForLabels;
    } cases[] = {
        {"embedded into the pool", ImagePoolAlbumId, true, {"C:\\IN\\A.JPG"}, false},
        {"reference with substitute into an album without a table",
         "AAAAAABA",
         false,
         {"C:\\IN\\B.JPG", true, true},
         false},
        {"reference on a disk the user labels",
         ImagePoolAlbumId,
         true,
         {"E:\\PICS\\C.JPG", true},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue cat;
        cat.drives().addDrive(QLatin1Char('E'));
        ASSERT_TRUE(setUpPool(cat, c.asksForLabels));
        cat.addAlbum("AAAAAABA", "Holidays", "C:\\ALB\\", {}, c.albumTableMade);
        QDir().mkpath(cat.native("C:\\ALB"));
        cat.writeImage(c.row.location, acquiretest::makeGradient(64, 48), "JPG");
        cat.writeImage(c.row.location.chopped(4) + ".BMP", acquiretest::makeGradient(16, 12),
                       "BMP");
        writeBatch({c.row});
        SetAcquireCall(c.albumId.toLatin1().constData(), true, 0, "C:\\PROG\\", "C:\\QVTEMP\\");

        const QStringList roots = {qv::win::driveRoot(QLatin1Char('C')),
                                   qv::win::driveRoot(QLatin1Char('E'))};
        auto state = [&] {
            qv::test::CatalogueState s = qv::test::catalogueState(roots, qv::win::toDrivePath);
            s.lines << "label of E: " + qv::win::volumeLabel(QLatin1Char('E'));
            return s;
        };
        LabellingUser user;
        auto command = [&] { runSave(user); };

        const qv::test::DirectoryCopy fixture(roots);
        QList<qv::test::CatalogueState> wholeOutcomes = {state()};
        const qv::test::CatalogueState before = wholeOutcomes.front();
        for (bool labelDisk : {true, false}) {
            user.labelDisk = labelDisk;
            command();
            wholeOutcomes << state();
            fixture.restore();
            if (!c.asksForLabels)
                break;
        }
        ASSERT_NE(wholeOutcomes[1], before) << "the clean run stored nothing";
        if (!c.albumTableMade) {
            // The album's picture table is made, and flagged, before any file is worked: that
            // step is whole on its own.
            qv::test::CatalogueState tableMade = before;
            const qsizetype album = tableMade.lines.indexOf(
                "PROG/LKALBUM.DB: AAAAAABA|Holidays|C:\\ALB\\|AAAAAABA|false||");
            ASSERT_GE(album, 0) << before;
            tableMade.lines[album].replace("|false|", "|true|");
            tableMade.lines.prepend("ALB/AAAAAABA.DB (0 records)");
            wholeOutcomes << tableMade;
        }
        if (c.asksForLabels) {
            ASSERT_NE(wholeOutcomes[1], wholeOutcomes[2]) << "labelling changed nothing";
            EXPECT_TRUE(wholeOutcomes[1].lines.contains("label of E: PHOTOS1"));
        }

        user.labelDisk = true;
        const int steps = qv::test::forEachFault(command, [&](int step) {
            const qv::test::CatalogueState now = state();
            EXPECT_TRUE(wholeOutcomes.contains(now)) << "step " << step << ":\n" << now;
            // A run that kept nothing of the file said why.
            if (now == before)
                EXPECT_TRUE(user.reported()) << "step " << step;
            fixture.restore();
        });
        EXPECT_GT(steps, 5);
        EXPECT_EQ(state(), wholeOutcomes[1]);
    }
}

// The same saves from beneath the engine, with the units' commit record in the program
// directory: a full disk or a failing medium at each file call (each every-th), or a kill
// there. After the next start every table is whole, nothing is left over, the catalogue (the
// batch and the disk's label too) is as before, as after, or with the album's picture table
// made and flagged (a unit of its own before the file's), and a failure was reported exactly
// when the save did not end whole.
TEST_F(AddFilesUnits, EachCallFailingOrKilledLeavesTheCatalogueWhole_every4) {
    struct Case {
        const char* name;
        QString albumId;
        bool albumTableMade;
        BatchRow row;
    } cases[] = {
        {"embedded into the pool", ImagePoolAlbumId, true, {"C:\\IN\\A.JPG"}},
        {"reference with substitute into an album without a table",
         "AAAAAABA",
         false,
         {"C:\\IN\\B.JPG", true, true}},
    };
    for (const Case& c : cases) {
        Catalogue cat;
        ASSERT_TRUE(setUpPool(cat, false));
        cat.addAlbum("AAAAAABA", "Holidays", "C:\\ALB\\", {}, c.albumTableMade);
        QDir().mkpath(cat.native("C:\\ALB"));
        cat.writeImage(c.row.location, acquiretest::makeGradient(64, 48), "JPG");
        cat.writeImage(c.row.location.chopped(4) + ".BMP", acquiretest::makeGradient(16, 12),
                       "BMP");
        writeBatch({c.row});
        SetAcquireCall(c.albumId.toLatin1().constData(), true, 0, "C:\\PROG\\", "C:\\QVTEMP\\");
        const qv::test::CatalogueUnits units(QStringLiteral("C:\\PROG\\"));

        SaveBeneath save;
        save.b.every = 4;
        qv::test::expectWholeFromBeneath(c.name, save.b);
        qv::db::closeUnitConnection();
    }
}

// Files stored close together are committed together, each still a unit of its own inside the
// group. A store failure at any step of a two-file save leaves the catalogue as before, with the
// first file stored whole and the second still listed, or with both stored; a failure in the
// second file's steps never undoes the first. From beneath the engine, a failure or a kill at
// any file call (each fourth) leaves one of those states too.
TEST_F(AddFilesUnits, FilesCommittedTogetherKeepThoseBeforeAFailure_every4) {
    Catalogue cat;
    ASSERT_TRUE(setUpPool(cat, false));
    const BatchRow first{"C:\\IN\\A.JPG"};
    const BatchRow second{"C:\\IN\\B.JPG", true};
    cat.writeImage(first.location, acquiretest::makeGradient(64, 48), "JPG");
    cat.writeImage(second.location, acquiretest::makeGradient(40, 30), "JPG");
    writeBatch({first, second});
    SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, "C:\\PROG\\", "C:\\QVTEMP\\");
    const qv::test::CatalogueUnits units(QStringLiteral("C:\\PROG\\"));

    SaveBeneath save;
    qv::test::Beneath& b = save.b;
    const qv::test::CatalogueState before = b.state();
    b.command();
    const qv::test::CatalogueState after = b.state();
    // The first file stored and the second still listed: the save of the first alone, the
    // second row listed again as it was.
    b.restore();
    writeBatch({first});
    b.command();
    qv::db::closeUnitConnection();
    {
        qv::db::Cursor batch("C:\\QVTEMP\\STORAGE.DB");
        batch.append();
        batch.setValue("Image Number", 2);
        batch.setValue("By Reference", second.reference);
        batch.setValue("Substitute Image", second.substitute);
        batch.setValue("Image Location", second.location);
        batch.post();
    }
    const qv::test::CatalogueState firstOnly = b.state();
    b.restore();
    ASSERT_NE(firstOnly, before);
    ASSERT_NE(firstOnly, after);

    bool firstKept = false;
    const int steps = qv::test::forEachFault(b.command, [&](int step) {
        const qv::test::CatalogueState now = b.state();
        EXPECT_TRUE(now == before || now == firstOnly || now == after) << "step " << step << ":\n"
                                                                       << now;
        if (now != after)
            EXPECT_FALSE(b.failures().isEmpty()) << "step " << step << ": no word of the failure";
        firstKept = firstKept || now == firstOnly;
        b.restore();
    });
    EXPECT_GT(steps, 5);
    EXPECT_TRUE(firstKept) << "no failure of the second file kept the first";

    b.partStates = [&] { return QList<qv::test::CatalogueState>{firstOnly}; };
    b.every = 4;
    qv::test::expectWholeFromBeneath("two files, one commit", b);
    qv::db::closeUnitConnection();
}

// By Reference None (or All) over a batch of a hundred rows, then OK, the process killed at each
// of the first file calls after the press and at calls spread over the save: after the next
// start every row left in the batch and every record stored is as the button set it, or every row
// is as before and nothing is stored; never some rows of each.
TEST_F(AddFilesUnits, NoneOrAllThenOKKilledLeavesEveryRowAsTheButtonSetItOrAsBefore) {
    constexpr int Rows = 100;
    const struct {
        const char* button;
        bool before;
    } cases[] = {{"NoRefsButn", true}, {"AllRefsButn", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Catalogue cat;
        qv::test::FakeDesktop desktop;
        ASSERT_TRUE(setUpPool(cat, false));
        QList<BatchRow> rows;
        for (int n = 0; n < Rows; ++n) {
            const QString file =
                QStringLiteral("C:\\IN\\IMG%1.JPG").arg(n, 3, 10, QLatin1Char('0'));
            cat.writeImage(file, acquiretest::makeGradient(24 + n % 8, 16), "JPG");
            rows.append({file, c.before});
        }
        writeBatch(rows);
        SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, "C:\\PROG\\",
                       "C:\\QVTEMP\\");
        const qv::test::CatalogueUnits units(QStringLiteral("C:\\PROG\\"));
        const QStringList folders = SaveBeneath::driveC();
        const qv::test::DirectoryCopy fixture(folders);
        const qv::test::Folders armed(folders);

        // Presses the button and OK; the file calls are counted (or the process killed) from the
        // press on. The calls of the press alone go to pressCalls.
        long pressCalls = 0;
        const auto pressThenOk = [&](long killAt) {
            qv::ui::ScriptedUi ui;
            for (int i = 0; i < 4; ++i)
                ui.answer(MsgResult::Ok);
            TAddEditForm form;
            form.show();
            qv_fault_arm(armed.list(), killAt, killAt > 0 ? QV_FAULT_KILL : QV_FAULT_COUNT);
            QTest::mouseClick(form.findChild<QPushButton*>(c.button), Qt::LeftButton);
            pressCalls = qv_fault_calls();
            for (QPushButton* b : form.findChildren<QPushButton*>())
                if (b->text() == "&OK")
                    QTest::mouseClick(b, Qt::LeftButton);
        };
        // Every row and record the next start finds holds one value: none (nothing stored), the
        // one before, or the button's.
        const auto check = [&](const std::string& where) {
            qv::test::nextStart();
            QSet<bool> batchValues;
            QSet<bool> stored;
            qv::db::Cursor batch("C:\\QVTEMP\\STORAGE.DB");
            for (batch.first(); !batch.eof(); batch.next())
                batchValues.insert(batch.value("By Reference").toBool());
            qv::db::Cursor records(":QUORVELLA:FOTOINFO.DB");
            for (records.first(); !records.eof(); records.next())
                if (records.value("Picture Number").toInt() > 1) // the pool's own image
                    stored.insert(records.value("Image Reference").toBool());
            EXPECT_LE(batchValues.size(), 1) << where << ": rows of both values";
            EXPECT_LE(stored.size(), 1) << where << ": records of both values";
            if (!stored.isEmpty())
                EXPECT_EQ(stored, QSet<bool>{!c.before}) << where;
            if (!stored.isEmpty() && !batchValues.isEmpty())
                EXPECT_EQ(batchValues, QSet<bool>{!c.before}) << where;
            EXPECT_EQ(batch.recordCount() + records.recordCount() - 1, Rows) << where;
        };

        const long calls = qv::test::callsOf(folders, [&] { pressThenOk(0); });
        qv_fault_disarm();
        check("the whole run");
        ASSERT_GT(pressCalls, 0);
        ASSERT_GT(calls, pressCalls);
        // Each call of the press and a few after it, then ten calls spread over the save.
        std::vector<long> kills;
        for (long n = 1; n <= std::min<long>(pressCalls + 8, 80); ++n)
            kills.push_back(n);
        for (long n = pressCalls + 9; n <= calls; n += std::max<long>(1, calls / 10))
            kills.push_back(n);
        for (const long n : kills) {
            qv::db::closeUnitConnection();
            fixture.restore();
            if (!qv::test::runKilledAt({}, 0, [&] { pressThenOk(n); }))
                continue;
            check("killed at call " + std::to_string(n) + " of " + std::to_string(calls));
        }
        qv::db::closeUnitConnection();
    }
}

// The commands that change several rows of the batch: moving a row up (its number swapped with
// the row above through a spare number), and None or All under a check box column. Killed at
// any file call, each leaves after the next start every row as before or as the command set it,
// never a part of them (nor a row at the spare number, which the next save would work first),
// with every table whole and nothing left over.
TEST_F(AddFilesUnits, BatchCommandsKilledAtEachCallLeaveEveryRowAsBeforeOrAsSet) {
    const struct {
        const char* name;
        bool reference;
        std::function<void(TAddEditForm&)> command;
    } cases[] = {
        {"moving the third row up", false,
         [](TAddEditForm& form) {
             if (form.StorageTable.findKey({3}))
                 form.MoveRow(true);
         }},
        {"None under By Reference", true,
         [](TAddEditForm& form) {
             QTest::mouseClick(form.findChild<QPushButton*>("NoRefsButn"), Qt::LeftButton);
         }},
        {"All under Substitute", false,
         [](TAddEditForm& form) {
             QTest::mouseClick(form.findChild<QPushButton*>("AllSubsButn"), Qt::LeftButton);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue cat;
        ASSERT_TRUE(setUpPool(cat, false));
        writeBatch({{"C:\\IN\\A.JPG", c.reference},
                    {"C:\\IN\\B.JPG", c.reference},
                    {"C:\\IN\\C.JPG", c.reference}});
        SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, "C:\\PROG\\",
                       "C:\\QVTEMP\\");
        const qv::test::CatalogueUnits units(QStringLiteral("C:\\PROG\\"));
        const QStringList folders = SaveBeneath::driveC();
        const qv::test::DirectoryCopy fixture(folders);
        const auto state = [&] { return qv::test::catalogueState(folders, qv::win::toDrivePath); };
        const auto command = [&] {
            qv::ui::ScriptedUi ui;
            TAddEditForm form;
            form.show();
            if (form.setUpOk)
                c.command(form);
        };
        const qv::test::CatalogueState before = state();
        const long calls = qv::test::callsOf(folders, command);
        qv::test::nextStart();
        const qv::test::CatalogueState after = state();
        ASSERT_NE(after, before);
        ASSERT_GT(calls, 10);
        int killed = 0;
        for (long n = 1; n <= calls; ++n) {
            qv::db::closeUnitConnection();
            fixture.restore();
            if (!qv::test::runKilledAt(folders, n, command))
                continue;
            ++killed;
            qv::test::nextStart();
            const std::string where = "killed at call " + std::to_string(n);
            EXPECT_EQ(qv::test::damagedTables(folders), QStringList()) << where;
            EXPECT_EQ(qv::test::leftovers(folders), QStringList()) << where;
            const qv::test::CatalogueState now = state();
            EXPECT_TRUE(now == before || now == after) << where << "\n" << now;
        }
        EXPECT_GT(killed, 10);
        qv::db::closeUnitConnection();
    }
}

// A save into an album on a disk of its own killed at each call, and the disk
// away at the next start: its folder gone, or an empty folder where it was (a mount point
// without its disk). The file's unit waits whole and nothing is written into the empty folder;
// once the disk is back the next start finishes it, and the catalogue is as before the save,
// as after it, or with the album's picture table made and flagged (a unit of its own before
// the file's), with no journal, stray table or record left over.
TEST_F(AddFilesUnits, AKilledSaveWaitsForTheAlbumsDiskAndIsFinishedWhenItIsBack) {
    Catalogue cat;
    ASSERT_TRUE(setUpPool(cat, false));
    cat.addAlbum("AAAAAABA", "Holidays", "C:\\ALB\\", {}, false);
    const QString album = cat.native("C:\\ALB");
    QDir().mkpath(album);
    const BatchRow row{"C:\\IN\\B.JPG", true, true};
    cat.writeImage(row.location, acquiretest::makeGradient(64, 48), "JPG");
    cat.writeImage("C:\\IN\\B.BMP", acquiretest::makeGradient(16, 12), "BMP");
    writeBatch({row});
    SetAcquireCall("AAAAAABA", true, 0, "C:\\PROG\\", "C:\\QVTEMP\\");
    const qv::test::CatalogueUnits units(QStringLiteral("C:\\PROG\\"));

    SaveBeneath save;
    qv::test::Beneath& b = save.b;
    const qv::test::CatalogueState before = b.state();
    b.command();
    qv::test::nextStart();
    const qv::test::CatalogueState after = b.state();
    ASSERT_NE(after, before);
    // The album's picture table made and flagged, before the file.
    qv::test::CatalogueState tableMade = before;
    const qsizetype row_ =
        tableMade.lines.indexOf("PROG/LKALBUM.DB: AAAAAABA|Holidays|C:\\ALB\\|AAAAAABA|false||");
    ASSERT_GE(row_, 0) << before;
    tableMade.lines[row_].replace("|false|", "|true|");
    tableMade.lines.prepend("ALB/AAAAAABA.DB (0 records)");
    b.restore();
    qv::test::expectWaitsForTheDisk("a save into C:\\ALB\\", b, album,
                                    cat.native("C:\\PROG\\QVUNITS"), {before, after, tableMade});
    qv::db::closeUnitConnection();
}

// An album list restored from a backup may say the album has no picture table while the table
// is there with its pictures: storing into it uses the table instead of making it anew.
TEST_F(AddFilesUnits, StoringIntoAnAlbumWhosePictureTableHoldsPicturesKeepsThem) {
    Catalogue cat;
    cat.addAlbum("AAAAAABA", "Holidays", "C:\\ALB\\", {}, false);
    QDir().mkpath(cat.native("C:\\ALB"));
    ASSERT_TRUE(CreatePictureTable("C:\\ALB\\AAAAAABA.DB"));
    {
        qv::db::Cursor pictures("C:\\ALB\\AAAAAABA.DB");
        pictures.append();
        pictures.setValue("Picture Number", 7);
        pictures.setValue("Picture Type", PictureTypeImage);
        pictures.setValue("Picture", QByteArray("old picture"));
        pictures.post();
    }
    cat.addImageRecord("AAAAAABA", 7, 1);
    cat.writeImage("C:\\PROG\\REFERENC.QVX", acquiretest::makeGradient(8, 8), "BMP");
    cat.writeImage("C:\\IN\\NEW.JPG", acquiretest::makeGradient(32, 24), "JPG");
    writeBatch({{"C:\\IN\\NEW.JPG"}});
    SetAcquireCall("AAAAAABA", true, 0, "C:\\PROG\\", "C:\\QVTEMP\\");

    qv::ui::ScriptedUi ui;
    {
        TAddEditForm form;
        ASSERT_TRUE(form.setUpOk);
        EXPECT_TRUE(form.SaveBatchImages());
    }
    EXPECT_TRUE(ui.messages().isEmpty());
    qv::db::Cursor pictures("C:\\ALB\\AAAAAABA.DB");
    ASSERT_TRUE(pictures.findKey({7, PictureTypeImage}));
    EXPECT_EQ(pictures.value("Picture").toByteArray(), QByteArray("old picture"));
    EXPECT_TRUE(pictures.findKey({8, PictureTypeImage}));
    EXPECT_TRUE(cat.albumCursor("AAAAAABA").value("Table Created").toBool());
}

} // namespace
