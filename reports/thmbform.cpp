/*
 * Builds and runs the thumbnail printout: a dialog for caption format, thumbnail size and an
 * optional album title page, and a report that fills pages with framed thumbnail cells, album by
 * album. FitGrid works out from the printer's page how many cells fit across and down and spreads
 * the spare space between them. FitThumbnailGrid reruns it when the format or size changes. During
 * a run ReportSystem1Print walks albums and their images, drawing each in the next cell through
 * DrawCell. PrintTitlePage and PrintAlbumComments open an album, and the footer names the page's
 * album.
 */
#include "reports/thmbform.h"

#include "core/doregist.h"
#include "core/fieldnames.h"
#include "platform/report/canvas.h"
#include "platform/report/memo.h"
#include "platform/ui/messagebox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using qv::report::ReportSystem;

// Cells are numbered from 1, across and then down. With a = 4, cell 6 is in the second row and
// second column, at L + (CW + sx), T + (RH + sy). qMax keeps a grid with no columns from dividing
// by zero.
QPointF ThumbGrid::origin(int cell) const {
    const int t = (cell - 1) / qMax(1, a);
    const int j = (cell - 1) % qMax(1, a);
    return QPointF(L + j * (CW + sx), T + t * (RH + sy));
}

// The left and top margins are measured from the printable area's offsets, so OX and OY are taken
// off the fixed 2.5 and 1.2 cm. A cell is the side plus a gap on each side across; down, it is
// three gaps plus the side plus k caption lines when captions print. The epsilon lets an exact fit
// count.
ThumbGrid FitGrid(const PageSet& s, bool largeCell, bool withCaption) {
    ThumbGrid g;
    g.T = 1.2 - s.OY;
    g.B = 2.0;
    g.L = 2.5 - s.OX;
    g.R = 1.2;
    g.S = largeCell ? 3.5 : 2.5;
    g.k = largeCell ? 3 : 2;
    g.CH = withCaption ? g.k * g.g : 0.0;
    g.CW = g.S + 2 * g.g;
    g.RH = g.S + 3 * g.g + g.CH;
    const double across = s.PW - g.L - g.R;
    const double down = s.PH - g.T - g.B;
    g.a = qMax(0, int(std::floor(across / g.CW + 1e-9)));
    int d = 0;
    while ((d + 1) * g.RH <= down + 1e-9)
        ++d;
    g.d = d;
    // Only a grid that really holds more cells than a page may take is refused.
    g.tooMany = g.a * g.d > ThumbGrid::MaxCells;
    // With across 16.3 cm and cells 3.0 cm wide, a = 5, and the 1.3 cm left over becomes sx = 1.3
    // / 4 = 0.325 cm between columns. A single column or row gets no spread.
    g.sx = (g.a > 1 && across - g.a * g.CW > 0) ? (across - g.a * g.CW) / (g.a - 1) : 0.0;
    g.sy = (g.d > 1 && down - g.d * g.RH > 0) ? (down - g.d * g.RH) / (g.d - 1) : 0.0;
    return g;
}

// The first word starts at xl and the last ends at xr, and each middle word is moved right by a
// blank plus an equal share of the spare width. Paragraph ends and one-word lines print unchanged
// from xl. Words are split on single spaces, with empty pieces dropped.
void PrintJustifiedLine(ReportSystem& r, const QString& line, bool paragraphEnd, double xl,
                        double xr) {
    const double y = r.currentY();
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (paragraphEnd || words.size() < 2) {
        r.printXY(xl, y, line);
        return;
    }
    r.printXY(xl, y, words.first());
    if (words.size() > 2) {
        // With four words and 3 cm spare, each of the two middle words sits 1.5 cm further right
        // than after a plain blank.
        const double extra = (xr - xl - r.textWidth(line)) / (words.size() - 2);
        const double blank = r.textWidth(QStringLiteral(" "));
        double x = xl + r.textWidth(words.first());
        for (int i = 1; i < words.size() - 1; ++i) {
            x += blank + extra;
            r.printXY(x, y, words.at(i));
            x += r.textWidth(words.at(i));
        }
    }
    r.printXY(xr - r.textWidth(words.last()), y, words.last());
}

// ---------------------------------------------------------------------------------------------

TThmbForm::TThmbForm(QString albumTablePath, QString photoTablePath, QWidget* parent)
    : AlbumSheetDialog(std::move(albumTablePath), std::move(photoTablePath), parent) {
    setWindowTitle(QStringLiteral("Thumbnail Printout"));
    auto* layout = new QGridLayout(this);
    StatusLabel = new QLabel(this);
    StatusLabel->setWordWrap(true);
    layout->addWidget(StatusLabel, 0, 0, 1, 2);

    auto* format = new QGroupBox(QStringLiteral("Format"), this);
    auto* formatL = new QVBoxLayout(format);
    FormatNumber = new QRadioButton(QStringLiteral("Image Number"), format);
    FormatCaption = new QRadioButton(QStringLiteral("Image Number and Caption"), format);
    formatL->addWidget(FormatNumber);
    formatL->addWidget(FormatCaption);
    FormatNumber->setChecked(true);
    layout->addWidget(format, 1, 0);

    auto* size = new QGroupBox(QStringLiteral("Image Size"), this);
    auto* sizeL = new QVBoxLayout(size);
    SizeSmall = new QRadioButton(size);
    SizeLarge = new QRadioButton(size);
    sizeL->addWidget(SizeSmall);
    sizeL->addWidget(SizeLarge);
    SizeSmall->setChecked(true);
    layout->addWidget(size, 2, 0);

    auto* title = new QGroupBox(QStringLiteral("Album Title Page"), this);
    auto* titleL = new QVBoxLayout(title);
    TitlePageReqd = new QCheckBox(QStringLiteral("Include"), title);
    titleL->addWidget(TitlePageReqd);
    layout->addWidget(title, 3, 0);

    Printer =
        new PrinterGroup(QStringLiteral("Printer, Page Size, Orientation"), &ReportSystem1, this);
    Printer->addOrientationLabel();
    Printer->SetupButton->setText(QStringLiteral("&Setup"));
    layout->addWidget(Printer, 1, 1, 3, 1);

    layout->addLayout(makeButtons(), 4, 0, 1, 2);
    PrintPanel = new QLabel(this);
    // Lies over the dialog's controls while a run lasts.
    PrintPanel->hide();

    connect(FormatNumber, &QRadioButton::clicked, this, [this] { FormatGroupClick(); });
    connect(FormatCaption, &QRadioButton::clicked, this, [this] { FormatGroupClick(); });
    connect(SizeSmall, &QRadioButton::clicked, this, [this] { FitThumbnailGrid(); });
    connect(SizeLarge, &QRadioButton::clicked, this, [this] { FitThumbnailGrid(); });

    ReportSystem1.setTitle(QStringLiteral("Thumbnail Printout"));
    ReportSystem1.setUnits(qv::report::Units::Centimetres);
    ReportSystem1.setParentWidget(this);
    ReportSystem1.onPrint = [this](ReportSystem& r) { ReportSystem1Print(r); };
    ReportSystem1.onPrintFooter = [this](ReportSystem& r) { ReportSystem1PrintFooter(r); };
    measure_ = Measurement::fromSettings();
}

TThmbForm::~TThmbForm() = default;

// A stored 1 selects the caption format or the large size; any other value selects number or
// small.
void TThmbForm::LoadSettings() {
    (ReadRegInt(SecThumbPrint, ValFormat) == 1 ? FormatCaption : FormatNumber)->setChecked(true);
    (ReadRegInt(SecThumbPrint, ValThumbSize) == 1 ? SizeLarge : SizeSmall)->setChecked(true);
    TitlePageReqd->setChecked(ReadFlag(SecThumbPrint, ValTitlePage));
}

void TThmbForm::SaveButtonClick() {
    WriteRegInt(SecThumbPrint, ValFormat, FormatCaption->isChecked() ? 1 : 0);
    WriteRegInt(SecThumbPrint, ValThumbSize, SizeLarge->isChecked() ? 1 : 0);
    WriteFlag(SecThumbPrint, ValTitlePage, TitlePageReqd->isChecked());
}

// Captions force the large size and plain numbers the small one, overriding the user's earlier
// size choice.
void TThmbForm::FormatGroupClick() {
    (FormatCaption->isChecked() ? SizeLarge : SizeSmall)->setChecked(true);
    FitThumbnailGrid();
}

// The report's orientation is set to the page's shape: the printer's other orientation on a
// swapped printer, while the group still shows the printer's own. When there are too many cells
// the function returns false after the message, and the size labels and status line keep their old
// text.
bool TThmbForm::FitThumbnailGrid() {
    auto& printer = qv::report::currentPrinter();
    page = PageSet::read(printer);
    const bool swapped = PrinterSwapped(printer);
    const auto o = printer.orientation();
    firstAlbum_ = true;
    Printer->Setup(measure_, page.W, page.H);
    ReportSystem1.setOrientation(swapped ? qv::report::otherOrientation(o) : o);
    ReportSystem1.setUnits(qv::report::Units::Centimetres);
    grid = FitGrid(page, SizeLarge->isChecked(), FormatCaption->isChecked());
    if (grid.tooMany) {
        qv::ui::showInformation(QStringLiteral(
            "The maximum number of thumbnails per page has been arbitrarily set at 120. Please "
            "contact technical support if you have a serious need to have this limit raised."));
        return false;
    }
    SizeSmall->setText(measure_.metric ? QStringLiteral("2.5 cm") : QStringLiteral("1 inch"));
    SizeLarge->setText(measure_.metric ? QStringLiteral("3.5 cm") : QStringLiteral("1 3/8 inches"));
    Printer->showOrientation(o);
    StatusLabel->setText(QStringLiteral("With the current settings, a page can fit ") +
                         QString::number(grid.a) + QStringLiteral(" images across and ") +
                         QString::number(grid.d) + QStringLiteral(" images down."));
    QCoreApplication::processEvents();
    return true;
}

void TThmbForm::DoPrint(bool toPrinter) {
    if (!prepareRun(toPrinter))
        return;
    // The preview's pages are prepared, the printer's printed.
    ReportSystem1.setStatusFormat(toPrinter ? QStringLiteral("Printing page %p")
                                            : QStringLiteral("Preparing page %p"));
    // This is checked before the tables open, so a page too small for one cell opens and prints
    // nothing.
    if (grid.a <= 0 || grid.d <= 0) {
        qv::ui::showInformation(QStringLiteral("Page size too small to print any thumbnails."));
        return;
    }
    if (!OpenReportTables({{&table1_, albumTablePath_, QStringLiteral("AlbumIndex"),
                            QStringLiteral("Cannot open the Album table ")},
                           {&table2_, photoTablePath_, QStringLiteral("PositionIndex"),
                            QStringLiteral("Cannot open the Image Info table ")}}))
        return;
    printAlbums(PrintPanel);
}

void TThmbForm::showAlbum() {
    PrintPanel->setText(table1_.value(AlbumField).toString());
}

// newAlbum_ makes NextAlbum move on (false ends the report) and starts a page. titlePage_ prints
// the optional title page with the footer off, then draws cell 1 from the image table's current
// record without calling next(). After that, each next() image takes the following cell. With a 4
// by 5 grid, an album's 21st image lands in cell 1 of a new page.
void TThmbForm::ReportSystem1Print(ReportSystem& r) {
    int i = 0;
    r.setFont(QStringLiteral("Arial"), 10);
    for (;;) {
        if (newAlbum_) {
            if (!NextAlbum())
                return;
            r.newPage();
            newAlbum_ = false;
        }
        if (titlePage_) {
            if (TitlePageReqd->isChecked()) {
                footerSuppressed_ = true;
                PrintTitlePage(r);
                PrintAlbumComments(r);
                r.newPage();
                footerSuppressed_ = false;
            }
            i = 1;
            titlePage_ = false;
        } else {
            if (!table2_.next()) {
                newAlbum_ = true;
                continue;
            }
            if (++i > grid.a * grid.d) {
                r.newPage();
                i = 1;
            }
        }
        DrawCell(r, i);
    }
}

// The number goes one gap down, the thumbnail's square two gaps down, and up to k centred caption
// lines go below the image, all one gap in. A thumbnail that LoadThumbnail rejects prints "No
// thumbnail" halfway down the square.
void TThmbForm::DrawCell(ReportSystem& r, int i) {
    pageAlbum_ = table1_.value(AlbumField).toString();
    const QPointF o = grid.origin(i);
    const double x = o.x(), y = o.y(), g = grid.g, S = grid.S;
    r.setPen(Qt::black);
    r.setBrush(Qt::white, Qt::NoBrush);
    r.rectangle(x, y, x + grid.CW, y + grid.RH);
    try {
        const QImage thumb = LoadThumbnail(table2_.value(ThumbnailField).toByteArray());
        const QRectF box = FitIntoSquare(thumb.size(), x + g, y + 2 * g, S);
        r.stretchDraw(box.left(), box.top(), box.right(), box.bottom(), thumb);
    } catch (const qv::report::InvalidGraphic&) {
        r.printXY(x + g, y + 2 * g + S / 2, QStringLiteral("No thumbnail"));
    }
    r.setFont(QStringLiteral("Arial"), 8);
    r.setBold(false);
    r.setItalic(false);
    r.printXY(x + g, y + g, table2_.value(PositionField).toString());
    if (FormatCaption->isChecked()) {
        qv::report::MemoBuffer memo(table2_.value(CaptionField).toString());
        memo.printStart = x + g;
        memo.printEnd = x + g + S;
        memo.justify = qv::report::Justify::Centre;
        // Eight lines per inch gives 0.3175 cm a line; grid.k sets how many caption lines print.
        r.setLineHeightMethod(qv::report::LineHeightMethod::LinesPerInch);
        r.setLinesPerInch(8); // a caption line is one gap high
        r.gotoXY(x + g, y + 3 * g + S);
        r.printMemo(memo, grid.k);
    }
}

void TThmbForm::PrintTitlePage(ReportSystem& r) {
    pageAlbum_ = table1_.value(AlbumField).toString();
    r.setLineHeightMethod(qv::report::LineHeightMethod::LinesPerInch);
    r.setLinesPerInch(6);
    r.setMargins(grid.L, grid.T, grid.R, grid.B);
    r.setFont(QStringLiteral("Times New Roman"), 12);
    r.setBold(false);
    const double lh = r.lineHeight();
    const double lines = (page.H - grid.T - grid.B) / lh;
    const QString comments = table1_.value(CommentsField).toString();
    if (comments.isEmpty()) {
        r.gotoLine(int(RoundHalfEven(lines / 2)));
    } else {
        qv::report::MemoBuffer memo(comments);
        memo.printStart = grid.L + 1;
        memo.printEnd = page.W - grid.R - 1;
        const int b = memo.linesLeft(r);
        if (b + 3 > lines)
            r.gotoLine(int(RoundHalfEven(grid.T / lh)) + 1);
        else
            r.gotoLine(int(RoundHalfEven((lines - b) / 2 + grid.T / lh)));
    }
    r.setFont(QStringLiteral("Arial"), 20);
    r.setBold(true);
    qv::report::MemoBuffer name(table1_.value(AlbumField).toString());
    name.printStart = grid.L + 1;
    name.printEnd = page.W - grid.R - 1;
    name.justify = qv::report::Justify::Centre;
    r.printMemo(name);
    r.setFont(QStringLiteral("Arial"), 10);
    r.setBold(false);
    // The two blank lines separate the name from the comments that PrintAlbumComments prints next.
    r.newLine();
    r.newLine();
}

// Continues from wherever the title page left off. Any line past lastLine, the bottom margin's
// line, starts a new page from home, and the font goes back to Arial 10 afterwards.
void TThmbForm::PrintAlbumComments(ReportSystem& r) {
    const QString comments = table1_.value(CommentsField).toString();
    if (comments.isEmpty())
        return;
    r.setFont(QStringLiteral("Times New Roman"), 12);
    r.setBold(false);
    const double xl = grid.L + 1, xr = page.W - grid.R - 2;
    qv::report::MemoBuffer memo(comments);
    memo.printStart = xl;
    memo.printEnd = xr;
    const int lastLine = int(RoundHalfEven((page.H - grid.B) / r.lineHeight()));
    while (!memo.empty()) {
        if (r.lineNumber() > lastLine) {
            r.newPage();
            r.home();
        }
        const qv::report::MemoLine line = memo.nextLine(r);
        PrintJustifiedLine(r, line.text, line.paragraphEnd, xl, xr);
        r.newLine();
    }
    r.setFont(QStringLiteral("Arial"), 10);
}

// The album name is right-aligned one font height above the printable bottom, and the product line
// sits one line higher at the left margin. pageAlbum_ is used rather than the album table, because
// NextAlbum moves that table before the next album's page begins.
void TThmbForm::ReportSystem1PrintFooter(ReportSystem& r) {
    if (footerSuppressed_)
        return;
    r.setFont(QStringLiteral("Arial"), 12);
    r.setBold(true);
    r.setItalic(true);
    r.setFontColor(Qt::black);
    const double h = r.fontHeight();
    const QString& album = pageAlbum_;
    r.printXY(page.PW - r.textWidth(album) - grid.R, page.OY + page.PH - h, album);
    r.setFont(QStringLiteral("Times New Roman"), 8);
    r.printXY(grid.L, page.OY + page.PH - 2 * h, ProductLine());
    r.setFont(QStringLiteral("Arial"), 10);
    r.setBold(false);
    r.setItalic(false);
}
