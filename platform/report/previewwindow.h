#pragma once
// The preview: the pages of a finished run shown one at a time, with page buttons and a
// Print button that sends the same pages to the printer.

#include "platform/report/recordingcanvas.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace qv::report {

class PreviewWindow : public QDialog {
    // Known by its class, as a user knows it from the run's status window of the same title.
    Q_OBJECT
public:
    // job and orientation are those of the run, for printing from the preview.
    PreviewWindow(const RecordingCanvas& pages, const JobSettings& job, Orientation orientation,
                  QSize size, QWidget* parent = nullptr);

    int pageCount() const { return pages_.pageCount(); }
    int currentPage() const { return page_; }
    void showPage(int number);
    // The page drawn on white, scaled to fit into size with its proportions kept.
    QImage renderPage(int number, QSize size) const;
    // Sends every page to the current printer; when the printer cannot start, an error box
    // says so and the result is false. A printer that prints to a file that is there asks
    // first whether to replace it; No prints nothing and gives false.
    bool printAll();

    QPushButton* printButton() const { return print_; }

private:
    class PageView;
    void updateButtons();

    const RecordingCanvas& pages_;
    JobSettings job_;
    Orientation orientation_;
    int page_ = 1;
    PageView* view_;
    QLabel* pageLabel_;
    QPushButton* first_;
    QPushButton* prior_;
    QPushButton* next_;
    QPushButton* last_;
    QPushButton* print_;
};

// How a finished preview is shown: by default modally (exec). Tests put their own function
// in its place (nullptr restores the default).
using PreviewPresenter = std::function<void(PreviewWindow&)>;
void setPreviewPresenter(PreviewPresenter presenter);
void presentPreview(PreviewWindow& window);

} // namespace qv::report
