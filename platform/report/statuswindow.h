#pragma once
// The window shown while a report runs: the report's title, the page being printed and a
// Cancel button that aborts the run. It is modal to the window that runs the report, whose
// commands must wait while the run lets window messages through.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace qv::report {

class StatusWindow : public QDialog {
public:
    StatusWindow(const QString& title, std::function<void()> onCancel, QWidget* parent = nullptr);

    void setStatusText(const QString& text);
    QString statusText() const;
    QPushButton* cancelButton() const { return cancel_; }
    // Cancel can be pressed again (the next run of a series begins).
    void offerCancel();
    // Closing the window (Escape, the title bar) is Cancel too.
    void reject() override;

private:
    std::function<void()> onCancel_;
    QLabel* title_;
    QLabel* status_;
    QPushButton* cancel_;
};

} // namespace qv::report
