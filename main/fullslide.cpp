/*
 * Shows an image over the whole primary screen, on black, in a frameless dialog that stays on top.
 * A child widget covers the same area; the dialog's event filter paints the image into it and ends
 * the view on a click. Clicks and key presses that reach the dialog itself end it too.
 */
#include "main/fullslide.h"

#include "core/modgear.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

TFullSlide::TFullSlide(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    Image1 = new QWidget(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The filter sends Image1's paint and mouse-press events to eventFilter, so the widget needs
    // no class of its own.
    Image1->installEventFilter(this);
    FormCreate();
}

void TFullSlide::FormCreate() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Only the primary screen's size is used, placed at (0, 0).
    setGeometry(0, 0, screen.width(), screen.height());
    Image1->setGeometry(0, 0, screen.width(), screen.height());
}

void TFullSlide::ImageClick() {
    reject();
}

void TFullSlide::Image1Paint(QPainter& painter) {
    // With no image, nothing is painted and the black window background shows.
    if (FullSlideImage != 0)
        gear::IG_display_image(FullSlideImage, &painter);
}

void TFullSlide::mousePressEvent(QMouseEvent* event) {
    event->accept();
    ImageClick();
}

// MultiImage1KeyDown: every key ends the view.
void TFullSlide::keyPressEvent(QKeyEvent* event) {
    event->accept();
    reject();
}

bool TFullSlide::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1) {
        if (event->type() == QEvent::Paint) {
            QPainter painter(Image1);
            Image1Paint(painter);
            // Returning true marks the event handled, so Image1 does no painting of its own.
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            ImageClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
