// TShowForm: the album and image browser. It lists the albums, the thumbnails of the current
// album's images and the current image's caption, dates, comments, image information,
// copyright notice and categories, and carries every image and album command in its menus.
// It works directly on the shared tables through the alias; what the user types is stored in
// LKALBUM.DB, FOTOINFO.DB and CATEGORY.DB.
#pragma once

#include "core/catalogtables.h"
#include "kit/igear.h"
#include "platform/data/controls.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"

#include <QSet>
#include <QString>
#include <QWidget>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TMainForm;

namespace qv::ui {
class WindowSetup;
}

// The tag table in the work directory: one row per tagged image.
inline const QString TaggedTableName = QStringLiteral("TAGGED.DB");
inline const QString TaggedPositionIndex = QStringLiteral("AlbPosIdx");
CatalogTableLayout TaggedTableLayout();
// Keeps TAGGED.DB in the work directory when it is whole (its file with its primary key and
// position index); otherwise deletes what is left of it and makes it afresh. Throws
// qv::db::DbError when the table cannot be made.
void MakeTaggedTable(const QString& workDir);

// The browser's state; there is one browser at a time.
extern bool BrowserReady;      // set-up succeeded so far
extern bool BrowserSettingUp;  // from InitBrowser until the window has shown
extern bool BrowserHandOver;   // the browser closes to open another working window
extern bool MovePending;       // an image waits to be moved within its album
extern int MoveSourcePosition; // "Position" of that image
extern int MoveTargetPosition; // "Position" of the image where the move was dropped
extern HIGEAR BrowserKitImage; // the kit image the copy operations hold; 0 when none

// The notebook page is kept between runs in this setting (section Thumb, value PageNo).
enum { BrowserPageSection = 1, BrowserPageValue = 5 };

class TShowForm : public QWidget {
    Q_OBJECT
public:
    explicit TShowForm(TMainForm* mainForm, QWidget* parent = nullptr);
    ~TShowForm() override;

    TMainForm* mainForm() const { return FMainForm; }
    qv::ui::WindowSetup* setup() const { return FSetup; }

    // --- tables ---
    qv::data::Dataset* Table1 = nullptr;       // LKALBUM.DB, album names in order
    qv::data::Dataset* Table2 = nullptr;       // FOTOINFO.DB, the album's images in position order
    qv::data::Dataset* Table3 = nullptr;       // CATEGORY.DB, the image's categories
    qv::data::Dataset* Table4 = nullptr;       // the album's picture table (operations open it)
    qv::data::Dataset* TagTable = nullptr;     // TAGGED.DB, the image's tag row
    qv::data::Dataset* LkAlbumTable = nullptr; // LKALBUM.DB by key, for choosing an album
    qv::data::Dataset* LkCatTable = nullptr;   // LKCATS.DB
    qv::data::Dataset* LkCopyTable = nullptr;  // LKCOPY.DB
    qv::data::Dataset* ChngTable = nullptr;    // a destination album's picture table

    // --- controls ---
    qv::data::DataGrid* AlbumGrid = nullptr;
    qv::data::DataGrid* ThumbGrid = nullptr;
    qv::data::DataGrid* CatGrid = nullptr;
    QGroupBox* InformationGroup = nullptr;
    qv::data::DbLabel* PositionText = nullptr;
    qv::data::DbMemo* Caption = nullptr;
    qv::data::DbLineEdit* DateTaken = nullptr;
    qv::data::DbCheckBox* DateApprox = nullptr;
    QLabel* Label3 = nullptr; // "Date Entered"
    qv::data::DbLabel* DateEntered = nullptr;
    QTabWidget* TabbedNotebook1 = nullptr;
    qv::data::DbMemo* Comments = nullptr;
    qv::data::DbLabel* ImageType = nullptr;
    qv::data::DbLabel* ImageWidth = nullptr;
    qv::data::DbLabel* ImageHeight = nullptr;
    qv::data::DbLabel* ImageBits = nullptr;
    qv::data::DbLabel* ImagePlanes = nullptr;
    qv::data::DbLabel* ImageColours = nullptr;
    qv::data::DbLabel* ImageCompression = nullptr;
    qv::data::DbLabel* ImageSize = nullptr;
    qv::data::DbLabel* ImagePages = nullptr;
    qv::data::DbCheckBox* DBCheckBox1 = nullptr; // "Copyright Restricted"
    qv::data::DbLookupCombo* CopyLookup = nullptr;
    QLabel* Label16 = nullptr; // "Copyright Notice"
    QLabel* Label18 = nullptr; // "File Name"
    qv::data::DbLabel* DBText6 = nullptr;
    QLabel* SubLabel = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* TaggedBox = nullptr;
    QLabel* Label20 = nullptr;
    QWidget* Panel4 = nullptr;
    QLabel* MoveImage = nullptr;
    QPushButton* CancelMoveButn = nullptr;

    // --- menus (the main menu merges into the frame's menu bar) ---
    QMenu* File2 = nullptr;
    QMenu* Edit2 = nullptr;
    QMenu* Print2 = nullptr;
    QMenu* TaggedImages1 = nullptr;
    QMenu* PopupMenu1 = nullptr; // thumbnails
    QMenu* PopupMenu2 = nullptr; // albums
    QMenu* PopupMenu3 = nullptr; // categories
    QAction* Edit3 = nullptr;    // "&Edit" (F9)

    // Every command item by its name ("ToAlbum1", "Delete1", ...); nullptr for an unknown one.
    QAction* item(const QString& name) const;
    QList<QAction*> items() const { return FItems; }
    // The handler an item runs ("ToAlbum1Click"), empty for a submenu.
    static QString handlerOf(const QAction* item);
    // Whether the window's own rules enable the item; it shows enabled only when its command
    // is also part of this build.
    bool ruleEnabled(const QAction* item) const;

    // Where the window stands, for the commands that work on it.
    QString albumId() const;
    QString albumName() const;
    int imagePosition() const;
    bool editMode() const;
    // The text that the category editor of CatGrid holds now (the current row's category when
    // no editor is open).
    QString typedCategory() const;

    // Stores what is typed into the browser's tables, in the order albums, images,
    // categories, picture rows. An inserted record that nobody filled in is dropped.
    void PostPendingEdits();
    void SetEditMode(bool on);
    // Reads the image, its categories and both lookup lists again after a lookup-list editor
    // ran, so that nothing the editor removed is written back by a later post.
    void RefreshAfterLookupEdit();
    void UpdateMoveMenus();
    // Completes a move within the album at the current image (the right click on the
    // thumbnails while a move is pending).
    void CompleteMove();
    // Adds the text to the category list unless it is there already (case-sensitive).
    void AddAsNewCategory(const QString& text);
    // Tag or untag the current image as the user clicked the box.
    void SetImageTagged(bool tagged);

public slots:
    // --- commands built here ---
    void SelectImages1Click();
    void ImageSets1Click();
    void Close1Click();
    void Exit1Click();
    void Edit3Click();
    void WithinAlbum1Click();
    void CancelMoveButnClick();
    void AlbumInformation1Click();
    void Insert1Click();
    void AddasNew1Click();
    void Delete3Click();
    void TaggedBoxClick();
    void DBCheckBox1Click();

    // --- commands whose work lives in other parts of the program ---
    void ResetActiveDrive1Click();
    void Edit4Click();
    void CopyrightInformation1Click();
    void MediaLabels1Click();
    void SwitchDriveLetters1Click();
    void CurrentImage1Click();
    void Asthumbnails1Click();
    void Upto4imagespage1Click();
    void N1imagepage1Click();
    void ImageInformation1Click();
    void CDCaseInserts1Click();
    void CDCaseInserts2Click();
    void UntagAll1Click();
    void Tag2Click();
    void Untag1Click();
    void SaveTagstoSet1Click();
    void ThumbGridDblClick();
    void NewImageFromFileClick();
    void Scanning1Click();
    void Clipboard1Click();
    void UpdateImageClick();
    void UpdateScannedImage1Click();
    void UpdateClipboard2Click();
    void EditImage1Click();
    void ToAlbum1Click();
    void ToImagePool1Click();
    void MoveFile1Click();
    void Resync1Click();
    void SavetoFile1Click();
    void ClipB1Click();
    void DeleteImage1Click();
    void NewAlbumClick();
    void EditAlbumClick();
    void ResyncAlbum1Click();
    void SwitchDriveRefs1Click();
    void MoveAlbum1Click();
    void TagAllImages1Click();
    void UntagAllImages1Click();
    void ToAlbum3Click();
    void ToImagePool3Click();
    void Delete1Click();
    void CopyFiles1Click();
    void MoveFiles1Click();
    void ExporttoFiles1Click();
    void EmptyAlbum1Click();
    void DeleteAlbumClick();
    void Unavailable1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend void InitBrowser(TShowForm*, const QString&, const QString&, int, bool);

    void BuildTables();
    void BuildControls();
    void BuildMenus();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption,
                     void (TShowForm::*handler)() = nullptr);
    QMenu* addSubmenu(QMenu* menu, const QString& name, const QString& caption);
    void setRule(const QString& name, bool enabled);
    void applyEnabled(QAction* item);

    void FormShow();
    void FormActivate();
    bool FormClose();
    void RefreshBrowser();
    void DataSource1DataChange();
    void DataSource2DataChange();
    qv::data::BeforePostAction DataSource3UpdateData();
    qv::data::PostErrorAction Table3PostError(const qv::db::DbError& error);
    void GridMouseDown(const QPoint& globalPos);
    void setMoveControlsEnabled(bool on);
    void ShowTagState();

    TMainForm* FMainForm;
    qv::ui::WindowSetup* FSetup;
    QList<QAction*> FItems;
    QSet<const QAction*> FRuleDisabled;
    bool FClosed = false;
    bool FShowingTag = false;
};

// Sets up the browser for an album (by name) and an image (by position), in edit mode or not.
// A failure shows its message and closes the window at its first show.
void InitBrowser(TShowForm* window, const QString& albumId, const QString& albumName, int position,
                 bool editMode);

// The commands of the browser whose work is not part of this build: their items stay
// disabled. Each name is a handler ("Delete1Click").
const QSet<QString>& PendingShowFormCommands();
