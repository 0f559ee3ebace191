/*
 * Shared helpers for the report dialogs. They read and write margin, font and flag settings per
 * registry section, convert between centimetres and the user's unit, and take page measures from
 * the printer in either orientation. They also load and fit thumbnails and lay out the margin
 * diagrams. PrinterGroup keeps the copies box, duplex and collate in step with both the current
 * printer and the ReportSystem it was given. Setup must run before the copies box is used, since
 * it sets the copies_ count the box falls back on.
 */
#include "reports/reportframe.h"

#include "core/doregist.h"
#include "core/fieldnames.h"
#include "platform/report/canvas.h"
#include "platform/ui/messagebox.h"
#include "platform/win/settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cfenv>
#include <cmath>

using qv::report::Orientation;
using qv::report::PrinterDevice;
using qv::report::TextStyle;

namespace {

// Value 0 names the Top setting, 1 Left, 2 Bottom, 3 Right.
const char* const kMarginNames[] = {"Top", "Left", "Bottom", "Right"};

// Any other value yields an empty key name instead of reading past the table.
QString marginName(int value) {
    return (value >= 0 && value < 4) ? QString::fromLatin1(kMarginNames[value]) : QString();
}

} // namespace

// With ties to even, 2.5 rounds to 2 and 3.5 to 4.
double RoundHalfEven(double v) {
    return std::nearbyint(v); // the default rounding mode ties to even
}

// Any fraction beyond a hundredth goes up: 1.231 becomes 1.24.
double RaiseToHundredth(double m) {
    // Centimetre values come from pixel counts; a product like 42.000000000001 is 42.
    return std::ceil(m * 100.0 - 1e-7) * 0.01;
}

QString FormatMeasure(double v) {
    return QString::asprintf("%5.2f", v);
}

// The C locale's form is tried first, then the user's locale, so 2.5 always parses and 2,5 also
// parses under a comma locale. Blank, unparsable, infinite or NaN text yields nothing.
std::optional<double> ParseDecimal(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double ReadMargin(int section, int value) {
    const QString text =
        qv::win::readSetting(RegSectionName(section), marginName(value), QStringLiteral("2.5"));
    return ParseDecimal(text).value_or(0.0);
}

// The stored text has two decimals, as FormatMeasure writes it.
void WriteMargin(int section, int value, double cm) {
    qv::win::writeSetting(RegSectionName(section), marginName(value), FormatMeasure(cm));
}

QString ReadFontName(int section) {
    return qv::win::readSetting(RegSectionName(section), QStringLiteral("Name"),
                                QStringLiteral("Times New Roman"));
}

void WriteFontName(int section, const QString& name) {
    qv::win::writeSetting(RegSectionName(section), QStringLiteral("Name"), name);
}

// Every property comes from the one section, with the colour stored as a number.
TextStyle ReadReportFont(int section) {
    TextStyle f;
    f.family = ReadFontName(section);
    f.color = qv::report::colourFromNumber(ReadRegInt(section, ValColour));
    f.pointSize = ReadRegInt(section, ValFontSize);
    f.bold = ReadRegInt(section, ValBold) != 0;
    f.italic = ReadRegInt(section, ValItalic) != 0;
    f.underline = ReadRegInt(section, ValUnderline) != 0;
    f.strikeOut = ReadRegInt(section, ValStrikeOut) != 0;
    return f;
}

void WriteReportFont(int section, const TextStyle& f) {
    WriteFontName(section, f.family);
    WriteRegInt(section, ValColour, qv::report::colourNumber(f.color));
    // The size is stored as a whole number; lround takes halves away from zero, so 10.5 points is
    // stored as 11.
    WriteRegInt(section, ValFontSize, int(std::lround(f.pointSize)));
    WriteRegInt(section, ValBold, f.bold ? 1 : 0);
    WriteRegInt(section, ValItalic, f.italic ? 1 : 0);
    WriteRegInt(section, ValUnderline, f.underline ? 1 : 0);
    WriteRegInt(section, ValStrikeOut, f.strikeOut ? 1 : 0);
}

// Any nonzero stored value counts as set.
bool ReadFlag(int section, int value) {
    return ReadRegInt(section, value) != 0;
}

void WriteFlag(int section, int value, bool on) {
    WriteRegInt(section, value, on ? 1 : 0);
}

// Each box takes its state from its own value within the single section.
void LoadFlagBoxes(int section, const QList<FlagBox>& boxes) {
    for (const FlagBox& flag : boxes)
        flag.box->setChecked(ReadFlag(section, flag.value));
}

void SaveFlagBoxes(int section, const QList<FlagBox>& boxes) {
    for (const FlagBox& flag : boxes)
        WriteFlag(section, flag.value, flag.box->isChecked());
}

// Measures are shown in inches unless the main section's metric value is nonzero.
Measurement Measurement::fromSettings() {
    return Measurement{ReadRegInt(SecMain, ValMetric) != 0};
}

// Example: 2.54 cm shows as 1.0 when not metric.
double Measurement::shown(double cm) const {
    return metric ? cm : cm * 0.3937007874015748;
}

std::optional<double> Measurement::typed(const QString& text) const {
    const auto v = ParseDecimal(text);
    if (!v)
        return std::nullopt;
    // Typed inches are turned back into centimetres, so 1 becomes 2.54.
    return metric ? *v : *v * 2.54;
}

// If the text parses to the same number as what show displays for cm, the held cm is returned
// unchanged. A field left as it was therefore keeps the value it was filled from, not a value
// re-read from its displayed text.
std::optional<double> Measurement::margin(const QString& text, double cm) const {
    const auto v = ParseDecimal(text);
    if (v && v == ParseDecimal(show(cm)))
        return cm;
    return typed(text);
}

// Falls back to the device's page measures when the printer reports no valid paper.
QSizeF PaperSizeCm(const PrinterDevice& p, double pageW, double pageH) {
    const QPageSize paper = p.paperSize();
    if (!paper.isValid())
        return {pageW, pageH};
    QSizeF cm = paper.size(QPageSize::Millimeter) / 10.0;
    // The paper is turned to the page's shape before comparing, so 21 x 29.7 is compared as 29.7 x
    // 21 against a landscape page.
    if ((pageW > pageH) != (cm.width() > cm.height()))
        cm.transpose();
    // The device's whole pixels fall just short of the paper (an A4 sheet at 300 dpi measures
    // 20.99 cm); a page that is not this paper shows its own measure.
    if (std::abs(cm.width() - pageW) > 0.1 || std::abs(cm.height() - pageH) > 0.1)
        return {pageW, pageH};
    return cm;
}

// The unit follows each shown value with no space between them.
QString Measurement::pageSize(double widthCm, double heightCm) const {
    const QString unit = metric ? QStringLiteral("cm") : QStringLiteral("in");
    return show(widthCm) + unit + QStringLiteral(" X ") + show(heightCm) + unit;
}

// The arguments follow the PageSet's field order: page width and height, printable width and
// height, then the X and Y offsets.
PageSet PageSet::read(const PrinterDevice& p) {
    return PageSet{p.PageWidthCm(),       p.PageHeightCm(),  p.PrintableWidthCm(),
                   p.PrintableHeightCm(), p.PageOffsetXCm(), p.PageOffsetYCm()};
}

// The orientation is set only long enough to read the measures, then the printer's own orientation
// is put back.
PageSet PageSet::readIn(PrinterDevice& p, Orientation o) {
    const Orientation had = p.orientation();
    p.setOrientation(o);
    const PageSet s = read(p);
    p.setOrientation(had);
    return s;
}

// True when the page's shape contradicts the reported orientation: portrait with a page wider than
// high, or landscape with a page higher than wide. A square page is never swapped.
bool PrinterSwapped(const PrinterDevice& p) {
    const double w = p.PageWidthCm();
    const double h = p.PageHeightCm();
    return p.orientation() == Orientation::Portrait ? h < w : h > w;
}

// The orientation the page really has: the reported one, or its opposite when swapped.
Orientation PageShapeOrientation(const PrinterDevice& p) {
    return PrinterSwapped(p) ? qv::report::otherOrientation(p.orientation()) : p.orientation();
}

// The first eight bytes are skipped before decoding. A blob of eight bytes or fewer has nothing to
// decode and throws InvalidGraphic.
QImage LoadThumbnail(const QByteArray& blob) {
    if (blob.size() <= 8)
        throw qv::report::InvalidGraphic();
    return qv::report::loadBitmap(blob.mid(8));
}

// Fits the bitmap's shape into a side-by-side square at (x, y), centred across its short side.
// Example: a 100 x 50 bitmap in a 10 cm square at 0,0 gives 10 x 5 at y 2.5. A bitmap with no size
// fills the whole square, and a square bitmap fills it through the second branch.
QRectF FitIntoSquare(QSize bitmap, double x, double y, double side) {
    if (bitmap.width() <= 0 || bitmap.height() <= 0)
        return QRectF(x, y, side, side);
    if (bitmap.width() < bitmap.height()) {
        const double w = side * bitmap.width() / bitmap.height();
        return QRectF(x + (side - w) / 2, y, w, side);
    }
    const double h = side * bitmap.height() / bitmap.width();
    return QRectF(x, y + (side - h) / 2, side, h);
}

// Opens the tables in list order. On the first failure every cursor in the list is closed, the
// failure text and the path are shown, and false is returned. Only std::exception is caught.
bool OpenReportTables(const QList<ReportTable>& tables) {
    for (const ReportTable& table : tables) {
        try {
            table.cursor->open(table.path, table.index);
        } catch (const std::exception&) {
            for (const ReportTable& opened : tables)
                opened.cursor->close();
            qv::ui::messageBox(qv::ui::MsgKind::Error, table.failure + table.path, qv::ui::OkOnly,
                               true);
            return false;
        }
    }
    return true;
}

// The message appears only when execute fails and the report says it was aborted; any other
// failure shows nothing here.
void ExecuteReport(qv::report::ReportSystem& report) {
    if (!report.execute() && report.aborted())
        qv::ui::showInformation(QStringLiteral("Printing aborted."));
}

QString ProductLine() {
    return QStringLiteral("Printed from Quorvella\u2122");
}

// ---------------------------------------------------------------------------------------------

void CheckedEdit::keyPressEvent(QKeyEvent* event) {
    // The base class handles the key first. Return and Enter are then accepted, so the event stops
    // at the edit and does not reach the dialog's default button.
    QLineEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        event->accept();
}

// Row 5 of the grid stays free for addOrientationLabel. Collate gets its handler from
// rerunAfterCollate, not here, and report must outlive the group.
PrinterGroup::PrinterGroup(const QString& title, qv::report::ReportSystem* report, QWidget* parent)
    : QGroupBox(title, parent), report_(report) {
    auto* grid = new QGridLayout(this);
    PrinterName = new QLabel(this);
    PageSize = new QLabel(this);
    NumCopiesTxt = new CheckedEdit(QStringLiteral("1"), this);
    NumCopiesTxt->setObjectName(QStringLiteral("NumCopiesTxt"));
    SpinUp = new QToolButton(this);
    SpinUp->setArrowType(Qt::UpArrow);
    SpinDown = new QToolButton(this);
    SpinDown->setArrowType(Qt::DownArrow);
    CollateOpt = new QCheckBox(QStringLiteral("Collate"), this);
    DuplexOpt = new QCheckBox(QStringLiteral("Duplex"), this);
    SetupButton = new QPushButton(QStringLiteral("&Setup"), this);
    grid->addWidget(PrinterName, 0, 0, 1, 4);
    grid->addWidget(PageSize, 1, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Copies"), this), 2, 0);
    grid->addWidget(NumCopiesTxt, 2, 1);
    grid->addWidget(SpinUp, 2, 2);
    grid->addWidget(SpinDown, 2, 3);
    grid->addWidget(CollateOpt, 3, 0, 1, 2);
    grid->addWidget(DuplexOpt, 3, 2, 1, 2);
    grid->addWidget(SetupButton, 4, 0, 1, 4);
    connect(NumCopiesTxt, &QLineEdit::editingFinished, this, [this] { NumCopiesTxtExit(); });
    connect(SpinUp, &QToolButton::clicked, this, [this] { SpinButton1UpClick(); });
    connect(SpinDown, &QToolButton::clicked, this, [this] { SpinButton1DownClick(); });
    connect(DuplexOpt, &QCheckBox::clicked, this, [this] { DuplexOptClick(); });
}

// Copies come from the current printer and are pushed to the report. Duplex keeps the report's own
// setting, while collate is copied from the printer into the report. An unsupported feature is
// unchecked and hidden, and collate is also switched off in the report. pageW and pageH affect
// only the size text.
void PrinterGroup::Setup(const Measurement& m, double pageW, double pageH) {
    PrinterDevice& p = qv::report::currentPrinter();
    copies_ = p.DeviceCopies();
    NumCopiesTxt->setText(QString::number(copies_));
    report_->setCopies(copies_);
    if (p.supportsDuplex()) {
        DuplexOpt->setVisible(true);
        DuplexOpt->setChecked(report_->duplex());
    } else {
        DuplexOpt->setChecked(false);
        DuplexOpt->setVisible(false);
    }
    if (p.supportsCollation()) {
        CollateOpt->setVisible(true);
        report_->setCollate(p.DeviceCollate());
        CollateOpt->setChecked(report_->collate());
    } else {
        CollateOpt->setChecked(false);
        CollateOpt->setVisible(false);
        report_->setCollate(false);
    }
    PrinterName->setText(p.deviceName());
    const QSizeF shownSize = PaperSizeCm(p, pageW, pageH);
    PageSize->setText(m.pageSize(shownSize.width(), shownSize.height()));
}

// Invalid text restores the last accepted count. A valid count is capped at the printer's maximum
// and then raised to at least one, so 0 or -3 become 1. The result is written to the box, the
// printer and the report.
void PrinterGroup::NumCopiesTxtExit() {
    PrinterDevice& p = qv::report::currentPrinter();
    bool ok = false;
    int n = NumCopiesTxt->text().trimmed().toInt(&ok);
    if (!ok) {
        qv::ui::showInformation(QStringLiteral("Invalid number. Resetting number of pages."));
        NumCopiesTxt->setText(QString::number(copies_));
        return;
    }
    if (n > p.MaxCopies()) {
        qv::ui::showInformation(QStringLiteral(
            "Maximum copies supported by printer exceeded. Setting to printer maximum."));
        n = p.MaxCopies();
    }
    // No printer makes fewer than one copy.
    if (n < 1)
        n = 1;
    copies_ = n;
    NumCopiesTxt->setText(QString::number(n));
    p.SetDeviceCopies(n);
    report_->setCopies(n);
}

// Steps only while below the printer's maximum, otherwise it beeps. NumCopiesTxtExit runs either
// way, so invalid text is reset there.
void PrinterGroup::SpinButton1UpClick() {
    bool ok = false;
    const int n = NumCopiesTxt->text().trimmed().toInt(&ok);
    if (ok && n < qv::report::currentPrinter().MaxCopies())
        NumCopiesTxt->setText(QString::number(n + 1));
    else
        qv::ui::beep();
    NumCopiesTxtExit();
}

// Stops at one copy and beeps, then validates as the up button does.
void PrinterGroup::SpinButton1DownClick() {
    bool ok = false;
    const int n = NumCopiesTxt->text().trimmed().toInt(&ok);
    if (ok && n > 1)
        NumCopiesTxt->setText(QString::number(n - 1));
    else
        qv::ui::beep();
    NumCopiesTxtExit();
}

void PrinterGroup::DuplexOptClick() {
    report_->setDuplex(DuplexOpt->isChecked());
}

// Each collate click first applies the choice to the report and printer, then reruns the caller's
// page setup.
void PrinterGroup::rerunAfterCollate(const std::function<void()>& pageSetup) {
    connect(CollateOpt, &QCheckBox::clicked, this, [this, pageSetup] {
        CollateOptClick();
        pageSetup();
    });
}

// Must run before showOrientation, which writes into this label.
void PrinterGroup::addOrientationLabel() {
    PrintOrientation = new QLabel(this);
    static_cast<QGridLayout*>(layout())->addWidget(PrintOrientation, 5, 0, 1, 4);
}

void PrinterGroup::showOrientation(qv::report::Orientation o) {
    PrintOrientation->setText(o == qv::report::Orientation::Landscape ? QStringLiteral("Landscape")
                                                                      : QStringLiteral("Portrait"));
}

void PrinterGroup::CollateOptClick() {
    report_->setCollate(CollateOpt->isChecked());
    qv::report::currentPrinter().SetDeviceCollate(CollateOpt->isChecked());
}

#include "platform/ui/dialogs.h"

// Loads the dialog from the style and copies the choice back only when accepted, so a cancelled
// dialog leaves font untouched. A chosen font with no point size keeps the old size. applyButton
// installs an apply handler that does nothing.
bool ChooseReportFont(TextStyle& font, int minSize, int maxSize, bool scalableOnly,
                      bool applyButton) {
    qv::ui::FontDialogRequest req;
    QFont qf(font.family);
    qf.setPointSizeF(font.pointSize);
    qf.setBold(font.bold);
    qf.setItalic(font.italic);
    qf.setUnderline(font.underline);
    qf.setStrikeOut(font.strikeOut);
    req.initial.font = qf;
    req.initial.colour = font.color;
    req.minSize = minSize;
    req.maxSize = maxSize;
    req.scalableOnly = scalableOnly;
    req.effects = true;
    if (applyButton)
        req.apply = [](const qv::ui::FontChoice&) {};
    const qv::ui::FontDialogResult r = qv::ui::fontDialog(req);
    if (!r.accepted)
        return false;
    font.family = r.choice.font.family();
    font.pointSize = r.choice.font.pointSizeF() > 0 ? r.choice.font.pointSizeF() : font.pointSize;
    font.bold = r.choice.font.bold();
    font.italic = r.choice.font.italic();
    font.underline = r.choice.font.underline();
    font.strikeOut = r.choice.font.strikeOut();
    font.color = r.choice.colour;
    return true;
}

// A style with no positive size previews at 10 points, while the label text still shows the stored
// size.
void ShowFontPreview(QLabel* label, const TextStyle& f) {
    QFont qf(f.family);
    qf.setPointSizeF(f.pointSize > 0 ? f.pointSize : 10);
    qf.setBold(f.bold);
    qf.setItalic(f.italic);
    qf.setUnderline(f.underline);
    qf.setStrikeOut(f.strikeOut);
    label->setFont(qf);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, f.color);
    label->setPalette(pal);
    label->setText(f.family + QStringLiteral(" ") + QString::number(f.pointSize));
}

// Rotation is reset to zero, so later text is horizontal whatever an earlier call set.
void ApplyReportFont(qv::report::ReportSystem& report, const TextStyle& f) {
    report.setFont(f.family, f.pointSize);
    report.setBold(f.bold);
    report.setItalic(f.italic);
    report.setUnderline(f.underline);
    report.setStrikeOut(f.strikeOut);
    report.setFontColor(f.color);
    report.setFontRotation(0);
}

// Gives the largest w:h rectangle inside box, centred along the spare axis, in whole pixels.
// Example: a 200 x 100 box with w 3, h 1 has ratio 3 >= 2, so the height is 200/3 rounded to 67
// and the top offset is 16.5 rounded to even, 16. Non-positive sizes return box itself.
QRect FitShape(const QRect& box, double w, double h) {
    if (w <= 0 || h <= 0 || box.width() <= 0 || box.height() <= 0)
        return box;
    const double r = w / h;
    if (r >= double(box.width()) / box.height()) {
        const int ph = int(RoundHalfEven(box.width() / r));
        return QRect(box.left(), box.top() + int(RoundHalfEven((box.height() - ph) / 2.0)),
                     box.width(), ph);
    }
    const int pw = int(RoundHalfEven(box.height() * r));
    return QRect(box.left() + int(RoundHalfEven((box.width() - pw) / 2.0)), box.top(), pw,
                 box.height());
}

// Auto-fill makes the frame paint its palette's Window brush, so the colour and pattern show as
// the shape.
QFrame* DiagramShape(QWidget* parent, const QString& colour, Qt::BrushStyle brush) {
    auto* f = new QFrame(parent);
    f->setAutoFillBackground(true);
    QPalette pal = f->palette();
    pal.setBrush(QPalette::Window, QBrush(QColor(colour), brush));
    f->setPalette(pal);
    return f;
}

// Maps a rectangle in page centimetres onto the drawn page pg. Example: a 21 cm page drawn 105 px
// wide puts a 2.5 cm margin at 12.5, rounded to 12 px.
QRect DiagramPart(const QRect& pg, const PageSet& s, double x, double y, double w, double h) {
    return QRect(pg.left() + int(RoundHalfEven(x / s.W * pg.width())),
                 pg.top() + int(RoundHalfEven(y / s.H * pg.height())),
                 int(RoundHalfEven(w / s.W * pg.width())),
                 int(RoundHalfEven(h / s.H * pg.height())));
}

// The reference parameters receive the created labels and buttons; connecting the buttons is left
// to the caller.
QGroupBox* FontPreviewGroup(const QString& title, QWidget* parent, QLabel*& albumPreview,
                            QPushButton*& albumButton, QLabel*& captionPreview,
                            QPushButton*& captionButton) {
    auto* fonts = new QGroupBox(title, parent);
    auto* grid = new QGridLayout(fonts);
    albumPreview = new QLabel(fonts);
    captionPreview = new QLabel(fonts);
    albumButton = new QPushButton(QStringLiteral("..."), fonts);
    captionButton = new QPushButton(QStringLiteral("..."), fonts);
    // A preview shows its font in the room the dialog has, cut off where the name is longer:
    // a large font must not make the dialog wider than the screen.
    for (QLabel* preview : {albumPreview, captionPreview}) {
        preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        preview->setMinimumWidth(
            preview->fontMetrics().horizontalAdvance(QStringLiteral("Times New Roman 10")));
    }
    grid->addWidget(albumPreview, 0, 0);
    grid->addWidget(albumButton, 0, 1);
    grid->addWidget(captionPreview, 1, 0);
    grid->addWidget(captionButton, 1, 1);
    grid->setColumnStretch(0, 1);
    return fonts;
}

// Finds the next album whose image range holds records, restricting images to that album's id and
// moving to its first record. On the first call the album cursor's current record is used without
// stepping, and first is cleared. onAlbum runs for every album visited, empty or not, after its
// range is set. Returns false when the albums run out.
bool NextAlbumWithImages(qv::db::Cursor& albums, qv::db::Cursor& images, bool& first,
                         const std::function<void()>& onAlbum) {
    for (;;) {
        if (first)
            first = false;
        else if (!albums.next())
            return false;
        if (!albums.hasRecord())
            return false;
        const QString id = albums.value(AlbumIdField).toString();
        images.setRange({id}, {id});
        images.first();
        if (onAlbum)
            onAlbum();
        if (!images.isEmpty())
            return true;
    }
}

// Covers the foot of the panel's parent dialog, at least minHeight or the panel's size hint tall.
void ShowPanelOverDialog(QWidget* panel, int minHeight, const QWidget* keepInView) {
    QWidget* dialog = panel->parentWidget();
    panel->setAutoFillBackground(true);
    int top = dialog->height() - std::max(panel->sizeHint().height(), minHeight);
    // A control the panel's top edge would cut across is covered whole: a panel as high as its
    // one line of text was drawn across the middle of the buttons at the dialog's foot.
    for (bool grown = true; grown;) {
        // The scan repeats after every raise, since a higher top may now cut a control further up.
        grown = false;
        for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect area = child->geometry();
            if (child != panel && child->isVisible() && !child->isWindow() && area.top() < top &&
                area.bottom() >= top) {
                top = area.top();
                grown = true;
            }
        }
    }
    // The top never rises above keepInView's bottom edge in dialog coordinates, even where a
    // control is then cut.
    if (keepInView)
        top = std::max(top, keepInView->mapTo(dialog, QPoint(0, keepInView->height())).y());
    // A panel of its own text stands in from the dialog's edges as the controls do.
    if (!panel->layout() && dialog->layout())
        panel->setContentsMargins(dialog->layout()->contentsMargins());
    // The panel spans the dialog's full width down to its bottom edge and is raised above the
    // other children.
    panel->setGeometry(0, top, dialog->width(), dialog->height() - top);
    panel->raise();
    panel->show();
}
