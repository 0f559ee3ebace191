// TArrowButton: the triangular push button of the main window's decorative panel.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRegion>
#include <QWidget>

#include <array>
#include <optional>

enum TButtonDirection : unsigned char { arwUP = 0, arwRIGHT = 1, arwLEFT = 2, arwDOWN = 3 };

// Draws a bevelled triangle on its own rectangle and accepts presses only inside the
// triangle; a press that began inside and ends over the control raises OnClick.
class TArrowButton : public QWidget {
    Q_OBJECT
public:
    explicit TArrowButton(QWidget* owner = nullptr);
    ~TArrowButton() override;

    TButtonDirection Direction() const { return FDirection; }
    void setDirection(TButtonDirection value);
    QColor ButtonColor() const { return FButtonColor; }
    void setButtonColor(const QColor& value);

    bool Pressed() const { return FPressed; }
    // The triangle's corners as the last paint computed them (before moving them inwards).
    const std::array<QPoint, 3>& Points() const { return FPoints; }
    // The area that accepts presses; empty until the first paint.
    const std::optional<QRegion>& Region() const { return FRegion; }

    // The outer corners for a control of the given size.
    static std::array<QPoint, 3> OuterCorners(TButtonDirection direction, int width, int height);
    // The corners moved inwards, where the coloured face and its bevel are drawn.
    static std::array<QPoint, 3> InnerCorners(TButtonDirection direction,
                                              const std::array<QPoint, 3>& outer);

signals:
    void OnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    virtual void Paint(QPainter& canvas);
    virtual void DrawBevel(QPainter& canvas);

private:
    TButtonDirection FDirection = arwUP;
    QColor FButtonColor{0, 128, 128};
    bool FPressed = false;
    std::array<QPoint, 3> FPoints{};
    std::optional<QRegion> FRegion;
};
