/*
 * Tests the new-album location dialog and the helpers it relies on: the album id counter, the
 * free-space text, the drive type names, and how the dialog picks directories, checks labels and
 * writes to the catalogue. Each fixture test builds a Catalogue holding an image pool album, one
 * demo album and a labelled drive D with an ALBUMS folder. It also creates a ScriptedUi, which
 * records the messages shown and gives scripted answers to questions. Tests work the dialog
 * through its widgets and OKButtonClick, then read the catalogue back to check rows, labels and
 * the album counter.
 */
#include "core/tools.h"
#include "maintain/maintwidgets.h"
#include "maintain/newalbm.h"
#include "maintain/saberlin.h"
#include "support_albums.h"

#include "platform/ui/dialogs.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

using albumtest::Catalogue;
using qv::ui::MsgResult;

namespace {

// One row of the id table: the last id handed out and the id expected after it.
struct IdCase {
    const char* last;
    const char* next; // empty: the ids are used up
};

class AlbumIdAdvance : public ::testing::TestWithParam<IdCase> {};

// exhausted starts true, and the other test starts it false, so the flag must really be written:
// true when no id is left and false when one is.
TEST_P(AlbumIdAdvance, CountsOverAToYWithCharacterEightFixed) {
    bool exhausted = true;
    const QString next = AdvanceAlbumId(QString::fromLatin1(GetParam().last), &exhausted);
    EXPECT_EQ(next, QString::fromLatin1(GetParam().next));
    EXPECT_EQ(exhausted, next.isEmpty());
}

// Worked rows: "AAAAAAYA" gives "AAAAABAA", so Y in character 7 wraps to A and carries into
// character 6. "AAAAAAYZ" gives "AAAAABAZ", so character 8 keeps its letter whatever it is. "ABC"
// gives "ABCAAABA", so a short id is padded with A to eight characters and then advanced.
// "YYYYYYYA" gives an empty id and sets exhausted.
INSTANTIATE_TEST_SUITE_P(
    Table, AlbumIdAdvance,
    ::testing::Values(IdCase{"AAAAAABA", "AAAAAACA"}, IdCase{"AAAAAAYA", "AAAAABAA"},
                      IdCase{"AAAAAXYA", "AAAAAYAA"}, IdCase{"AYYYYYYA", "BAAAAAAA"},
                      IdCase{"AAAAAAAQ", "AAAAAABQ"}, IdCase{"AAAAAAYZ", "AAAAABAZ"},
                      IdCase{"ABC", "ABCAAABA"},
                      // The counter has run out: wrapping would give
                      // the image pool's id.
                      IdCase{"YYYYYYYA", ""}, IdCase{"YYYYYYYB", ""}));

// From V in character 6, character 7 wraps past Y every 25 steps, so 700 steps carry through
// characters 6 and 5 many times. Each step must keep Z out of the counted characters and leave
// character 8 at A.
TEST(AlbumIdAdvance, NeverProducesZInTheCountedCharacters) {
    QString id = QStringLiteral("AAAAAVAA");
    for (int i = 0; i < 700; ++i) {
        bool exhausted = false;
        id = AdvanceAlbumId(id, &exhausted);
        ASSERT_FALSE(exhausted);
        ASSERT_FALSE(id.left(7).contains(QLatin1Char('Z'))) << id.toStdString();
        ASSERT_EQ(id.at(7), QLatin1Char('A'));
    }
}

// A byte count and the exact text SpaceText must give for it.
struct SpaceCase {
    qint64 bytes;
    const char* text;
};

class SpaceTexts : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(SpaceTexts, MegabytesInSevenCharacters) {
    EXPECT_EQ(SpaceText(GetParam().bytes), QString::fromLatin1(GetParam().text));
}

// The number is right-aligned in seven characters before "MB". For example, 523.4 MB shows as "
// 523.4MB" and 0.04 MB rounds to "    0.0MB". Exactly 2047 MB is still shown in figures, but
// 200000 bytes more switches to ">2GB". A count of -1 gives an empty text.
INSTANTIATE_TEST_SUITE_P(Table, SpaceTexts,
                         ::testing::Values(SpaceCase{qint64(523.4 * 1048576), "  523.4MB"},
                                           SpaceCase{qint64(0.04 * 1048576), "    0.0MB"},
                                           SpaceCase{0, "    0.0MB"},
                                           SpaceCase{qint64(2047) * 1048576, " 2047.0MB"},
                                           SpaceCase{qint64(2047) * 1048576 + 200000, ">2GB"},
                                           SpaceCase{qint64(80) * 1024 * 1048576, ">2GB"},
                                           SpaceCase{-1, ""}));

// Codes 0 and 1 both read "Invalid", and codes 2 to 6 follow the order of the Windows drive-type
// codes.
TEST(DriveTypeTexts, EveryTypeHasItsText) {
    const QStringList texts = {DriveTypeText(0), DriveTypeText(1), DriveTypeText(2),
                               DriveTypeText(3), DriveTypeText(4), DriveTypeText(5),
                               DriveTypeText(6)};
    EXPECT_EQ(texts, (QStringList{"Invalid", "Invalid", "Removable", "Fixed", "Network", "CD-ROM",
                                  "RAM DISK"}));
}

class NewAlbum : public ::testing::Test {
protected:
    // The image pool takes AAAAAAAA and the demo album AAAAAABA, so the next id handed out is
    // AAAAAACA. Drive D gets an ALBUMS folder so the list can open there. PHOTOS1 is registered
    // with media label "Blue box" on drive D.
    NewAlbum() {
        cat.addAlbum(QStringLiteral("AAAAAAAA"), QStringLiteral("IMAGE POOL"),
                     QStringLiteral("C:\\PROG\\"));
        cat.addAlbum(QStringLiteral("AAAAAABA"), QStringLiteral("DEMO ALBUM"),
                     QStringLiteral("C:\\PROG\\"));
        cat.addDrive(QLatin1Char('D'), QStringLiteral("PHOTOS1"));
        QDir(qv::win::driveRoot(QLatin1Char('D'))).mkpath(QStringLiteral("ALBUMS"));
        cat.addVolume(QStringLiteral("PHOTOS1"), QStringLiteral("Blue box"), QStringLiteral("D"));
    }

    // A dialog on D:\ALBUMS with the name typed.
    std::unique_ptr<TAlbLocnDialog> dialogOn(const QString& dir, const QString& name) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in a function
        // that returns void.
        auto form = std::make_unique<TAlbLocnDialog>();
        EXPECT_TRUE(form->setUpOk());
        EXPECT_TRUE(form->DirectoryListBox1->setDirectory(dir));
        form->AlbumName->setText(name);
        return form;
    }

    Catalogue cat;
    qv::ui::ScriptedUi ui;
};

// The dialog opens on the fixture's album location C:\PROG\, shown without its trailing backslash.
// Moving the list to D:\ALBUMS fills in D's registered volume and media labels, and the Default
// button takes the list back to C:\PROG.
TEST_F(NewAlbum, OpensOnTheProgramDirectoryWithItsDriveDetails) {
    TAlbLocnDialog form;
    ASSERT_TRUE(form.setUpOk());
    EXPECT_EQ(form.selectedDirectory(), QStringLiteral("C:\\PROG"));
    EXPECT_EQ(form.DriveType->text(), QStringLiteral("Fixed"));
    // Either form is accepted, because the free space on the real drive C decides which one is
    // shown.
    EXPECT_TRUE(form.AvailSpace->text().endsWith(QStringLiteral("MB")) ||
                form.AvailSpace->text() == QStringLiteral(">2GB"));

    form.DirectoryListBox1->setDirectory(QStringLiteral("D:\\ALBUMS"));
    EXPECT_EQ(form.VolLabel->text(), QStringLiteral("PHOTOS1"));
    EXPECT_EQ(form.MediaLabel->text(), QStringLiteral("Blue box"));
    form.DefaultButtonClick();
    EXPECT_EQ(form.selectedDirectory(), QStringLiteral("C:\\PROG"));
}

// The directory list of the new-album and export dialogs opens at the first folder asked for
// that exists, else at the folder a dialog last left from, else at drive C; never at no folder
// or at the process's working directory. The albums' location comes before the last folder.
TEST_F(NewAlbum, OpensAtTheAlbumsLocationElseTheLastFolderElseDriveC) {
    // The last dialog folder is shared by the whole process, so the guard clears it and later
    // tests do not open there.
    const auto forget = qScopeGuard([] { qv::ui::setLastDialogFolder({}); });
    // Each row: the folder asked for, the remembered last folder, and the folder the list must
    // open at. D:\GONE and D:\GONE\TOO do not exist, so in the fourth row both choices fail and
    // the list falls back to C:\.
    const struct {
        const char* asked;
        const char* last;
        const char* opens;
    } cases[] = {
        {"C:\\PROG\\", "D:\\ALBUMS\\", "C:\\PROG"},
        {"D:\\GONE\\", "D:\\ALBUMS\\", "D:\\ALBUMS"},
        {"", "D:\\ALBUMS", "D:\\ALBUMS"},
        {"D:\\GONE\\", "D:\\GONE\\TOO\\", "C:\\"},
        {"", "", "C:\\"},
    };
    // The working directory is moved to D:\ALBUMS, so a list that fell back to the working
    // directory would show up as a wrong result in the last two rows.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(qv::win::toNativePath(QStringLiteral("D:\\ALBUMS"))));
    for (const auto& c : cases) {
        qv::ui::setLastDialogFolder(QString::fromLatin1(c.last));
        DirectoryListBox list;
        list.openAtFirstOf({QString::fromLatin1(c.asked)});
        EXPECT_EQ(list.directory(), QString::fromLatin1(c.opens)) << c.asked << " " << c.last;
    }
    QDir::setCurrent(cwd);

    // The dialog itself opens at the albums' location though a last folder is known.
    qv::ui::setLastDialogFolder(QStringLiteral("D:\\ALBUMS\\"));
    TAlbLocnDialog form;
    ASSERT_TRUE(form.setUpOk());
    EXPECT_EQ(form.selectedDirectory(), QStringLiteral("C:\\PROG"));
}

// A drive chosen in the drive box whose medium is gone cannot be shown: the user hears so, and
// the drive box goes back to the drive whose directories the list shows, so that its details
// and OK agree with what is shown.
TEST_F(NewAlbum, ADriveThatIsNotReadyIsToldAndTheDriveBoxGoesBack) {
    // addDrive returns the root folder of drive E; removing it leaves E listed but with no medium.
    const QString e = cat.addDrive(QLatin1Char('E'), QStringLiteral("CARD"));
    ASSERT_TRUE(QDir(e).removeRecursively()); // the card taken out
    TAlbLocnDialog form;
    ASSERT_TRUE(form.setUpOk());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Messages from opening the dialog are dropped, so only the message about drive E is checked.
    ui.clear();
    // Drive items carry their lower-case letter as item data. The item must not be the first one,
    // so that there is an item above it to start from.
    const int cardItem = form.DriveComboBox1->findData(QStringLiteral("e"));
    ASSERT_GT(cardItem, 0);
    form.DriveComboBox1->setFocus();
    // The box starts on the item above E, so that the key press, as a user's would, is what moves
    // onto E.
    form.DriveComboBox1->setCurrentIndex(cardItem - 1);
    QTest::keyClick(form.DriveComboBox1, Qt::Key_Down); // the user moves onto drive E
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Drive unavailable.")});
    EXPECT_EQ(form.selectedDirectory(), QStringLiteral("C:\\PROG"));
    // The box is back on C, the drive of the directory the list still shows, and the drive details
    // agree with it.
    EXPECT_EQ(form.DriveComboBox1->drive().toUpper(), QLatin1Char('C'));
    EXPECT_EQ(form.DriveType->text(), QStringLiteral("Fixed"));
}

// Each caption with an underlined letter names its control: the letter is underlined, not
// shown as an ampersand, and Alt with it moves the focus there.
TEST_F(NewAlbum, CaptionsUnderlineTheirLetterAndMoveTheFocus) {
    TAlbLocnDialog form;
    ASSERT_TRUE(form.setUpOk());
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // A single ampersand marks a mnemonic, while "&&" shows a literal ampersand. A label that has
    // a mnemonic but no buddy would show the ampersand itself, and Alt with the letter would not
    // move the focus.
    for (QLabel* label : form.findChildren<QLabel*>()) {
        const QString text = label->text();
        if (text.contains(QLatin1Char('&')) && !text.contains(QStringLiteral("&&")))
            EXPECT_NE(label->buddy(), nullptr) << text.toStdString();
    }
    const struct {
        Qt::Key key;
        QWidget* control;
    } cases[] = {{Qt::Key_N, form.AlbumName},
                 {Qt::Key_V, form.DriveComboBox1},
                 {Qt::Key_D, form.DirectoryListBox1}};
    for (const auto& c : cases) {
        // Focus goes back to OK before each key, so every move that the test sees comes from the
        // Alt key alone.
        form.OKButton->setFocus();
        QTest::keyClick(&form, c.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), c.control) << c.key;
    }
    // Alt+F is the Default button's own, which takes the list back to the program directory.
    form.DirectoryListBox1->setDirectory(QStringLiteral("D:\\ALBUMS"));
    form.OKButton->setFocus();
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    // The button shows itself pressed for a moment before it acts.
    EXPECT_TRUE(QTest::qWaitFor(
        [&form] { return form.selectedDirectory() == QStringLiteral("C:\\PROG"); }, 2000));
    // The dialog is closed before it goes out of scope.
    form.reject();
}

// The new album takes AAAAAACA, the id after the fixture's AAAAAABA. Its location keeps the
// trailing backslash, its table is recorded as not yet created, and its volume label is read from
// drive D.
TEST_F(NewAlbum, OkWritesTheAlbumRowAndAdvancesTheCounter) {
    auto form = dialogOn(QStringLiteral("D:\\ALBUMS"), QStringLiteral("Holidays"));
    form->OKButtonClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(ui.texts(), QStringList());
    EXPECT_EQ(cat.lastAlbum(), QStringLiteral("AAAAAACA"));
    EXPECT_EQ(cat.albumField("AAAAAACA", "Album"), QStringLiteral("Holidays"));
    EXPECT_EQ(cat.albumField("AAAAAACA", "Location"), QStringLiteral("D:\\ALBUMS\\"));
    EXPECT_EQ(cat.albumField("AAAAAACA", "Table Name"), QStringLiteral("AAAAAACA"));
    EXPECT_EQ(cat.albumField("AAAAAACA", "Table Created"), QStringLiteral("false"));
    EXPECT_EQ(cat.albumField("AAAAAACA", "Volume Label"), QStringLiteral("PHOTOS1"));
    // The write test leaves nothing behind.
    EXPECT_FALSE(QFile::exists(qv::win::toNativePath(QStringLiteral("D:\\ALBUMS\\~~567~~.TMP"))));
}

// The name check ignores case. The refused OK leaves the counter at AAAAAABA, so the accepted
// second try still gets AAAAAACA: a refusal uses up no id.
TEST_F(NewAlbum, NameDifferingOnlyInCaseIsRefusedAndAnotherNameThenSucceeds) {
    auto form = dialogOn(QStringLiteral("D:\\ALBUMS"), QStringLiteral("demo album"));
    form->OKButtonClick();
    EXPECT_EQ(ui.texts(),
              QStringList{QStringLiteral("The Album name specified has already been used.")});
    // The result stays at its starting value 0, so the dialog is neither accepted nor closed.
    EXPECT_EQ(form->result(), 0);
    EXPECT_EQ(cat.lastAlbum(), QStringLiteral("AAAAAABA"));

    ui.clear();
    form->AlbumName->setText(QStringLiteral("Demo Album 2"));
    form->OKButtonClick();
    EXPECT_EQ(ui.texts(), QStringList());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(cat.albumField("AAAAAACA", "Album"), QStringLiteral("Demo Album 2"));
}

// Only the two fixture albums remain, so nothing was written for the empty name.
TEST_F(NewAlbum, EmptyNameIsRefused) {
    auto form = dialogOn(QStringLiteral("D:\\ALBUMS"), QString());
    form->OKButtonClick();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("The album name MUST be specified.")});
    EXPECT_EQ(cat.albumNames().size(), 2);
}

// YYYYYYYA leaves no id to hand out. The two Yes answers accept changing the volume label and the
// media label, and the third message is the error, shown with a beep. Drive D still carries
// PHOTOS1, so the counter is checked before the disk is relabelled.
TEST_F(NewAlbum, UsedUpCounterRefusesTheAlbumAndChangesNothing) {
    cat.setLastAlbum(QStringLiteral("YYYYYYYA"));
    auto form = dialogOn(QStringLiteral("D:\\ALBUMS"), QStringLiteral("One too many"));
    form->VolLabel->setText(QStringLiteral("NEWLABEL"));
    form->MediaLabel->setText(QStringLiteral("Red box"));
    ui.answer({MsgResult::Yes, MsgResult::Yes}); // change the volume label, the media label
    form->OKButtonClick();
    ASSERT_EQ(ui.messages().size(), 3);
    EXPECT_EQ(ui.messages().last().kind, qv::ui::MsgKind::Error);
    EXPECT_TRUE(ui.messages().last().beep);
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(cat.lastAlbum(), QStringLiteral("YYYYYYYA"));
    EXPECT_EQ(cat.albumNames(), (QStringList{"IMAGE POOL", "DEMO ALBUM"}));
    // Refused before the disk was touched.
    EXPECT_EQ(cat.labelOnDisk(QLatin1Char('D')), QStringLiteral("PHOTOS1"));
}

// The third argument makes drive E report as removable, as the DriveType check confirms, and its
// empty label sets off the label question.
TEST_F(NewAlbum, UnlabelledRemovableDiskAsksForALabel) {
    cat.addDrive(QLatin1Char('E'), QString(), true);
    auto form = dialogOn(QStringLiteral("E:\\"), QStringLiteral("Stick"));
    EXPECT_EQ(form->DriveType->text(), QStringLiteral("Removable"));
    // Even with Yes given, the first OK is not accepted: the user still has to type a label before
    // OK can succeed.
    ui.answer(MsgResult::Yes);
    form->OKButtonClick();
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(ui.texts().first().startsWith(
        QStringLiteral("The disk does not have a Volume Label.\r\n\r\n")));
    EXPECT_EQ(form->result(), 0);

    // Labelled now, with a media label: the disk is labelled and registered.
    ui.clear();
    form->VolLabel->setText(QStringLiteral("STICK1"));
    form->MediaLabel->setText(QStringLiteral("Green stick"));
    form->OKButtonClick();
    EXPECT_EQ(ui.texts(), QStringList());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(cat.labelOnDisk(QLatin1Char('E')), QStringLiteral("STICK1"));
    // Register rows are listed as volume label, media label and drive letter, separated by bars.
    EXPECT_TRUE(cat.volumes().contains(QStringLiteral("STICK1|Green stick|E")));
    EXPECT_EQ(cat.albumField("AAAAAACA", "Volume Label"), QStringLiteral("STICK1"));
}

// An album and a linked image already name PHOTOS1, and the counter is moved so the new album
// becomes AAAAAADA. The prompt is checked word for word. After Yes, every reference, the new album
// and the register key take PHOTOS2, and the row keeps its media label and drive.
TEST_F(NewAlbum, ChangingARegisteredLabelReReferencesTheCatalogue) {
    cat.addAlbum(QStringLiteral("AAAAAACA"), QStringLiteral("Old"), QStringLiteral("D:\\OLD\\"),
                 QStringLiteral("PHOTOS1"));
    cat.addImage(QStringLiteral("AAAAAACA"), 1, QStringLiteral("D:\\OLD\\A.JPG"), true,
                 QStringLiteral("PHOTOS1"));
    cat.setLastAlbum(QStringLiteral("AAAAAACA"));
    auto form = dialogOn(QStringLiteral("D:\\ALBUMS"), QStringLiteral("New"));
    form->VolLabel->setText(QStringLiteral("PHOTOS2"));
    ui.answer(MsgResult::Yes);
    form->OKButtonClick();
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_EQ(ui.texts().first(),
              QStringLiteral("Volume Label \"PHOTOS1\" references other albums and/or image "
                             "files. If it is changed to \"PHOTOS2\", you will need to wait "
                             "whilst  these albums and/or images are re-referenced to "
                             "\"PHOTOS2\r\n\r\nDo you want change the Volume Label?"));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(cat.labelOnDisk(QLatin1Char('D')), QStringLiteral("PHOTOS2"));
    EXPECT_EQ(cat.albumField("AAAAAACA", "Volume Label"), QStringLiteral("PHOTOS2"));
    EXPECT_EQ(cat.imageField("AAAAAACA", 1, "Reference Volume Label"), QStringLiteral("PHOTOS2"));
    EXPECT_EQ(cat.albumField("AAAAAADA", "Volume Label"), QStringLiteral("PHOTOS2"));
    EXPECT_EQ(cat.volumes(), QStringList{QStringLiteral("PHOTOS2|Blue box|D")});
}

// Clearing the label of a registered volume is refused, and the disk keeps PHOTOS1.
TEST_F(NewAlbum, BlankingARegisteredLabelIsRefused) {
    auto form = dialogOn(QStringLiteral("D:\\ALBUMS"), QStringLiteral("New"));
    form->VolLabel->clear();
    form->OKButtonClick();
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(ui.texts().first().startsWith(
        QStringLiteral("Volume Label \"PHOTOS1\" is currently used to reference")));
    EXPECT_EQ(cat.labelOnDisk(QLatin1Char('D')), QStringLiteral("PHOTOS1"));
}

// The question about changing the media label comes first, so the refusal is the last message.
TEST_F(NewAlbum, MediaLabelOfAnotherVolumeIsRefused) {
    cat.addVolume(QStringLiteral("OTHER"), QStringLiteral("Red box"), QStringLiteral("F"));
    auto form = dialogOn(QStringLiteral("D:\\ALBUMS"), QStringLiteral("New"));
    form->MediaLabel->setText(QStringLiteral("Red box"));
    ui.answer(MsgResult::Yes); // change the media label
    form->OKButtonClick();
    EXPECT_EQ(ui.texts().last(),
              QStringLiteral("The Media Label Red box has already been used for Volume OTHER."));
    EXPECT_NE(form->result(), QDialog::Accepted);
}

// A probe file left with old content from an earlier run must not be taken as a sign that the
// drive cannot be written. OK still succeeds and the file is removed.
TEST_F(NewAlbum, ProbeFileLeftBehindDoesNotMakeTheDriveReadOnly) {
    const QString probe =
        qv::win::toNativePath(QStringLiteral("D:\\ALBUMS")) + QStringLiteral("/~~567~~.TMP");
    QFile leftover(probe);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("old");
    leftover.close();
    auto form = dialogOn(QStringLiteral("D:\\ALBUMS"), QStringLiteral("Holidays"));
    form->OKButtonClick();
    EXPECT_EQ(ui.texts(), QStringList());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(cat.albumField("AAAAAACA", "Album"), QStringLiteral("Holidays"));
    EXPECT_FALSE(QFile::exists(probe));
}

// Moving within drive D keeps the labels the user typed. Moving to C shows C's own label from the
// disk and no media label, because C is not registered. Coming back to D shows the registered
// values, so typed labels are lost once the drive changes.
TEST_F(NewAlbum, LabelsTypedForTheDiskSurviveBrowsingItsDirectories) {
    auto form = dialogOn(QStringLiteral("D:\\ALBUMS"), QStringLiteral("Holidays"));
    form->VolLabel->setText(QStringLiteral("PHOTOS2"));
    form->MediaLabel->setText(QStringLiteral("Red box"));
    ASSERT_TRUE(form->DirectoryListBox1->setDirectory(QStringLiteral("D:\\")));
    EXPECT_EQ(form->VolLabel->text(), QStringLiteral("PHOTOS2"));
    EXPECT_EQ(form->MediaLabel->text(), QStringLiteral("Red box"));

    // Another drive shows that drive's details.
    ASSERT_TRUE(form->DirectoryListBox1->setDirectory(QStringLiteral("C:\\PROG")));
    // The expected label is read from the real drive C, so the test does not depend on the
    // machine's label.
    EXPECT_EQ(form->VolLabel->text(), ReadVolumeLabel(QStringLiteral("C:\\PROG")));
    EXPECT_EQ(form->MediaLabel->text(), QString());
    ASSERT_TRUE(form->DirectoryListBox1->setDirectory(QStringLiteral("D:\\ALBUMS")));
    EXPECT_EQ(form->VolLabel->text(), QStringLiteral("PHOTOS1"));
    EXPECT_EQ(form->MediaLabel->text(), QStringLiteral("Blue box"));
}

// setDrive moves only the drive box, and the list stays on D:\ALBUMS. A focus loss that opens the
// popup keeps C. Tabbing away returns the box to D and keeps the typed volume label.
TEST_F(NewAlbum, LeavingTheDriveBoxReturnsItToTheChosenDirectorysDrive) {
    auto form = dialogOn(QStringLiteral("D:\\ALBUMS"), QStringLiteral("Holidays"));
    form->VolLabel->setText(QStringLiteral("PHOTOS2"));
    ASSERT_TRUE(form->DriveComboBox1->setDrive(QLatin1Char('C')));

    // Opening the drop-down list is not leaving the box.
    QFocusEvent toList(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(form->DriveComboBox1, &toList);
    EXPECT_EQ(form->DriveComboBox1->drive().toUpper(), QLatin1Char('C'));

    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(form->DriveComboBox1, &leave);
    EXPECT_EQ(form->DriveComboBox1->drive().toUpper(), QLatin1Char('D'));
    EXPECT_EQ(form->selectedDirectory(), QStringLiteral("D:\\ALBUMS"));
    EXPECT_EQ(form->VolLabel->text(), QStringLiteral("PHOTOS2"));
}

// whenShown runs the callback once the dialog appears, and AddAlbum writes the name through the
// caller's pointer. Cancelling leaves the buffer and the catalogue untouched, yet AddAlbum returns
// true both times. The 31-byte buffer holds the 30-character name plus its terminator.
TEST_F(NewAlbum, ExportWritesTheNameOnlyAfterOk) {
    char buffer[31] = "untouched";
    char* pointer = buffer;
    albumtest::whenShown<TAlbLocnDialog>([](TAlbLocnDialog* form) { form->reject(); });
    EXPECT_TRUE(AddAlbum(&pointer));
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(cat.albumNames().size(), 2);

    albumtest::whenShown<TAlbLocnDialog>([](TAlbLocnDialog* form) {
        form->DirectoryListBox1->setDirectory(QStringLiteral("D:\\ALBUMS"));
        form->AlbumName->setText(QStringLiteral("Thirty characters long name 30"));
        form->OKButtonClick();
    });
    EXPECT_TRUE(AddAlbum(&pointer));
    EXPECT_STREQ(buffer, "Thirty characters long name 30");
}

} // namespace
