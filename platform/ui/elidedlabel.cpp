/*
 * Paints the label's text elided in the middle to whatever width the layout gives it. The size
 * hints ask only for a short text's room, and the tooltip shows the whole text only while part of
 * it is hidden.
 */
#include "platform/ui/elidedlabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace qv::ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // The ignored horizontal policy lets layouts shrink the label below its hint. Plain text keeps
    // the measured characters the same as the drawn ones.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 24, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 8, QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

bool ElidedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (shownText() != text())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // The tooltip event is consumed here, whether the tip was shown or hidden.
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // TextSingleLine keeps a text with line breaks on one line, matching the single-line width
    // shownText() measured.
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), shownText(), foregroundRole());
}

} // namespace qv::ui
