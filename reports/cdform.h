#pragma once
// CD case inserts for the images of one album kept on one medium: a folded front insert with
// the album name and media label and grids of thumbnails on its outer and inner halves, and
// a back insert with a grid and the media label along both spines, with cut and fold lines.
// TCDForm lists the album's media, holds the options and the printer group.
#include "platform/db/cursor.h"
#include "platform/report/reportsystem.h"
#include "reports/cdlayout.h"
#include "reports/reportframe.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;

class TCDForm : public QDialog {
public:
    explicit TCDForm(QString albumTitle, QWidget* parent = nullptr);
    ~TCDForm() override;

    QLabel* AlbumPanel;
    QComboBox* MediaComboBox;
    QStringList VolumeList;
    QList<QRadioButton*> NumberGroup; // "Auto", "49", "9", "64", "16", "81", "25", "100", ...
    QCheckBox* FrontInsert;
    QCheckBox* BackInsert;
    QCheckBox* ImageNumbers;
    QCheckBox* PrintAlbumName;
    QCheckBox* PrintMediaLabel;
    QCheckBox* OuterThumbnails;
    QCheckBox* InnerThumbnails;
    QCheckBox* PrintBackThumbnails;
    QFrame* Panel2;
    QLabel* NumImages;
    QLabel* NumSide;
    QLabel* NumTotal;
    QLabel* NumOuter;
    QLabel* NumInner;
    QLabel* NumBack;
    PrinterGroup* Printer;
    QPushButton* PrintButton;
    QPushButton* PrintPreviewButton;
    QPushButton* LoadButton;
    QPushButton* SaveButton;
    QPushButton* CloseButton;
    QLabel* PrintPanel;

    qv::report::ReportSystem ReportSystem1;
    bool dialogOk = true;
    int imageCount = 0;
    QString volume; // the selected medium's volume label
    CdLayout layout;
    double PW = 0, PH = 0, OX = 0, OY = 0;

    void FormActivate();
    void LoadSettings();
    void SaveButtonClick();
    void MediaComboBoxChange();
    void ImageCount();
    void SetupInsertPage();
    bool DoSetup();
    void DoPrint(bool toPrinter);
    void Panel2Click();
    // The selected radio item of NumberGroup.
    int numberItem() const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // The insert options with their flags of the settings.
    QList<FlagBox> insertBoxes() const;
    // Builds the list of media; false (after its message) when there is none.
    bool ListMedia();
    CdOptions options() const;
    void ReportSystem1Print(qv::report::ReportSystem& r);
    // Moves to the next record of the selected medium with a readable thumbnail; false when
    // the album's records are used up.
    bool nextThumbnail(QImage& thumb);
    // A grid of rows x n cells of size s at (x, y); drawn or only passed through.
    void grid(qv::report::ReportSystem& r, int rows, double x, double y, double s, bool drawn);
    void closeTables();

    QString albumTitle_;
    QString albumId_;
    Measurement measure_;
    bool activated_ = false;
    qv::db::Cursor albTable_, genTable_, infoTable_;
    bool cursorStarted_ = false;
    bool cursorDone_ = false;
};
