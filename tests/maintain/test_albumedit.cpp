/*
 * Tests the album edit dialog against a catalogue of two albums. A rename is refused only when it
 * exactly matches another album's name. The title-page text and the name are written only on OK.
 * An unknown album id makes EditAlbum fail with one message that beeps.
 */
#include "maintain/albedit.h"
#include "maintain/saberlin.h"
#include "support_albums.h"

#include "platform/ui/scriptedui.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using albumtest::Catalogue;

namespace {

class AlbumEdit : public ::testing::Test {
protected:
    // Two albums exist, so renaming AAAAAACA can clash with DEMO ALBUM, which AAAAAABA holds.
    AlbumEdit() {
        cat.addAlbum(QStringLiteral("AAAAAABA"), QStringLiteral("DEMO ALBUM"),
                     QStringLiteral("C:\\PROG\\"));
        cat.addAlbum(QStringLiteral("AAAAAACA"), QStringLiteral("Holidays"),
                     QStringLiteral("C:\\H\\"));
    }
    Catalogue cat;
    qv::ui::ScriptedUi ui;
};

TEST_F(AlbumEdit, RenameRules) {
    struct Case {
        const char* name;
        bool accepted;
    };
    // Exact comparison: a name differing only in case is accepted, an empty one too.
    const Case cases[] = {
        {"DEMO ALBUM", false}, {"Demo Album", true}, {"", true}, {"Holidays", true}};
    // "Holidays" is AAAAAACA's own name, so keeping it is accepted: the clash rule does not count
    // the album being edited.
    for (const Case& c : cases) {
        // Cleared each round, so ui.texts() holds only this case's messages.
        ui.clear();
        TAlbEditForm form(QStringLiteral("AAAAAACA"));
        ASSERT_TRUE(form.setUpOk());
        const QString before = cat.albumField("AAAAAACA", "Album");
        form.Edit1->setText(QString::fromLatin1(c.name));
        form.OKButtonClick();
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(ui.texts(), QStringList()) << c.name;
            EXPECT_EQ(cat.albumField("AAAAAACA", "Album"), QString::fromLatin1(c.name));
        } else {
            EXPECT_EQ(ui.texts(), QStringList{QStringLiteral(
                                      "An Album with named DEMO ALBUM already exists.")});
            EXPECT_EQ(cat.albumField("AAAAAACA", "Album"), before);
        }
    }
}

TEST_F(AlbumEdit, TitlePageTextIsSavedOnOkAndDiscardedOnCancel) {
    {
        TAlbEditForm form(QStringLiteral("AAAAAACA"));
        form.DBMemo1->setPlainText(QStringLiteral("Summer 1998\nat the lake"));
        form.OKButtonClick();
    }
    EXPECT_EQ(cat.albumField("AAAAAACA", "Comments"), QStringLiteral("Summer 1998\nat the lake"));
    {
        TAlbEditForm form(QStringLiteral("AAAAAACA"));
        EXPECT_EQ(form.DBMemo1->toPlainText(), QStringLiteral("Summer 1998\nat the lake"));
        form.DBMemo1->setPlainText(QStringLiteral("changed"));
        form.Edit1->setText(QStringLiteral("Renamed"));
        // Cancelled with both the memo and the name changed, so the checks below show that neither
        // edit was written.
        form.reject();
    }
    EXPECT_EQ(cat.albumField("AAAAAACA", "Comments"), QStringLiteral("Summer 1998\nat the lake"));
    EXPECT_EQ(cat.albumField("AAAAAACA", "Album"), QStringLiteral("Holidays"));
}

TEST_F(AlbumEdit, UnknownAlbumFailsSetUp) {
    EXPECT_FALSE(EditAlbum("NOSUCHID"));
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages().first().text, QStringLiteral("Cannot locate the Album for Editing."));
    EXPECT_TRUE(ui.messages().first().beep);
}

} // namespace
