#pragma once
// Thumbnail contact sheets: a grid of framed cells with each image's stored thumbnail, its
// position number and, if chosen, its caption, album by album, each album optionally after a
// title page with its name and comments. TThmbForm holds the format, the cell size, the
// title page option and the printer group.
#include "platform/db/cursor.h"
#include "platform/report/reportsystem.h"
#include "reports/albumsheet.h"
#include "reports/reportframe.h"

#include <QPointF>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The grid of a page: margins, cell size, cells across and down and their spreads.
struct ThumbGrid {
    double T = 0, B = 0, L = 0, R = 0;
    double g = 0.3175;
    double S = 2.5;
    int k = 2;
    double CH = 0;
    double CW = 0, RH = 0;
    int a = 0, d = 0;
    double sx = 0, sy = 0;
    // More than the largest number of cells a page may take.
    bool tooMany = false;
    static constexpr int MaxCells = 120;

    // The origin (left, top) of cell 1 .. a x d, numbered row by row.
    QPointF origin(int cell) const;
};

// The grid for a page of the given metrics; largeCell for the second size, withCaption for
// the format "Image Number and Caption".
ThumbGrid FitGrid(const PageSet& s, bool largeCell, bool withCaption);

// Prints one memo line: a line that ends a paragraph from xl, any other block-justified
// between xl and xr (a single word from xl, two words at the two edges).
void PrintJustifiedLine(qv::report::ReportSystem& r, const QString& line, bool paragraphEnd,
                        double xl, double xr);

class TThmbForm : public AlbumSheetDialog {
public:
    TThmbForm(QString albumTablePath, QString photoTablePath, QWidget* parent = nullptr);
    ~TThmbForm() override;

    QLabel* StatusLabel;
    QRadioButton* FormatNumber;
    QRadioButton* FormatCaption;
    QRadioButton* SizeSmall;
    QRadioButton* SizeLarge;
    QCheckBox* TitlePageReqd;
    QLabel* PrintPanel;

    ThumbGrid grid;

    void LoadSettings() override;
    void SaveButtonClick() override;
    bool FitThumbnailGrid();
    void FormatGroupClick();
    void DoPrint(bool toPrinter) override;

protected:
    bool setUpPage() override { return FitThumbnailGrid(); }
    void showAlbum() override;

private:
    void ReportSystem1Print(qv::report::ReportSystem& r);
    void ReportSystem1PrintFooter(qv::report::ReportSystem& r);
    void PrintTitlePage(qv::report::ReportSystem& r);
    void PrintAlbumComments(qv::report::ReportSystem& r);
    void DrawCell(qv::report::ReportSystem& r, int i);
};
