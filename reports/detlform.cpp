#include "reports/detlform.h"

#include "core/doregist.h"
#include "core/fieldnames.h"
#include "platform/report/memo.h"
#include "platform/ui/messagebox.h"
#include "reports/thmbform.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using qv::report::ReportSystem;

namespace {

// Resets every font attribute, not just name and size, so nothing set for titles, the footer or
// rotated text carries into the next line.
void plainFont(ReportSystem& r, const QString& name, double size, bool bold) {
    r.setFont(name, size);
    r.setBold(bold);
    r.setItalic(false);
    r.setUnderline(false);
    r.setStrikeOut(false);
    r.setFontColor(Qt::black);
    r.setFontRotation(0);
}

void arial(ReportSystem& r, bool bold) {
    plainFont(r, QStringLiteral("Arial"), 10, bold);
}

// An invalid or null date gives an empty string, so only the label prints; valid dates use the
// locale's short format.
QString shortDate(const QVariant& v) {
    const QDate d = v.toDate();
    return d.isValid() ? QLocale().toString(d, QLocale::ShortFormat) : QString();
}

} // namespace

// All inclusion boxes start checked; the saved settings replace them when FormActivate runs
// LoadSettings.
TDetlForm::TDetlForm(QString albumTablePath, QString photoTablePath, QWidget* parent)
    : AlbumSheetDialog(std::move(albumTablePath), std::move(photoTablePath), parent),
      categoryTablePath_(QStringLiteral(":QUORVELLA:CATEGORY.DB")) {
    setWindowTitle(QStringLiteral("Image Information"));
    auto* layout = new QGridLayout(this);
    auto* note = new QLabel(
        QStringLiteral(
            "A small thumbnail image, the image number and the caption are always included."),
        this);
    note->setWordWrap(true);
    layout->addWidget(note, 0, 0, 1, 2);

    auto* inc = new QGroupBox(QStringLiteral("Inclusion Options"), this);
    auto* incL = new QVBoxLayout(inc);
    Titlepage = new QCheckBox(QStringLiteral("Album title page"), inc);
    DateInfo = new QCheckBox(QStringLiteral("Dates"), inc);
    ImageInfo = new QCheckBox(QStringLiteral("Image type, size etc"), inc);
    CopyrightInfo = new QCheckBox(QStringLiteral("Copyright information"), inc);
    CategoryInfo = new QCheckBox(QStringLiteral("Categories"), inc);
    Comments = new QCheckBox(QStringLiteral("Comments"), inc);
    for (QCheckBox* b : {Titlepage, DateInfo, ImageInfo, CopyrightInfo, CategoryInfo, Comments}) {
        b->setChecked(true);
        incL->addWidget(b);
    }
    layout->addWidget(inc, 1, 0);

    Printer = new PrinterGroup(QStringLiteral("Printer and Page Size"), &ReportSystem1, this);
    Printer->addOrientationLabel();
    layout->addWidget(Printer, 1, 1);

    layout->addLayout(makeButtons(), 2, 0, 1, 2);

    PrintPanel = new QWidget(this);
    auto* panelL = new QHBoxLayout(PrintPanel);
    AlbumCapt = new QLabel(QStringLiteral("Album"), PrintPanel);
    AlbumNameLabel = new QLabel(PrintPanel);
    panelL->addWidget(AlbumCapt);
    panelL->addWidget(AlbumNameLabel);
    // Lies over the dialog's controls while a run lasts.
    PrintPanel->hide();

    // The print job, its status window and its preview carry the report's own name.
    ReportSystem1.setTitle(windowTitle());
    ReportSystem1.setUnits(qv::report::Units::Centimetres);
    // Lines are spaced six to the inch, about 0.42 cm.
    ReportSystem1.setLineHeightMethod(qv::report::LineHeightMethod::LinesPerInch);
    ReportSystem1.setLinesPerInch(6);
    ReportSystem1.setParentWidget(this);
    ReportSystem1.onNewPage = [this](ReportSystem& r) { ReportSystem1NewPage(r); };
    ReportSystem1.onPrint = [this](ReportSystem& r) { ReportSystem1Print(r); };
    ReportSystem1.onPrintFooter = [this](ReportSystem& r) { ReportSystem1PrintFooter(r); };
    measure_ = Measurement::fromSettings();
}

TDetlForm::~TDetlForm() {
    closeTables();
}

// Adds the category table to what the base class closes.
void TDetlForm::closeTables() {
    AlbumSheetDialog::closeTables();
    table3_.close();
}

// Pairs each inclusion box with its settings value; loading and saving use the same list.
QList<FlagBox> TDetlForm::inclusionBoxes() const {
    return {{Titlepage, ValTitlePageInfo}, {DateInfo, ValDateInfo},       {ImageInfo, ValImageInfo},
            {CopyrightInfo, ValCopyright}, {CategoryInfo, ValCategories}, {Comments, ValComments}};
}

void TDetlForm::LoadSettings() {
    LoadFlagBoxes(SecThmbOptions, inclusionBoxes());
}

void TDetlForm::SaveButtonClick() {
    SaveFlagBoxes(SecThmbOptions, inclusionBoxes());
}

// Reads the page and resets the run to the first album and its title page. It then derives the
// line layout and top margin, and returns false after showing DetailPage's refusal when the page
// cannot take the listing.
bool TDetlForm::SetupDetailPage() {
    auto& printer = qv::report::currentPrinter();
    page = PageSet::read(printer);
    const auto o = printer.orientation();
    firstAlbum_ = true;
    titlePage_ = true;
    Printer->Setup(measure_, page.W, page.H);
    ReportSystem1.setOrientation(PageShapeOrientation(printer));
    ReportSystem1.setUnits(qv::report::Units::Centimetres);
    lines = DetailPage::make(page);
    Printer->showOrientation(o);
    QCoreApplication::processEvents();
    // Line N stands a little above the printable area's bottom edge, line 1 near its top.
    const double top = page.OY + page.PH - lines.N * DetailPage::lh - 0.1;
    ReportSystem1.setMargins(0, top, 0, 0);
    const QString refusal = lines.refusal(page);
    if (!refusal.isEmpty()) {
        qv::ui::showInformation(refusal);
        return false;
    }
    return true;
}

// The three tables open only after the page is accepted, and the run stops if OpenReportTables
// reports a failure.
void TDetlForm::DoPrint(bool toPrinter) {
    if (!prepareRun(toPrinter))
        return;
    if (!OpenReportTables({{&table1_, albumTablePath_, QStringLiteral("AlbumIndex"),
                            QStringLiteral("Cannot open the Album table ")},
                           {&table2_, photoTablePath_, QStringLiteral("PositionIndex"),
                            QStringLiteral("Cannot open the Image Info table")},
                           {&table3_, categoryTablePath_, QString(),
                            QStringLiteral("Cannot open the Categories table ")}}))
        return;
    printAlbums(PrintPanel);
}

void TDetlForm::showAlbum() {
    AlbumNameLabel->setText(table1_.value(AlbumField).toString());
}

// Ranges the category table to the current image's album ID and picture number and moves to the
// first match, so PrintCategories can start from hasRecord.
void TDetlForm::positionOnImage() {
    const QVariant id = table2_.value(AlbumIdField);
    const QVariant number = table2_.value(PictureNumberField);
    table3_.setRange({id, number}, {id, number});
    table3_.first();
}

// Each new page starts below the header lines; boxOnPage_ is cleared because the thumbnail box
// stays on the page where the block began.
void TDetlForm::ReportSystem1NewPage(ReportSystem& r) {
    r.gotoLine(DetailPage::topLines + 1);
    boxOnPage_ = false;
}

// Breaks to a new page and heads it with the image position and "cont.", so a block split across
// pages can be followed.
void TDetlForm::continuationPage(ReportSystem& r) {
    r.newPage();
    arial(r, true);
    r.printXY(column(0), r.currentY(),
              QStringLiteral("(") + table2_.value(PositionField).toString() +
                  QStringLiteral(" cont.)"));
    arial(r, false);
}

// Runs the whole listing in one loop. Each pass first moves to the next album if the last pass
// used up table2_. It then prints the title page, rules off the previous image or breaks the page,
// and prints one image block from table2_'s current record. The title-page pass calls no next(),
// so the image after it is the one table2_ already stands on.
void TDetlForm::ReportSystem1Print(ReportSystem& r) {
    const int N = lines.N;
    const int bottom = N - DetailPage::bottomLines;
    arial(r, false);
    pageAlbum_ = table1_.value(AlbumField).toString();
    for (;;) {
        // When NextAlbum returns false the report ends; otherwise the new album starts on a fresh
        // page.
        if (newAlbum_) {
            if (!NextAlbum())
                return;
            r.newPage();
            newAlbum_ = false;
        }
        pageAlbum_ = table1_.value(AlbumField).toString();
        if (titlePage_) {
            titlePage_ = false;
            // The footer is off while the title page and its comments print, so those pages carry
            // none.
            if (Titlepage->isChecked()) {
                footerSuppressed_ = true;
                PrintTitlePage(r);
                PrintAlbumComments(r);
                r.newPage();
                footerSuppressed_ = false;
            }
        } else if (!table2_.next()) {
            newAlbum_ = true;
        } else if (r.lineNumber() + 8 < bottom) {
            const double y = r.currentY() - 0.3 * DetailPage::lh;
            r.setPen(Qt::black);
            r.drawLine(lines.L, y, page.PW - lines.R, y);
            r.newLine();
        } else {
            r.newPage();
        }
        if (newAlbum_)
            continue;
        // A block needs room for its whole thumbnail box, blockLines lines, or it moves to the
        // next page.
        if (bottom < r.lineNumber() + DetailPage::blockLines)
            r.newPage();
        startLine_ = r.lineNumber();
        boxOnPage_ = true;
        positionOnImage();

        PrintImageHeader(r);
        r.newLine();
        if (DateInfo->isChecked()) {
            PrintDates(r);
            r.newLine();
        }
        if (ImageInfo->isChecked()) {
            PrintImageInfo(r);
            r.newLine();
        }
        if (CopyrightInfo->isChecked()) {
            // Each later section needs at least one free line before bottom, else it starts a new
            // page.
            if (bottom - r.lineNumber() < 1)
                r.newPage();
            PrintCopyright(r);
            r.newLine();
        }
        if (CategoryInfo->isChecked()) {
            if (bottom - r.lineNumber() < 1)
                r.newPage();
            PrintCategories(r);
        }
        if (Comments->isChecked()) {
            if (bottom - r.lineNumber() < 1)
                r.newPage();
            PrintComments(r);
        }
        // The block never ends beside its thumbnail box.
        if (boxOnPage_ && r.lineNumber() < startLine_ + DetailPage::blockLines)
            r.gotoLine(startLine_ + DetailPage::blockLines);
    }
}

// Prints the position in bold at column 0 and the caption from column 3. It then draws a square
// box blockLines lines high at the right margin, with the thumbnail fitted 0.1 cm inside it. The
// position is left at the left margin on the caption's last line for the caller's newLine.
void TDetlForm::PrintImageHeader(ReportSystem& r) {
    const double y = r.currentY();
    arial(r, true);
    r.printXY(column(0), y, QStringLiteral("Image  ") + table2_.value(PositionField).toString());
    // The caption wraps within its column, clear of the thumbnail box as the comments are: a
    // caption of the field's full length would run across the box and off the page on one line.
    qv::report::MemoBuffer memo(table2_.value(CaptionField).toString());
    memo.printStart = column(3);
    memo.printEnd = page.PW - lines.R - DetailPage::blockLines * DetailPage::lh;
    r.gotoXY(memo.printStart, y);
    r.printMemo(memo);
    // The block goes on below the caption's last line.
    const double lastLine = std::max(y, r.currentY() - r.lineHeight());
    arial(r, false);

    const double side = DetailPage::blockLines * DetailPage::lh;
    const double inner = side - 0.2;
    const double bx = page.PW - lines.R - side;
    const double by = y - r.fontHeight() / 2;
    r.setPen(Qt::black);
    r.setBrush(Qt::white, Qt::NoBrush);
    r.rectangle(bx, by, bx + side, by + side);
    try {
        const QImage thumb = LoadThumbnail(table2_.value(ThumbnailField).toByteArray());
        const QRectF box = FitIntoSquare(thumb.size(), bx + 0.1, by + 0.1, inner);
        r.stretchDraw(box.left(), box.top(), box.right(), box.bottom(), thumb);
    } catch (const qv::report::InvalidGraphic&) {
        r.printXY(bx + 0.1, by + inner / 2, QStringLiteral("No thumbnail"));
    }
    r.gotoXY(lines.L, lastLine);
}

void TDetlForm::PrintDates(ReportSystem& r) {
    const double y = r.currentY();
    arial(r, true);
    r.printXY(column(0), y, QStringLiteral("Dates:"));
    arial(r, false);
    // The flag chooses only the wording; the date prints the same way.
    const bool approx = table2_.value(QStringLiteral("Approximate Date Taken")).toBool();
    const QString taken =
        (approx ? QStringLiteral("Taken approx.:  ") : QStringLiteral("Taken on:  ")) +
        shortDate(table2_.value(QStringLiteral("Date Taken")));
    r.printXY(column(3), y, taken);
    r.printXY(column(3) + r.textWidth(taken), y,
              QStringLiteral("  Entered:  ") + shortDate(table2_.value(DateEnteredField)));
}

// Prints up to three lines: first the type, compression and size parts that have a value, then the
// dimensions line, then the file name only when one is recorded.
void TDetlForm::PrintImageInfo(ReportSystem& r) {
    auto text = [this](const char* field) {
        return table2_.value(QString::fromLatin1(field)).toString();
    };
    double y = r.currentY();
    arial(r, true);
    r.printXY(column(0), y, QStringLiteral("Image Info:"));
    arial(r, false);
    QString line;
    if (!text("Image Type").isEmpty())
        line += QStringLiteral("Type:  ") + text("Image Type");
    if (!text("Image Compression").isEmpty())
        line += QStringLiteral(" Compression:  ") + text("Image Compression");
    // Size is tested for null, not for empty text, so a size of 0 still prints.
    if (!table2_.isNull(ImageSizeField))
        line += QStringLiteral(" Size:  ") + text("Image Size");
    r.printXY(column(3), y, line);
    r.newLine();
    y = r.currentY();
    r.printXY(column(3), y,
              text("Image Width") + QStringLiteral(" X ") + text("Image Height") +
                  QStringLiteral(", ") + text("Image Bits per pixel") + QStringLiteral(" bits, ") +
                  text("Image Planes") + QStringLiteral(" planes, ") + text("Image Colours") +
                  QStringLiteral(" colours."));
    if (!text("Actual File Name").isEmpty()) {
        r.newLine();
        y = r.currentY();
        arial(r, true);
        r.printXY(column(0), y, QStringLiteral("File Name:"));
        arial(r, false);
        r.printXY(column(3), y, text("Actual File Name"));
    }
}

void TDetlForm::PrintCopyright(ReportSystem& r) {
    const double y = r.currentY();
    arial(r, true);
    r.printXY(column(0), y, QStringLiteral("Copyright:"));
    arial(r, false);
    const QString restricted = table2_.value(CopyrightRestrictedField).toBool()
                                   ? QStringLiteral("Restrictions Apply  ")
                                   : QStringLiteral("No Restrictions Indicated   ");
    r.printXY(column(3), y, restricted);
    r.printXY(column(3) + r.textWidth(restricted), y,
              table2_.value(QStringLiteral("Copyright Information")).toString());
}

// Prints one line per category row in the current range, with the heading beside the first; an
// image without categories prints nothing and uses no line. A row reaching bottom goes on a
// continuation page first.
void TDetlForm::PrintCategories(ReportSystem& r) {
    const int bottom = lines.N - DetailPage::bottomLines;
    arial(r, false);
    bool firstRow = true;
    for (bool have = table3_.hasRecord(); have; have = table3_.next()) {
        if (r.lineNumber() >= bottom)
            continuationPage(r);
        if (firstRow) {
            arial(r, true);
            r.printXY(column(0), r.currentY(), QStringLiteral("Categories:"));
            arial(r, false);
            firstRow = false;
        }
        r.printXY(column(3), r.currentY(), table3_.value(CategoryField).toString());
        r.newLine();
    }
}

// Empty comments print nothing. Otherwise the comments wrap between 3 cm from the left margin and
// the thumbnail box's left edge, and a part that does not fit goes on continuation pages.
void TDetlForm::PrintComments(ReportSystem& r) {
    const QString comments = table2_.value(CommentsField).toString();
    if (comments.isEmpty())
        return;
    const int bottom = lines.N - DetailPage::bottomLines;
    arial(r, true);
    r.printXY(column(0), r.currentY(), QStringLiteral("Comments:"));
    arial(r, false);
    qv::report::MemoBuffer memo(comments);
    memo.printStart = lines.L + 3;
    memo.printEnd = page.PW - lines.R - DetailPage::blockLines * DetailPage::lh;
    // Prints as many lines as fit, then continues on a new page; for example, 10 lines left with 4
    // free prints 4 here and 6 on the next page, if they fit there.
    while (memo.linesLeft(r) > bottom - r.lineNumber()) {
        const int fit = bottom - r.lineNumber();
        if (fit > 0)
            r.printMemo(memo, fit);
        // After a break the block no longer needs padding to the box's height.
        boxOnPage_ = false;
        continuationPage(r);
    }
    r.printMemo(memo);
}

void TDetlForm::PrintTitlePage(ReportSystem& r) {
    const int N = lines.N;
    plainFont(r, QStringLiteral("Times New Roman"), 12, false);
    const QString comments = table1_.value(CommentsField).toString();
    if (comments.isEmpty()) {
        r.gotoLine(int(RoundHalfEven((N - 6) / 2.0)));
    } else {
        qv::report::MemoBuffer memo(comments);
        memo.printStart = lines.L + 1;
        memo.printEnd = page.PW - lines.R - 1;
        const int b = memo.linesLeft(r);
        const int c = N - 6;
        if (c < b + 3)
            r.gotoLine(4);
        else
            r.gotoLine(int(RoundHalfEven((c - b) / 2.0)) + 3);
    }
    plainFont(r, QStringLiteral("Arial"), 20, true);
    qv::report::MemoBuffer name(table1_.value(AlbumField).toString());
    name.printStart = lines.L + 1;
    name.printEnd = page.PW - lines.R - 1;
    name.justify = qv::report::Justify::Centre;
    r.printMemo(name);
    arial(r, false);
    r.newLine();
    r.newLine();
}

void TDetlForm::PrintAlbumComments(ReportSystem& r) {
    const QString comments = table1_.value(CommentsField).toString();
    if (comments.isEmpty())
        return;
    plainFont(r, QStringLiteral("Times New Roman"), 12, false);
    const double xl = lines.L + 1, xr = page.PW - lines.R - 1;
    qv::report::MemoBuffer memo(comments);
    memo.printStart = xl;
    memo.printEnd = xr;
    // Each wrapped line is printed between xl and xr, with a new page once the line number passes
    // the last body line.
    while (!memo.empty()) {
        if (r.lineNumber() > lines.N - DetailPage::bottomLines)
            r.newPage();
        const qv::report::MemoLine line = memo.nextLine(r);
        PrintJustifiedLine(r, line.text, line.paragraphEnd, xl, xr);
        r.newLine();
    }
    arial(r, false);
}

// Saves and restores the print position so the body goes on where it was. It prints the page's
// album right-aligned on the last line and the product line on the line above, except while
// footerSuppressed_ is set for the title page and album comments.
void TDetlForm::ReportSystem1PrintFooter(ReportSystem& r) {
    if (footerSuppressed_)
        return;
    const double x = r.currentX(), y = r.currentY();
    r.setFont(QStringLiteral("Arial"), 12);
    r.setBold(true);
    r.setItalic(true);
    r.setFontColor(Qt::black);
    r.gotoLine(lines.N);
    r.printXY(page.PW - r.textWidth(pageAlbum_) - lines.R, r.currentY(), pageAlbum_);
    r.gotoLine(lines.N - 1);
    r.setFont(QStringLiteral("Times New Roman"), 8);
    r.printXY(lines.L, r.currentY(), ProductLine());
    arial(r, false);
    r.gotoXY(x, y);
}
