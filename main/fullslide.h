// TFullSlide: the editor's image alone on the whole screen, as large as fits on black, until
// a click or a key press. The image is lent by the editor and never released here.
#pragma once

#include "kit/igear.h"

#include <QDialog>

class TFullSlide : public QDialog {
    Q_OBJECT
public:
    explicit TFullSlide(QWidget* parent = nullptr);

    void SetFullSlideImage(HIGEAR image) { FullSlideImage = image; }

    HIGEAR FullSlideImage = 0;
    QWidget* Image1 = nullptr;

    void FormCreate();
    void ImageClick();
    void Image1Paint(QPainter& painter);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
