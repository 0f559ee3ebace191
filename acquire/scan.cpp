/*
 * Runs a dialog that acquires pages from a scanning source into numbered TIFF files in the work
 * directory, lists each page as a row of a batch table, and on OK stores the listed pages as album
 * pictures with their thumbnail and image details. FormCreate opens the image-info, album and
 * batch tables in that order, then either appends a new image record or puts the located one in
 * edit; FormClose undoes this once. An acquisition runs inside acquire, which marks the dialog
 * busy and holds back done() until the scan's nested event loop ends. The event filter hands each
 * event to the kit and clears waiting when the scan finishes. The grid mirrors the batch table,
 * each row carrying its image number, so a change of selection moves the table's cursor and the
 * preview shows that row's stored thumbnail.
 */
#include "acquire/scan.h"

#include "acquire/acquirecall.h"
#include "acquire/batchrows.h"
#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/imageformats.h"
#include "core/modgear.h"
#include "core/texts.h"
#include "core/tools.h"
#include "platform/db/fielddefs.h"
#include "platform/db/tables.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using qv::db::EditState;

// Prefix joined to the table names of the image-info and album tables; the batch table is opened
// by its drive path instead.
const QString Alias = QStringLiteral(":QUORVELLA:");
// Page-count arguments for the scan call: ScanPageAll for Acquire All, ScanPageOne for a single
// Acquire.
constexpr int ScanPageAll = 0;
constexpr int ScanPageOne = -1;

// The preview picture: a double click makes the current row's preview.
class PreviewLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Set by the dialog's constructor; while it is empty a double click does nothing.
    std::function<void()> onDoubleClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (onDoubleClick)
            onDoubleClick();
    }
};

} // namespace

// Any table already at the path is deleted first, so each call leaves an empty batch. Image Number
// is the primary key: it is the value each grid row stores and the key that findKey looks up.
void CreateScanTable(const QString& path) {
    if (qv::db::tableExists(path))
        qv::db::deleteTable(path);
    using qv::db::field;
    qv::db::TableDef def;
    def.fields = {field("Image Number", "I"), field("Page Number", "I"), field("File Name", "A255"),
                  field("Image Name", "A50"), field("Thumbnail", "G1")};
    def.indexes = {qv::db::primaryKey("Image Number")};
    qv::db::createTable(path, def);
}

// Builds the widgets and layout, wires each button to its handler, and finishes with FormCreate,
// which opens the tables and may fill and select in albumBox_, so it must run after the widgets
// exist.
TScanForm::TScanForm(QWidget* parent) : BatchDialog(AcquirePath::Scan, parent) {
    setObjectName(QStringLiteral("ScanForm"));
    setWindowTitle(QStringLiteral("Scan/Download from Digital Camera"));

    albumBox_ = new QComboBox(this);
    grid_ = new QTableWidget(0, 1, this);
    grid_->setHorizontalHeaderLabels({QStringLiteral("Images Scanned")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setStretchLastSection(true);
    Panel2 = new QWidget(this);
    Panel2->setFixedSize(132, 132);
    auto* preview = new PreviewLabel(Panel2);
    preview->setGeometry(4, 4, 124, 124);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::Panel);
    // A double click on the preview makes a thumbnail for the current batch row if it has none.
    preview->onDoubleClick = [this] { CreateDblClick(); };
    preview_ = preview;
    autoPreviewCheck_ = new QCheckBox(QStringLiteral("Auto Create"), this);
    autoPreviewCheck_->setChecked(true);
    status_ = new QLabel(this);
    status_->setVisible(false);
    stopButton_ = new QPushButton(QStringLiteral("Stop"), this);
    stopButton_->setVisible(false);
    connect(stopButton_, &QPushButton::clicked, this, &TScanForm::StopButnClick);
    // Keeps autoPreview in step with the box; listAcquisition reads it once per listed page to
    // decide whether to build a thumbnail at once.
    connect(autoPreviewCheck_, &QCheckBox::toggled, this, [this](bool on) { autoPreview = on; });

    auto button = [this](const QString& text, const std::function<void()>& onClick) {
        return commandButton(text, onClick);
    };
    auto* select = button(QStringLiteral("&Select"), [this] { Button5Click(); });
    select->setToolTip(QStringLiteral("Select Scanner"));
    auto* acquireButton = button(QStringLiteral("Ac&quire"), [this] { MultipleButnClick(); });
    allButton_ = button(QStringLiteral("Acq&uire All"), [this] { AllButnClick(); });
    auto* remove = button(QStringLiteral("&Remove"), [this] { RemoveButnClick(); });
    auto* removeAll = button(QStringLiteral("Remo&ve All"), [this] { Button1Click(); });
    auto* up = button(QStringLiteral("Up"), [this] { MoveRow(true); });
    up->setToolTip(QStringLiteral("Move Up"));
    auto* down = button(QStringLiteral("Down"), [this] { MoveRow(false); });
    down->setToolTip(QStringLiteral("Move Down"));
    auto* ok = button(QStringLiteral("&OK"), [this] { OKBtnClick(); });
    ok->setDefault(true);
    auto* cancel = button(QStringLiteral("&Cancel"), [this] { reject(); });
    cancelButton_ = cancel;
    commands_ << albumBox_ << grid_ << autoPreviewCheck_;
    addingOnly(albumBox_);
    addingOnly(allButton_);
    // A change of selection moves the batch table to the row's image number. This is skipped while
    // busy_, so a save or acquisition that is walking the table is not repositioned under it; the
    // preview is refreshed either way.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && !busy_ && ScanTable.isOpen() && grid_->item(row, 0))
            ScanTable.findKey({grid_->item(row, 0)->data(Qt::UserRole).toInt()});
        showPreview();
    });

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Album")));
    top->addWidget(albumBox_, 1);
    auto* side = new QVBoxLayout;
    for (QWidget* w :
         {static_cast<QWidget*>(select), static_cast<QWidget*>(acquireButton),
          static_cast<QWidget*>(allButton_), static_cast<QWidget*>(remove),
          static_cast<QWidget*>(removeAll), static_cast<QWidget*>(up), static_cast<QWidget*>(down)})
        side->addWidget(w);
    side->addWidget(Panel2);
    side->addWidget(autoPreviewCheck_);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(grid_, 1);
    middle->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(stopButton_);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    resize(560, 460);
    FormCreate();
}

TScanForm::~TScanForm() {
    // This class's own closing, named: from a destructor a virtual call reaches no override.
    TScanForm::FormClose();
}

// The file name is joined to workDir with no separator, so workDir must end in one.
QString TScanForm::scanTablePath() const {
    return CurrentAcquireCall().workDir + QStringLiteral("SCANSTOR.DB");
}

void TScanForm::FormCreate() {
    const AcquireCall& call = CurrentAcquireCall();
    adding_ = call.newImages;
    // The result is kept in kitLoaded_ for the rest of the dialog's life.
    kitLoaded_ = LoadImageGear();
    // Installed on the application, not on this dialog, so that every event of the loop reaches
    // eventFilter while a scan is waiting.
    qApp->installEventFilter(this);
    struct Step {
        qv::db::Cursor* table;
        QString path;
        QString failure;
    } steps[] = {
        {&FotoTable, Alias + FotoInfoTableName,
         QStringLiteral("Cannot initialise the Image Info table.")},
        {&AlbumTable, Alias + LkAlbumTableName,
         QStringLiteral("Cannot initialise the Album table.")},
        {&ScanTable, scanTablePath(), QStringLiteral("Cannot initialise the Scan table.")},
    };
    // Steps run in the listed order. On the first failure a warning names that table, all three
    // cursors are closed and setUpOk is cleared, so the dialog has no data to work with.
    for (const Step& step : steps) {
        try {
            // Only the batch is remade, and it is remade on every opening, so rows left from an
            // earlier dialog are never listed.
            if (step.table == &ScanTable)
                CreateScanTable(scanTablePath());
            step.table->open(step.path);
        } catch (const std::exception&) {
            qv::ui::showWarning(step.failure);
            FotoTable.close();
            AlbumTable.close();
            ScanTable.close();
            setUpOk = false;
            return;
        }
    }
    fillAlbumBox();
    // Adding: a new image record is appended at once with the call's album id. When that id is
    // empty, or chooseAlbum does not find it, the combo is left with no choice, so one must be
    // picked before saving.
    if (adding_) {
        FotoTable.append();
        FotoTable.setValue(AlbumIdField, call.albumId);
        if (call.albumId.isEmpty() || !chooseAlbum(call.albumId))
            albumBox_->setCurrentIndex(-1);
        return;
    }
    // Updating: if the image cannot be located, FotoTable is left in browse state rather than put
    // in edit.
    if (!locateUpdatedImage(call))
        return;
    FotoTable.edit();
}

void TScanForm::FormClose() {
    // The flag makes the closing run once, however many times it is called.
    if (closed_)
        return;
    closed_ = true;
    qApp->removeEventFilter(this);
    unloadKit();
    // A pending append or edit of the image record is cancelled, so a half-filled record is never
    // written when the dialog closes.
    if (FotoTable.isOpen() && FotoTable.state() != EditState::Browse)
        FotoTable.cancel();
    FotoTable.close();
    SlidTable.close();
    AlbumTable.close();
    ScanTable.close();
}

// Every event of the message loop passes the kit's scan routine while a scan runs; false from
// it ends the wait. No event is taken away from its receiver.
bool TScanForm::eventFilter(QObject*, QEvent* event) {
    // The kit is consulted only while waiting is set; at other times events go straight to their
    // receivers.
    if (waiting && !gear::IG_scan_processTWmessage(event, Panel2))
        waiting = false;
    return false;
}

// Rebuilds the grid from the batch table and keeps the same image current. For example, with rows
// numbered 1, 2 and 3 and number 2 current, row 1 of the grid is selected again and the table sits
// on key 2. If the current row is gone, the first row is selected instead.
void TScanForm::refreshGrid() {
    if (!ScanTable.isOpen())
        return;
    const bool had = ScanTable.hasRecord() && !ScanTable.isEmpty();
    const int current = had ? ScanTable.value(ImageNumberField).toInt() : 0;
    // Without the blocker, each inserted row and each setCurrentCell would fire currentCellChanged
    // and move the table cursor in the middle of the loop.
    const QSignalBlocker block(grid_);
    grid_->setRowCount(0);
    int currentRow = -1;
    for (ScanTable.first(); ScanTable.hasRecord() && !ScanTable.eof(); ScanTable.next()) {
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        auto* item = new QTableWidgetItem(ScanTable.value(QStringLiteral("Image Name")).toString());
        const int number = ScanTable.value(ImageNumberField).toInt();
        item->setData(Qt::UserRole, number);
        grid_->setItem(row, 0, item);
        if (had && number == current)
            currentRow = row;
    }
    if (currentRow >= 0) {
        // The walk left the cursor at the end, so it is moved back to the remembered key before
        // the grid selection is restored.
        ScanTable.findKey({current});
        grid_->setCurrentCell(currentRow, 0);
    } else {
        ScanTable.first();
        if (grid_->rowCount() > 0)
            grid_->setCurrentCell(0, 0);
    }
    showPreview();
}

// When there is no current row, an empty pixmap clears the label instead of leaving the last
// picture on show.
void TScanForm::showPreview() {
    QPixmap pixmap;
    if (ScanTable.isOpen() && ScanTable.hasRecord() && !ScanTable.isEmpty())
        pixmap.loadFromData(ThumbnailBitmapBytes(ScanTable.value(ThumbnailField).toByteArray()));
    preview_->setPixmap(pixmap);
}

void TScanForm::Button5Click() {
    // Any nonzero result from the kit is reported as no source chosen.
    if (gear::IG_scan_source_select(Panel2) != 0)
        qv::ui::showError(QStringLiteral("Scanner was not selected."), true);
}

// While an acquisition runs, the result is stored and the dialog is only hidden. acquire passes
// the result on to the base once its guard has cleared the busy state, so the base never closes
// the tables under the scan loop.
void TScanForm::done(int result) {
    if (!acquiring_) {
        BatchDialog::done(result);
        return;
    }
    endAfterScan_ = result;
    hide();
}

void TScanForm::acquire(bool all) {
    // Buttons can fire again during the nested event loop below, and this check keeps a second
    // acquisition from starting inside the first.
    if (busy_)
        return;
    {
        // The guard resets waiting, acquiring_ and the busy state however listAcquisition ends,
        // including on an exception.
        struct Done {
            TScanForm* form;
            ~Done() {
                form->waiting = false;
                form->acquiring_ = false;
                form->setBusy(false, false);
            }
        } done{this};
        acquiring_ = true;
        setBusy(true, false);
        cancelButton_->setEnabled(true); // Cancel ends the scan, and the dialog with it
        listAcquisition(all);
    }
    // Checked only after the guard's scope has closed, so the dialog ends with the kit released
    // and the tables idle.
    if (endAfterScan_ >= 0)
        BatchDialog::done(endAfterScan_);
}

void TScanForm::listAcquisition(bool all) {
    status_->setText(all ? QStringLiteral("Downloading Images...") : QString());
    status_->setVisible(all);
    // Lets the status label paint before the scan call takes over.
    QCoreApplication::processEvents();

    // Each acquisition writes its own file; the third one in a dialog writes mlt3.tif. Earlier
    // files are kept because batch rows still name them.
    ++acquisitionCount;
    const QString file = CurrentAcquireCall().workDir + QStringLiteral("mlt") +
                         QString::number(acquisitionCount) + QStringLiteral(".tif");
    // The counter starts at zero in each dialog, so a file of the same name left by an earlier
    // dialog is removed before the scan writes it.
    DeleteDriveFile(file);
    // Set before the scan call, so that events dispatched while the call is running already reach
    // the kit through the filter.
    waiting = true;
    if (gear::IG_scan_pages(Panel2, file.toLocal8Bit().constData(), IG_FORMAT_TIFF,
                            all ? ScanPageAll : ScanPageOne) != 0) {
        waiting = false;
        qv::ui::showInformation(QStringLiteral("Scanning did not complete."), true);
        return;
    }
    // The scan reports its end through the event filter; a timer keeps events coming.
    QTimer tick;
    tick.start(10);
    // Each pass blocks until an event arrives; the loop ends only when the filter has cleared
    // waiting.
    while (waiting)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();

    // If the scan produced no file, nothing is listed and no message is shown.
    if (!QFileInfo::exists(qv::win::toNativePath(file)))
        return;
    // One batch row is made per page. rowCount keeps counting across acquisitions, so acquiring 3
    // pages and then 2 lists Image 1 to Image 5, with page numbers 1 to 3 and then 1 to 2.
    AT_INT pages = 0;
    if (gear::IG_page_count_get(file.toLocal8Bit().constData(), &pages) != 0) {
        qv::ui::showError(QStringLiteral("Scanning not successful."), true);
        return;
    }
    try {
        for (int page = 1; page <= pages; ++page) {
            ScanTable.append();
            ++rowCount;
            ScanTable.setValue(ImageNumberField, rowCount);
            ScanTable.setValue(QStringLiteral("Page Number"), page);
            ScanTable.setValue(QStringLiteral("Image Name"),
                               QStringLiteral("Image ") + QString::number(rowCount));
            ScanTable.setValue(QStringLiteral("File Name"), file);
            // The thumbnail is built while the append is still open, so it is posted together with
            // its row.
            if (autoPreview)
                PreviewScannedPage(file, page);
            ScanTable.post();
        }
    } catch (const std::exception& e) {
        // A failure stops the listing of the remaining pages; rows posted before it stay in the
        // batch.
        failRowEdit(e, ScanTable);
    }
    refreshGrid();
}

// Loads one page of an acquisition file as the current kit image; false after the message.
bool TScanForm::loadPage(const QString& file, int page, bool saving) {
    // Any earlier kit image is released first, so currentImage_ never holds more than one image.
    releaseCurrentImage();
    const QString native = qv::win::toNativePath(file);
    if (!QFileInfo::exists(native)) {
        qv::ui::showInformation(QStringLiteral("No images scanned."), true);
        return false;
    }
    QFile in(native);
    if (!in.open(QIODevice::ReadOnly)) {
        qv::ui::showError(QStringLiteral("Image cannot be loaded."), true);
        return false;
    }
    // The page number from the batch row is passed to the kit unchanged; rows number their pages
    // from 1.
    const AT_ERRCOUNT errors = gear::IG_load_FD(in.handle(), 0, uint32_t(page), 0, &currentImage_);
    in.close();
    if (errors != 0) {
        // Reset so that a later release does not act on the handle from a failed load.
        currentImage_ = 0;
        // Only a save reports a failed load; for a preview, the caller handles the failure with
        // its placeholder check.
        if (saving)
            qv::ui::showError(QStringLiteral("Cannot load scanned image."), true);
        return false;
    }
    return true;
}

void TScanForm::PreviewScannedPage(const QString& file, int page) {
    releaseCurrentImage();
    // A row that already has a thumbnail is left as it is, so double-clicking a row that has a
    // preview changes nothing.
    if (!ScanTable.value(ThumbnailField).toByteArray().isEmpty())
        return;
    const QString native = qv::win::toNativePath(file);
    // Captured before loadPage, which shows its own message for a missing file. The placeholder
    // branch runs only when the file was there both before and after the failed load.
    const bool existed = QFileInfo::exists(native);
    if (loadPage(file, page, false)) {
        createPreview(ScanTable);
    } else if (existed && QFileInfo::exists(native)) {
        // A page the kit cannot read shows no preview; the placeholder must at least load.
        HIGEAR placeholder = 0;
        // The placeholder is loaded only as a check and is deleted at once; the row gets no
        // thumbnail, so showPreview shows a blank for it.
        const QString noImage = CurrentAcquireCall().programDir + QStringLiteral("NOIMG.QVX");
        if (gear::IG_load_file(noImage.toLocal8Bit().constData(), &placeholder) != 0)
            showPreviewFailure();
        else
            gear::IG_image_delete(placeholder);
    }
    // Released again after createPreview, so no kit image is kept between rows.
    releaseCurrentImage();
}

void TScanForm::CreateDblClick() {
    // Does nothing during an acquisition or save, or when the batch has no current row.
    if (busy_ || !ScanTable.isOpen() || ScanTable.isEmpty() || !ScanTable.hasRecord())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // The row is put in edit before the preview is made, and posted after it, so the new
        // thumbnail is kept.
        ScanTable.edit();
        PreviewScannedPage(ScanTable.value(QStringLiteral("File Name")).toString(),
                           ScanTable.value(QStringLiteral("Page Number")).toInt());
        ScanTable.post();
    } catch (const std::exception& e) {
        failRowEdit(e, ScanTable);
    }
    // The catch does not rethrow, so the cursor is restored on both paths.
    QGuiApplication::restoreOverrideCursor();
    showPreview();
}

void TScanForm::RemoveButnClick() {
    // Only the batch row is deleted; its TIFF file stays, because other rows may list pages of the
    // same file.
    if (ScanTable.isOpen() && !ScanTable.isEmpty() && ScanTable.hasRecord())
        ScanTable.deleteRecord();
    refreshGrid();
}

// Remove All: the batch is remade empty instead of being deleted row by row. acquisitionCount and
// rowCount are not reset, so later file names and image numbers keep counting up.
void TScanForm::Button1Click() {
    try {
        ScanTable.close();
        CreateScanTable(scanTablePath());
        ScanTable.open(scanTablePath());
    } catch (const std::exception&) {
        qv::ui::showError(DataTableNotReadyText(), true);
        setUpOk = false;
        reject();
        return;
    }
    refreshGrid();
}

void TScanForm::MoveRow(bool up) {
    // The grid is rebuilt only when SwapBatchRow reports true.
    if (SwapBatchRow(ScanTable, up))
        refreshGrid();
}

void TScanForm::OKBtnClick() {
    if (busy_)
        return;
    if (!ScanTable.isOpen() || ScanTable.isEmpty()) {
        qv::ui::showInformation(QStringLiteral("No images have been scanned."), true);
        grid_->setFocus();
        return;
    }
    // Saving starts only after an album has been nominated; finishSave receives the result of the
    // whole save.
    if (albumNominated())
        finishSave(SaveScannedImages());
}

// Stores currentImage_ as a TIFF into the album's picture table and returns the size of the
// temporary file in size.
bool TScanForm::StoreScannedPicture(int pictureNumber, qint64& size) {
    return SlidTable.storeImage(
        AlbumTable, pictureNumber, currentImage_, CurrentAcquireCall().workDir, IG_FORMAT_TIFF,
        QStringLiteral(".tif"), QStringLiteral("Cannot save the image."), size);
}

// Fills the image record from currentImage_ only when the picture row exists and holds a picture.
// The page count is always 1, because each batch row stores a single page; without a DIB header,
// planes and colours are left unset.
void TScanForm::writeImageInformation(int pictureNumber, qint64 size) {
    qv::db::Cursor& pictures = SlidTable.table();
    if (!pictures.findKey({pictureNumber, PictureTypeImage}) ||
        pictures.value(PictureField).toByteArray().isEmpty())
        return;
    AT_INT width = 0, height = 0, bits = 0;
    const AT_INFO_RECORD* header = nullptr;
    AT_MODE compression = 0;
    gear::IG_image_dimensions_get(currentImage_, &width, &height, &bits);
    gear::IG_image_DIB_pntr_get(currentImage_, &header);
    gear::IG_image_compression_type_get(currentImage_, &compression);
    FotoTable.setValue(ImageTypeField, QStringLiteral("TIF"));
    FotoTable.setValue(ImageSizeField, size);
    FotoTable.setValue(ImageWidthField, width);
    FotoTable.setValue(ImageHeightField, height);
    FotoTable.setValue(ImageBitsPerPixelField, bits);
    if (header) {
        FotoTable.setValue(ImagePlanesField, int(header->planes));
        FotoTable.setValue(ImageColoursField, qint64(header->colourCount));
    }
    FotoTable.setValue(ImageCompressionField, CompressionName(compression));
    FotoTable.setValue(ImagePagesField, 1);
}

bool TScanForm::SaveScannedImages() {
    struct BusyGuard {
        TScanForm* form;
        ~BusyGuard() { form->setBusy(false, false); }
    } busy{this};
    setBusy(true, true);
    try {
        const AcquireCall& call = CurrentAcquireCall();
        if (!AlbumTable.findKey({chosenAlbumId()}))
            return false;
        const QString albumId = AlbumTable.value(AlbumIdField).toString();
        if (!stopCheck(QStringLiteral("Please wait...")))
            return false;
        AlbumNumbers numbers;
        // Only adding needs the album's highest numbers; an update keeps the numbers of the
        // located record.
        if (adding_ && !ReadAlbumNumbers(albumId, AcquirePath::Scan, numbers))
            return false;
        // The first store opens the picture table, with its creation and the media check.
        SlidTable.close();

        // Adding stores every batch row; updating stores only the first one. With 4 rows that
        // makes up to 4 rounds when adding and 1 when updating.
        const qint64 rounds = adding_ ? ScanTable.recordCount() : 1;
        ScanTable.first();
        for (qint64 round = 0;
             round < rounds && !ScanTable.isEmpty() && ScanTable.hasRecord() && !ScanTable.eof();
             ++round) {
            // A stop ends the save with false. Rows already stored have been deleted from the
            // batch, so a later OK goes on with the ones that remain.
            if (!stopCheck(QStringLiteral("Loading Image...")))
                return false;
            const int page = ScanTable.value(QStringLiteral("Page Number")).toInt();
            const QString file = ScanTable.value(QStringLiteral("File Name")).toString();
            if (!loadPage(file, page, true)) {
                discardPendingRecord();
                return false;
            }
            const int pictureNumber = startImageRecord(numbers, call.pictureNumber);

            if (!stopCheck(QStringLiteral("Loading Thumbnail...")))
                return false;
            // A thumbnail already made for the row is reused; otherwise one is made from the full
            // image just loaded.
            const QByteArray preview = ScanTable.value(ThumbnailField).toByteArray();
            if (!preview.isEmpty()) {
                FotoTable.setValue(ThumbnailField, preview);
            } else if (!CreateThumbnail(currentImage_, call.workDir, AcquirePath::Scan,
                                        FotoTable)) {
                discardPendingRecord();
                return false;
            }

            if (!stopCheck(QStringLiteral("Transferring Image...")))
                return false;
            qint64 size = 0;
            if (!StoreScannedPicture(pictureNumber, size)) {
                discardPendingRecord();
                return false;
            }

            if (!stopCheck(QStringLiteral("Saving Information...")))
                return false;
            writeImageInformation(pictureNumber, size);
            postImageRecord(albumId, numbers, false, false, false);

            // A stored row leaves the batch, so a failure later on cannot store it twice.
            ScanTable.deleteRecord();
            // Once the batch is empty it is remade, leaving the dialog with an open, empty table.
            if (ScanTable.isEmpty()) {
                ScanTable.close();
                CreateScanTable(scanTablePath());
                ScanTable.open(scanTablePath());
                return true;
            }
        }
        return true;
    } catch (const std::exception& e) {
        // Reports the failure through failSave; the catch returns false without rethrowing.
        failSave(e, ScanTable);
        return false;
    }
}
