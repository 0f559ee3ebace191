/*
 * Builds the catalogue's main frame, starts the program and opens its working windows. The
 * constructor makes the menus and the decorative panel; FormCreate then points the QUORVELLA alias
 * at the program directory, recovers units of work, reads the configuration password, prepares the
 * image pool and the sample album, and makes the work directory. Any failure goes through
 * FailStartup, which StartupSucceeded then reports. The placement is read from the registry at the
 * first show and written at close after the work files are deleted. Menu and arrow-button commands
 * open working windows through openWorkingWindow, and FContext carries the browser's place to its
 * next opening.
 */
#include "main/mainform.h"
#include "core/fieldnames.h"
#include "core/texts.h"
#include "main/moveform.h"
#include "main/packform.h"

#include "main/arrowbutton.h"
#include "main/editform.h"
#include "main/helpform.h"
#include "main/imageset.h"
#include "main/imagesetcalls.h"
#include "main/librarycalls.h"
#include "main/maintenancecalls.h"
#include "main/openingform.h"
#include "main/queryform.h"
#include "main/resultform.h"
#include "main/showform.h"

#include "core/catalogtables.h"
#include "core/catalogueunits.h"
#include "core/doregist.h"
#include "core/tools.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/startup/startup.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"
#include "platform/win/desktop.h"
#include "platform/win/drivemap.h"
#include "platform/win/uppercase.h"
#include "platform/win/winerror.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QWindow>

// The running main form: set by the constructor, and cleared by the destructor only while it still
// points at that form.
TMainForm* MainForm = nullptr;
// Written in the program directory after the sample album has been prepared; while it exists,
// later starts skip that work.
const char* const FirstStartMarkerName = "STARTED.QV";

namespace {

// Shared by both failure paths of PrepareImagePool.
QString imagePoolNotSetText() {
    return QStringLiteral("Cannot set IMAGE POOL information.");
}

const QString AliasName = QStringLiteral("QUORVELLA");
const QString HelpFileName = QStringLiteral("QUORV.HLP");

// Registry sections and values of the main window (DoRegist codes).
enum { SectionMain = 0 };
// Codes given to ReadRegInt and WriteRegInt; Top, Left, Width and Height hold the frame's normal
// placement.
enum {
    ValueWindowState = 0,
    ValueTop = 1,
    ValueLeft = 2,
    ValueHeight = 3,
    ValueWidth = 4,
    ValueMetric = 22,
    ValueAlwaysPrompt = 23,
};
// The stored window state; FormShow treats any other stored value as normal.
enum { StateNormal = 0, StateMinimised = 1, StateMaximised = 2 };

void errorBox(const QString& text) {
    qv::ui::showError(text, true);
}

// The image window (TEditForm), loaded before it shows, in the main window's editor mode.
void openImageWindow(TMainForm& main, const QString& pictureTablePath, const QString& albumId,
                     int pictureNumber, bool fromSubSet) {
    auto* window = new TEditForm;
    // LoadEditImage reads the main form's editor mode, so OpenEditor and OpenViewer set
    // FEditorMode before they call here.
    LoadEditImage(window, main.EditorMode(), pictureTablePath, albumId, pictureNumber, fromSubSet);
    main.setWindowMenus(window, window->WindowMenus());
    main.openWorkingWindow(window, qv::ui::WindowPlacement::Maximised);
}

// The decorative panel's picture: the product picture beside the program's name.
class ProductPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // Passes the whole widget rectangle on every paint, so the picture follows the widget's
        // size.
        QPainter painter(this);
        DrawProductPicture(painter, rect());
    }
};

void RelaxMediaIndex(const QString& registerTable) {
    // Installations made before blank media labels could repeat have a unique MediaIndex, which
    // refuses a second disk without a media label.
    try {
        // A register that does not exist is left alone; it is not created here.
        if (qv::db::tableExists(registerTable))
            RelaxCatalogIndexes(registerTable, *FindCatalogTable(VolLabelTableName));
    } catch (const qv::db::DbError&) {
        // A register that cannot be changed now (read-only medium, held by another user) keeps
        // its index until a later start; every other use of it works as before.
    }
}

} // namespace

TMainForm::TMainForm(const QString& programFileDir, QWidget* parent)
    : qv::ui::Frame(parent),
      FProgramFileDir(programFileDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                               : programFileDir) {
    // Set before any start-up step runs.
    MainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Quorvella"));
    FSetup = new qv::ui::WindowSetup(this);
    // The hook EnsureDriveLabels calls for the label dialog; it starts as the library call, and an
    // empty hook means no dialog.
    GetLabels = CallGetLabels;
    BuildMenus();
    BuildMainPanel();
    // Runs after BuildMenus because CheckOptionItems, at its end, sets the menu items' check
    // marks.
    FormCreate();
}

TMainForm::~TMainForm() {
    delete FSplash;
    // A later main form that replaced the global keeps its pointer.
    if (MainForm == this)
        MainForm = nullptr;
}

bool TMainForm::StartupSucceeded() const {
    // FSetup is begun in FormCreate and failed by FailStartup. Its result decides whether FormShow
    // applies the placement and whether FormClose deletes work files and writes the placement.
    return FSetup->ready();
}

// ---------------------------------------------------------------------------------------------
// Components

void TMainForm::BuildMenus() {
    // Adds a named action to the menu, connects its trigger to the handler and returns it, so it
    // can be kept in a member.
    auto action = [this](QMenu* menu, const QString& name, const QString& text, auto handler) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };

    File1 = new QMenu(QStringLiteral("&File"), this);
    AlbumsImages1 = action(File1, QStringLiteral("AlbumsImages1"),
                           QStringLiteral("&Albums and Images..."), &TMainForm::AlbumsImagesClick);
    QMenu* selectImages = File1->addMenu(QStringLiteral("&Select Images"));
    SelectionCriteria1 =
        action(selectImages, QStringLiteral("SelectImages1"),
               QStringLiteral("&Selection Criteria..."), &TMainForm::SelectImages1Click);
    ImageSets1 = action(selectImages, QStringLiteral("ImageSets1"),
                        QStringLiteral("&Image Sets..."), &TMainForm::ImageSets1Click);
    FileExitItem = action(File1, QStringLiteral("FileExitItem"), QStringLiteral("E&xit"),
                          &TMainForm::FileExitItemClick);

    Edit1 = new QMenu(QStringLiteral("&Edit"), this);
    QMenu* lookups = Edit1->addMenu(QStringLiteral("&Lookups"));
    Categories2 = action(lookups, QStringLiteral("Categories2"), QStringLiteral("&Categories..."),
                         &TMainForm::Categories2Click);
    CopyrightInformation2 =
        action(lookups, QStringLiteral("CopyrightInformation2"),
               QStringLiteral("C&opyright Notices..."), &TMainForm::CopyrightInformation2Click);
    MediaLabels1 = action(Edit1, QStringLiteral("MediaLabels1"),
                          QStringLiteral("&Volume/Media Labels"), &TMainForm::MediaLabels1Click);

    Utilities1 = new QMenu(QStringLiteral("&Utilities"), this);
    QMenu* configure = Utilities1->addMenu(QStringLiteral("&Configure"));
    QMenu* units = configure->addMenu(QStringLiteral("&Measurement Units"));
    Metric1 = action(units, QStringLiteral("Metric1"), QStringLiteral("&Centimetres"),
                     &TMainForm::Metric1Click);
    Imperial1 = action(units, QStringLiteral("Imperial1"), QStringLiteral("&Inches"),
                       &TMainForm::Imperial1Click);
    QMenu* mediaLabel = configure->addMenu(QStringLiteral("Media &Label"));
    AlwaysPrompt1 = action(mediaLabel, QStringLiteral("AlwaysPrompt1"),
                           QStringLiteral("&Always Prompt"), &TMainForm::AlwaysPrompt1Click);
    DontPromptifFixedDrive1 = action(mediaLabel, QStringLiteral("DontPromptifFixedDrive1"),
                                     QStringLiteral("&Don't Prompt if Fixed Drive"),
                                     &TMainForm::DontPromptifFixedDrive1Click);
    Help2 = action(mediaLabel, QStringLiteral("Help2"), QStringLiteral("&Help"),
                   &TMainForm::Help2Click);
    PackTables1 = action(Utilities1, QStringLiteral("PackTables1"), QStringLiteral("&Pack Tables"),
                         &TMainForm::PackTables1Click);
    // These four are checkable; CheckOptionItems keeps each pair showing opposite states.
    for (QAction* a : {Metric1, Imperial1, AlwaysPrompt1, DontPromptifFixedDrive1})
        a->setCheckable(true);

    // A menu without items that acts when it is opened.
    ComingSoon1 = new QMenu(QStringLiteral("&Coming Soon"), this);
    ComingSoon1->menuAction()->setObjectName(QStringLiteral("ComingSoon1"));
    // On opening, the menu queues its own close and then the command, so the empty menu does not
    // stay open and the command runs after the menu has finished showing.
    connect(ComingSoon1, &QMenu::aboutToShow, this, [this] {
        QMetaObject::invokeMethod(ComingSoon1, &QMenu::close, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, &TMainForm::ComingSoon1Click, Qt::QueuedConnection);
    });

    Help1 = new QMenu(QStringLiteral("&Help"), this);
    HelpTopics1 = action(Help1, QStringLiteral("HelpTopics1"), QStringLiteral("&Help Topics"),
                         &TMainForm::HelpTopics1Click);
    HelpTopics1->setShortcut(QKeySequence::HelpContents);
    About1 =
        action(Help1, QStringLiteral("About1"), QStringLiteral("&About"), &TMainForm::About1Click);

    addFrameMenu(File1, 0);
    addFrameMenu(Edit1, 1);
    addFrameMenu(Utilities1, 1);
    addFrameMenu(ComingSoon1, 1);
    addFrameMenu(Help1, 11);

    // Pop-up menus of the Lookups and Select Images arrow buttons; their Cancel items have no
    // handler, so choosing one only closes the menu.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The pop-up items reach the same handlers as the matching menu items.
    PopCategories = action(PopupMenu1, QStringLiteral("Categories1"), QStringLiteral("&Categories"),
                           &TMainForm::Categories2Click);
    PopCopyrightInformation =
        action(PopupMenu1, QStringLiteral("CopyrightInformation1"),
               QStringLiteral("&Copyright Notices"), &TMainForm::CopyrightInformation1Click);
    PopMediaLabels = action(PopupMenu1, QStringLiteral("MediaLabels2"),
                            QStringLiteral("&Volume/Media Labels"), &TMainForm::MediaLabels1Click);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("Cancel"))->setObjectName(QStringLiteral("Cancel1"));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopSelectionCriteria =
        action(PopupMenu2, QStringLiteral("SelectionCriteria2"),
               QStringLiteral("&Selection Criteria"), &TMainForm::SelectImages1Click);
    PopupMenu2->addSeparator();
    PopImageSets = action(PopupMenu2, QStringLiteral("ImageSets2"), QStringLiteral("&Image Sets"),
                          &TMainForm::ImageSets1Click);
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(QStringLiteral("Cancel"))->setObjectName(QStringLiteral("Cancel2"));
}

void TMainForm::BuildMainPanel() {
    MainPanel = new QFrame(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    MainPanel->setAutoFillBackground(true);
    // The panel decorates whatever room there is; it sets no minimum size for the window.
    MainPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QPalette palette = MainPanel->palette();
    palette.setColor(QPalette::Window, QColor(0, 64, 96));
    palette.setColor(QPalette::WindowText, Qt::white);
    MainPanel->setPalette(palette);

    auto* grid = new QGridLayout(MainPanel);
    grid->setContentsMargins(24, 24, 24, 12);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(18);

    auto* picture = new ProductPicture(MainPanel);
    // Small enough that the labels stand whole beside it at the default size of 500 by 500.
    picture->setMinimumSize(120, 120);
    // The picture spans the four button rows in column 0.
    grid->addWidget(picture, 0, 0, 4, 1);

    QFont labelFont = MainPanel->font();
    labelFont.setPointSize(14);
    labelFont.setBold(true);
    // Each button's label; the text shows a single ampersand.
    const QString labels[] = {QStringLiteral("Albums & Images"), QStringLiteral("Select Images"),
                              QStringLiteral("Lookups"), QStringLiteral("Exit")};
    // Pointers to the members let one loop create the four buttons and store each one in its
    // member.
    TArrowButton** buttons[] = {&ArrowButton1, &ArrowButton2, &ArrowButton3, &ArrowButton4};
    for (int i = 0; i < 4; ++i) {
        auto* button = new TArrowButton(MainPanel);
        button->setObjectName(QStringLiteral("ArrowButton%1").arg(i + 1));
        button->setFixedSize(60, 60);
        button->setButtonColor(QColor(0, 255, 255));
        button->setDirection(arwRIGHT);
        *buttons[i] = button;
        auto* label = new QLabel(labels[i], MainPanel);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setFont(labelFont);
        grid->addWidget(button, i, 1);
        grid->addWidget(label, i, 2);
    }
    // Column 3 and row 4 take any extra room, so the buttons and labels stay at the top left.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(4, 1);
    auto* copyright = new QLabel(CopyrightLine(), MainPanel);
    copyright->setObjectName(QStringLiteral("CopyrightLabel"));
    grid->addWidget(copyright, 5, 0, 1, 4);

    // Buttons 1 and 4 run the same commands as their menu items; buttons 2 and 3 open the pop-up
    // menus.
    connect(ArrowButton1, &TArrowButton::OnClick, this, &TMainForm::AlbumsImagesClick);
    connect(ArrowButton2, &TArrowButton::OnClick, this, &TMainForm::ArrowButton2Click);
    connect(ArrowButton3, &TArrowButton::OnClick, this, &TMainForm::ArrowButton3Click);
    connect(ArrowButton4, &TArrowButton::OnClick, this, &TMainForm::FileExitItemClick);

    setPanel(MainPanel);
}

void PrepareProgram() {
    // The program's title is what the message boxes show (applicationTitle()); it is not made
    // the application's display name, which the window system would append to every window's
    // own title ("Quorvella - [Albums and Images (All Images)] — Quorvella").
    QApplication::setWindowIcon(ProductIcon());
    // FormCreate calls this again before it takes the program directory's drive path.
    qv::startPlatform();
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TMainForm::FormCreate() {
    // FContext is cleared so the first browser opens with no remembered album.
    FSetup->begin();
    FContext = {};

    qv::ui::setHourglassCursor();
    // The splash stays up while start-up works and is deleted either at the end or by FailStartup.
    FSplash = new TOpeningForm;
    FSplash->ShowNow();

    // Every table the program names by a drive path is found through the drive map.
    qv::startPlatform();
    const QString drivePath = qv::win::toDrivePath(QDir::cleanPath(FProgramFileDir));
    // The program directory as a drive path with a trailing backslash; an empty result means it
    // could not be put as a drive path, and start-up fails.
    FProgramDir = drivePath.isEmpty() ? QString() : AddBackslash(drivePath);

    // The alias always points at the directory the program runs from now.
    if (FProgramDir.isEmpty()) {
        FailStartup(QStringLiteral("Cannot create the QUORVELLA alias."));
        return;
    }
    const QStringList aliasParameters = {QStringLiteral("TYPE=STANDARD"),
                                         QStringLiteral("PATH=") + FProgramDir,
                                         QStringLiteral("DEFAULT DRIVER=PARADOX")};
    try {
        auto& session = qv::db::Session::instance();
        session.removeAlias(AliasName);
        // Only the PATH entry is used: mid(5) strips "PATH=" and leaves the program directory.
        session.addAlias(AliasName, aliasParameters[1].mid(5));
    } catch (const qv::db::DbError& e) {
        FailStartup({});
        qv::ui::showError(e.text()); // the engine's own report, as any unhandled error
        return;
    }

    // Units of work keep their commit record beside the catalogue's own tables, where every
    // user of the installation finds it. What a unit or a pack killed part-way left (a journal,
    // a table set aside, a table made by a unit that never committed) is put right before any
    // table is read, or made anew because it is missing; a unit whose medium is away waits for
    // it, and a record naming what is not the catalogue's is set aside untouched.
    UseCatalogueUnits(FProgramDir);
    // Must follow UseCatalogueUnits, which gives recovery the directory of the commit record.
    qv::db::recoverUnits();

    // PrepareStartup has already reported its failure through FailStartup; only the beep is added
    // here.
    if (!PrepareStartup()) {
        qv::ui::beep();
        qv::ui::setNormalCursor();
        return;
    }

    FWorkDir = WorkDirectory();
    const QString nativeWork = qv::win::toNativePath(FWorkDir);
    // The work directory is made only when it is not already a directory; an empty native path
    // fails without trying mkdir.
    if (!QFileInfo(nativeWork).isDir() && (nativeWork.isEmpty() || !QDir().mkdir(nativeWork))) {
        FailStartup(QStringLiteral("Cannot create a QVTEMP directory."));
        return;
    }

    try {
        DeleteWorkFiles(FProgramDir, FWorkDir);
    } catch (...) {
        // Left-over work files are removed again at close and at the next start.
    }

    // The settings PrepareStartup read are shown on the menu items.
    CheckOptionItems();
    FHelpFile = FProgramDir + HelpFileName;

    // Reached only when every step succeeded; each failure path has already closed the splash.
    delete FSplash;
    qv::ui::setNormalCursor();
}

void TMainForm::FailStartup(const QString& message) {
    // An empty message means the caller shows its own report, which then appears after the splash
    // has gone.
    if (!message.isEmpty())
        errorBox(message);
    FSetup->fail();
    delete FSplash;
    qv::ui::setNormalCursor();
}

bool TMainForm::PrepareStartup() {
    // Every part of the program, the libraries included, opens CONFIG.DB with the password of
    // the installation.
    const QString configPassword = ConfigTablePassword(FProgramDir);
    // An empty password means the key file could not be read.
    if (configPassword.isEmpty()) {
        FailStartup(QStringLiteral("Cannot read ") + FProgramDir + ConfigKeyFileName +
                    QStringLiteral("."));
        return false;
    }
    try {
        // Added to the session before any table is opened, as RelaxMediaIndex and PrepareImagePool
        // open tables.
        qv::db::Session::instance().addPassword(configPassword);
    } catch (const qv::db::DbError& e) {
        FailStartup({});
        qv::ui::showError(e.text()); // the engine's own report, as any unhandled error
        return false;
    }

    RelaxMediaIndex(FProgramDir + VolLabelTableName);

    // Any non-zero stored value counts as set.
    FMetric = ReadRegInt(SectionMain, ValueMetric) != 0;
    FAlwaysPrompt = ReadRegInt(SectionMain, ValueAlwaysPrompt) != 0;

    // The pool's picture table: the program directory, the pool id and .DB, the same file that the
    // pool's album row (Location the program directory, Table Name the pool id) names. It is
    // created only when no file is there.
    const QString poolTable = FProgramDir + ImagePoolAlbumId + QStringLiteral(".DB");
    if (!QFileInfo(qv::win::toNativePath(poolTable)).isFile() && !CreatePictureTable(poolTable)) {
        FailStartup(QStringLiteral("Cannot create IMAGE POOL."));
        return false;
    }
    return PrepareImagePool();
}

bool TMainForm::PrepareImagePool() {
    // The label of the drive the program runs from, taken by its upper-cased letter.
    const QString programLabel = ReadVolumeLabel(qv::win::upperCased(FProgramDir.left(1)));
    qv::db::Cursor albums;
    try {
        albums.open(FProgramDir + LkAlbumTableName);
        // A new pool row gets its id, Table Created and the volume label once; an existing row
        // keeps its volume label. Both have their name, location and table name rewritten at every
        // start, so they follow the program directory.
        if (!albums.findKey({ImagePoolAlbumId})) {
            albums.append();
            albums.setValue(AlbumIdField, ImagePoolAlbumId);
            albums.setValue(TableCreatedField, true);
            albums.setValue(VolumeLabelField, programLabel);
        } else {
            albums.edit();
        }
        albums.setValue(AlbumField, ImagePoolAlbumName);
        albums.setValue(LocationField, FProgramDir);
        albums.setValue(TableNameField, ImagePoolAlbumId);
        albums.post();
    } catch (const qv::db::DbError&) {
        FailStartup(imagePoolNotSetText());
        return false;
    }

    // From here on the work runs only at the first start in this directory; the marker is written
    // only after the sample album succeeds.
    const QString marker = qv::win::toNativePath(FProgramDir + QLatin1String(FirstStartMarkerName));
    if (QFileInfo::exists(marker))
        return true;
    try {
        // The sample album's row is pointed at the program directory and its drive's volume label.
        if (albums.findKey({SampleAlbumId})) {
            albums.edit();
            albums.setValue(AlbumField, SampleAlbumName);
            albums.setValue(LocationField, FProgramDir);
            albums.setValue(VolumeLabelField, programLabel);
            albums.post();
        }
    } catch (const qv::db::DbError&) {
        FailStartup(imagePoolNotSetText());
        return false;
    }
    albums.close();
    if (!PrepareSampleAlbum(programLabel))
        return false;
    QFile markerFile(marker);
    // A marker that cannot be written only means this work repeats at the next start.
    if (markerFile.open(QIODevice::WriteOnly))
        markerFile.write("Quorvella has started in this directory.\n");
    return true;
}

bool TMainForm::PrepareSampleAlbum(const QString& programLabel) {
    // The sample album's files were installed under IMAGES\ in the program directory.
    try {
        // Opened through the alias, which FormCreate pointed at the program directory.
        qv::db::Cursor images(QStringLiteral(":QUORVELLA:") + FotoInfoTableName);
        // The key lookup with the album id alone starts at the album's first image; the loop ends
        // at the first row of another album or at the end of the table.
        if (images.findKey({SampleAlbumId})) {
            while (!images.eof() && images.value(AlbumIdField).toString() == SampleAlbumId) {
                // Only referenced images are repointed; images held in the picture table are left
                // as they are.
                if (images.value(ImageReferenceField).toBool()) {
                    const QString oldName = images.value(ActualFileNameField).toString();
                    images.edit();
                    images.setValue(ReferenceVolumeLabelField, programLabel);
                    images.setValue(ActualFileNameField, FProgramDir + QStringLiteral("IMAGES\\") +
                                                             DriveFileName(oldName));
                    images.post();
                }
                if (!images.next())
                    break;
            }
        }
    } catch (const qv::db::DbError&) {
        FailStartup(QStringLiteral("Cannot initialise the table ") + FotoInfoTableName +
                    QStringLiteral("."));
        return false;
    }
    return true;
}

void TMainForm::CheckOptionItems() {
    // Each pair of items shows opposite states of one setting.
    Metric1->setChecked(FMetric);
    Imperial1->setChecked(!FMetric);
    AlwaysPrompt1->setChecked(FAlwaysPrompt);
    DontPromptifFixedDrive1->setChecked(!FAlwaysPrompt);
}

// ---------------------------------------------------------------------------------------------
// Window events

void TMainForm::setVisible(bool visible) {
    // The placement is applied before the desktop has a window for the frame: only then is a
    // position taken as the frame's own, as Top and Left were read from pos().
    if (visible && !FShown) {
        // FShown limits the placement to the first show; later shows keep the window where the
        // user put it.
        FShown = true;
        FormShow();
    }
    Frame::setVisible(visible);
}

void TMainForm::FormShow() {
    // After a failed start, the window opens without the stored placement.
    if (!StartupSucceeded())
        return;
    const int top = ReadRegInt(SectionMain, ValueTop);
    const int left = ReadRegInt(SectionMain, ValueLeft);
    const int width = ReadRegInt(SectionMain, ValueWidth);
    const int height = ReadRegInt(SectionMain, ValueHeight);
    const int state = ReadRegInt(SectionMain, ValueWindowState);
    // Top and Left are where the frame stood (pos() reads the frame's place): the window does
    // not creep down by its title bar at every start.
    if (QWindow* window = windowHandle())
        window->setFramePosition(QPoint(left, top));
    else
        move(left, top);
    resize(width, height);
    // A stored 2 maximises, 1 minimises and anything else leaves the window normal, after the
    // normal placement above has been set.
    if (state == StateMaximised)
        setWindowState(Qt::WindowMaximized);
    else if (state == StateMinimised)
        setWindowState(Qt::WindowMinimized);
    else
        setWindowState(Qt::WindowNoState);
}

void TMainForm::changeEvent(QEvent* event) {
    Frame::changeEvent(event);
    // Each time the frame becomes active, an open working window hides the decorative panel.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TMainForm::FormActivate() {
    if (workingWindow())
        HideMainPanel();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

bool TMainForm::FormClose() {
    // A working window that refuses to close keeps the program open.
    if (!closeWorkingWindow())
        return false;
    // After a failed start, no work files are deleted and no placement is written.
    if (!StartupSucceeded())
        return true;
    // Pending events run before the work files are deleted.
    QCoreApplication::processEvents();
    try {
        DeleteWorkFiles(FProgramDir, FWorkDir);
    } catch (...) {
        // Nothing to report: the next start cleans up again.
    }
    WritePlacement();
    return true;
}

void TMainForm::WritePlacement() {
    const Qt::WindowStates states = windowState();
    const int state = states.testFlag(Qt::WindowMaximized)   ? StateMaximised
                      : states.testFlag(Qt::WindowMinimized) ? StateMinimised
                                                             : StateNormal;
    WriteRegInt(SectionMain, ValueWindowState, state);
    // A maximised window stores only its state, so the last normal placement stays in the registry
    // for the next start.
    if (state == StateMaximised)
        return;
    // Minimised, the normal geometry is stored when valid. Otherwise the frame's position goes
    // with the widget's size, the same pair FormShow gives back through setFramePosition and
    // resize.
    const QRect normal = state == StateMinimised && normalGeometry().isValid()
                             ? normalGeometry()
                             : QRect(pos(), size());
    WriteRegInt(SectionMain, ValueTop, normal.top());
    WriteRegInt(SectionMain, ValueLeft, normal.left());
    WriteRegInt(SectionMain, ValueWidth, normal.width());
    WriteRegInt(SectionMain, ValueHeight, normal.height());
}

// ---------------------------------------------------------------------------------------------
// Services

void TMainForm::ShowStatus(const QString& text) {
    setStatusText(text);
    // Lets the new text paint before the work that follows.
    QCoreApplication::processEvents();
}

void TMainForm::HideMainPanel() {
    hidePanel();
}

void TMainForm::ShowMainPanel() {
    showPanel();
}

void TMainForm::RememberContext(const QString& albumId, const QString& albumName, int position,
                                bool editMode) {
    // The browser's next opening reads these values.
    FContext = {albumId, albumName, position, editMode};
}

// ---------------------------------------------------------------------------------------------
// Opening the working windows

void TMainForm::OpenBrowser(const QString& albumId, const QString& albumName, int position) {
    ShowStatus({});
    auto* browser = new TShowForm(this);
    // The browser opens at the remembered album, position and edit mode; the context is then
    // cleared, so the next opening starts with no album unless RememberContext is called again.
    InitBrowser(browser, albumId, albumName, position, FContext.EditMode);
    openWorkingWindow(browser, qv::ui::WindowPlacement::Maximised);
    RememberContext({}, {}, 0, false);
}

void TMainForm::OpenSubSet(const QString& albumId, const QString& albumName, int position) {
    ShowStatus({});
    auto* window = new TResultForm(this);
    // The hooks are set before InitSubSet runs.
    window->GetImgSetNum = CallGetImgSetNum;
    window->LoadImageSet = LoadImageSet;
    window->InitSubSet(albumId, albumName, position, false);
    openWorkingWindow(window, qv::ui::WindowPlacement::Maximised);
    RememberContext({}, {}, 0, false);
}

void TMainForm::OpenEditor(const QString& pictureTablePath, const QString& albumId,
                           int pictureNumber) {
    ShowStatus({});
    // Read by LoadEditImage in openImageWindow.
    FEditorMode = true;
    openImageWindow(*this, pictureTablePath, albumId, pictureNumber, false);
}

void TMainForm::OpenViewer(const QString& pictureTablePath, const QString& albumId,
                           int pictureNumber, bool fromSubSet) {
    ShowStatus({});
    FEditorMode = false;
    openImageWindow(*this, pictureTablePath, albumId, pictureNumber, fromSubSet);
}

bool TMainForm::OpenMoveFiles(const QString& albumId, const QString& imageTablePath, bool move,
                              bool fromSubSet) {
    ShowStatus(move ? QStringLiteral("Moving Files") : QStringLiteral("Copying Files"));
    auto* form = new TMoveForm;
    // When set-up fails, the form is deleted and false tells the caller that no window opened.
    if (!InitMoveFiles(form, albumId, imageTablePath, move, fromSubSet)) {
        delete form;
        return false;
    }
    // Dialog-like: "Close" is its only way out.
    openWorkingWindow(form, qv::ui::WindowPlacement::FixedSizeNoButtons);
    return true;
}

void TMainForm::EnsureDriveLabels(QChar driveLetter, QString& volumeLabel) {
    // volumeLabel ends as this label read from the drive, or as the label the dialog returns after
    // OK.
    volumeLabel = ReadVolumeLabel(QString(driveLetter));
    const bool volumeMissing = volumeLabel.isEmpty();
    bool mediaMissing = true;
    if (!volumeMissing) {
        try {
            qv::db::Cursor register_(QStringLiteral(":QUORVELLA:") + VolLabelTableName);
            // The media label counts as missing when no register row has this volume label or its
            // description is empty.
            mediaMissing = !register_.findKey({volumeLabel}) ||
                           register_.value(MediaDescriptionField).toString().isEmpty();
        } catch (const qv::db::DbError&) {
            // Returns with the label as read from the drive, without asking.
            errorBox(QStringLiteral("Cannot determine Volume Label information."));
            return;
        }
    }
    if (!volumeMissing && !mediaMissing)
        return;

    // Stays unknown when driveType throws; only Always Prompt then lets the dialog show.
    int type = qv::win::DriveUnknown;
    try {
        type = qv::win::driveType(driveLetter.toUpper());
    } catch (const qv::win::Error&) {
        qv::ui::showInformation(QStringLiteral("Drive unavailable."));
    }
    // Without Always Prompt, only removable and remote drives are asked about: a fixed drive
    // missing its media label returns here.
    if (!FAlwaysPrompt && type != qv::win::DriveRemovable && type != qv::win::DriveRemote)
        return;
    // With no label hook, there is no dialog.
    if (!GetLabels)
        return;
    const QString question =
        volumeMissing ? NoVolumeOrMediaLabelQuestion() : NoMediaLabelQuestion();
    if (qv::ui::ask(question) != qv::ui::MsgResult::Yes)
        return;
    // A cancelled or failed label dialog keeps the label read from the drive: an empty one
    // would make every later media check of the album or file fail.
    QString volume = volumeLabel;
    QString media;
    if (GetLabels(driveLetter, volume, media))
        volumeLabel = volume;
}

// ---------------------------------------------------------------------------------------------
// Commands

void TMainForm::AlbumsImagesClick() {
    // Opens the browser at the remembered album and position.
    OpenBrowser(FContext.AlbumID, FContext.Album, FContext.Position);
}

void TMainForm::SelectImages1Click() {
    ShowStatus(QStringLiteral("Selecting Images"));
    auto* window = new TQueryForm(this);
    // The hooks are set before PrepareQueryTables runs.
    window->GetCatalNum = CallGetCatalNum;
    window->ShowSaveCatalogue = CallShowSaveCatalogue;
    window->ResetDrive = CallResetDrive;
    window->PrepareQueryTables();
    openWorkingWindow(window, qv::ui::WindowPlacement::Maximised);
}

void TMainForm::ImageSets1Click() {
    auto* window = new TResultForm(this);
    window->GetImgSetNum = CallGetImgSetNum;
    window->LoadImageSet = LoadImageSet;
    // Opens like OpenSubSet but with no album, position 0 and true as the last argument, and with
    // no status text.
    window->InitSubSet({}, {}, 0, true);
    openWorkingWindow(window, qv::ui::WindowPlacement::Maximised);
    RememberContext({}, {}, 0, false);
}

void TMainForm::FileExitItemClick() {
    close();
}

void TMainForm::Categories2Click() {
    // The work directory is passed along to the category editor.
    CallEditCategory(FWorkDir);
}

void TMainForm::CopyrightInformation1Click() {
    CallEditCopyright(FWorkDir);
}

void TMainForm::CopyrightInformation2Click() {
    CopyrightInformation1Click();
}

void TMainForm::MediaLabels1Click() {
    CallEditMediaLabel();
}

void TMainForm::Metric1Click() {
    // The registry is written only when the setting changes; the check marks are refreshed either
    // way, as in the three handlers below.
    if (!FMetric) {
        FMetric = true;
        WriteRegInt(SectionMain, ValueMetric, 1);
    }
    CheckOptionItems();
}

void TMainForm::Imperial1Click() {
    if (FMetric) {
        FMetric = false;
        WriteRegInt(SectionMain, ValueMetric, 0);
    }
    CheckOptionItems();
}

void TMainForm::AlwaysPrompt1Click() {
    if (!FAlwaysPrompt) {
        FAlwaysPrompt = true;
        WriteRegInt(SectionMain, ValueAlwaysPrompt, 1);
    }
    CheckOptionItems();
}

void TMainForm::DontPromptifFixedDrive1Click() {
    if (FAlwaysPrompt) {
        FAlwaysPrompt = false;
        WriteRegInt(SectionMain, ValueAlwaysPrompt, 0);
    }
    CheckOptionItems();
}

void TMainForm::Help2Click() {
    qv::ui::showInformation(
        QStringLiteral("Quorvella does not prompt for a Media label when the configuration is "
                       "\"Don't Prompt if Fixed Drive\". However some CD-R drives are not "
                       "reported as CD-ROM drives and require the configuration to be set to "
                       "\"Always Prompt\" in order to allow the Media Label to be specified."));
}

void TMainForm::PackTables1Click() {
    ShowStatus(QStringLiteral("Packing Tables Options"));
    auto* form = new TPackForm;
    InitPackTables(form);
    // Opens as a fixed-size working window.
    openWorkingWindow(form, qv::ui::WindowPlacement::FixedSize);
}

void TMainForm::ComingSoon1Click() {
    CallShowV2Info();
}

void TMainForm::HelpTopics1Click() {
    ShowHelp(FHelpFile);
}

void TMainForm::About1Click() {
    CallShowAbout();
}

void TMainForm::ArrowButton2Click() {
    // The pop-up opens at the button's top right corner.
    qv::ui::popupMenuAt(PopupMenu2, ArrowButton2, QPoint(ArrowButton2->width(), 0));
}

void TMainForm::ArrowButton3Click() {
    qv::ui::popupMenuAt(PopupMenu1, ArrowButton3, QPoint(ArrowButton3->width(), 0));
}
