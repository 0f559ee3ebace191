// The report dialogs keep their size through runs: the panel that shows the album being
// printed comes and goes without growing the dialog.
#include "reports/cdform.h"
#include "reports/detlform.h"
#include "reports/fourform.h"
#include "reports/thmbform.h"

#include "platform/report/recordingcanvas.h"
#include "support_album.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace qv::report;
using qv::test::DriveSandbox;
using qv::test::ImageEntry;
using qv::test::ReportAlbum;

class DialogSize : public ::testing::Test {
protected:
    void SetUp() override {
        printer = qv::test::installA4Printer();
        printer->setOutputFile(sandbox.path(QStringLiteral("run.pdf")));
        tables = std::make_unique<ReportAlbum>(sandbox);
        const QString id = tables->addAlbum(QStringLiteral("Harbour Walks at Dusk and Dawn"));
        for (int i = 1; i <= 3; ++i) {
            ImageEntry e{i, i == 2 ? 300 : 400, i == 2 ? 400 : 300, QStringLiteral("Boats")};
            e.volumeLabel = QStringLiteral("PHOTOS");
            e.referenced = true;
            tables->addImage(id, e);
        }
    }
    void TearDown() override {
        setOutputRedirect(nullptr);
        setCurrentPrinter(nullptr);
    }

    // Shows the dialog, then runs it twice to the printer and twice to a preview; its size
    // after each run is the size it opened at.
    void expectSizeKept(QDialog& dialog, ReportSystem& report,
                        const std::function<void(bool toPrinter)>& run) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        const QSize before = dialog.size();
        report.setShowStatus(false);
        RecordingCanvas canvas;
        for (const bool toPrinter : {true, true, false, false}) {
            // Each print into a new file: replacing one is asked about, which is not this test's.
            QFile::remove(printer->outputFile());
            setOutputRedirect(toPrinter ? nullptr : &canvas);
            run(toPrinter);
            QCoreApplication::processEvents();
            EXPECT_EQ(dialog.size(), before)
                << dialog.objectName().toStdString() << (toPrinter ? " print" : " preview");
        }
        EXPECT_EQ(ui.texts(), QStringList{});
    }

    DriveSandbox sandbox;
    std::shared_ptr<FixedPrinter> printer;
    std::unique_ptr<ReportAlbum> tables;
    qv::ui::ScriptedUi ui;
};

TEST_F(DialogSize, ThumbnailSheets) {
    TThmbForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    expectSizeKept(form, form.ReportSystem1, [&](bool p) { form.DoPrint(p); });
}

TEST_F(DialogSize, ImageDetails) {
    TDetlForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    expectSizeKept(form, form.ReportSystem1, [&](bool p) { form.DoPrint(p); });
}

TEST_F(DialogSize, UpToFourPerPage) {
    TFourForm form(tables->albumTable(), tables->photoTable());
    form.FormActivate();
    expectSizeKept(form, form.ReportSystem1, [&](bool p) { form.RunReport(p); });
}

TEST_F(DialogSize, CdInserts) {
    TCDForm form(QStringLiteral("Harbour Walks at Dusk and Dawn"));
    form.FormActivate();
    ASSERT_TRUE(form.dialogOk);
    expectSizeKept(form, form.ReportSystem1, [&](bool p) { form.DoPrint(p); });
}

// While a run lasts, its panel lies over the foot of the dialog and covers whole every control
// it reaches (the row of buttons), cutting across none; seen here while the box of a printer
// that cannot print is up, the panel still shown.
TEST_F(DialogSize, TheRunsPanelCoversTheControlsItReachesWhole) {
    printer->setOutputFile(QString()); // the printer cannot print
    TThmbForm thumbs(tables->albumTable(), tables->photoTable());
    TDetlForm details(tables->albumTable(), tables->photoTable());
    TFourForm four(tables->albumTable(), tables->photoTable());
    TCDForm cd(QStringLiteral("Harbour Walks at Dusk and Dawn"));
    const struct {
        const char* name;
        QDialog* dialog;
        QWidget* panel;
        std::function<void()> print;
    } cases[] = {
        {"thumbnails", &thumbs, thumbs.PrintPanel, [&] { thumbs.DoPrint(true); }},
        {"details", &details, details.PrintPanel, [&] { details.DoPrint(true); }},
        {"up to four", &four, four.Processing, [&] { four.RunReport(true); }},
        {"CD inserts", &cd, cd.PrintPanel, [&] { cd.DoPrint(true); }},
    };
    thumbs.FormActivate();
    details.FormActivate();
    four.FormActivate();
    cd.FormActivate();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.dialog));
        ui.clear();
        QStringList cut;
        bool panelShown = false;
        ui.answerWith([&](const qv::ui::MessageRequest&) {
            panelShown = c.panel->isVisible();
            const QRect panel = c.panel->geometry();
            EXPECT_EQ(panel.bottom(), c.dialog->rect().bottom());
            for (QWidget* w : c.dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w != c.panel && w->isVisible() && panel.intersects(w->geometry()) &&
                    !panel.contains(w->geometry()))
                    cut << w->objectName() + QLatin1Char(' ') + w->metaObject()->className();
            return qv::ui::MsgResult::Ok;
        });
        c.print();
        EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("The printer cannot print.")});
        EXPECT_TRUE(panelShown);
        EXPECT_EQ(cut, QStringList{});
        EXPECT_FALSE(c.panel->isVisible());
        c.dialog->hide();
    }
}
