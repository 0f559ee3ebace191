// TOpeningForm: the splash window shown while the main window starts up.
#pragma once

#include <QIcon>
#include <QWidget>

class TOpeningForm : public QWidget {
    Q_OBJECT
public:
    explicit TOpeningForm(QWidget* parent = nullptr);
    ~TOpeningForm() override;

    // Shows the window centred on the screen and paints it at once.
    void ShowNow();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The product picture of the splash window and the main window's panel, drawn to fit rect.
void DrawProductPicture(QPainter& painter, const QRect& rect);
// The product picture as the icon of every window of the program and its libraries.
QIcon ProductIcon();
// The copyright line of the splash window and of the main window's panel.
QString CopyrightLine();
