// The report dialogs with font previews on a desktop of 1280 x 1024: the previews show each
// font at its size, and the largest the font dialogs offer, 24 points, with a family name
// longer than the default's, neither widens the dialog nor pushes its right margin edit or its
// title bar off the screen. Only a real display has a screen and a window manager's frame.
#include "reports/fourform.h"
#include "reports/oneform.h"

#include "platform/win/settings.h"
#include "support_album.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

TEST(ScreenFit, FontPreviewsOfAnySizeKeepTheDialogOnTheScreen) {
    DriveSandbox sandbox;
    qv::ui::ScriptedUi ui;
    const auto printer = qv::test::installA4Printer();
    ReportAlbum tables(sandbox);
    tables.addImage(tables.addAlbum(QStringLiteral("Wide")), ImageEntry{1, 400, 300});
    struct Case {
        const char* name;
        std::function<std::shared_ptr<QDialog>()> make;
        std::function<QWidget*(QDialog&)> rightmost;
        const char* albumSection;
        const char* captionSection;
    } cases[] = {
        {"one per page",
         [&] {
             return std::make_shared<TOneForm>(tables.albumTable(), tables.photoTable(), false,
                                               QString(), 0);
         },
         [](QDialog& d) { return static_cast<TOneForm&>(d).RightMargland; }, "AlbumFont",
         "CaptionFont"},
        {"up to four",
         [&] { return std::make_shared<TFourForm>(tables.albumTable(), tables.photoTable()); },
         [](QDialog& d) { return static_cast<TFourForm&>(d).RightMargTxt; }, "AlbumFont4pp",
         "CaptionFont4pp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int widthAtTen = 0;
        for (const char* size : {"10", "24"}) {
            SCOPED_TRACE(size);
            for (const char* section : {c.albumSection, c.captionSection}) {
                qv::win::writeSetting(QString::fromLatin1(section), QStringLiteral("Name"),
                                      QStringLiteral("DejaVu Serif Condensed"));
                qv::win::writeSetting(QString::fromLatin1(section), QStringLiteral("Size"),
                                      QString::fromLatin1(size));
            }
            const auto dialog = c.make();
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
            QCoreApplication::processEvents();
            // The window with the window manager's frame around it: the title bar and its
            // close button stand above the window, across its width.
            // (The frame is known once the window manager has said how wide it is.)
            QTest::qWaitFor([&] { return dialog->frameGeometry() != dialog->geometry(); }, 1000);
            const QRect screen = dialog->screen()->availableGeometry();
            const QRect window = dialog->frameGeometry();
            EXPECT_TRUE(screen.contains(window))
                << "window " << window.x() << "," << window.y() << " " << window.width() << " x "
                << window.height();
            QWidget* edit = c.rightmost(*dialog);
            EXPECT_TRUE(screen.contains(QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size())));
            if (widthAtTen == 0)
                widthAtTen = dialog->width();
            EXPECT_LE(dialog->width(), widthAtTen) << "the larger fonts widen the dialog";
        }
    }
    EXPECT_EQ(ui.texts(), QStringList{});
}
