// Titles and column heads of the maintenance windows shown whole: each window is at least as
// wide as its title needs beside the frame's buttons, and the register grid's columns at least
// as wide as their heads.
#include "maintain/exprtdir.h"
#include "maintain/mededit.h"
#include "maintain/swlettr.h"
#include "support_albums.h"

#include "platform/ui/scriptedui.h"
#include "support/titlefloor.h"
#include "support/windowmanager.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using albumtest::Catalogue;

namespace {

using qv::test::titleFloor;

class Titles : public ::testing::Test {
protected:
    Titles() {
        cat.addDrive(QLatin1Char('E'), QStringLiteral("EDISK"));
        cat.addAlbum(QStringLiteral("AAAAAACA"), QStringLiteral("Holiday"),
                     QStringLiteral("E:\\ALBUMS\\"));
        cat.addVolume(QStringLiteral("EDISK"), QStringLiteral("Blue box"), QStringLiteral("E"));
    }
    Catalogue cat;
    qv::ui::ScriptedUi ui;
};

TEST_F(Titles, EachDialogIsAsWideAsItsTitleNeeds) {
    const struct {
        const char* title;
        std::function<std::unique_ptr<QDialog>()> make;
    } cases[] = {
        {"Reset Active Drive", [] { return std::make_unique<TResetForm>(); }},
        {"Switch Drive Letter", [] { return std::make_unique<TSwitchDialog>(); }},
        {"Export Information", [] { return std::make_unique<TExportForm>(QString(), 259); }},
        {nullptr, [] { return std::make_unique<TSwitchRefForm>(QStringLiteral("AAAAAACA")); }},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<QDialog> dialog = c.make();
        if (c.title)
            EXPECT_EQ(dialog->windowTitle(), QString::fromLatin1(c.title));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        EXPECT_GE(dialog->width(), titleFloor(dialog->windowTitle()))
            << dialog->windowTitle().toStdString();
        dialog->reject();
    }
    EXPECT_EQ(ui.texts(), QStringList());
}

// The program's dialogs wear a dialog's frame: a title and a close button, never minimise or
// maximise in what they ask of the window manager, and a size it does not offer to change.
TEST_F(Titles, DialogsAskOnlyForCloseAndKeepTheirSize) {
    const std::function<std::unique_ptr<QDialog>()> makes[] = {
        [] { return std::make_unique<TResetForm>(); },
        [] { return std::make_unique<TSwitchDialog>(); },
        [] { return std::make_unique<TExportForm>(QString(), 259); },
        [] { return std::make_unique<TSwitchRefForm>(QStringLiteral("AAAAAACA")); },
        [] { return std::make_unique<TMediaForm>(); },
    };
    for (const auto& make : makes) {
        const std::unique_ptr<QDialog> dialog = make();
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        qv::test::expectDialogFrame(*dialog);
        dialog->reject();
    }
    EXPECT_EQ(ui.texts(), QStringList());
}

TEST_F(Titles, RegisterGridColumnsAreAsWideAsTheirHeads) {
    TMediaForm form;
    ASSERT_TRUE(form.setUpOk());
    QHeaderView* header = form.wwDBGrid1->horizontalHeader();
    const QFontMetrics metrics(header->font());
    for (int column = 0; column < form.wwDBGrid1->columnCount(); ++column) {
        const QString head = form.wwDBGrid1->horizontalHeaderItem(column)->text();
        EXPECT_GE(form.wwDBGrid1->columnWidth(column), metrics.horizontalAdvance(head))
            << head.toStdString();
    }
}

} // namespace
