// The records the operation routine reads, the common start of every operation and the message
// forms it uses; shared by the image and album operations and the copying and exporting.
#pragma once

#include "main/imageops.h"

#include <QList>
#include <QString>

// The shared tables the operations change (the browser's tables are these).
QString AliasTable(const QString& fileName);

// An album row as the operations read it.
struct TAlbumRecord {
    bool Found = false;
    QString AlbumID;
    QString Album;
    QString Location; // empty when blank
    QString TableName;
    bool TableCreated = false;
    QString VolumeLabel;

    bool LocationBlank() const { return Location.isEmpty(); }
    // "Location" + "Table Name" + ".DB".
    QString PictureTablePath() const { return Location + TableName + QStringLiteral(".DB"); }
    bool IsImagePool() const;
};

// An image record as the operations read it (the light fields only).
struct TImageRecord {
    bool Found = false;
    QString AlbumID;
    int PictureNumber = 0;
    int Position = 0;
    bool ImageReference = false;
    bool NoImage = false;
    bool SubstituteImage = false;
    QString ActualFileName;
    QString ReferenceVolumeLabel;
    QString ImageType;
    qint64 ImageSize = 0;

    // The image has rows in its album's picture table: its bytes ("IMAGE") when embedded, or a
    // substitute bitmap ("SUBST") when it is a reference.
    bool HasPictureRows() const { return !ImageReference || SubstituteImage; }
};

// The album with that id in an album table (LKALBUM.DB or a sub-set's album table).
TAlbumRecord ReadAlbum(const QString& albumTable, const QString& albumId);
// The image with that key in an image table (FOTOINFO.DB or a sub-set's image table).
TImageRecord ReadImage(const QString& imageTable, const QString& albumId, int pictureNumber);
// The album's images in position order.
QList<TImageRecord> ReadAlbumImages(const QString& imageTable, const QString& albumId);

// The common start of every operation: for an album operation, or an image that needs the
// album's picture table, the album's location must be recorded and (outside the image pool,
// once the table exists) its medium must be in the drive. False when the operation ends here.
bool OperationCommonStart(const TAlbumRecord& album, bool needsAlbumTable);

// Message forms: error and information boxes with OK, after the default sound.
void ErrorBox(const QString& text);
void InformationBox(const QString& text);
void WarningBox(const QString& text);
// The application's general error box for an engine error that no step reports itself.
void EngineErrorBox(const QString& text);
