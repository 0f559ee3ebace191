// The new-album and album edit dialogs as units of work: each command, run through its
// dialog's widgets with a store failure at each of its steps in turn, shows one message and
// leaves every table, file and disk label as it was; run whole, it changes them as one.
#include "maintain/albedit.h"
#include "maintain/maintwidgets.h"
#include "maintain/newalbm.h"
#include "support_albums.h"
#include "support_units.h"

#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"
#include "support/unitfaults.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using albumtest::Catalogue;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

// Replaces the text through key events rather than setText. Ctrl+A and Delete clear whatever the
// dialog filled in, then the text is typed key by key.
void typeInto(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

class AlbumUnits : public ::testing::Test {
protected:
    // Drive D carries label PHOTOS1. PHOTOS1 is registered with media "Blue box" and is referenced
    // by album AAAAAABA and its image 1. Drive E has no label and an empty NEW folder. So the
    // cases can change a registered disk's media, relabel it, or label a new disk.
    AlbumUnits() {
        cat.addDrive(QLatin1Char('D'), QStringLiteral("PHOTOS1"));
        QDir(qv::win::driveRoot(QLatin1Char('D'))).mkpath(QStringLiteral("ALBUMS"));
        // addDrive returns the drive's native root, and the NEW folder is made there.
        QDir(cat.addDrive(QLatin1Char('E'), QString())).mkpath(QStringLiteral("NEW"));
        cat.addAlbum(QStringLiteral("AAAAAAAA"), QStringLiteral("IMAGE POOL"),
                     QStringLiteral("C:\\PROG\\"));
        cat.addAlbum(QStringLiteral("AAAAAABA"), QStringLiteral("On photos 1"),
                     QStringLiteral("D:\\ALBUMS\\"), QStringLiteral("PHOTOS1"));
        cat.addImage(QStringLiteral("AAAAAABA"), 1, QStringLiteral("D:\\P\\A.JPG"), true,
                     QStringLiteral("PHOTOS1"));
        cat.addVolume(QStringLiteral("PHOTOS1"), QStringLiteral("Blue box"), QStringLiteral("D"));
    }

    // Every table and file of the program directory, and the labels of the disks.
    QStringList catalogue() {
        // The sandbox root of drive C holds the program directory. The disk labels are added
        // because they are not files under C.
        QStringList lines =
            qv::test::catalogueState({qv::win::driveRoot(QLatin1Char('C'))}, qv::win::toDrivePath)
                .lines;
        for (QChar d : {QLatin1Char('D'), QLatin1Char('E')})
            lines << QString(d) + QStringLiteral(": label ") + cat.labelOnDisk(d);
        return lines;
    }

    Catalogue cat;
    qv::ui::ScriptedUi ui;
};

// A new album on the directory, with the name and the labels typed (a null label is left as
// the dialog shows it).
void newAlbum(const QString& dir, const QString& name, const QString& volume,
              const QString& media) {
    // A failed setup ends the command here. Any message it showed is what the fault check
    // inspects.
    TAlbLocnDialog form;
    if (!form.setUpOk())
        return;
    form.show();
    form.DirectoryListBox1->setDirectory(dir);
    typeInto(form.AlbumName, name);
    // A null string skips the field and leaves what the dialog filled in for the directory's disk.
    // An empty string would clear the field instead.
    if (!volume.isNull())
        typeInto(form.VolLabel, volume);
    if (!media.isNull())
        typeInto(form.MediaLabel, media);
    QTest::mouseClick(form.OKButton, Qt::LeftButton);
}

// One command under test: its description, the action that drives its dialog, its own failure
// texts, and the checks run on the catalogue after the final, unfailed run.
struct Command {
    const char* what;
    std::function<void()> run;
    QStringList messages; // the command's own failure texts, besides the store's
    std::function<void(Catalogue&)> done;
};

// These are the failure texts the new-album dialog may show besides the store's "Disk full.". A
// failed run passes only if its one error box shows one of these.
const QStringList NewAlbumTexts = {
    "Cannot access Album table.", "Cannot access Image Info table.",
    "Cannot access Volume/Media table.", "Cannot access Configuration Information.",
    "Could not apply Volume Label. You do not have sufficient access rights or the volume is "
    "read-only."};

// Each new album gets id AAAAAACA, the one following AAAAAABA, and becomes the last album used.
const Command commands[] = {
    {"new album with the disk's media label changed",
     [] { newAlbum("D:\\ALBUMS", "Harbour", QString(), "Red box"); }, NewAlbumTexts,
     [](Catalogue& cat) {
         EXPECT_EQ(cat.albumField("AAAAAACA", "Album"), QStringLiteral("Harbour"));
         EXPECT_EQ(cat.albumField("AAAAAACA", "Location"), QStringLiteral("D:\\ALBUMS\\"));
         EXPECT_EQ(cat.lastAlbum(), QStringLiteral("AAAAAACA"));
         // Volumes are listed as label|media|drive. Only the media of PHOTOS1 changed.
         EXPECT_EQ(cat.volumes(), QStringList({"PHOTOS1|Red box|D"}));
     }},
    {"new album relabelling a registered disk",
     [] { newAlbum("D:\\ALBUMS", "Harbour", "PHOTOS2", QString()); }, NewAlbumTexts,
     [](Catalogue& cat) {
         // Relabelling D renames PHOTOS1 to PHOTOS2 wherever it is referenced: the older album,
         // its image, the new album and the register row, whose media stays Blue box.
         EXPECT_EQ(cat.labelOnDisk(QLatin1Char('D')), QStringLiteral("PHOTOS2"));
         EXPECT_EQ(cat.albumField("AAAAAABA", "Volume Label"), QStringLiteral("PHOTOS2"));
         EXPECT_EQ(cat.imageField("AAAAAABA", 1, "Reference Volume Label"), "PHOTOS2");
         EXPECT_EQ(cat.albumField("AAAAAACA", "Volume Label"), QStringLiteral("PHOTOS2"));
         EXPECT_EQ(cat.volumes(), QStringList({"PHOTOS2|Blue box|D"}));
     }},
    {"new album labelling a new disk", [] { newAlbum("E:\\NEW", "Beach", "SANDY", "Green box"); },
     NewAlbumTexts,
     [](Catalogue& cat) {
         EXPECT_EQ(cat.labelOnDisk(QLatin1Char('E')), QStringLiteral("SANDY"));
         EXPECT_EQ(cat.albumField("AAAAAACA", "Location"), QStringLiteral("E:\\NEW\\"));
         // E had no register row, so a row for SANDY is added beside PHOTOS1's.
         EXPECT_EQ(cat.volumes(), QStringList({"PHOTOS1|Blue box|D", "SANDY|Green box|E"}));
     }},
    {"album edit renames and writes the title page",
     [] {
         TAlbEditForm form(QStringLiteral("AAAAAABA"));
         if (!form.setUpOk())
             return;
         form.show();
         typeInto(form.DBMemo1, QStringLiteral("Summer 1998"));
         typeInto(form.Edit1, QStringLiteral("Lake"));
         QTest::mouseClick(form.OKButton, Qt::LeftButton);
     },
     {"Cannot initialise the Album Table.", "Cannot locate the Album for Editing."},
     [](Catalogue& cat) {
         EXPECT_EQ(cat.albumField("AAAAAABA", "Album"), QStringLiteral("Lake"));
         EXPECT_EQ(cat.albumField("AAAAAABA", "Comments"), QStringLiteral("Summer 1998"));
     }},
};

class EachCommand : public AlbumUnits, public ::testing::WithParamInterface<int> {};

TEST_P(EachCommand, AFailureAtAnyStepShowsAMessageAndChangesNothing) {
    const Command& command = commands[GetParam()];
    // Clears the UI at the start of every run, so the messages checked afterwards come from that
    // run alone. It then queues four answers, each chosen from the question's text: a "specify"
    // question gets No, any other confirmation Yes, and any other box Ok.
    const auto answerYes = [this] {
        ui.clear();
        for (int i = 0; i < 4; ++i)
            ui.answerWith([](const qv::ui::MessageRequest& request) {
                // Yes to go on (change a label); No to "do you want to specify..." questions.
                return request.text.startsWith(QStringLiteral("Do you want to specify")) ||
                               request.text.contains(QStringLiteral("Do you wish to specify"))
                           ? MsgResult::No
                       : request.kind == MsgKind::Confirmation ? MsgResult::Yes
                                                               : MsgResult::Ok;
            });
    };
    // Each failed run must show one box and leave catalogue() unchanged. The final run must then
    // change it.
    unitstest::ExpectEachFailureChangesNothing(
        command.what, ui, [this] { return catalogue(); },
        [&] {
            answerYes();
            command.run();
        },
        command.messages);
    // Runs on the catalogue left by the final, unfailed run.
    command.done(cat);
}

// Creates one test per command, named from its description through CaseName.
INSTANTIATE_TEST_SUITE_P(NewAlbumAndAlbumEdit, EachCommand,
                         ::testing::Range(0, int(std::size(commands))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return unitstest::CaseName(commands[info.param].what);
                         });

} // namespace
