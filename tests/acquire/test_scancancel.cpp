// Cancelling a scan: SANE's test device made slow (a pause before each block it delivers, a
// page of many blocks), and the user ending the dialog while it scans. A program of its own,
// since SANE reads its configuration once per process.
#include "acquire/acquirecall.h"
#include "acquire/scan.h"
#include "core/catalogtables.h"
#include "support_catalogue.h"
#include "support_sane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using acquiretest::Catalogue;

namespace {

// A grey page of 200 by 200 millimetres at 600 dots per inch comes in some 340 blocks of 64 KB,
// each after a pause of 0.2 s: more than a minute unless it is cancelled.
QString slowSaneConfigDir() {
    return acquiretest::saneTestConfigDir(
        "number_of_devices 1\nmode Gray\ndepth 8\nresolution 600\n"
        "test-picture \"Solid white\"\ntl_x 0.0\ntl_y 0.0\nbr_x 200.0\nbr_y 200.0\n"
        "read-delay true\nread-delay-duration 200000\n");
}

QPushButton* button(QWidget* form, const QString& text) {
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Cancel, Escape or closing the window while the device is still sending its page: the device
// is cancelled, nothing of the scan is kept, no box is shown, and the dialog ends as cancelled
// long before the page could have come.
TEST(ScanCancel, EndingTheDialogDuringASlowScanCancelsItAndKeepsNothing) {
    if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
        qputenv("QV_PROGRAM_DIR", QByteArray(QV_TEST_PROGRAM_DIR));
    qputenv("SANE_CONFIG_DIR", slowSaneConfigDir().toLocal8Bit());
    const struct {
        const char* name;
        const char* acquire; // the button that starts the scan
        std::function<void(TScanForm&)> end;
    } cases[] = {
        {"Cancel during Acquire", "Ac&quire",
         [](TScanForm& f) { QTest::mouseClick(button(&f, "&Cancel"), Qt::LeftButton); }},
        {"Escape during Acquire All", "Acq&uire All",
         [](TScanForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"closing the window during Acquire", "Ac&quire", [](TScanForm& f) { f.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue cat;
        cat.addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, cat.programDir());
        SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, "C:\\PROG",
                       "C:\\QVTEMP\\");
        qv::ui::ScriptedUi ui;
        TScanForm form;
        ASSERT_TRUE(form.setUpOk);
        bool scanning = false, cancelEnabled = false;
        QTimer::singleShot(0, &form,
                           [&] { QTest::mouseClick(button(&form, c.acquire), Qt::LeftButton); });
        // The dialog is ended once the device is sending its page (after half a minute without,
        // the test fails). The page would take more than a minute to come.
        QElapsedTimer sinceClick, sinceEnd;
        sinceClick.start();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &form, [&] {
            if (!form.waiting && sinceClick.elapsed() < 30000)
                return;
            watch.stop();
            scanning = form.waiting;
            cancelEnabled = button(&form, "&Cancel")->isEnabled();
            sinceEnd.start();
            c.end(form);
        });
        watch.start(10);
        const int result = form.exec();
        EXPECT_TRUE(scanning) << "the scan had not begun or had already ended";
        EXPECT_TRUE(cancelEnabled);
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_LT(sinceEnd.elapsed(), 30000) << "the scan ran on after the dialog was ended";
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(form.ScanTable.isOpen()) << "the dialog ended without its close";
        EXPECT_FALSE(QFile::exists(cat.native("C:\\QVTEMP\\mlt1.tif")));
        EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
        qv::db::Cursor info(":QUORVELLA:FOTOINFO.DB");
        EXPECT_EQ(info.recordCount(), 0);
    }
    qunsetenv("SANE_CONFIG_DIR");
}

} // namespace
