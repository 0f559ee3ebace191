#pragma once
// Room for texts the desktop draws around a window or a grid: a window is made at least as
// wide as its title needs on the title bar (the text and the frame's buttons), and a grid's
// columns at least as wide as their header texts, so neither is cut short on screen.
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

} // namespace qv::ui
