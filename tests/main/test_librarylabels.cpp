// The main window's drive-label check through the acquisition library's label dialog.
#include "support_programdir.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "platform/ui/scriptedui.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using qv::test::ProgramWorld;
using qv::ui::MsgResult;

namespace {

// Fills the label dialog once it runs modally and presses OK.
void answerLabelsDialog(const QString& volume, const QString& media, bool& shown) {
    // A zero-delay shot runs once control reaches an event loop, which here is the modal loop of
    // the label dialog opened by EnsureDriveLabels.
    QTimer::singleShot(0, [=, &shown] {
        QWidget* dialog = QApplication::activeModalWidget();
        // Any other modal widget is closed so the test cannot hang; shown stays false and the
        // expectation after the call fails.
        if (!dialog || dialog->objectName() != "LabelsForm") {
            if (dialog)
                dialog->close();
            return;
        }
        shown = true;
        dialog->findChild<QLineEdit*>("VolumeLabel")->setText(volume);
        dialog->findChild<QLineEdit*>("MediaLabel")->setText(media);
        dialog->findChild<QPushButton*>("OKBtn")->click();
    });
}

TEST(LibraryLabels, UnlabelledRemovableDriveIsLabelledThroughTheDialog) {
    ProgramWorld world;
    const QString root = world.drives.path("stick");
    QDir().mkpath(root);
    // The mount line, together with the device set for R below, makes drive R resolve to the stick
    // directory as a vfat mount.
    world.drives.writeMountTable({"/dev/sdz1 " + root + " vfat rw 0 0"});
    qv::win::setDriveDevice(QLatin1Char('R'), "/dev/sdz1");
    qv::ui::ScriptedUi ui;
    auto form = world.start();
    ASSERT_TRUE(form->StartupSucceeded());
    ASSERT_TRUE(bool(form->GetLabels));
    // If drive R is classed as neither removable nor remote, Always Prompt is switched on so the
    // label check still prompts instead of passing over a fixed drive.
    if (qv::win::driveType(QLatin1Char('R')) != qv::win::DriveRemovable &&
        qv::win::driveType(QLatin1Char('R')) != qv::win::DriveRemote)
        form->AlwaysPrompt1Click();
    // Clearing drops the start-up messages, so the text checked at the end comes from
    // EnsureDriveLabels.
    ui.clear();

    // This Yes answers the question about the missing volume label; the dialog only opens after
    // it.
    ui.answer(MsgResult::Yes);
    bool shown = false;
    answerLabelsDialog("PHOTOS1", "Holiday 1998 CD", shown);
    QString volume;
    form->EnsureDriveLabels(QLatin1Char('R'), volume);
    EXPECT_TRUE(shown);
    EXPECT_EQ(volume, "PHOTOS1");
    EXPECT_EQ(qv::win::volumeLabel(QLatin1Char('R')), "PHOTOS1");
    // The label table is keyed by volume label, and its row records both the media description and
    // the drive letter.
    const QVariantMap row = world.record(world.table(VolLabelTableName), {"PHOTOS1"});
    EXPECT_EQ(row.value("Media Description").toString(), "Holiday 1998 CD");
    EXPECT_EQ(row.value("Drive").toString(), "R");
    ASSERT_FALSE(ui.texts().isEmpty());
    EXPECT_TRUE(ui.texts().first().startsWith("The drive does not have a Volume Label"));
}

} // namespace
