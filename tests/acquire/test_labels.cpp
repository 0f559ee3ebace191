// Volume and media labels: the dialog's OK and Cancel rules, relabelling, and GetLabels as the
// program calls it from libvintaro.so (the caller's buffers and pointers).
#include "acquire/labels.h"
#include "core/catalogtables.h"
#include "platform/win/drivemap.h"
#include "support/unitfaults.h"
#include "support/windowmanager.h"
#include "support_catalogue.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>

using acquiretest::Catalogue;
using qv::ui::MsgResult;

namespace {

QList<QStringList> registerRows() {
    QList<QStringList> rows;
    qv::db::Cursor c(":QUORVELLA:VOLLABEL.DB");
    for (c.first(); c.hasRecord() && !c.eof(); c.next())
        rows.append({c.value("Volume Label").toString(), c.value("Media Description").toString(),
                     c.value("Drive").toString()});
    return rows;
}

void addRegisterRow(const QString& volume, const QString& media, const QString& drive) {
    qv::db::Cursor c(":QUORVELLA:VOLLABEL.DB");
    c.append();
    c.setValue("Volume Label", volume);
    c.setValue("Media Description", media);
    c.setValue("Drive", drive);
    c.post();
}

TEST(WriteVolumeLabel, FirstElevenCharactersOrRefusedOnReadOnlyMedia) {
    qv::test::DriveSandbox drives;
    drives.addDrive(QLatin1Char('D'), "OLD");
    EXPECT_TRUE(WriteVolumeLabel("d:\\PHOTOS\\X.JPG", "ABCDEFGHIJKLMN"));
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('D')), "ABCDEFGHIJK");

    const QString cd = drives.addDrive(QLatin1Char('E'), "CDLABEL");
    QFile::setPermissions(cd, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther);
    EXPECT_FALSE(WriteVolumeLabel("E", "NEW"));
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('E')), "CDLABEL");
    QFile::setPermissions(cd, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class LabelsDialog : public ::testing::Test {
protected:
    Catalogue cat;
};

// The dialog opens with the cursor in the volume label. Each explanation shows whole beside its
// field, every paragraph to its last word, with an illustration of its own beside each label;
// the dialog keeps the size its texts need and fits on the screen.
TEST_F(LabelsDialog, ShowsItsExplanationsWholeBesideTheirIllustrations) {
    cat.drives().addDrive(QLatin1Char('D'));
    qv::ui::ScriptedUi ui;
    TLabelsForm form(QLatin1Char('D'), "");
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QCoreApplication::processEvents();
    // What the user types first goes into the volume label.
    EXPECT_EQ(QApplication::focusWidget(), form.VolumeLabel);
    auto inForm = [&form](QWidget* w) { return QRect(w->mapTo(&form, QPoint(0, 0)), w->size()); };
    for (QLabel* text : {form.VolumeText, form.MediaText}) {
        ASSERT_NE(text, nullptr);
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        EXPECT_TRUE(form.rect().contains(inForm(text)));
    }
    EXPECT_TRUE(form.VolumeText->text().endsWith("blocked by the network operating system."));
    // The media panel begins below the volume panel's last line.
    EXPECT_LE(inForm(form.VolumeText).bottom(), inForm(form.MediaText).top());
    EXPECT_LE(inForm(form.VolumeText).bottom(), inForm(form.MediaLabel).top());

    QImage pictures[2];
    int i = 0;
    for (QLabel* picture : {form.Image1, form.Image2}) {
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isVisible());
        EXPECT_TRUE(form.rect().contains(inForm(picture)));
        pictures[i] = picture->pixmap().toImage();
        ASSERT_FALSE(pictures[i].isNull());
        QSet<QRgb> colours;
        for (int y = 0; y < pictures[i].height(); y += 2)
            for (int x = 0; x < pictures[i].width(); x += 2)
                colours.insert(pictures[i].pixel(x, y));
        EXPECT_GT(colours.size(), 8) << "illustration " << i + 1 << " is no picture";
        ++i;
    }
    EXPECT_NE(pictures[0], pictures[1]);
    // Beside its own field: the volume picture level with the volume label, the media one with
    // the media label.
    EXPECT_LT(inForm(form.Image1).top(), inForm(form.MediaLabel).top());
    EXPECT_GE(inForm(form.Image2).bottom(), inForm(form.MediaLabel).top());
    qv::test::expectDialogFrame(form);
    EXPECT_TRUE(form.screen()->availableGeometry().contains(form.frameGeometry()));
    form.reject();
}

TEST_F(LabelsDialog, NewLabelsRelabelTheDriveAndAppendTheRegisterRow) {
    cat.drives().addDrive(QLatin1Char('D'));
    qv::ui::ScriptedUi ui;
    TLabelsForm form(QLatin1Char('D'), "");
    EXPECT_EQ(form.Edit1->text(), "D");
    EXPECT_EQ(form.VolumeLabel->text(), "");
    form.VolumeLabel->setText("PHOTOS1");
    form.MediaLabel->setText("Holiday 1998 CD");
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('D')), "PHOTOS1");
    EXPECT_EQ(registerRows(), (QList<QStringList>{{"PHOTOS1", "Holiday 1998 CD", "D"}}));
}

TEST_F(LabelsDialog, RelabelledDiskKeepsItsRegisterRow) {
    cat.drives().addDrive(QLatin1Char('E'), "DISK1");
    addRegisterRow("DISK1", "Old case", "E");
    addRegisterRow("OTHER", "Another", "F");
    qv::ui::ScriptedUi ui;
    TLabelsForm form(QLatin1Char('E'), "DISK1");
    form.VolumeLabel->setText("disk2"); // typed in lower case
    form.MediaLabel->setText("New case");
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('E')), "DISK2");
    EXPECT_EQ(registerRows(),
              (QList<QStringList>{{"DISK2", "New case", "E"}, {"OTHER", "Another", "F"}}));
}

// The register row is stored and the disk relabelled as one unit: a store failure at any step
// (the register not opening, the row not stored, the commit) shows one message and leaves the
// register and the disk's label as they were; a key clash of the row leaves the disk unlabelled.
TEST_F(LabelsDialog, AFailureAtAnyStepLeavesRegisterAndDiskAsTheyWere) {
    cat.drives().addDrive(QLatin1Char('E'), "DISK1");
    addRegisterRow("DISK1", "Old case", "E");
    addRegisterRow("TAKEN", "Taken case", "F");
    qv::ui::ScriptedUi ui;
    struct Case {
        const char* volume;
        const char* media;
    } cases[] = {{"TAKEN", "New case"}, {"DISK2", "New case"}}; // the clash changes nothing
    for (const Case& c : cases) {
        const auto before = registerRows();
        const int steps = qv::test::forEachFault(
            [&] {
                ui.clear();
                TLabelsForm form(QLatin1Char('E'), "DISK1");
                form.show();
                form.VolumeLabel->setFocus();
                form.VolumeLabel->selectAll();
                QTest::keyClicks(form.VolumeLabel, QString::fromLatin1(c.volume));
                form.MediaLabel->setFocus();
                QTest::keyClicks(form.MediaLabel, QString::fromLatin1(c.media));
                QTest::mouseClick(form.OKBtn, Qt::LeftButton);
            },
            [&](int step) {
                EXPECT_EQ(registerRows(), before) << c.volume << " step " << step;
                EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('E')), "DISK1")
                    << c.volume << " step " << step;
                ASSERT_EQ(ui.messages().size(), 1) << ui.texts().join(" | ").toStdString();
                EXPECT_TRUE(ui.texts().first() == "Could not open Volume Info table" ||
                            ui.texts().first().startsWith("Disk full."))
                    << ui.texts().first().toStdString();
            });
        EXPECT_GE(steps, 1);
        if (QString(c.volume) == "TAKEN") {
            // The key clash: the store's message, nothing changed, the disk as it was.
            ASSERT_EQ(ui.texts().size(), 1);
            EXPECT_TRUE(ui.texts().first().startsWith("Key violation."))
                << ui.texts().first().toStdString();
            EXPECT_EQ(registerRows(), before);
            EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('E')), "DISK1");
        } else {
            EXPECT_TRUE(ui.messages().isEmpty());
            EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('E')), "DISK2");
            EXPECT_EQ(registerRows(), (QList<QStringList>{{"DISK2", "New case", "E"},
                                                          {"TAKEN", "Taken case", "F"}}));
        }
    }
}

TEST_F(LabelsDialog, RefusalsKeepTheDialogOpen) {
    const QString cd = cat.drives().addDrive(QLatin1Char('F'), "CDLABEL");
    QFile::setPermissions(cd, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther);
    struct Case {
        const char* volume;
        const char* media;
        QList<MsgResult> answers;
        QStringList texts;
        const char* volumeAfter;
    } cases[] = {
        {"",
         "",
         {MsgResult::No},
         {"The Media Label has not been specified.\r\n\r\nDo you want to record a Media Label?",
          "The Volume Label has not been specified. Use \"Cancel\" if you do not want to label "
          "the drive."},
         ""},
        {"",
         "A case",
         {},
         {"The Volume Label has not been specified. The Media Label cannot be recorded without a "
          "Volume Label."},
         ""},
        {"X",
         "",
         {MsgResult::Yes},
         {"The Media Label has not been specified.\r\n\r\nDo you want to record a Media Label?"},
         "X"},
        {"NEWCD",
         "A case",
         {},
         {"The Volume Label could not be changed. This may be due to the drive being read-only "
          "(eg CD-ROM), network security or an invalid Volume Label.\r\n\r\nUnless the latter is "
          "the case, your only option is to choose \"Cancel\" since a Volume Label is required "
          "in order to record a Media Label."},
         "CDLABEL"},
    };
    for (const Case& c : cases) {
        qv::ui::ScriptedUi ui;
        for (MsgResult a : c.answers)
            ui.answer(a);
        TLabelsForm form(QLatin1Char('F'), "CDLABEL");
        form.VolumeLabel->setText(c.volume);
        form.MediaLabel->setText(c.media);
        form.setResult(-1);
        form.OKBtnClick();
        EXPECT_EQ(form.result(), -1) << c.volume << "/" << c.media;
        EXPECT_EQ(ui.texts(), c.texts) << c.volume << "/" << c.media;
        EXPECT_EQ(form.VolumeLabel->text(), c.volumeAfter);
        for (const auto& m : ui.messages())
            EXPECT_FALSE(m.beep);
    }
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('F')), "CDLABEL");
    EXPECT_TRUE(registerRows().isEmpty());
    QFile::setPermissions(cd, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A refusal after the disk was relabelled would leave disk and register apart: the register is
// checked first, and a row that cannot be stored puts the old label back on the disk.
TEST_F(LabelsDialog, ARegisterRowThatCannotBeStoredLeavesDiskAndRegisterAsTheyWere) {
    cat.drives().addDrive(QLatin1Char('E'), "DISK1");
    addRegisterRow("DISK1", "Old case", "E");
    addRegisterRow("TAKEN", "Another", "F");
    addRegisterRow("BLANK", "", "F");
    const QList<QStringList> before = registerRows();
    struct Case {
        const char* volume;
        const char* media;
        const char* text;
    } cases[] = {
        // The post of the row fails: another disk is registered under the new label.
        {"TAKEN", "New case", "Key violation"},
        // Another disk has that media label.
        {"DISK2", "Another", "The Media Label Another has already been used for Volume TAKEN."},
        {"DISK1", "Another", "The Media Label Another has already been used for Volume TAKEN."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.volume) + "/" + c.media);
        qv::ui::ScriptedUi ui;
        TLabelsForm form(QLatin1Char('E'), "DISK1");
        form.VolumeLabel->setText(c.volume);
        form.MediaLabel->setText(c.media);
        form.setResult(-1);
        form.OKBtnClick();
        EXPECT_EQ(form.result(), -1);
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_TRUE(ui.texts().first().startsWith(c.text)) << ui.texts().first().toStdString();
        EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('E')), "DISK1");
        EXPECT_EQ(registerRows(), before);
    }
    // Its own media label, and an empty one that other disks also have, are no clash.
    for (const char* media : {"Old case", ""}) {
        qv::ui::ScriptedUi ui;
        if (*media == '\0')
            ui.answer(MsgResult::No); // no media label: go on without one
        TLabelsForm form(QLatin1Char('E'), "DISK1");
        form.VolumeLabel->setText("DISK2");
        form.MediaLabel->setText(media);
        form.OKBtnClick();
        EXPECT_EQ(form.result(), QDialog::Accepted) << media;
        EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('E')), "DISK2");
        EXPECT_EQ(qv::db::Cursor(":QUORVELLA:VOLLABEL.DB").findKey({"DISK2"}), true);
        // Back to the start for the next round.
        ASSERT_TRUE(WriteVolumeLabel("E", "DISK1"));
        qv::db::Cursor c(":QUORVELLA:VOLLABEL.DB");
        ASSERT_TRUE(c.findKey({"DISK2"}));
        c.edit();
        c.setValue("Volume Label", "DISK1");
        c.setValue("Media Description", "Old case");
        c.post();
    }
}

// GetLabels from the library itself, as the program binds it.
class GetLabelsExport : public LabelsDialog {
protected:
    void SetUp() override {
        const QByteArray path = QByteArray(QV_TEST_PROGRAM_DIR) + "/libvintaro.so";
        handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        getLabels = reinterpret_cast<Fn>(dlsym(handle, "GetLabels"));
        ASSERT_NE(getLabels, nullptr);
        cat.drives().addDrive(QLatin1Char('G'), "OLDLABEL");
        std::strcpy(volume, "OLDLABEL");
        std::strcpy(media, "untouched");
        volumePtr = volume;
        mediaPtr = media;
    }
    void TearDown() override {
        if (handle)
            dlclose(handle);
    }
    // Acts on the dialog once it runs modally.
    // The dialog lives in the library's own copy of the class, so it is reached by names.
    struct Form {
        QWidget* dialog;
        QLineEdit* edit(const char* name) const { return dialog->findChild<QLineEdit*>(name); }
        QPushButton* button(const char* name) const {
            return dialog->findChild<QPushButton*>(name);
        }
    };
    static void whenShown(std::function<void(const Form&)> act) {
        QTimer::singleShot(0, [act] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != "LabelsForm") {
                ADD_FAILURE() << "no labels dialog";
                if (w)
                    w->close();
                return;
            }
            act(Form{w});
        });
    }
    using Fn = bool (*)(const char*, char**, char**);
    void* handle = nullptr;
    Fn getLabels = nullptr;
    char volume[12];
    char media[31];
    char* volumePtr = nullptr;
    char* mediaPtr = nullptr;
};

TEST_F(GetLabelsExport, OkFillsTheBuffersWithWholeLabels) {
    qv::ui::ScriptedUi ui;
    QString shownLabel, shownDrive;
    const QString mediaText = QString(15, QChar(0x00C4)); // 30 bytes as UTF-8: fills the buffer
    whenShown([&](const Form& form) {
        shownLabel = form.edit("VolumeLabel")->text();
        shownDrive = form.edit("Edit1")->text();
        form.edit("VolumeLabel")->setText("PHOTOS1");
        form.edit("MediaLabel")->setText(mediaText);
        form.button("OKBtn")->click();
    });
    EXPECT_TRUE(getLabels("g:\\PICS\\A.JPG", &volumePtr, &mediaPtr));
    EXPECT_TRUE(ui.messages().isEmpty());
    EXPECT_EQ(shownLabel, "OLDLABEL");
    EXPECT_EQ(shownDrive, "G");
    EXPECT_EQ(volumePtr, volume);
    EXPECT_STREQ(volume, "PHOTOS1");
    EXPECT_EQ(QString::fromUtf8(media), mediaText);
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('G')), "PHOTOS1");
}

TEST_F(GetLabelsExport, LabelsTooLongForTheBuffersAreRefusedWhole) {
    struct Case {
        const char* field;
        QString text;
        const char* message;
    } cases[] = {
        {"MediaLabel", QString(30, QChar(0x00C4)), "The Media Label is too long."},   // 60 bytes
        {"VolumeLabel", QString(11, QChar(0x00C4)), "The Volume Label is too long."}, // 22 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        volumePtr = volume;
        mediaPtr = media;
        qv::ui::ScriptedUi ui;
        ui.answer({MsgResult::Ok, MsgResult::Yes}); // the refusal, then Cancel: skip labelling
        QString focused;
        whenShown([&](const Form& form) {
            form.edit("VolumeLabel")->setText("PHOTOS1");
            form.edit("MediaLabel")->setText("A case");
            form.edit(c.field)->setText(c.text);
            form.button("OKBtn")->click(); // refused: stays open
            QWidget* inFocus = form.dialog->focusWidget();
            focused = inFocus ? inFocus->objectName() : QString();
            form.button("CancelBtn")->click();
        });
        EXPECT_FALSE(getLabels("G", &volumePtr, &mediaPtr));
        EXPECT_EQ(ui.texts(), (QStringList{c.message, "Do you really want to skip setting the "
                                                      "Volume and Media Labels?"}));
        EXPECT_EQ(focused, QString::fromUtf8(c.field));
        EXPECT_STREQ(volume, "OLDLABEL");
        EXPECT_STREQ(media, "untouched");
        EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('G')), "OLDLABEL");
        EXPECT_TRUE(registerRows().isEmpty());
    }
}

TEST_F(GetLabelsExport, CancelClearsThePointersAndLeavesTheBuffers) {
    qv::ui::ScriptedUi ui;
    ui.answer({MsgResult::No, MsgResult::Yes});
    whenShown([](const Form& form) {
        form.edit("VolumeLabel")->setText("CHANGED");
        form.button("CancelBtn")->click(); // No: stays open
        form.button("CancelBtn")->click(); // Yes: ends with Cancel
    });
    EXPECT_FALSE(getLabels("G", &volumePtr, &mediaPtr));
    EXPECT_EQ(volumePtr, nullptr);
    EXPECT_EQ(mediaPtr, nullptr);
    EXPECT_STREQ(volume, "OLDLABEL");
    EXPECT_STREQ(media, "untouched");
    EXPECT_EQ(ui.texts(),
              QStringList(2, "Do you really want to skip setting the Volume and Media Labels?"));
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('G')), "OLDLABEL");
}

} // namespace
