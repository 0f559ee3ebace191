#pragma once
// Up to four images per page: the images of each album in position order, gathered into
// groups by their orientation, each group on one landscape page in its layout, with numbers
// and captions below the images and the album name at the foot of the page. Printing loads
// the full images through the imaging kit; the preview draws the stored thumbnails in the
// same places. TFourForm holds the margins with their diagram, the options, the two fonts
// and the printer group.
#include "kit/igear.h"
#include "platform/db/cursor.h"
#include "platform/report/reportsystem.h"
#include "reports/fourlayout.h"
#include "reports/reportframe.h"
#include "reports/reportimage.h"

#include <QDialog>
#include <QRectF>
#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The margin rules of the page; A is the album line.
double FourTopRule(double top, const PageSet& s, double A);
double FourBottomRule(double bottom, double top, const PageSet& s, double A);

class TFourForm : public QDialog {
public:
    TFourForm(QString albumTablePath, QString photoTablePath, QWidget* parent = nullptr);
    ~TFourForm() override;

    PrinterGroup* Printer;
    QWidget* MarginsPanel;
    QFrame* NomPageSize;
    QFrame* PrintArea;
    QFrame* ImageArea;
    QLabel* AlbumName;
    QLineEdit* TopMargTxt;
    QLineEdit* BotMargTxt;
    QLineEdit* LeftMargTxt;
    QLineEdit* RightMargTxt;
    QCheckBox* CaptionReqd;
    QCheckBox* NumberReqd;
    QCheckBox* UseSubstitutes;
    QRadioButton* ResolStandard;
    QRadioButton* ResolHigh;
    QLabel* AlbumPreview;
    QLabel* CapNumPreview;
    QPushButton* AlbFontButton;
    QPushButton* CapNumFontButton;
    QPushButton* PrintButton;
    QPushButton* PreviewButton;
    QPushButton* LoadButton;
    QPushButton* SaveButton;
    QPushButton* CloseButton;
    QWidget* Processing;
    QLabel* ProcessInfo;
    QLabel* ProcessAlbum;
    QLabel* ProcessThumb;

    void FormActivate();
    void LoadSettings();
    void SaveButtonClick();
    bool ValidateLayout();
    void PrintSetupButtonClick();
    void AlbFontButtonClick();
    void CapNumFontButtonClick();
    // Prints to the printer, or previews the thumbnails.
    void RunReport(bool toPrinter);
    // Gathers the next group; false when no image is left.
    bool GroupImages();

    qv::report::ReportSystem ReportSystem1;
    qv::report::TextStyle albumFont;
    qv::report::TextStyle captionFont;
    double T = 2.5, B = 2.5, L = 2.5, R = 2.5;
    PageSet page;
    qv::report::Orientation O = qv::report::Orientation::Landscape;
    FourCells cells;

    struct Member {
        int position = 0;
        int pictureNumber = 0;
        bool portrait = false;
        qv::db::Bookmark mark;
    };
    // The group gathered last.
    QString groupAlbum;
    QList<Member> members;
    char layout = 0;
    bool finished = false;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The option boxes with their flags of the settings.
    QList<FlagBox> optionBoxes() const;
    bool NextAlbum();
    void positionOnAlbum();
    // Back to the first album and its first image, no group gathered yet.
    void rewind();
    void ReportSystem1BeforePrint(qv::report::ReportSystem& r);
    bool ReportSystem1PrintPage(qv::report::ReportSystem& r);
    void ReportSystem1PrintFooter(qv::report::ReportSystem& r);
    bool findMember(int i);
    // The processing panel shows the thumbnail of the record being printed.
    void showThumbnail();
    // The rectangle of member i for an image of height / width r.
    QRectF PlaceImage(int i, double r) const;
    void PrintCaption(qv::report::ReportSystem& r, int i, const QRectF& rect);
    void drawDiagram();
    void closeTables();

    QString albumTablePath_, photoTablePath_;
    Measurement measure_;
    bool activated_ = false;
    QRect savedBox_;
    bool first_ = true;
    // Set while the margins are checked: a box shown by the check takes the focus from the
    // margin edit that has it, whose editingFinished must not check the old texts again.
    bool validating_ = false;
    bool toPrinter_ = true;
    qv::db::Cursor table1_, table2_;
    std::unique_ptr<ReportImageLoader> loader_;
    // The album of the page being drawn, for its footer.
    QString pageAlbum_;
};
