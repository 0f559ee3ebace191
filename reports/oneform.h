#pragma once
// The one-image-per-page report: full images, one per sheet, each fitted into the margins of
// its own orientation, the sheet turned to match; the album name above, number and caption
// below. TOneForm holds the options, the portrait and landscape margins with their diagrams,
// the two fonts and the printer group.
#include "kit/igear.h"
#include "platform/db/cursor.h"
#include "platform/report/reportsystem.h"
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
class QWidget;

struct OneMarginSet {
    double top = 2.5, bottom = 2.5, left = 2.5, right = 2.5;
};

struct OneInclusion {
    bool caption = true;
    bool number = false;
    bool albumName = false;
    bool capNum() const { return caption || number; }
};

// The rules of the four margins of one page set; a = album line, c = caption line.
double OneTopRule(double top, const PageSet& s, double a, double c, const OneInclusion& inc);
double OneBottomRule(double bottom, double top, const PageSet& s, double c,
                     const OneInclusion& inc);
double OneLeftRule(double left, double right, const PageSet& s);
double OneRightRule(double right, double left, const PageSet& s);
// The image fitted inside the margins and centred; aspect = width / height.
QRectF OneImageRectangle(const PageSet& s, const OneMarginSet& m, double aspect);
// The image rectangle with a caption block `depth` deep below it that must end by `floor`:
// where the bottom margin has no room for the block, the block takes it from the image area.
// The margins' own rectangle when even the whole area would leave none.
QRectF OneImageAboveCaption(const PageSet& s, OneMarginSet m, double aspect, double depth,
                            double floor);
// The footer prints only when it fits across and below the image area on both page sets.
bool OneFooterFits(const PageSet& p, const OneMarginSet& mp, const PageSet& l,
                   const OneMarginSet& ml, double textWidth);

class TOneForm : public QDialog {
public:
    TOneForm(QString albumTablePath, QString photoTablePath, bool singleImage, QString albumId,
             int imagePosition, QWidget* parent = nullptr);
    ~TOneForm() override;

    // Widgets (the dialog's own names).
    PrinterGroup* Printer;
    QCheckBox* CaptionReqd;
    QCheckBox* NumberReqd;
    QCheckBox* AlbumName;
    QCheckBox* UseSubstitutes;
    QLabel* AlbumPreview;
    QLabel* CapNumPreview;
    QPushButton* AlbFontButton;
    QPushButton* CapNumFontButton;
    QWidget* Panel1;
    QFrame* NoPrintPort;
    QFrame* PortPage;
    QFrame* PortImage;
    QLabel* AlbumNamePort;
    QLabel* CapNumPort;
    QWidget* Panel2;
    QFrame* NoPrintLand;
    QFrame* LandPage;
    QFrame* LandImage;
    QLabel* AlbumNameLand;
    QLabel* CapNumLand;
    QLineEdit* TopMargPort;
    QLineEdit* BotMargPort;
    QLineEdit* LeftmargPort;
    QLineEdit* RightMargPort;
    QLineEdit* TopMargLand;
    QLineEdit* BotMargLand;
    QLineEdit* Leftmargland;
    QLineEdit* RightMargland;
    QPushButton* PrintButton;
    QPushButton* Defaults;
    QPushButton* Button1;
    QPushButton* CloseButton;
    // The diagrams' legend ("Non-printing Area", "Printable Area", "Image Area").
    QLabel* Legend;
    QWidget* Progress;
    QLabel* ProcessInfo;
    // The record being printed: its stored thumbnail and its album's name.
    QLabel* ProcessThumb;
    QLabel* ProcessAlbum;

    void FormCreate();
    void FormActivate();
    void LoadSettings();
    bool ValidateMargins();
    void DefaultsClick();
    void SaveButtonClick();
    void PrinterButtonClick();
    void AlbFontButtonClick();
    void CapNumFontButtonClick();
    void PrintButtonClick();
    void MarginChanged();

    qv::report::ReportSystem ReportSystem1;
    qv::report::TextStyle albumFont;
    qv::report::TextStyle captionFont;
    OneMarginSet portrait, landscape;
    PageSet P, L;
    bool swapped = false;
    double a = 0, c = 0;
    bool ready = false;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool NextImage();
    // Shows the current record in the progress panel.
    void showRecord();
    bool LoadKitImage();
    // The image's width and height: the record's, or the loaded image's where the record
    // has none (a record of a substitute only).
    QSizeF imageSize() const;
    void ReportSystem1Print(qv::report::ReportSystem& r);
    void ReportSystem1NewPage(qv::report::ReportSystem& r);
    // The number and caption broken into lines between the side margins, in the caption
    // font; none when neither is asked for.
    QStringList breakCaption(qv::report::ReportSystem& r, const PageSet& s, const OneMarginSet& m);
    // From the image's bottom edge down to the first caption line's baseline.
    double captionDrop() const;
    void PrintImageTexts(qv::report::ReportSystem& r, const QStringList& captionLines);
    void drawDiagram(QWidget* panel, const QRect& saved, QFrame* page, QFrame* printable,
                     QFrame* image, QLabel* albumLabel, QLabel* capLabel, const PageSet& s,
                     const OneMarginSet& m);
    OneInclusion inclusion() const;
    void closeTables();

    QString albumTablePath_, photoTablePath_, albumId_;
    bool singleImage_;
    int imagePosition_;
    Measurement measure_;
    bool activated_ = false;
    QRect savedPort_, savedLand_;
    bool kitLoaded_ = false;

    qv::db::Cursor table1_, table2_;
    std::unique_ptr<ReportImageLoader> loader_;
    QString keptAlbumName_;
    QString currentAlbumId_;
    bool firstRecord_ = true;
    bool portraitImage_ = true;
    QRectF rect_;
    // How low the caption may reach on the page: the footer's top, or the printable area's
    // bottom on a page without footer.
    double captionFloor_ = 0;
    HIGEAR image_ = 0;
};
