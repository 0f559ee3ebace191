/*
 * Builds the CD case insert dialog and prints the inserts through the report system. On the first
 * show it loads the saved options, finds the album's ID and fills the media list from the album's
 * image records. The image table then stays open, ranged to the album, for counting and printing.
 * Changing the medium, the side count or any option recounts the images and recomputes the
 * CdLayout shown in the counts panel. A print run walks the image table once through
 * nextThumbnail, filling the outer front, inner front and back grids in that order.
 */
#include "reports/cdform.h"

#include "core/doregist.h"
#include "core/fieldnames.h"
#include "platform/ui/messagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using qv::report::Orientation;
using qv::report::ReportSystem;

namespace {

// The counts panel answers a click.
class ClickFrame : public QFrame {
public:
    using QFrame::QFrame;
    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        QFrame::mousePressEvent(e);
        if (clicked)
            clicked();
    }
};

// Radio captions in item order: item 0 is Auto, and items 1 to 9 map to fixed sides through
// CdLayout::fixedSide(item - 1), so item 1 "49" gives 7 per side.
const char* const kNumberItems[] = {"Auto", "49", "9", "64", "16", "81", "25", "100", "36", "121"};

// Reads a field by its Latin-1 name as text; used for the labels, descriptions and IDs below.
QString text(const qv::db::Cursor& c, const char* field) {
    return c.value(QString::fromLatin1(field)).toString();
}

// Shows an error box with only an OK button.
void failure(const QString& message) {
    qv::ui::messageBox(qv::ui::MsgKind::Error, message, qv::ui::OkOnly, true);
}

} // namespace

// Builds and wires all controls; the tables are not touched until the first show, where
// FormActivate runs.
TCDForm::TCDForm(QString albumTitle, QWidget* parent)
    : QDialog(parent), albumTitle_(std::move(albumTitle)) {
    setWindowTitle(QStringLiteral("CD Case Inserts"));
    auto* layoutBox = new QGridLayout(this);
    AlbumPanel = new QLabel(this);
    AlbumPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layoutBox->addWidget(AlbumPanel, 0, 0, 1, 2);
    MediaComboBox = new QComboBox(this);
    MediaComboBox->setToolTip(QStringLiteral("Use dropdown to select the relevant CD Media"));
    layoutBox->addWidget(MediaComboBox, 1, 0, 1, 2);

    auto* numbers = new QGroupBox(QStringLiteral("Ma&ximum Thumbnails per Side"), this);
    auto* numbersL = new QGridLayout(numbers);
    for (int i = 0; i < 10; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(kNumberItems[i]), numbers);
        // The items fill the five columns top to bottom: "Auto" and 9 to 36 across the top.
        numbersL->addWidget(b, i % 2, i / 2);
        NumberGroup.append(b);
        // Any side choice recomputes the layout at once, so the counts panel follows the
        // selection.
        connect(b, &QRadioButton::clicked, this, [this] { DoSetup(); });
    }
    // Auto is the default until LoadSettings picks the saved item.
    NumberGroup.first()->setChecked(true);
    layoutBox->addWidget(numbers, 2, 0, 1, 2);

    // Creates one titled column of check boxes, stores each box through its pointer so the members
    // are set, and makes each click rerun DoSetup.
    auto box = [this](const QString& title,
                      std::initializer_list<std::pair<QCheckBox**, const char*>> items) {
        auto* g = new QGroupBox(title, this);
        auto* l = new QVBoxLayout(g);
        for (auto [ptr, caption] : items) {
            *ptr = new QCheckBox(QString::fromLatin1(caption), g);
            l->addWidget(*ptr);
            connect(*ptr, &QCheckBox::clicked, this, [this] { DoSetup(); });
        }
        return g;
    };
    layoutBox->addWidget(
        box(QStringLiteral("Pr&int"),
            {{&FrontInsert, "Front"}, {&BackInsert, "Back"}, {&ImageNumbers, "Image Numbers"}}),
        3, 0);
    layoutBox->addWidget(
        box(QStringLiteral("&Front Insert"), {{&PrintAlbumName, "Album Name"},
                                              {&PrintMediaLabel, "Media Label"},
                                              {&OuterThumbnails, "Outer Thumbnails"},
                                              {&InnerThumbnails, "Inner Thumbnails"}}),
        3, 1);
    layoutBox->addWidget(
        box(QStringLiteral("&Back Insert"), {{&PrintBackThumbnails, "Back Thumbnails"}}), 4, 0);

    // A click anywhere on the counts panel explains how the figures come about.
    auto* panel = new ClickFrame(this);
    panel->clicked = [this] { Panel2Click(); };
    Panel2 = panel;
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setToolTip(QStringLiteral("Click for more information"));
    auto* countsL = new QVBoxLayout(Panel2);
    for (QLabel** l : {&NumImages, &NumSide, &NumTotal, &NumOuter, &NumInner, &NumBack}) {
        *l = new QLabel(Panel2);
        countsL->addWidget(*l);
    }
    layoutBox->addWidget(Panel2, 4, 1);

    Printer = new PrinterGroup(QStringLiteral("Printer and Page Siz&e"), &ReportSystem1, this);
    layoutBox->addWidget(Printer, 0, 2, 5, 1);

    auto* buttons = new QHBoxLayout;
    PrintButton = new QPushButton(QStringLiteral("&Print"), this);
    PrintPreviewButton = new QPushButton(QStringLiteral("Pre&view/Print"), this);
    LoadButton = new QPushButton(QStringLiteral("&Load Settings"), this);
    SaveButton = new QPushButton(QStringLiteral("Sav&e Settings"), this);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    for (QPushButton* b : {PrintButton, PrintPreviewButton, LoadButton, SaveButton, CloseButton})
        buttons->addWidget(b);
    layoutBox->addLayout(buttons, 5, 0, 1, 3);
    PrintPanel = new QLabel(QStringLiteral("Printing..."), this);
    // Lies over the dialog's controls while a run lasts.
    PrintPanel->hide();

    connect(MediaComboBox, &QComboBox::activated, this, [this] { MediaComboBoxChange(); });
    // After the printer set-up the sizes and offsets are read again, so the width and height
    // checks in DoPrint use the new paper.
    connect(Printer->SetupButton, &QPushButton::clicked, this, [this] {
        qv::report::runPrinterSetup(this);
        SetupInsertPage();
    });
    Printer->rerunAfterCollate([this] { DoSetup(); });
    connect(LoadButton, &QPushButton::clicked, this, [this] { LoadSettings(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(PrintButton, &QPushButton::clicked, this, [this] { DoPrint(true); });
    connect(PrintPreviewButton, &QPushButton::clicked, this, [this] { DoPrint(false); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });

    // The inserts are always landscape and in centimetres; all geometry below is in cm.
    ReportSystem1.setOrientation(Orientation::Landscape);
    ReportSystem1.setTitle(QStringLiteral("CD Case Inserts"));
    ReportSystem1.setUnits(qv::report::Units::Centimetres);
    ReportSystem1.setParentWidget(this);
    ReportSystem1.onPrint = [this](ReportSystem& r) { ReportSystem1Print(r); };
    measure_ = Measurement::fromSettings();
    dialogOk = true;
}

TCDForm::~TCDForm() {
    closeTables();
}

void TCDForm::closeTables() {
    albTable_.close();
    genTable_.close();
    infoTable_.close();
}

// FormActivate runs only on the first show; if it failed, the reject is queued so the dialog
// closes after this show event has been handled rather than from inside it.
void TCDForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!activated_)
        FormActivate();
    if (!dialogOk)
        QMetaObject::invokeMethod(
            this, [this] { reject(); }, Qt::QueuedConnection);
}

void TCDForm::FormActivate() {
    activated_ = true;
    AlbumPanel->setText(albumTitle_);
    // Settings load before DoSetup so the first layout uses the saved side item and options; the
    // image count is still 0 here, so Auto gives 3 per side until ListMedia counts.
    LoadSettings();
    DoSetup();
    // Any failure in ListMedia closes all three tables, whichever were opened.
    if (!ListMedia()) {
        dialogOk = false;
        closeTables();
    }
}

// Turns the album title into its ID through the album table, then walks the album's image records
// and adds one combo item per volume label found in the media label table. VolumeList gets the
// same labels in the same order, so a combo index also indexes VolumeList. On success only the
// image table stays open, on the album's first record.
bool TCDForm::ListMedia() {
    try {
        albTable_.open(QStringLiteral(":QUORVELLA:LKALBUM.DB"), QStringLiteral("AlbumIndex"));
    } catch (const std::exception&) {
        failure(QStringLiteral("Cannot open album table."));
        return false;
    }
    if (!albTable_.findKey({albumTitle_})) {
        failure(QStringLiteral("Cannot locate album."));
        return false;
    }
    albumId_ = text(albTable_, "Album ID");
    try {
        genTable_.open(QStringLiteral(":QUORVELLA:VOLLABEL.DB"));
    } catch (const std::exception&) {
        failure(QStringLiteral("Cannot open media label table."));
        return false;
    }
    // The album table is only needed for the ID.
    albTable_.close();
    try {
        infoTable_.open(QStringLiteral(":QUORVELLA:FOTOINFO.DB"));
    } catch (const std::exception&) {
        failure(QStringLiteral("Cannot open thumbnail table."));
        return false;
    }
    // Limits the image table to records whose key equals the album ID.
    infoTable_.setRange({albumId_}, {albumId_});
    infoTable_.first();
    if (!infoTable_.hasRecord()) {
        qv::ui::showInformation(QStringLiteral("There are no images in the ") + albumTitle_ +
                                QStringLiteral(" album."));
        return false;
    }
    // A medium that comes again after another one is listed again.
    QString last;
    // The first pass uses the current record, then next() until it reports no more.
    for (bool have = true; have; have = infoTable_.next()) {
        const QString label = text(infoTable_, "Reference Volume Label");
        if (label.isEmpty() || label == last)
            continue;
        last = label;
        // A label missing from the media label table adds no item, so its images can never be
        // selected.
        if (genTable_.findKey({label})) {
            MediaComboBox->addItem(text(genTable_, "Media Description"));
            VolumeList.append(label);
        }
    }
    if (MediaComboBox->count() == 0) {
        qv::ui::showInformation(QStringLiteral(
            "There are no images recorded as being stored on removable media in this album."));
        return false;
    }
    // The image table is rewound so counting and printing start at the album's first image.
    genTable_.close();
    infoTable_.first();
    MediaComboBox->setCurrentIndex(0);
    ImageCount();
    SetupInsertPage();
    DoSetup();
    return true;
}

// Pairs each insert check box with its settings value name; LoadSettings and SaveButtonClick use
// the same list, so both stay in step.
QList<FlagBox> TCDForm::insertBoxes() const {
    return {{FrontInsert, ValFrontInsert},         {BackInsert, ValBackInsert},
            {ImageNumbers, ValImageNumbers},       {PrintAlbumName, ValCdAlbumName},
            {PrintMediaLabel, ValMediaLabel},      {OuterThumbnails, ValOuterThumbnails},
            {InnerThumbnails, ValInnerThumbnails}, {PrintBackThumbnails, ValBackThumbnails}};
}

void TCDForm::LoadSettings() {
    LoadFlagBoxes(SecCDInserts, insertBoxes());
    // A stored item outside 0 to 9 falls back to Auto; for example, 12 selects item 0.
    const int item = ReadRegInt(SecCDInserts, ValNumberPerSide);
    NumberGroup.value(item >= 0 && item < NumberGroup.size() ? item : 0)->setChecked(true);
}

void TCDForm::SaveButtonClick() {
    SaveFlagBoxes(SecCDInserts, insertBoxes());
    // Stores the radio index, not the side size, so it matches the order of kNumberItems.
    WriteRegInt(SecCDInserts, ValNumberPerSide, numberItem());
}

// Returns 0, the Auto item, when no radio is checked.
int TCDForm::numberItem() const {
    for (int i = 0; i < NumberGroup.size(); ++i)
        if (NumberGroup.at(i)->isChecked())
            return i;
    return 0;
}

// Auto's side depends on the count, so the layout is recomputed after recounting.
void TCDForm::MediaComboBoxChange() {
    ImageCount();
    DoSetup();
}

// Counts the selected medium's records whose no-image flag is clear; nextThumbnail applies the
// same test, so the count matches what can print apart from unreadable thumbnails.
void TCDForm::ImageCount() {
    // An index with no entry gives an empty volume, which no record matches because empty labels
    // are excluded.
    volume = VolumeList.value(MediaComboBox->currentIndex());
    imageCount = 0;
    if (!infoTable_.isOpen())
        return;
    infoTable_.first();
    for (bool have = infoTable_.hasRecord(); have; have = infoTable_.next()) {
        const QString label = text(infoTable_, "Reference Volume Label");
        if (!label.isEmpty() && label == volume && !infoTable_.value(NoImageField).toBool())
            ++imageCount;
    }
    // Rewound so a later print starts at the first record.
    infoTable_.first();
    NumImages->setText(QStringLiteral("Number of Images: ") + QString::number(imageCount));
}

void TCDForm::SetupInsertPage() {
    auto& printer = qv::report::currentPrinter();
    // The inserts are measured and printed in landscape; the printer keeps the user's
    // orientation for the other reports.
    const PageSet s = PageSet::readIn(printer, Orientation::Landscape);
    // PW and PH are what DoPrint tests against the inserts' 24.2 and 12 cm; OX and OY, plus 1 cm,
    // become the inserts' origin.
    PW = s.PW;
    PH = s.PH;
    OX = s.OX;
    OY = s.OY;
    Printer->Setup(measure_, s.W, s.H);
    ReportSystem1.setOrientation(Orientation::Landscape);
    ReportSystem1.setUnits(qv::report::Units::Centimetres);
}

CdOptions TCDForm::options() const {
    CdOptions o;
    o.outer = OuterThumbnails->isChecked();
    o.inner = InnerThumbnails->isChecked();
    o.back = PrintBackThumbnails->isChecked();
    o.albumName = PrintAlbumName->isChecked();
    o.mediaLabel = PrintMediaLabel->isChecked();
    return o;
}

// Chooses the side: Auto takes the smallest side from 3 to 11 that holds imageCount, and a fixed
// item takes its own size. For example, with every option on and 100 images, 6 per side gives 5×6
// + 36 + 36 = 102 cells, the first to reach 100. The labels show each enabled block's cells; the
// result is always true.
bool TCDForm::DoSetup() {
    const CdOptions o = options();
    const int item = numberItem();
    const int n = item == 0 ? CdLayout::autoSide(imageCount, o) : CdLayout::fixedSide(item - 1);
    layout = CdLayout::make(n, o);
    const int outer = layout.outerCells(), inner = layout.innerCells(o), back = layout.backCells(o);
    NumImages->setText(QStringLiteral("Number of Images: ") + QString::number(imageCount));
    // Per side is the grid's full n×n, not the outer block's rows.
    NumSide->setText(QStringLiteral("Thumbnails per Side: ") + QString::number(n * n));
    NumTotal->setText(QStringLiteral("Maximum Thumbnails: ") +
                      QString::number(outer + inner + back));
    NumOuter->setText(QStringLiteral("Outer Front Thumbnails: ") + QString::number(outer));
    NumInner->setText(QStringLiteral("Inner Front Thumbnails: ") + QString::number(inner));
    NumBack->setText(QStringLiteral("Back Thumbnails: ") + QString::number(back));
    return true;
}

void TCDForm::Panel2Click() {
    qv::ui::showInformation(QStringLiteral(
        "The number of images has been determined by the Media Label selected (each Album may "
        "contain images stored on multiple media). \r\n\r\nThe number of thumbnails per side is "
        "either the number specified in \"Maximum Thumbnails per Side\" or, if \"Auto\" is "
        "selected, the smallest number of thumbnails per side that will accommodate the number "
        "of images on the media. The \"Auto\" setting is affected by the settings for printing "
        "the Album Name and/or Media Label and for printing the three possible thumbnail "
        "blocks.\r\n\r\nThe outer front, inner front and back thumbnail figures are set to zero "
        "if the respective options to print these thumbnail blocks are set to zero."));
}

// The layout is recomputed first so a print follows the current options even without a prior
// change.
void TCDForm::DoPrint(bool toPrinter) {
    DoSetup();
    ReportSystem1.setDestination(toPrinter ? qv::report::Destination::Printer
                                           : qv::report::Destination::Preview);
    if (!FrontInsert->isChecked() && !BackInsert->isChecked()) {
        qv::ui::showInformation(QStringLiteral("Please indicate which insert(s) to print."));
        return;
    }
    // The front insert is 24.2 cm wide and drawn from OX + 1; for example, OX 0.5 needs a PW of at
    // least 1.5 × 1.5 + 24.2 = 26.45.
    if (1.5 * (OX + 1) + 24.2 > PW) {
        qv::ui::showInformation(
            QStringLiteral("Page size (in landscape) not wide enough to print inserts."));
        return;
    }
    if (1.5 * (OY + 1) + 12 > PH) {
        qv::ui::showInformation(
            QStringLiteral("Page size (in landscape) not high enough to print inserts."));
        return;
    }
    if (!infoTable_.isOpen())
        return;
    ShowPanelOverDialog(PrintPanel);
    // Each run rewinds the cursor and resets nextThumbnail's state so the grids start from the
    // first image again.
    infoTable_.first();
    cursorStarted_ = false;
    cursorDone_ = false;
    ExecuteReport(ReportSystem1);
    PrintPanel->hide();
}

// Steps the cursor once per call: the first call takes the current record, and later calls move
// on. Records of other media, flagged as having no image or holding an unreadable thumbnail, are
// skipped. Once the records run out cursorDone_ stays set, so every later call returns false
// without moving.
bool TCDForm::nextThumbnail(QImage& thumb) {
    while (!cursorDone_) {
        bool have;
        if (!cursorStarted_) {
            cursorStarted_ = true;
            have = infoTable_.hasRecord();
        } else {
            have = infoTable_.next();
        }
        if (!have) {
            cursorDone_ = true;
            break;
        }
        const QString label = text(infoTable_, "Reference Volume Label");
        if (label.isEmpty() || label != volume || infoTable_.value(NoImageField).toBool())
            continue;
        try {
            thumb = LoadThumbnail(infoTable_.value(ThumbnailField).toByteArray());
            return true;
        } catch (const qv::report::InvalidGraphic&) {
            // passed over
        }
    }
    return false;
}

// Takes one record per cell, row by row, even when drawn is false, so an undrawn block still uses
// up its images and the next block continues after them. Every cell of a drawn grid gets its
// frame, filled or empty.
void TCDForm::grid(ReportSystem& r, int rows, double x0, double y0, double s, bool drawn) {
    const int n = layout.n;
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < n; ++col) {
            const double x = x0 + col * s, y = y0 + row * s;
            QImage thumb;
            const bool filled = nextThumbnail(thumb);
            if (!drawn)
                continue;
            if (filled) {
                QRectF box;
                // The thumbnail's longer side fills 90% of the cell and the shorter side is
                // centred; for example, a 100×150 thumbnail in a 1.95 cm cell is 1.17 cm wide and
                // starts 0.39 cm in.
                if (thumb.width() < thumb.height()) {
                    const double w = 0.9 * s * thumb.width() / thumb.height();
                    box = QRectF(x + (s - w) / 2, y + 0.05 * s, w, 0.9 * s);
                } else {
                    const double h = 0.9 * s * thumb.height() / qMax(1, thumb.width());
                    box = QRectF(x + 0.05 * s, y + (s - h) / 2, 0.9 * s, h);
                }
                r.stretchDraw(box.left(), box.top(), box.right(), box.bottom(), thumb);
                if (ImageNumbers->isChecked()) {
                    r.setFont(QStringLiteral("Arial"), 6);
                    r.setBold(false);
                    // The position goes in the cell's bottom-left corner, 0.07 cm from both edges.
                    r.printXY(x + 0.07, y + s - 0.07, text(infoTable_, "Position"));
                }
            }
            r.setBrush(Qt::white, Qt::NoBrush);
            r.rectangle(x, y, x + s, y + s);
        }
}

// Draws the front insert as two 12.1 cm halves, with the outer grid on the right, then the back
// insert, both from ox, oy. Blocks whose option is on but whose insert is off still pass through
// grid, so the back grid gets the right images.
void TCDForm::ReportSystem1Print(ReportSystem& r) {
    const double ox = OX + 1, oy = OY + 1;
    const double t = CdLayout::t;
    const bool front = FrontInsert->isChecked();
    const QString media = MediaComboBox->currentText();
    r.setFontRotation(0);
    if (front) {
        r.setFont(QStringLiteral("Arial"), 12);
        r.setBold(true);
        if (PrintAlbumName->isChecked())
            r.printXY(ox + 18.15 - r.textWidth(albumTitle_) / 2, oy + layout.ya, albumTitle_);
        if (PrintMediaLabel->isChecked())
            r.printXY(ox + 18.15 - r.textWidth(media) / 2, oy + layout.ym, media);
    }
    if (OuterThumbnails->isChecked())
        grid(r, layout.ro, ox + 12.1 + layout.hx, oy + layout.uy, layout.fc, front);
    if (InnerThumbnails->isChecked())
        grid(r, layout.n, ox + layout.hx, oy + layout.fy, layout.fc, front);
    if (front) {
        // Outline of 24.2 × 12 cm and the fold at 12.1 cm.
        r.drawLine(ox, oy, ox + 24.2, oy);
        r.drawLine(ox + 24.2, oy, ox + 24.2, oy + 12);
        r.drawLine(ox + 24.2, oy + 12, ox, oy + 12);
        r.drawLine(ox, oy + 12, ox, oy);
        r.drawLine(ox + 12.1, oy, ox + 12.1, oy + 12);
    }
    // The page breaks only when both inserts print, so a back-only run puts the back insert on the
    // first page.
    if (front && BackInsert->isChecked())
        r.newPage();
    if (!BackInsert->isChecked())
        return;
    r.setFont(QStringLiteral("Arial"), 12);
    r.setBold(true);
    const double w = r.textWidth(media);
    // The label runs along each 0.6 cm spine, centred on the 11.75 cm height: turned 90° it starts
    // w/2 below the midpoint 5.875, turned 270° w/2 above it, with the text height t centred in
    // the spine's width.
    r.setFontRotation(90);
    r.printXY(ox + 0.6 - (0.6 - t) / 2 - 0.07, oy + 5.875 + w / 2, media);
    r.setFontRotation(270);
    r.printXY(ox + 15 - 0.6 + 0.07 + (0.6 - t) / 2, oy + 5.875 - w / 2, media);
    r.setFontRotation(0);
    if (PrintBackThumbnails->isChecked())
        grid(r, layout.n, ox + layout.bx, oy + layout.by, layout.bc, true);
    // Outline of 15 × 11.75 cm and the two spine folds at 0.6 and 14.4 cm.
    r.drawLine(ox, oy, ox + 15, oy);
    r.drawLine(ox + 15, oy, ox + 15, oy + 11.75);
    r.drawLine(ox + 15, oy + 11.75, ox, oy + 11.75);
    r.drawLine(ox, oy + 11.75, ox, oy);
    r.drawLine(ox + 0.6, oy, ox + 0.6, oy + 11.75);
    r.drawLine(ox + 14.4, oy, ox + 14.4, oy + 11.75);
}
