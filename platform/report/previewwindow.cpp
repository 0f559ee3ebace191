/*
 * Shows and prints the pages a RecordingCanvas holds. paintPage is the one way a page reaches the
 * screen or an image: it fits the recorded page into a rectangle and replays it through a
 * PainterCanvas. PreviewWindow keeps page_ between 1 and the page count, refreshing buttons and
 * label on every move. printAll puts the run's paper and orientation on the current printer and
 * replays every page through one PainterCanvas on it. The printer's own settings are restored
 * afterwards, whether or not the job began. presentPreview shows the window through a presenter
 * that tests can replace.
 */
#include "platform/report/previewwindow.h"

#include "platform/ui/messagebox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv::report {

namespace {

// Draws a recorded page scaled into `area`, centred, on white.
void paintPage(QPainter& painter, const RecordingCanvas& pages, int number, const QRectF& area) {
    PageMetrics m = pages.pageMetrics(number);
    // A page without a size draws nothing rather than divide by zero.
    if (m.physicalWidth <= 0 || m.physicalHeight <= 0)
        return;
    // The smaller ratio makes the whole page fit. Example: a 400 x 400 area and a 4961 x 7016 page
    // give scale 400 / 7016 ≈ 0.057, so the page shows at about 283 x 400 with about 58 pixels on
    // each side.
    double scale = std::min(area.width() / m.physicalWidth, area.height() / m.physicalHeight);
    QSizeF shown(m.physicalWidth * scale, m.physicalHeight * scale);
    QPointF corner(area.x() + (area.width() - shown.width()) / 2,
                   area.y() + (area.height() - shown.height()) / 2);
    painter.fillRect(QRectF(corner, shown), Qt::white);
    painter.save();
    painter.translate(corner);
    painter.scale(scale, scale);
    // The clip is in page pixels because it comes after the scale, so nothing recorded past the
    // page's edge lands on the backdrop.
    painter.setClipRect(QRectF(0, 0, m.physicalWidth, m.physicalHeight));
    // The canvas draws in the page's device pixels and the translate and scale above map them into
    // the area, so text keeps its proportions at every size.
    PainterCanvas canvas(&painter, m.dpiY);
    pages.replayPage(number, canvas);
    painter.restore();
}

} // namespace

class PreviewWindow::PageView : public QWidget {
public:
    PageView(PreviewWindow* owner) : QWidget(owner), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Dark));
        // Leaves an 8-pixel band of the dark backdrop around the page.
        paintPage(painter, owner_->pages_, owner_->page_, QRectF(rect()).adjusted(8, 8, -8, -8));
    }

private:
    PreviewWindow* owner_;
};

PreviewWindow::PreviewWindow(const RecordingCanvas& pages, const JobSettings& job,
                             Orientation orientation, QSize size, QWidget* parent)
    : QDialog(parent), pages_(pages), job_(job), orientation_(orientation) {
    setWindowTitle(job.title);
    resize(size);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    first_ = new QPushButton(tr("First"), this);
    prior_ = new QPushButton(tr("Prior"), this);
    next_ = new QPushButton(tr("Next"), this);
    last_ = new QPushButton(tr("Last"), this);
    print_ = new QPushButton(tr("Print"), this);
    auto* close = new QPushButton(tr("Close"), this);
    pageLabel_ = new QLabel(this);
    for (QWidget* w : {static_cast<QWidget*>(first_), static_cast<QWidget*>(prior_),
                       static_cast<QWidget*>(next_), static_cast<QWidget*>(last_),
                       static_cast<QWidget*>(pageLabel_)})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(print_);
    buttons->addWidget(close);
    view_ = new PageView(this);
    layout->addLayout(buttons);
    layout->addWidget(view_, 1);
    connect(first_, &QPushButton::clicked, this, [this] { showPage(1); });
    connect(prior_, &QPushButton::clicked, this, [this] { showPage(page_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { showPage(page_ + 1); });
    connect(last_, &QPushButton::clicked, this, [this] { showPage(pageCount()); });
    connect(print_, &QPushButton::clicked, this, [this] { printAll(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    updateButtons();
}

void PreviewWindow::showPage(int number) {
    // std::clamp needs its low bound at or below its high one, so the upper bound is at least 1. A
    // number past the end shows the last page, and with no pages page_ stays 1.
    page_ = std::clamp(number, 1, std::max(1, pageCount()));
    updateButtons();
    view_->update();
}

void PreviewWindow::updateButtons() {
    first_->setEnabled(page_ > 1);
    prior_->setEnabled(page_ > 1);
    next_->setEnabled(page_ < pageCount());
    last_->setEnabled(page_ < pageCount());
    pageLabel_->setText(tr("Page %1 of %2").arg(page_).arg(pageCount()));
}

QImage PreviewWindow::renderPage(int number, QSize size) const {
    // The white fill shows around the page wherever size and page proportions differ.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, pages_, number, QRectF(0, 0, size.width(), size.height()));
    return image;
}

bool PreviewWindow::printAll() {
    PrinterDevice& device = currentPrinter();
    // A file that is there is replaced only when the user says so; No prints nothing.
    if (!device.outputFile().isEmpty() && !mayPrintInto(device.outputFile()))
        return false;
    // The printer's own orientation and paper are saved so the run's settings hold only for this
    // print.
    const Orientation saved = device.orientation();
    const QPageSize savedPaper = device.paperSize();
    if (job_.paperSize.isValid())
        device.setPaperSize(job_.paperSize);
    device.setOrientation(orientation_);
    QPainter painter;
    QString failure;
    // On failure this gives nullptr with failure filled in, and the job has already been ended.
    QPagedPaintDevice* target = device.beginPainting(job_, painter, &failure);
    if (target) {
        // The callback starts a new sheet before every page but the first, so all pages and copies
        // go into one job.
        PainterCanvas canvas(&painter, device.metrics().dpiY,
                             [target](const PageMetrics&) { target->newPage(); });
        // A printer that prints to a file gets every copy into it; a printer makes its own.
        const int copies = device.outputFile().isEmpty() ? 1 : std::max(job_.copies, 1);
        int printed = 0;
        for (int copy = 0; copy < copies; ++copy)
            for (int page = 1; page <= pageCount(); ++page)
                pages_.replayPage(page, canvas, ++printed);
        // The painter ends before endJob, which closes or cleans up the target only once painting
        // has stopped.
        painter.end();
        device.endJob();
    }
    device.setOrientation(saved);
    if (job_.paperSize.isValid())
        device.setPaperSize(savedPaper);
    if (!target)
        qv::ui::showError(failure);
    return target != nullptr;
}

namespace {
// A function-local static exists from its first use, so setPreviewPresenter works whenever it is
// called; an empty function tests false and presentPreview falls back to exec.
PreviewPresenter& presenter() {
    static PreviewPresenter fn;
    return fn;
}
} // namespace

void setPreviewPresenter(PreviewPresenter fn) {
    presenter() = std::move(fn);
}

void presentPreview(PreviewWindow& window) {
    if (presenter())
        presenter()(window);
    else
        window.exec();
}

} // namespace qv::report
