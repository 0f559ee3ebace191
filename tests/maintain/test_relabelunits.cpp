// Relabelling, the register's purge and the two switches as units of work: each command, run
// through its dialog's widgets with a store failure at each of its steps in turn, shows a
// message and leaves every table and every disk's label as it was; run whole, it changes them
// as one.
#include "core/catalogueunits.h"
#include "maintain/maintwidgets.h"
#include "maintain/mededit.h"
#include "maintain/swlettr.h"
#include "support_albums.h"

#include "core/catalogtables.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"
#include "support/catalogueunitsguard.h"
#include "support/fixturecopy.h"
#include "support/unitfaults.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using albumtest::Catalogue;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

const bool inMemory = qv::test::temporaryFilesInMemory();

const QString Drives = QStringLiteral("DEFGH");

// Every table of the program directory, row by row in key order, and every drive's label.
QStringList catalogue() {
    QStringList lines;
    for (const QString& name : {LkAlbumTableName, FotoInfoTableName, VolLabelTableName,
                                ConfigTableName, QStringLiteral("EXISTS.DB")}) {
        const QString table = QStringLiteral(":QUORVELLA:") + name;
        if (!qv::db::tableExists(table)) {
            lines << name + QStringLiteral(" none");
            continue;
        }
        qv::db::Cursor c(table);
        for (c.first(); c.hasRecord() && !c.eof(); c.next()) {
            QStringList values;
            for (int i = 0; i < c.fieldCount(); ++i)
                values << c.value(i).toString();
            lines << name + QStringLiteral(": ") + values.join(u'|');
        }
    }
    for (QChar d : Drives)
        lines << QString(d) + QStringLiteral(": label ") + qv::win::volumeLabel(d);
    return lines;
}

void clickRow(QTableWidget* grid, const QString& label) {
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->item(row, 0)->text() == label) {
            const QRect cell = grid->visualItemRect(grid->item(row, 0));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            return;
        }
    }
    ADD_FAILURE() << "no register row " << label.toStdString();
}

void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// A drive list takes the drive whose entry begins with the typed letter.
void chooseDrive(QComboBox* box, char letter) {
    box->setFocus();
    QTest::keyClicks(box, QString(QLatin1Char(letter)));
}

class RelabelUnits : public ::testing::Test {
protected:
    RelabelUnits() {
        cat.addDrive(QLatin1Char('D'), QStringLiteral("DISK1"));
        cat.addDrive(QLatin1Char('E'), QStringLiteral("EDISK"));
        cat.addDrive(QLatin1Char('F'), QStringLiteral("FDISK"));
        const QString g = cat.addDrive(QLatin1Char('G'), QStringLiteral("CDCOPY"));
        qv::test::DriveSandbox::writeFile(g + QStringLiteral("/PICS/A.JPG"));
        const QString h = cat.addDrive(QLatin1Char('H'), QString(), true);
        qv::test::DriveSandbox::writeFile(h + QStringLiteral("/PICS/A.JPG"));
        cat.addAlbum(QStringLiteral("AAAAAACA"), QStringLiteral("On disk 1"),
                     QStringLiteral("D:\\ALB\\"), QStringLiteral("DISK1"));
        cat.addAlbum(QStringLiteral("AAAAAADA"), QStringLiteral("On E"),
                     QStringLiteral("e:\\albums\\"), QStringLiteral("EDISK"));
        cat.addImage(QStringLiteral("AAAAAACA"), 1, QStringLiteral("D:\\P\\A.JPG"), true,
                     QStringLiteral("DISK1"));
        cat.addImage(QStringLiteral("AAAAAACA"), 2, QString(), false, QString());
        cat.addImage(QStringLiteral("AAAAAACA"), 3, QStringLiteral("E:\\PICS\\A.JPG"), true,
                     QStringLiteral("EDISK"));
        cat.addImage(QStringLiteral("AAAAAADA"), 1, QStringLiteral("D:\\P\\B.JPG"), true,
                     QStringLiteral("DISK1"));
        cat.addImage(QStringLiteral("AAAAAADA"), 2, QStringLiteral("e:\\pics\\c.jpg"), false,
                     QStringLiteral("UNUSED"));
        cat.addVolume(QStringLiteral("DISK1"), QStringLiteral("Blue box"), QStringLiteral("D"));
        cat.addVolume(QStringLiteral("EDISK"), QStringLiteral("e1"), QStringLiteral("E"));
        cat.addVolume(QStringLiteral("ELOWER"), QStringLiteral("e2"), QStringLiteral("e"));
        cat.addVolume(QStringLiteral("UNUSED"), QStringLiteral("u"), QStringLiteral("J"));
    }

    Catalogue cat;
    qv::ui::ScriptedUi ui;
};

struct Command {
    const char* what;
    std::function<void(qv::ui::ScriptedUi&)> run; // through the dialog's widgets
    QStringList messages;                 // the command's own failure texts, besides the store's
    std::function<void(Catalogue&)> done; // checks of the whole run
};

const Command commands[] = {
    {"register editor relabels a disk",
     [](qv::ui::ScriptedUi&) {
         TMediaForm form;
         if (!form.setUpOk())
             return;
         form.show();
         clickRow(form.wwDBGrid1, QStringLiteral("DISK1"));
         typeInto(form.VolLabel, QStringLiteral("disk2"));
         typeInto(form.MediaLabel, QStringLiteral("Navy box"));
         QTest::mouseClick(form.ApplyButton, Qt::LeftButton);
     },
     {"Cannot initialise the Volume/Media Label table.", "Cannot initialise the Album List Table.",
      "Cannot initialise the Image Info Table."},
     [](Catalogue& cat) {
         EXPECT_EQ(cat.labelOnDisk(QLatin1Char('D')), QStringLiteral("DISK2"));
         EXPECT_EQ(cat.albumField("AAAAAACA", "Volume Label"), QStringLiteral("DISK2"));
         EXPECT_EQ(cat.imageField("AAAAAACA", 1, "Reference Volume Label"), "DISK2");
         EXPECT_EQ(cat.imageField("AAAAAADA", 1, "Reference Volume Label"), "DISK2");
         EXPECT_EQ(cat.imageField("AAAAAACA", 3, "Reference Volume Label"), "EDISK");
         EXPECT_EQ(cat.volumes(),
                   (QStringList{"DISK2|Navy box|D", "EDISK|e1|E", "ELOWER|e2|e", "UNUSED|u|J"}));
     }},
    {"register editor purges unused volumes",
     [](qv::ui::ScriptedUi&) {
         TMediaForm form;
         if (!form.setUpOk())
             return;
         form.show();
         QTest::mouseClick(form.PurgeButton, Qt::LeftButton);
     },
     {"Cannot initialise the Volume/Media Label table.", "Cannot create temporary table.",
      "Cannot initialise the Image Info Table.", "Cannot initialise the LkAlbum Table."},
     [](Catalogue& cat) {
         // ELOWER is named by nothing, UNUSED only by an embedded image.
         EXPECT_EQ(cat.volumes(), (QStringList{"DISK1|Blue box|D", "EDISK|e1|E"}));
         EXPECT_TRUE(qv::db::tableExists(QStringLiteral(":QUORVELLA:EXISTS.DB")));
     }},
    {"drive letter E switched to F",
     [](qv::ui::ScriptedUi& ui) {
         TSwitchDialog form;
         form.show();
         chooseDrive(form.SwitchFrom, 'E');
         chooseDrive(form.SwitchTo, 'F');
         ui.answer(MsgResult::Yes);
         QTest::mouseClick(form.ApplyButton, Qt::LeftButton);
     },
     {"Cannot initialise the Album table.", "Cannot initialise the Volume/Media Info table.",
      "Cannot initialise the Image Info table."},
     [](Catalogue& cat) {
         EXPECT_EQ(cat.albumField("AAAAAADA", "Location"), QStringLiteral("F:\\albums\\"));
         EXPECT_EQ(cat.imageField("AAAAAACA", 3, "Actual File Name"), "F:\\PICS\\A.JPG");
         EXPECT_EQ(cat.imageField("AAAAAADA", 2, "Actual File Name"), "F:\\pics\\c.jpg");
         EXPECT_EQ(cat.imageField("AAAAAACA", 1, "Actual File Name"), "D:\\P\\A.JPG");
         EXPECT_EQ(cat.volumes(),
                   (QStringList{"DISK1|Blue box|D", "EDISK|e1|F", "ELOWER|e2|F", "UNUSED|u|J"}));
     }},
    {"references switched to a removable disk that is labelled on the way",
     [](qv::ui::ScriptedUi&) {
         TSwitchRefForm form(QStringLiteral("AAAAAACA"));
         if (!form.setUpOk())
             return;
         form.show();
         chooseDrive(form.DriveComboBox, 'H');
         typeInto(form.VolLabel, QStringLiteral("hcopy"));
         typeInto(form.MediaLabel, QStringLiteral("Copy stick"));
         QTest::mouseClick(form.ApplyButton, Qt::LeftButton);
     },
     {"Could not open Album table.", "Could not open Image Info table.",
      "Could not open Media/Volume Label table."},
     [](Catalogue& cat) {
         EXPECT_EQ(cat.labelOnDisk(QLatin1Char('H')), QStringLiteral("HCOPY"));
         EXPECT_EQ(cat.imageField("AAAAAACA", 3, "Actual File Name"), "H:\\PICS\\A.JPG");
         EXPECT_EQ(cat.imageField("AAAAAACA", 3, "Reference Volume Label"), "HCOPY");
         // No such file on H: the record stays.
         EXPECT_EQ(cat.imageField("AAAAAACA", 1, "Actual File Name"), "D:\\P\\A.JPG");
         EXPECT_TRUE(cat.volumes().contains(QStringLiteral("HCOPY|Copy stick|H")));
     }},
};

class EachCommand : public RelabelUnits, public ::testing::WithParamInterface<int> {};

TEST_P(EachCommand, AFailureAtAnyStepShowsAMessageAndChangesNothing) {
    const Command& command = commands[GetParam()];
    const QStringList before = catalogue();
    const int steps = qv::test::forEachFault(
        [&] {
            ui.clear();
            command.run(ui);
        },
        [&](int step) {
            EXPECT_EQ(catalogue(), before) << command.what << ", failure at step " << step;
            QStringList failures;
            for (const qv::ui::MessageRequest& m : ui.messages()) {
                if (m.kind != MsgKind::Confirmation)
                    failures << m.text;
            }
            ASSERT_EQ(failures.size(), 1) << command.what << ", failure at step " << step << ": "
                                          << failures.join(" | ").toStdString();
            EXPECT_TRUE(command.messages.contains(failures.first()) ||
                        failures.first().startsWith(QStringLiteral("Disk full.")))
                << command.what << ", failure at step " << step << ": "
                << failures.first().toStdString();
        });
    EXPECT_GT(steps, 2) << command.what;
    // The run that met no failure did the whole command, without a message.
    for (const qv::ui::MessageRequest& m : ui.messages())
        EXPECT_EQ(m.kind, MsgKind::Confirmation) << m.text.toStdString();
    EXPECT_NE(catalogue(), before) << command.what;
    command.done(cat);
}

INSTANTIATE_TEST_SUITE_P(RelabelAndSwitch, EachCommand,
                         ::testing::Range(0, int(std::size(commands))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             QString name = QString::fromLatin1(commands[info.param].what);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                          QStringLiteral("_"));
                             return name.toStdString();
                         });

// The commands from beneath the engine, over drive C and the disks, with the units' commit
// record in the program directory as the program's start-up puts it.
class RelabelBeneath : public RelabelUnits {
protected:
    RelabelBeneath() {
        units.emplace(cat.programDir());
        for (QChar d : QStringLiteral("C") + Drives)
            b.folders << qv::win::driveRoot(d);
        fixture.emplace(b.folders);
        b.restore = [this] {
            qv::db::closeUnitConnection();
            fixture->restore();
        };
        b.state = [this] { return qv::test::catalogueState(b.folders, qv::win::toDrivePath); };
        b.failures = [this] {
            QStringList failures;
            for (const qv::ui::MessageRequest& m : ui.messages())
                if (m.kind != MsgKind::Confirmation)
                    failures << m.text;
            return failures;
        };
    }
    qv::test::Beneath b;
    std::optional<qv::test::DirectoryCopy> fixture;
    std::optional<qv::test::CatalogueUnits> units;
};

// The same commands from beneath the engine: a full disk or a failing medium at each file call
// (each every-th), or a kill there. After the next start every table is whole, nothing is left
// over, the tables and the disks' labels are as before or as after, and a failure was reported
// exactly when the command did not end whole.
class CommandsBeneath : public RelabelBeneath, public ::testing::WithParamInterface<int> {};

// Calls of each command beneath the engine, some hundreds: each k-th is run.
constexpr int Every = 5;

TEST_P(CommandsBeneath, EachCallFailingOrKilledLeavesTheCatalogueWhole_every5) {
    const Command& command = commands[GetParam()];
    b.command = [&] {
        ui.clear();
        command.run(ui);
    };
    b.every = Every;
    qv::test::expectWholeFromBeneath(command.what, b);
}

INSTANTIATE_TEST_SUITE_P(RelabelAndSwitch, CommandsBeneath,
                         ::testing::Range(0, int(std::size(commands))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             QString name = QString::fromLatin1(commands[info.param].what);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                          QStringLiteral("_"));
                             return name.toStdString();
                         });

// Relabelling killed at each of its calls, and then the tables read by a second user (another
// process with a home of its own) before any start: the user finds every table relabelled or
// none. The next start then puts the disk's label with the tables.
TEST_F(RelabelBeneath, ASecondUserFindsARelabellingKilledAtAnyCallWhole) {
    b.command = [&] {
        ui.clear();
        commands[0].run(ui);
    };
    b.every = 1;
    // The catalogue's tables alone (the disks' labels are no table).
    const QString programNative = qv::win::toNativePath(cat.programDir());
    qv::test::expectSecondOpenerFindsItWhole(commands[0].what, b, [&] {
        return qv::test::catalogueState({programNative}, qv::win::toDrivePath);
    });
    qv::db::closeUnitConnection();
}

// Relabelling killed at each of its calls, and the disk away at the next start: its root gone
// (the drive not ready), or an empty folder where its root was (a mount point without its
// disk). The unit waits whole and nothing is written into the empty folder; once the disk is
// back the next start finishes it, and the tables and every disk's label are as before or as
// after, with nothing left over.
TEST_F(RelabelBeneath, ARelabellingKilledAtAnyCallWaitsForItsDiskAndIsFinishedWhenItIsBack) {
    // The tables and the disks' labels (files the snapshot of tables passes over).
    b.state = [&] {
        qv::test::CatalogueState state = qv::test::catalogueState(b.folders, qv::win::toDrivePath);
        for (QChar d : Drives)
            state.lines << QString(d) + QStringLiteral(": label ") + qv::win::volumeLabel(d);
        return state;
    };
    b.command = [&] {
        ui.clear();
        commands[0].run(ui);
    };
    const qv::test::CatalogueState before = b.state();
    b.command();
    qv::test::nextStart();
    const qv::test::CatalogueState after = b.state();
    ASSERT_NE(after, before);
    b.restore();
    qv::test::expectWaitsForTheDisk(commands[0].what, b, qv::win::driveRoot(QLatin1Char('D')),
                                    qv::win::toNativePath(cat.programDir() + "QVUNITS"),
                                    {before, after});
}

// A disk that refuses its new label (a CD) leaves the register row and every reference as they
// were, although they are stored before the label is written.
TEST_F(RelabelUnits, ADiskThatRefusesTheLabelKeepsTheCatalogueAsItWas) {
    const QString d = qv::win::driveRoot(QLatin1Char('D'));
    const QStringList before = catalogue();
    QFile::setPermissions(d, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther);
    {
        TMediaForm form;
        form.show();
        clickRow(form.wwDBGrid1, QStringLiteral("DISK1"));
        typeInto(form.VolLabel, QStringLiteral("DISK2"));
        QTest::mouseClick(form.ApplyButton, Qt::LeftButton);
    }
    QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(ui.texts(),
              QStringList{QStringLiteral("The Volume Label could not be changed. You may not have "
                                         "sufficient access rights or the volume is read-only.")});
    EXPECT_EQ(catalogue(), before);
}

// Switching a drive letter rewrites only the paths whose first character is that letter in
// either case, over more rows than one slice, and shows each slice's progress.
TEST_F(RelabelUnits, LetterSwitchOverManySlicesChangesExactlyThePathsOnTheDrive) {
    for (int n = 10; n < 1210; ++n)
        cat.addImage(QStringLiteral("AAAAAAEA"), n,
                     QString(n % 3 == 0   ? "e"
                             : n % 3 == 1 ? "E"
                                          : "X") +
                         QStringLiteral(":\\BULK\\%1.JPG").arg(n),
                     true, QStringLiteral("EDISK"));
    QStringList progress;
    SwitchCatalogueLetter(QLatin1Char('e'), QLatin1Char('F'),
                          [&](const QString& t) { progress << t; });
    for (int n = 10; n < 1210; ++n)
        EXPECT_EQ(cat.imageField("AAAAAAEA", n, "Actual File Name"),
                  QString(n % 3 == 2 ? "X" : "F") + QStringLiteral(":\\BULK\\%1.JPG").arg(n));
    EXPECT_EQ(
        progress.filter(QStringLiteral("Image Files")),
        (QStringList{"Image Files - Record 1 of 1205", "Image Files - Record 501 of 1205",
                     "Image Files - Record 1001 of 1205", "Image Files - Record 1205 of 1205"}));
}

} // namespace
