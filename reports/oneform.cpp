/*
 * Prints images one per page, turning each page to the image's own orientation. The album name
 * goes above the image, the number and caption below, and a product line at the foot when it fits.
 * The dialog keeps separate portrait and landscape margins, checks them against the printer's
 * metrics in ValidateMargins and draws each set on its diagram. PrintButtonClick walks the album
 * and photo tables through NextImage and loads each image. It then runs the report once per image;
 * ReportSystem1NewPage prints the footer, and ReportSystem1Print places the image and its texts.
 * The ready flag keeps margin checks from starting while settings load or while a check is
 * running.
 */
#include "reports/oneform.h"

#include "core/fieldnames.h"
#include "core/modgear.h"
#include "platform/db/dberror.h"
#include "platform/ui/messagebox.h"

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
#include <QTimer>
#include <QVBoxLayout>

using qv::report::Orientation;
using qv::report::ReportSystem;

namespace {

// The footer line is printed this far above the foot of the printable area. OneFooterFits tests
// the image areas against the same line.
constexpr double kFooterLift = 0.21166666666666667;

// Gives a line height in centimetres. Example: 12 points with extra 0.25 gives 12 / 72 * 2.54 +
// 0.25 = 0.673.
double lineOf(double points, double extra) {
    return points / 72.0 * 2.54 + extra;
}

} // namespace

// The top margin may not reach into the non-printing strip, nor into the album line when the album
// name is printed. A top at or below the printable foot leaves no room, and that foot is raised by
// the caption line when a number or caption is printed. Such a top is reset to the minimum rather
// than clamped. Example: OY 0.42 with an album line of 0.67 makes the minimum 1.09, so a top of
// 0.5 becomes 1.09.
double OneTopRule(double top, const PageSet& s, double a, double c, const OneInclusion& inc) {
    const double m = RaiseToHundredth(s.OY + (inc.albumName ? a : 0.0));
    if (top < m)
        top = m;
    const double limit = inc.capNum() ? s.OY + s.PH - c : s.OY + s.PH;
    if (top >= limit)
        top = m;
    return top;
}

// The minimum is the non-printing strip below the printable area, plus the caption line when a
// number or caption is printed. A bottom that leaves no height under the top ruled just before is
// reset to that minimum.
double OneBottomRule(double bottom, double top, const PageSet& s, double c,
                     const OneInclusion& inc) {
    const double m = RaiseToHundredth(s.H - s.PH - s.OY + (inc.capNum() ? c : 0.0));
    if (bottom < m)
        bottom = m;
    if (s.H - bottom <= top)
        bottom = m;
    return bottom;
}

// A left margin inside the non-printing strip is raised to its edge. One that meets the right
// margin is reset to that minimum.
double OneLeftRule(double left, double right, const PageSet& s) {
    const double m = RaiseToHundredth(s.OX);
    if (left < m)
        left = m;
    if (s.W - right <= left)
        left = m;
    return left;
}

// Mirrors OneLeftRule for the strip between the printable area's right edge and the page's.
double OneRightRule(double right, double left, const PageSet& s) {
    const double m = RaiseToHundredth(s.W - s.PW - s.OX);
    if (right < m)
        right = m;
    if (s.W - right <= left)
        right = m;
    return right;
}

// aspect is width over height. The image first takes the full area width; if that makes it too
// tall, it takes the full height instead, and it is centred both ways. Example: a 16 by 24.7 area
// with aspect 1.5 gives 16 by 10.67, placed 7.02 below the top margin.
QRectF OneImageRectangle(const PageSet& s, const OneMarginSet& m, double aspect) {
    const double areaW = s.W - m.left - m.right;
    const double areaH = s.H - m.top - m.bottom;
    double w = areaW;
    double h = w / aspect;
    if (areaH < h) {
        h = areaH;
        w = aspect * h;
    }
    const double x1 = m.left + (areaW - w) / 2;
    const double y1 = m.top + (areaH - h) / 2;
    return QRectF(QPointF(x1, y1), QPointF(x1 + w, y1 + h));
}

// floor is the lowest point the captions may reach, and depth is their height below the image. The
// first fit stands if the image already ends high enough, or if lowest is at or above the top
// margin so shrinking cannot help. Otherwise the bottom margin is moved up to lowest and the image
// refitted smaller. m is a copy, so the caller's margins stay as they were.
QRectF OneImageAboveCaption(const PageSet& s, OneMarginSet m, double aspect, double depth,
                            double floor) {
    const QRectF r = OneImageRectangle(s, m, aspect);
    const double lowest = floor - depth; // the lowest the image's bottom edge may go
    if (r.bottom() <= lowest || lowest <= m.top)
        return r;
    m.bottom = s.H - lowest;
    return OneImageRectangle(s, m, aspect);
}

// The footer counts as fitting only when both orientations pass. Its width must fit inside each
// image area, and each image area's foot must lie above the footer line. The same test runs on
// every page, so either all pages of a run get the footer or none do.
bool OneFooterFits(const PageSet& p, const OneMarginSet& mp, const PageSet& l,
                   const OneMarginSet& ml, double textWidth) {
    return textWidth <= p.W - mp.left - mp.right && textWidth <= l.W - ml.left - ml.right &&
           p.H - mp.bottom <= p.OY + p.PH - kFooterLift &&
           l.H - ml.bottom <= l.OY + l.PH - kFooterLift;
}

// ---------------------------------------------------------------------------------------------

TOneForm::TOneForm(QString albumTablePath, QString photoTablePath, bool singleImage,
                   QString albumId, int imagePosition, QWidget* parent)
    : QDialog(parent), albumTablePath_(std::move(albumTablePath)),
      photoTablePath_(std::move(photoTablePath)), albumId_(std::move(albumId)),
      singleImage_(singleImage), imagePosition_(imagePosition) {
    setWindowTitle(QStringLiteral("One Image per Page"));
    auto* layout = new QGridLayout(this);

    Printer = new PrinterGroup(QStringLiteral("Printer and Page Size"), &ReportSystem1, this);
    layout->addWidget(Printer, 0, 0);

    auto* inc = new QGroupBox(QStringLiteral("Inclusion Options"), this);
    auto* incL = new QVBoxLayout(inc);
    CaptionReqd = new QCheckBox(QStringLiteral("Caption"), inc);
    NumberReqd = new QCheckBox(QStringLiteral("Image Number"), inc);
    AlbumName = new QCheckBox(QStringLiteral("Album Name"), inc);
    UseSubstitutes = new QCheckBox(QStringLiteral("Use Substitutes"), inc);
    UseSubstitutes->setToolTip(
        QStringLiteral("Use potentially lower resolution substitute images where available"));
    for (QCheckBox* b : {CaptionReqd, NumberReqd, AlbumName, UseSubstitutes})
        incL->addWidget(b);
    layout->addWidget(inc, 1, 0);

    // The previews show the fonts at their size (up to 24 points) across the dialog's width.
    layout->addWidget(FontPreviewGroup(QStringLiteral("Font Preview"), this, AlbumPreview,
                                       AlbFontButton, CapNumPreview, CapNumFontButton),
                      3, 0, 1, 3);

    // Builds one page diagram: a fixed panel whose grey page frame gives the first box the shapes
    // are fitted into, plus the printable, image and label shapes that drawDiagram places.
    auto makeDiagram = [this](QWidget*& panel, QFrame*& page, QFrame*& printable, QFrame*& image,
                              QLabel*& albumLabel, QLabel*& capLabel) {
        panel = new QWidget(this);
        panel->setFixedSize(220, 220);
        page = DiagramShape(panel, QStringLiteral("grey"));
        page->setGeometry(10, 10, 200, 200);
        printable = DiagramShape(panel, QStringLiteral("aqua"));
        image = DiagramShape(panel, QStringLiteral("blue"), Qt::BDiagPattern);
        image->setToolTip(QStringLiteral("Actual image area depends on image aspect ratio"));
        albumLabel = new QLabel(QStringLiteral("Album Name"), panel);
        capLabel = new QLabel(QStringLiteral("Number and/or Caption"), panel);
    };
    makeDiagram(Panel1, NoPrintPort, PortPage, PortImage, AlbumNamePort, CapNumPort);
    makeDiagram(Panel2, NoPrintLand, LandPage, LandImage, AlbumNameLand, CapNumLand);
    // The four edits sit around the diagram in a grid, as the margins sit around the page: top
    // above, bottom below, left and right beside it.
    auto margins = [this](QWidget* panel, QLineEdit*& t, QLineEdit*& b, QLineEdit*& l,
                          QLineEdit*& r) {
        auto* box = new QWidget(this);
        auto* g = new QGridLayout(box);
        t = new CheckedEdit(box);
        b = new CheckedEdit(box);
        l = new CheckedEdit(box);
        r = new CheckedEdit(box);
        // The side boxes stand beside the page: wide enough for a value such as 12.50.
        for (QLineEdit* side : {l, r})
            side->setMinimumWidth(side->fontMetrics().horizontalAdvance(QStringLiteral("88.88")) +
                                  16);
        g->addWidget(t, 0, 1);
        g->addWidget(l, 1, 0);
        g->addWidget(panel, 1, 1);
        g->addWidget(r, 1, 2);
        g->addWidget(b, 2, 1);
        return box;
    };
    layout->addWidget(margins(Panel1, TopMargPort, BotMargPort, LeftmargPort, RightMargPort), 0, 1,
                      2, 1);
    layout->addWidget(margins(Panel2, TopMargLand, BotMargLand, Leftmargland, RightMargland), 0, 2,
                      2, 1);
    Legend = new QLabel(QStringLiteral("Non-printing Area    Printable Area    Image Area"), this);
    layout->addWidget(Legend, 2, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    PrintButton = new QPushButton(QStringLiteral("&Print"), this);
    Defaults = new QPushButton(QStringLiteral("&Load Settings"), this);
    Button1 = new QPushButton(QStringLiteral("S&ave Settings"), this);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    for (QPushButton* b : {PrintButton, Defaults, Button1, CloseButton})
        buttons->addWidget(b);
    layout->addLayout(buttons, 4, 0, 1, 3);

    // The progress panel lies over the dialog's controls while a run lasts.
    Progress = new QWidget(this);
    auto* progL = new QHBoxLayout(Progress);
    ProcessInfo = new QLabel(Progress);
    ProcessThumb = new QLabel(Progress);
    ProcessAlbum = new QLabel(Progress);
    progL->addWidget(ProcessInfo);
    progL->addWidget(ProcessThumb);
    progL->addWidget(ProcessAlbum);
    Progress->hide();

    // A margin left by a click on a button is checked once the click has been delivered: the
    // check lets window messages run, which inside the press delivered its release first, and
    // the click (on Setup, say) was lost.
    for (QLineEdit* e : {TopMargPort, BotMargPort, LeftmargPort, RightMargPort, TopMargLand,
                         BotMargLand, Leftmargland, RightMargland})
        connect(
            e, &QLineEdit::editingFinished, this, [this] { MarginChanged(); },
            Qt::QueuedConnection);
    // What is included changes the minimum top and bottom margins, so a click checks the margins
    // again.
    for (QCheckBox* b : {AlbumName, NumberReqd, CaptionReqd})
        connect(b, &QCheckBox::clicked, this, [this] { MarginChanged(); });
    connect(Printer->SetupButton, &QPushButton::clicked, this, [this] { PrinterButtonClick(); });
    Printer->rerunAfterCollate([this] { ValidateMargins(); });
    connect(AlbFontButton, &QPushButton::clicked, this, [this] { AlbFontButtonClick(); });
    connect(CapNumFontButton, &QPushButton::clicked, this, [this] { CapNumFontButtonClick(); });
    connect(PrintButton, &QPushButton::clicked, this, [this] { PrintButtonClick(); });
    connect(Defaults, &QPushButton::clicked, this, [this] { DefaultsClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });

    ReportSystem1.setDestination(qv::report::Destination::Printer);
    ReportSystem1.setShowStatus(true);
    ReportSystem1.setTitle(QStringLiteral("One Image per Page Printout"));
    ReportSystem1.setUnits(qv::report::Units::Centimetres);
    ReportSystem1.setParentWidget(this);
    ReportSystem1.onPrint = [this](ReportSystem& r) { ReportSystem1Print(r); };
    ReportSystem1.onNewPage = [this](ReportSystem& r) { ReportSystem1NewPage(r); };
    FormCreate();
}

// closeEvent unloads the kit and clears kitLoaded_, so a dialog closed first does not unload it a
// second time here.
TOneForm::~TOneForm() {
    closeTables();
    if (kitLoaded_)
        UnloadImageGear();
}

void TOneForm::FormCreate() {
    // The loader reports its steps in the processing panel's text.
    loader_ = std::make_unique<ReportImageLoader>(LoaderStyle::OnePerPage, TempFilePrefix());
    loader_->showProgress = [this](const QString& t) { ProcessInfo->setText(t); };
    kitLoaded_ = LoadImageGear();
    measure_ = Measurement::fromSettings();
}

void TOneForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Settings are loaded and checked on the first show only.
    if (!activated_)
        FormActivate();
}

void TOneForm::FormActivate() {
    activated_ = true;
    ReportSystem1.setUnits(qv::report::Units::Centimetres);
    // The diagram boxes are kept as laid out, before drawDiagram resizes the page frames. Each
    // redraw then fits into these boxes, not into the last fitted shape, which would grow smaller
    // with each change of page shape.
    savedPort_ = NoPrintPort->geometry();
    savedLand_ = NoPrintLand->geometry();
    LoadSettings();
    ValidateMargins();
}

void TOneForm::closeEvent(QCloseEvent* e) {
    closeTables();
    if (kitLoaded_) {
        UnloadImageGear();
        kitLoaded_ = false;
    }
    QDialog::closeEvent(e);
}

void TOneForm::closeTables() {
    table1_.close();
    table2_.close();
    if (loader_)
        loader_->closePictureTable();
}

OneInclusion TOneForm::inclusion() const {
    return OneInclusion{CaptionReqd->isChecked(), NumberReqd->isChecked(), AlbumName->isChecked()};
}

void TOneForm::LoadSettings() {
    // LoadSettings does not check the margins itself; its callers call ValidateMargins after it.
    ready = false;
    CaptionReqd->setChecked(ReadFlag(SecSingInclude, ValCaption));
    NumberReqd->setChecked(ReadFlag(SecSingInclude, ValNumber));
    AlbumName->setChecked(ReadFlag(SecSingInclude, ValAlbumName));
    UseSubstitutes->setChecked(ReadFlag(SecSingInclude, ValSubstitute));
    portrait = {
        ReadMargin(SecMarginsPortrait, MarginTop), ReadMargin(SecMarginsPortrait, MarginBottom),
        ReadMargin(SecMarginsPortrait, MarginLeft), ReadMargin(SecMarginsPortrait, MarginRight)};
    landscape = {
        ReadMargin(SecMarginsLandscape, MarginTop), ReadMargin(SecMarginsLandscape, MarginBottom),
        ReadMargin(SecMarginsLandscape, MarginLeft), ReadMargin(SecMarginsLandscape, MarginRight)};
    albumFont = ReadReportFont(SecAlbumFont);
    captionFont = ReadReportFont(SecCaptionFont);
    TopMargPort->setText(measure_.show(portrait.top));
    BotMargPort->setText(measure_.show(portrait.bottom));
    LeftmargPort->setText(measure_.show(portrait.left));
    RightMargPort->setText(measure_.show(portrait.right));
    TopMargLand->setText(measure_.show(landscape.top));
    BotMargLand->setText(measure_.show(landscape.bottom));
    Leftmargland->setText(measure_.show(landscape.left));
    RightMargland->setText(measure_.show(landscape.right));
}

// The margins saved are the members, which hold what the last ValidateMargins accepted, not the
// texts in the edits.
void TOneForm::SaveButtonClick() {
    WriteFlag(SecSingInclude, ValCaption, CaptionReqd->isChecked());
    WriteFlag(SecSingInclude, ValNumber, NumberReqd->isChecked());
    WriteFlag(SecSingInclude, ValAlbumName, AlbumName->isChecked());
    WriteFlag(SecSingInclude, ValSubstitute, UseSubstitutes->isChecked());
    for (auto [section, m] : {std::pair{int(SecMarginsPortrait), portrait},
                              std::pair{int(SecMarginsLandscape), landscape}}) {
        WriteMargin(section, MarginTop, m.top);
        WriteMargin(section, MarginLeft, m.left);
        WriteMargin(section, MarginBottom, m.bottom);
        WriteMargin(section, MarginRight, m.right);
    }
    WriteReportFont(SecAlbumFont, albumFont);
    WriteReportFont(SecCaptionFont, captionFont);
}

void TOneForm::DefaultsClick() {
    LoadSettings();
    ValidateMargins();
}

// Ignored while ready is false, that is during loading and during a check.
void TOneForm::MarginChanged() {
    if (ready)
        ValidateMargins();
}

void TOneForm::PrinterButtonClick() {
    qv::report::runPrinterSetup(this);
    ready = true;
    ValidateMargins();
}

void TOneForm::AlbFontButtonClick() {
    ChooseReportFont(albumFont, 4, 24, true, true);
    ready = true;
    ValidateMargins();
}

void TOneForm::CapNumFontButtonClick() {
    ChooseReportFont(captionFont, 4, 24, false);
    ready = true;
    ValidateMargins();
}

bool TOneForm::ValidateMargins() {
    auto& printer = qv::report::currentPrinter();
    // ready stays cleared for the whole check. Message boxes and processEvents below deliver
    // queued editingFinished signals, and these must not start a second check.
    ready = false;
    // 1, 2: printer group, line heights and previews.
    a = lineOf(albumFont.pointSize, 0.25);
    // Album and caption line heights in centimetres, each with 0.25 added.
    c = lineOf(captionFont.pointSize, 0.25);
    ShowFontPreview(AlbumPreview, albumFont);
    ShowFontPreview(CapNumPreview, captionFont);
    for (QLabel* l : {AlbumNamePort, AlbumNameLand, CapNumPort, CapNumLand}) {
        QPalette pal = l->palette();
        const bool album = l == AlbumNamePort || l == AlbumNameLand;
        pal.setColor(QPalette::WindowText, album ? albumFont.color : captionFont.color);
        l->setPalette(pal);
    }
    // 3: the metrics of both orientations; the printer is left as it was.
    swapped = PrinterSwapped(printer);
    const Orientation o = printer.orientation();
    const PageSet current = PageSet::read(printer);
    const PageSet other = PageSet::readIn(printer, qv::report::otherOrientation(o));
    // P is the portrait page set. It is the printer's current metrics when the printer stands in
    // portrait and is not swapped, or in landscape and is swapped; otherwise it is the other
    // orientation's metrics.
    const bool currentIsPortraitSet = (o == Orientation::Portrait) != swapped;
    P = currentIsPortraitSet ? current : other;
    L = currentIsPortraitSet ? other : current;
    Printer->Setup(measure_, P.W, P.H);

    // 5: the margins, each in turn.
    const OneInclusion inc = inclusion();
    struct Edit {
        QLineEdit* edit;
        double* value;
        const char* words;
    };
    const Edit edits[] = {
        {TopMargPort, &portrait.top, "portrait top"},
        {BotMargPort, &portrait.bottom, "portrait bottom"},
        {LeftmargPort, &portrait.left, "portrait left"},
        {RightMargPort, &portrait.right, "portrait right"},
        {TopMargLand, &landscape.top, "landscape top"},
        {BotMargLand, &landscape.bottom, "landscape bottom"},
        {Leftmargland, &landscape.left, "landscape left"},
        {RightMargland, &landscape.right, "landscape right"},
    };
    for (int i = 0; i < 8; ++i) {
        const Edit& e = edits[i];
        // An unreadable text keeps the previous value and says so. Either way the value is then
        // ruled and written back, so each edit shows the value in use.
        if (const auto v = measure_.margin(e.edit->text(), *e.value))
            *e.value = *v;
        else
            qv::ui::showInformation(QStringLiteral("Invalid number. Resetting ") +
                                    QLatin1String(e.words) + QStringLiteral(" margin."));
        const PageSet& s = i < 4 ? P : L;
        OneMarginSet& m = i < 4 ? portrait : landscape;
        // Rules run top, bottom, left, right within each set. The bottom is checked against the
        // top just ruled, and the right against the left just ruled. The left is checked against
        // the right as it stood before this pass.
        switch (i % 4) {
        case 0:
            m.top = OneTopRule(m.top, s, a, c, inc);
            break;
        case 1:
            m.bottom = OneBottomRule(m.bottom, m.top, s, c, inc);
            break;
        case 2:
            m.left = OneLeftRule(m.left, m.right, s);
            break;
        case 3:
            m.right = OneRightRule(m.right, m.left, s);
            break;
        }
        e.edit->setText(measure_.show(*e.value));
    }
    // 6: the diagrams.
    drawDiagram(Panel1, savedPort_, NoPrintPort, PortPage, PortImage, AlbumNamePort, CapNumPort, P,
                portrait);
    drawDiagram(Panel2, savedLand_, NoPrintLand, LandPage, LandImage, AlbumNameLand, CapNumLand, L,
                landscape);
    // Pending events, such as editingFinished signals posted by focus moves during this check, are
    // handled while ready is still false. They therefore end in MarginChanged without checking
    // again.
    QCoreApplication::processEvents();
    ready = true;
    return true;
}

void TOneForm::drawDiagram(QWidget*, const QRect& saved, QFrame* page, QFrame* printable,
                           QFrame* image, QLabel* albumLabel, QLabel* capLabel, const PageSet& s,
                           const OneMarginSet& m) {
    // Without page metrics there is nothing to scale, so the diagram is left as it was.
    if (s.W <= 0 || s.H <= 0)
        return;
    // The page frame is fitted into the saved box with the page's proportions. The printable and
    // image shapes are the page's parts scaled into that frame.
    const QRect box = saved.isValid() ? saved : page->geometry();
    const QRect pg = FitShape(box, s.W, s.H);
    page->setGeometry(pg);
    auto part = [&](double x, double y, double w, double h) {
        return DiagramPart(pg, s, x, y, w, h);
    };
    const QRect pr = part(s.OX, s.OY, s.PW, s.PH);
    printable->setGeometry(pr);
    const QRect im = part(m.left, m.top, s.W - m.left - m.right, s.H - m.top - m.bottom);
    image->setGeometry(im);
    // Stacks page, printable area, image area, then labels, so the smaller shapes stay visible
    // over the larger ones.
    printable->raise();
    image->raise();
    const OneInclusion inc = inclusion();
    albumLabel->adjustSize();
    albumLabel->setVisible(inc.albumName);
    // The album label is centred over the printable area with its foot at the image area's top.
    // The caption label is placed just below the image area.
    albumLabel->move(pr.left() + (pr.width() - albumLabel->width()) / 2,
                     im.top() - albumLabel->height());
    capLabel->adjustSize();
    capLabel->setVisible(inc.capNum());
    capLabel->move(pr.left() + (pr.width() - capLabel->width()) / 2, im.bottom() + 1);
    albumLabel->raise();
    capLabel->raise();
}

// ---- the print run ---------------------------------------------------------------------------

bool TOneForm::NextImage() {
    // Limits the photo table to the album's images and remembers which album is being printed.
    auto positionOn = [this](const QString& albumId) {
        table2_.setRange({albumId}, {albumId});
        currentAlbumId_ = albumId;
    };
    // Single mode finds the album again by the name kept in PrintButtonClick, then the one image
    // at its position. An image flagged as missing ends the run.
    if (singleImage_) {
        if (!table1_.findKey({keptAlbumName_}))
            return false;
        positionOn(table1_.value(AlbumIdField).toString());
        if (!table2_.findKey({albumId_, imagePosition_}))
            return false;
        if (table2_.value(NoImageField).toBool())
            return false;
    } else {
        // The first call keeps the cursor where PrintButtonClick put it. Each later call steps
        // past the image just printed.
        bool moved = !firstRecord_;
        firstRecord_ = false;
        if (moved && table2_.hasRecord())
            table2_.next();
        for (;;) {
            // An album with no images left gives way to the next album. The run ends when the
            // albums run out.
            while (table2_.isEmpty() || table2_.eof() || !table2_.hasRecord()) {
                if (!table1_.next())
                    return false;
                positionOn(table1_.value(AlbumIdField).toString());
            }
            const bool noImage = table2_.value(NoImageField).toBool();
            const bool substitute = table2_.value(SubstituteImageField).toBool();
            // Images flagged missing are skipped unless they have a substitute.
            if (!(noImage && !substitute))
                break;
            table2_.next();
        }
    }
    // Set from the stored sizes, with a square counted as portrait. LoadKitImage sets it again
    // from the loaded image.
    portraitImage_ =
        table2_.value(ImageHeightField).toInt() >= table2_.value(ImageWidthField).toInt();
    showRecord();
    return true;
}

void TOneForm::showRecord() {
    ProcessAlbum->setText(table1_.value(AlbumField).toString());
    try {
        QImage thumbnail = LoadThumbnail(table2_.value(ThumbnailField).toByteArray());
        // The panel may be lower than the thumbnail: it is shown smaller, whole.
        const QMargins around = Progress->layout()->contentsMargins();
        const int room = Progress->height() - around.top() - around.bottom();
        // The thumbnail is only shrunk to the panel's inside height, never enlarged. A room of
        // zero leaves it as it is.
        if (room > 0 && thumbnail.height() > room)
            thumbnail = thumbnail.scaledToHeight(room, Qt::SmoothTransformation);
        ProcessThumb->setPixmap(QPixmap::fromImage(thumbnail));
    } catch (const qv::report::InvalidGraphic&) {
        ProcessThumb->clear();
    }
}

void TOneForm::PrintButtonClick() {
    // A file to print into that is there is asked about before any image is looked for; No
    // leaves the dialog as it was.
    if (!ReportSystem1.confirmOutput())
        return;
    // Reset for this run; the loader may set it, which ends the run between images.
    loader_->stopFlag = false;
    loader_->useSubstitutes = UseSubstitutes->isChecked();
    ProcessInfo->setText(QStringLiteral("Processing..."));
    // Over the fonts and the buttons, below the diagrams and their legend, which stay in view
    // while the run lasts; tall enough for a thumbnail of 128 pixels where the dialog has room.
    ShowPanelOverDialog(Progress, 150, Legend);
    int counter = 0;
    auto cannotOpen = [this] {
        closeTables();
        Progress->hide();
        qv::ui::showInformation(QStringLiteral("Cannot open image tables."));
    };
    // The album is found by its key in the table's default order and its name is kept. Under
    // AlbumIndex, NextImage finds the album by that name. An album that is not there ends the
    // click without a message.
    if (singleImage_) {
        try {
            table1_.open(albumTablePath_);
        } catch (const std::exception&) {
            cannotOpen();
            return;
        }
        if (!table1_.findKey({albumId_})) {
            table1_.close();
            Progress->hide();
            return;
        }
        keptAlbumName_ = table1_.value(AlbumField).toString();
        table1_.close();
    }
    try {
        table1_.open(albumTablePath_, QStringLiteral("AlbumIndex"));
        table2_.open(photoTablePath_, QStringLiteral("PositionIndex"));
    } catch (const std::exception&) {
        cannotOpen();
        return;
    }
    // NextImage's first call then starts at the first image of the range set here.
    firstRecord_ = true;
    if (!singleImage_) {
        table1_.first();
        if (table1_.hasRecord()) {
            currentAlbumId_ = table1_.value(AlbumIdField).toString();
            table2_.setRange({currentAlbumId_}, {currentAlbumId_});
        }
    }
    auto& printer = qv::report::currentPrinter();
    // Each image is a run of its own; together they are one print: one status window whose
    // Cancel acts between the images too, and one file when the printer prints to a file.
    ReportSystem::Series series(ReportSystem1);
    // Single mode does not depend on an album being current; it leaves through one of the breaks
    // after its one image.
    while (table1_.hasRecord() || singleImage_) {
        if (!NextImage())
            break;
        // Counts each image tried, including any that fail to load, so the page number in the
        // status can skip.
        ++counter;
        if (loader_->stopFlag)
            break;
        if (LoadKitImage()) {
            ReportSystem1.setStatusFormat(QStringLiteral("Printing Page ") +
                                          QString::number(counter));
            Orientation o = portraitImage_ ? Orientation::Portrait : Orientation::Landscape;
            // The page is turned to the image's orientation, through the same swap the diagrams
            // use.
            if (PrinterSwapped(printer))
                o = qv::report::otherOrientation(o);
            ReportSystem1.setOrientation(o);
            const bool ok = ReportSystem1.execute();
            // ReportSystem1Print releases the image itself; this release covers a run that ended
            // before it did.
            if (image_) {
                gear::IG_image_delete(image_);
                image_ = 0;
            }
            // A printer that cannot print was reported once; the other images would fail alike.
            // A file the user would not have replaced ends the print too.
            if (!ok && (!ReportSystem1.failure().isEmpty() || ReportSystem1.cancelled()))
                break;
            if (!ok && ReportSystem1.aborted() &&
                qv::ui::messageBox(qv::ui::MsgKind::Information,
                                   QStringLiteral("Printing aborted for current page. Do you "
                                                  "wish to continue to print the rest of the "
                                                  "images?"),
                                   qv::ui::YesNo) != qv::ui::MsgResult::Yes)
                break;
            if (singleImage_)
                break;
        } else {
            // An image that fails to load is skipped, except in single mode or when the loader
            // asked to stop.
            if (loader_->stopFlag || singleImage_)
                break;
        }
    }
    Progress->hide();
    closeTables();
}

QSizeF TOneForm::imageSize() const {
    double w = table2_.value(ImageWidthField).toInt();
    double h = table2_.value(ImageHeightField).toInt();
    // Stored sizes of zero fall back to the loaded image's own sizes. If both are unknown, 1 by 1
    // keeps the aspect ratio finite.
    if ((w <= 0 || h <= 0) && image_) {
        AT_INT iw = 0, ih = 0, bpp = 0;
        gear::IG_image_dimensions_get(image_, &iw, &ih, &bpp);
        w = iw;
        h = ih;
    }
    if (w <= 0 || h <= 0)
        return QSizeF(1, 1);
    return QSizeF(w, h);
}

bool TOneForm::LoadKitImage() {
    // Cleared first, so nothing is held after a failed load.
    image_ = 0;
    if (!loader_->LoadReportImage(table1_, table2_, image_))
        return false;
    const QSizeF size = imageSize();
    // The measured size decides the page's orientation, over the stored one.
    portraitImage_ = size.height() >= size.width();
    return true;
}

void TOneForm::ReportSystem1Print(ReportSystem& r) {
    const QSizeF size = imageSize();
    const PageSet& s = portraitImage_ ? P : L;
    const OneMarginSet& m = portraitImage_ ? portrait : landscape;
    const QStringList lines = breakCaption(r, s, m);
    // The caption lines, down to the last one's descent, stay on the printable area and
    // above the footer.
    const double depth = lines.isEmpty() ? 0.0
                                         : captionDrop() + (lines.size() - 1) * r.fontHeight() +
                                               r.fontHeight() - r.fontAscent();
    // Example: three lines with font height 0.5, ascent 0.4 and a drop of 0.54 give a depth of
    // 0.54 + 1.0 + 0.1 = 1.64. The image shrinks if needed so that this depth ends at
    // captionFloor_, which ReportSystem1NewPage sets.
    rect_ = OneImageAboveCaption(s, m, size.width() / size.height(), depth, captionFloor_);
    ProcessInfo->setText(QStringLiteral("Printing..."));
    try {
        PrintKitImageRect(r, image_, rect_.left(), rect_.top(), rect_.right(), rect_.bottom());
    } catch (...) {
        gear::IG_image_delete(image_);
        image_ = 0;
        throw;
    }
    gear::IG_image_delete(image_);
    image_ = 0;
    PrintImageTexts(r, lines);
}

QStringList TOneForm::breakCaption(ReportSystem& r, const PageSet& s, const OneMarginSet& m) {
    QString text;
    // The number is followed by two spaces, and a caption after a number gets one more, so number
    // 12 with caption Sea gives "12   Sea".
    if (NumberReqd->isChecked())
        text = table2_.value(PositionField).toString() + QStringLiteral("  ");
    const QString caption = table2_.value(CaptionField).toString();
    if (CaptionReqd->isChecked() && !caption.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + caption;
    ApplyReportFont(r, captionFont);
    // Lines are broken in the caption font to the width between the side margins.
    qv::report::MemoBuffer memo(text);
    memo.printStart = m.left;
    memo.printEnd = s.W - m.right;
    QStringList lines;
    while (!memo.empty())
        lines.append(memo.nextLine(r).text);
    return lines;
}

double TOneForm::captionDrop() const {
    // The distance from the image's foot to the first caption line. Example: 10 point captions
    // give 0.1875 + 0.353 = 0.540.
    return 0.1875 + captionFont.pointSize / 72.0 * 2.54;
}

void TOneForm::PrintImageTexts(ReportSystem& r, const QStringList& captionLines) {
    const double x1 = rect_.left(), x2 = rect_.right();
    // The album name is centred over the image, not the page, 0.25 above the image's top.
    if (AlbumName->isChecked()) {
        ApplyReportFont(r, albumFont);
        const QString album = table1_.value(AlbumField).toString();
        r.printXY(x1 + (x2 - x1 - r.textWidth(album)) / 2, rect_.top() - 0.25, album);
    }
    ApplyReportFont(r, captionFont);
    const double step = r.fontHeight();
    const double descent = r.fontHeight() - r.fontAscent();
    // Each line is centred on the image, which stands centred between the side margins, so
    // no line leaves them. A line that would pass the floor is left out when even the
    // image's whole height could not make room for it.
    double y = rect_.bottom() + captionDrop();
    for (int i = 0; i < captionLines.size(); ++i, y += step) {
        if (i > 0 && y + descent > captionFloor_)
            break;
        r.printAt((x1 + x2) / 2, y, captionLines[i], qv::report::Align::Centre);
    }
}

void TOneForm::ReportSystem1NewPage(ReportSystem& r) {
    r.setFont(QStringLiteral("Times New Roman"), 6);
    r.setBold(true);
    r.setItalic(true);
    r.setUnderline(false);
    r.setStrikeOut(false);
    r.setFontColor(Qt::black);
    r.setFontRotation(0);
    const QString text = ProductLine();
    const double w = r.textWidth(text);
    const PageSet& s = portraitImage_ ? P : L;
    // Without a footer, the captions may run down to the foot of the printable area.
    captionFloor_ = s.OY + s.PH;
    if (!OneFooterFits(P, portrait, L, landscape, w))
        return;
    const OneMarginSet& m = portraitImage_ ? portrait : landscape;
    const double y = s.OY + s.PH - kFooterLift;
    r.printXY(m.left + (s.W - m.left - m.right - w) / 2, y, text);
    // With a footer, the captions stop above the footer's ascent.
    captionFloor_ = y - r.fontAscent();
}
