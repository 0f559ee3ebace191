#pragma once
// Room for texts the desktop draws around a window or in a grid: a window is made at least as
// wide as its title needs on the title bar (the text and the frame's buttons), and a grid's
// columns at least as wide as their header texts or their longest values, so none is cut short
// on screen.
#include <QString>

class QTableView;
class QWidget;

namespace qv::ui {

// The width a title bar needs to show the title whole: the title in the title bar's font
// (bold, as window managers draw it) and room for the icon and the three frame buttons.
int titleBarWidth(const QString& title);

// Gives the window a minimum width of titleBarWidth(its title); a window of fixed width
// narrower than that is widened to it. Call it again after the title changes.
void fitToTitle(QWidget* window);

// Widens every shown column of the view that is narrower than its header's text; wider
// columns keep their width.
void fitColumnsToHeaders(QTableView* view);

// The width of a column of the view whose cells show the text whole on one line: the text in
// the view's font and the margin the style keeps on either side of it.
int cellWidthFor(const QTableView* view, const QString& text);

} // namespace qv::ui
