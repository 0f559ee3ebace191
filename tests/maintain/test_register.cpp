/*
 * Tests ReReferenceVolumeLabel and the volume/media label editor TMediaForm. The fixture registers
 * DISK1 on drive D and DISK9 on drive G. It adds DISK1 references in an album and two linked
 * images, along with an embedded image with no label, an image on OTHER and an album on the
 * unregistered WORK. expectAllDisk1ReferencesAre checks that a relabel moves exactly the DISK1
 * references and none of the rest. Tests either call ReReferenceVolumeLabel directly or press
 * Apply and Purge on the form, then read back the catalogue rows, the disk label and the register.
 */
#include "maintain/mededit.h"
#include "maintain/saberlin.h"
#include "support/drawntext.h"
#include "support_albums.h"

#include "platform/db/connection.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using albumtest::Catalogue;

namespace {

class Register : public ::testing::Test {
protected:
    Register() {
        cat.addDrive(QLatin1Char('D'), QStringLiteral("DISK1"));
        cat.addVolume(QStringLiteral("DISK1"), QStringLiteral("Blue box"), QStringLiteral("D"));
        cat.addVolume(QStringLiteral("DISK9"), QStringLiteral("Grey box"), QStringLiteral("G"));
        cat.addAlbum(QStringLiteral("AAAAAACA"), QStringLiteral("On disk 1"),
                     QStringLiteral("D:\\ALB\\"), QStringLiteral("DISK1"));
        cat.addAlbum(QStringLiteral("AAAAAADA"), QStringLiteral("Elsewhere"),
                     QStringLiteral("C:\\ALB\\"), QStringLiteral("WORK"));
        cat.addImage(QStringLiteral("AAAAAACA"), 1, QStringLiteral("D:\\P\\A.JPG"), true,
                     QStringLiteral("DISK1"));
        // An embedded image (false) with no path and no label, which checks that empty labels are
        // never rewritten.
        cat.addImage(QStringLiteral("AAAAAACA"), 2, QString(), false, QString());
        cat.addImage(QStringLiteral("AAAAAADA"), 1, QStringLiteral("D:\\P\\B.JPG"), true,
                     QStringLiteral("DISK1"));
        cat.addImage(QStringLiteral("AAAAAADA"), 2, QStringLiteral("E:\\Q\\C.JPG"), true,
                     QStringLiteral("OTHER"));
    }

    void expectAllDisk1ReferencesAre(const QString& label) {
        EXPECT_EQ(cat.albumField("AAAAAACA", "Volume Label"), label);
        EXPECT_EQ(cat.imageField("AAAAAACA", 1, "Reference Volume Label"), label);
        EXPECT_EQ(cat.imageField("AAAAAADA", 1, "Reference Volume Label"), label);
        // Others untouched: another disk, an embedded image, another album's label.
        EXPECT_EQ(cat.imageField("AAAAAADA", 2, "Reference Volume Label"), "OTHER");
        EXPECT_EQ(cat.imageField("AAAAAACA", 2, "Reference Volume Label"), "");
        EXPECT_EQ(cat.albumField("AAAAAADA", "Volume Label"), "WORK");
    }

    Catalogue cat;
    qv::ui::ScriptedUi ui;
};

// Each table reports its first and last row; with fewer than 500 rows there are no lines in
// between. The register row's key changes from DISK1 to DISK2, and its media label and drive stay
// as they were.
TEST_F(Register, ReReferencingRewritesEveryReferenceAndTheRegisterKey) {
    QStringList progress;
    ReReferenceVolumeLabel(QStringLiteral("DISK1"), QStringLiteral("DISK2"),
                           [&](const QString& t) { progress << t; });
    expectAllDisk1ReferencesAre(QStringLiteral("DISK2"));
    EXPECT_EQ(cat.volumes(), (QStringList{"DISK2|Blue box|D", "DISK9|Grey box|G"}));
    // Each table shows its first row, the first row of every slice of 500 rows and its last.
    EXPECT_EQ(progress, (QStringList{"Albums - Record 1 of 2", "Albums - Record 2 of 2",
                                     "Image Files - Record 1 of 4", "Image Files - Record 4 of 4",
                                     "Volume/Media List - Record 1 of 2",
                                     "Volume/Media List - Record 2 of 2"}));
}

TEST_F(Register, ReReferencingLetsTheWindowRepaintBetweenRows) {
    // A message waiting for the window is handled while the progress runs, not afterwards.
    bool delivered = false;
    // The queued call runs only when events are processed. The first progress callback sees false
    // and the second sees true, so events are handled between rows rather than only at the end.
    QMetaObject::invokeMethod(
        qApp, [&] { delivered = true; }, Qt::QueuedConnection);
    QList<bool> deliveredAt;
    ReReferenceVolumeLabel(QStringLiteral("DISK1"), QStringLiteral("DISK2"),
                           [&](const QString&) { deliveredAt << delivered; });
    ASSERT_GE(deliveredAt.size(), 2);
    EXPECT_FALSE(deliveredAt.first());
    EXPECT_TRUE(deliveredAt.at(1));
}

// An empty old label must not match rows whose label is empty; image 3 is added with no label to
// check this.
TEST_F(Register, EmptyOldLabelRewritesNothing) {
    cat.addImage(QStringLiteral("AAAAAADA"), 3, QStringLiteral("D:\\X.JPG"), true, QString());
    // An empty progress callback is accepted.
    ReReferenceVolumeLabel(QString(), QStringLiteral("DISK2"), {});
    EXPECT_EQ(cat.imageField("AAAAAADA", 3, "Reference Volume Label"), "");
    EXPECT_EQ(cat.imageField("AAAAAACA", 2, "Reference Volume Label"), "");
    expectAllDisk1ReferencesAre(QStringLiteral("DISK1"));
}

// Apply relabels drive D, rewrites every DISK1 reference and updates the register row. The grid
// still has two rows, and the label field shows the new name.
TEST_F(Register, ApplyRelabelsTheDiskAndItsReferences) {
    TMediaForm form;
    ASSERT_TRUE(form.setUpOk());
    ASSERT_TRUE(form.selectVolume(QStringLiteral("DISK1")));
    EXPECT_EQ(form.MediaLabel->text(), QStringLiteral("Blue box"));
    form.VolLabel->setText(QStringLiteral("DISK2"));
    form.MediaLabel->setText(QStringLiteral("Navy box"));
    form.ApplyButtonClick();
    EXPECT_EQ(ui.texts(), QStringList());
    EXPECT_EQ(cat.labelOnDisk(QLatin1Char('D')), QStringLiteral("DISK2"));
    expectAllDisk1ReferencesAre(QStringLiteral("DISK2"));
    EXPECT_EQ(cat.volumes(), (QStringList{"DISK2|Navy box|D", "DISK9|Grey box|G"}));
    EXPECT_EQ(form.wwDBGrid1->rowCount(), 2);
    EXPECT_EQ(form.VolLabel->text(), QStringLiteral("DISK2"));
}

TEST_F(Register, ApplyRefusals) {
    struct Case {
        const char* row;
        const char* label;
        const char* media;
        const char* message;
    };
    // Each row: the register row chosen, the labels typed, and the one message expected. In order:
    // a duplicate volume label, a media label already held by another volume, and a volume whose
    // drive is absent. After each refusal the register and the disk are unchanged.
    const Case cases[] = {
        {"DISK1", "DISK9", "Blue box", "There is already a Volume labelled \"DISK9\"."},
        {"DISK1", "DISK1", "Grey box",
         "The Media Label \"Grey box\" has been used for Volume \"DISK9."},
        // DISK9 is recorded on drive G, which is not there.
        {"DISK9", "DISK8", "Grey box",
         "Please insert the correct media (Volume Label \"DISK9\" with Media Label \"Grey box\" "
         "and try again."},
    };
    // One form is used for all cases; the message list is cleared before each one.
    TMediaForm form;
    for (const Case& c : cases) {
        ui.clear();
        ASSERT_TRUE(form.selectVolume(QString::fromLatin1(c.row)));
        form.VolLabel->setText(QString::fromLatin1(c.label));
        form.MediaLabel->setText(QString::fromLatin1(c.media));
        form.ApplyButtonClick();
        EXPECT_EQ(ui.texts(), QStringList{QString::fromLatin1(c.message)}) << c.label;
        EXPECT_EQ(cat.volumes(), (QStringList{"DISK1|Blue box|D", "DISK9|Grey box|G"}));
        EXPECT_EQ(cat.labelOnDisk(QLatin1Char('D')), QStringLiteral("DISK1"));
    }
}

// The disk is relabelled before its register row is stored: a row that cannot be stored (the
// register refusing every change here, as a table another user holds or a full disk would)
// puts the old label back on the disk, so that disk and register still name it alike.
TEST_F(Register, ARegisterRowThatCannotBeStoredLeavesTheDiskLabelAsItWas) {
    TMediaForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(form.selectVolume(QStringLiteral("DISK1")));
    {
        // A second connection adds a trigger to the register table that aborts every update, so
        // storing the row fails. The connection closes at the end of this block, before Apply is
        // pressed.
        qv::db::Connection other;
        const QString schema = other.attach(QStringLiteral(":QUORVELLA:VOLLABEL.DB"));
        other.execute(QStringLiteral("CREATE TRIGGER %1.refuse BEFORE UPDATE ON records "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                          .arg(schema));
    }
    form.VolLabel->setFocus();
    // Ctrl+A selects the old text, and the lower-case typing is checked as upper case, so the
    // field converts its input.
    QTest::keyClick(form.VolLabel, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form.VolLabel, QStringLiteral("disk2"));
    ASSERT_EQ(form.VolLabel->text(), QStringLiteral("DISK2"));
    QTest::mouseClick(form.ApplyButton, Qt::LeftButton);

    // Exactly one message, the storage failure, is allowed; all the texts are printed if the count
    // is wrong.
    EXPECT_EQ(ui.messages().size(), 1) << ui.texts().join(" | ").toStdString();
    EXPECT_EQ(cat.labelOnDisk(QLatin1Char('D')), QStringLiteral("DISK1"));
    EXPECT_EQ(cat.volumes(), (QStringList{"DISK1|Blue box|D", "DISK9|Grey box|G"}));
    expectAllDisk1ReferencesAre(QStringLiteral("DISK1"));
}

// A media label may be emptied alone, which gives the row "DISK9||G".
TEST_F(Register, MediaLabelAloneChangesAndMayBeEmptied) {
    TMediaForm form;
    ASSERT_TRUE(form.selectVolume(QStringLiteral("DISK9")));
    form.MediaLabel->clear();
    form.ApplyButtonClick();
    EXPECT_EQ(ui.texts(), QStringList());
    EXPECT_EQ(cat.volumes(), (QStringList{"DISK1|Blue box|D", "DISK9||G"}));
}

// Purge keeps ALBUMONLY, which only an album names, and OTHER, which a linked image names. It
// drops DISK9, which nothing names, and EMBEDDED, which only an embedded image names. The grid
// then shows the three rows that are left.
TEST_F(Register, PurgeKeepsVolumesInUseOnly) {
    cat.addVolume(QStringLiteral("ALBUMONLY"), QStringLiteral("a"), QStringLiteral("H"));
    cat.addAlbum(QStringLiteral("AAAAAAEA"), QStringLiteral("Table on H"), QStringLiteral("H:\\"),
                 QStringLiteral("ALBUMONLY"));
    cat.addVolume(QStringLiteral("EMBEDDED"), QStringLiteral("e"), QStringLiteral("J"));
    cat.addImage(QStringLiteral("AAAAAAEA"), 1, QStringLiteral("J:\\E.JPG"), false,
                 QStringLiteral("EMBEDDED"));
    cat.addVolume(QStringLiteral("OTHER"), QStringLiteral("o"), QStringLiteral("E"));
    TMediaForm form;
    form.PurgeButtonClick();
    EXPECT_EQ(ui.texts(), QStringList());
    // DISK9 and EMBEDDED (named only by an embedded image) go; WORK was never registered.
    EXPECT_EQ(cat.volumes(), (QStringList{"ALBUMONLY|a|H", "DISK1|Blue box|D", "OTHER|o|E"}));
    EXPECT_EQ(form.wwDBGrid1->rowCount(), 3);
    EXPECT_TRUE(qv::db::tableExists(QStringLiteral(":QUORVELLA:EXISTS.DB")));
}

// A volume label and a media label of full length, in the widest capitals, show whole in their
// columns, and so does the drive.
TEST_F(Register, FullLengthLabelsShowWhole) {
    // W is used as the widest capital, at 11 characters for the volume label and 30 for the media
    // label. drawnLinesIn must find exactly the cell's full text, so a cell that is cut short or
    // wrapped fails.
    const QString volume(11, QLatin1Char('W'));
    const QString media(30, QLatin1Char('W'));
    cat.addVolume(volume, media, QStringLiteral("M"));
    TMediaForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Pending layout and paint events are run so the columns have their final widths before the
    // cells are measured.
    QCoreApplication::processEvents();
    QTableWidget* grid = form.wwDBGrid1;
    int row = 0;
    // Row order depends on the register, so the row is found by its volume label.
    while (row < grid->rowCount() && grid->item(row, 0)->text() != volume)
        ++row;
    ASSERT_LT(row, grid->rowCount());
    for (int column = 0; column < grid->columnCount(); ++column) {
        const QString text = grid->item(row, column)->text();
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(qv::test::drawnLinesIn(grid->viewport(),
                                         grid->visualRect(grid->model()->index(row, column))),
                  QStringList{text});
    }
}

// With an empty register the editor shows a message, and EditMediaLabel still returns true.
TEST(EmptyRegister, EditorReportsItAndCloses) {
    Catalogue empty;
    qv::ui::ScriptedUi ui;
    EXPECT_TRUE(EditMediaLabel());
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("There are no Volume/Media Labels to edit.")});
}

} // namespace
