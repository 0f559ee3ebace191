/*
 * Drives the letter-switch dialog, the reference-switch form and the active-drive form against a
 * Catalogue fixture, then reads the tables back through its accessors. ScriptedUi records each
 * message shown and gives each question the answer queued by answer or answerWith. Most tests call
 * the dialogs' handlers such as ApplyButtonClick directly; one clicks Apply so that the answer
 * callback can change the disk while the command runs. Each test checks both the message texts and
 * the stored fields.
 */
#include "maintain/maintwidgets.h"
#include "maintain/saberlin.h"
#include "maintain/swlettr.h"
#include "support_albums.h"

#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using albumtest::Catalogue;
using qv::ui::MsgResult;

namespace {

class LetterSwitch : public ::testing::Test {
protected:
    // Albums lie on E in upper and in lower case and on D, so one switch shows both that case is
    // ignored and that other drives are left alone; ELOWER is registered with a lower-case e for
    // the same reason.
    LetterSwitch() {
        cat.addDrive(QLatin1Char('E'), QStringLiteral("EDISK"));
        cat.addDrive(QLatin1Char('F'), QStringLiteral("FDISK"));
        cat.addAlbum(QStringLiteral("AAAAAACA"), QStringLiteral("Upper"),
                     QStringLiteral("E:\\ALBUMS\\"));
        cat.addAlbum(QStringLiteral("AAAAAADA"), QStringLiteral("Lower"),
                     QStringLiteral("e:\\albums\\"));
        cat.addAlbum(QStringLiteral("AAAAAAEA"), QStringLiteral("Other"),
                     QStringLiteral("D:\\ALBUMS\\"));
        cat.addImage(QStringLiteral("AAAAAACA"), 1, QStringLiteral("E:\\PICS\\A.JPG"), true,
                     QStringLiteral("EDISK"));
        cat.addImage(QStringLiteral("AAAAAACA"), 2, QStringLiteral("D:\\PICS\\B.JPG"), true,
                     QStringLiteral("DDISK"));
        // An image with no file name: the switch must leave its empty name empty, as checked
        // below.
        cat.addImage(QStringLiteral("AAAAAACA"), 3, QString(), false, QString());
        cat.addVolume(QStringLiteral("EDISK"), QStringLiteral("e1"), QStringLiteral("E"));
        cat.addVolume(QStringLiteral("ELOWER"), QStringLiteral("e2"), QStringLiteral("e"));
        cat.addVolume(QStringLiteral("DDISK"), QStringLiteral("d1"), QStringLiteral("D"));
    }

    Catalogue cat;
    qv::ui::ScriptedUi ui;
};

TEST_F(LetterSwitch, EToFChangesEveryEPathWhateverItsCase) {
    TSwitchDialog form;
    ASSERT_TRUE(form.tablesOpen());
    // "E:" is the From entry's text; setDrive returns false when F is not in the To list, which
    // would make the test meaningless.
    form.SwitchFrom->setCurrentText(QStringLiteral("E:"));
    ASSERT_TRUE(form.SwitchTo->setDrive(QLatin1Char('F')));
    // Queued before Apply, so the Yes answers the one confirmation that Apply asks.
    ui.answer(MsgResult::Yes);
    form.ApplyButtonClick();
    // Exactly one text: the confirmation itself, with no success or failure message after it.
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(ui.texts().first().endsWith(
        QStringLiteral("Do you wish to switch all Drive E references to Drive F now?")));
    EXPECT_EQ(cat.albumField("AAAAAACA", "Location"), QStringLiteral("F:\\ALBUMS\\"));
    EXPECT_EQ(cat.albumField("AAAAAADA", "Location"), QStringLiteral("F:\\albums\\"));
    EXPECT_EQ(cat.albumField("AAAAAAEA", "Location"), QStringLiteral("D:\\ALBUMS\\"));
    EXPECT_EQ(cat.imageField("AAAAAACA", 1, "Actual File Name"), QStringLiteral("F:\\PICS\\A.JPG"));
    EXPECT_EQ(cat.imageField("AAAAAACA", 2, "Actual File Name"), QStringLiteral("D:\\PICS\\B.JPG"));
    EXPECT_EQ(cat.imageField("AAAAAACA", 3, "Actual File Name"), QString());
    // Both E rows, whatever the case of their letter, end up as an upper-case F; DDISK stays on D.
    EXPECT_EQ(cat.volumes(), (QStringList{"DDISK|d1|D", "EDISK|e1|F", "ELOWER|e2|F"}));
}

TEST_F(LetterSwitch, RefusalsChangeNothing) {
    struct Case {
        const char* from;
        char to;
        const char* message;
    };
    // Each case names one refusal with its exact text: From empty, To empty (0), and From equal to
    // To.
    const Case cases[] = {
        {"", 'F', "FROM drive letter has not been specified."},
        {"E:", 0, "TO letter has not been specified."},
        {"F:", 'F', "Nothing to do. FROM and TO drive letters are the same."},
    };
    // One form serves every case, so each pass clears both lists before setting them; otherwise a
    // letter left from the case before would carry over.
    TSwitchDialog form;
    for (const Case& c : cases) {
        ui.clear();
        form.SwitchFrom->setCurrentIndex(-1);
        if (*c.from)
            form.SwitchFrom->setCurrentText(QString::fromLatin1(c.from));
        if (c.to)
            form.SwitchTo->setDrive(QLatin1Char(c.to));
        else
            form.SwitchTo->setCurrentIndex(-1);
        form.ApplyButtonClick();
        EXPECT_EQ(ui.texts(), QStringList{QString::fromLatin1(c.message)}) << c.from;
    }
    // Answering No to the question changes nothing either.
    ui.clear();
    form.SwitchFrom->setCurrentText(QStringLiteral("E:"));
    form.SwitchTo->setDrive(QLatin1Char('F'));
    // The same valid choice as the first test, but answered No: the album and register rows keep
    // their E and e letters.
    ui.answer(MsgResult::No);
    form.ApplyButtonClick();
    EXPECT_EQ(cat.albumField("AAAAAACA", "Location"), QStringLiteral("E:\\ALBUMS\\"));
    EXPECT_EQ(cat.volumes(), (QStringList{"DDISK|d1|D", "EDISK|e1|E", "ELOWER|e2|e"}));
}

class ReferenceSwitch : public ::testing::Test {
protected:
    // Album AAAAAACA has one image whose file exists on G and one whose file does not; an image
    // under AAAAAADA points at the same file and must not move.
    ReferenceSwitch() {
        cat.addDrive(QLatin1Char('E'), QStringLiteral("EDISK"));
        const QString g = cat.addDrive(QLatin1Char('G'), QStringLiteral("CDCOPY"));
        // Only PICS/A.JPG exists under G's root, so only that reference can be found on the new
        // drive.
        qv::test::DriveSandbox::writeFile(g + QStringLiteral("/PICS/A.JPG"));
        cat.addAlbum(QStringLiteral("AAAAAACA"), QStringLiteral("Burnt"),
                     QStringLiteral("C:\\ALB\\"));
        cat.addImage(QStringLiteral("AAAAAACA"), 1, QStringLiteral("E:\\PICS\\A.JPG"), true,
                     QStringLiteral("EDISK"));
        cat.addImage(QStringLiteral("AAAAAACA"), 2, QStringLiteral("E:\\PICS\\MISSING.JPG"), true,
                     QStringLiteral("EDISK"));
        cat.addImage(QStringLiteral("AAAAAADA"), 1, QStringLiteral("E:\\PICS\\A.JPG"), true,
                     QStringLiteral("EDISK"));
        cat.addVolume(QStringLiteral("EDISK"), QStringLiteral("e1"), QStringLiteral("E"));
    }

    Catalogue cat;
    qv::ui::ScriptedUi ui;
};

TEST_F(ReferenceSwitch, FilesFoundOnTheNewDriveAreReReferencedOthersStay) {
    TSwitchRefForm form(QStringLiteral("AAAAAACA"));
    ASSERT_TRUE(form.setUpOk());
    ASSERT_TRUE(form.ShowAlbumName());
    // Choosing G fills VolLabel from the disk's own label, CDCOPY.
    ASSERT_TRUE(form.DriveComboBox->setDrive(QLatin1Char('G')));
    EXPECT_EQ(form.VolLabel->text(), QStringLiteral("CDCOPY"));
    EXPECT_TRUE(form.VolLabel->isReadOnly()); // a fixed drive keeps its label
    form.MediaLabel->setText(QStringLiteral("Copy CD"));
    // No message at all: a found file is switched and a missing one is left without asking.
    form.ApplyButtonClick();
    EXPECT_EQ(ui.texts(), QStringList());
    EXPECT_EQ(cat.imageField("AAAAAACA", 1, "Actual File Name"), QStringLiteral("G:\\PICS\\A.JPG"));
    EXPECT_EQ(cat.imageField("AAAAAACA", 1, "Reference Volume Label"), "CDCOPY");
    EXPECT_EQ(cat.imageField("AAAAAACA", 2, "Actual File Name"),
              QStringLiteral("E:\\PICS\\MISSING.JPG"));
    EXPECT_EQ(cat.imageField("AAAAAACA", 2, "Reference Volume Label"), "EDISK");
    // Another album's image of the same file stays where it was.
    EXPECT_EQ(cat.imageField("AAAAAADA", 1, "Actual File Name"), QStringLiteral("E:\\PICS\\A.JPG"));
    // The media label typed above becomes the register row for CDCOPY on G.
    EXPECT_EQ(cat.volumes(), (QStringList{"CDCOPY|Copy CD|G", "EDISK|e1|E"}));
}

TEST_F(ReferenceSwitch, LabelRegisteredForAnotherDriveIsRefusedWithBothLetters) {
    // CDCOPY is already registered as drive H, so switching to G, whose disk carries that label,
    // must be refused.
    cat.addVolume(QStringLiteral("CDCOPY"), QStringLiteral("old cd"), QStringLiteral("H"));
    TSwitchRefForm form(QStringLiteral("AAAAAACA"));
    ASSERT_TRUE(form.DriveComboBox->setDrive(QLatin1Char('G')));
    form.ApplyButtonClick();
    ASSERT_EQ(ui.texts().size(), 1);
    EXPECT_TRUE(ui.texts().first().startsWith(
        QStringLiteral("The media to switch to has the Volume Label \"CDCOPY\" and is Drive G. "
                       "That Volume Label is recorded as being in use as Drive H.")));
    EXPECT_EQ(cat.imageField("AAAAAACA", 1, "Actual File Name"), QStringLiteral("E:\\PICS\\A.JPG"));
}

// A drive whose medium is gone says so when it is chosen, and Apply asks about each file it
// cannot check: Retry once the medium is back switches the file, Abort leaves the rest.
TEST_F(ReferenceSwitch, ADriveThatIsNotReadyIsToldAndItsFilesAsked) {
    const QString g = qv::win::driveRoot(QLatin1Char('G'));
    const QString away = g + QStringLiteral(".away");
    // With its root renamed away, G reads as not ready both when it is chosen and when files are
    // checked.
    ASSERT_TRUE(QDir().rename(g, away)); // the medium taken out
    TSwitchRefForm form(QStringLiteral("AAAAAACA"));
    ASSERT_TRUE(form.setUpOk());
    form.show();
    ui.clear();
    ASSERT_TRUE(form.DriveComboBox->setDrive(QLatin1Char('G')));
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Drive unavailable.")});
    EXPECT_EQ(ui.messages().value(0).kind, qv::ui::MsgKind::Information);

    ui.clear();
    // The first file: put the medium back and Retry; the second file is missing there anyway.
    ui.answerWith([&](const qv::ui::MessageRequest& request) {
        if (request.buttons == qv::ui::AbortRetryIgnore) {
            QDir().rename(away, g);
            return MsgResult::Retry;
        }
        return MsgResult::No; // no media label to record
    });
    QTest::mouseClick(form.ApplyButton, Qt::LeftButton);
    ASSERT_GE(ui.texts().size(), 1);
    EXPECT_EQ(ui.texts().first(),
              QStringLiteral("Error attempting to check for file G:\\PICS\\A.JPG. The drive may "
                             "not be ready.\r\n\r\nAlthough it is recommended that you continue, "
                             "it is possible to leave the re-referencing task incomplete and "
                             "complete it later.\r\n\r\nDo you wish to retry?"));
    // The retry succeeded, so image 1 now points at G.
    EXPECT_EQ(cat.imageField("AAAAAACA", 1, "Actual File Name"), QStringLiteral("G:\\PICS\\A.JPG"));

    // Taken out again, Abort: nothing more changes.
    ASSERT_TRUE(QDir().rename(g, away));
    // Image 1 was already switched, so this new E reference gives the second Apply something to
    // check while G is away again.
    cat.addImage(QStringLiteral("AAAAAACA"), 3, QStringLiteral("E:\\PICS\\A.JPG"), true,
                 QStringLiteral("EDISK"));
    ui.clear();
    ui.answerWith([](const qv::ui::MessageRequest& request) {
        return request.buttons == qv::ui::AbortRetryIgnore ? MsgResult::Abort : MsgResult::No;
    });
    QTest::mouseClick(form.ApplyButton, Qt::LeftButton);
    // After Abort the new image keeps its E path.
    EXPECT_EQ(cat.imageField("AAAAAACA", 3, "Actual File Name"), QStringLiteral("E:\\PICS\\A.JPG"));
    EXPECT_TRUE(ui.texts().value(0).startsWith("Error attempting to check for file "))
        << ui.texts().join(" | ").toStdString();
    // Puts G's root back for the fixture's cleanup; the result is not checked.
    QDir().rename(away, g);
}

TEST_F(ReferenceSwitch, UnknownAlbumIsReportedAndNoDialogShows) {
    // The id matches no album, so only the lookup failure is shown and the form is never opened.
    SwitchRefLetter("NOSUCHID");
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Cannot locate album name.")});
}

TEST(ActiveDrive, OkMakesTheDriveRootCurrent) {
    Catalogue cat;
    cat.addDrive(QLatin1Char('E'), QStringLiteral("EDISK"));
    // whenShown runs the callback once the reset form is shown, standing in for the user.
    albumtest::whenShown<TResetForm>([](TResetForm* form) {
        form->DriveComboBox1->setDrive(QLatin1Char('E'));
        form->OKBtnClick();
    });
    EXPECT_TRUE(ResetDrive());
    EXPECT_EQ(qv::win::currentDirectory(), QStringLiteral("E:\\"));

    albumtest::whenShown<TResetForm>([](TResetForm* form) {
        form->DriveComboBox1->setDrive(QLatin1Char('C'));
        form->reject();
    });
    EXPECT_FALSE(ResetDrive());
    EXPECT_EQ(qv::win::currentDirectory(), QStringLiteral("E:\\"));
}

} // namespace
