/*
 * Draws the startup splash window and the product picture that it shares with every window's icon
 * through ProductIcon. The picture is drawn in code at any size. ShowNow forces a paint and an
 * event pass, so the window appears before startup work holds the event loop.
 */
#include "main/openingform.h"

#include "platform/ui/windowsetup.h"

#include <QApplication>
#include <QDate>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {
// The splash window's fixed client size in pixels; the coordinates in paintEvent are laid out for
// it.
const QSize clientSize(411, 122);
}

QString CopyrightLine() {
    return QStringLiteral("Copyright \u00a9 the makers of Quorvella. All rights reserved.");
}

// Saves and restores the painter, so the caller's pen and brush survive. For the splash's 106 by
// 106 rect, side is 63 and each photo is 63 by 47, shifted -12, 0 and 12 pixels across and 7, 0
// and -7 down.
void DrawProductPicture(QPainter& painter, const QRect& rect) {
    painter.save();
    QLinearGradient sky(rect.topLeft(), rect.bottomLeft());
    sky.setColorAt(0, QColor(0, 64, 128));
    sky.setColorAt(1, QColor(0, 160, 160));
    painter.fillRect(rect, sky);
    // Three stacked photographs, the emblem of the catalogue.
    const int side = qMin(rect.width(), rect.height()) * 3 / 5;
    for (int i = 0; i < 3; ++i) {
        const QRect photo(rect.left() + rect.width() / 2 - side / 2 + (i - 1) * side / 5,
                          rect.top() + rect.height() / 2 - side / 2 + (1 - i) * side / 8, side,
                          side * 3 / 4);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        painter.drawRect(photo);
        painter.fillRect(photo.adjusted(4, 4, -4, -4), QColor(255, 200 - 40 * i, 80 + 60 * i));
    }
    painter.restore();
}

QIcon ProductIcon() {
    QIcon icon;
    for (const int side : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(side, side);
        QPainter painter(&pixmap);
        DrawProductPicture(painter, pixmap.rect());
        // The painter must end before the pixmap is added to the icon. The gradient covers the
        // whole pixmap, so its unfilled content never shows.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TOpeningForm::TOpeningForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(clientSize);
    setCursor(Qt::WaitCursor);
}

TOpeningForm::~TOpeningForm() = default;

void TOpeningForm::ShowNow() {
    qv::ui::centreOnScreen(this);
    show();
    // repaint paints at once, and processEvents lets the window system show the window before the
    // caller's startup work goes on.
    repaint();
    QCoreApplication::processEvents();
}

void TOpeningForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A black one-pixel frame around a raised panel.
    painter.fillRect(rect(), Qt::black);
    const QRect panel = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(panel, palette().color(QPalette::Button));
    painter.setPen(Qt::white);
    // White top and left edges with dark bottom and right edges give the panel its raised look.
    painter.drawLine(panel.topLeft(), panel.topRight());
    painter.drawLine(panel.topLeft(), panel.bottomLeft());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(panel.bottomLeft(), panel.bottomRight());
    painter.drawLine(panel.topRight(), panel.bottomRight());

    DrawProductPicture(painter, QRect(8, 8, 106, 106));
    QFont title = font();
    title.setPointSize(20);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::black);
    // The text starts at x 124, to the right of the picture that ends at 8 + 106, with a 10-pixel
    // gap.
    painter.drawText(QRect(124, 12, 280, 60), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quorvella"));
    QFont small = font();
    small.setPointSize(8);
    painter.setFont(small);
    painter.drawText(QRect(124, 80, 280, 30), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                     CopyrightLine());
}
