// EnsureDriveLabels: the volume and media label check before files are written to a drive.
#include "support_programdir.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"

#include <gtest/gtest.h>

using qv::test::ProgramWorld;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

// Expected text of the confirmation shown when the drive has neither a volume label nor a media
// label; the "\r\n" is part of the compared text, so the box must carry it unchanged.
const QString bothMissing = "The drive does not have a Volume Label or a Media Label.\r\nDo you "
                            "wish to label the Volume and/or Media?";
// Expected text when the drive has a volume label but the media register gives no description for
// it, or only a blank one.
const QString mediaMissing =
    "The drive does not have a Media Label.\r\nDo you wish to label the Media?";

// Remote sets drive R up through an nfs4 line in the mount table, with the export as R's device;
// Fixed maps R straight to the sandbox folder.
enum class Kind { Fixed, Remote };

struct Case {
    const char* name;
    Kind kind;
    QString label;      // the drive's volume label now (empty: none)
    QString registered; // the media register's description for it (null: no row)
    // When set, AlwaysPrompt1Click is called once before the check; the "always prompt" row shows
    // that this makes a labelled fixed disk without a register row ask for its media label.
    bool alwaysPrompt;
    QString question; // empty: no question
    // Queued only for rows that expect a question; Yes is also the one answer after which the
    // label dialog must have been called.
    MsgResult answer;
    bool dialogOk;    // what the label dialog returns
    QString expected; // the volume label handed back
};

} // namespace

TEST(EnsureDriveLabels, AsksOnlyWhenALabelIsMissingAndTheDriveWarrantsIt) {
    // Each row traces one path. For "label dialog cancelled", the drive has NETDISK and no
    // register row, so the media question is asked; Yes opens the dialog, which returns false, so
    // its NEWLABEL is dropped and NETDISK is handed back.
    const Case cases[] = {
        {"remote drive without labels, No", Kind::Remote, "", QString(), false, bothMissing,
         MsgResult::No, false, ""},
        {"remote drive without labels, labelled", Kind::Remote, "", QString(), false, bothMissing,
         MsgResult::Yes, true, "NEWLABEL"},
        {"labelled fixed disk without register row", Kind::Fixed, "FIXED1", QString(), false, "",
         MsgResult::None, false, "FIXED1"},
        {"labelled fixed disk, always prompt", Kind::Fixed, "FIXED1", QString(), true, mediaMissing,
         MsgResult::No, false, "FIXED1"},
        {"labelled remote disk with its media label", Kind::Remote, "NETDISK", "Shelf 3", false, "",
         MsgResult::None, false, "NETDISK"},
        {"blank media description counts as missing", Kind::Remote, "NETDISK", "", false,
         mediaMissing, MsgResult::No, false, "NETDISK"},
        {"label dialog cancelled keeps the drive's label", Kind::Remote, "NETDISK", QString(),
         false, mediaMissing, MsgResult::Yes, false, "NETDISK"},
        {"fixed disk without any label", Kind::Fixed, "", QString(), false, "", MsgResult::None,
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each row keeps the mount table, the drive mapping and the register rows
        // of one row from reaching the next.
        ProgramWorld world;
        const QString root = world.drives.path("share");
        QDir().mkpath(root);
        if (c.kind == Kind::Remote) {
            world.drives.writeMountTable({"server:/export " + root + " nfs4 rw 0 0"});
            qv::win::setDriveDevice(QLatin1Char('R'), "server:/export");
        } else {
            qv::win::setDriveRoot(QLatin1Char('R'), root);
        }
        // An empty label writes no .volume-label file, so the drive has no volume label at all.
        if (!c.label.isEmpty())
            qv::test::DriveSandbox::writeFile(root + "/.volume-label", c.label.toUtf8());
        // A null description adds no register row, while an empty but non-null one adds a row with
        // a blank description, which the check treats as missing.
        if (!c.registered.isNull())
            world.append(
                world.table(VolLabelTableName),
                {{"Volume Label", c.label}, {"Media Description", c.registered}, {"Drive", "R"}});
        qv::ui::ScriptedUi ui;
        auto form = world.start();
        ASSERT_TRUE(form->StartupSucceeded());
        if (c.alwaysPrompt)
            form->AlwaysPrompt1Click();

        QStringList dialogCalls;
        // Replaces the label dialog: it records the letter and the labels it is handed, then
        // overwrites both and returns dialogOk, so the volume handed back shows whether the
        // dialog's result was kept.
        form->GetLabels = [&](QChar letter, QString& volume, QString& media) {
            dialogCalls << QString(letter) + "|" + volume + "|" + media;
            volume = "NEWLABEL";
            media = "Shelf 9";
            return c.dialogOk;
        };
        if (!c.question.isEmpty())
            ui.answer(c.answer);

        // Starts as "STALE", which no row expects, so every row shows that EnsureDriveLabels
        // writes the volume it hands back.
        QString volume = "STALE";
        form->EnsureDriveLabels(QLatin1Char('R'), volume);

        EXPECT_EQ(volume, c.expected);
        if (c.question.isEmpty()) {
            EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
        } else {
            ASSERT_EQ(ui.messages().size(), 1);
            EXPECT_EQ(ui.messages().first().text, c.question);
            EXPECT_EQ(ui.messages().first().kind, MsgKind::Confirmation);
            EXPECT_EQ(ui.messages().first().buttons, qv::ui::YesNo);
            EXPECT_FALSE(ui.messages().first().beep);
        }
        // The dialog is handed drive R, the drive's present volume label and an empty media label;
        // after No, or when no question is asked, it is never opened.
        if (c.answer == MsgResult::Yes)
            EXPECT_EQ(dialogCalls, QStringList{"R|" + c.label + "|"});
        else
            EXPECT_TRUE(dialogCalls.isEmpty());
    }
}

TEST(EnsureDriveLabels, MissingMediaRegisterIsReported) {
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    auto form = world.start();
    ASSERT_TRUE(form->StartupSucceeded());
    // Drive F is added and the register table deleted only after startup has succeeded, so startup
    // runs with the table in place.
    world.drives.addDrive(QLatin1Char('F'), "FIXED1");
    qv::db::deleteTable(world.table(VolLabelTableName));
    // The stub would accept any labels, yet the only message allowed is the error, so no question
    // is asked once the register cannot be read.
    form->GetLabels = [](QChar, QString&, QString&) { return true; };

    QString volume;
    form->EnsureDriveLabels(QLatin1Char('F'), volume);
    EXPECT_EQ(volume, "FIXED1");
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages().first().text, "Cannot determine Volume Label information.");
    EXPECT_EQ(ui.messages().first().kind, MsgKind::Error);
    EXPECT_TRUE(ui.messages().first().beep);
}
