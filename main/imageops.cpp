#include "main/imageops.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/tools.h"
#include "main/copyexport.h"
#include "main/diryform.h"
#include "main/imageops_albumlookup.h"
#include "main/imageops_records.h"
#include "main/imagepositions.h"
#include "main/mainform.h"
#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"
#include "platform/win/uppercase.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <limits>

using qv::db::Connection;
using qv::db::Cursor;
using qv::db::DbError;
using qv::ui::MsgResult;

namespace {

QString setImagesNotDeletedText() {
    return QStringLiteral("Cannot delete images from Image Set.");
}

const QString AlbumImageIndexName = QStringLiteral("AlbumImageIndex");
const QString AlbPosIdxName = QStringLiteral("AlbPosIdx");

bool isAlbumOperation(int code) {
    switch (code) {
    case OpDeleteAlbum:
    case OpEmptyAlbum:
    case OpMoveAlbum:
    case OpExportAlbum:
    case OpMoveTaggedToAlbum:
    case OpMoveTaggedToImagePool:
        return true;
    default:
        return false;
    }
}

// The operations that take an image's picture rows along need the album's picture table also
// for a reference that keeps a substitute there.
bool movesPictureRows(int code) {
    return code == OpDeleteImage || code == OpMoveToAlbum || code == OpMoveToImagePool;
}

// Freezes the window's views for a scope.
class FrozenControls {
public:
    explicit FrozenControls(TOperationWindow& window) : window_(window) {
        window_.FreezeControls();
    }
    ~FrozenControls() { window_.UnfreezeControls(); }
    FrozenControls(const FrozenControls&) = delete;
    FrozenControls& operator=(const FrozenControls&) = delete;

private:
    TOperationWindow& window_;
};

// Hides the thumbnails for a scope and lets pending messages run on the way in and out.
class HiddenThumbnails {
public:
    explicit HiddenThumbnails(TOperationWindow& window) : window_(window) {
        window_.ShowThumbnails(false);
    }
    ~HiddenThumbnails() { window_.ShowThumbnails(true); }
    HiddenThumbnails(const HiddenThumbnails&) = delete;
    HiddenThumbnails& operator=(const HiddenThumbnails&) = delete;

private:
    TOperationWindow& window_;
};

bool tryOpen(Cursor& cursor, const QString& table, const QString& index = {}) {
    try {
        cursor.open(table, index);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// --- the parts of an image --------------------------------------------------------------

void deletePictureRows(const QString& pictureTable, int pictureNumber) {
    Cursor pictures(pictureTable);
    // Each pass deletes one row: the loop always advances, and a failed delete throws.
    while (pictures.findKey({pictureNumber}))
        pictures.deleteRecord();
}

void deleteTagRow(const QString& workDir, const QString& albumId, int pictureNumber) {
    const QString tagged = TaggedTablePath(workDir);
    if (!qv::db::tableExists(tagged))
        return;
    Cursor tags(tagged);
    if (tags.findKey({albumId, pictureNumber}))
        tags.deleteRecord();
}

void deleteCategoryRows(const QString& albumId, int pictureNumber) {
    Cursor categories(AliasTable(CategoryTableName));
    while (categories.findKey({albumId, pictureNumber}))
        categories.deleteRecord();
}

void deleteImageRecord(const QString& albumId, int pictureNumber) {
    Cursor info(AliasTable(FotoInfoTableName));
    if (info.findKey({albumId, pictureNumber}))
        info.deleteRecord();
}

// Deletes every row of the table whose "Album ID" is the album's.
void deleteAlbumRows(const QString& table, const QString& albumId) {
    Connection connection;
    const QString rows = connection.qualifiedRecordTable(connection.attach(table));
    connection.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1")
                           .arg(rows, qv::db::quoteIdentifier(AlbumIdField)),
                       {albumId});
}

// The tables an operation on images of the album writes, besides its picture tables, attached
// to the command's unit before it writes anything.
QStringList imageTables(const QString& workDir) {
    return {AliasTable(FotoInfoTableName), AliasTable(CategoryTableName), TaggedTablePath(workDir),
            AliasTable(ImgSetsTableName), AliasTable(LkAlbumTableName)};
}

TAlbumPositions albumPositions(const QString& workDir, const QString& albumId) {
    return {AliasTable(FotoInfoTableName), TaggedTablePath(workDir), albumId};
}

// Closes up the album after the image at P left it. Every image after P moves down by one;
// with contiguousOnly the first position that no image holds ends the closing up, and each
// position gives up its first image only, as a walk that finds each position by its key does.
void closeUpPositions(const QString& workDir, const QString& albumId, int position,
                      bool contiguousOnly) {
    const TAlbumPositions album = albumPositions(workDir, albumId);
    const int last = contiguousOnly ? LastContiguousPosition(album, position + 1)
                                    : std::numeric_limits<int>::max() - 1;
    ShiftPositions(album, position + 1, last, -1, contiguousOnly);
}

bool albumIsEmpty(const QString& albumId) {
    Cursor info(AliasTable(FotoInfoTableName));
    return !info.findKey({albumId});
}

void setTableCreated(const QString& albumId, bool created) {
    Cursor albums(AliasTable(LkAlbumTableName));
    if (!albums.findKey({albumId}))
        return;
    albums.edit();
    albums.setValue(TableCreatedField, created);
    albums.post();
}

// The album's picture table goes when its last stored image has gone (its files once the
// command's unit has committed).
void dropEmptyPictureTable(const TAlbumRecord& album) {
    if (!albumIsEmpty(album.AlbumID))
        return;
    if (qv::db::tableExists(album.PictureTablePath()))
        qv::db::deleteTable(album.PictureTablePath());
    setTableCreated(album.AlbumID, false);
}

// Deletes the images of an album with their tag rows and categories (their picture rows go
// with the picture table): the rows of the album's images, a whole album at a time.
void deleteAlbumImages(const QString& workDir, const QString& albumId) {
    Connection connection;
    const QString images =
        connection.qualifiedRecordTable(connection.attach(AliasTable(FotoInfoTableName)));
    const QString album = qv::db::quoteIdentifier(AlbumIdField);
    const QString number = qv::db::quoteIdentifier(PictureNumberField);
    const QString ofItsImages =
        QStringLiteral(" WHERE %1 = ?1 AND %2 IN (SELECT %2 FROM %3 WHERE %1 = ?1)")
            .arg(album, number, images);
    const QString tagged = TaggedTablePath(workDir);
    QStringList tables;
    if (qv::db::tableExists(tagged))
        tables << tagged;
    tables << AliasTable(CategoryTableName);
    for (const QString& table : tables)
        connection.execute(QStringLiteral("DELETE FROM ") +
                               connection.qualifiedRecordTable(connection.attach(table)) +
                               ofItsImages,
                           {albumId});
    connection.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(images, album),
                       {albumId});
}

// Deletes the album's images, its row, its set memberships and its saved criteria rows; false
// after the message when the set or criteria rows cannot be deleted.
bool removeAlbumAndItsRows(const QString& workDir, const QString& albumId) {
    deleteAlbumImages(workDir, albumId);
    {
        Cursor albums(AliasTable(LkAlbumTableName));
        if (albums.findKey({albumId}))
            albums.deleteRecord();
    }
    try {
        deleteAlbumRows(AliasTable(ImgSetsTableName), albumId);
        deleteAlbumRows(AliasTable(CAlbumTableName), albumId);
    } catch (const DbError&) {
        ErrorBox(setImagesNotDeletedText());
        return false;
    }
    return true;
}

// --- view and edit ---------------------------------------------------------------------------

void viewOrEdit(TOperationWindow& window, const TAlbumRecord& album, const TImageRecord& image,
                bool edit) {
    if (window.Variant == TOperationVariant::Browser)
        window.PostPendingEdits();
    if (image.ImageReference) {
        if (image.NoImage) {
            InformationBox((edit ? QStringLiteral("File cannot be edited.\r\n\r\n")
                                 : QStringLiteral("File cannot be viewed.\r\n\r\n")) +
                           image.ActualFileName);
            return;
        }
        if (!CheckMedia(image.ActualFileName, image.ReferenceVolumeLabel, QString()))
            return;
    }
    window.OpenImageWindow(edit, album.PictureTablePath(), album.AlbumID, image.PictureNumber);
}

// --- delete image ----------------------------------------------------------------------------

// The image's rows go in one unit of work: a failure leaves every table as it was.
bool deleteImageRows(TOperationWindow& window, const TAlbumRecord& album,
                     const TImageRecord& image) {
    const QString A = image.AlbumID;
    const int N = image.PictureNumber;
    qv::db::UnitOfWork unit;
    qv::db::UnitOfWork::attach(
        imageTables(window.WorkDir) +
        (image.HasPictureRows() ? QStringList{album.PictureTablePath()} : QStringList{}));
    if (image.HasPictureRows())
        deletePictureRows(album.PictureTablePath(), N);
    deleteTagRow(window.WorkDir, A, N);
    deleteCategoryRows(A, N);
    deleteImageRecord(A, N);
    closeUpPositions(window.WorkDir, A, image.Position, false);
    if (!image.ImageReference)
        dropEmptyPictureTable(album);
    try {
        Cursor sets(AliasTable(ImgSetsTableName), AlbumImageIndexName);
        while (sets.findKey({A, N}))
            sets.deleteRecord();
    } catch (const DbError&) {
        ErrorBox(QStringLiteral("Cannot delete image from Image Set."));
        return false;
    }
    unit.commit();
    return true;
}

void deleteImage(TOperationWindow& window, const TAlbumRecord& album, const TImageRecord& image,
                 bool confirm) {
    if (confirm) {
        qv::ui::setNormalCursor();
        if (qv::ui::ask(QStringLiteral("Delete this image from the album?"), qv::ui::OkCancel) !=
            MsgResult::Ok)
            return;
        qv::ui::setHourglassCursor();
    }
    FrozenControls frozen(window);
    if (image.HasPictureRows()) {
        Cursor probe;
        if (!tryOpen(probe, album.PictureTablePath())) {
            ErrorBox(QStringLiteral("Cannot initialise the Album."));
            return;
        }
    }
    const bool deleted = deleteImageRows(window, album, image);
    window.RefreshTables();
    if (deleted)
        window.MakeImageCurrent(image.Position);
}

// --- delete, empty and move an album -------------------------------------------------------

void deleteAlbum(TOperationWindow& window, const TAlbumRecord& album) {
    if (album.IsImagePool()) {
        InformationBox(QStringLiteral("Cannot delete the Image Pool Album."));
        return;
    }
    if (qv::ui::ask(QStringLiteral("Deleting this Album will cause the deletion of all the images "
                                   "stored in database format within this Album as well as loss "
                                   "of image file references.\r\n\r\nDo you still want to delete "
                                   "this Album?")) != MsgResult::Yes)
        return;
    qv::ui::HourglassCursor hourglass;
    qv::ui::letWindowsPaint();
    const QString A = album.AlbumID;
    // The picture table's files go only once every row of the album has gone with it.
    qv::db::UnitOfWork unit;
    qv::db::UnitOfWork::attach(
        imageTables(window.WorkDir) +
        QStringList{AliasTable(CAlbumTableName), window.WorkDir + QAlbumTableName});
    if (album.TableCreated) {
        try {
            qv::db::deleteTable(album.PictureTablePath());
        } catch (const DbError&) {
            ErrorBox(QStringLiteral("Cannot delete the table."));
            return;
        }
    }
    if (!removeAlbumAndItsRows(window.WorkDir, A))
        return;
    const QString criteria = window.WorkDir + QAlbumTableName;
    if (qv::db::tableExists(criteria))
        deleteAlbumRows(criteria, A);
    unit.commit();
    window.RefreshTables();
}

// The album's picture table is emptied in the unit, so that a failure keeps its pictures with
// their records. A table that is there although the album row says it was never made (a
// restored album list) is emptied too and recorded as made: the next image stored gets picture
// number 1 and must find no picture under it.
void emptyPictureTable(const TAlbumRecord& album) {
    const QString path = album.PictureTablePath();
    if (qv::db::tableExists(path)) {
        qv::db::emptyTable(path);
        if (!album.TableCreated)
            setTableCreated(album.AlbumID, true);
        // The file gives its pages back once the unit has emptied it for good.
        qv::db::UnitOfWork::afterCommit([path] { qv::db::compactTable(path); });
    } else if (album.TableCreated) {
        CreatePictureTable(path);
    }
}

void emptyAlbum(TOperationWindow& window, const TAlbumRecord& album) {
    if (qv::ui::ask(QStringLiteral("Are you sure you want to empty the \"") + album.Album +
                    QStringLiteral("\" Album.")) != MsgResult::Yes)
        return;
    qv::ui::HourglassCursor hourglass;
    qv::ui::letWindowsPaint();
    const QString A = album.AlbumID;
    qv::db::UnitOfWork unit;
    qv::db::UnitOfWork::attach(imageTables(window.WorkDir) + QStringList{album.PictureTablePath()});
    emptyPictureTable(album);
    deleteAlbumImages(window.WorkDir, A);
    try {
        deleteAlbumRows(AliasTable(ImgSetsTableName), A);
    } catch (const DbError&) {
        ErrorBox(setImagesNotDeletedText());
        return;
    }
    unit.commit();
    window.RefreshTables();
}

bool directoryExists(const QString& drivePath) {
    const QString native = qv::win::toNativePath(drivePath);
    return !native.isEmpty() && QDir(native).exists();
}

void moveAlbum(TOperationWindow& window, const TAlbumRecord& album) {
    QString dir = album.Location;
    if (!directoryExists(dir))
        dir = window.ProgramDir;
    if (!window.SelectDirectory(dir))
        return;
    if (qv::ui::ask(QStringLiteral("Do you wish to move the \"") + album.Album +
                    QStringLiteral("\" Album to ") + QStringLiteral("\r\n") + dir +
                    QStringLiteral(" directory?")) != MsgResult::Yes)
        return;
    QString newLabel;
    window.EnsureDriveLabels(dir.isEmpty() ? QChar() : dir.at(0), newLabel);
    dir = AddBackslash(dir);
    window.ShowStatus(QStringLiteral("Moving the Album to ") + dir);
    // The table's new place and the album row change together.
    qv::db::UnitOfWork unit;
    qv::db::UnitOfWork::attach({AliasTable(LkAlbumTableName)});
    if (album.TableCreated) {
        try {
            qv::db::renameTable(album.PictureTablePath(),
                                dir + album.TableName + QStringLiteral(".DB"));
        } catch (const DbError& e) {
            window.ShowStatus(QString());
            EngineErrorBox(e.text());
            return;
        }
    }
    window.ShowStatus(QString());
    Cursor albums(AliasTable(LkAlbumTableName));
    if (albums.findKey({album.AlbumID})) {
        albums.edit();
        albums.setValue(LocationField, dir);
        albums.setValue(VolumeLabelField, newLabel);
        albums.post();
    }
    albums.close();
    unit.commit();
    window.RefreshTables();
}

// --- moving images between an album and the image pool -------------------------------------

// The texts that differ between moving one image and moving the tagged images.
struct MoveTexts {
    QString locationBlank;
    QString destinationOpen;
    QString numbering;
    QString setsCreate;
};

const MoveTexts& singleMoveTexts() {
    static const MoveTexts t{
        QStringLiteral("Error with the album location.\r\n\r\nThe location is blank."),
        QStringLiteral("Cannot initialise the Album to move to."),
        QStringLiteral("Cannot initialise information for move."),
        QStringLiteral("Cannot initialise the table ") + ImgSetsTableName + QStringLiteral(".")};
    return t;
}

const MoveTexts& taggedMoveTexts() {
    static const MoveTexts t{QStringLiteral("Destination Album location has not been recorded."),
                             QStringLiteral("Cannot initialise the destination Album."),
                             QStringLiteral("Cannot initialise cursor to image information table."),
                             QStringLiteral("Cannot create TCursor to image sets.")};
    return t;
}

// Makes the destination's picture table ready; false when the move ends (after its message).
bool prepareDestination(TAlbumRecord& destination, const MoveTexts& texts) {
    if (destination.LocationBlank()) {
        ErrorBox(texts.locationBlank);
        return false;
    }
    const QString path = destination.PictureTablePath();
    if (!destination.TableCreated) {
        if (!PreparePictureTable(path))
            return false;
        // The table made by the unit joins it before anything is written.
        qv::db::UnitOfWork::attach({path});
        setTableCreated(destination.AlbumID, true);
        destination.TableCreated = true;
    }
    if (!destination.IsImagePool() && !CheckMedia(path, destination.VolumeLabel, destination.Album))
        return false;
    Cursor probe;
    if (!tryOpen(probe, path)) {
        ErrorBox(texts.destinationOpen);
        return false;
    }
    return true;
}

// The moved image goes to the end of the destination album.
struct Numbering {
    int number = 1;
    int position = 1;
};

// The highest picture number and the highest position of the album, each read from the end of
// its own index, so that moving many images into a large album takes no walk through it.
Numbering numberInAlbum(const QString& albumId) {
    Numbering n;
    Cursor info(AliasTable(FotoInfoTableName));
    info.setRange({albumId}, {albumId});
    if (info.isEmpty())
        return n;
    info.last();
    n.number = info.value(PictureNumberField).toInt() + 1;
    Cursor byPosition(AliasTable(FotoInfoTableName), QStringLiteral("PositionIndex"));
    byPosition.setRange({albumId}, {albumId});
    byPosition.last();
    n.position = std::max(0, byPosition.value(PositionField).toInt()) + 1;
    return n;
}

// Copies each picture row of the image into the destination under its new number, in the order
// "IMAGE", "SUBST". The copy is posted before the source row is deleted, so that a failure
// never loses the image's bytes.
void movePictureRows(const QString& sourceTable, const QString& destinationTable, int number,
                     int newNumber) {
    Cursor source(sourceTable);
    Cursor destination(destinationTable);
    for (const QString& type : {PictureTypeImage, PictureTypeSubst}) {
        if (!source.findKey({number, type}))
            continue;
        destination.append();
        destination.setValue(PictureNumberField, newNumber);
        destination.setValue(PictureTypeField, type);
        destination.setValue(PictureField, source.value(PictureField));
        destination.post();
        source.deleteRecord();
    }
}

// Gives every row of the image with the key (A, N) the key (D, NewNumber).
void rekeyRows(Cursor& rows, const QString& numberField, const QString& A, int N, const QString& D,
               int newNumber) {
    while (rows.findKey({A, N})) {
        rows.edit();
        rows.setValue(AlbumIdField, D);
        rows.setValue(numberField, newNumber);
        rows.post();
    }
}

// Moves one image (and everything that belongs to it) into the destination album; false when
// the move ended early (after its message).
bool moveImage(TOperationWindow& window, const TAlbumRecord& source, const TImageRecord& image,
               TAlbumRecord& destination, bool tagged) {
    const MoveTexts& texts = tagged ? taggedMoveTexts() : singleMoveTexts();
    const bool rows = image.HasPictureRows();
    if (rows) {
        Cursor probe;
        if (!tryOpen(probe, source.PictureTablePath())) {
            ErrorBox(QStringLiteral("Cannot initialise the Album."));
            return false;
        }
        probe.close();
        if (!prepareDestination(destination, texts))
            return false;
    }
    Numbering n;
    try {
        n = numberInAlbum(destination.AlbumID);
    } catch (const DbError&) {
        ErrorBox(texts.numbering);
        return false;
    }
    if (rows)
        movePictureRows(source.PictureTablePath(), destination.PictureTablePath(),
                        image.PictureNumber, n.number);

    std::optional<FrozenControls> frozen;
    if (!tagged)
        frozen.emplace(window);
    const QString A = image.AlbumID;
    const int N = image.PictureNumber;
    const int P = image.Position;
    const QString D = destination.AlbumID;

    const QString taggedTable = TaggedTablePath(window.WorkDir);
    if (qv::db::tableExists(taggedTable)) {
        Cursor tags(taggedTable);
        if (tags.findKey({A, N})) {
            tags.edit();
            tags.setValue(AlbumIdField, D);
            tags.setValue(PictureNumberField, n.number);
            tags.setValue(PositionField, n.position);
            tags.post();
        }
    }
    {
        Cursor categories;
        try {
            categories.open(AliasTable(CategoryTableName));
        } catch (const DbError&) {
            if (!tagged)
                throw; // the engine's own report names the table and what failed
            ErrorBox(QStringLiteral("Cannot initialise cursor to categories table."));
            return false;
        }
        rekeyRows(categories, PictureNumberField, A, N, D, n.number);
    }
    {
        Cursor info(AliasTable(FotoInfoTableName));
        if (info.findKey({A, N})) {
            info.edit();
            info.setValue(AlbumIdField, D);
            info.setValue(PictureNumberField, n.number);
            info.setValue(PositionField, n.position);
            info.post();
        }
    }
    bool closeUp = tagged;
    if (!tagged) {
        Cursor info(AliasTable(FotoInfoTableName), QStringLiteral("PositionIndex"));
        closeUp = info.findKey({A, P + 1});
    }
    if (closeUp)
        closeUpPositions(window.WorkDir, A, P, tagged);

    Cursor sets;
    if (!tryOpen(sets, AliasTable(ImgSetsTableName), AlbumImageIndexName)) {
        ErrorBox(texts.setsCreate);
        return false;
    }
    try {
        rekeyRows(sets, ImageNumberField, A, N, D, n.number);
    } catch (const DbError& e) {
        // The move is one unit of work: a failure here undoes all of it, and the image keeps
        // its album and its sets. The store's report says what failed (a full disk, a table).
        ErrorBox(e.text());
        return false;
    }
    sets.close();
    if (!image.ImageReference)
        dropEmptyPictureTable(source);
    return true;
}

// The tables that moving an image writes, attached to its unit before it writes anything; the
// picture tables when the image has picture rows, and then also the media register, which the
// destination's media check reads.
void attachMoveTables(TOperationWindow& window, const TAlbumRecord& source,
                      const TAlbumRecord& destination, bool pictureRows) {
    QStringList tables = imageTables(window.WorkDir);
    if (pictureRows) {
        tables << source.PictureTablePath() << AliasTable(VolLabelTableName);
        if (!destination.LocationBlank() && destination.TableCreated)
            tables << destination.PictureTablePath();
    }
    qv::db::UnitOfWork::attach(tables);
}

// Reads the destination chosen for a move; code 5 and 11 ask for it, 6 and 12 take the pool.
bool chooseDestination(TOperationWindow& window, const TAlbumRecord& album, bool toPool,
                       bool tagged, TAlbumRecord& destination) {
    QString id = ImagePoolAlbumId;
    if (!toPool && !window.SelectAlbum(id))
        return false;
    destination = ReadAlbum(AliasTable(LkAlbumTableName), id);
    if (!destination.Found)
        return false;
    if (destination.Album == album.Album) {
        if (tagged)
            InformationBox(toPool ? QStringLiteral("The images are already located in the IMAGE "
                                                   "POOL.")
                                  : QStringLiteral("Please select an Album other than IMAGE "
                                                   "POOL."));
        else
            InformationBox(toPool ? QStringLiteral("The image is already located in the IMAGE "
                                                   "POOL.")
                                  : QStringLiteral("The image is already located in this album."));
        return false;
    }
    return true;
}

void moveOneImage(TOperationWindow& window, const TAlbumRecord& album, const TImageRecord& image,
                  bool toPool) {
    qv::ui::setNormalCursor();
    TAlbumRecord destination;
    if (!chooseDestination(window, album, toPool, false, destination))
        return;
    qv::ui::setHourglassCursor();
    qv::ui::letWindowsPaint();
    // Everything that belongs to the image moves in one unit of work.
    bool moved = false;
    {
        qv::db::UnitOfWork unit;
        attachMoveTables(window, album, destination, image.HasPictureRows());
        moved = moveImage(window, album, image, destination, false);
        if (moved)
            unit.commit();
    }
    window.RefreshTables();
    if (moved)
        window.MakeImageCurrent(image.Position);
}

void moveTaggedImages(TOperationWindow& window, const TAlbumRecord& album, bool toPool) {
    qv::ui::setNormalCursor();
    const QString taggedTable = TaggedTablePath(window.WorkDir);
    Cursor tags;
    if (!tryOpen(tags, taggedTable, AlbPosIdxName)) {
        ErrorBox(QStringLiteral("Cannot initialise the table ") + QStringLiteral("TAGGED.DB") +
                 QStringLiteral("."));
        return;
    }
    const QString A = album.AlbumID;
    if (!tags.findKey({A})) {
        InformationBox(QStringLiteral("No tagged images in this Album."));
        return;
    }
    Cursor albums;
    if (!tryOpen(albums, AliasTable(LkAlbumTableName))) {
        ErrorBox(QStringLiteral("Cannot initialise the table ") + LkAlbumTableName +
                 QStringLiteral("."));
        return;
    }
    albums.close();
    TAlbumRecord destination;
    if (!chooseDestination(window, album, toPool, true, destination))
        return;
    tags.close();
    qv::ui::setHourglassCursor();
    HiddenThumbnails hidden(window);
    qv::ui::letWindowsPaint();
    // Each image moves in a unit of work of its own, lowest position first: a failure at one
    // of them leaves that image where it was, whole, and the images moved before it in the
    // destination. The tables stay attached from one image's unit to the next, and each unit
    // attaches them before it looks for its image, so that the image is read through them.
    qv::db::UnitRun run;
    for (bool moved = true; moved;) {
        qv::db::UnitOfWork unit;
        attachMoveTables(window, album, destination, true);
        TImageRecord image;
        {
            // Each pass moves the lowest tagged position of the album away, so the loop
            // advances.
            Cursor lowest(taggedTable, AlbPosIdxName);
            if (!lowest.findKey({A}))
                break;
            const int position = lowest.value(PositionField).toInt();
            // The image is found by its key: a tag row's position may be stale.
            image = ReadImage(AliasTable(FotoInfoTableName), A,
                              lowest.value(PictureNumberField).toInt());
            if (!image.Found) {
                InformationBox(QStringLiteral("Cannot find Image ") + QString::number(position) +
                               QStringLiteral(" in table ") + A);
                break;
            }
        }
        moved = moveImage(window, album, image, destination, true);
        if (moved)
            unit.commit();
    }
    window.RefreshTables();
    window.MakeImageCurrent(1);
}

} // namespace

// --- the window's defaults -------------------------------------------------------------------

TOperationWindow::~TOperationWindow() = default;

bool TOperationWindow::SelectAlbum(QString& albumId) {
    return ShowAlbumLookup(albumId);
}

bool TOperationWindow::SelectDirectory(QString& dir) {
    return ChooseDirectory(dir);
}

void TOperationWindow::EnsureDriveLabels(QChar driveLetter, QString& volumeLabel) {
    if (MainForm) {
        MainForm->EnsureDriveLabels(driveLetter, volumeLabel);
        return;
    }
    volumeLabel =
        qv::win::upperCased(ReadVolumeLabel(QString(driveLetter) + QStringLiteral(":\\")));
}

qint64 TOperationWindow::DiskFree(QChar driveLetter) {
    return qv::win::diskFree(driveLetter);
}

QString TaggedTablePath(const QString& workDir) {
    return workDir + QStringLiteral("TAGGED.DB");
}

// --- the routine -----------------------------------------------------------------------------

namespace {

void runOperation(TOperationWindow& window, int code, bool confirm) {
    const TAlbumRecord album = ReadAlbum(window.AlbumTable, window.AlbumID);
    if (!album.Found)
        return;
    TImageRecord image;
    if (window.PictureNumber)
        image = ReadImage(window.ImageTable, window.AlbumID, *window.PictureNumber);

    const bool albumOperation = window.Variant == TOperationVariant::Browser
                                    ? isAlbumOperation(code)
                                    : code == SubSetExportAlbum;
    bool needsTable = albumOperation || !image.ImageReference;
    if (window.Variant == TOperationVariant::Browser && movesPictureRows(code) && image.Found)
        needsTable = needsTable || image.HasPictureRows();
    if (!OperationCommonStart(album, needsTable))
        return;

    if (window.Variant == TOperationVariant::SubSet) {
        switch (code) {
        case SubSetViewImage:
            if (image.Found)
                viewOrEdit(window, album, image, false);
            return;
        case SubSetCopyToFile:
            if (image.Found)
                CopyImageToFile(window, album, image);
            return;
        case SubSetCopyToClipboard:
            if (image.Found)
                CopyImageToClipboard(window, album, image);
            return;
        case SubSetExportAlbum:
            ExportAlbumImages(window, album);
            return;
        default:
            return;
        }
    }

    switch (code) {
    case OpDeleteAlbum:
        deleteAlbum(window, album);
        return;
    case OpEmptyAlbum:
        emptyAlbum(window, album);
        return;
    case OpMoveAlbum:
        moveAlbum(window, album);
        return;
    case OpExportAlbum:
        ExportAlbumImages(window, album);
        return;
    case OpMoveTaggedToAlbum:
    case OpMoveTaggedToImagePool:
        moveTaggedImages(window, album, code == OpMoveTaggedToImagePool);
        return;
    default:
        break;
    }
    if (!image.Found)
        return;
    switch (code) {
    case OpViewImage:
    case OpEditImage:
        viewOrEdit(window, album, image, code == OpEditImage);
        return;
    case OpCopyToFile:
        CopyImageToFile(window, album, image);
        return;
    case OpCopyToClipboard:
        CopyImageToClipboard(window, album, image);
        return;
    case OpDeleteImage:
        deleteImage(window, album, image, confirm);
        return;
    case OpMoveToAlbum:
    case OpMoveToImagePool:
        moveOneImage(window, album, image, code == OpMoveToImagePool);
        return;
    default:
        return;
    }
}

void guarded(TOperationWindow& window, const std::function<void()>& body) {
    try {
        body();
    } catch (const DbError& e) {
        window.RefreshTables();
        EngineErrorBox(e.text());
    }
}

} // namespace

void ImageOperation(TOperationWindow& window, int code, bool confirm) {
    window.Variant = TOperationVariant::Browser;
    guarded(window, [&] { runOperation(window, code, confirm); });
}

void SubSetOperation(TOperationWindow& window, int code) {
    window.Variant = TOperationVariant::SubSet;
    guarded(window, [&] { runOperation(window, code, false); });
}

void DeleteTaggedImages(TOperationWindow& window) {
    if (qv::ui::ask(QStringLiteral("Delete tagged images from the album?"), qv::ui::OkCancel,
                    true) != MsgResult::Ok)
        return;
    qv::ui::setHourglassCursor();
    qv::ui::letWindowsPaint();
    guarded(window, [&] {
        const QString tagged = TaggedTablePath(window.WorkDir);
        if (!qv::db::tableExists(tagged))
            return;
        const QList<TImageRecord> images =
            ReadAlbumImages(AliasTable(FotoInfoTableName), window.AlbumID);
        // Each image goes in a unit of work of its own: an image that could not be deleted
        // (after its message) ends the command, whole, with the images deleted before it gone.
        for (const TImageRecord& listed : images) {
            bool isTagged = false;
            {
                Cursor tags(tagged);
                isTagged = tags.findKey({listed.AlbumID, listed.PictureNumber});
            }
            if (!isTagged)
                continue;
            window.PictureNumber = listed.PictureNumber;
            runOperation(window, OpDeleteImage, false);
            if (ReadImage(AliasTable(FotoInfoTableName), listed.AlbumID, listed.PictureNumber)
                    .Found)
                return;
        }
    });
    qv::ui::setNormalCursor();
    window.RefreshTables();
    window.MakeImageCurrent(1);
}

void RemoveUnavailableAlbum(TOperationWindow& window) {
    if (qv::ui::ask(
            QStringLiteral("ONLY use this option if:\r\n       1) The Album Table has been deleted "
                           "outside Quorvella.\r\n               OR\r\n       2) The media is no "
                           "longer available (eg lost or damaged).\r\n\r\nOtherwise use the "
                           "\"Delete Existing\" menu choice. \r\n\r\nDo you wish to delete the "
                           "album?"),
            qv::ui::YesNo, true) != MsgResult::Yes)
        return;
    guarded(window, [&] {
        const TAlbumRecord album = ReadAlbum(AliasTable(LkAlbumTableName), window.AlbumID);
        if (!album.Found)
            return;
        const QString path = album.PictureTablePath();
        const QString native = qv::win::toNativePath(path);
        if (!album.LocationBlank() && !native.isEmpty() && QFileInfo::exists(native)) {
            WarningBox(QStringLiteral("The Album Table is still available. Please use the "
                                      "\"Delete Existing\" menu choice."));
            return;
        }
        if (qv::ui::ask(QStringLiteral("Do you wish to cancel the removal of this Album.")) ==
            MsgResult::Yes)
            return;
        qv::db::UnitOfWork unit;
        qv::db::UnitOfWork::attach(imageTables(window.WorkDir) +
                                   QStringList{AliasTable(CAlbumTableName)});
        if (!removeAlbumAndItsRows(window.WorkDir, album.AlbumID))
            return;
        unit.commit();
        window.RefreshTables();
    });
}
