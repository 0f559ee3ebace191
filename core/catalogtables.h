#pragma once
// The catalogue's tables: the record layouts, primary keys and named indexes of every table
// shipped in the program directory, of the criteria templates, of the album picture table, and
// the header that every stored thumbnail carries in front of its bitmap.

#include "platform/db/fielddefs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// ---------------------------------------------------------------------------------------------
// A table of the catalogue: its file name and its definition for the table store (fields in the
// catalogue's notation, the primary key of its leading fields, named secondary indexes).

struct CatalogTableLayout {
    QString fileName; // "FOTOINFO.DB"
    qv::db::TableDef definition;
};

// Table file names.
inline const QString LkAlbumTableName = QStringLiteral("LKALBUM.DB");
// The folder beside the shipped tables that holds the units of work's commit records.
inline const QString UnitFolderName = QStringLiteral("QVUNITS");
inline const QString FotoInfoTableName = QStringLiteral("FOTOINFO.DB");
inline const QString VolLabelTableName = QStringLiteral("VOLLABEL.DB");
inline const QString ConfigTableName = QStringLiteral("CONFIG.DB");
inline const QString CategoryTableName = QStringLiteral("CATEGORY.DB");
inline const QString LkCatsTableName = QStringLiteral("LKCATS.DB");
inline const QString LkCopyTableName = QStringLiteral("LKCOPY.DB");
inline const QString ImgSetNmTableName = QStringLiteral("IMGSETNM.DB");
inline const QString ImgSetsTableName = QStringLiteral("IMGSETS.DB");
inline const QString CatalogTableName = QStringLiteral("CATALOG.DB");
inline const QString CAlbumTableName = QStringLiteral("CALBUM.DB");
inline const QString CCategorTableName = QStringLiteral("CCATEGOR.DB");
inline const QString CFotoInfTableName = QStringLiteral("CFOTOINF.DB");
inline const QString CImgTypeTableName = QStringLiteral("CIMGTYPE.DB");
inline const QString CCopyTableName = QStringLiteral("CCOPY.DB");
inline const QString QAlbumTableName = QStringLiteral("QALBUM.DB");
inline const QString QPositnTableName = QStringLiteral("QPOSITN.DB");
inline const QString QFotoInfTableName = QStringLiteral("QFOTOINF.DB");
inline const QString QCategorTableName = QStringLiteral("QCATEGOR.DB");
inline const QString QImgTypeTableName = QStringLiteral("QIMGTYPE.DB");
inline const QString QCopyTableName = QStringLiteral("QCOPY.DB");
inline const QString LkImgTypTableName = QStringLiteral("LKIMGTYP.DB");

// Well-known albums and picture types.
inline const QString ImagePoolAlbumId = QStringLiteral("AAAAAAAA");
inline const QString ImagePoolAlbumName = QStringLiteral("IMAGE POOL");
inline const QString SampleAlbumId = QStringLiteral("AAAAAABA");
inline const QString SampleAlbumName = QStringLiteral("DEMO ALBUM");
inline const QString PictureTypeImage = QStringLiteral("IMAGE");
inline const QString PictureTypeSubst = QStringLiteral("SUBST");

// The layout of one shipped table or criteria template by file name ("FOTOINFO.DB"), or
// nullptr for a name that is not one of them.
const CatalogTableLayout* FindCatalogTable(const QString& fileName);

// Every table the installation ships in the program directory, criteria templates included,
// in installation order.
const QList<CatalogTableLayout>& ShippedTableLayouts();

// The criteria templates alone (QALBUM.DB ... QCOPY.DB), in the order the criteria window
// copies them.
const QList<CatalogTableLayout>& CriteriaTemplateLayouts();

// An album picture table; fileName is "<Table Name>.DB", the caller gives the real one.
CatalogTableLayout AlbumPictureTableLayout(const QString& tableName = ImagePoolAlbumId);

// The image-type lookup list that the criteria window builds in the work directory.
const CatalogTableLayout& LkImgTypTableLayout();

// Brings the named indexes of an existing table in line with its layout where an older
// installation made an index unique that may now repeat (VOLLABEL.DB's MediaIndex): such an index
// is dropped and made again without uniqueness, and one that is missing is made. Other indexes
// are left alone. Throws the table store's DbError.
void RelaxCatalogIndexes(const QString& table, const CatalogTableLayout& layout);

// ---------------------------------------------------------------------------------------------
// Thumbnail blobs: 8 bytes, little-endian, in front of a Windows bitmap file.

struct ThumbnailBlobHeader {
    static constexpr int Size = 8;
    static constexpr std::uint16_t ItemCountValue = 1;
    static constexpr std::uint16_t BlobKindValue = 0x0100;

    std::uint16_t ItemCount = ItemCountValue;
    std::uint16_t BlobKind = BlobKindValue;
    std::uint32_t DataSize = 0;

    // The header for a bitmap of that many bytes.
    static ThumbnailBlobHeader ForBitmap(const QByteArray& bitmap);
    QByteArray toBytes() const;
    // The header at the start of a blob; nothing when the blob is shorter than a header.
    static std::optional<ThumbnailBlobHeader> read(const QByteArray& blob);
    // True when the header carries the fixed count and kind and the length of what follows.
    bool describes(const QByteArray& blob) const;
};

// The stored form of a thumbnail: the header, then the bitmap file's bytes.
QByteArray WrapThumbnailBitmap(const QByteArray& bitmap);

// The bitmap of a stored thumbnail: everything after the first 8 bytes (empty when the blob is
// not longer than a header).
QByteArray ThumbnailBitmapBytes(const QByteArray& blob);

// ---------------------------------------------------------------------------------------------
// The password that protects CONFIG.DB belongs to the installation, the same for every user of
// it: the installer keeps the value it chose in the key file beside the tables, where the
// program reads it at every start; an installation without a key file has the built-in default.
// The file holds the value obscured, never in clear, and it is never logged or shown. Like the
// table passwords themselves this is the program's access check, not encryption.

inline const QString ConfigKeyFileName = QStringLiteral("CONFIG.KEY");

// The default that an installation without a key file has.
QString DefaultConfigTablePassword();
// The bytes of a key file holding the password.
QByteArray ConfigKeyFileBytes(const QString& password);
// The password a key file holds; empty when the bytes are no key file.
QString ConfigKeyFilePassword(const QByteArray& bytes);
// The password of the installation in the program directory (a drive path with its trailing
// backslash): its key file's, or the default when it has none. Empty when the key file is
// there but cannot be read.
QString ConfigTablePassword(const QString& programDir);
