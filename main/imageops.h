// ImageOperation: the operations of the browser and of the sub-set window on an image or an
// album that change several tables together, write images out of the catalogue, or leave the
// window for the viewer or editor.
//
// The routine works on the tables themselves, by key: the window tells it which album and which
// image are current (TOperationWindow) and afterwards refreshes its own views and makes the
// image the routine names current. An image is its FOTOINFO.DB record, its picture rows
// ("IMAGE" and "SUBST") in the album's picture table, its CATEGORY.DB rows, its TAGGED.DB row
// and its IMGSETS.DB memberships; deleting or moving an image treats them together.
#pragma once

#include "kit/igear.h"

#include <QString>
#include <QVariant>

#include <optional>

// Which window runs the routine: the texts and a few steps differ.
enum class TOperationVariant { Browser, SubSet };

// Operation codes of the browser's routine.
enum TImageOperationCode : int {
    OpViewImage = 0,
    OpCopyToFile = 1,
    OpCopyToClipboard = 2,
    OpDeleteImage = 3,
    OpDeleteAlbum = 4,
    OpMoveToAlbum = 5,
    OpMoveToImagePool = 6,
    OpEditImage = 7,
    OpEmptyAlbum = 8,
    OpMoveAlbum = 9,
    OpExportAlbum = 10,
    OpMoveTaggedToAlbum = 11,
    OpMoveTaggedToImagePool = 12,
};

// Codes of the sub-set window's routine.
enum TSubSetOperationCode : int {
    SubSetViewImage = 0,
    SubSetCopyToFile = 1,
    SubSetCopyToClipboard = 2,
    SubSetExportAlbum = 3,
};

// What the routine needs of the window that calls it. The window fills the fields before each
// call; the virtual services default to the program's own dialogs and do nothing where the
// window has nothing to do.
class TOperationWindow {
public:
    virtual ~TOperationWindow();

    TOperationVariant Variant = TOperationVariant::Browser;
    QString ProgramDir; // drive path with trailing backslash; the alias directory
    QString WorkDir;    // drive path with trailing backslash
    // The window's album and image tables: the shared tables through the alias for the
    // browser, the sub-set tables (full paths) for the sub-set window.
    QString AlbumTable;
    QString ImageTable;
    QString AlbumID;                  // the current album
    std::optional<int> PictureNumber; // the current image; none when the album is empty
    bool EditMode = false;            // the window's auto-edit switch, remembered for the viewer
    HIGEAR KitImage = 0;              // the kit image the window holds

    // Stores what the user typed into the window's controls (browser only).
    virtual void PostPendingEdits() {}
    // Stops and restarts repainting of the window's album, image and category views.
    virtual void FreezeControls() {}
    virtual void UnfreezeControls() {}
    // Reads the window's tables again after the routine changed them.
    virtual void RefreshTables() {}
    // Makes the image at (or else nearest after, or else last before) the position of the
    // current album current; the album row itself may have gone.
    virtual void MakeImageCurrent(int position) { (void)position; }
    // Hides the thumbnails while many images move, and shows them again.
    virtual void ShowThumbnails(bool shown) { (void)shown; }
    virtual void ShowStatus(const QString& text) { (void)text; }

    // The "Select Album" dialog over LKALBUM.DB: true with the chosen album's id.
    virtual bool SelectAlbum(QString& albumId);
    // The directory dialog: dir gives the start and receives the choice (trailing backslash).
    virtual bool SelectDirectory(QString& dir);
    // Makes sure the drive has its volume and media labels; yields the volume label.
    virtual void EnsureDriveLabels(QChar driveLetter, QString& volumeLabel);
    // Free bytes on the drive (-1 when unknown).
    virtual qint64 DiskFree(QChar driveLetter);
    // Remembers where the window stands and hands over to the viewer or editor, closing
    // the window.
    virtual void OpenImageWindow(bool edit, const QString& pictureTablePath, const QString& albumId,
                                 int pictureNumber) {
        (void)edit, (void)pictureTablePath, (void)albumId, (void)pictureNumber;
    }
};

// The browser's routine: code is one of TImageOperationCode; confirm is false only when the
// tagged images are deleted one by one (it suppresses the question of code 3).
void ImageOperation(TOperationWindow& window, int code, bool confirm = true);

// The sub-set window's routine, codes TSubSetOperationCode.
void SubSetOperation(TOperationWindow& window, int code);

// "&Delete Tagged Images": asks once, then deletes every tagged image of the current album.
void DeleteTaggedImages(TOperationWindow& window);

// "&Delete Album" > "&Unavailable": removes the current album whose picture table is lost,
// with its images, set memberships and saved criteria rows, without touching any file.
void RemoveUnavailableAlbum(TOperationWindow& window);

// Where the tag rows live.
QString TaggedTablePath(const QString& workDir);
