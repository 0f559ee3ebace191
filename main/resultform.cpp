/*
 * Runs the sub-set window. It shows the albums of a selection (Table1), the images of the current
 * album (Table2, linked to Table1 by Album ID) and the categories of the current image (Table3,
 * linked to Table2 by Album ID and Picture Number) in grids, labels and a memo that cannot be
 * edited. InitSubSet must follow construction: it can load a saved image set through the
 * GetImgSetNum and LoadImageSet hooks, opens the tables the main window names, and reports failure
 * through the WindowSetup. The two data-change handlers enable commands and show or hide fields as
 * the current rows move. Commands that open another window set SubSetHandOver so that closing
 * keeps the main panel hidden.
 */
#include "main/resultform.h"

#include "core/fieldnames.h"
#include "main/mainform.h"
#include "main/reportcalls.h"
#include "main/selection.h"

#include "core/doregist.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/ui/frame.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/drivemap.h"
#include "platform/win/winerror.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Registry section "Result", value "PageNo".
enum { SectionResult = 2, ValuePageNo = 5 };

void errorBox(const QString& text) {
    // Every error box in this window goes through this one call.
    qv::ui::showError(text, true);
}

// Pops up a menu where the right button is pressed on the watched widget and keeps the press
// from the widget.
class RightButtonPopup : public QObject {
public:
    RightButtonPopup(QWidget* watched, QMenu* menu) : QObject(watched), menu_(menu) {
        // The filter is a child of the watched widget, so it is destroyed with it and needs no
        // other owner.
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Right-button presses and double-clicks are both consumed, so a right double-click
        // neither opens the menu twice nor reaches the grid's doubleClicked, which would view the
        // image.
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                if (event->type() == QEvent::MouseButtonPress)
                    qv::ui::popupMenuAt(menu_, static_cast<QWidget*>(watched),
                                        mouse->position().toPoint());
                return true;
            }
        }
        // Other buttons and other events pass through unchanged.
        return QObject::eventFilter(watched, event);
    }

private:
    QMenu* menu_;
};

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    return label;
}

} // namespace

TResultForm::TResultForm(TMainForm* mainForm, QWidget* parent)
    : QWidget(parent), FMainForm(mainForm), FSetup(new qv::ui::WindowSetup(this)) {
    setObjectName(QStringLiteral("ResultForm"));
    setWindowTitle(QStringLiteral("Albums and Images (Sub-set)"));
    // FormCreate: no hand-over yet; the operation routine holds no image.
    SubSetHandOver = false;
    // Menus come before controls, and both before the change handlers below, because those
    // handlers touch actions and labels made in both.
    BuildMenus();
    BuildControls();
    for (qv::data::Dataset* table : {&Table1, &Table2, &Table3, &Table4})
        table->setAutoEdit(false);
    // Row moves and whole resets both refresh the album commands; the same holds for Table2 below.
    connect(&Table1, &qv::data::Dataset::recordChanged, this, &TResultForm::DataSource1DataChange);
    connect(&Table1, &qv::data::Dataset::recordsReset, this, &TResultForm::DataSource1DataChange);
    connect(&Table2, &qv::data::Dataset::recordChanged, this, &TResultForm::DataSource2DataChange);
    connect(&Table2, &qv::data::Dataset::recordsReset, this, &TResultForm::DataSource2DataChange);
    if (FMainForm)
        FMainForm->setWindowMenus(this, {{File1, 0}, {Print1, 1}});
    // Run once while the tables are still closed, so the data commands start disabled and the Date
    // Entered caption starts hidden.
    DataSource1DataChange();
    DataSource2DataChange();
}

TResultForm::~TResultForm() = default;

bool TResultForm::SubSetReady() const {
    return FSetup->ready();
}

// ---------------------------------------------------------------------------------------------
// Components

void TResultForm::BuildMenus() {
    // Each action gets an object name, which EnableCommand checks against PendingCommands.
    auto action = [this](QMenu* menu, const char* name, const QString& text, auto handler) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };

    File1 = new QMenu(QStringLiteral("&File"), this);
    SelectImages1 = action(File1, "SelectImages1", QStringLiteral("&Selection Criteria..."),
                           &TResultForm::SelectImages1Click);
    LoadImageSet1 = action(File1, "LoadImageSet1", QStringLiteral("&Open Image Set..."),
                           &TResultForm::LoadImageSet1Click);
    SaveasImageSet1 = action(File1, "SaveasImageSet1", QStringLiteral("Save &Image Set..."),
                             &TResultForm::SaveasImageSet1Click);
    AlbumsandImages1 =
        action(File1, "AlbumsandImages1", QStringLiteral("&All Albums and Images..."),
               &TResultForm::AlbumsandImages1Click);
    ResetActiveDrive1 = action(File1, "ResetActiveDrive1", QStringLiteral("&Reset Active Drive..."),
                               &TResultForm::ResetActiveDrive1Click);
    Close1 = action(File1, "Close1", QStringLiteral("&Close"), &TResultForm::Close1Click);
    Exit1 = action(File1, "Exit1", QStringLiteral("E&xit"), &TResultForm::Exit1Click);
    // Exit is built and connected but kept hidden.
    Exit1->setVisible(false);

    Print1 = new QMenu(QStringLiteral("&Print"), this);
    CurrentImage1 = action(Print1, "CurrentImage1", QStringLiteral("&Current Image"),
                           &TResultForm::CurrentImage1Click);
    QMenu* currentAlbum = Print1->addMenu(QStringLiteral("Current &Album"));
    currentAlbum->menuAction()->setObjectName(QStringLiteral("CurrentAlbum1"));
    AsThumbnails1 = action(currentAlbum, "AsThumbnails1", QStringLiteral("&As Thumbnails"),
                           &TResultForm::AsThumbnails1Click);
    Upto4page1 = action(currentAlbum, "Upto4page1", QStringLiteral("&Upto 4 images/page"),
                        &TResultForm::Upto4page1Click);
    page1 =
        action(currentAlbum, "page1", QStringLiteral("&1 image/page"), &TResultForm::page1Click);
    ImageInformation2 =
        action(currentAlbum, "ImageInformation2", QStringLiteral("&Image Information"),
               &TResultForm::ImageInformation2Click);
    QMenu* allImages = Print1->addMenu(QStringLiteral("&All Images"));
    allImages->menuAction()->setObjectName(QStringLiteral("AllImages1"));
    AsThumbnails2 = action(allImages, "AsThumbnails2", QStringLiteral("&As Thumbnails"),
                           &TResultForm::AsThumbnails2Click);
    Upto4imagespage1 = action(allImages, "Upto4imagespage1", QStringLiteral("&Upto 4 images/page"),
                              &TResultForm::Upto4imagespage1Click);
    N1imagepage1 = action(allImages, "N1imagepage1", QStringLiteral("&1 image/page"),
                          &TResultForm::N1imagepage1Click);
    ImageInformation1 = action(allImages, "ImageInformation1", QStringLiteral("&Image Information"),
                               &TResultForm::ImageInformation1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    ViewImage1 = action(PopupMenu1, "ViewImage1", QStringLiteral("&View Image"),
                        &TResultForm::ViewImage1Click);
    // The pop-up print commands reuse the handlers of the Print menu, here and in the album pop-up
    // below.
    PrintImage1 = action(PopupMenu1, "PrintImage1", QStringLiteral("&Print Image"),
                         &TResultForm::CurrentImage1Click);
    SavetoFile1 = action(PopupMenu1, "SavetoFile1", QStringLiteral("&Copy to File"),
                         &TResultForm::SavetoFile1Click);
    CopytoClipboard1 = action(PopupMenu1, "CopytoClipboard1", QStringLiteral("C&opy to Clipboard"),
                              &TResultForm::CopytoClipboard1Click);
    DeletefromSet2 = action(PopupMenu1, "DeletefromSet2", QStringLiteral("&Delete from Set"),
                            &TResultForm::DeletefromSet2Click);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PrintAlbum1 = PopupMenu2->addMenu(QStringLiteral("&Print Album"));
    PrintAlbum1->menuAction()->setObjectName(QStringLiteral("PrintAlbum1"));
    AsThumbnails3 = action(PrintAlbum1, "AsThumbnails3", QStringLiteral("&As Thumbnails"),
                           &TResultForm::AsThumbnails1Click);
    Upto4page2 = action(PrintAlbum1, "Upto4page2", QStringLiteral("&Upto 4 images/page"),
                        &TResultForm::Upto4page1Click);
    page2 = action(PrintAlbum1, "page2", QStringLiteral("&1 image/page"), &TResultForm::page1Click);
    ImageInformation3 = action(PrintAlbum1, "ImageInformation3", QStringLiteral("&Image Details"),
                               &TResultForm::ImageInformation2Click);
    CopyFiles1 = action(PopupMenu2, "CopyFiles1", QStringLiteral("&Copy Image Files"),
                        &TResultForm::CopyFiles1Click);
    ExporttoFiles1 =
        action(PopupMenu2, "ExporttoFiles1", QStringLiteral("E&xport All Images to Files"),
               &TResultForm::ExporttoFiles1Click);
    DeletefromSet1 =
        action(PopupMenu2, "DeletefromSet1", QStringLiteral("&Delete Album from Sub-set"),
               &TResultForm::DeletefromSet1Click);

    // Every action, including those in submenus, starts enabled unless its name is pending; the
    // data-change handlers then disable the ones the data does not allow.
    for (QMenu* menu :
         {File1, Print1, currentAlbum, allImages, PopupMenu1, PopupMenu2, PrintAlbum1}) {
        for (QAction* a : menu->actions())
            EnableCommand(a, true);
    }
}

void TResultForm::BuildControls() {
    using namespace qv::data;
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    AlbumGrid = new DataGrid(left);
    AlbumGrid->setObjectName(QStringLiteral("AlbumGrid"));
    CatGrid = new DataGrid(left);
    CatGrid->setObjectName(QStringLiteral("CatGrid"));
    // The album grid takes three parts of the height and the category grid one.
    leftLayout->addWidget(AlbumGrid, 3);
    leftLayout->addWidget(CatGrid, 1);

    ThumbGrid = new DataGrid(splitter);
    ThumbGrid->setObjectName(QStringLiteral("ThumbGrid"));

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    auto* information = new QGroupBox(QStringLiteral("Caption and Dates"), right);
    information->setObjectName(QStringLiteral("InformationGroup"));
    auto* infoGrid = new QGridLayout(information);
    int row = 0;
    // The lambda shares row by reference with this function, so each added field goes on the next
    // row; row is reset to 0 for each new grid. The caption is parented like the control it
    // labels.
    auto addField = [&](QGridLayout* grid, const QString& text, QWidget* control,
                        QLabel** labelOut = nullptr) {
        QLabel* label = caption(text, control->parentWidget());
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
        ++row;
        if (labelOut)
            *labelOut = label;
    };
    auto label = [&](QWidget* parent, const QString& field) {
        auto* l = new DbLabel(parent);
        // The object name is the field name without spaces, for example "Date Taken" becomes
        // "DateTaken".
        l->setObjectName(QString(field).remove(QLatin1Char(' ')));
        l->setField(&Table2, field);
        return l;
    };
    addField(infoGrid, QStringLiteral("Image"), label(information, QStringLiteral("Position")));
    addField(infoGrid, QStringLiteral("Caption"), label(information, QStringLiteral("Caption")));
    addField(infoGrid, QStringLiteral("Date Taken"),
             label(information, QStringLiteral("Date Taken")));
    auto* approx = new DbCheckBox(QStringLiteral("Date Approx."), information);
    approx->setField(&Table2, QStringLiteral("Approximate Date Taken"));
    // The check box only shows the flag; it is disabled so it cannot be toggled.
    approx->setEnabled(false);
    infoGrid->addWidget(approx, row++, 1);
    addField(infoGrid, QStringLiteral("Date Entered"),
             label(information, QStringLiteral("Date Entered")), &Label3);
    Label3->setObjectName(QStringLiteral("Label3"));
    rightLayout->addWidget(information);

    TabbedNotebook1 = new QTabWidget(right);
    TabbedNotebook1->setObjectName(QStringLiteral("TabbedNotebook1"));
    auto* comments = new DbMemo(TabbedNotebook1);
    comments->setObjectName(QStringLiteral("CommentsMemo"));
    comments->setField(&Table2, QStringLiteral("Comments"));
    comments->setReadOnly(true);
    TabbedNotebook1->addTab(comments, QStringLiteral("&Comments"));

    auto* infoPage = new QWidget(TabbedNotebook1);
    auto* pageGrid = new QGridLayout(infoPage);
    row = 0;
    addField(pageGrid, QStringLiteral("Image Type"), label(infoPage, QStringLiteral("Image Type")));
    // The display format is set before the Image Size label is bound.
    Table2.setDisplayFormat(QStringLiteral("Image Size"), QStringLiteral("###,###,###,###"));
    addField(pageGrid, QStringLiteral("Image Size"), label(infoPage, QStringLiteral("Image Size")));
    // addField has already moved row on, so row - 1 puts "bytes" in column 2 beside the size.
    pageGrid->addWidget(caption(QStringLiteral("bytes"), infoPage), row - 1, 2);
    addField(pageGrid, QStringLiteral("Image Height"),
             label(infoPage, QStringLiteral("Image Height")));
    addField(pageGrid, QStringLiteral("Image Width"),
             label(infoPage, QStringLiteral("Image Width")));
    // The caption reads "Palette Colours", but the field shown is "Image Colours".
    addField(pageGrid, QStringLiteral("Palette Colours"),
             label(infoPage, QStringLiteral("Image Colours")));
    addField(pageGrid, QStringLiteral("Image Planes"),
             label(infoPage, QStringLiteral("Image Planes")));
    addField(pageGrid, QStringLiteral("Image Bits per pixel"),
             label(infoPage, QStringLiteral("Image Bits per pixel")));
    addField(pageGrid, QStringLiteral("Image Pages"),
             label(infoPage, QStringLiteral("Image Pages")));
    addField(pageGrid, QStringLiteral("Image Compression"),
             label(infoPage, QStringLiteral("Image Compression")));
    auto* restricted = new DbCheckBox(QStringLiteral("Copyright Restricted"), infoPage);
    restricted->setField(&Table2, QStringLiteral("Copyright Restricted"));
    restricted->setEnabled(false);
    pageGrid->addWidget(restricted, row++, 1);
    DBEdit1 = new DbLineEdit(infoPage);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setField(&Table2, QStringLiteral("Copyright Information"));
    DBEdit1->setReadOnly(true);
    addField(pageGrid, QStringLiteral("Copyright Information"), DBEdit1, &Label16);
    Label16->setObjectName(QStringLiteral("Label16"));
    DBText6 = label(infoPage, QStringLiteral("Actual File Name"));
    DBText6->setObjectName(QStringLiteral("DBText6"));
    addField(pageGrid, QStringLiteral("File Name"), DBText6, &Label18);
    Label18->setObjectName(QStringLiteral("Label18"));
    SubLabel = new QLabel(infoPage);
    SubLabel->setObjectName(QStringLiteral("SubLabel"));
    pageGrid->addWidget(SubLabel, row++, 1);
    // The stretch row below the last field keeps the fields packed at the top of the page.
    pageGrid->setRowStretch(row, 1);
    TabbedNotebook1->addTab(infoPage, QStringLiteral("Image &Information"));
    rightLayout->addWidget(TabbedNotebook1, 1);

    for (DataGrid* grid : {AlbumGrid, ThumbGrid, CatGrid})
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The right button only pops up the grid's menu; its commands act on the current row, which
    // the click leaves where it was.
    new RightButtonPopup(AlbumGrid->viewport(), PopupMenu2);
    new RightButtonPopup(ThumbGrid->viewport(), PopupMenu1);
    // A double-click views the image only while View Image is enabled, that is, when there is a
    // current image and the command is not pending.
    connect(ThumbGrid, &QAbstractItemView::doubleClicked, this, [this] {
        if (ViewImage1->isEnabled())
            ViewImage1Click();
    });
}

void TResultForm::EnableCommand(QAction* action, bool on) {
    // Enabled only when the data allows it and the action's object name is not in PendingCommands,
    // so a pending command stays disabled whatever the data.
    action->setEnabled(on && !PendingCommands().contains(action->objectName()));
}

// ---------------------------------------------------------------------------------------------
// Set-up

void TResultForm::InitSubSet(const QString& albumId, const QString& albumName, int position,
                             bool fromImageSet) {
    // begin comes first, so every fail below marks this setup.
    FSetup->begin();
    if (fromImageSet) {
        int setNumber = 0;
        // Both hooks must be set. A missing hook, a declined set number or a failed load each fail
        // the setup with no message here. The table names below are read from the main window only
        // after the load.
        if (!GetImgSetNum || !LoadImageSet || !GetImgSetNum(setNumber) ||
            !LoadImageSet(this, setNumber, FMainForm->CurrentAlbumTable,
                          FMainForm->CurrentImageTable)) {
            FSetup->fail();
            return;
        }
    }

    // The tables are closed before they are renamed; Table4 is not touched here.
    for (qv::data::Dataset* table : {&Table1, &Table2, &Table3})
        table->close();
    Table1.setDatabaseName({});
    Table2.setDatabaseName({});
    // Table3 is always CATEGORY.DB of the QUORVELLA database, while the other two take their names
    // from the main window.
    Table3.setDatabaseName(QStringLiteral("QUORVELLA"));
    Table1.setTableName(FMainForm->CurrentAlbumTable);
    Table2.setTableName(FMainForm->CurrentImageTable);
    Table3.setTableName(QStringLiteral("CATEGORY.DB"));
    Table1.setIndexName(QStringLiteral("AlbumIndex"));
    Table2.setIndexName(QStringLiteral("PositionIndex"));
    // Table2 shows only rows with Table1's current Album ID, and Table3 only rows with Table2's
    // Album ID and Picture Number.
    Table2.setMasterLink(&Table1, QStringLiteral("Album ID"));
    Table3.setMasterLink(&Table2, QStringLiteral("Album ID;Picture Number"));

    // Tables open master first. The first failure names its table and stops, leaving earlier
    // tables open until FormClose closes them all.
    for (qv::data::Dataset* table : {&Table1, &Table2, &Table3}) {
        try {
            table->open();
        } catch (const qv::db::DbError&) {
            errorBox(QStringLiteral("Cannot initialise the data table ") + table->tableName() +
                     QStringLiteral("."));
            FSetup->fail();
            return;
        }
    }

    using qv::data::Column;
    using qv::data::ColumnKind;
    AlbumGrid->setDataset(&Table1, {Column{QStringLiteral("Album"), QStringLiteral("Album"), 29}});
    ThumbGrid->setDataset(&Table2, {Column{QStringLiteral("Thumbnail"), QStringLiteral("Thumbnail"),
                                           0, ColumnKind::Thumbnail}});
    ThumbGrid->setRowHeightFactor(7.95);
    // The column holds the widest thumbnail (128 pixels) whole, as the browser's does.
    ThumbGrid->setFixedWidth(172);
    ThumbGrid->horizontalHeader()->setStretchLastSection(true);
    CatGrid->setDataset(&Table3, {Column{QStringLiteral("Category"), QStringLiteral("Category")}});

    // The album is found by name through AlbumIndex; only when it is found, and given an id and a
    // position of at least 1, is the image found through PositionIndex.
    if (!albumName.isEmpty() && Table1.findKey({albumName})) {
        if (!albumId.isEmpty() && position >= 1)
            Table2.findKey({albumId, position});
    }
    // Refreshed after opening and positioning so that the commands and fields match the current
    // rows.
    DataSource1DataChange();
    DataSource2DataChange();
}

void TResultForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FormShow runs on the first show only.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TResultForm::FormShow() {
    if (FMainForm)
        FMainForm->HideMainPanel();
    const int page = ReadRegInt(SectionResult, ValuePageNo);
    // A saved page outside the tab range is ignored, and the current page stays as it is.
    if (page >= 0 && page < TabbedNotebook1->count())
        TabbedNotebook1->setCurrentIndex(page);
}

void TResultForm::closeEvent(QCloseEvent* event) {
    // FClosed makes sure the tables are closed and the page saved only once, however many close
    // events arrive.
    if (!FClosed) {
        FClosed = true;
        FormClose();
    }
    // Every close is accepted.
    event->accept();
}

void TResultForm::FormClose() {
    for (qv::data::Dataset* table : {&Table1, &Table2, &Table3, &Table4})
        table->close();
    if (FMainForm) {
        // After a hand-over the next window takes the main panel's place, so the panel stays
        // hidden; otherwise it is shown again.
        if (SubSetHandOver)
            FMainForm->HideMainPanel();
        else
            FMainForm->ShowMainPanel();
    }
    try {
        // A failed registry write is ignored.
        WriteRegInt(SectionResult, ValuePageNo, TabbedNotebook1->currentIndex());
    } catch (const qv::win::Error&) {
        // The page is only a convenience for the next opening.
    }
}

// ---------------------------------------------------------------------------------------------
// The current album and image

void TResultForm::DataSource1DataChange() {
    // The album commands need an open album table with at least one row.
    const bool any = Table1.isOpen() && !Table1.isEmpty();
    EnableCommand(PrintAlbum1->menuAction(), any);
    for (QAction* a : {AsThumbnails3, Upto4page2, page2, ImageInformation3, CopyFiles1,
                       ExporttoFiles1, DeletefromSet1})
        EnableCommand(a, any);
}

void TResultForm::DataSource2DataChange() {
    const bool open = Table2.isOpen();
    const bool any = open && !Table2.isEmpty();
    auto flag = [&](const char* field) {
        // With no current image, every flag reads false.
        return any && Table2.value(QString::fromLatin1(field)).toBool();
    };
    // Only the caption is hidden when there is no image or the Date Entered field is null.
    Label3->setVisible(any && !Table2.isNull(DateEnteredField));
    const bool restricted = flag("Copyright Restricted");
    DBEdit1->setEnabled(restricted);
    Label16->setEnabled(restricted);
    const bool reference = flag("Image Reference");
    DBText6->setVisible(reference);
    Label18->setVisible(reference);
    QString text;
    // With both flags set the label shows two lines, "File Reference" then "Substitute Image";
    // with neither, it is hidden.
    if (reference)
        text += QStringLiteral("File Reference\r\n");
    if (flag("Substitute Image"))
        text += QStringLiteral("Substitute Image");
    SubLabel->setText(text);
    SubLabel->setVisible(!text.isEmpty());
    for (QAction* a : {ViewImage1, PrintImage1, SavetoFile1, CopytoClipboard1, DeletefromSet2})
        EnableCommand(a, any);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TResultForm::MakeAlbumAnswer(QString& path) {
    // The one-album table is built from the current album's id in the main window's work
    // directory.
    return MakeOneAlbumTable(FMainForm->WorkDir(), Table1.text(AlbumIdField), path);
}

void TResultForm::SelectImages1Click() {
    // The flag is set before the main window acts and this window closes, so FormClose leaves the
    // main panel hidden.
    SubSetHandOver = true;
    FMainForm->SelectImages1Click();
    Close1Click();
}

void TResultForm::AlbumsandImages1Click() {
    SubSetHandOver = true;
    FMainForm->AlbumsImagesClick();
    Close1Click();
}

void TResultForm::Close1Click() {
    qv::ui::closeWindow(this);
}

void TResultForm::Exit1Click() {
    FMainForm->FileExitItemClick();
}

void TResultForm::CopyFiles1Click() {
    SubSetHandOver = true;
    // The current album's id and name and the current image's position are handed to the main
    // window before the move-files window opens.
    FMainForm->RememberContext(Table1.text(AlbumIdField), Table1.text(AlbumField),
                               Table2.value(PositionField).toInt(), false);
    // The hand-over stands only when that window opens and this one closes; otherwise the flag is
    // cleared so a later close shows the main panel again.
    if (FMainForm->OpenMoveFiles(Table1.text(AlbumIdField), Table2.tableName(), false, true))
        Close1Click();
    else
        SubSetHandOver = false;
}
