// The browser's album commands that run the maintenance library's dialogs.
#include "support_browser.h"

#include "main/mainform.h"
#include "main/showform.h"
#include "platform/ui/scriptedui.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using qv::test::BrowserWorld;
using qv::test::openBrowser;

namespace {

// Acts on the next modal dialog once it shows.
void whenDialogShown(std::function<void(QDialog*)> action) {
    // The timer polls every 10 ms because the dialog only exists once EditAlbumClick has entered
    // its modal loop, and that call blocks the test. The timer is created before that call and
    // keeps ticking until it finds a dialog.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A modal widget that is not a QDialog, or one not yet visible, leaves the timer running
        // for its next tick.
        if (!dialog || !dialog->isVisible())
            return;
        // Stopping before the action runs keeps a later tick from acting again on the same dialog
        // while the action's click closes it.
        poll->stop();
        poll->deleteLater();
        action(dialog);
    });
    poll->start();
}

// The button's text must match exactly; with no match the result is nullptr.
QPushButton* button(QDialog* dialog, const QString& text) {
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

TEST(BrowserMaintenance, RenamedAlbumStaysCurrentAtItsNewPlace) {
    BrowserWorld world;
    world.addAlbum(QStringLiteral("AAAAAACA"), QStringLiteral("ZOO"));
    world.addAlbum(QStringLiteral("AAAAAADA"), QStringLiteral("BEACH"));
    qv::ui::ScriptedUi ui;
    auto started = openBrowser(world, QStringLiteral("AAAAAACA"), QStringLiteral("ZOO"));
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    EXPECT_EQ(b->albumName(), QStringLiteral("ZOO"));

    QString caption;
    // The handler is armed before EditAlbumClick because that call only returns once the OK click
    // has ended the dialog.
    whenDialogShown([&caption](QDialog* dialog) {
        caption = dialog->windowTitle();
        dialog->findChild<QLineEdit*>()->setText(QStringLiteral("AARDVARK"));
        button(dialog, QStringLiteral("OK"))->click();
    });
    b->EditAlbumClick();
    EXPECT_EQ(caption, QStringLiteral("Album Edit"));
    // The rename raised no message box.
    EXPECT_EQ(ui.texts(), QStringList());
    EXPECT_EQ(b->albumName(), QStringLiteral("AARDVARK"));
    // Reading the album row by its ID shows that the new name reached the album table and not only
    // the window.
    EXPECT_EQ(world.record(world.table(QStringLiteral("LKALBUM.DB")), {QStringLiteral("AAAAAACA")})
                  .value(QStringLiteral("Album"))
                  .toString(),
              QStringLiteral("AARDVARK"));
}
