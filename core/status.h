#pragma once
// Status: the small progress box with a Cancel button that long loops show, and its flag.
#include <QDialog>

class QLabel;
class QPushButton;

// Set by the box's Cancel button; cleared whenever a box is created. Loops that show the box
// let pending events run after each step and stop when it is set.
extern bool CancelPressed;

class TStatusForm : public QDialog {
    Q_OBJECT
public:
    explicit TStatusForm(QWidget* parent = nullptr);

    QLabel* InfoLabel;
    QPushButton* CancelButn;

    void FormCreate();
    void CancelButnClick();

protected:
    // Escape does not close the box: only its owner does, when its loop ends.
    void reject() override {}
};
