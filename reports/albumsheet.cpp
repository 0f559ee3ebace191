/*
 * Shows a dialog that prints or previews album sheets from two tables named by path. Setup runs
 * once, on the first show: settings are loaded and the page set up, and a failed setup rejects the
 * dialog through a queued call. Printer setup and collation run the page setup again. A run shows
 * a panel over the dialog, rewinds the first table, steps albums with NextAlbumWithImages and runs
 * the report, then hides the panel and closes both tables.
 */
#include "reports/albumsheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

AlbumSheetDialog::AlbumSheetDialog(QString albumTablePath, QString photoTablePath, QWidget* parent)
    : QDialog(parent), albumTablePath_(std::move(albumTablePath)),
      photoTablePath_(std::move(photoTablePath)) {}

void AlbumSheetDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // activated_ keeps a later show from loading the settings and setting up the page again.
    if (!activated_)
        FormActivate();
}

void AlbumSheetDialog::FormActivate() {
    activated_ = true;
    LoadSettings();
    // Queued, so the dialog is rejected only after the show event has finished.
    if (!setUpPage())
        QMetaObject::invokeMethod(
            this, [this] { reject(); }, Qt::QueuedConnection);
}

void AlbumSheetDialog::closeTables() {
    table1_.close();
    table2_.close();
}

QHBoxLayout* AlbumSheetDialog::makeButtons() {
    auto* buttons = new QHBoxLayout;
    PrintButton = new QPushButton(QStringLiteral("&Print"), this);
    PreviewButton = new QPushButton(QStringLiteral("Pre&view/Print"), this);
    LoadButton = new QPushButton(QStringLiteral("&Load Settings"), this);
    SaveButton = new QPushButton(QStringLiteral("S&ave Settings"), this);
    Button2 = new QPushButton(QStringLiteral("&Close"), this);
    for (QPushButton* b : {PrintButton, PreviewButton, LoadButton, SaveButton, Button2})
        buttons->addWidget(b);

    connect(Printer->SetupButton, &QPushButton::clicked, this, [this] {
        qv::report::runPrinterSetup(this);
        setUpPage();
    });
    Printer->rerunAfterCollate([this] { setUpPage(); });
    connect(LoadButton, &QPushButton::clicked, this, [this] { LoadSettings(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(PrintButton, &QPushButton::clicked, this, [this] { DoPrint(true); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { DoPrint(false); });
    // The tables are closed before the dialog closes.
    connect(Button2, &QPushButton::clicked, this, [this] {
        closeTables();
        close();
    });
    return buttons;
}

// False when NextAlbumWithImages finds no further album; firstAlbum_ goes to it so that the first
// call after a rewind is told apart.
bool AlbumSheetDialog::NextAlbum() {
    if (!NextAlbumWithImages(table1_, table2_, firstAlbum_, [this] { showAlbum(); }))
        return false;
    titlePage_ = true;
    return true;
}

// The page is set up again before each run, so printer changes since the last run take effect.
bool AlbumSheetDialog::prepareRun(bool toPrinter) {
    if (!setUpPage())
        return false;
    ReportSystem1.setDestination(toPrinter ? qv::report::Destination::Printer
                                           : qv::report::Destination::Preview);
    return true;
}

void AlbumSheetDialog::printAlbums(QWidget* panel) {
    ShowPanelOverDialog(panel);
    table1_.first();
    // Set after the rewind, so the first NextAlbum call starts at the first album.
    firstAlbum_ = true;
    // The report runs only when at least one album is found.
    if (NextAlbum()) {
        newAlbum_ = false;
        ExecuteReport(ReportSystem1);
    }
    // The panel is hidden and the tables closed whether or not anything was printed.
    panel->hide();
    closeTables();
}
