/*
 * The album browser window: an album list, the current album's thumbnails, the current image's
 * fields and categories, and a tag box, all bound to datasets built in code. Table1 (albums)
 * drives Table2 (images) by album id, and Table2 drives Table3 (categories) and TagTable by album
 * id and picture number, so moving in one grid refills the others. Each menu command is a QAction
 * that carries its handler slot's name. Its enabled state combines this window's rule set with the
 * application's pending command set. After construction, InitBrowser must point the tables at
 * their files and open them; the set-up object's setupFinished signal then applies the rules.
 */
#include "main/showform.h"

#include "core/fieldnames.h"
#include "main/imagepositions.h"
#include "main/infoform.h"
#include "main/mainform.h"

#include "core/doregist.h"
#include "main/texts.h"
#include "platform/data/delegates.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/ui/cursor.h"
#include "platform/ui/frame.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/drivemap.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Set true by InitBrowser when set-up begins and false again when it fails; RefreshBrowser does
// nothing while it is false.
bool BrowserReady = false;
// True from InitBrowser until setupFinished. Meanwhile DataSource1DataChange and FormActivate skip
// their work, so no rule is computed from tables that are only half opened.
bool BrowserSettingUp = false;
// Set by the commands that close this window to open a selection window, so that FormClose leaves
// the main panel hidden. Cleared when set-up finishes and on every refresh, because the window is
// then in use again.
bool BrowserHandOver = false;
// While set, a right click in the thumbnails completes the move instead of opening the image menu.
bool MovePending = false;
// The Position of the image chosen for moving, read by CompleteMove.
int MoveSourcePosition = 0;
// Position of the image that was current when the move was completed; the moved image is looked up
// there afterwards.
int MoveTargetPosition = 0;
HIGEAR BrowserKitImage = 0;

using qv::data::BeforePostAction;
using qv::data::Column;
using qv::data::ColumnKind;
using qv::data::Dataset;
using qv::data::PostErrorAction;
using qv::data::State;

namespace {

// The database name given to the shared tables in InitBrowser; the tag table uses the work
// directory instead.
const QString AliasName = QStringLiteral("QUORVELLA");

// The status line's note while the browser is in edit mode.
QString EditingInformationText() {
    return QStringLiteral("Editing Information");
}
// The dynamic property on each command action that holds its handler slot's name. handlerOf reads
// it, and applyEnabled matches it against the pending command set.
const char* const HandlerProperty = "qvHandler";

// The commands that need images in the album (album rule) and those that need a current
// image (image rule).
const QStringList AlbumImageItems = {
    QStringLiteral("Untag2"),     QStringLiteral("TagAllImages1"), QStringLiteral("PrintAlbum1"),
    QStringLiteral("CopyFiles1"), QStringLiteral("MoveFiles1"),    QStringLiteral("ExporttoFiles1"),
    QStringLiteral("EmptyAlbum1")};
// "Untag2" is in both lists, so its rule is whatever DataSource1DataChange (album has images) or
// DataSource2DataChange (an image is current) set last.
const QStringList ImageItems = {QStringLiteral("ViewImage1"), QStringLiteral("UpdateImage2"),
                                QStringLiteral("EditImage3"), QStringLiteral("MoveImage1"),
                                QStringLiteral("Print1"),     QStringLiteral("SavetoFile1"),
                                QStringLiteral("ClipB1"),     QStringLiteral("DeleteImage1"),
                                QStringLiteral("Tag3"),       QStringLiteral("Untag2")};

// Field captions are left aligned and vertically centred so they line up with the value boxes
// beside them.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// A read-only value shown in a sunken box, as the image information fields are.
qv::data::DbLabel* valueBox(QWidget* parent) {
    // The width limits keep short values such as numbers from stretching across the page.
    auto* label = new qv::data::DbLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setMinimumWidth(90);
    label->setMaximumWidth(160);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The tag table

CatalogTableLayout TaggedTableLayout() {
    // A fresh layout is built on each call; MakeTaggedTable compares an existing table's indexes
    // against it.
    CatalogTableLayout table;
    table.fileName = TaggedTableName;
    // Album ID is an 8-character text; the two Long fields take no size, hence 0.
    table.definition.fields = {{QStringLiteral("Album ID"), qv::db::FieldType::Alpha, 8},
                               {QStringLiteral("Picture Number"), qv::db::FieldType::Long, 0},
                               {QStringLiteral("Position"), qv::db::FieldType::Long, 0}};
    // The primary key on album and picture number allows one tag row per image; the secondary
    // index is TaggedPositionIndex over album and position, with its flag set.
    table.definition.indexes = {
        qv::db::primaryKey(QStringLiteral("Album ID;Picture Number")),
        qv::db::secondaryIndex(TaggedPositionIndex, QStringLiteral("Album ID;Position"), true)};
    return table;
}

void MakeTaggedTable(const QString& workDir) {
    // The tag table lives in the work directory, not with the shared tables.
    const QString path = workDir + TaggedTableName;
    if (qv::db::tableExists(path)) {
        // The table is kept with its tags as long as its keys are whole.
        bool whole = false;
        try {
            // A definition that cannot be read counts the same as one with different keys: the
            // table is rebuilt.
            const qv::db::TableDef def = qv::db::tableDefinition(path);
            const qv::db::TableDef want = TaggedTableLayout().definition;
            // Only the indexes are compared; the field list is taken as it stands.
            whole = def.indexes == want.indexes;
        } catch (const qv::db::DbError&) {
            whole = false;
        }
        if (whole)
            return;
        // Deleting drops all existing tags; the table is then recreated empty. A DbError from here
        // or from createTable reaches the caller, and InitBrowser reports it.
        qv::db::deleteTable(path);
    }
    qv::db::createTable(path, TaggedTableLayout().definition);
}

// ---------------------------------------------------------------------------------------------
// Creation

TShowForm::TShowForm(TMainForm* mainForm, QWidget* parent)
    : QWidget(parent), FMainForm(mainForm ? mainForm : MainForm) {
    // FMainForm falls back to the global MainForm when none is passed. The order below matters:
    // controls bind to the tables, and BuildMenus adds an action to AlbumGrid.
    setObjectName(QStringLiteral("ShowForm"));
    setWindowTitle(QStringLiteral("Albums and Images (All Images)"));
    FSetup = new qv::ui::WindowSetup(this);
    // The tables were opened by the set-up just before: the end of the set-up applies the
    // rules without reading them again.
    connect(FSetup, &qv::ui::WindowSetup::setupFinished, this, [this] {
        // The hand-over flag is cleared too, because the window is in use again once set-up has
        // finished.
        BrowserSettingUp = false;
        BrowserHandOver = false;
        UpdateMoveMenus();
        DataSource1DataChange();
    });
    BuildTables();
    BuildControls();
    BuildMenus();
    // The four menus are handed to the main window, which shows them while this window is active.
    if (FMainForm)
        FMainForm->setWindowMenus(this, {{File2, 0}, {Edit2, 1}, {Print2, 4}, {TaggedImages1, 4}});
    // FormCreate
    MovePending = false;
    BrowserHandOver = false;
    BrowserKitImage = 0;
}

TShowForm::~TShowForm() = default;

void TShowForm::BuildTables() {
    // Each dataset is a child of the window, so it is deleted with it.
    auto make = [this](const char* name) {
        auto* table = new Dataset(this);
        table->setObjectName(QLatin1String(name));
        return table;
    };
    Table1 = make("Table1");
    Table2 = make("Table2");
    Table3 = make("Table3");
    Table4 = make("Table4");
    TagTable = make("TagTable");
    LkAlbumTable = make("LkAlbumTable");
    LkCatTable = make("LkCatTable");
    LkCopyTable = make("LkCopyTable");
    ChngTable = make("ChngTable");

    // The master links form a chain: an album row selects its images, and an image row selects its
    // categories and its tag row.
    Table2->setMasterLink(Table1, QStringLiteral("Album ID"));
    Table3->setMasterLink(Table2, QStringLiteral("Album ID;Picture Number"));
    // Table4 follows the image by picture number alone. InitBrowser clears its table name, so it
    // stays closed there.
    Table4->setMasterLink(Table2, QStringLiteral("Picture Number"));
    TagTable->setMasterLink(Table2, QStringLiteral("Album ID;Picture Number"));
    // Groups the byte count of the image size into thousands for display.
    Table2->setDisplayFormat(QStringLiteral("Image Size"), QStringLiteral("###,###,###,###"));
    // Albums and images get their keys from the new-album dialog and the store; typing into
    // the controls of an empty album never makes a record.
    Table1->setUserInserts(false);
    Table2->setUserInserts(false);

    // The before-post hook decides for each category row whether it is stored, dropped or refused;
    // see DataSource3UpdateData.
    Table3->setBeforePost([this] { return DataSource3UpdateData(); });
    Table3->setPostErrorHandler([this](const qv::db::DbError& e) { return Table3PostError(e); });

    // Moving to another album recomputes the album rules.
    connect(Table1, &Dataset::recordChanged, this, &TShowForm::DataSource1DataChange);
    // The album's items depend on whether it holds images: they follow its image list too,
    // which a refresh reads again after the album's record has changed.
    connect(Table2, &Dataset::recordsReset, this, &TShowForm::DataSource1DataChange);
    // Both a move to another image and an edited field re-read the image's flags and visibility.
    connect(Table2, &Dataset::recordChanged, this, &TShowForm::DataSource2DataChange);
    connect(Table2, &Dataset::fieldChanged, this, &TShowForm::DataSource2DataChange);
    // TagTable follows the current image, so the tag box follows each image change and each
    // refresh.
    connect(TagTable, &Dataset::recordChanged, this, &TShowForm::ShowTagState);
    connect(TagTable, &Dataset::recordsReset, this, &TShowForm::ShowTagState);
}

namespace {

// The browser's controls, built column by column in the order the focus passes them.

// Left: the albums, the tag box and the hint about the edit mode.
QVBoxLayout* buildAlbumColumn(TShowForm* w) {
    // The viewport filters give right clicks to eventFilter, which opens the album menu instead of
    // selecting a row.
    w->AlbumGrid = new qv::data::DataGrid(w);
    w->AlbumGrid->setObjectName(QStringLiteral("AlbumGrid"));
    w->AlbumGrid->setToolTip(QStringLiteral("Right click to select task"));
    w->AlbumGrid->viewport()->installEventFilter(w);

    w->GroupBox1 = new QGroupBox(QStringLiteral("Tag Image"), w);
    w->GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    w->TaggedBox = new QCheckBox(QStringLiteral("Tagged"), w->GroupBox1);
    w->TaggedBox->setObjectName(QStringLiteral("TaggedBox"));
    // Only the user's click writes a tag; the box follows the table quietly otherwise.
    QObject::connect(w->TaggedBox, &QCheckBox::clicked, w, &TShowForm::TaggedBoxClick);
    auto* tagLayout = new QGridLayout(w->GroupBox1);
    // The check box spans both rows, beside the two shortcut hints.
    tagLayout->addWidget(w->TaggedBox, 0, 0, 2, 1);
    tagLayout->addWidget(new QLabel(QStringLiteral("Ctrl+T - Tag"), w->GroupBox1), 0, 1);
    tagLayout->addWidget(new QLabel(QStringLiteral("Ctrl+U - Untag"), w->GroupBox1), 1, 1);
    w->Label20 = new QLabel(QStringLiteral("Press F9 to toggle to and from Edit mode"), w);
    w->Label20->setObjectName(QStringLiteral("Label20"));
    w->Label20->setWordWrap(true);

    auto* left = new QVBoxLayout;
    left->addWidget(w->AlbumGrid, 1);
    left->addWidget(w->GroupBox1);
    left->addWidget(w->Label20);
    return left;
}

// Middle: the thumbnails.
void buildThumbnailColumn(TShowForm* w) {
    w->ThumbGrid = new qv::data::DataGrid(w);
    w->ThumbGrid->setObjectName(QStringLiteral("ThumbGrid"));
    w->ThumbGrid->setToolTip(QStringLiteral("Right click to select task"));
    // Tall rows leave room for the thumbnails; InitBrowser sets this again after it binds the
    // grid.
    w->ThumbGrid->setRowHeightFactor(8);
    w->ThumbGrid->setFixedWidth(172);
    w->ThumbGrid->viewport()->installEventFilter(w);
    // A double click opens the image only while ViewImage1 is enabled, so it obeys the same rules
    // and pending set as the menu item.
    QObject::connect(w->ThumbGrid, &QAbstractItemView::doubleClicked, w, [w] {
        if (w->item(QStringLiteral("ViewImage1"))->isEnabled())
            w->ThumbGridDblClick();
    });
}

// Right, at the top: the panel shown while an image waits to be moved.
void buildMovePanel(TShowForm* w) {
    // Hidden until WithinAlbum1Click shows it; CancelMoveButnClick and CompleteMove hide it again.
    w->Panel4 = new QFrame(w);
    w->Panel4->setObjectName(QStringLiteral("Panel4"));
    static_cast<QFrame*>(w->Panel4)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* moveLayout = new QHBoxLayout(w->Panel4);
    auto* moveTitle = new QLabel(QStringLiteral("Selected Image to Move"), w->Panel4);
    QFont bold = moveTitle->font();
    bold.setBold(true);
    moveTitle->setFont(bold);
    w->MoveImage = new QLabel(w->Panel4);
    w->MoveImage->setObjectName(QStringLiteral("MoveImage"));
    // The label is sized to hold a thumbnail of the image waiting to be moved.
    w->MoveImage->setFixedSize(132, 132);
    w->MoveImage->setAlignment(Qt::AlignCenter);
    auto* moveText =
        new QLabel(QStringLiteral("Find the location within the Thumbnails and Right Click."));
    moveText->setWordWrap(true);
    w->CancelMoveButn = new QPushButton(QStringLiteral("Cancel"), w->Panel4);
    w->CancelMoveButn->setObjectName(QStringLiteral("CancelMoveButn"));
    QObject::connect(w->CancelMoveButn, &QPushButton::clicked, w, &TShowForm::CancelMoveButnClick);
    auto* moveWords = new QVBoxLayout;
    moveWords->addWidget(moveTitle);
    moveWords->addWidget(moveText);
    moveWords->addStretch();
    moveWords->addWidget(w->CancelMoveButn, 0, Qt::AlignLeft);
    moveLayout->addWidget(w->MoveImage);
    moveLayout->addLayout(moveWords, 1);
    w->Panel4->hide();
}

// Right: the current image's caption and dates.
void buildCaptionAndDates(TShowForm* w) {
    w->InformationGroup = new QGroupBox(QStringLiteral("Caption and Dates"), w);
    w->InformationGroup->setObjectName(QStringLiteral("InformationGroup"));
    auto* info = new QGridLayout(w->InformationGroup);
    // The image's position in its album is shown read-only.
    w->PositionText = valueBox(w->InformationGroup);
    w->PositionText->setField(w->Table2, QStringLiteral("Position"));
    w->PositionText->setMaximumWidth(90);
    w->Caption = new qv::data::DbMemo(w->InformationGroup);
    w->Caption->setObjectName(QStringLiteral("Caption"));
    w->Caption->setField(w->Table2, QStringLiteral("Caption"));
    // Room for two lines of caption plus the frame's margin.
    w->Caption->setFixedHeight(w->Caption->fontMetrics().lineSpacing() * 2 + 12);
    w->DateTaken = new qv::data::DbLineEdit(w->InformationGroup);
    w->DateTaken->setObjectName(QStringLiteral("DateTaken"));
    w->DateTaken->setField(w->Table2, QStringLiteral("Date Taken"));
    w->DateTaken->setMaximumWidth(120);
    w->DateApprox = new qv::data::DbCheckBox(QStringLiteral("Date Approx."), w->InformationGroup);
    w->DateApprox->setObjectName(QStringLiteral("DateApprox"));
    w->DateApprox->setField(w->Table2, QStringLiteral("Approximate Date Taken"));
    // Label3 and DateEntered are kept as members so that DataSource2DataChange can hide them for
    // images without an entry date.
    w->Label3 = caption(QStringLiteral("Date Entered"), w->InformationGroup);
    w->Label3->setObjectName(QStringLiteral("Label3"));
    w->DateEntered = valueBox(w->InformationGroup);
    w->DateEntered->setField(w->Table2, QStringLiteral("Date Entered"));
    w->DateEntered->setMaximumWidth(120);
    // The date row keeps its fields at their size: the room left over goes to the empty
    // column between the taken and the entered date.
    info->addWidget(caption(QStringLiteral("Image"), w->InformationGroup), 0, 0);
    info->addWidget(w->PositionText, 0, 1, Qt::AlignLeft);
    info->addWidget(caption(QStringLiteral("Caption"), w->InformationGroup), 1, 0, Qt::AlignTop);
    info->addWidget(w->Caption, 1, 1, 1, 5);
    info->addWidget(caption(QStringLiteral("Date Taken"), w->InformationGroup), 2, 0);
    info->addWidget(w->DateTaken, 2, 1);
    info->addWidget(w->DateApprox, 2, 2);
    info->addWidget(w->Label3, 2, 4, Qt::AlignRight);
    info->addWidget(w->DateEntered, 2, 5);
    info->setColumnStretch(3, 1);
}

// The notebook's Image Information page: the image's kind, size, copyright and file.
QWidget* buildImageInformationPage(TShowForm* w) {
    auto* infoPage = new QWidget;
    auto* form = new QGridLayout(infoPage);
    // Places a caption at column col and its value at col + 1, so each row holds two pairs, in
    // columns 0–1 and 2–3.
    auto field = [&](const QString& label, const QString& name, int row, int col) {
        auto* value = valueBox(infoPage);
        value->setField(w->Table2, name);
        form->addWidget(caption(label, infoPage), row, col);
        form->addWidget(value, row, col + 1);
        return value;
    };
    w->ImageType = field(ImageTypeField, QStringLiteral("Image Type"), 0, 0);
    w->ImageWidth = field(ImageWidthField, QStringLiteral("Image Width"), 1, 0);
    w->ImageHeight = field(ImageHeightField, QStringLiteral("Image Height"), 2, 0);
    w->ImageBits = field(ImageBitsPerPixelField, QStringLiteral("Image Bits per pixel"), 3, 0);
    w->ImagePlanes = field(ImagePlanesField, QStringLiteral("Image Planes"), 0, 2);
    w->ImageColours =
        field(QStringLiteral("Palette Colours"), QStringLiteral("Image Colours"), 1, 2);
    w->ImageCompression = field(ImageCompressionField, QStringLiteral("Image Compression"), 2, 2);
    w->ImagePages = field(ImagePagesField, QStringLiteral("Image Pages"), 3, 2);
    // Image Size is built apart from the other fields so it can be right aligned with a "bytes"
    // caption; its digit grouping comes from BuildTables.
    w->ImageSize = valueBox(infoPage);
    w->ImageSize->setField(w->Table2, QStringLiteral("Image Size"));
    w->ImageSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addWidget(caption(QStringLiteral("Image Size"), infoPage), 4, 0);
    form->addWidget(w->ImageSize, 4, 1);
    form->addWidget(caption(QStringLiteral("bytes"), infoPage), 4, 2);
    w->DBCheckBox1 = new qv::data::DbCheckBox(QStringLiteral("Copyright Restricted"), infoPage);
    w->DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    w->DBCheckBox1->setField(w->Table2, QStringLiteral("Copyright Restricted"));
    QObject::connect(w->DBCheckBox1, &QCheckBox::clicked, w, &TShowForm::DBCheckBox1Click);
    w->Label16 = caption(QStringLiteral("Copyright Notice"), infoPage);
    w->Label16->setObjectName(QStringLiteral("Label16"));
    w->CopyLookup = new qv::data::DbLookupCombo(infoPage);
    w->CopyLookup->setObjectName(QStringLiteral("CopyLookup"));
    w->CopyLookup->setLookup(w->LkCopyTable, QStringLiteral("Copyright Information"), 8);
    w->CopyLookup->setMaxLength(30);
    w->CopyLookup->setField(w->Table2, QStringLiteral("Copyright Information"));
    w->Label18 = caption(QStringLiteral("File Name"), infoPage);
    w->Label18->setObjectName(QStringLiteral("Label18"));
    w->DBText6 = new qv::data::DbLabel(infoPage);
    w->DBText6->setObjectName(QStringLiteral("DBText6"));
    w->DBText6->setField(w->Table2, QStringLiteral("Actual File Name"));
    w->DBText6->setWordWrap(true);
    w->DBText6->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label lists whether the image is a file reference or a substitute; DataSource2DataChange
    // fills it in.
    w->SubLabel = new QLabel(infoPage);
    w->SubLabel->setObjectName(QStringLiteral("SubLabel"));
    QFont subFont = w->SubLabel->font();
    subFont.setBold(true);
    w->SubLabel->setFont(subFont);
    w->SubLabel->setStyleSheet(QStringLiteral("color: #800000"));
    form->addWidget(w->DBCheckBox1, 5, 0, 1, 2);
    form->addWidget(w->SubLabel, 4, 4, 2, 1, Qt::AlignRight | Qt::AlignTop);
    form->addWidget(w->Label16, 6, 0);
    form->addWidget(w->CopyLookup, 6, 1, 1, 4);
    form->addWidget(w->Label18, 7, 0, Qt::AlignTop);
    form->addWidget(w->DBText6, 7, 1, 1, 4);
    // The values keep a readable width; what is left over stays on the right.
    form->setColumnStretch(4, 1);
    form->setRowStretch(8, 1);
    return infoPage;
}

} // namespace

void TShowForm::BuildControls() {
    QVBoxLayout* left = buildAlbumColumn(this);
    buildThumbnailColumn(this);

    // Right: the move panel, the image's information and its categories.
    buildMovePanel(this);
    buildCaptionAndDates(this);

    TabbedNotebook1 = new QTabWidget(this);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
    // Created without a parent; addTab makes the notebook its parent.
    Comments = new qv::data::DbMemo;
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setField(Table2, QStringLiteral("Comments"));
    TabbedNotebook1->addTab(Comments, QStringLiteral("&Comments"));
    TabbedNotebook1->addTab(buildImageInformationPage(this), QStringLiteral("Image &Information"));

    CatGrid = new qv::data::DataGrid(this);
    CatGrid->setObjectName(QStringLiteral("CatGrid"));
    CatGrid->viewport()->installEventFilter(this);
    // Rows are edited in place, so a category can be typed or picked in the grid.
    CatGrid->setRowEditing(true);

    auto* right = new QVBoxLayout;
    right->addWidget(Panel4);
    right->addWidget(InformationGroup);
    right->addWidget(TabbedNotebook1, 2);
    right->addWidget(CatGrid, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    // The thumbnails have a fixed width; the album column and the right side share the rest 2 to
    // 5.
    layout->addLayout(left, 2);
    layout->addWidget(ThumbGrid);
    layout->addLayout(right, 5);
}

QAction* TShowForm::addItem(QMenu* menu, const QString& name, const QString& caption,
                            void (TShowForm::*)()) {
    // Every item is recorded in FItems, which item(), setRule and the closing loop of BuildMenus
    // search.
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    FItems.append(a);
    return a;
}

QMenu* TShowForm::addSubmenu(QMenu* menu, const QString& name, const QString& caption) {
    // A submenu's own action is recorded too, so a rule can disable a whole submenu by name, as
    // ImageItems does with UpdateImage2 and MoveImage1.
    QMenu* sub = menu->addMenu(caption);
    sub->menuAction()->setObjectName(name);
    FItems.append(sub->menuAction());
    return sub;
}

void TShowForm::BuildMenus() {
    // Each item runs its handler by name, so that the pending set can name it too.
    auto cmd = [this](QMenu* menu, const char* name, const QString& caption, const char* handler) {
        QAction* a = addItem(menu, QLatin1String(name), caption);
        a->setProperty(HandlerProperty, QLatin1String(handler));
        // The slot is looked up by name when the action fires. If this class has no invokable
        // method of that name, invokeMethod returns false and nothing runs.
        connect(a, &QAction::triggered, this, [this, a] {
            QMetaObject::invokeMethod(this, handlerOf(a).toLatin1().constData());
        });
        return a;
    };
    auto sub = [this](QMenu* menu, const char* name, const QString& caption) {
        return addSubmenu(menu, QLatin1String(name), caption);
    };
    // Converts the UTF-8 literals used for captions and names below.
    const auto S = [](const char* text) { return QString::fromUtf8(text); };

    File2 = new QMenu(S("&File"), this);
    File2->setObjectName(S("File2"));
    QMenu* newMenu = sub(File2, "New1", S("&New"));
    cmd(newMenu, "NewAlbum2", S("&Album"), "NewAlbumClick");
    cmd(newMenu, "NewImage2", S("&Image(s)"), "NewImageFromFileClick");
    addItem(newMenu, S("ImageReference1"), S("Image &Reference(s)"))->setEnabled(false);
    // The New submenu is built but hidden from the File menu.
    newMenu->menuAction()->setVisible(false);
    QMenu* select = sub(File2, "SelectImages1", S("&Select Images"));
    cmd(select, "SelectionCriteria1", S("&Selection Criteria..."), "SelectImages1Click");
    cmd(select, "ImageSets1", S("&Image Sets..."), "ImageSets1Click");
    cmd(File2, "ResetActiveDrive1", S("&Reset Active Drive..."), "ResetActiveDrive1Click");
    cmd(File2, "Close1", S("&Close"), "Close1Click");
    cmd(File2, "Exit1", S("E&xit"), "Exit1Click")->setVisible(false);

    Edit2 = new QMenu(S("&Edit"), this);
    Edit2->setObjectName(S("Edit2"));
    // Edit3 is kept as a member because SetEditMode ticks it; F9 toggles edit mode through
    // Edit3Click.
    Edit3 = cmd(Edit2, "Edit3", S("&Edit"), "Edit3Click");
    Edit3->setShortcut(Qt::Key_F9);
    Edit3->setCheckable(true);
    QMenu* lookups = sub(Edit2, "Lookups1", S("&Lookups"));
    cmd(lookups, "Edit4", S("&Categories..."), "Edit4Click");
    cmd(lookups, "CopyrightInformation1", S("C&opyright Notices..."), "CopyrightInformation1Click");
    cmd(Edit2, "MediaLabels1", S("&Volume/Media Labels..."), "MediaLabels1Click");
    cmd(Edit2, "SwitchDriveLetters1", S("&Switch Drive Letters..."), "SwitchDriveLetters1Click");

    Print2 = new QMenu(S("&Print"), this);
    Print2->setObjectName(S("Print2"));
    cmd(Print2, "CurrentImage1", S("&Current Image"), "CurrentImage1Click");
    QMenu* currentAlbum = sub(Print2, "CurrentAlbum1", S("Current &Album"));
    cmd(currentAlbum, "Asthumbnails1", S("&As Thumbnails"), "Asthumbnails1Click");
    cmd(currentAlbum, "Upto4imagespage1", S("&Upto 4 Images/page"), "Upto4imagespage1Click");
    cmd(currentAlbum, "N1imagepage1", S("&1 Image/page"), "N1imagepage1Click");
    cmd(currentAlbum, "ImageInformation1", S("&Image Information"), "ImageInformation1Click");
    cmd(currentAlbum, "CDCaseInserts1", S("&CD Case Inserts"), "CDCaseInserts1Click");

    TaggedImages1 = new QMenu(S("&Tagged Images"), this);
    TaggedImages1->setObjectName(S("TaggedImages1"));
    cmd(TaggedImages1, "UntagAll1", S("Untag &All"), "UntagAll1Click");
    cmd(TaggedImages1, "Tag2", S("&Tag Image"), "Tag2Click")
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    cmd(TaggedImages1, "Untag1", S("&Untag Image"), "Untag1Click")
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    cmd(TaggedImages1, "SaveTagstoSet1", S("&Save Tags to Set"), "SaveTagstoSet1Click");

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(S("PopupMenu1"));
    // Shares ThumbGridDblClick with the thumbnail double click.
    cmd(PopupMenu1, "ViewImage1", S("&View Image"), "ThumbGridDblClick");
    QMenu* newImages = sub(PopupMenu1, "NewImage1", S("&New Image(s)"));
    cmd(newImages, "NewImageFromFile1", S("Image &File(s)..."), "NewImageFromFileClick");
    cmd(newImages, "Scanning1", S("&Scanner/Camera..."), "Scanning1Click");
    cmd(newImages, "Clipboard1", S("&Clipboard..."), "Clipboard1Click");
    QMenu* update = sub(PopupMenu1, "UpdateImage2", S("Update &Image"));
    cmd(update, "UpdateImage1", S("Image &File..."), "UpdateImageClick");
    cmd(update, "UpdateScannedImage1", S("&Scanner/Camera..."), "UpdateScannedImage1Click");
    cmd(update, "UpdateClipboard2", S("&Clipboard..."), "UpdateClipboard2Click");
    cmd(PopupMenu1, "EditImage3", S("&Edit Image"), "EditImage1Click");
    QMenu* moveImage = sub(PopupMenu1, "MoveImage1", S("&Move Image"));
    cmd(moveImage, "WithinAlbum1", S("&Within Album"), "WithinAlbum1Click");
    cmd(moveImage, "ToAlbum1", S("To &Album"), "ToAlbum1Click");
    cmd(moveImage, "ToImagePool1", S("To Image &Pool"), "ToImagePool1Click");
    cmd(PopupMenu1, "MoveFile1", S("Move Image &File..."), "MoveFile1Click");
    cmd(PopupMenu1, "Resync1", S("&Find Image File..."), "Resync1Click");
    PopupMenu1->addSeparator();
    // Tag3 and Untag2 share handlers with the Tagged Images menu. A pending handler therefore
    // disables both copies, while their rules stay separate.
    cmd(PopupMenu1, "Tag3", S("&Tag Image"), "Tag2Click");
    cmd(PopupMenu1, "Untag2", S("&Untag Image"), "Untag1Click");
    PopupMenu1->addSeparator();
    cmd(PopupMenu1, "Print1", S("&Print Image..."), "CurrentImage1Click");
    cmd(PopupMenu1, "SavetoFile1", S("&Copy to File"), "SavetoFile1Click");
    cmd(PopupMenu1, "ClipB1", S("C&opy to Clipboard"), "ClipB1Click");
    PopupMenu1->addSeparator();
    cmd(PopupMenu1, "DeleteImage1", S("&Delete Image"), "DeleteImage1Click");

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(S("PopupMenu2"));
    cmd(PopupMenu2, "NewAlbum1", S("&New Album..."), "NewAlbumClick");
    cmd(PopupMenu2, "EditAlbum1", S("&Edit Album Information..."), "EditAlbumClick");
    cmd(PopupMenu2, "ResyncAlbum1", S("&Find Album..."), "ResyncAlbum1Click");
    cmd(PopupMenu2, "SwitchDriveRefs1", S("&Switch Image References..."), "SwitchDriveRefs1Click");
    cmd(PopupMenu2, "MoveAlbum1", S("&Move Album"), "MoveAlbum1Click");
    PopupMenu2->addSeparator();
    QMenu* tagged = sub(PopupMenu2, "TaggedAlbumImages1", S("&Tagged Album Images"));
    // Ctrl+A tags every image of the album.
    QAction* tagAll = cmd(tagged, "TagAllImages1", S("&Tag All Images"), "TagAllImages1Click");
    tagAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // The album menu's shortcut works while the album list has the focus.
    tagAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Adding the action to AlbumGrid is what lets the widget-scoped shortcut fire while the album
    // grid has the focus.
    AlbumGrid->addAction(tagAll);
    cmd(tagged, "UntagAllImages1", S("&Untag All Images"), "UntagAllImages1Click");
    cmd(tagged, "ToAlbum3", S("Move to &Album"), "ToAlbum3Click");
    cmd(tagged, "ToImagePool3", S("Move to Image &Pool"), "ToImagePool3Click");
    cmd(tagged, "Delete1", S("&Delete Tagged Images"), "Delete1Click");
    QMenu* printAlbum = sub(PopupMenu2, "PrintAlbum1", S("&Print Album"));
    cmd(printAlbum, "Thumbnails1", S("&Thumbnails"), "Asthumbnails1Click");
    cmd(printAlbum, "Upto4imagespage2", S("&Upto 4 Images/page"), "Upto4imagespage1Click");
    cmd(printAlbum, "N1imagepage2", S("&1 Image/page"), "N1imagepage1Click");
    cmd(printAlbum, "ImageInformation2", S("&Image Information"), "ImageInformation1Click");
    cmd(printAlbum, "CDCaseInserts2", S("&CD Case Inserts"), "CDCaseInserts2Click");
    PopupMenu2->addSeparator();
    cmd(PopupMenu2, "CopyFiles1", S("&Copy Selected Image Files"), "CopyFiles1Click");
    cmd(PopupMenu2, "MoveFiles1", S("Move Selected Image &Files"), "MoveFiles1Click");
    cmd(PopupMenu2, "ExporttoFiles1", S("E&xport All Images to Files"), "ExporttoFiles1Click");
    PopupMenu2->addSeparator();
    cmd(PopupMenu2, "EmptyAlbum1", S("E&mpty Album"), "EmptyAlbum1Click");
    QMenu* deleteAlbum = sub(PopupMenu2, "DeleteAlbum1", S("&Delete Album"));
    cmd(deleteAlbum, "DeleteAlbum2", S("&Existing"), "DeleteAlbumClick");
    cmd(deleteAlbum, "Unavailable1", S("&Unavailable"), "Unavailable1Click");
    PopupMenu2->addSeparator();
    cmd(PopupMenu2, "AlbumInformation1", S("Album &Information"), "AlbumInformation1Click");

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(S("PopupMenu3"));
    cmd(PopupMenu3, "Insert1", S("&Insert"), "Insert1Click");
    cmd(PopupMenu3, "AddasNew1", S("&Add as New"), "AddasNew1Click");
    cmd(PopupMenu3, "EditCategories1", S("&Edit Categories"), "Edit4Click");
    cmd(PopupMenu3, "Delete3", S("&Delete"), "Delete3Click");

    // The selection windows open only when the main window has them.
    if (FMainForm) {
        // The main window's enabled state is copied once here; later changes there do not reach
        // this window.
        setRule(S("SelectionCriteria1"), FMainForm->SelectionCriteria1->isEnabled());
        setRule(S("ImageSets1"), FMainForm->ImageSets1->isEnabled());
    }
    // Applies the pending command set to every item, including those no rule has touched yet.
    for (QAction* a : FItems)
        applyEnabled(a);
}

QAction* TShowForm::item(const QString& name) const {
    // A linear search by object name that returns the first match; setRule ignores names that
    // match nothing.
    for (QAction* a : FItems)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

QString TShowForm::handlerOf(const QAction* item) {
    // Empty for null and for items without a handler, such as submenu actions.
    return item ? item->property(HandlerProperty).toString() : QString();
}

bool TShowForm::ruleEnabled(const QAction* item) const {
    // Items are enabled by default; FRuleDisabled holds only the exceptions.
    return !FRuleDisabled.contains(item);
}

void TShowForm::setRule(const QString& name, bool enabled) {
    QAction* a = item(name);
    if (!a)
        return;
    if (enabled)
        FRuleDisabled.remove(a);
    else
        FRuleDisabled.insert(a);
    applyEnabled(a);
}

void TShowForm::applyEnabled(QAction* item) {
    // For example, a rule that allows Tag2 still leaves it disabled while "Tag2Click" is pending,
    // and Tag3 with it.
    const QString handler = handlerOf(item);
    const bool pending = !handler.isEmpty() && PendingShowFormCommands().contains(handler);
    item->setEnabled(ruleEnabled(item) && !pending);
}

// ---------------------------------------------------------------------------------------------
// Where the window stands

QString TShowForm::albumId() const {
    // These getters give empty text or 0 while the table is closed, so callers can use them before
    // set-up or after close.
    return Table1->isOpen() ? Table1->text(AlbumIdField) : QString();
}

QString TShowForm::albumName() const {
    return Table1->isOpen() ? Table1->text(AlbumField) : QString();
}

int TShowForm::imagePosition() const {
    return Table2->isOpen() ? Table2->value(PositionField).toInt() : 0;
}

bool TShowForm::editMode() const {
    // Table1's flag stands for all three tables, because SetEditMode always sets them together.
    return Table1->autoEdit();
}

// ---------------------------------------------------------------------------------------------
// Set-up

void InitBrowser(TShowForm* window, const QString& albumId, const QString& albumName, int position,
                 bool editMode) {
    qv::ui::setHourglassCursor();
    // Both flags are raised before any table opens; fail lowers BrowserReady and hands the failure
    // to the set-up object.
    BrowserSettingUp = true;
    BrowserReady = true;
    window->FSetup->begin();

    auto fail = [window] {
        BrowserReady = false;
        window->FSetup->fail();
        qv::ui::setNormalCursor();
    };

    // The tables are closed first so that their database and table names can be changed.
    for (Dataset* t : {window->Table1, window->Table2, window->Table3, window->LkCatTable,
                       window->LkCopyTable, window->TagTable})
        t->close();
    // Each pair binds a table to a shared table name; the struct keeps a reference to the name
    // constant.
    const struct {
        Dataset* table;
        const QString& name;
    } shared[] = {{window->Table1, LkAlbumTableName},
                  {window->Table2, FotoInfoTableName},
                  {window->Table3, CategoryTableName},
                  {window->LkCatTable, LkCatsTableName},
                  {window->LkCopyTable, LkCopyTableName}};
    for (const auto& s : shared) {
        s.table->setDatabaseName(AliasName);
        s.table->setTableName(s.name);
    }
    // Table4 gets no table name here.
    window->Table4->setTableName({});

    // Without a main window the work directory is empty.
    const QString workDir = window->FMainForm ? window->FMainForm->WorkDir() : QString();
    try {
        // The tag table is checked or rebuilt before anything opens; a failure ends set-up with an
        // error box.
        MakeTaggedTable(workDir);
    } catch (const qv::db::DbError&) {
        qv::ui::showError(QStringLiteral("Cannot create the Tagged table."), true);
        fail();
        return;
    }
    window->TagTable->setDatabaseName(workDir);
    window->TagTable->setTableName(TaggedTableName);
    // The index names are set before opening, so albums and images come in index order.
    window->Table1->setIndexName(QStringLiteral("AlbumIndex"));
    window->Table2->setIndexName(QStringLiteral("PositionIndex"));

    // Opened in this order, the albums first, then the tags, the images and categories, then the
    // lookups. The first failure names its table, closes the album table and ends set-up.
    for (Dataset* t : {window->Table1, window->TagTable, window->Table2, window->Table3,
                       window->LkCatTable, window->LkCopyTable}) {
        try {
            t->open();
        } catch (const qv::db::DbError&) {
            qv::ui::showWarning(QStringLiteral("Cannot initialise the data table ") +
                                t->tableName() + QStringLiteral("."));
            window->Table1->close();
            fail();
            return;
        }
    }

    window->AlbumGrid->setDataset(window->Table1,
                                  {Column{QStringLiteral("Album"), QStringLiteral("Albums"), 29}});
    // The single thumbnail column is drawn from the image field.
    window->ThumbGrid->setDataset(window->Table2,
                                  {Column{QStringLiteral("Thumbnail"), QStringLiteral("Thumbnails"),
                                          0, ColumnKind::Thumbnail, true}});
    // Categories are chosen from LkCatTable's Category field in a drop-down that shows 16 rows.
    Column category{QStringLiteral("Category"), QStringLiteral("Categories"), 0,
                    ColumnKind::Lookup};
    category.lookup = window->LkCatTable;
    category.lookupField = QStringLiteral("Category");
    category.lookupRows = 16;
    window->CatGrid->setDataset(window->Table3, {category});
    for (qv::data::DataGrid* grid : {window->AlbumGrid, window->ThumbGrid, window->CatGrid}) {
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->verticalHeader()->hide();
    }
    // Set again after binding; the grid is given its tall rows anew.
    window->ThumbGrid->setRowHeightFactor(8);

    // Edit state is taken up by the first keystroke when auto-edit is on (SetEditMode), so the
    // set-up opens no record for editing: an empty table is never left holding a blank insert.
    qv::ui::setNormalCursor();
    // Without an album name the tables stay at their first records, and the edit mode is left
    // unchanged.
    if (albumName.isEmpty())
        return;

    // Looks up the album by name under AlbumIndex; the image is then looked up by album id and
    // position under PositionIndex. A position below 1 means no image is chosen.
    window->Table1->findKey({albumName});
    if (!albumId.isEmpty() && position >= 1)
        window->Table2->findKey({albumId, position});
    if (editMode) {
        window->SetEditMode(true);
    } else {
        window->Table1->checkBrowseMode();
        window->SetEditMode(false);
    }
}

// ---------------------------------------------------------------------------------------------
// Showing, refreshing and closing

void TShowForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

// The notebook page saved by FormClose is restored only when it is a valid index. With two pages,
// a saved 1 opens Image Information and a saved 5 is ignored.
void TShowForm::FormShow() {
    if (FMainForm)
        FMainForm->HideMainPanel();
    const int page = ReadRegInt(BrowserPageSection, BrowserPageValue);
    if (page >= 0 && page < TabbedNotebook1->count())
        TabbedNotebook1->setCurrentIndex(page);
}

void TShowForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TShowForm::FormActivate() {
    // Inside an MDI area the browser always runs maximized.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        if (!sub->isMaximized())
            sub->showMaximized();
    if (!BrowserSettingUp)
        RefreshBrowser();
}

// What another window or a dialog changed in the tables shows when the browser comes back:
// on show, on activation and after the commands that run dialogs; never from a paint.
void TShowForm::RefreshBrowser() {
    // The hand-over flag is cleared first, because a refresh means the window is in use again.
    BrowserHandOver = false;
    if (!BrowserReady)
        return;
    UpdateMoveMenus();
    // Only tables in browse mode are refreshed, so an edit in progress is not lost.
    for (Dataset* t : {Table1, Table2})
        if (t->isOpen() && t->state() == State::Browse)
            t->refresh();
}

void TShowForm::RefreshAfterLookupEdit() {
    for (Dataset* t : {Table2, Table3, LkCatTable, LkCopyTable})
        if (t->isOpen() && t->state() == State::Browse)
            t->refresh();
    RefreshBrowser();
}

void TShowForm::closeEvent(QCloseEvent* event) {
    // FormClose always returns true, so the close always goes ahead.
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TShowForm::FormClose() {
    // FClosed makes the work below run only once, even when a close request comes twice.
    if (FClosed)
        return true;
    // Open edits are stored, or reported, before the tables close.
    PostPendingEdits();
    FClosed = true;
    // The edit mode's note in the status bar belongs to this window and goes with it; a text
    // the window taking over has put there already (its own status) stays.
    if (FMainForm && Table1->autoEdit() && FMainForm->StatusText() == EditingInformationText())
        FMainForm->ShowStatus(QString());
    // Anything the user left half typed and that could not be stored is given up.
    for (Dataset* t :
         {Table1, Table2, Table3, Table4, LkCatTable, LkCopyTable, LkAlbumTable, ChngTable})
        t->close();
    // TagTable is closed on its own, after the other tables.
    TagTable->close();
    if (FMainForm) {
        // When a selection window takes over, the main panel stays hidden; otherwise it shows
        // again.
        if (BrowserHandOver)
            FMainForm->HideMainPanel();
        else
            FMainForm->ShowMainPanel();
    }
    try {
        WriteRegInt(BrowserPageSection, BrowserPageValue, TabbedNotebook1->currentIndex());
    } catch (...) {
        // The page is only a convenience for the next time.
    }
    return true;
}

void TShowForm::PostPendingEdits() {
    // Only the four browser tables are posted; the lookup tables and the tag table post their own
    // changes where they are made.
    for (Dataset* t : {Table1, Table2, Table3, Table4}) {
        if (t->state() != State::Edit && t->state() != State::Insert)
            continue;
        // An insert that nobody filled in is given up, never stored as a blank record.
        if (t->state() == State::Insert && !t->isModified()) {
            t->cancel();
            continue;
        }
        try {
            t->post();
        } catch (const qv::db::DbError& e) {
            // A failed post shows its error, and the next table is still tried.
            qv::ui::showError(e.text());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Edit mode

void TShowForm::SetEditMode(bool on) {
    // Auto-edit is turned on for albums, images and categories; Table4 keeps its setting.
    for (Dataset* t : {Table1, Table2, Table3})
        t->setAutoEdit(on);
    Edit3->setChecked(on);
    if (FMainForm)
        FMainForm->ShowStatus(on ? EditingInformationText() : QString());
}

void TShowForm::Edit3Click() {
    if (!Table1->autoEdit()) {
        SetEditMode(true);
        return;
    }
    // Pending edits are stored before auto-edit ends, so nothing stays open in edit state.
    PostPendingEdits();
    SetEditMode(false);
}

// ---------------------------------------------------------------------------------------------
// Enable rules

void TShowForm::UpdateMoveMenus() {
    // Unlike DataSource1DataChange, this also runs during set-up, from setupFinished, and sets
    // only the two move items. In the image pool album, ToAlbum1 is enabled and ToImagePool1
    // disabled; elsewhere it is the reverse.
    const bool pool = Table1->isOpen() && albumName() == ImagePoolAlbumName;
    setRule(QStringLiteral("ToAlbum1"), pool);
    setRule(QStringLiteral("ToImagePool1"), !pool);
}

void TShowForm::DataSource1DataChange() {
    // Skipped during set-up; setupFinished calls it again once the tables are open.
    if (BrowserSettingUp || !Table1->isOpen())
        return;
    const bool pool = albumName() == ImagePoolAlbumName;
    // Whether the album holds images comes from Table2, which the master link has filled with that
    // album's images.
    const bool images = Table2->isOpen() && Table2->hasRecord();
    setRule(QStringLiteral("ToAlbum1"), pool);
    setRule(QStringLiteral("ToImagePool1"), !pool);
    setRule(QStringLiteral("MoveAlbum1"), !pool);
    // The moves of the album's tagged images need images to move; untagging and deleting the
    // tagged images stay offered.
    setRule(QStringLiteral("ToAlbum3"), pool && images);
    setRule(QStringLiteral("ToImagePool3"), !pool && images);
    // Tagging needs a current image, so the box is disabled for an empty album.
    TaggedBox->setEnabled(images);
    for (const QString& name : AlbumImageItems)
        setRule(name, images);
}

void TShowForm::DataSource2DataChange() {
    if (!Table2->isOpen())
        return;
    // Read from the record, not from the label: before the window is first shown no control
    // counts as visible.
    const bool dated = !Table2->isNull(DateEnteredField);
    Label3->setVisible(dated);
    DateEntered->setVisible(dated);
    DBCheckBox1Click();
    const bool reference = Table2->value(ImageReferenceField).toBool();
    DBText6->setVisible(reference);
    Label18->setVisible(reference);
    QString kind;
    // A reference alone gives "File Reference", a substitute alone "Substitute Image", both give
    // two lines, and neither gives an empty text that hides the label.
    if (reference)
        kind += QStringLiteral("File Reference\r\n");
    if (Table2->value(SubstituteImageField).toBool())
        kind += QStringLiteral("Substitute Image");
    SubLabel->setText(kind.trimmed());
    SubLabel->setVisible(!kind.isEmpty());

    const bool images = Table2->hasRecord();
    // Moving or finding the image's file is offered only for file references.
    setRule(QStringLiteral("MoveFile1"), images && reference);
    setRule(QStringLiteral("Resync1"), images && reference);
    for (const QString& name : ImageItems)
        setRule(name, images);
    ShowTagState();
}

void TShowForm::DBCheckBox1Click() {
    // Reads the record rather than the check box, so the result is the same whether called from a
    // click or from a record change.
    const bool restricted = Table2->isOpen() && Table2->value(CopyrightRestrictedField).toBool();
    CopyLookup->setEnabled(restricted);
    Label16->setEnabled(restricted);
}

// ---------------------------------------------------------------------------------------------
// Tagging from the box

void TShowForm::ShowTagState() {
    // TagTable follows the current image, so it has a record exactly when that image is tagged.
    const bool tagged = TagTable->isOpen() && TagTable->hasRecord();
    // Signals are blocked while the box follows the table, so that syncing it does not look like a
    // user change.
    const QSignalBlocker quiet(TaggedBox);
    TaggedBox->setChecked(tagged);
}

void TShowForm::TaggedBoxClick() {
    SetImageTagged(TaggedBox->isChecked());
}

void TShowForm::SetImageTagged(bool tagged) {
    // Without an open tag table or a current image there is nothing to tag.
    if (!TagTable->isOpen() || !Table2->isOpen() || !Table2->hasRecord())
        return;
    try {
        // The tag row belongs to the image the user sees: its key comes from the image row
        // shown now, never from a row the table moved to meanwhile.
        if (tagged && !TagTable->hasRecord()) {
            // Only Position is written here. Tagging an image that is already tagged, or untagging
            // one that is not, does nothing.
            TagTable->append();
            TagTable->setValue(PositionField, Table2->value(PositionField));
            TagTable->post();
        } else if (!tagged && TagTable->hasRecord()) {
            TagTable->deleteRecord();
        }
    } catch (const qv::db::DbError& e) {
        // After a failure the half-made row is cancelled. The box is then re-synced below, so it
        // shows the table's real state.
        TagTable->cancel();
        qv::ui::showError(e.text());
    }
    ShowTagState();
}

// ---------------------------------------------------------------------------------------------
// Moving an image within its album

void TShowForm::setMoveControlsEnabled(bool on) {
    // The thumbnail grid stays enabled, so the user can pick the target image.
    for (QWidget* w : {static_cast<QWidget*>(AlbumGrid), static_cast<QWidget*>(InformationGroup),
                       static_cast<QWidget*>(CatGrid), static_cast<QWidget*>(Comments)})
        w->setEnabled(on);
}

void TShowForm::WithinAlbum1Click() {
    if (!Table2->isOpen() || !Table2->hasRecord())
        return;
    // Open edits are stored before the move, which rewrites positions.
    PostPendingEdits();
    MovePending = true;
    const QImage thumb = qv::data::thumbnailImage(Table2->value(ThumbnailField).toByteArray());
    // An image without a readable thumbnail leaves the panel's picture empty.
    if (thumb.isNull())
        MoveImage->clear();
    else
        MoveImage->setPixmap(QPixmap::fromImage(thumb));
    // The source is the image that is current when the move starts.
    MoveSourcePosition = imagePosition();
    Panel4->show();
    setMoveControlsEnabled(false);
}

void TShowForm::CancelMoveButnClick() {
    MovePending = false;
    MoveImage->clear();
    Panel4->hide();
    setMoveControlsEnabled(true);
}

void TShowForm::GridMouseDown(const QPoint& globalPos) {
    // With no move waiting, a right click opens the image menu.
    if (!MovePending) {
        PopupMenu1->popup(globalPos);
        return;
    }
    CompleteMove();
}

void TShowForm::CompleteMove() {
    MovePending = false;
    Panel4->hide();
    MoveImage->clear();
    PostPendingEdits();
    // The target is the image that was current at the right click. A right click on the thumbnails
    // does not change the current image (see eventFilter), so this is the image last chosen with a
    // left click.
    MoveTargetPosition = imagePosition();
    const int S = MoveSourcePosition;
    const int T = MoveTargetPosition;
    const QString A = albumId();
    // The controls are detached while positions change, and reattached after the refresh and
    // lookup.
    Table2->disableControls();
    MoveImageWithinAlbum({Table2->cursor().table(), TagTable->cursor().table(), A}, S, T);
    // Both tables are re-read because the move renumbers positions in the images and in their
    // tags.
    Table2->refresh();
    TagTable->refresh();
    // The moved image is selected at its new place. For example, a move from 3 to 7 looks up
    // (album, 7).
    if (!A.isEmpty())
        Table2->findKey({A, T});
    Table2->enableControls();
    setMoveControlsEnabled(true);
}

bool TShowForm::eventFilter(QObject* watched, QEvent* event) {
    // The category editor of CatGrid pops up the category menu as the grid does, so that a
    // category typed there can be added to the list with "Add as New".
    if (event->type() == QEvent::ChildPolished && watched == CatGrid->viewport()) {
        if (auto* editor = qobject_cast<qv::data::LookupComboBox*>(
                static_cast<QChildEvent*>(event)->child())) {
            editor->installEventFilter(this);
            editor->lineEdit()->installEventFilter(this);
        }
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Context menus from the editor widgets, which sit inside the viewport, open the category
        // menu; the viewport itself is handled by the right-press branch below.
        if (widget && widget != CatGrid->viewport() && CatGrid->viewport()->isAncestorOf(widget)) {
            PopupMenu3->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint global = mouse->globalPosition().toPoint();
            if (watched == ThumbGrid->viewport()) {
                GridMouseDown(global);
                // Consuming the press keeps the current image, so CompleteMove reads the target
                // the user chose before.
                return true; // the right button does not change the current image
            }
            if (watched == AlbumGrid->viewport()) {
                PopupMenu2->popup(global);
                return true;
            }
            if (watched == CatGrid->viewport()) {
                PopupMenu3->popup(global);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Categories

BeforePostAction TShowForm::DataSource3UpdateData() {
    const QString category = Table3->text(CategoryField);
    // A row left without a category, such as an unused inserted row, is dropped instead of stored.
    if (category.isEmpty())
        return BeforePostAction::Discard;
    // A separate cursor over the lookup table checks the name without moving LkCatTable's own
    // record.
    qv::db::Cursor list(LkCatTable->cursor().table());
    if (!list.findKey({category})) {
        qv::ui::showError(QStringLiteral("Not a valid category."), true);
        return BeforePostAction::Abort;
    }
    return BeforePostAction::Post;
}

PostErrorAction TShowForm::Table3PostError(const qv::db::DbError& error) {
    // A key violation is turned into a duplicate-entry warning and the post is aborted; any other
    // error lets the post fail.
    if (error.code() != qv::db::KeyViolation)
        return PostErrorAction::Fail;
    qv::ui::showWarning(DuplicateEntryText(), true);
    return PostErrorAction::Abort;
}

QString TShowForm::typedCategory() const {
    // A visible editor's text is preferred, so a category typed but not yet in the list can be
    // added with Add as New.
    if (auto* editor = CatGrid->findChild<qv::data::LookupComboBox*>())
        if (editor->isVisible())
            return editor->text();
    return Table3->isOpen() ? Table3->text(CategoryField) : QString();
}

void TShowForm::Insert1Click() {
    // A category row needs a current image to belong to.
    if (!Table3->isOpen() || !Table2->hasRecord())
        return;
    Table3->insert();
    CatGrid->setFocus();
}

void TShowForm::AddasNew1Click() {
    AddAsNewCategory(typedCategory());
}

void TShowForm::AddAsNewCategory(const QString& text) {
    if (text.isEmpty() || !LkCatTable->isOpen())
        return;
    qv::db::Cursor list(LkCatTable->cursor().table());
    // Scans the whole list, starting only when it is not empty; next() returns false past the last
    // row. The comparison is exact, so "Beach" and "beach" count as different.
    for (bool more = !list.isEmpty(); more; more = list.next()) {
        if (list.value(CategoryField).toString() == text) {
            qv::ui::showInformation(QStringLiteral("This category already exists."), true);
            return;
        }
    }
    try {
        LkCatTable->append();
        LkCatTable->setValue(CategoryField, text);
        LkCatTable->post();
    } catch (const qv::db::DbError& e) {
        // A failed append is cancelled so the lookup table does not stay in insert state.
        LkCatTable->cancel();
        qv::ui::showError(e.text());
    }
}

void TShowForm::Delete3Click() {
    // A category row that is still being inserted can be deleted too, not only stored rows.
    if (!Table3->isOpen() || (!Table3->hasRecord() && Table3->state() != State::Insert))
        return;
    Table3->deleteRecord();
}

// ---------------------------------------------------------------------------------------------
// Commands that change windows

void TShowForm::SelectImages1Click() {
    if (!FMainForm)
        return;
    // Edits are stored and the hand-over flag is raised before the window closes, so FormClose
    // keeps the main panel hidden while the selection window opens.
    PostPendingEdits();
    BrowserHandOver = true;
    FMainForm->SelectImages1Click();
    qv::ui::closeWindow(this);
}

void TShowForm::ImageSets1Click() {
    if (!FMainForm)
        return;
    PostPendingEdits();
    // Same sequence as SelectImages1Click, for the image sets window.
    BrowserHandOver = true;
    FMainForm->ImageSets1Click();
    qv::ui::closeWindow(this);
}

void TShowForm::Close1Click() {
    qv::ui::closeWindow(this);
}

void TShowForm::Exit1Click() {
    // Without a main window the command does nothing.
    if (FMainForm)
        FMainForm->FileExitItemClick();
}

void TShowForm::AlbumInformation1Click() {
    // Shows nothing unless an album is current.
    if (!Table1->isOpen() || !Table1->hasRecord())
        return;
    ShowAlbumInformation(albumId());
}
