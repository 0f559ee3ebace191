#pragma once
// A one-line label for a text of any length (a path being searched, a file found): it asks the
// layout for the room of a short text only and draws what does not fit elided in the middle,
// so a long path never widens its window. The whole text shows as the label's hint.
#include <QLabel>

namespace qv::ui {

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as drawn in the label's present width.
    QString shownText() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qv::ui
