#pragma once
// What the image information listing and the thumbnail sheets share: the album and image
// tables they print album by album (each album optionally after a title page), the row of
// Print, Preview, Load, Save and Close buttons, and the settings and page set-up that run at
// the first show.
#include "platform/db/cursor.h"
#include "platform/report/reportsystem.h"
#include "reports/reportframe.h"

#include <QDialog>

class QHBoxLayout;
class QPushButton;

class AlbumSheetDialog : public QDialog {
public:
    PrinterGroup* Printer = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* PreviewButton = nullptr;
    QPushButton* LoadButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* Button2 = nullptr;

    qv::report::ReportSystem ReportSystem1;
    PageSet page;

    // Loads the settings and sets the page up; a page that cannot take the listing closes the
    // dialog.
    void FormActivate();
    virtual void LoadSettings() = 0;
    virtual void SaveButtonClick() = 0;
    virtual void DoPrint(bool toPrinter) = 0;

protected:
    AlbumSheetDialog(QString albumTablePath, QString photoTablePath, QWidget* parent);

    void showEvent(QShowEvent* e) override;
    // The listing's page set-up; false after its message when the page cannot take it.
    virtual bool setUpPage() = 0;
    // Shows the album being looked at.
    virtual void showAlbum() = 0;
    virtual void closeTables();

    // The button row, wired, with the printer group's set-up and Collate rerunning the page
    // set-up (the group exists by then).
    QHBoxLayout* makeButtons();
    bool NextAlbum();
    // Sets the page up and the report's destination; false when the page cannot take the
    // listing.
    bool prepareRun(bool toPrinter);
    // Prints from the first album that has images, the panel shown meanwhile, and closes the
    // tables (opened by the caller).
    void printAlbums(QWidget* panel);

    QString albumTablePath_, photoTablePath_;
    Measurement measure_;
    bool activated_ = false;
    qv::db::Cursor table1_, table2_;
    bool firstAlbum_ = true;
    bool titlePage_ = false;
    bool newAlbum_ = false;
    bool footerSuppressed_ = false;
    // The album of the page being drawn: the footer of an album's last page comes after the
    // next album has been found.
    QString pageAlbum_;
};
