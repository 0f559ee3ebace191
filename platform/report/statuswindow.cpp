#include "platform/report/statuswindow.h"

#include "platform/ui/textwidth.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::report {

StatusWindow::StatusWindow(const QString& title, std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), onCancel_(std::move(onCancel)) {
    setWindowTitle(title);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(title, this);
    status_ = new QLabel(this);
    status_->setMinimumWidth(240);
    cancel_ = new QPushButton(tr("Cancel"), this);
    layout->addWidget(title_);
    layout->addWidget(status_);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    // The report's title shows whole on the title bar.
    qv::ui::fitToTitle(this);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancel_->setEnabled(false);
        if (onCancel_)
            onCancel_();
    });
}

void StatusWindow::reject() {
    // The window stays up until the run ends; only the abort is asked for.
    if (cancel_->isEnabled())
        cancel_->click();
}

void StatusWindow::offerCancel() {
    cancel_->setEnabled(true);
}

void StatusWindow::setStatusText(const QString& text) {
    status_->setText(text);
}

QString StatusWindow::statusText() const {
    return status_->text();
}

} // namespace qv::report
