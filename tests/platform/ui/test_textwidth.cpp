// Windows as wide as their titles need on the title bar, grid columns as wide as their heads,
// and the message box, whose own sizing follows its text, keeping its title whole.
#include "platform/ui/messagebox.h"
#include "platform/ui/textwidth.h"
#include "support/titlefloor.h"
#include "support/uiprint.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace qv::ui;

namespace {

using qv::test::titleFloor;

TEST(TitleWidth, AWindowIsAtLeastAsWideAsItsTitleNeeds) {
    struct Case {
        const char* title;
        int fixedWidth;   // 0: sized by its layout
        int contentWidth; // the fixed width of what the window holds
    } cases[] = {
        {"Quorvella", 0, 20},
        {"Reset Active Drive", 0, 40},
        {"Switch Drive Letter", 0, 40},
        {"Export Information", 0, 60},
        {"Album Name and Location Details ", 0, 60},
        {"Edit Volume and Media Labels", 120, 20}, // a fixed width too narrow is widened
    };
    for (const Case& c : cases) {
        QDialog window;
        window.setWindowTitle(QString::fromLatin1(c.title));
        auto* layout = new QVBoxLayout(&window);
        auto* content = new QLabel(QStringLiteral("x"), &window);
        content->setFixedWidth(c.contentWidth);
        layout->addWidget(content);
        if (c.fixedWidth)
            window.setFixedSize(c.fixedWidth, 80);
        fitToTitle(&window);
        window.adjustSize();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_GE(window.width(), titleFloor(window.windowTitle())) << c.title;
        EXPECT_GE(window.width(), titleBarWidth(window.windowTitle())) << c.title;
    }
    // A window already wider than its title keeps its width.
    QDialog wide;
    wide.setWindowTitle(QStringLiteral("Quorvella"));
    wide.setFixedSize(900, 80);
    fitToTitle(&wide);
    EXPECT_EQ(wide.width(), 900);
    EXPECT_EQ(wide.maximumWidth(), 900);
}

// The box sizes itself to its text on showing; a short text must not cut the caption.
TEST(TitleWidth, AMessageBoxWithAShortTextShowsItsWholeCaption) {
    for (const char* text : {"OK.", "No.", "Drive unavailable."}) {
        int width = 0;
        QString caption;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            width = box->width();
            caption = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        showInformation(QString::fromLatin1(text));
        EXPECT_EQ(caption, applicationTitle());
        EXPECT_GE(width, titleFloor(caption)) << text;
    }
}

TEST(ColumnHeads, EachColumnIsAtLeastAsWideAsItsHeader) {
    struct Case {
        const char* head;
        int width; // as set before fitting
        bool hidden;
    } cases[] = {
        {"Volume Label", 10, false},           {"Media Label", 10, false},   {"Drive", 4, false},
        {"Reference Volume Label", 40, false}, {"Wide Already", 400, false}, {"Hidden", 5, true},
    };
    const int count = int(std::size(cases));
    QTableWidget grid(0, count);
    QStringList heads;
    for (const Case& c : cases)
        heads << QString::fromLatin1(c.head);
    grid.setHorizontalHeaderLabels(heads);
    QFont bold = grid.horizontalHeader()->font();
    bold.setBold(true);
    grid.horizontalHeader()->setFont(bold);
    for (int i = 0; i < count; ++i) {
        grid.setColumnWidth(i, cases[i].width);
        grid.setColumnHidden(i, cases[i].hidden);
    }
    fitColumnsToHeaders(&grid);
    const QFontMetrics metrics(bold);
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[i];
        if (c.hidden)
            EXPECT_TRUE(grid.isColumnHidden(i));
        else
            EXPECT_GE(grid.columnWidth(i), metrics.horizontalAdvance(QString::fromLatin1(c.head)))
                << c.head;
    }
    EXPECT_EQ(grid.columnWidth(4), 400);
}

} // namespace
