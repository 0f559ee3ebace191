#include "acquire/addedit.h"

#include "acquire/acquirecall.h"
#include "acquire/batchrows.h"
#include "acquire/labels.h"
#include "acquire/readahead.h"
#include "acquire/texts.h"
#include "core/catalogtables.h"
#include "core/doregist.h"
#include "core/fieldnames.h"
#include "core/imageformats.h"
#include "core/modgear.h"
#include "core/texts.h"
#include "core/tools.h"
#include "platform/data/controls.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/db/fielddefs.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/dialogframe.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/win/desktop.h"
#include "platform/win/drivemap.h"
#include "platform/win/regularfile.h"
#include "platform/win/uppercase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <optional>

namespace {

using qv::db::EditState;
using qv::ui::MsgResult;

const QString Alias = QStringLiteral(":QUORVELLA:");
constexpr int MainSection = 0;
// The grid's columns: No, By Reference, Image Location, Substitute.
constexpr int ByReferenceColumn = 1;
constexpr int LocationColumn = 2;
constexpr int SubstituteColumn = 3;
// How often a save shows its progress in the grid, in milliseconds.
constexpr int GridRefreshInterval = 100;
// A listing works for at most a slice at a time before the window's events run, and lets them
// run every ListingWaitMs while it waits for a preview. What it listed is shown at once, and then
// at most every ListingShowMs: while rows are listed each showing makes them durable, a synced
// commit whose time the disk decides, so they are kept few.
constexpr qint64 ListingSliceMs = 20;
constexpr qint64 ListingShowMs = 250;
constexpr std::chrono::milliseconds ListingWaitMs{10};
constexpr int AlwaysPromptValue = 23;

// Opens drive C in the desktop's file manager, telling the user what failed when it cannot.
void LaunchExplorer() {
    const QString root = QStringLiteral("C:\\");
    qv::win::openWithDesktop(root, [root](qv::win::DesktopFailure failure) {
        qv::ui::showError(qv::win::desktopFailureText(root, failure));
    });
}

// The single formats of the Select dialog's filter, in the dialog's order.
const QList<std::pair<const char*, const char*>>& singleFormats() {
    static const QList<std::pair<const char*, const char*>> formats = {
        {"AFX  (*.afx)", "*.afx"},
        {"AT&T Group 4 (*.att)", "*.att"},
        {"Brook Trout (*.301)", "*.301"},
        {"CALS (*.cal)", "*.cal"},
        {"CIF (*.cif)", "*.cif"},
        {"Clip Board (*.clp)", "*.clp"},
        {"FlashPix (*.fpx)", "*.fpx"},
        {"Gem IMG (*.img)", "*.img"},
        {"GIF (*.gif)", "*.gif"},
        {"Halo CUT (*.cut)", "*.cut"},
        {"IBM IOCA (*.ica)", "*.ica"},
        {"IBM MODCA (*.mod)", "*.mod"},
        {"IFF ILBM (*.iff)", "*.iff"},
        {"Imnet (*.imt)", "*.imt"},
        {"JPEG (*.jpg)", "*.jpg"},
        {"Kofax (*.kfx)", "*.kfx"},
        {"Laser View (*.lv)", "*.lv"},
        {"Mac Paint (*.mac)", "*.mac"},
        {"Mac Pict (*.pct)", "*.pct"},
        {"Meta File (*.wmf)", "*.wmf"},
        {"MS Paint (*.msp)", "*.msp"},
        {"Multipage PCX (*.dcx)", "*.dcx"},
        {"NCR (*.ncr)", "*.ncr"},
        {"PBM (*.pbm)", "*.pbm"},
        {"PCT (*.pct)", "*.pct"},
        {"PCX (*.pcx)", "*.pcx"},
        {"PGM (*.pgm)", "*.pgm"},
        {"Photo CD (*.pcd)", "*.pcd"},
        {"Photo Shop (*.psd)", "*.psd"},
        {"PNG (*.png)", "*.png"},
        {"Postscript (*.eps)", "*.eps"},
        {"PPM (*.ppm)", "*.ppm"},
        {"Silicon Graphics (*.sgi)", "*.sgi"},
        {"Story Board (*.gx2)", "*.gx2"},
        {"Sun Raster (*.ras)", "*.ras"},
        {"Targa (*.tga)", "*.tga"},
        {"Tiff (*.tif)", "*.tif"},
        {"Windows Bitmap (*.bmp)", "*.bmp"},
        {"Windows DIB (*.dib)", "*.dib"},
        {"Windows RLE (*.rle)", "*.rle"},
        {"Windows ICON (*.ico)", "*.ico"},
        {"Word Perfect (*.wpg)", "*.wpg"},
        {"X Bitmap (*.xbm)", "*.xbm"},
        {"X Pixmap (*.xpm)", "*.xpm"},
        {"X Window Dump (*.xwd)", "*.xwd"},
    };
    return formats;
}

QList<qv::ui::FileFilter> selectFilter() {
    QList<qv::ui::FileFilter> filters;
    QStringList all;
    for (const auto& [text, pattern] : singleFormats())
        all << QString::fromLatin1(pattern);
    filters.append({QStringLiteral("All files (*.*)"), QStringLiteral("*.*")});
    filters.append({QStringLiteral("Quorvella compatible"), all.join(QLatin1Char(';'))});
    for (const auto& [text, pattern] : singleFormats())
        filters.append({QString::fromLatin1(text), QString::fromLatin1(pattern)});
    return filters;
}

void addFilesOfDir(const QString& dir, QStringList& list) {
    const QFileInfoList entries =
        QDir(qv::win::toNativePath(dir)).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries)
        list << AddBackslash(dir) + entry.fileName();
}

void addFilesOfTree(const QString& dir, QStringList& list) {
    addFilesOfDir(dir, list);
    const QFileInfoList subdirs = QDir(qv::win::toNativePath(dir))
                                      .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& sub : subdirs)
        if (!sub.isSymLink())
            addFilesOfTree(AddBackslash(dir) + sub.fileName(), list);
}

// The longest path that an image record can keep as its file reference.
int ActualFileNameLength() {
    return FindCatalogTable(FotoInfoTableName)->definition.field(ActualFileNameField)->size;
}

// The row error of a file whose path does not fit the image record's reference; it fits the
// batch's error field.
QString ReferencePathTooLongText() {
    return QStringLiteral("File path is longer than ") + QString::number(ActualFileNameLength()) +
           QStringLiteral(" characters and cannot be kept as a File Reference.");
}

// What keeps a listed file from being read, in the words of the batch's error field and of the
// question after it; nothing when it is a file the kit may read. Each names the real cause:
// a medium taken out is only one of them.
struct FileTrouble {
    QString rowError;
    QString cause; // follows "The file "<path>" " in the question
};

std::optional<FileTrouble> troubleOf(const QString& location) {
    const qv::win::NativePath native = qv::win::resolveDrivePath(location);
    switch (native.problem) {
    case qv::win::PathProblem::ControlCharacter:
        return FileTrouble{QStringLiteral("File name holds a tab or another control character."),
                           QStringLiteral("cannot be read: its name holds a tab or another "
                                          "control character.")};
    case qv::win::PathProblem::Ambiguous:
        return FileTrouble{QStringLiteral("Two files differ from this name only in case."),
                           QStringLiteral("cannot be read: the files ") +
                               native.matches.join(QStringLiteral(" and ")) +
                               QStringLiteral(" differ from its name only in case.")};
    case qv::win::PathProblem::NoDriveLetter:
        return FileTrouble{QStringLiteral("File name has no drive letter."),
                           QStringLiteral("cannot be read: it is not a full path with a drive "
                                          "letter.")};
    case qv::win::PathProblem::NotReady:
    case qv::win::PathProblem::None:
        break;
    }
    switch (qv::win::fileKind(native.path)) {
    case qv::win::FileKind::Regular:
        return std::nullopt;
    case qv::win::FileKind::Folder:
        return FileTrouble{QStringLiteral("This is a folder, not a file."),
                           QStringLiteral("is a folder, not a file.")};
    case qv::win::FileKind::Special:
        return FileTrouble{QStringLiteral("This is a device, a pipe or a socket, not a file."),
                           QStringLiteral("is a device, a pipe or a socket, not a file.")};
    case qv::win::FileKind::Missing:
        break;
    }
    return FileTrouble{QStringLiteral("File does not exist or is unavailable."),
                       QStringLiteral("cannot be located (probably due to a media change).")};
}

// Where the substitute bitmap of a reference would be: the file's path with ".BMP" for its last
// four characters.
QString substituteCandidate(const QString& location) {
    return location.chopped(4) + QStringLiteral(".BMP");
}

// The substitute bitmap of a reference: the candidate, when that names a regular file other than
// the file itself (a bitmap is never its own substitute); empty otherwise.
QString substituteOf(const QString& location) {
    const QString substitute = substituteCandidate(location);
    return IsSubstituteOf(qv::win::toNativePath(substitute), qv::win::toNativePath(location))
               ? substitute
               : QString();
}

QString errorLogHeader() {
    return QStringLiteral("ERROR LOG - ADDED IMAGES. ") +
           QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
}

// Buttons that stand under columns of a grid: each pair is centred under its column, within
// the grid's width, and follows the column when it is resized or the grid scrolls.
class ColumnButtons : public QWidget {
public:
    ColumnButtons(QTableView* grid, QWidget* parent) : QWidget(parent), grid_(grid) {
        QHeaderView* header = grid->horizontalHeader();
        connect(header, &QHeaderView::sectionResized, this, [this] { place(); });
        connect(header, &QHeaderView::geometriesChanged, this, [this] { place(); });
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
        grid->installEventFilter(this);
    }

    void addPair(int column, QPushButton* first, QPushButton* second) {
        first->setParent(this);
        second->setParent(this);
        pairs_.append({column, first, second});
        setFixedHeight(std::max(first->sizeHint().height(), second->sizeHint().height()));
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == grid_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            place();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    struct Pair {
        int column;
        QPushButton* first;
        QPushButton* second;
    };

    void place() {
        const QHeaderView* header = grid_->horizontalHeader();
        // The grid's columns start after its frame and its row header, both in this widget's
        // coordinates.
        const int origin = grid_->mapTo(parentWidget(), QPoint(0, 0)).x() - x() +
                           grid_->viewport()->geometry().left();
        for (const Pair& pair : pairs_) {
            const int left = origin + header->sectionViewportPosition(pair.column);
            const int width = header->sectionSize(pair.column);
            // Each button is as wide as its text needs, not a push button's usual least width,
            // so a pair stays under a narrow column; one wider than its column still keeps
            // within the grid's own width (the last column's None ran past the grid's edge).
            const int text = std::max(fontMetrics().horizontalAdvance(pair.first->text()),
                                      fontMetrics().horizontalAdvance(pair.second->text()));
            const int each = std::max(width / 2, text + 16);
            const int start =
                std::max(0, std::min(left + (width - 2 * each) / 2, this->width() - 2 * each));
            pair.first->setGeometry(start, 0, each, height());
            pair.second->setGeometry(start + each, 0, each, height());
        }
    }

    QTableView* grid_;
    QList<Pair> pairs_;
};

// Makes the read-ahead the one that Stop and Cancel drop the jobs of, while it lives.
class CurrentReadAhead {
public:
    CurrentReadAhead(ReadAhead*& current, ReadAhead* ahead) : current_(current) {
        current_ = ahead;
    }
    ~CurrentReadAhead() { current_ = nullptr; }
    CurrentReadAhead(const CurrentReadAhead&) = delete;
    CurrentReadAhead& operator=(const CurrentReadAhead&) = delete;

private:
    ReadAhead*& current_;
};

} // namespace

void CreateStorageTable(const QString& path) {
    if (qv::db::tableExists(path))
        qv::db::deleteTable(path);
    using qv::db::field;
    qv::db::TableDef def;
    def.fields = {field("Image Number", "I"),      field("By Reference", "L"),
                  field("Image Location", "A255"), field("File Size", "I"),
                  field("Substitute Image", "L"),  field("Delete File", "A1"),
                  field("Error", "A100"),          field("Thumbnail", "G1")};
    def.indexes = {qv::db::primaryKey("Image Number")};
    qv::db::createTable(path, def);
}

QStringList BuildFileList(const QString& path) {
    QStringList list;
    const QFileInfo info(qv::win::toNativePath(path));
    if (info.isDir() && !info.isHidden())
        addFilesOfTree(path.endsWith(QLatin1Char('\\')) ? path.chopped(1) : path, list);
    else
        list << path;
    return list;
}

TAddEditForm::TAddEditForm(QWidget* parent) : BatchDialog(AcquirePath::Files, parent) {
    setObjectName(QStringLiteral("AddEditForm"));
    setWindowTitle(QStringLiteral("Add/Update Image(s)"));
    setAcceptDrops(true);

    albumBox_ = new QComboBox(this);
    GridData = new qv::data::Dataset(this);
    GridData->setAutoEdit(true);
    FileGrid = new qv::data::DataGrid(this);
    FileGrid->setObjectName(QStringLiteral("FileGrid"));
    FileGrid->setToolTip(QStringLiteral("Drag and Drop from Explorer"));
    DBImage1 = new qv::data::DbImage(this);
    DBImage1->setObjectName(QStringLiteral("DBImage1"));
    DBImage1->setFixedSize(124, 124);
    DBImage1->setAlignment(Qt::AlignCenter);
    DBImage1->setFrameShape(QFrame::Panel);
    DBImage1->installEventFilter(this);
    fileSize_ = new QLabel(this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusText"));
    suppressCheck_ = new QCheckBox(QStringLiteral("Suppress Thumbnail creation"), this);
    suppressCheck_->setToolTip(QStringLiteral("File Reference Only"));
    autoPreviewCheck_ = new QCheckBox(QStringLiteral("Auto Create"), this);
    autoPreviewCheck_->setChecked(true);
    stopButton_ = new QPushButton(QStringLiteral("Stop"), this);
    stopButton_->setVisible(false);

    auto button = [this](const QString& text, const std::function<void()>& onClick) {
        return commandButton(text, onClick);
    };
    auto* buttons = new QHBoxLayout;
    auto* select = button(QStringLiteral("&Select"), [this] { Button6Click(); });
    select->setToolTip(QStringLiteral("Load Files into Batch Storage"));
    buttons->addWidget(select);
    buttons->addWidget(button(QStringLiteral("Launch &Explorer"), [] { LaunchExplorer(); }));
    buttons->addWidget(button(QStringLiteral("&Remove"), [this] { RemoveButnClick(); }));
    buttons->addWidget(button(QStringLiteral("Remo&ve All"), [this] { Button7Click(); }));
    auto* up = button(QStringLiteral("Up"), [this] { MoveRow(true); });
    up->setToolTip(QStringLiteral("Move Up"));
    buttons->addWidget(up);
    auto* down = button(QStringLiteral("Down"), [this] { MoveRow(false); });
    down->setToolTip(QStringLiteral("Move Down"));
    buttons->addWidget(down);
    // All and None of the check box columns stand under their columns.
    auto named = [](QPushButton* b, const char* name) {
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto* columnButtons = new ColumnButtons(FileGrid, this);
    columnButtons->addPair(
        ByReferenceColumn,
        named(button(QStringLiteral("All"),
                     [this] { SetAllRows(QStringLiteral("By Reference"), true); }),
              "AllRefsButn"),
        named(button(QStringLiteral("None"),
                     [this] { SetAllRows(QStringLiteral("By Reference"), false); }),
              "NoRefsButn"));
    columnButtons->addPair(
        SubstituteColumn,
        named(button(QStringLiteral("All"),
                     [this] { SetAllRows(QStringLiteral("Substitute Image"), true); }),
              "AllSubsButn"),
        named(button(QStringLiteral("None"),
                     [this] { SetAllRows(QStringLiteral("Substitute Image"), false); }),
              "NoSubsButn"));
    auto* okButton = button(QStringLiteral("&OK"), [this] { OKBtnClick(); });
    okButton->setDefault(true);
    auto* cancelButton = button(QStringLiteral("&Cancel"), [this] { reject(); });
    cancelButton_ = cancelButton;
    connect(stopButton_, &QPushButton::clicked, this, &TAddEditForm::StopButnClick);
    connect(suppressCheck_, &QCheckBox::toggled, this,
            [this](bool on) { suppressThumbnails = on; });
    connect(autoPreviewCheck_, &QCheckBox::toggled, this, [this](bool on) { autoPreview = on; });
    // The batch cursor follows the row the grid stands on; a check box toggled in the grid is
    // stored at once.
    connect(GridData, &qv::data::Dataset::recordChanged, this, [this] { followGrid(); });
    connect(GridData, &qv::data::Dataset::stateChanged, this, [this](qv::data::State state) {
        if (state == qv::data::State::Edit && !busy_)
            QTimer::singleShot(0, this, [this] { syncFromGrid(); });
    });
    commands_ << albumBox_ << FileGrid << suppressCheck_ << autoPreviewCheck_;
    addingOnly(albumBox_);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Album")));
    top->addWidget(albumBox_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Drag and Drop supported")));
    bottom->addWidget(suppressCheck_);
    bottom->addWidget(autoPreviewCheck_);
    bottom->addStretch();
    // The status text (two lines at most, a long path cut at the right) and the Stop button
    // keep their room while hidden, so a save leaves the dialog the size it had.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(QStringLiteral("M")) * 16);
    status_->setFixedHeight(status_->fontMetrics().lineSpacing() * 2);
    for (QWidget* w : {static_cast<QWidget*>(status_), static_cast<QWidget*>(stopButton_)}) {
        QSizePolicy kept = w->sizePolicy();
        kept.setRetainSizeWhenHidden(true);
        w->setSizePolicy(kept);
    }
    bottom->addWidget(status_, 1);
    bottom->addWidget(stopButton_);
    bottom->addWidget(okButton);
    bottom->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    auto* middle = new QHBoxLayout;
    auto* batchColumn = new QVBoxLayout;
    batchColumn->setSpacing(2);
    batchColumn->addWidget(FileGrid, 1);
    batchColumn->addWidget(columnButtons);
    middle->addLayout(batchColumn, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(DBImage1);
    side->addWidget(new QLabel(QStringLiteral("File Size (bytes)")));
    side->addWidget(fileSize_);
    side->addStretch();
    middle->addLayout(side);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    layout->addLayout(bottom);
    // The user may widen the dialog to read long paths: the location column takes the width.
    qv::ui::setUserSized(this);
    resize(760, 480);
    FormCreate();
}

TAddEditForm::~TAddEditForm() {
    // This class's own closing, named: from a destructor a virtual call reaches no override.
    TAddEditForm::FormClose();
}

QString TAddEditForm::storagePath() const {
    return CurrentAcquireCall().workDir + QStringLiteral("STORAGE.DB");
}

bool TAddEditForm::openStorage() {
    if (!qv::db::tableExists(storagePath()))
        CreateStorageTable(storagePath());
    StorageTable.open(storagePath());
    return true;
}

void TAddEditForm::FormCreate() {
    const AcquireCall& call = CurrentAcquireCall();
    adding_ = call.newImages;
    kitLoaded_ = LoadImageGear();
    struct Step {
        qv::db::Cursor* table;
        QString name;
        QString path;
    } steps[] = {
        {&StorageTable, QStringLiteral("STORAGE.DB"), storagePath()},
        {&FotoTable, FotoInfoTableName, Alias + FotoInfoTableName},
        {&AlbumTable, LkAlbumTableName, Alias + LkAlbumTableName},
        {&VolTable, VolLabelTableName, Alias + VolLabelTableName},
    };
    for (const Step& step : steps) {
        try {
            if (step.table == &StorageTable)
                openStorage();
            else
                step.table->open(step.path);
        } catch (const std::exception&) {
            qv::ui::showError(QStringLiteral("Cannot initialise the data table ") + step.name +
                              QStringLiteral("."));
            setUpOk = false;
            return;
        }
    }
    alwaysPrompt = ReadRegInt(MainSection, AlwaysPromptValue) != 0;
    fillAlbumBox();
    if (adding_) {
        FotoTable.append();
        // An album id that the album list does not hold chooses none, so OK asks for one
        // instead of adding to whichever album the list shows first.
        if (call.albumId.isEmpty() || !chooseAlbum(call.albumId))
            albumBox_->setCurrentIndex(-1);
        refreshGrid();
        return;
    }
    if (!locateUpdatedImage(call))
        return;
    if (!StorageTable.isEmpty()) {
        try {
            remakeStorageTable();
        } catch (const std::exception&) {
            qv::ui::showError(QStringLiteral("Cannot initialise data table STORAGE.DB."), true);
            setUpOk = false;
            return;
        }
    }
    if (FotoTable.value(ImageReferenceField).toBool()) {
        StorageTable.append();
        StorageTable.setValue(ImageNumberField, 1);
        StorageTable.setValue(QStringLiteral("By Reference"), true);
        StorageTable.setValue(QStringLiteral("Image Location"),
                              FotoTable.value(ActualFileNameField));
        StorageTable.setValue(SubstituteImageField, FotoTable.value(SubstituteImageField).toBool());
        StorageTable.setValue(QStringLiteral("File Size"), FotoTable.value(ImageSizeField));
        StorageTable.post();
        FotoTable.edit();
    } else {
        if (!SlidTable.open(AlbumTable, false)) {
            setUpOk = false;
            return;
        }
        if (!SlidTable.table().findKey({call.pictureNumber, PictureTypeImage})) {
            qv::ui::showInformation(PictureNotFoundForUpdateText());
            setUpOk = false;
            return;
        }
        FotoTable.edit();
    }
    refreshGrid();
}

void TAddEditForm::FormClose() {
    if (closed_)
        return;
    closed_ = true;
    unloadKit();
    StorageTable.close();
    FotoTable.close(); // a pending record that was never saved goes with it
    SlidTable.close();
    AlbumTable.close();
    VolTable.close();
}

void TAddEditForm::done(int result) {
    if (!busy_)
        cancelled_.reset();
    if (busy_) {
        if (result == QDialog::Rejected) {
            cancelled_ = result;
            stopRequest = true;
            stopped();
        }
        return;
    }
    // The batch outlasts the dialog: rows listed and not stored come back in the next call.
    BatchDialog::done(result);
}

void TAddEditForm::stopped() {
    // No file is read any more for a run that stops: the readings under way are thrown away.
    if (readAhead_)
        readAhead_->cancel();
}

void TAddEditForm::closeIfCancelled() {
    if (!cancelled_)
        return;
    const int result = *cancelled_;
    cancelled_.reset();
    done(result);
}

QString TAddEditForm::temporaryFile() const {
    return CurrentAcquireCall().workDir + TemporaryBaseName + QStringLiteral(".bmp");
}

QString TAddEditForm::workerTemporaryBase() const {
    return QDir(qv::win::toNativePath(CurrentAcquireCall().workDir)).filePath(TemporaryBaseName);
}

void TAddEditForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!busy_ && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TAddEditForm::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << qv::win::toDrivePath(url.toLocalFile());
    event->acceptProposedAction();
    DropPaths(paths);
}

void TAddEditForm::refreshGrid() {
    if (!StorageTable.isOpen())
        return;
    const bool had = StorageTable.hasRecord() && !StorageTable.isEmpty();
    const QVariant current = had ? StorageTable.value(ImageNumberField) : QVariant();
    syncing_ = true;
    try {
        if (!GridData->isOpen()) {
            GridData->setTableName(storagePath());
            GridData->open();
            using qv::data::Column;
            using qv::data::ColumnKind;
            Column number{QStringLiteral("Image Number"), QStringLiteral("No"), 4};
            number.readOnly = true;
            Column location{QStringLiteral("Image Location"), QStringLiteral("Image Location"), 45,
                            ColumnKind::Path};
            location.readOnly = true;
            FileGrid->setDataset(GridData,
                                 {number,
                                  Column{QStringLiteral("By Reference"),
                                         QStringLiteral("By Reference"), 13, ColumnKind::Check},
                                  location,
                                  Column{QStringLiteral("Substitute Image"),
                                         QStringLiteral("Substitute"), 10, ColumnKind::Check}});
            // The columns at their own widths are the least the grid shows; what the dialog
            // is given beyond them goes to the location.
            FileGrid->setMinimumWidth(FileGrid->columnsWidth());
            FileGrid->horizontalHeader()->setSectionResizeMode(LocationColumn,
                                                               QHeaderView::Stretch);
            DBImage1->setField(GridData, QStringLiteral("Thumbnail"));
        } else {
            GridData->refresh();
        }
        if (current.isValid())
            GridData->findKey({current});
    } catch (const std::exception&) {
    }
    syncing_ = false;
    if (current.isValid())
        StorageTable.findKey({current});
    showFileSize();
}

void TAddEditForm::refreshGridEvery(int milliseconds) {
    if (milliseconds > 0 && gridShown_.isValid() && !gridShown_.hasExpired(milliseconds))
        return;
    refreshGrid();
    gridShown_.start();
}

void TAddEditForm::followGrid() {
    if (syncing_ || busy_ || !GridData->isOpen() || !GridData->hasRecord() ||
        !StorageTable.isOpen() || StorageTable.state() != EditState::Browse)
        return;
    StorageTable.findKey({GridData->value(ImageNumberField)});
    showFileSize();
}

void TAddEditForm::syncFromGrid() {
    if (!GridData->isOpen() || !StorageTable.isOpen())
        return;
    if (GridData->state() != qv::data::State::Browse)
        GridData->post();
    StorageTable.refresh();
    if (GridData->hasRecord())
        StorageTable.findKey({GridData->value(ImageNumberField)});
}

void TAddEditForm::showFileSize() {
    const bool row = StorageTable.isOpen() && StorageTable.hasRecord() && !StorageTable.isEmpty();
    fileSize_->setText(row ? StorageTable.value(QStringLiteral("File Size")).toString()
                           : QString());
}

void TAddEditForm::remakeStorageTable() {
    GridData->close();
    StorageTable.close();
    // Emptied in one step where it is there: deleting and making it again would leave no batch
    // table at all after a failure in between.
    if (qv::db::tableExists(storagePath()))
        qv::db::emptyTable(storagePath());
    else
        CreateStorageTable(storagePath());
    StorageTable.open(storagePath());
}

void TAddEditForm::FileGridDblClick() {
    if (busy_ || !StorageTable.isOpen() || StorageTable.isEmpty())
        return;
    syncFromGrid();
    PreviewBatchFile();
    if (StorageTable.state() != EditState::Browse)
        StorageTable.post();
    refreshGrid();
}

bool TAddEditForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DBImage1 && event->type() == QEvent::MouseButtonDblClick) {
        FileGridDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

std::optional<int> TAddEditForm::appendBatchFile(const QString& file, bool dropped, bool& goOn) {
    if (!adding_ && !StorageTable.isEmpty()) {
        qv::ui::showInformation(
            dropped ? QStringLiteral("Only one image can be used to update.\r\nRemove the exists "
                                     "record and replace.")
                    : QStringLiteral("Only one image can be used to update.\r\nRemove the "
                                     "existing record if necessary."),
            true);
        goOn = false;
        return std::nullopt;
    }
    // A device, a pipe or a socket is no image file, and opening one could wait for ever: it is
    // named and passed over, and the listing goes on.
    if (qv::win::fileKind(qv::win::toNativePath(file)) == qv::win::FileKind::Special) {
        qv::ui::showInformation(QStringLiteral("\"") + file +
                                    QStringLiteral("\" is a device, a pipe or a socket, not a "
                                                   "file.\r\nIt cannot be added to an Album."),
                                true);
        return std::nullopt;
    }
    try {
        int number = 1;
        if (!StorageTable.isEmpty()) {
            StorageTable.last();
            number = StorageTable.value(ImageNumberField).toInt() + 1;
        }
        StorageTable.append();
        StorageTable.setValue(ImageNumberField, number);
        StorageTable.setValue(QStringLiteral("By Reference"), true);
        StorageTable.setValue(SubstituteImageField, false);
        StorageTable.setValue(QStringLiteral("Image Location"), file);
        // Measured without opening it: what only looks like a file is never opened here.
        const qint64 size = DriveFileSize(file);
        if (size >= 0)
            StorageTable.setValue(QStringLiteral("File Size"), qint64(size));
        StorageTable.post();
        return number;
    } catch (const std::exception&) {
        failListing();
        goOn = false;
        return std::nullopt;
    }
}

void TAddEditForm::failListing() {
    if (StorageTable.state() != EditState::Browse)
        StorageTable.cancel();
    qv::ui::showInformation(QStringLiteral("Cannot create file list"), true);
}

bool TAddEditForm::fillPreview(int number, const FileReading& reading) {
    try {
        if (!StorageTable.findKey({number}))
            return true;
        PreviewBatchFile(reading);
        if (StorageTable.state() != EditState::Browse)
            StorageTable.post();
        return true;
    } catch (const std::exception&) {
        failListing();
        return false;
    }
}

void TAddEditForm::listFiles(const QStringList& files, bool dropped, ReadAhead* ahead) {
    const auto stopping = [this] { return stopRequest || cancelled_.has_value(); };
    // The rows listed in a moment reach the disk together: the batch is a work table, and the
    // grid reads what is on disk.
    WorkTableBatch batch(StorageTable);
    // Once every row is listed and durable, the previews still to come go into their rows inside
    // one unit of work, through which the grid reads them at once: they become durable together
    // when the listing ends, one synced commit (whose time the disk decides) instead of one each
    // time they are shown.
    std::optional<qv::db::UnitOfWork> previewsUnit;
    // The rows whose previews are due, in the order listed: the file's job and the row's number.
    std::vector<std::pair<size_t, int>> due;
    size_t nextFile = 0;
    size_t nextPreview = 0;
    bool goOn = true;
    int lastListed = 0;
    int lastPreviewed = 0;
    bool unshown = false;
    QElapsedTimer shown;
    const auto rowsListed = [&] { return !goOn || nextFile >= size_t(files.size()); };
    const auto done = [&] { return rowsListed() && nextPreview >= due.size(); };
    // Shows what was listed (the rows made durable first), drawn in the grid, which stands on
    // the newest row while rows are listed and then on the newest preview.
    const auto show = [&] {
        if (!previewsUnit)
            batch.commitAndGoOn();
        const int current = rowsListed() && lastPreviewed != 0 ? lastPreviewed : lastListed;
        if (current != 0)
            StorageTable.findKey({current});
        refreshGrid();
        unshown = false;
        shown.start();
        if (!previewsUnit && rowsListed() && !done() && !stopping()) {
            batch.commit();
            previewsUnit.emplace();
            qv::db::UnitOfWork::attach({StorageTable.table()});
        }
    };
    // Each round does one thing (shows what was listed, or lists rows and puts in previews for
    // a slice, or waits a moment for a preview) and then lets the window's events run.
    QElapsedTimer slice;
    while (!stopping()) {
        if (unshown && (done() || !shown.isValid() || shown.hasExpired(ListingShowMs))) {
            show();
        } else if (done()) {
            break;
        } else {
            slice.start();
            bool worked = false;
            while (!rowsListed() && !stopping() && !slice.hasExpired(ListingSliceMs)) {
                const std::optional<int> number =
                    appendBatchFile(files[qsizetype(nextFile)], dropped, goOn);
                if (number) {
                    lastListed = *number;
                    unshown = true;
                    if (ahead)
                        due.emplace_back(nextFile, *number);
                }
                ++nextFile;
                worked = true;
            }
            // The previews that have come, in the order of their rows.
            while (ahead && nextPreview < due.size() && !stopping() &&
                   !slice.hasExpired(ListingSliceMs) &&
                   ahead->awaitReading(due[nextPreview].first, std::chrono::milliseconds(0))) {
                const std::optional<FileReading> reading = ahead->take(due[nextPreview].first, {});
                if (!fillPreview(due[nextPreview].second, reading ? *reading : FileReading())) {
                    goOn = false;
                    nextPreview = due.size();
                    break;
                }
                lastPreviewed = due[nextPreview].second;
                unshown = true;
                ++nextPreview;
                worked = true;
            }
            // Only previews are due, and none has come: wait a moment for the next.
            if (!worked && rowsListed() && ahead && nextPreview < due.size())
                ahead->awaitReading(due[nextPreview].first, ListingWaitMs);
        }
        QCoreApplication::processEvents();
    }
    // What was listed before a Stop or a Cancel is kept.
    if (unshown)
        show();
    if (previewsUnit)
        previewsUnit->commit();
    batch.commit();
}

void TAddEditForm::AppendFiles(const QStringList& files, bool dropped) {
    if (busy_)
        return;
    // With previews, the files are decoded on the worker threads while their rows are listed,
    // and each preview goes into its row as it comes.
    std::unique_ptr<ReadAhead> ahead;
    if (autoPreview) {
        std::vector<ReadAhead::Job> jobs;
        // Each file is read through the path listed, never through another spelling of it
        // that a case twin beside it would answer to.
        for (const QString& file : files) {
            const QString native = qv::win::toNativePath(file);
            jobs.push_back([file, native](const QString& temporaryFile) {
                FileReading reading;
                reading.readThumbnail(file, native, temporaryFile);
                return reading;
            });
        }
        ahead = std::make_unique<ReadAhead>(std::move(jobs), workerTemporaryBase());
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Stop ends the listing and Cancel the dialog; nothing else answers while files are listed.
    setBusy(true, true);
    cancelButton_->setEnabled(true);
    listing_ = true;
    stopRequest = false;
    try {
        const CurrentReadAhead current(readAhead_, ahead.get());
        listFiles(files, dropped, ahead.get());
    } catch (const std::exception&) {
        failListing();
    }
    ahead.reset();
    listing_ = false;
    // A Stop ended this listing; the next save starts without it.
    stopRequest = false;
    setBusy(false, false);
    QGuiApplication::restoreOverrideCursor();
    refreshGrid();
    closeIfCancelled();
}

void TAddEditForm::Button6Click() {
    qv::ui::FileDialogRequest request;
    request.mode = qv::ui::FileDialogMode::OpenMultiple;
    request.filters = selectFilter();
    request.pathMustExist = true;
    request.fileMustExist = true;
    const qv::ui::FileDialogResult result = qv::ui::fileDialog(request);
    if (result.accepted && !result.files.isEmpty())
        AppendFiles(result.files, false);
}

void TAddEditForm::DropPaths(const QStringList& paths) {
    if (busy_)
        return;
    QStringList files;
    for (const QString& path : paths)
        files << BuildFileList(path);
    AppendFiles(files, true);
}

void TAddEditForm::RemoveButnClick() {
    if (StorageTable.isOpen() && !StorageTable.isEmpty() && StorageTable.hasRecord())
        StorageTable.deleteRecord();
    refreshGrid();
}

void TAddEditForm::Button7Click() {
    try {
        remakeStorageTable();
    } catch (const std::exception&) {
        qv::ui::showError(QStringLiteral("Cannot initialise the Storage table."), true);
        setUpOk = false;
        reject();
        return;
    }
    refreshGrid();
}

void TAddEditForm::MoveRow(bool up) {
    if (SwapBatchRow(StorageTable, up))
        refreshGrid();
}

void TAddEditForm::SetAllRows(const QString& name, bool value) {
    if (busy_ || !StorageTable.isOpen() || StorageTable.isEmpty())
        return;
    syncFromGrid();
    // Every row changes, or none does.
    try {
        ChangeTogether(StorageTable, [&] {
            for (StorageTable.first(); StorageTable.hasRecord() && !StorageTable.eof();
                 StorageTable.next()) {
                if (!StorageTable.isNull(name) && StorageTable.value(name).toBool() == value)
                    continue;
                StorageTable.edit();
                StorageTable.setValue(name, value);
                StorageTable.post();
            }
        });
    } catch (const std::exception& e) {
        failRowEdit(e, StorageTable);
    }
    StorageTable.first();
    refreshGrid();
}

void TAddEditForm::PreviewBatchFile() {
    PreviewBatchFile(FileReading());
}

void TAddEditForm::PreviewBatchFile(const FileReading& reading) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    releaseCurrentImage();
    const bool hasPreview = !StorageTable.value(ThumbnailField).toByteArray().isEmpty();
    if (!hasPreview) {
        const QString file = StorageTable.value(QStringLiteral("Image Location")).toString();
        const ThumbnailReading preview = reading.thumbnail(file, temporaryFile());
        if (preview.loaded && preview.step == ThumbnailStep::Made) {
            if (StorageTable.state() == EditState::Browse)
                StorageTable.edit();
            StorageTable.setValue(ThumbnailField, preview.blob);
        } else if (preview.loaded) {
            ReportThumbnailFailure(preview.step, AcquirePath::Files);
            showPreviewFailure();
        }
    }
    QGuiApplication::restoreOverrideCursor();
}

void TAddEditForm::OKBtnClick() {
    if (busy_)
        return;
    syncFromGrid();
    if (StorageTable.state() != EditState::Browse)
        StorageTable.post();
    if (StorageTable.isEmpty()) {
        qv::ui::showInformation(
            QStringLiteral("An Image has not been selected to be added to an Album."), true);
        return;
    }
    if (albumNominated())
        finishSave(SaveBatchImages());
    closeIfCancelled();
}

bool TAddEditForm::mayAskForLabels(const QString& file) const {
    const QChar letter = file.isEmpty() ? QChar() : file.at(0).toUpper();
    const int slot = letter.unicode() - 'A';
    if (slot < 0 || slot >= 26 || !askFlags_[size_t(slot)])
        return false;
    const int type = qv::win::driveType(letter);
    return alwaysPrompt || type == qv::win::DriveRemovable || type == qv::win::DriveRemote;
}

QString TAddEditForm::referenceVolumeLabel(const QString& file) {
    // Labels longer than a volume label can hold are compared and stored as the register
    // keeps them.
    QString volume = qv::win::upperCased(ReadVolumeLabel(file)).left(11);
    const QChar letter = file.isEmpty() ? QChar() : file.at(0).toUpper();
    const int slot = letter.unicode() - 'A';
    bool mediaMissing = true;
    if (!volume.isEmpty() && VolTable.findKey({volume}))
        mediaMissing = VolTable.value(MediaDescriptionField).toString().isEmpty();
    if ((volume.isEmpty() || mediaMissing) && mayAskForLabels(file)) {
        refreshGridEvery(0);
        const QString question =
            volume.isEmpty() ? NoVolumeOrMediaLabelQuestion() : NoMediaLabelQuestion();
        if (qv::ui::ask(question) == MsgResult::Yes) {
            const QString diskLabel = qv::win::volumeLabel(letter);
            const LabelsOutcome outcome = RunLabelsDialog(file, volume);
            // The register row joins the file's unit; the disk's label is no table, so a
            // unit that rolls back puts the old label back on the disk itself.
            if (qv::win::volumeLabel(letter) != diskLabel)
                qv::db::UnitOfWork::onRollback(
                    [letter, diskLabel] { qv::win::setVolumeLabel(letter, diskLabel); });
            if (outcome.result == LabelsOutcome::Ok)
                volume = outcome.volumeLabel;
            else if (outcome.result != LabelsOutcome::Other)
                volume.clear();
        }
    }
    if (slot >= 0 && slot < 26)
        askFlags_[size_t(slot)] = false;
    return volume;
}

void TAddEditForm::writeErrorLog(const QMap<int, QString>& storedLines) {
    QMap<int, QString> lines = storedLines;
    for (StorageTable.first(); StorageTable.hasRecord() && !StorageTable.eof();
         StorageTable.next()) {
        const QString error = StorageTable.value(QStringLiteral("Error")).toString();
        if (error.isEmpty())
            continue;
        lines.insert(StorageTable.value(ImageNumberField).toInt(),
                     StorageTable.value(QStringLiteral("Image Location")).toString() +
                         QStringLiteral(" - ") + error);
        StorageTable.edit();
        StorageTable.setValue(QStringLiteral("Error"), QVariant());
        StorageTable.post();
    }
    StorageTable.first();
    QString text = errorLogHeader() + QStringLiteral("\r\n\r\n");
    for (const QString& line : std::as_const(lines))
        text += line + QStringLiteral("\r\n");
    const QString log = CurrentAcquireCall().workDir + QStringLiteral("ERRORS.TXT");
    QFile file(qv::win::toNativePath(log));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toLocal8Bit());
    file.close();
    qv::ui::showInformation(
        QStringLiteral(
            "QUORVELLA has finished adding new images.\r\nThere have been some PROBLEMS during "
            "the process.\r\nSome files may not be added as expected\r\nand some may not have "
            "been added at all.\r\n\r\nQUORVELLA has created an error log of the\r\nproblems "
            "encountered.  Notepad will now be launch for\r\nyou to review the errors.  You "
            "will then be returned to the\r\nAdd/Change Album Image dialog where you may "
            "make\r\nadjustments and try again."),
        true);
    // Where the desktop's program for text files is missing or fails, the log is shown in a
    // window of our own.
    qv::win::openWithDesktop(log, [text](qv::win::DesktopFailure) {
        qv::ui::showTextWindow(QStringLiteral("ERRORS.TXT"), text);
    });
}

std::unique_ptr<ReadAhead> TAddEditForm::readAheadOfSave(QHash<int, size_t>& rows) {
    // Each worker reads what the save will ask of its row, by the same rules; whatever the
    // save asks otherwise it reads itself.
    std::vector<ReadAhead::Job> jobs;
    const bool suppress = suppressThumbnails;
    for (StorageTable.first(); StorageTable.hasRecord() && !StorageTable.eof();
         StorageTable.next()) {
        const QString location = StorageTable.value(QStringLiteral("Image Location")).toString();
        if (location.isEmpty())
            continue;
        const bool reference = StorageTable.value(QStringLiteral("By Reference")).toBool();
        const bool substituteWanted = StorageTable.value(SubstituteImageField).toBool();
        const bool hasPreview = !StorageTable.isNull(ThumbnailField);
        const QString candidate = substituteCandidate(location);
        const QString native = qv::win::toNativePath(location);
        const QString nativeCandidate = qv::win::toNativePath(candidate);
        rows.insert(StorageTable.value(ImageNumberField).toInt(), jobs.size());
        jobs.push_back([=](const QString& temporaryFile) {
            FileReading reading;
            const std::optional<PageCount> pages = reading.readPageCount(location, native);
            if (!pages)
                return reading;
            reading.readSize(location, native);
            const bool undecodable = pages->errors != 0;
            const bool byReference = reference || undecodable;
            const bool useSubstitute =
                byReference && (substituteWanted || undecodable) &&
                !reading.readSubstitute(location, native, candidate, nativeCandidate).isEmpty();
            if (useSubstitute) {
                const std::optional<PageCount> substitutePages =
                    reading.readPageCount(candidate, nativeCandidate);
                if (!substitutePages || substitutePages->errors != 0)
                    return reading;
            }
            const bool placeholder = byReference && (undecodable || suppress);
            if (!placeholder && (useSubstitute || !hasPreview))
                reading.readThumbnail(useSubstitute ? candidate : location,
                                      useSubstitute ? nativeCandidate : native, temporaryFile);
            if (!undecodable)
                reading.readInformation(location, native);
            return reading;
        });
    }
    return std::make_unique<ReadAhead>(std::move(jobs), workerTemporaryBase());
}

// Files stored close together become durable together. Each file is still a unit of its own
// inside the group (a failing file is undone alone and the files before it stay stored), but one
// commit, with its synced writes, makes the whole group durable. A group is committed once it is
// GroupCommitMs old or holds GroupFiles files, before the user is asked anything (about a
// missing file, or before the file whose disk's labels may be asked for), and whenever the save
// ends; a kill before that undoes the group's files together, which all stay in the batch to be
// stored again.
class TAddEditForm::FileGroup {
public:
    // Opens a group, when none is open, writing the tables given.
    void open(const QStringList& tables) {
        if (unit_)
            return;
        unit_.emplace();
        qv::db::UnitOfWork::attach(tables);
        age_.start();
    }
    // Counts a file stored in the group and commits the group once it is due.
    void settleWhenDue() {
        if (unit_ && (++files_ >= GroupFiles || age_.elapsed() >= GroupCommitMs))
            settle();
    }
    // Commits the open group; throws (the group undone) when the engine cannot.
    void settle() {
        if (!unit_)
            return;
        files_ = 0;
        try {
            unit_->commit();
        } catch (...) {
            unit_.reset();
            throw;
        }
        unit_.reset();
    }

private:
    int files_ = 0;
    std::optional<qv::db::UnitOfWork> unit_;
    QElapsedTimer age_;
};

struct TAddEditForm::BatchSave {
    // The group of files whose units are committed together.
    FileGroup group;
    QString albumId;
    AlbumNumbers numbers;
    // The thumbnail of the references that get none of their own, read once.
    QByteArray placeholderThumbnail;
    bool placeholderRead = false;
    // What the workers read of each row's file, by "Image Number".
    QHash<int, size_t> rowsAhead;
    std::unique_ptr<ReadAhead> ahead;
    // The batch cursor has passed its last row.
    bool atEnd = false;
    // The error log's lines of the files stored with a notice (made references because the kit
    // could not decode them), by "Image Number": their rows left the batch with the store.
    QMap<int, QString> storedLines;
};

namespace {

void setRowError(qv::db::Cursor& storage, const QString& error, bool makeReference) {
    storage.edit();
    if (makeReference)
        storage.setValue(QStringLiteral("By Reference"), true);
    storage.setValue(QStringLiteral("Error"), error);
    storage.post();
}

// Deletes a worked row; false when no row follows it.
bool removeBatchRow(qv::db::Cursor& storage) {
    const int number = storage.value(ImageNumberField).toInt();
    storage.deleteRecord();
    return storage.hasRecord() && !storage.isEmpty() &&
           storage.value(ImageNumberField).toInt() > number;
}

} // namespace

TAddEditForm::FileOutcome TAddEditForm::keepRowWithError(BatchSave& save, const QString& error,
                                                         bool makeReference) {
    setRowError(StorageTable, error, makeReference);
    save.atEnd = !StorageTable.next();
    discardPendingRecord();
    return FileOutcome::Next;
}

TAddEditForm::FileOutcome TAddEditForm::stopSave() {
    discardPendingRecord();
    return FileOutcome::Stop;
}

bool TAddEditForm::prepareBatchSave(BatchSave& save) {
    if (!stopCheck(QStringLiteral("Please wait...")))
        return false;
    askFlags_.fill(true);
    if (adding_ && !AlbumTable.findKey({chosenAlbumId()}))
        return false;
    for (StorageTable.first(); StorageTable.hasRecord() && !StorageTable.eof();
         StorageTable.next()) {
        const bool stores = !StorageTable.value(QStringLiteral("By Reference")).toBool() ||
                            StorageTable.value(SubstituteImageField).toBool();
        if (stores && !SlidTable.open(AlbumTable))
            return false;
    }
    save.albumId = AlbumTable.value(AlbumIdField).toString();
    if (adding_ && !ReadAlbumNumbers(save.albumId, AcquirePath::Files, save.numbers))
        return false;
    save.placeholderRead =
        ReadDriveFile(CurrentAcquireCall().programDir + QStringLiteral("REFERENC.QVX"),
                      save.placeholderThumbnail);
    save.placeholderThumbnail = WrapThumbnailBitmap(save.placeholderThumbnail);
    save.ahead = readAheadOfSave(save.rowsAhead);
    return true;
}

bool TAddEditForm::SaveBatchImages() {
    struct BusyGuard {
        TAddEditForm* form;
        ~BusyGuard() { form->setBusy(false, true); }
    } busy{this};
    setBusy(true, true);
    try {
        BatchSave save;
        if (!prepareBatchSave(save))
            return false;
        const CurrentReadAhead current(readAhead_, save.ahead.get());
        const qint64 rounds = adding_ ? StorageTable.recordCount() : 1;
        // The tables stay attached from one file's unit to the next.
        qv::db::UnitRun run;
        gridShown_.invalidate();
        StorageTable.first();
        save.atEnd = StorageTable.isEmpty();
        try {
            for (qint64 round = 0; round < rounds && !save.atEnd && !StorageTable.isEmpty();
                 ++round) {
                save.group.open(savedTables());
                const FileOutcome outcome = saveBatchFile(save);
                if (outcome == FileOutcome::Next) {
                    save.group.settleWhenDue();
                    continue;
                }
                // What was stored before the save ended is kept.
                save.group.settle();
                if (outcome == FileOutcome::Stop)
                    return false;
                if (outcome == FileOutcome::Break)
                    break;
                if (outcome == FileOutcome::LastFile) {
                    run.end();
                    remakeStorageTable();
                    break;
                }
            }
            save.group.settle();
        } catch (const std::exception&) {
            // The failing file's unit is undone; the files stored before it are kept.
            save.group.settle();
            throw;
        }
        run.end();
        return finishBatchSave(save);
    } catch (const std::exception& e) {
        failSave(e, StorageTable);
        return false;
    }
}

QStringList TAddEditForm::savedTables() {
    return {SlidTable.isOpen() ? SlidTable.table().table() : QString(), FotoTable.table(),
            StorageTable.table()};
}

TAddEditForm::FileOutcome TAddEditForm::saveBatchFile(BatchSave& save) {
    const QString location = StorageTable.value(QStringLiteral("Image Location")).toString();
    if (location.isEmpty()) {
        discardPendingRecord();
        save.atEnd = !removeBatchRow(StorageTable);
        return FileOutcome::Next;
    }
    // The grid stands on the row being worked, the rows stored before it gone.
    refreshGridEvery(GridRefreshInterval);
    if (!stopCheck(QStringLiteral("Checking File...\r\n") + location))
        return FileOutcome::Stop;
    if (const std::optional<FileTrouble> trouble = troubleOf(location)) {
        setRowError(StorageTable, trouble->rowError, false);
        refreshGridEvery(0);
        save.atEnd = !StorageTable.next();
        discardPendingRecord();
        // The files stored so far are made durable before the user is asked anything.
        save.group.settle();
        if (qv::ui::ask(
                QStringLiteral("The file \"") + location + QStringLiteral("\" ") + trouble->cause +
                QStringLiteral("This file can be reprocessed later.\r\nDo you "
                               "wish to continue with the remaining files?")) == MsgResult::Yes)
            return FileOutcome::Next;
        return FileOutcome::Break;
    }

    // What the workers read of the file; Stop acts while the loop waits for it.
    const auto row = save.rowsAhead.constFind(StorageTable.value(ImageNumberField).toInt());
    const bool readAhead = row != save.rowsAhead.constEnd();
    const std::optional<FileReading> reading =
        readAhead ? save.ahead->take(*row, [this] { return stopRequest; }) : FileReading();
    if (!reading)
        return stopSave();

    releaseCurrentImage();
    bool byReference = StorageTable.value(QStringLiteral("By Reference")).toBool();
    const PageCount pageCount = reading->pageCount(location);
    const AT_INT pages = pageCount.pages;
    bool undecodable = pageCount.errors != 0;
    if (undecodable && !byReference) {
        setRowError(StorageTable,
                    QStringLiteral("Image format not Supported.\r\n\r\nThe file has been "
                                   "imported as a \"File Reference\"."),
                    true);
        byReference = true;
    }

    // A path that the record cannot hold fails this row alone, before anything of it is
    // stored.
    if (byReference && location.size() > ActualFileNameLength())
        return keepRowWithError(save, ReferencePathTooLongText(), false);

    QString substitute;
    if (byReference && (StorageTable.value(SubstituteImageField).toBool() || undecodable)) {
        const std::optional<QString> found = reading->substitute(location);
        substitute = found ? *found : substituteOf(location);
    }
    const bool useSubstitute = !substitute.isEmpty();
    if (useSubstitute && reading->pageCount(substitute).errors != 0)
        return keepRowWithError(save, QStringLiteral("Unable to load Substitute file."), false);

    const int pictureNumber = startImageRecord(save.numbers, CurrentAcquireCall().pictureNumber);

    if (!stopCheck(QStringLiteral("Loading Thumbnail...")))
        return FileOutcome::Stop;
    bool placeholder = byReference && (undecodable || suppressThumbnails);
    if (!placeholder && !useSubstitute && !StorageTable.isNull(ThumbnailField)) {
        FotoTable.setValue(ThumbnailField, StorageTable.value(ThumbnailField));
    } else if (!placeholder) {
        const QString source = useSubstitute ? substitute : location;
        const ThumbnailReading thumbnail = reading->thumbnail(source, temporaryFile());
        if (thumbnail.loaded) {
            if (thumbnail.step != ThumbnailStep::Made) {
                ReportThumbnailFailure(thumbnail.step, AcquirePath::Files);
                return stopSave();
            }
            FotoTable.setValue(ThumbnailField, thumbnail.blob);
        } else if (location.size() > ActualFileNameLength()) {
            // Unreadable data would make the file a reference that the record cannot hold:
            // the row fails, and its numbers go to the next image.
            setRowError(StorageTable, ReferencePathTooLongText(), false);
            discardPendingRecord();
            if (adding_) {
                --save.numbers.highestPicture;
                --save.numbers.highestPosition;
            }
            save.atEnd = !StorageTable.next();
            return FileOutcome::Next;
        } else {
            setRowError(StorageTable,
                        QStringLiteral("Image data is un-readable - Imported as a File Reference."),
                        true);
            byReference = true;
            undecodable = true;
            placeholder = true;
        }
    }
    if (placeholder && save.placeholderRead)
        FotoTable.setValue(ThumbnailField, save.placeholderThumbnail);

    // Each file is stored as one unit: its picture row, its record, the labels asked for it
    // and the removal of its batch row are kept together or not at all, so a stop, a failure
    // or a kill never leaves a stored file in the batch to be stored again.
    // The labels of the file's disk may be asked for inside its unit: the files stored before
    // it are made durable first.
    if (byReference && mayAskForLabels(location)) {
        save.group.settle();
        save.group.open(savedTables());
    }
    // Its tables joined the group before it wrote anything, so nothing is written twice.
    qv::db::UnitOfWork unit;
    if (!stopCheck(QStringLiteral("Transferring Image...")))
        return FileOutcome::Stop;
    if (useSubstitute &&
        !SlidTable.storePicture(AlbumTable, pictureNumber, PictureTypeSubst, substitute))
        return stopSave();
    if (!byReference &&
        !SlidTable.storePicture(AlbumTable, pictureNumber, PictureTypeImage, location))
        return stopSave();

    if (!stopCheck(QStringLiteral("Saving Information...")))
        return FileOutcome::Stop;
    const qint64 measured = reading->size(location);
    if (measured >= 0)
        FotoTable.setValue(ImageSizeField, measured);
    const QString name = location.mid(location.lastIndexOf(QLatin1Char('\\')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    FotoTable.setValue(ImageTypeField,
                       dot < 0 ? QString() : qv::win::upperCased(name.mid(dot + 1)).left(4));
    if (!undecodable) {
        const FileInformation information = reading->information(location);
        const AT_INFO_RECORD& info = information.record;
        if (information.errors == 0) {
            FotoTable.setValue(ImageWidthField, info.width);
            FotoTable.setValue(ImageHeightField, info.height);
            FotoTable.setValue(ImageBitsPerPixelField, int(info.bitsPerPixel));
            FotoTable.setValue(ImagePlanesField, int(info.planes));
            FotoTable.setValue(ImageColoursField, qint64(info.colourCount));
            FotoTable.setValue(ImageCompressionField, CompressionName(information.compression));
        }
        FotoTable.setValue(ImagePagesField, pages);
    }
    if (byReference) {
        FotoTable.setValue(ActualFileNameField, location);
        FotoTable.setValue(ReferenceVolumeLabelField, referenceVolumeLabel(location));
    }
    postImageRecord(save.albumId, save.numbers, undecodable, useSubstitute, byReference);

    // A stored file leaves the batch with its store, also one stored with a notice (made a
    // reference): a row left behind would be stored again by the next OK, as a further image.
    // Its notice goes to this save's error log.
    const int number = StorageTable.value(ImageNumberField).toInt();
    const QString notice = StorageTable.value(QStringLiteral("Error")).toString();
    save.atEnd = !removeBatchRow(StorageTable);
    unit.commit();
    if (!notice.isEmpty())
        save.storedLines.insert(number, location + QStringLiteral(" - ") + notice);
    return StorageTable.isEmpty() ? FileOutcome::LastFile : FileOutcome::Next;
}

bool TAddEditForm::finishBatchSave(const BatchSave& save) {
    if (!StorageTable.isEmpty())
        refreshGridEvery(0);
    bool anyError = !save.storedLines.isEmpty();
    for (StorageTable.first(); StorageTable.hasRecord() && !StorageTable.eof(); StorageTable.next())
        anyError = anyError || !StorageTable.value(QStringLiteral("Error")).toString().isEmpty();
    endStatus();
    if (anyError) {
        writeErrorLog(save.storedLines);
        return false;
    }
    releaseCurrentImage();
    // Rows that were not worked (the user gave up on a missing file) keep the dialog open.
    return StorageTable.isEmpty();
}
