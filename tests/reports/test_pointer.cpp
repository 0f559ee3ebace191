// Clicks made with the display's own pointer (xdotool): the press and the release reach the
// program together, as a user's quick click on a busy desktop does, so a handler that lets
// window messages run while the press is delivered would see the release first.
#include "reports/oneform.h"
#include "reports/reportframe.h"

#include "platform/report/printerdevice.h"
#include "support/displayinput.h"
#include "support_album.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv::report;
using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

using qv::test::pointerClick;

// A margin typed in One Image per Page is checked when the user leaves it; leaving it by a click
// on Setup opens the printer set-up at that first click, the margin checked as well.
TEST(PointerClicks, SetupOpensAtTheFirstClickAfterAMarginIsTyped) {
    DriveSandbox sandbox;
    auto printer = qv::test::installA4Printer();
    ReportAlbum tables(sandbox);
    const QString id = tables.addAlbum(QStringLiteral("Walks"));
    tables.addImage(id, ImageEntry{1, 400, 300, QStringLiteral("Boats")});
    qv::ui::ScriptedUi ui;
    int setups = 0;
    setPrinterSetupFunction([&](PrinterDevice&, QWidget*) {
        ++setups;
        return false;
    });
    {
        TOneForm form(tables.albumTable(), tables.photoTable(), false, QString(), 0);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.FormActivate();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        const QStringList typed = {QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("4")};
        for (int i = 0; i < typed.size(); ++i) {
            SCOPED_TRACE(typed[i].toStdString());
            form.TopMargPort->setFocus();
            form.TopMargPort->selectAll();
            QTest::keyClicks(form.TopMargPort, typed[i]);
            pointerClick(form.Printer->SetupButton);
            EXPECT_TRUE(QTest::qWaitFor([&] { return setups == i + 1; }, 20000));
            EXPECT_FALSE(form.Printer->SetupButton->isDown());
            // The margin was checked too, and shows as the check writes it.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return form.TopMargPort->text().trimmed().startsWith(typed[i] + "."); }));
        }
        EXPECT_EQ(ui.texts(), QStringList{});
    }
    setPrinterSetupFunction(nullptr);
    setCurrentPrinter(nullptr);
}
