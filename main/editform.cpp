/*
 * Shows one catalogue image through the imaging kit in a scrolled paint box and, in edit mode,
 * also offers the edit, colour and image menus and a tool panel. LoadEditImage fills the window's
 * fields and looks up the image's record in the photo-information table. A stored picture is
 * written to a temporary file in the work directory, while a referenced file is used where its
 * medium holds it. That file is loaded into WorkImage, and in edit mode it is duplicated into
 * UndoImage. The paint box passes painting and mouse events to the form, which draws WorkImage
 * into DisplayRect at the current zoom. Closing releases both images, unloads the kit and queues
 * reopening of the window the user came from; the destructor does the same release when the window
 * goes without a close.
 */
#include "main/editform.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/imageformats.h"
#include "core/modgear.h"
#include "core/tools.h"
#include "main/editform_geometry.h"
#include "main/mainform.h"
#include "main/texts.h"
#include "platform/db/dberror.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/drivemap.h"
#include "platform/win/regularfile.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Row type that, together with the picture number, keys the picture row in the picture table.
const QString ImageRowType = QStringLiteral("IMAGE");
// Base name of the temporary copy of a stored picture; the image type follows after a dot.
const QString TemporaryBase = QStringLiteral("~~__rft");

// Every load failure is shown as a message box with only an OK button.
void loadFailure(const QString& text, qv::ui::MsgKind kind) {
    qv::ui::messageBox(kind, text, qv::ui::OkOnly, true);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The paint box

TEditPaintBox::TEditPaintBox(TEditForm* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName(QStringLiteral("Image1"));
    // Without tracking, move events arrive only while a button is held, so EditImageMouseMove sees
    // only drags.
    setMouseTracking(false);
}

void TEditPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    form_->Image1Paint(painter);
}

void TEditPaintBox::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    form_->EditImageMouseDown(event->button(), p.x(), p.y());
}

void TEditPaintBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    form_->EditImageMouseMove(p.x(), p.y());
}

void TEditPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    form_->EditImageMouseUp(p.x(), p.y());
}

// ---------------------------------------------------------------------------------------------
// Creation

TEditForm::TEditForm(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EditForm"));
    // Qt deletes the window after it closes; by then FormClose has set FClosed, so the destructor
    // releases nothing a second time.
    setAttribute(Qt::WA_DeleteOnClose);
    FSetup = new qv::ui::WindowSetup(this);
    BuildComponents();
    BuildMenus();
    // FormCreate runs last because ApplyMode touches the menus, actions and tool panel built just
    // before it.
    FormCreate();
}

TEditForm::~TEditForm() {
    // A window freed without its close (the main window going away) still gives back what
    // it holds.
    if (!FClosed) {
        ReleaseImage(WorkImage);
        ReleaseImage(UndoImage);
        if (FKitLoaded)
            UnloadImageGear();
    }
}

void TEditForm::BuildComponents() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolsPanel = new QFrame(this);
    ToolsPanel->setObjectName(QStringLiteral("ToolsPanel"));
    auto* tools = new QHBoxLayout(ToolsPanel);
    tools->setContentsMargins(4, 2, 4, 2);
    // Adds an auto-raised tool button with an object name, text and tooltip to the tool panel.
    auto button = [this, tools](const QString& name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(ToolsPanel);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        tools->addWidget(b);
        return b;
    };
    SelectButn =
        button(QStringLiteral("SelectButn"), QStringLiteral("Crop"), QStringLiteral("Crop Image"));
    SelectButn->setCheckable(true);
    SpeedButton1 =
        button(QStringLiteral("SpeedButton1"), QStringLiteral("Cut"), QStringLiteral("Cut"));
    SpeedButton2 =
        button(QStringLiteral("SpeedButton2"), QStringLiteral("Copy"), QStringLiteral("Copy"));
    SpeedButton3 = button(QStringLiteral("SpeedButton3"), QStringLiteral("Paste"),
                          QStringLiteral("Paste as New Image"));
    UndoBtn =
        button(QStringLiteral("UndoBtn"), QStringLiteral("Undo"), QStringLiteral("Undo All Edits"));
    tools->addStretch();
    CloseButn = new QPushButton(QStringLiteral("&Close"), ToolsPanel);
    CloseButn->setObjectName(QStringLiteral("CloseButn"));
    tools->addWidget(CloseButn);
    connect(SelectButn, &QToolButton::clicked, this, &TEditForm::SelectButnClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TEditForm::Cut1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TEditForm::Copy1Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TEditForm::NewImage1Click);
    connect(UndoBtn, &QToolButton::clicked, this, &TEditForm::UndoBtnClick);
    connect(CloseButn, &QPushButton::clicked, this, &TEditForm::CloseButnClick);
    layout->addWidget(ToolsPanel);

    EditPanel = new QWidget(this);
    EditPanel->setObjectName(QStringLiteral("EditPanel"));
    auto* panel = new QVBoxLayout(EditPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    ScrollBox1 = new QScrollArea(EditPanel);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // The paint box keeps the size SetZoomRect or FitPaintBox gives it, and the scroll area
    // scrolls over it instead of stretching it.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1 = new TEditPaintBox(this, nullptr);
    // Stays 1 by 1 until a loaded image sets its size.
    Image1->resize(1, 1);
    ScrollBox1->setWidget(Image1);
    panel->addWidget(ScrollBox1);
    layout->addWidget(EditPanel, 1);

    // The progress panel floats over the image while a save runs.
    Panel1 = new QFrame(this);
    // A child of the window, not of the layout, so it can lie over the image; ShowProgress centres
    // it.
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setAutoFillBackground(true);
    auto* progress = new QVBoxLayout(Panel1);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    progress->addWidget(Label1);
    Panel1->resize(260, 60);
    Panel1->hide();
}

void TEditForm::BuildMenus() {
    // Adds a named menu action wired to one of the window's handlers.
    auto action = [this](QMenu* menu, const QString& name, const QString& text, auto handler) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };

    File1 = new QMenu(QStringLiteral("&File"), this);
    SaveFile1 = action(File1, QStringLiteral("SaveFile1"), QStringLiteral("&Save"),
                       &TEditForm::SaveFile1Click);
    SaveAs1 = action(File1, QStringLiteral("SaveAs1"), QStringLiteral("Save &As..."),
                     &TEditForm::SaveAs1Click);
    Close1 = action(File1, QStringLiteral("Close1"), QStringLiteral("&Close"),
                    &TEditForm::CloseButnClick);
    // Hidden together with Exit1, so the File menu ends at Close.
    File1->addSeparator()->setVisible(false);
    Exit1 = action(File1, QStringLiteral("Exit1"), QStringLiteral("E&xit"), &TEditForm::Exit1Click);
    Exit1->setVisible(false);

    Edit1 = new QMenu(QStringLiteral("&Edit"), this);
    // Shares its handler with the tool panel's UndoBtn.
    Undo1 =
        action(Edit1, QStringLiteral("Undo1"), QStringLiteral("&Undo"), &TEditForm::UndoBtnClick);
    Edit1->addSeparator();
    Cut1 = action(Edit1, QStringLiteral("Cut1"), QStringLiteral("Cu&t"), &TEditForm::Cut1Click);
    Cut1->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    Copy1 = action(Edit1, QStringLiteral("Copy1"), QStringLiteral("&Copy"), &TEditForm::Copy1Click);
    Copy1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
    NewImage1 = action(Edit1, QStringLiteral("NewImage1"), QStringLiteral("Paste as &New Image"),
                       &TEditForm::NewImage1Click);
    SelectAll1 = action(Edit1, QStringLiteral("SelectAll1"), QStringLiteral("Select &All"),
                        &TEditForm::SelectAll1Click);
    SelectAll1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    SelectAll1->setVisible(false);
    // A hidden menu item takes no key press, so the window itself holds the item's key.
    SelectAllKey = new QAction(this);
    SelectAllKey->setObjectName(QStringLiteral("SelectAllKey"));
    // Takes Ctrl+A from the hidden item and runs the same handler.
    SelectAllKey->setShortcut(SelectAll1->shortcut());
    connect(SelectAllKey, &QAction::triggered, this, &TEditForm::SelectAll1Click);
    addAction(SelectAllKey);
    Edit1->addSeparator();
    Resize1 = action(Edit1, QStringLiteral("Resize1"), QStringLiteral("&Resize"),
                     &TEditForm::Resize1Click);
    Crop1 = action(Edit1, QStringLiteral("Crop1"), QStringLiteral("C&rop"), &TEditForm::Crop1Click);
    Crop1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));

    View1 = new QMenu(QStringLiteral("&View"), this);
    Normal1 = action(View1, QStringLiteral("Normal1"), QStringLiteral("&Normal"),
                     &TEditForm::Normal1Click);
    QMenu* zoom = View1->addMenu(QStringLiteral("&Zoom"));
    zoom->menuAction()->setObjectName(QStringLiteral("Zoom1"));
    action(zoom, QStringLiteral("N151"), QStringLiteral("&1)  5%"), &TEditForm::N151Click);
    action(zoom, QStringLiteral("N2101"), QStringLiteral("&2)  10%"), &TEditForm::N2101Click);
    action(zoom, QStringLiteral("N251"), QStringLiteral("&3)  25%"), &TEditForm::N251Click);
    action(zoom, QStringLiteral("N501"), QStringLiteral("&4)  50%"), &TEditForm::N501Click);
    action(zoom, QStringLiteral("N2001"), QStringLiteral("&5)  200%"), &TEditForm::N2001Click);
    action(zoom, QStringLiteral("N4001"), QStringLiteral("&6)  400%"), &TEditForm::N4001Click);
    FitWidth1 = action(View1, QStringLiteral("FitWidth1"), QStringLiteral("Fit &Width"),
                       &TEditForm::FitWidth1Click);
    FitWidth1->setVisible(false);
    FitHeight1 = action(View1, QStringLiteral("FitHeight1"), QStringLiteral("Fit &Height"),
                        &TEditForm::FitHeight1Click);
    FitHeight1->setVisible(false);
    View1->addSeparator();
    FullScreen1 = action(View1, QStringLiteral("FullScreen1"), QStringLiteral("&Full Screen"),
                         &TEditForm::FullScreen1Click);

    Colours1 = new QMenu(QStringLiteral("&Colours"), this);
    QMenu* decrease = Colours1->addMenu(QStringLiteral("&Decrease"));
    action(decrease, QStringLiteral("N2Coloursbit1"), QStringLiteral("&2 Colours (1 bit)"),
           &TEditForm::N2Coloursbit1Click);
    action(decrease, QStringLiteral("N16Colours1"), QStringLiteral("&16 Colours (4 bit)"),
           &TEditForm::N16Colours1Click);
    action(decrease, QStringLiteral("N256Colours8bit2"), QStringLiteral("2&56 Colours (8 bit)"),
           &TEditForm::N256Colours8bit2Click);
    QMenu* increase = Colours1->addMenu(QStringLiteral("&Increase"));
    action(increase, QStringLiteral("N16Colours4bit1"), QStringLiteral("&16 Colours (4 bit)"),
           &TEditForm::N16Colours4bit1Click);
    action(increase, QStringLiteral("N256Colours8bit1"), QStringLiteral("&256 Colours (8 bit)"),
           &TEditForm::N256Colours8bit1Click);
    action(increase, QStringLiteral("N16MillionColours24bit1"),
           QStringLiteral("16 &Million Colours (24 bit)"),
           &TEditForm::N16MillionColours24bit1Click);

    ImageMenu = new QMenu(QStringLiteral("&Image"), this);
    action(ImageMenu, QStringLiteral("Flip1"), QStringLiteral("&Flip"), &TEditForm::Flip1Click);
    action(ImageMenu, QStringLiteral("Mirror1"), QStringLiteral("&Mirror"),
           &TEditForm::Mirror1Click);
    QMenu* rotate = ImageMenu->addMenu(QStringLiteral("&Rotate"));
    action(rotate, QStringLiteral("N901"), QStringLiteral("&90\u00b0 (Clockwise)"),
           &TEditForm::N901Click);
    action(rotate, QStringLiteral("N1801"), QStringLiteral("&180\u00b0"), &TEditForm::N1801Click);
    action(rotate, QStringLiteral("N2701"), QStringLiteral("&270\u00b0 (Clockwise)"),
           &TEditForm::N2701Click);

    // The shortcuts work while the window has the focus, also outside the frame.
    for (QMenu* menu : {File1, Edit1, View1, Colours1, ImageMenu})
        addActions(menu->actions());
}

QList<qv::ui::GroupedMenu> TEditForm::WindowMenus() const {
    return {{File1, 0}, {Edit1, 1}, {View1, 1}, {Colours1, 1}, {ImageMenu, 1}};
}

void TEditForm::FormCreate() {
    FSetup->begin();
    // When the kit fails to load, FailLoad clears LoadOK, and LoadEditImage then returns before it
    // opens any table.
    FKitLoaded = LoadImageGear();
    if (!FKitLoaded)
        FailLoad();
    Altered = false;
    Selecting = false;
    Dragging = false;
    // (-1, -1) means no selection end; Image1Paint draws an outline only when x is 0 or more.
    EndPoint = QPoint(-1, -1);
    // Without a main window the form starts in view mode with an empty work directory.
    EditMode = MainForm ? MainForm->EditorMode() : false;
    WorkDirectory = MainForm ? MainForm->WorkDir() : QString();
    ApplyMode();
}

// What each mode offers: view mode has only Save As, Close and the View menu.
void TEditForm::ApplyMode() {
    SaveFile1->setVisible(EditMode);
    for (QMenu* menu : {Edit1, Colours1, ImageMenu}) {
        menu->menuAction()->setVisible(EditMode);
        menu->setEnabled(EditMode);
    }
    // SelectAllKey sits in no menu, so in view mode only disabling the action itself turns its
    // Ctrl+A off.
    for (QAction* a : {Undo1, Cut1, Copy1, NewImage1, SelectAll1, SelectAllKey, Resize1, Crop1})
        a->setEnabled(EditMode);
    ToolsPanel->setVisible(EditMode);
    setWindowTitle(EditMode ? QStringLiteral("Edit Image") : QStringLiteral("View Image"));
}

void TEditForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TEditForm::FormShow() {
    if (MainForm)
        MainForm->HideMainPanel();
    ApplyMode();
}

void TEditForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TEditForm::FormActivate() {
    // Inside the frame the sub-window keeps the window maximised.
    if (!parentWidget() && !isMaximized() && isVisible())
        showMaximized();
}

void TEditForm::FailLoad() {
    // LoadEditImage reads this flag and stops before touching the tables or the kit.
    LoadOK = false;
    FSetup->fail();
}

void TEditForm::ReleaseImage(HIGEAR& image) {
    // 0 means no image. The handle is reset after deletion, so FormClose and the destructor can
    // both call this without deleting twice.
    if (image != 0) {
        gear::IG_image_delete(image);
        image = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Closing

void TEditForm::CloseButnClick() {
    // When the image is altered and saving returns false, the window stays open and the progress
    // panel is hidden.
    if (Altered && !SaveEditedImage(true)) {
        HideProgress();
        return;
    }
    qv::ui::closeWindow(this);
}

void TEditForm::Exit1Click() {
    // This window is closed before the main window is asked to exit.
    qv::ui::closeWindow(this);
    if (MainForm)
        MainForm->FileExitItemClick();
}

void TEditForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // FClosed makes FormClose run only once, even if the window gets another close event.
    if (!FClosed)
        FormClose();
}

void TEditForm::FormClose() {
    // Set first so the destructor, which follows the close, does not release the images and the
    // kit again.
    FClosed = true;
    SlidTable.close();
    FotoTable.close();
    if (TMainForm* main = MainForm) {
        // The window it came from opens once this one is gone, and only while the program
        // goes on (not when the main window itself is closing).
        const bool fromSubSet = FromSubSet;
        // Copied now because the window may already be deleted when the queued call runs. The
        // lambda compares self only as an address and never uses it.
        const TBrowsingContext context = main->RememberedContext();
        const QObject* self = this;
        // Queued, so it runs after this close has finished, not inside it.
        QMetaObject::invokeMethod(
            main,
            [main, fromSubSet, context, self] {
                const QWidget* working = main->workingWindow();
                // Does nothing while the main window is hidden or while another window is the
                // working one.
                if (!main->isVisible() || (working && working != self))
                    return;
                if (fromSubSet)
                    main->OpenSubSet(context.AlbumID, context.Album, context.Position);
                else
                    main->AlbumsImagesClick();
            },
            Qt::QueuedConnection);
    }
    ReleaseImage(WorkImage);
    ReleaseImage(UndoImage);
    if (FKitLoaded) {
        UnloadImageGear();
        FKitLoaded = false;
    }
    if (MainForm)
        MainForm->ShowStatus({});
}

// ---------------------------------------------------------------------------------------------
// Loading

void LoadEditImage(TEditForm* form, bool EditMode, const QString& PictureTablePath,
                   const QString& AlbumID, int PictureNumber, bool FromSubSet) {
    TEditForm& f = *form;
    f.EditMode = EditMode;
    f.PictureTablePath = PictureTablePath;
    f.AlbumID = AlbumID;
    f.PictureNumber = PictureNumber;
    f.FromSubSet = FromSubSet;
    // The mode is applied before any check, so even a failed load shows the right menus.
    f.ApplyMode();
    // A window whose kit could not be loaded touches neither the tables nor the kit.
    if (!f.LoadOK)
        return;
    // Starts true and is cleared when the kit gives no extension for the file type or the file has
    // several pages.
    f.SaveInPlace = true;

    f.SlidTable.close();
    f.FotoTable.close();
    try {
        f.FotoTable.open(QStringLiteral(":QUORVELLA:") + FotoInfoTableName);
    } catch (const std::exception&) {
        loadFailure(DataTablesNotReadyText(), qv::ui::MsgKind::Warning);
        f.FailLoad();
        return;
    }
    bool found = false;
    try {
        // Keyed by album ID and picture number; an exception counts as not found.
        found = f.FotoTable.findKey({AlbumID, PictureNumber});
    } catch (const std::exception&) {
        found = false;
    }
    if (!found) {
        loadFailure(QStringLiteral("Cannot locate the Image for Editing."), qv::ui::MsgKind::Error);
        f.FailLoad();
        return;
    }

    // True means the image lives in a file outside the tables; false means its bytes are stored in
    // the picture table.
    const bool reference = f.FotoTable.value(ImageReferenceField).toBool();
    if (!reference) {
        try {
            f.SlidTable.open(PictureTablePath);
        } catch (const std::exception&) {
            loadFailure(QStringLiteral("Cannot initialise data table ") + PictureTablePath +
                            QStringLiteral("."),
                        qv::ui::MsgKind::Error);
            f.FotoTable.close();
            f.FailLoad();
            return;
        }
        QByteArray picture;
        bool rowFound = false;
        try {
            rowFound = f.SlidTable.findKey({PictureNumber, ImageRowType});
            if (rowFound)
                picture = f.SlidTable.value(PictureField).toByteArray();
        } catch (const std::exception&) {
            rowFound = false;
        }
        // A found row with an empty picture gives "Image is blank", while a missing row gives
        // "Image does not exist".
        if (!rowFound || picture.isEmpty()) {
            loadFailure(rowFound ? QStringLiteral("Image is blank.")
                                 : QStringLiteral("Image does not exist."),
                        qv::ui::MsgKind::Information);
            f.FailLoad();
            return;
        }
        // The record's type names the temporary file: only a plain extension may.
        const QString imageType = f.FotoTable.value(ImageTypeField).toString();
        if (!ValidImageType(imageType)) {
            loadFailure(QStringLiteral("Image cannot be loaded."), qv::ui::MsgKind::Information);
            f.FailLoad();
            return;
        }
        // For the type "JPG" the file is the work directory, then the temporary base name, then
        // ".JPG".
        f.SourceFile = f.WorkDirectory + TemporaryBase + QStringLiteral(".") + imageType;
        QFile out(qv::win::toNativePath(f.SourceFile));
        // A short write fails the load just like a file that cannot be opened.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(picture) != picture.size()) {
            loadFailure(QStringLiteral("Image cannot be loaded."), qv::ui::MsgKind::Information);
            f.FailLoad();
            return;
        }
    } else {
        const QString fileName = f.FotoTable.value(ActualFileNameField).toString();
        // When CheckMedia returns false the load stops without a message of its own here.
        if (!CheckMedia(fileName, f.FotoTable.value(ReferenceVolumeLabelField).toString(),
                        QString())) {
            f.FailLoad();
            return;
        }
        f.SourceFile = fileName;
    }

    qv::ui::HourglassCursor hourglass;
    const QByteArray source = f.SourceFile.toLocal8Bit();
    AT_INT pages = 0;
    AT_MODE fileType = 0, compression = 0;
    // Both calls must return 0, which is the success value as used throughout this code. The info
    // call also fills ImageInfoHeader.
    if (gear::IG_page_count_get(source.constData(), &pages) != 0 ||
        gear::IG_info_get(source.constData(), &fileType, &compression, &f.ImageInfoHeader) != 0) {
        loadFailure(QStringLiteral("Image cannot be loaded."), qv::ui::MsgKind::Information);
        f.FailLoad();
        return;
    }
    f.PageCount = pages;
    f.SourceFileType = fileType;
    f.SourceCompression = compression;
    QString extension;
    ExtensionFor(fileType, compression, extension);
    // With no extension for this type and compression, Save is turned off and only Save As
    // remains.
    if (extension.isEmpty())
        f.SaveInPlace = false;

    AT_ERRCOUNT loaded = 0;
    // A multi-page file is read through a descriptor from openRegularFileDescriptor and is never
    // saved in place.
    if (f.PageCount > 1) {
        const int fd = qv::win::openRegularFileDescriptor(qv::win::toNativePath(f.SourceFile));
        if (fd < 0) {
            loadFailure(QStringLiteral("Image cannot be loaded."), qv::ui::MsgKind::Error);
            f.FailLoad();
            return;
        }
        f.SaveInPlace = false;
        loaded = gear::IG_load_FD(fd, 0, 1, 1, &f.WorkImage);
        ::close(fd);
    } else {
        loaded = gear::IG_load_file(source.constData(), &f.WorkImage);
    }
    // The Save item follows SaveInPlace whatever the load result below.
    f.SaveFile1->setEnabled(f.SaveInPlace);
    if (loaded != 0 || f.WorkImage == 0) {
        // Reset so ReleaseImage never deletes a handle left by a failed load.
        f.WorkImage = 0;
        loadFailure(QStringLiteral("Image cannot be loaded."), qv::ui::MsgKind::Information);
        f.FailLoad();
        return;
    }
    // Every load starts at 100% with the scroll box at its top-left corner.
    f.SetZoomRect(1.0);
    if (f.EditMode) {
        f.ToolsPanel->show();
        // Only edit mode keeps an undo copy. If duplication fails, UndoImage is reset to 0, and
        // WorkImage stays until the window releases it on close.
        if (gear::IG_image_duplicate(f.WorkImage, &f.UndoImage) != 0) {
            f.UndoImage = 0;
            loadFailure(QStringLiteral("Cannot duplicate image."), qv::ui::MsgKind::Error);
            f.FailLoad();
            return;
        }
    }
    f.EndPoint = QPoint(-1, -1);
    f.Dragging = false;
    f.SelectionShown = false;
}

// ---------------------------------------------------------------------------------------------
// Zoom and painting

void TEditForm::RefreshDimensions() {
    if (WorkImage == 0)
        return;
    AT_INT w = 0, h = 0, bits = 0;
    // When the query fails, the fields keep their previous values.
    if (gear::IG_image_dimensions_get(WorkImage, &w, &h, &bits) == 0) {
        ImageWidth = w;
        ImageHeight = h;
        BitsPerPixel = bits;
    }
}

void TEditForm::SetZoomRect(double zoom) {
    ScrollBox1->ensureWidgetVisible(Image1);
    // The scroll box returns to its top-left corner before the paint box changes size.
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
    Zoom = zoom;
    RefreshDimensions();
    const QSize size = ZoomedSize(ImageWidth, ImageHeight, zoom);
    DisplayRect = {0, 0, size.width(), size.height()};
    // The kit draws into DisplayRect, so the rectangle and the paint box are kept the same size.
    if (WorkImage != 0)
        gear::IG_device_rect_set(WorkImage, &DisplayRect);
    Image1->setGeometry(0, 0, size.width(), size.height());
    // Repainted at once rather than at the next event pass.
    Image1->repaint();
}

// The hidden fit commands stretch the paint box across one side of the scroll box.
void TEditForm::FitPaintBox(bool toWidth) {
    RefreshDimensions();
    if (ImageWidth <= 0 || ImageHeight <= 0)
        return;
    QSize size;
    if (toWidth) {
        const int width = ScrollBox1->viewport()->width();
        // An 800 by 600 image in a 400-pixel-wide viewport gives 600 / 800 * 400 = 300, so the box
        // becomes 400 by 300.
        size = QSize(width, RoundHalfEven(double(ImageHeight) / ImageWidth * width));
    } else {
        const int height = ScrollBox1->viewport()->height();
        // An 800 by 600 image in a 300-pixel-high viewport gives 800 / 600 * 300 = 400, so the box
        // becomes 400 by 300.
        size = QSize(RoundHalfEven(double(ImageWidth) / ImageHeight * height), height);
    }
    Image1->setGeometry(0, 0, size.width(), size.height());
    DisplayRect = {0, 0, size.width(), size.height()};
    if (WorkImage != 0)
        gear::IG_device_rect_set(WorkImage, &DisplayRect);
    // Any selection in progress is given up, since its points belonged to the old size.
    Selecting = false;
    Image1->update();
}

void TEditForm::Image1Paint(QPainter& painter) {
    if (WorkImage == 0)
        return;
    // Dimensions are read again on each paint, because edits can change the image's size and
    // depth.
    RefreshDimensions();
    gear::IG_display_image(WorkImage, &painter);
    if (SelectionShown && EndPoint.x() >= 0) {
        // A dotted outline that inverts what lies under it, so it shows on any picture.
        painter.save();
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Normalised, so a drag up or to the left still gives a rectangle with positive width and
        // height.
        painter.drawRect(QRect(Anchor, EndPoint).normalized());
        painter.restore();
    }
}

void TEditForm::ShowProgress(const QString& text) {
    Label1->setText(text);
    // Centred in the window over whatever it shows.
    Panel1->move((width() - Panel1->width()) / 2, (height() - Panel1->height()) / 2);
    Panel1->show();
    Panel1->raise();
    Panel1->repaint();
    // Repainting and handling pending events lets the panel appear before the work that follows
    // holds up the event loop.
    QCoreApplication::processEvents();
}

void TEditForm::HideProgress() {
    Panel1->hide();
}
