#pragma once
// The image information listing: for each image a block of lines with its number, caption
// and small thumbnail, then, as chosen, its dates, image information, copyright, categories
// and comments, blocks parted by a rule; every album on a new page, optionally after a title
// page with its name and comments. TDetlForm holds the inclusion options and the printer
// group.
#include "platform/db/cursor.h"
#include "platform/report/reportsystem.h"
#include "reports/detlpage.h"
#include "reports/reportframe.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TDetlForm : public QDialog {
public:
    TDetlForm(QString albumTablePath, QString photoTablePath, QWidget* parent = nullptr);
    ~TDetlForm() override;

    QCheckBox* Titlepage;
    QCheckBox* DateInfo;
    QCheckBox* ImageInfo;
    QCheckBox* CopyrightInfo;
    QCheckBox* CategoryInfo;
    QCheckBox* Comments;
    PrinterGroup* Printer;
    QPushButton* PrintButton;
    QPushButton* PreviewButton;
    QPushButton* LoadButton;
    QPushButton* SaveButton;
    QPushButton* Button2;
    QWidget* PrintPanel;
    QLabel* AlbumCapt;
    QLabel* AlbumNameLabel;

    qv::report::ReportSystem ReportSystem1;
    PageSet page;
    DetailPage lines;

    void FormActivate();
    void LoadSettings();
    void SaveButtonClick();
    bool SetupDetailPage();
    void DoPrint(bool toPrinter);

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool NextAlbum();
    void showAlbum();
    void positionOnImage();
    void ReportSystem1NewPage(qv::report::ReportSystem& r);
    void ReportSystem1Print(qv::report::ReportSystem& r);
    void ReportSystem1PrintFooter(qv::report::ReportSystem& r);
    void PrintImageHeader(qv::report::ReportSystem& r);
    void PrintDates(qv::report::ReportSystem& r);
    void PrintImageInfo(qv::report::ReportSystem& r);
    void PrintCopyright(qv::report::ReportSystem& r);
    void PrintCategories(qv::report::ReportSystem& r);
    void PrintComments(qv::report::ReportSystem& r);
    void PrintTitlePage(qv::report::ReportSystem& r);
    void PrintAlbumComments(qv::report::ReportSystem& r);
    // A new page inside an image's block, marked with the image's position.
    void continuationPage(qv::report::ReportSystem& r);
    double column(double c) const { return lines.L + c; }
    void closeTables();
    // The inclusion options with their flags of the settings.
    QList<FlagBox> inclusionBoxes() const;

    QString albumTablePath_, photoTablePath_, categoryTablePath_;
    Measurement measure_;
    bool activated_ = false;
    qv::db::Cursor table1_, table2_, table3_;
    bool firstAlbum_ = true;
    bool titlePage_ = false;
    bool newAlbum_ = false;
    bool footerSuppressed_ = false;
    bool boxOnPage_ = false;
    int startLine_ = 0;
    QString pageAlbum_;
};
