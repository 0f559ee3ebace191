#pragma once
// The least width a title bar can show a title whole in: the text in bold, as window managers
// draw titles, beside three frame buttons as wide as the bar is high.
#include <QApplication>
#include <QFontMetrics>
#include <QString>
#include <QStyle>

namespace qv::test {

inline int titleFloor(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) +
           3 * QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

} // namespace qv::test
