// The image window's arithmetic (zoom, selection mapping, full-screen placement, Save As
// names) and the resize dialog.
#include "main/editform_geometry.h"
#include "main/resizeform.h"

#include "platform/ui/scriptedui.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// ZoomedSize scales each side by the zoom and rounds a half to the even neighbour: at 0.5, 5x3
// gives 2.5 and 1.5, which become 2 and 2; 7x9 gives 3.5 and 4.5, which both become 4; at 0.25,
// 30x50 gives 7.5 and 12.5, which become 8 and 12.
TEST(EditGeometry, ZoomedSizeRoundsHalvesToEven) {
    struct Case {
        int w, h;
        double zoom;
        QSize expected;
    } cases[] = {
        {100, 60, 1.0, {100, 60}}, {100, 60, 2.0, {200, 120}}, {100, 60, 0.05, {5, 3}},
        {5, 3, 0.5, {2, 2}},       {7, 9, 0.5, {4, 4}},        {30, 50, 0.25, {8, 12}},
        {101, 11, 0.1, {10, 1}},   {3, 1, 4.0, {12, 4}},       {0, 0, 2.0, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoomedSize(c.w, c.h, c.zoom), c.expected) << c.w << "x" << c.h << " @" << c.zoom;
}

// MapSelection scales each corner by the image size over the paint box size, so with a 50x50 box
// on a 100x100 image the drag (1,3)-(5,7) becomes (2,6)-(10,14). The result holds two corners, not
// an origin and a size.
TEST(EditGeometry, SelectionMapsToImagePixelsInEitherDragDirection) {
    struct Case {
        QPoint anchor, end;
        QSize box, image;
        ImageArea expected;
    } cases[] = {
        // Zoom 2: the paint box is twice the image.
        {{10, 10}, {30, 50}, {200, 200}, {100, 100}, {5, 5, 15, 25}},
        {{30, 50}, {10, 10}, {200, 200}, {100, 100}, {5, 5, 15, 25}},
        {{30, 10}, {10, 50}, {200, 200}, {100, 100}, {5, 5, 15, 25}},
        // Zoom 1 and a half-pixel at zoom 0.5 rounding to even.
        {{0, 0}, {40, 30}, {40, 30}, {40, 30}, {0, 0, 40, 30}},
        {{1, 3}, {5, 7}, {50, 50}, {100, 100}, {2, 6, 10, 14}},
        {{0, 0}, {3, 5}, {6, 6}, {3, 3}, {0, 0, 2, 2}},
    };
    // All three drag directions of the first group give the same area, so the corners come back
    // ordered with the smaller coordinates first.
    for (const Case& c : cases) {
        const auto area = MapSelection(c.anchor, c.end, c.box, c.image);
        ASSERT_TRUE(area.has_value());
        EXPECT_EQ(*area, c.expected) << c.anchor.x() << "," << c.anchor.y();
    }
}

// A zero side in either the box or the image gives no mapping rather than a division by zero.
TEST(EditGeometry, SelectionOnAnImageWithoutAreaHasNoMapping) {
    EXPECT_FALSE(MapSelection({0, 0}, {5, 5}, {0, 10}, {10, 10}).has_value());
    EXPECT_FALSE(MapSelection({0, 0}, {5, 5}, {10, 10}, {10, 0}).has_value());
}

// The smaller of screen/width and screen/height scales the image, and the result is centred on the
// other axis. For 1600x1000 on 800x600 the factor is 0.5, giving 800x500 at y = (600-500)/2 = 50.
// For 3x1 on 1024x768 the height 341.33 becomes 341 and the offset 213.33 becomes 213.
TEST(EditGeometry, FullSlidePlacementFitsTheLimitingSide) {
    struct Case {
        QSize screen;
        int w, h;
        QRect expected;
    } cases[] = {
        {{800, 600}, 1600, 1000, {0, 50, 800, 500}}, // sx 0.5 < sy 0.6: fills the width
        {{800, 600}, 400, 600, {200, 0, 400, 600}},  // sx 2 > sy 1: fills the height
        {{600, 600}, 50, 50, {0, 0, 600, 600}},      // sx = sy: the second branch
        {{800, 600}, 800, 600, {0, 0, 800, 600}},
        {{1024, 768}, 3, 1, {0, 213, 1024, 341}}, // 213.33.. and 341.33..
        {{800, 600}, 1, 1, {100, 0, 600, 600}},
    };
    for (const Case& c : cases) {
        const auto place = FullSlidePlacement(c.screen, c.w, c.h);
        ASSERT_TRUE(place.has_value());
        EXPECT_EQ(*place, c.expected) << c.w << "x" << c.h;
    }
    // An image with a zero side has no placement.
    EXPECT_FALSE(FullSlidePlacement({800, 600}, 0, 10).has_value());
    EXPECT_FALSE(FullSlidePlacement({800, 600}, 10, 0).has_value());
}

// Only a final extension of one to three characters is replaced. "photo.jpeg" keeps ".jpeg" and
// gets ".bmp" appended, and a bare trailing dot also stays, giving "photo..tif". A name that is
// only a dot and letters, ".abc", counts as having no extension. The drive colon in "D:photo.gif"
// ends the directory part just as a backslash does.
TEST(EditGeometry, SaveAsTargetReplacesOnlyTheExtensionOfTheFileName) {
    struct Case {
        const char* chosen;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"C:\\OUT\\photo.jpg", "bmp", "C:\\OUT\\photo.bmp"},
        {"C:\\OUT\\photo.jpeg", "bmp", "C:\\OUT\\photo.jpeg.bmp"},
        {"C:\\OUT\\photo", "bmp", "C:\\OUT\\photo.bmp"},
        {"C:\\OUT\\photo.j", "tif", "C:\\OUT\\photo.tif"},
        {"C:\\OUT\\photo.", "tif", "C:\\OUT\\photo..tif"},
        {"C:\\OUT\\.abc", "png", "C:\\OUT\\.abc.png"},
        // A dot in a directory name is never taken for an extension.
        {"C:\\MY.DIR\\photo", "bmp", "C:\\MY.DIR\\photo.bmp"},
        {"C:\\A.B\\ph", "gif", "C:\\A.B\\ph.gif"},
        {"C:\\PICS.X\\a", "jpg", "C:\\PICS.X\\a.jpg"},
        {"D:photo.gif", "png", "D:photo.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveAsTarget(QString::fromLatin1(c.chosen), QString::fromLatin1(c.extension)),
                  QString::fromLatin1(c.expected))
            << c.chosen;
}

// A type may hold letters or digits only. "JPEG" at four characters passes and "TOOLONG" at seven
// fails. An empty type, a dot, a slash, a backslash or a space is refused, so a type cannot step
// out of the file name.
TEST(EditGeometry, OnlyPlainImageTypesNameAFile) {
    for (const char* good : {"JPG", "bmp", "TIF", "301", "JPEG", "X"})
        EXPECT_TRUE(ValidImageType(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "..", "J\\G", "A/B", "TOOLONG", "J G", ".JPG", "..\\X"})
        EXPECT_FALSE(ValidImageType(QString::fromLatin1(bad))) << bad;
}

// ---------------------------------------------------------------------------------------------
// The resize dialog

class ResizeDialog : public ::testing::Test {
protected:
    // One form serves every open() call of a test, so loops reuse it with new sizes.
    TResizeForm form;
    // The opening size is also the current size, so a dialog that is accepted unchanged returns
    // the size it was given.
    void open(int w, int h) {
        form.StartWidth = form.NewWidth = w;
        form.StartHeight = form.NewHeight = h;
        form.FormShow();
    }
    // The user enters a field, types into it and leaves it.
    void type(QLineEdit* edit, const QString& text) {
        // The enter step comes before the text changes, so the exit sees an edit and the other
        // side can follow.
        form.Edit1Enter();
        edit->setText(text);
        if (edit == form.Edit1)
            form.Edit1Exit();
        else
            form.Edit2Exit();
    }
};

TEST_F(ResizeDialog, OpensOnCustomWithTheSizeAndKeepAspect) {
    open(800, 600);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Resize"));
    EXPECT_EQ(form.ItemIndex(), 0);
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_TRUE(form.KeepAspect);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("800"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("600"));
}

// The other side follows the opening ratio, and a half rounds to even. For 4x2, width 5 gives
// height 2.5, which becomes 2, and width 7 gives 3.5, which becomes 4. For 3x2, height 1 gives
// width 1.5, which becomes 2.
TEST_F(ResizeDialog, OneSideFollowsTheOtherAtTheOpeningRatio) {
    struct Case {
        int w, h;
        bool width;
        const char* typed;
        const char* followed;
    } cases[] = {
        {800, 600, true, "400", "300"}, {800, 600, false, "150", "200"}, {4, 2, true, "5", "2"},
        {4, 2, true, "7", "4"},         {4, 2, false, "3", "6"},         {3, 2, false, "1", "2"},
    };
    for (const Case& c : cases) {
        open(c.w, c.h);
        type(c.width ? form.Edit1 : form.Edit2, QString::fromLatin1(c.typed));
        EXPECT_EQ((c.width ? form.Edit2 : form.Edit1)->text(), QString::fromLatin1(c.followed))
            << c.w << "x" << c.h << " typed " << c.typed;
    }
}

// A non-number puts both fields back to 800 and 600 instead of leaving the letters in place.
TEST_F(ResizeDialog, LettersInAFieldResetBothFieldsWhenLeft) {
    open(800, 600);
    type(form.Edit1, QStringLiteral("abc"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("800"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("600"));
    type(form.Edit2, QStringLiteral("x1"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("800"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("600"));
}

// The other side follows only when the field's text changed between entering and leaving it. Here
// the width is unchanged, so the height keeps the 100 set directly.
TEST_F(ResizeDialog, LeavingAnUneditedFieldChangesNothing) {
    open(800, 600);
    form.Edit2->setText(QStringLiteral("100")); // set before the width field is entered
    form.Edit1Enter();
    form.Edit1Exit();
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("100"));
}

TEST_F(ResizeDialog, FocusEventsOfTheFieldsDriveTheFollowing) {
    open(800, 600);
    // Focus events with the default reason go through the same enter and exit steps as the direct
    // calls.
    QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
    QApplication::sendEvent(form.Edit1, &in);
    form.Edit1->setText(QStringLiteral("200"));
    QApplication::sendEvent(form.Edit1, &out);
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("150"));
}

// A message box, another window or a popup menu takes the focus from the dialog and gives it
// back; the field being typed in is neither left nor entered by that.
TEST_F(ResizeDialog, FocusLostToAnotherWindowIsNoLeavingOfTheField) {
    // Focus that leaves or returns for a window change or a popup is ignored both ways. The
    // editing that began with the Tab entry therefore stays open until a real leave.
    for (const Qt::FocusReason away : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        open(800, 600);
        QFocusEvent enter(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(form.Edit1, &enter);
        form.Edit1->setText(QStringLiteral("abc"));
        QFocusEvent out(QEvent::FocusOut, away), back(QEvent::FocusIn, away);
        QApplication::sendEvent(form.Edit1, &out);
        EXPECT_EQ(form.Edit1->text(), QStringLiteral("abc")) << away;
        EXPECT_EQ(form.Edit2->text(), QStringLiteral("600")) << away;
        QApplication::sendEvent(form.Edit1, &back);
        form.Edit1->setText(QStringLiteral("400"));
        QApplication::sendEvent(form.Edit1, &out);
        EXPECT_EQ(form.Edit2->text(), QStringLiteral("600")) << away;
        // Leaving the field for another control of the dialog makes the height follow.
        QFocusEvent leave(QEvent::FocusOut, Qt::MouseFocusReason);
        // The field was entered with "800" and left with "400", so the height follows to
        // 400*600/800 = 300.
        QApplication::sendEvent(form.Edit1, &leave);
        EXPECT_EQ(form.Edit2->text(), QStringLiteral("300")) << away;
    }
}

// "Invalid width." keeps the dialog open with the fields as typed, also while its box holds
// the focus.
TEST_F(ResizeDialog, InvalidWidthBoxLeavesTheFieldsAsTyped) {
    open(800, 600);
    QFocusEvent enter(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(form.Edit1, &enter);
    form.Edit1->setText(QStringLiteral("12a"));
    qv::ui::ScriptedUi ui;
    // The focus loss sent while the box is up uses the window-change reason. It must neither reset
    // "12a" nor make the height follow.
    ui.answerWith([this](const qv::ui::MessageRequest&) {
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(form.Edit1, &out);
        return qv::ui::MsgResult::Ok;
    });
    // The result is cleared first so that a zero afterwards shows OK did not accept.
    form.setResult(0);
    form.OKBtnClick();
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Invalid width.")});
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("12a"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("600"));
}

// While the box is unticked the height keeps 600. Ticking it again recomputes the height from the
// current width at the opening ratio: 100*600/800 = 75.
TEST_F(ResizeDialog, UntickedFieldsAreIndependentAndTickingFollowsTheWidth) {
    open(800, 600);
    form.CheckBox1->setChecked(false);
    form.CheckBox1Click();
    type(form.Edit1, QStringLiteral("100"));
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("600"));
    form.CheckBox1->setChecked(true);
    form.CheckBox1Click();
    EXPECT_EQ(form.Edit2->text(), QStringLiteral("75"));
}

TEST_F(ResizeDialog, OkTakesTheFieldsAsTheyStand) {
    qv::ui::ScriptedUi ui;
    open(800, 600);
    // Setting the text skips the enter and exit steps, so no following happens. OK reads both
    // fields as they are and shows no message.
    form.Edit1->setText(QStringLiteral("333")); // Enter at once: the height does not follow
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.NewWidth, 333);
    EXPECT_EQ(form.NewHeight, 600);
    EXPECT_TRUE(ui.messages().isEmpty());
}

// Each case has a single bad side. Zero, a negative number, letters and an empty field are each
// refused with a warning box that beeps, and the dialog is not accepted.
TEST_F(ResizeDialog, OkRefusesSidesThatAreNotPositiveIntegers) {
    struct Case {
        const char* width;
        const char* height;
        const char* message;
    } cases[] = {
        {"abc", "600", "Invalid width."}, {"800", "", "Invalid height."},
        {"0", "600", "Invalid width."},   {"800", "0", "Invalid height."},
        {"-5", "600", "Invalid width."},  {"800", "-1", "Invalid height."},
    };
    for (const Case& c : cases) {
        qv::ui::ScriptedUi ui;
        open(800, 600);
        form.setResult(0);
        form.Edit1->setText(QString::fromLatin1(c.width));
        form.Edit2->setText(QString::fromLatin1(c.height));
        form.OKBtnClick();
        EXPECT_EQ(form.result(), 0) << c.width << " x " << c.height;
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(ui.messages()[0].kind, qv::ui::MsgKind::Warning);
        EXPECT_TRUE(ui.messages()[0].beep);
    }
}

// A size whose pixels pass the imaging kit's bound is refused with its own box and the dialog
// stays open; a size at the bound is taken. The sides are typed into the shown dialog, the
// other side following the opening ratio while Keep Aspect Ratio is ticked.
TEST(ResizeDialogBound, OkRefusesASizePastTheKitsPixelBound) {
    // 20000x10000 is 200,000,000 pixels and is taken. 20001x10000 and 200000001x1 are each just
    // past that and are refused. 2147483647 on both sides must be refused too, even though its
    // product passes the range of a 32-bit int.
    struct Case {
        int startWidth, startHeight;
        bool keepAspect;
        const char* width;
        const char* height; // typed only without Keep Aspect Ratio
        bool refused;
    } cases[] = {
        {800, 600, false, "46341", "46341", true},
        {800, 600, false, "20001", "10000", true},
        {800, 600, false, "200000001", "1", true},
        {800, 600, false, "2147483647", "2147483647", true},
        {800, 600, true, "100000", nullptr, true}, // the height follows to 75000
        {800, 600, false, "20000", "10000", false},
        {2, 1, true, "20000", nullptr, false}, // the height follows to 10000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + (c.height ? c.height : "(follows)"));
        qv::ui::ScriptedUi ui;
        TResizeForm form;
        form.StartWidth = form.NewWidth = c.startWidth;
        form.StartHeight = form.NewHeight = c.startHeight;
        // Focus events reach the fields only once the window is active, so typing waits for
        // activation.
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Space on the focused box unticks Keep Aspect Ratio, as a user would.
        if (!c.keepAspect) {
            form.CheckBox1->setFocus(Qt::TabFocusReason);
            QTest::keyClick(form.CheckBox1, Qt::Key_Space);
        }
        EXPECT_EQ(form.CheckBox1->isChecked(), c.keepAspect);
        form.Edit1->setFocus(Qt::TabFocusReason);
        form.Edit1->selectAll();
        QTest::keyClicks(form.Edit1, QString::fromLatin1(c.width));
        // Tabbing into the height field is what leaves the width field, so a ticked box makes the
        // height follow here.
        form.Edit2->setFocus(Qt::TabFocusReason);
        if (c.height) {
            form.Edit2->selectAll();
            QTest::keyClicks(form.Edit2, QString::fromLatin1(c.height));
        }
        QTest::mouseClick(form.OKBtn, Qt::LeftButton);
        if (c.refused) {
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(form.result(), 0);
            ASSERT_EQ(ui.messages().size(), 1);
            EXPECT_EQ(ui.messages()[0].text, QStringLiteral("The new size is too large."));
            EXPECT_EQ(ui.messages()[0].kind, qv::ui::MsgKind::Warning);
            EXPECT_TRUE(ui.messages()[0].beep);
            // A refused size leaves NewWidth and NewHeight at the opening size.
            EXPECT_EQ(QSize(form.NewWidth, form.NewHeight), QSize(c.startWidth, c.startHeight));
        } else {
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_TRUE(ui.messages().isEmpty());
            EXPECT_EQ(QSize(form.NewWidth, form.NewHeight), QSize(20000, 10000));
        }
        form.close();
    }
}

// Items 1 to 5 select fixed sizes in the order of this list. While a preset is chosen, the fields
// and the box are disabled and OK ignores their text, even letters.
TEST_F(ResizeDialog, PresetsReturnTheirSizeWhateverTheFieldsHold) {
    const QSize presets[] = {{320, 200}, {640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    for (int item = 1; item <= 5; ++item) {
        open(50, 50);
        form.Edit1->setText(QStringLiteral("letters"));
        form.SetItemIndex(item);
        EXPECT_FALSE(form.Edit1->isEnabled());
        EXPECT_FALSE(form.Edit2->isEnabled());
        EXPECT_FALSE(form.CheckBox1->isEnabled());
        form.OKBtnClick();
        EXPECT_EQ(QSize(form.NewWidth, form.NewHeight), presets[item - 1]);
    }
    // Going back to the custom item enables the fields again.
    form.SetItemIndex(0);
    EXPECT_TRUE(form.Edit1->isEnabled());
}

TEST(ShowResizeDialog, GivesTheNewSizeAfterOkAndKeepsItAfterCancel) {
    int w = 800, h = 600;
    // The zero-delay timer fires inside the modal loop of ShowResizeDialog, so the dialog found is
    // the one just opened.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TResizeForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->SetItemIndex(2);
        dialog->OKBtn->click();
    });
    // Item 2 is 640x480, which is written back through w and h with a true result.
    EXPECT_TRUE(ShowResizeDialog(w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);

    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TResizeForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Edit1->setText(QStringLiteral("10"));
        dialog->CancelBtn->click();
    });
    // Cancel returns false and leaves w and h untouched, even though the width field was changed.
    EXPECT_FALSE(ShowResizeDialog(w, h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

} // namespace
