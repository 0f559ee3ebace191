#pragma once
// What the report dialogs share: their settings (margins as five-character text, fonts),
// lengths shown in centimetres or inches, the printer's page in centimetres and whether its
// orientation matches the page's shape, the printer group of every dialog, and stored
// thumbnails fitted into square boxes.
#include "platform/db/cursor.h"
#include "platform/report/printerdevice.h"
#include "platform/report/reportsystem.h"

#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

// Section codes of the report settings (shared with the integer settings routines).
enum ReportSection {
    SecMain = 0,
    SecMarginsPortrait = 3,
    SecMarginsLandscape = 4,
    SecAlbumFont = 5,
    SecCaptionFont = 6,
    SecSingInclude = 7,
    SecThmbOptions = 8,
    Sec4PerPgOptions = 9,
    SecMargins4pp = 10,
    SecAlbumFont4pp = 11,
    SecCaptionFont4pp = 12,
    SecThumbPrint = 13,
    SecCDInserts = 14,
};

// Value codes of the integer settings that the reports use.
enum ReportValue {
    ValColour = 6,
    ValFontSize = 7,
    ValBold = 8,
    ValItalic = 9,
    ValUnderline = 10,
    ValStrikeOut = 11,
    ValCaption = 12,
    ValNumber = 13,
    ValAlbumName = 14,
    ValSubstitute = 15,
    ValTitlePageInfo = 16,
    ValDateInfo = 17,
    ValImageInfo = 18,
    ValCopyright = 19,
    ValCategories = 20,
    ValComments = 21,
    ValMetric = 22,
    ValFormat = 24,
    ValThumbSize = 25,
    ValTitlePage = 26,
    ValFrontInsert = 29,
    ValBackInsert = 30,
    ValImageNumbers = 31,
    ValNumberPerSide = 32,
    ValCdAlbumName = 33,
    ValMediaLabel = 34,
    ValOuterThumbnails = 35,
    ValInnerThumbnails = 36,
    ValBackThumbnails = 37,
};

// Margin value codes of the margin sections.
enum MarginValue { MarginTop = 0, MarginLeft = 1, MarginBottom = 2, MarginRight = 3 };

// Nearest whole number, a value exactly halfway going to the even neighbour.
double RoundHalfEven(double v);
// The smallest multiple of 0.01 that is not below m.
double RaiseToHundredth(double m);

// A length right-aligned in five characters with two decimals and a dot (" 2.50").
QString FormatMeasure(double v);
// A typed or stored decimal number (leading and trailing blanks allowed, a dot or the
// locale's separator); nothing when the text is no number.
std::optional<double> ParseDecimal(const QString& text);

// Margins in centimetres: a missing value reads 2.5, a text that is no number reads 0.
double ReadMargin(int section, int value);
void WriteMargin(int section, int value, double cm);
QString ReadFontName(int section);
void WriteFontName(int section, const QString& name);
// A report font of a font section: name, colour, size, bold, italic, underline, strike-out.
qv::report::TextStyle ReadReportFont(int section);
void WriteReportFont(int section, const qv::report::TextStyle& font);
// Reads or writes a flag (0 or 1) of a section.
bool ReadFlag(int section, int value);
void WriteFlag(int section, int value, bool on);

// A dialog's tick box kept as a flag of a settings section.
struct FlagBox {
    QCheckBox* box;
    int value;
};
// Ticks each box as its flag of the section reads.
void LoadFlagBoxes(int section, const QList<FlagBox>& boxes);
// Writes each box's tick as its flag of the section.
void SaveFlagBoxes(int section, const QList<FlagBox>& boxes);

// Lengths as the dialog shows them: centimetres, or inches when "Metric" is 0.
struct Measurement {
    bool metric = true;
    static Measurement fromSettings();
    double shown(double cm) const;
    // A typed value in centimetres; nothing when it is no number.
    std::optional<double> typed(const QString& text) const;
    // The centimetres of a margin edit that showed `cm`: cm itself while the edit holds the
    // number it was shown (two decimals of inches would not give the centimetres back), else
    // the typed value; nothing when the text is no number.
    std::optional<double> margin(const QString& text, double cm) const;
    QString show(double cm) const { return FormatMeasure(shown(cm)); }
    // "21.00cm X 29.70cm" or the inch values.
    QString pageSize(double widthCm, double heightCm) const;
};

// The printer's page of its current orientation in centimetres.
struct PageSet {
    double W = 0, H = 0, PW = 0, PH = 0, OX = 0, OY = 0;
    static PageSet read(const qv::report::PrinterDevice& printer);
    // The page as it measures in orientation o. The printer is left in the orientation it had:
    // it is shared by every report, and a report that prints in an orientation of its own
    // takes it for its run only.
    static PageSet readIn(qv::report::PrinterDevice& printer, qv::report::Orientation o);
};

// The orientation setting says portrait while the page is wider than high, or the other way.
// The size to show for the device's page: the paper's own when the page is that paper in the
// current orientation, else the page's measure.
QSizeF PaperSizeCm(const qv::report::PrinterDevice& p, double pageW, double pageH);
bool PrinterSwapped(const qv::report::PrinterDevice& printer);
// The printer's orientation, or the other one on a swapped printer.
qv::report::Orientation PageShapeOrientation(const qv::report::PrinterDevice& printer);

// A thumbnail blob: a bitmap file after an 8-byte header. Throws qv::report::InvalidGraphic.
QImage LoadThumbnail(const QByteArray& blob);
// The bitmap fitted into a square box of the side at (x, y), its aspect ratio kept: a bitmap
// narrower than high fills the height and is centred across, any other fills the width.
QRectF FitIntoSquare(QSize bitmap, double x, double y, double side);

// The footer's product line.
QString ProductLine();

// A table a report reads, with the start of its error box's text (the path follows).
struct ReportTable {
    qv::db::Cursor* cursor;
    QString path;
    QString index;
    QString failure;
};
// Opens the tables in order on their indexes; at the first that cannot be opened all of them
// are closed and its error box is shown. False then.
bool OpenReportTables(const QList<ReportTable>& tables);
// Runs the report; "Printing aborted." when the user stopped it.
void ExecuteReport(qv::report::ReportSystem& report);

// An edit whose value the dialog checks when the user leaves it or presses Return (margins,
// copies): Return checks the value and goes no further, so it never reaches the dialog's
// default button.
class CheckedEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The printer group of every dialog: printer name, page size, copies with arrows, collation,
// duplex and the set-up button. Its handlers act on the current printer and on the report.
class PrinterGroup : public QGroupBox {
public:
    PrinterGroup(const QString& title, qv::report::ReportSystem* report, QWidget* parent);

    QLabel* PrinterName;
    QLabel* PageSize;
    QLineEdit* NumCopiesTxt;
    QToolButton* SpinUp;
    QToolButton* SpinDown;
    QCheckBox* CollateOpt;
    QCheckBox* DuplexOpt;
    QPushButton* SetupButton;
    QLabel* PrintOrientation = nullptr; // only where the dialog shows it

    // Copies, duplex and collation from the printer; name and page size in the labels.
    void Setup(const Measurement& m, double pageW, double pageH);
    void NumCopiesTxtExit();
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void DuplexOptClick();
    // Sets collation; the caller reruns its page set-up.
    void CollateOptClick();
    // Wires the Collate box: collation is set, then the dialog reruns its page set-up.
    void rerunAfterCollate(const std::function<void()>& pageSetup);
    // The orientation line under the group, for the dialogs that show it.
    void addOrientationLabel();
    void showOrientation(qv::report::Orientation o);
    int copies() const { return copies_; }

private:
    qv::report::ReportSystem* report_;
    int copies_ = 1;
};

// The font dialog over a report font; true when the user accepted (the font is then changed).
bool ChooseReportFont(qv::report::TextStyle& font, int minSize, int maxSize, bool scalableOnly,
                      bool applyButton = false);
// A font preview label shows the font, its colour and its name and size.
void ShowFontPreview(QLabel* label, const qv::report::TextStyle& font);
// Drives the report's font from a report font (name, size, styles, colour).
void ApplyReportFont(qv::report::ReportSystem& report, const qv::report::TextStyle& font);
// A shape of a page diagram: a coloured frame.
QFrame* DiagramShape(QWidget* parent, const QString& colour,
                     Qt::BrushStyle brush = Qt::SolidPattern);
// The part (x, y, w, h in centimetres) of the page s drawn as the shape pg (pixels rounded).
QRect DiagramPart(const QRect& pg, const PageSet& s, double x, double y, double w, double h);
// The "Fonts" group of a dialog: a preview label and a "..." button for each of two fonts.
QGroupBox* FontPreviewGroup(const QString& title, QWidget* parent, QLabel*& albumPreview,
                            QPushButton*& albumButton, QLabel*& captionPreview,
                            QPushButton*& captionButton);

// Moves the album table on to the next album that has images (when first is set: stays on
// the current album if it has any, and clears first), the image table kept to that album and
// on its first image; onAlbum runs for every album looked at. False at the album table's end.
bool NextAlbumWithImages(qv::db::Cursor& albums, qv::db::Cursor& images, bool& first,
                         const std::function<void()>& onAlbum = {});

// Places `shape` inside `box` keeping ratio w : h: full width and centred down when w / h is
// at least the box's ratio, else full height and centred across (pixels rounded).
QRect FitShape(const QRect& box, double w, double h);

// Shows a dialog's progress panel (a child kept out of its layout) over the foot of the dialog,
// at least minHeight tall and high enough to cover whole the controls it would otherwise cut
// across (the row of buttons along the foot), but never over keepInView (a control of the
// dialog that stays in view while the panel shows: the panel then begins below it, lower than
// minHeight if need be). In the layout, showing it would make the dialog bigger and hiding it
// would not make the dialog small again, so each run would leave the dialog bigger.
void ShowPanelOverDialog(QWidget* panel, int minHeight = 0, const QWidget* keepInView = nullptr);
