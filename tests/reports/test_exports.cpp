// The library's exports: each shows its own dialog modally and returns when it is closed.
#include "reports/pellacor.h"

#include "platform/report/printerdevice.h"
#include "support_album.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

// Each export blocks until its dialog closes. A 50 ms timer fires inside the dialog's own event
// loop, records the active modal widget's title and closes it, which lets the call return.
TEST(Exports, EachShowsItsDialogAndReturnsWhenItIsClosed) {
    DriveSandbox sandbox;
    auto printer = qv::test::installA4Printer();
    ReportAlbum tables(sandbox);
    const QString id = tables.addAlbum(QStringLiteral("Holiday"));
    tables.addImage(id, ImageEntry{1, 400, 300, QStringLiteral("Beach")});
    // The exports take char pointers, so the table names and the album id are held in byte arrays
    // that outlive the loop, keeping each constData pointer valid.
    const QByteArray album = tables.albumTable().toLocal8Bit();
    const QByteArray photo = tables.photoTable().toLocal8Bit();
    const QByteArray albumId = id.toLocal8Bit();
    struct Case {
        std::function<void()> call;
        QString caption;
    } cases[] = {
        {[&] { UpToFour(album.constData(), photo.constData()); },
         QStringLiteral("Up to 4 Images per Page")},
        {[&] { PrintThumbs(album.constData(), photo.constData()); },
         QStringLiteral("Thumbnail Printout")},
        {[&] { PrintDetails(album.constData(), photo.constData()); },
         QStringLiteral("Image Information")},
        {[&] { CDInserts("Holiday"); }, QStringLiteral("CD Case Inserts")},
        {[&] { OnlyOne(album.constData(), photo.constData(), true, albumId.constData(), 1); },
         QStringLiteral("One Image per Page")},
    };
    qv::ui::ScriptedUi ui;
    for (const Case& c : cases) {
        QString seen;
        QTimer closer;
        // If the timer fires before the dialog is modal, activeModalWidget is null and nothing
        // happens; it tries again 50 ms later.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                seen = w->windowTitle();
                w->close();
            }
        });
        closer.start(50);
        c.call();
        closer.stop();
        // If no modal widget ever appeared, seen stays empty and fails the comparison with the
        // caption.
        EXPECT_EQ(seen, c.caption);
    }
    EXPECT_EQ(ui.texts(), QStringList{});
    qv::report::setCurrentPrinter(nullptr);
}

// An exception that leaves the dialog's run (here from its showing, where nothing of the
// dialog's own catches it) is shown in an error box, as the other libraries' exports show
// theirs, and the export returns.
TEST(Exports, AnExceptionFromTheDialogsRunIsShownAndStaysInside) {
    DriveSandbox sandbox;
    auto printer = qv::test::installA4Printer();
    ReportAlbum tables(sandbox);
    tables.addAlbum(QStringLiteral("Holiday"));
    const QByteArray album = tables.albumTable().toLocal8Bit();
    const QByteArray photo = tables.photoTable().toLocal8Bit();
    qv::ui::ScriptedUi ui;
    // Throws once, when the report's dialog is shown.
    struct ThrowOnShow : QObject {
        bool thrown = false;
        // Only the first Show of a QDialog throws; thrown lets any later dialog show normally.
        // Returning false passes every other event on to its target.
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (!thrown && event->type() == QEvent::Show && qobject_cast<QDialog*>(watched)) {
                thrown = true;
                throw std::runtime_error("The printer has gone away.");
            }
            return false;
        }
    } thrower;
    // A filter on the application sees the events of every object, so it catches the dialog the
    // export creates without needing a pointer to it.
    qApp->installEventFilter(&thrower);
    PrintThumbs(album.constData(), photo.constData());
    qApp->removeEventFilter(&thrower);
    EXPECT_TRUE(thrower.thrown);
    // The text the exception carries is the one message shown.
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("The printer has gone away.")});
    // No modal widget is left behind, so the dialog is gone once the export returns.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    qv::report::setCurrentPrinter(nullptr);
}
