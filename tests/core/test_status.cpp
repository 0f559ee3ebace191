// The status box and its cancel flag.
#include "core/status.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

// CancelPressed is a global flag. Clicking Cancel sets it, deleting the box leaves it set, and
// constructing a new box clears it. The first check assumes no earlier test left it set.
TEST(StatusForm, CancelSetsTheFlagAndANewBoxClearsIt) {
    auto* first = new TStatusForm;
    EXPECT_FALSE(CancelPressed);
    first->InfoLabel->setText("Please Wait...");
    first->show();
    QCoreApplication::processEvents();
    first->CancelButn->click();
    EXPECT_TRUE(CancelPressed);
    delete first;
    EXPECT_TRUE(CancelPressed); // freeing the box keeps the flag for the loop to read

    TStatusForm second;
    EXPECT_FALSE(CancelPressed);
}

// The box has a fixed size and layout and no close button. Escape neither hides it nor sets the
// cancel flag, so only Cancel stops a run.
TEST(StatusForm, LayoutAndEscape) {
    TStatusForm box;
    EXPECT_EQ(box.objectName(), "StatusForm");
    EXPECT_EQ(box.size(), QSize(331, 97));
    EXPECT_EQ(box.InfoLabel->geometry(), QRect(7, 21, 319, 42));
    EXPECT_TRUE(box.InfoLabel->wordWrap());
    EXPECT_TRUE(box.InfoLabel->font().bold());
    EXPECT_EQ(box.InfoLabel->font().pixelSize(), 13);
    EXPECT_EQ(box.InfoLabel->alignment(), Qt::AlignCenter);
    EXPECT_EQ(box.CancelButn->text(), "Cancel");
    EXPECT_EQ(box.CancelButn->geometry(), QRect(128, 67, 75, 25));
    EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);

    box.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &escape);
    EXPECT_TRUE(box.isVisible());
    EXPECT_FALSE(CancelPressed);
}
