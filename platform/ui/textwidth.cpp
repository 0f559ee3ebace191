#include "platform/ui/textwidth.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>
#include <cmath>

namespace qv::ui {

namespace {

// Window managers draw titles in a bold face of about the desktop's size; the widest of the
// candidates is taken, since the one the desktop uses is not known here.
int titleTextWidth(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    QFont subWindow = QApplication::font("QMdiSubWindowTitleBar");
    subWindow.setBold(true);
    return std::max(QFontMetrics(bold).horizontalAdvance(title),
                    QFontMetrics(subWindow).horizontalAdvance(title));
}

} // namespace

int titleBarWidth(const QString& title) {
    // A frame button is about as wide as the bar is high; the icon and three buttons stand
    // beside the text, and the bar keeps a margin at each end and between its parts.
    const int bar = std::max(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight),
                             QFontMetrics(QApplication::font()).height() + 4);
    return titleTextWidth(title) + 4 * bar + bar;
}

void fitToTitle(QWidget* window) {
    if (!window)
        return;
    const int need = titleBarWidth(window->windowTitle());
    if (window->maximumWidth() < need)
        window->setMaximumWidth(need);
    if (window->minimumWidth() < need)
        window->setMinimumWidth(need);
    // A window manager may report a size from before the minimum was raised; the window takes
    // the width it needs again rather than keeping the reported one.
    if (window->width() < need)
        window->resize(need, window->height());
}

void fitColumnsToHeaders(QTableView* view) {
    if (!view || !view->model())
        return;
    QHeaderView* header = view->horizontalHeader();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const int need = header->sectionSizeHint(column);
        if (view->columnWidth(column) < need)
            view->setColumnWidth(column, need);
    }
}

int cellWidthFor(const QTableView* view, const QString& text) {
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // The text is laid out at fractions of a pixel, and the grid's line takes a pixel of the
    // column's width.
    const int width = int(std::ceil(QFontMetricsF(view->font()).horizontalAdvance(text))) + 1;
    return width + 2 * margin + (view->showGrid() ? 1 : 0);
}

} // namespace qv::ui
