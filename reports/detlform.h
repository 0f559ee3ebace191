#pragma once
// The image information listing: for each image a block of lines with its number, caption
// and small thumbnail, then, as chosen, its dates, image information, copyright, categories
// and comments, blocks parted by a rule; every album on a new page, optionally after a title
// page with its name and comments. TDetlForm holds the inclusion options and the printer
// group.
#include "platform/db/cursor.h"
#include "platform/report/reportsystem.h"
#include "reports/albumsheet.h"
#include "reports/detlpage.h"
#include "reports/reportframe.h"

class QCheckBox;
class QLabel;
class QPushButton;

class TDetlForm : public AlbumSheetDialog {
public:
    TDetlForm(QString albumTablePath, QString photoTablePath, QWidget* parent = nullptr);
    ~TDetlForm() override;

    QCheckBox* Titlepage;
    QCheckBox* DateInfo;
    QCheckBox* ImageInfo;
    QCheckBox* CopyrightInfo;
    QCheckBox* CategoryInfo;
    QCheckBox* Comments;
    QWidget* PrintPanel;
    QLabel* AlbumCapt;
    QLabel* AlbumNameLabel;

    DetailPage lines;

    void LoadSettings() override;
    void SaveButtonClick() override;
    bool SetupDetailPage();
    void DoPrint(bool toPrinter) override;

protected:
    bool setUpPage() override { return SetupDetailPage(); }
    void showAlbum() override;
    void closeTables() override;

private:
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
    // The inclusion options with their flags of the settings.
    QList<FlagBox> inclusionBoxes() const;

    QString categoryTablePath_;
    qv::db::Cursor table3_;
    bool boxOnPage_ = false;
    int startLine_ = 0;
};
