/*
 * Runs the printout of up to four images per page. The dialog edits margins, fonts and image
 * options, and ValidateLayout turns them into a checked page, orientation and cell layout.
 * RunReport opens the album and image tables and drives ReportSystem1 through the BeforePrint,
 * PrintPage and footer callbacks. GroupImages walks each album's printable image records and picks
 * the next group with its layout. The callbacks share first_, finished, members and their
 * bookmarks, so the image cursor must rest on a group's last member before GroupImages runs again.
 */
#include "reports/fourform.h"

#include "core/doregist.h"
#include "core/fieldnames.h"
#include "core/modgear.h"
#include "platform/report/memo.h"
#include "platform/ui/messagebox.h"
#include "reports/oneform.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

using qv::report::Orientation;
using qv::report::ReportSystem;

namespace {

constexpr double kProductLineLift = 0.39511111111111111;

// A record is printed unless it is flagged as having no image and also has no substitute; such
// records are skipped both when finding a group and when filling it.
bool printable(const qv::db::Cursor& c) {
    return !(c.value(NoImageField).toBool() && !c.value(SubstituteImageField).toBool());
}

} // namespace

// Keeps the top margin inside the printable area with room for A, the album and caption height;
// otherwise it becomes m. With OY 0.5, PH 19.5 and A 1.0, a top of 0.3 (below OY) or of 19.2 (not
// below 19.0) is reset to m.
double FourTopRule(double top, const PageSet& s, double A) {
    const double m = RaiseToHundredth(s.OY);
    if (top < s.OY)
        top = m;
    if (top >= s.OY + s.PH - A)
        top = m;
    return top;
}

// Makes the bottom margin cover the unprintable strip below the printable area plus A, and resets
// it when it would meet the top margin. With H 21, PH 19.5, OY 0.5 and A 1.0, m is 2.0, so a
// bottom of 1.5 is raised from m; with top 15, a bottom of 6 leaves H - bottom = 15 and is reset
// too.
double FourBottomRule(double bottom, double top, const PageSet& s, double A) {
    const double m = s.H - s.PH - s.OY + A;
    if (bottom < m)
        bottom = RaiseToHundredth(m);
    if (s.H - bottom <= top)
        bottom = RaiseToHundredth(m);
    return bottom;
}

// ---------------------------------------------------------------------------------------------

TFourForm::TFourForm(QString albumTablePath, QString photoTablePath, QWidget* parent)
    : QDialog(parent), albumTablePath_(std::move(albumTablePath)),
      photoTablePath_(std::move(photoTablePath)) {
    setWindowTitle(QStringLiteral("Up to 4 Images per Page"));
    auto* layoutBox = new QGridLayout(this);

    Printer = new PrinterGroup(QStringLiteral("Printer"), &ReportSystem1, this);
    layoutBox->addWidget(Printer, 0, 0);

    auto* margins = new QGroupBox(QStringLiteral("Margins"), this);
    auto* marginsL = new QGridLayout(margins);
    MarginsPanel = new QWidget(margins);
    MarginsPanel->setFixedSize(240, 190);
    NomPageSize = DiagramShape(MarginsPanel, QStringLiteral("grey"));
    // This first geometry is the box the page diagram is later fitted into; FormActivate saves it
    // before drawDiagram changes it.
    NomPageSize->setGeometry(10, 10, 220, 160);
    PrintArea = DiagramShape(MarginsPanel, QStringLiteral("aqua"));
    ImageArea = DiagramShape(MarginsPanel, QStringLiteral("blue"), Qt::BDiagPattern);
    AlbumName = new QLabel(QStringLiteral("Album Name"), MarginsPanel);
    TopMargTxt = new CheckedEdit(margins);
    BotMargTxt = new CheckedEdit(margins);
    LeftMargTxt = new CheckedEdit(margins);
    RightMargTxt = new CheckedEdit(margins);
    marginsL->addWidget(TopMargTxt, 0, 1);
    marginsL->addWidget(LeftMargTxt, 1, 0);
    marginsL->addWidget(MarginsPanel, 1, 1);
    marginsL->addWidget(RightMargTxt, 1, 2);
    marginsL->addWidget(BotMargTxt, 2, 1);
    marginsL->addWidget(
        new QLabel(QStringLiteral("Note: Layouts are designed for landscape orientation."),
                   margins),
        3, 0, 1, 3);
    layoutBox->addWidget(margins, 0, 1, 3, 1);

    auto* options = new QGroupBox(QStringLiteral("Image Options"), this);
    auto* optionsL = new QVBoxLayout(options);
    CaptionReqd = new QCheckBox(QStringLiteral("Captions"), options);
    NumberReqd = new QCheckBox(QStringLiteral("Image Numbers"), options);
    UseSubstitutes = new QCheckBox(QStringLiteral("Substitute Images"), options);
    for (QCheckBox* b : {CaptionReqd, NumberReqd, UseSubstitutes})
        optionsL->addWidget(b);
    layoutBox->addWidget(options, 1, 0);

    auto* resol = new QGroupBox(QStringLiteral("Multipage Image Resolution"), this);
    resol->setToolTip(QStringLiteral("Applies Only to  FlashPix and Photo CD images"));
    auto* resolL = new QVBoxLayout(resol);
    ResolStandard = new QRadioButton(QStringLiteral("Standard"), resol);
    ResolHigh = new QRadioButton(QStringLiteral("High"), resol);
    // Standard is the default; only ResolHigh is read, into the loader, when a run starts.
    ResolStandard->setChecked(true);
    resolL->addWidget(ResolStandard);
    resolL->addWidget(ResolHigh);
    layoutBox->addWidget(resol, 2, 0);

    layoutBox->addWidget(FontPreviewGroup(QStringLiteral("Fonts"), this, AlbumPreview,
                                          AlbFontButton, CapNumPreview, CapNumFontButton),
                         3, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    PrintButton = new QPushButton(QStringLiteral("&Print"), this);
    PreviewButton = new QPushButton(QStringLiteral("Pre&view"), this);
    PreviewButton->setToolTip(QStringLiteral("Preview using thumbnails"));
    LoadButton = new QPushButton(QStringLiteral("&Load Settings"), this);
    SaveButton = new QPushButton(QStringLiteral("S&ave Settings"), this);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    for (QPushButton* b : {PrintButton, PreviewButton, LoadButton, SaveButton, CloseButton})
        buttons->addWidget(b);
    layoutBox->addLayout(buttons, 4, 0, 1, 2);

    Processing = new QWidget(this);
    auto* procL = new QHBoxLayout(Processing);
    ProcessInfo = new QLabel(QStringLiteral("Processing..."), Processing);
    ProcessAlbum = new QLabel(Processing);
    ProcessThumb = new QLabel(Processing);
    procL->addWidget(ProcessInfo);
    procL->addWidget(ProcessThumb);
    procL->addWidget(ProcessAlbum);
    // Lies over the dialog's controls while a run lasts.
    Processing->hide();

    Printer->SetupButton->setText(QStringLiteral("&Setup"));
    // Each margin edit revalidates the whole layout when editing ends, so one value is checked
    // against the page and the other margins at once.
    for (QLineEdit* e : {TopMargTxt, BotMargTxt, LeftMargTxt, RightMargTxt})
        connect(e, &QLineEdit::editingFinished, this, [this] { ValidateLayout(); });
    connect(Printer->SetupButton, &QPushButton::clicked, this, [this] { PrintSetupButtonClick(); });
    Printer->rerunAfterCollate([this] { ValidateLayout(); });
    connect(AlbFontButton, &QPushButton::clicked, this, [this] { AlbFontButtonClick(); });
    connect(CapNumFontButton, &QPushButton::clicked, this, [this] { CapNumFontButtonClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(PrintButton, &QPushButton::clicked, this, [this] { RunReport(true); });
    connect(PreviewButton, &QPushButton::clicked, this, [this] { RunReport(false); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });

    ReportSystem1.setShowStatus(true);
    ReportSystem1.setPreviewSize(QSize(800, 600));
    // Landscape only holds until a run: RunReport sets O, as chosen by ValidateLayout, before each
    // run.
    ReportSystem1.setOrientation(Orientation::Landscape);
    ReportSystem1.setTitle(QStringLiteral("Up to 4 per Page Printout"));
    ReportSystem1.setUnits(qv::report::Units::Centimetres);
    ReportSystem1.setParentWidget(this);
    ReportSystem1.onBeforePrint = [this](ReportSystem& r) { ReportSystem1BeforePrint(r); };
    ReportSystem1.onPrintPage = [this](ReportSystem& r) { return ReportSystem1PrintPage(r); };
    ReportSystem1.onPrintFooter = [this](ReportSystem& r) { ReportSystem1PrintFooter(r); };

    loader_ = std::make_unique<ReportImageLoader>(LoaderStyle::UpToFour, TempFilePrefix());
    measure_ = Measurement::fromSettings();
}

// Closing here as well covers a dialog destroyed without a close event.
TFourForm::~TFourForm() {
    closeTables();
}

// FormActivate runs only on the first show, so later shows do not reload the settings over the
// user's edits.
void TFourForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!activated_)
        FormActivate();
}

void TFourForm::closeEvent(QCloseEvent* e) {
    closeTables();
    QDialog::closeEvent(e);
}

void TFourForm::closeTables() {
    table1_.close();
    table2_.close();
    loader_->closePictureTable();
}

void TFourForm::FormActivate() {
    activated_ = true;
    ReportSystem1.setUnits(qv::report::Units::Centimetres);
    // The unfitted box is kept before drawDiagram first resizes NomPageSize, so every redraw fits
    // into the same box rather than into the last fitted one.
    savedBox_ = NomPageSize->geometry();
    LoadSettings();
    // Loading comes first, so the stored margins are checked against the current printer and
    // fonts.
    ValidateLayout();
}

// LoadSettings and SaveButtonClick share this list, so the boxes and their flags stay paired the
// same way in both.
QList<FlagBox> TFourForm::optionBoxes() const {
    return {{CaptionReqd, ValCaption}, {NumberReqd, ValNumber}, {UseSubstitutes, ValSubstitute}};
}

void TFourForm::LoadSettings() {
    LoadFlagBoxes(Sec4PerPgOptions, optionBoxes());
    T = ReadMargin(SecMargins4pp, MarginTop);
    B = ReadMargin(SecMargins4pp, MarginBottom);
    L = ReadMargin(SecMargins4pp, MarginLeft);
    R = ReadMargin(SecMargins4pp, MarginRight);
    albumFont = ReadReportFont(SecAlbumFont4pp);
    captionFont = ReadReportFont(SecCaptionFont4pp);
    TopMargTxt->setText(measure_.show(T));
    BotMargTxt->setText(measure_.show(B));
    LeftMargTxt->setText(measure_.show(L));
    RightMargTxt->setText(measure_.show(R));
}

// Writes the members T, B, L and R, which ValidateLayout sets from the edits, not the edit texts
// themselves.
void TFourForm::SaveButtonClick() {
    SaveFlagBoxes(Sec4PerPgOptions, optionBoxes());
    WriteMargin(SecMargins4pp, MarginTop, T);
    WriteMargin(SecMargins4pp, MarginLeft, L);
    WriteMargin(SecMargins4pp, MarginBottom, B);
    WriteMargin(SecMargins4pp, MarginRight, R);
    WriteReportFont(SecAlbumFont4pp, albumFont);
    WriteReportFont(SecCaptionFont4pp, captionFont);
}

void TFourForm::PrintSetupButtonClick() {
    qv::report::runPrinterSetup(this);
    ValidateLayout();
}

void TFourForm::AlbFontButtonClick() {
    ChooseReportFont(albumFont, 4, 24, false);
    ValidateLayout();
}

void TFourForm::CapNumFontButtonClick() {
    ChooseReportFont(captionFont, 4, 14, false);
    ValidateLayout();
}

// Re-reads the page, checks all four margins and rebuilds the diagram and cells; it always returns
// true. A nested call returns at once, since a message box or setText can end an edit and fire
// editingFinished again.
bool TFourForm::ValidateLayout() {
    if (validating_)
        return true;
    const QScopedValueRollback<bool> checking(validating_, true);
    auto& printer = qv::report::currentPrinter();
    finished = false;
    first_ = true;
    // The album and caption lines from the fonts.
    const double A = std::max(albumFont.pointSize / 72.0 * 2.54 + 0.2,
                              captionFont.pointSize / 72.0 * 5.08 + 0.2);
    // With a 12 pt album font and 10 pt captions, A above is max(0.42 + 0.2, 0.71 + 0.2) = 0.91
    // cm, the caption part counting two lines.
    ShowFontPreview(AlbumPreview, albumFont);
    ShowFontPreview(CapNumPreview, captionFont);
    // The page is used in landscape unless its landscape printable area is taller than wide;
    // the report's run takes that orientation, the printer keeps the user's.
    O = Orientation::Landscape;
    page = PageSet::readIn(printer, O);
    if (page.PW < page.PH) {
        O = Orientation::Portrait;
        page = PageSet::readIn(printer, O);
    }
    Printer->Setup(measure_, page.W, page.H);

    struct Edit {
        QLineEdit* edit;
        double* value;
        const char* word;
    };
    const Edit edits[] = {{TopMargTxt, &T, "top"},
                          {BotMargTxt, &B, "bottom"},
                          {LeftMargTxt, &L, "left"},
                          {RightMargTxt, &R, "right"}};
    // The order matters: the bottom rule reads the already checked T, and the right rule the
    // already checked L.
    for (int i = 0; i < 4; ++i) {
        const Edit& e = edits[i];
        // An unreadable entry keeps the previous value; the rule still checks it, and the text is
        // rewritten from it below.
        if (const auto v = measure_.margin(e.edit->text(), *e.value))
            *e.value = *v;
        else
            qv::ui::showInformation(QStringLiteral("Invalid number. Resetting ") +
                                    QLatin1String(e.word) + QStringLiteral(" margin."));
        switch (i) {
        case 0:
            T = FourTopRule(T, page, A);
            break;
        case 1:
            B = FourBottomRule(B, T, page, A);
            break;
        case 2:
            L = OneLeftRule(L, R, page);
            break;
        case 3:
            R = OneRightRule(R, L, page);
            break;
        }
        e.edit->setText(measure_.show(*e.value));
    }
    drawDiagram();
    // The cells come from the accepted margins and font sizes; PlaceImage uses them in a run.
    cells = FourCells::make(page.W, page.H, T, B, L, R, albumFont.pointSize, captionFont.pointSize);
    return true;
}

void TFourForm::drawDiagram() {
    const PageSet& s = page;
    // A page without size leaves the diagram as it stands.
    if (s.W <= 0 || s.H <= 0)
        return;
    const QRect box = savedBox_.isValid() ? savedBox_ : NomPageSize->geometry();
    const QRect pg = FitShape(box, s.W, s.H);
    NomPageSize->setGeometry(pg);
    // part maps a rectangle in page centimetres to pixels within pg.
    auto part = [&](double x, double y, double w, double h) {
        return DiagramPart(pg, s, x, y, w, h);
    };
    PrintArea->setGeometry(part(s.OX, s.OY, s.PW, s.PH));
    const QRect im = part(L, T, s.W - L - R, s.H - T - B);
    ImageArea->setGeometry(im);
    // Raising in this order stacks the image area over the printable area over the page, with the
    // album label on top.
    PrintArea->raise();
    ImageArea->raise();
    AlbumName->adjustSize();
    // The label sits at the image area's right edge, as the footer prints the album name
    // right-aligned at the right margin.
    AlbumName->move(im.right() + 1 - AlbumName->width(), pg.bottom() + 1 - AlbumName->height());
    AlbumName->raise();
}

// ---- the run ---------------------------------------------------------------------------------

void TFourForm::RunReport(bool toPrinter) {
    // Validating first makes O, the margins and the cells match the current printer for this run.
    ValidateLayout();
    ReportSystem1.setOrientation(O);
    ReportSystem1.setDestination(toPrinter ? qv::report::Destination::Printer
                                           : qv::report::Destination::Preview);
    try {
        table1_.open(albumTablePath_, QStringLiteral("AlbumIndex"));
        table2_.open(photoTablePath_, QStringLiteral("PositionIndex"));
    } catch (const std::exception&) {
        closeTables();
        qv::ui::showInformation(QStringLiteral("Cannot open image tables."));
        return;
    }
    // Tables without a printable image would give one blank sheet.
    rewind();
    if (!GroupImages()) {
        closeTables();
        qv::ui::showInformation(QStringLiteral("There are no images to print."));
        return;
    }
    // GroupImages moved both cursors and cleared first_, so they are wound back and BeforePrint
    // groups again from the start.
    rewind();
    ShowPanelOverDialog(Processing, 150);
    // Lets the processing panel paint before the run blocks the event loop.
    QCoreApplication::processEvents();
    loader_->useSubstitutes = UseSubstitutes->isChecked();
    loader_->highResolution = ResolHigh->isChecked();
    if (LoadImageGear()) {
        try {
            ExecuteReport(ReportSystem1);
        } catch (...) {
            UnloadImageGear();
            Processing->hide();
            closeTables();
            throw;
        }
        UnloadImageGear();
    } else {
        qv::ui::showInformation(QStringLiteral("Image library inaccessible"));
    }
    Processing->hide();
    closeTables();
    QCoreApplication::processEvents();
}

void TFourForm::rewind() {
    first_ = true;
    finished = false;
    table1_.first();
    if (table1_.hasRecord())
        positionOnAlbum();
}

void TFourForm::positionOnAlbum() {
    const QString id = table1_.value(AlbumIdField).toString();
    // The image cursor's range is the current album's id, so next() and isEmpty() see only that
    // album's images.
    table2_.setRange({id}, {id});
    table2_.first();
    ProcessAlbum->setText(table1_.value(AlbumField).toString());
}

bool TFourForm::NextAlbum() {
    // finished is set once the last album is passed, which makes PrintPage stop.
    if (!table1_.next() || !table1_.hasRecord()) {
        finished = true;
        return false;
    }
    first_ = true;
    positionOnAlbum();
    return true;
}

// Finds the next printable image, crossing albums as needed, then takes up to four printable
// images from there and lets GroupOrientations choose how many form the page and in which layout.
// Returns false when no printable image is left.
bool TFourForm::GroupImages() {
    if (!table1_.isOpen() || !table1_.hasRecord()) {
        finished = true;
        return false;
    }
    for (;;) {
        // An album without images is passed over.
        if (first_) {
            while (table2_.isEmpty())
                if (!NextAlbum())
                    return false;
        }
        bool have;
        // first_ marks a freshly positioned album whose current record is still unseen; otherwise
        // the cursor is on the previous group's last member and must step on.
        if (first_) {
            first_ = false;
            have = table2_.hasRecord();
        } else {
            have = table2_.next();
        }
        while (have && !printable(table2_))
            have = table2_.next();
        if (have)
            break;
        if (!NextAlbum())
            return false;
    }
    // The printable images from the start on, at most four: the rules never look further.
    groupAlbum = table2_.value(AlbumIdField).toString();
    QList<Member> found;
    QList<bool> flags;
    // After the fourth member the step still moves the cursor once more, which is why it is sent
    // back to the last member below.
    for (bool have = true; have && found.size() < 4; have = table2_.next()) {
        if (!printable(table2_))
            continue;
        Member m;
        m.position = table2_.value(PositionField).toInt();
        m.pictureNumber = table2_.value(PictureNumberField).toInt();
        // A record without size has height 0, not above width 0, and counts as landscape.
        m.portrait =
            table2_.value(ImageHeightField).toInt() > table2_.value(ImageWidthField).toInt();
        m.mark = table2_.bookmark();
        found.append(m);
        flags.append(m.portrait);
    }
    const FourGroup g = GroupOrientations(flags);
    // Images found beyond g.count stay after the bookmark and start the next group.
    members = found.mid(0, g.count);
    layout = g.layout;
    // The next group starts after the last member.
    table2_.gotoBookmark(members.last().mark);
    return true;
}

void TFourForm::ReportSystem1BeforePrint(ReportSystem& r) {
    r.setUnits(qv::report::Units::Centimetres);
    // toPrinter_ later chooses between full images through the loader and stored thumbnails.
    toPrinter_ = r.destination() == qv::report::Destination::Printer;
    // An empty pageAlbum_ tells the footer that no page has been printed yet.
    pageAlbum_.clear();
    if (!GroupImages())
        finished = true;
}

// i counts from 1. An invalid bookmark gives a message naming the album and position and leaves
// the cursor where it is.
bool TFourForm::findMember(int i) {
    const Member& m = members.at(i - 1);
    if (table2_.bookmarkValid(m.mark)) {
        table2_.gotoBookmark(m.mark);
        return true;
    }
    qv::ui::showInformation(QStringLiteral("Record not found. ") + groupAlbum +
                            QStringLiteral(" ") + QString::number(m.position));
    return false;
}

// Shows the current record's thumbnail on the processing panel as progress; an unreadable one
// clears it.
void TFourForm::showThumbnail() {
    try {
        ProcessThumb->setPixmap(
            QPixmap::fromImage(LoadThumbnail(table2_.value(ThumbnailField).toByteArray())));
    } catch (const qv::report::InvalidGraphic&) {
        ProcessThumb->clear();
    }
}

QRectF TFourForm::PlaceImage(int i, double r) const {
    return cells.place(layout, i, members.at(i - 1).portrait, r);
}

// Prints the current group, then groups the next; the result tells whether another page follows,
// and is false at once when finished is set.
bool TFourForm::ReportSystem1PrintPage(ReportSystem& r) {
    if (finished)
        return false;
    // Every member comes from the album table1_ is on, since the image cursor's range is that
    // album.
    pageAlbum_ = table1_.value(AlbumField).toString();
    for (int i = 1; i <= members.size(); ++i) {
        findMember(i);
        const double w0 = table2_.value(ImageWidthField).toInt();
        const double h0 = table2_.value(ImageHeightField).toInt();
        // The ratio is height over width, so a 3000 x 2000 image gives 0.667; a missing size
        // leaves 0, filled in below.
        double ratio = (w0 > 0 && h0 > 0) ? h0 / w0 : 0.0;
        HIGEAR image = 0;
        QImage thumb;
        bool loaded = false;
        showThumbnail();
        if (toPrinter_) {
            loaded = loader_->LoadReportImage(table1_, table2_, image);
            if (loaded && ratio <= 0) {
                // A record of a substitute only has no size: the loaded image has.
                AT_INT iw = 0, ih = 0, bpp = 0;
                gear::IG_image_dimensions_get(image, &iw, &ih, &bpp);
                if (iw > 0 && ih > 0)
                    ratio = double(ih) / iw;
            }
        } else {
            try {
                thumb = LoadThumbnail(table2_.value(ThumbnailField).toByteArray());
                loaded = true;
                if (ratio <= 0 && thumb.width() > 0)
                    ratio = double(thumb.height()) / thumb.width();
            } catch (const qv::report::InvalidGraphic&) {
                loaded = false;
            }
        }
        if (ratio <= 0)
            ratio = members.at(i - 1).portrait ? cells.SL / cells.SP : cells.SP / cells.SL;
        const QRectF rect = PlaceImage(i, ratio);
        if (loaded) {
            if (toPrinter_) {
                try {
                    PrintKitImageRect(r, image, rect.left(), rect.top(), rect.right(),
                                      rect.bottom());
                } catch (...) {
                    // The loaded image is deleted on both paths, also when printing throws.
                    gear::IG_image_delete(image);
                    throw;
                }
                gear::IG_image_delete(image);
            } else {
                r.stretchDraw(rect.left(), rect.top(), rect.right(), rect.bottom(), thumb);
            }
        } else {
            // A fixed plain font, so the caption font of the previous member does not carry into
            // the notice.
            r.setFont(QStringLiteral("Arial"), 10);
            r.setBold(false);
            r.setItalic(false);
            r.setUnderline(false);
            r.setStrikeOut(false);
            r.setFontColor(Qt::black);
            r.setFontRotation(0);
            const QString skipped = QStringLiteral("Image Skipped");
            r.printXY(rect.left() + (rect.width() - r.textWidth(skipped)) / 2,
                      rect.top() + rect.height() / 2, skipped);
        }
        PrintCaption(r, i, rect);
    }
    // The cursor goes back to the last member so that GroupImages steps on from there.
    if (!table2_.bookmarkValid(members.last().mark))
        qv::ui::showInformation(QStringLiteral("Could not return to position: ") +
                                QString::number(members.last().position));
    else
        table2_.gotoBookmark(members.last().mark);
    return GroupImages();
}

// Prints the current record's position and caption C below the image. With a number, the caption
// runs from after it to the right edge, right-justified; without one, it is centred across the
// image.
void TFourForm::PrintCaption(ReportSystem& r, int, const QRectF& rect) {
    ApplyReportFont(r, captionFont);
    const double C = cells.C;
    double wn = 0;
    if (NumberReqd->isChecked()) {
        // The two trailing spaces count in wn, so the caption starts after a gap.
        const QString number = table2_.value(PositionField).toString() + QStringLiteral("  ");
        wn = r.textWidth(number);
        r.printXY(rect.left(), rect.bottom() + C, number);
    }
    const QString caption = table2_.value(CaptionField).toString();
    if (CaptionReqd->isChecked() && !caption.isEmpty()) {
        qv::report::MemoBuffer memo(caption);
        memo.printEnd = rect.right();
        if (NumberReqd->isChecked()) {
            memo.printStart = rect.left() + wn;
            memo.justify = qv::report::Justify::Right;
        } else {
            memo.printStart = rect.left();
            memo.justify = qv::report::Justify::Centre;
        }
        r.gotoXY(rect.left(), rect.bottom() + C);
        r.printMemo(memo, 2);
    }
}

// Prints the album name right-aligned at the right margin, 0.2 below the image area, and the
// product line at the left margin.
void TFourForm::ReportSystem1PrintFooter(ReportSystem& r) {
    if (pageAlbum_.isEmpty())
        return; // nothing was printed on the page
    // currentY is read before the fonts change; the product line is lifted kProductLineLift above
    // it.
    const double y = r.currentY();
    ApplyReportFont(r, albumFont);
    r.printXY(page.W - R - r.textWidth(pageAlbum_), page.H - B + 0.2, pageAlbum_);
    r.setFont(QStringLiteral("Times New Roman"), 8);
    r.setBold(true);
    r.setItalic(true);
    r.setUnderline(false);
    r.setStrikeOut(false);
    r.setFontColor(Qt::black);
    r.printXY(L, y - kProductLineLift, ProductLine());
}
