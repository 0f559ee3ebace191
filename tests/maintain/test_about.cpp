// The about box and its technical-support box: how they read and how the keys close them.
#include "maintain/about.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// How far apart two colours are in lightness, 0 to 255.
int contrast(const QColor& a, const QColor& b) {
    return std::abs(qGray(a.rgb()) - qGray(b.rgb()));
}

} // namespace

// The about box's white-on-black is its own: the support box it opens reads dark on light.
TEST(AboutBox, TheSupportBoxKeepsItsOwnReadableColours) {
    TAboutBox about;
    about.show();
    TTechForm tech(&about);
    tech.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tech));
    const QImage shown = tech.grab().toImage();
    const QColor background = shown.pixelColor(2, 2);
    const QList<QLabel*> labels = tech.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (QLabel* label : labels) {
        if (label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_GE(contrast(label->palette().color(label->foregroundRole()), background), 100);
    }
    // The about box itself stays white on black.
    const QImage aboutShown = about.grab().toImage();
    EXPECT_LT(qGray(aboutShown.pixel(2, 2)), 40);
    for (QLabel* label : about.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (!label->text().isEmpty())
            EXPECT_EQ(label->palette().color(label->foregroundRole()), QColor(Qt::white));
}

// Return in the about box closes it, also when the focus is on "Tech Support..." (as it is
// after the support box closes); the support box is reached by its button's click or Space.
TEST(AboutBox, ReturnClosesTheBoxWithoutOpeningSupport) {
    TAboutBox about;
    about.show();
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    about.Button2->setFocus();
    bool supportOpened = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* tech = qobject_cast<TTechForm*>(QApplication::activeModalWidget())) {
            supportOpened = true;
            tech->reject();
        }
    });
    watch.start(20);
    ASSERT_EQ(QApplication::focusWidget(), about.Button2);
    QTest::keyClick(about.Button2, Qt::Key_Return);
    QTest::qWait(60);
    EXPECT_FALSE(supportOpened);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}
