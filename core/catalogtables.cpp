/*
 * Describes the fields and keys of each shipped catalogue table, the per-album picture table and
 * the image-type lookup, and handles two small formats kept beside them: the header in front of a
 * stored thumbnail bitmap and the key file holding the CONFIG.DB password. The layout lists are
 * built on first use into function-local statics, so references and pointers into them stay valid.
 * RelaxCatalogIndexes brings an existing table's secondary indexes in line with these layouts
 * through the table store.
 */
#include "core/catalogtables.h"

#include "platform/db/tables.h"
#include "platform/win/drivemap.h"
#include "platform/win/uppercase.h"

#include <QFile>

#include <QtEndian>

using qv::db::FieldDef;
using qv::db::FieldType;
using qv::db::IndexDef;
using qv::db::TableDef;

namespace {

// One builder per field type; only text, memo, graphic and binary fields carry a size, the others
// pass 0.
FieldDef A(const char* name, int size) {
    return {QString::fromUtf8(name), FieldType::Alpha, size};
}
FieldDef I(const char* name) {
    return {QString::fromUtf8(name), FieldType::Long, 0};
}
FieldDef D(const char* name) {
    return {QString::fromUtf8(name), FieldType::Date, 0};
}
FieldDef L(const char* name) {
    return {QString::fromUtf8(name), FieldType::Logical, 0};
}
FieldDef M(const char* name, int size) {
    return {QString::fromUtf8(name), FieldType::Memo, size};
}
FieldDef G(const char* name, int size) {
    return {QString::fromUtf8(name), FieldType::Graphic, size};
}
FieldDef B(const char* name, int size) {
    return {QString::fromUtf8(name), FieldType::Binary, size};
}

IndexDef primary(const char* fields) {
    return qv::db::primaryKey(QString::fromUtf8(fields));
}

IndexDef secondary(const char* name, const char* fields, bool unique) {
    return qv::db::secondaryIndex(QString::fromUtf8(name), QString::fromUtf8(fields), unique);
}

// Indexes default to none, which is how the one-row config and image-information criteria layouts
// come out without a key.
CatalogTableLayout layout(const QString& fileName, QList<FieldDef> fields,
                          QList<IndexDef> indexes = {}) {
    CatalogTableLayout table;
    table.fileName = fileName;
    table.definition.fields = std::move(fields);
    table.definition.indexes = std::move(indexes);
    return table;
}

// Album ID is the key, and the unique AlbumIndex also keeps album names from repeating.
CatalogTableLayout lkAlbum() {
    return layout(LkAlbumTableName,
                  {A("Album ID", 8), A("Album", 30), A("Location", 255), A("Table Name", 8),
                   L("Table Created"), A("Volume Label", 11), M("Comments", 10)},
                  {primary("Album ID"), secondary("AlbumIndex", "Album", true)});
}

// Keyed on album and picture number; the non-unique PositionIndex orders an album's pictures by
// position, with the picture number settling equal positions.
CatalogTableLayout fotoInfo() {
    return layout(FotoInfoTableName,
                  {A("Album ID", 8),
                   I("Picture Number"),
                   I("Position"),
                   D("Date Taken"),
                   L("Approximate Date Taken"),
                   D("Date Entered"),
                   A("Caption", 60),
                   G("Thumbnail", 1),
                   M("Comments", 20),
                   L("Substitute Image"),
                   L("No Image"),
                   A("Actual File Name", 200),
                   L("Image Reference"),
                   A("Reference Volume Label", 11),
                   A("Image Type", 4),
                   I("Image Width"),
                   I("Image Height"),
                   I("Image Bits per pixel"),
                   I("Image Planes"),
                   I("Image Colours"),
                   I("Image Pages"),
                   A("Image Compression", 20),
                   I("Image Size"),
                   L("Copyright Restricted"),
                   A("Copyright Information", 50)},
                  {primary("Album ID;Picture Number"),
                   secondary("PositionIndex", "Album ID;Position;Picture Number", false)});
}

CatalogTableLayout volLabel() {
    return layout(VolLabelTableName,
                  {A("Volume Label", 11), A("Media Description", 30), A("Drive", 1)},
                  // Media labels are checked for uniqueness where they are typed; the index is not
                  // unique, since any number of disks may have no media label.
                  {primary("Volume Label"), secondary("MediaIndex", "Media Description", false)});
}

// One row of system data; the password is set when the table is created.
CatalogTableLayout config() {
    return layout(ConfigTableName, {A("Last Album", 8)});
}

CatalogTableLayout category() {
    // The key covers all three fields, so a picture carries each category at most once but any
    // number of different ones.
    return layout(CategoryTableName, {A("Album ID", 8), I("Picture Number"), A("Category", 30)},
                  {primary("Album ID;Picture Number;Category")});
}

CatalogTableLayout lkCats() {
    return layout(LkCatsTableName, {A("Category", 30)}, {primary("Category")});
}

CatalogTableLayout lkCopy() {
    return layout(LkCopyTableName, {A("Copyright Information", 50)},
                  {primary("Copyright Information")});
}

CatalogTableLayout imgSetNm() {
    return layout(
        ImgSetNmTableName, {A("Image Set Name", 60), I("Image Set Number")},
        {primary("Image Set Name"), secondary("SetNumberIndex", "Image Set Number", false)});
}

// AlbumImageIndex reaches the sets holding a given image without knowing the set number.
CatalogTableLayout imgSets() {
    return layout(ImgSetsTableName, {I("Image Set Number"), A("Album ID", 8), I("Image Number")},
                  {primary("Image Set Number;Album ID;Image Number"),
                   secondary("AlbumImageIndex", "Album ID;Image Number", false)});
}

CatalogTableLayout catalog() {
    return layout(CatalogTableName, {A("Catalogue Name", 60), I("Catalogue Number")},
                  {primary("Catalogue Name"), secondary("NumberIndex", "Catalogue Number", false)});
}

// Criteria templates.

CatalogTableLayout qAlbum() {
    return layout(QAlbumTableName, {A("Album", 30), A("Positions", 255), A("Album ID", 8)},
                  {primary("Album")});
}

CatalogTableLayout qPositn() {
    return layout(QPositnTableName, {A("Album ID", 8), I("Position")},
                  {primary("Album ID;Position")});
}

// One row of bounds and flags, without a key.
CatalogTableLayout qFotoInf() {
    return layout(QFotoInfTableName,
                  {D("Date Taken Min"), D("Date Taken Max"), D("Date Entered Min"),
                   D("Date Entered Max"), A("Caption", 60), A("Image Reference", 1),
                   I("Image Width Min"), I("Image Width Max"), I("Image Height Min"),
                   I("Image Height Max"), I("Image Bits per pixel Min"),
                   I("Image Bits per pixel Max"), I("Image Planes Min"), I("Image Planes Max"),
                   I("Image Colours Min"), I("Image Colours Max"), I("Image Size Min"),
                   I("Image Size Max"), A("Copyright Restricted", 1)});
}

CatalogTableLayout qCategor() {
    return layout(QCategorTableName, {A("Category", 30)}, {primary("Category")});
}

CatalogTableLayout qImgType() {
    return layout(QImgTypeTableName, {A("Image Type", 4)}, {primary("Image Type")});
}

CatalogTableLayout qCopy() {
    return layout(QCopyTableName, {A("Copyright Information", 50)},
                  {primary("Copyright Information")});
}

// A saved-criteria table: "Catalogue Number" in front of the criteria table's fields. Its key
// leads with the number and goes on with the criteria table's own key, so a saved set holds
// exactly the rows its criteria table can hold; the one-row image-information table is keyed
// on the number alone.
CatalogTableLayout savedCriteria(const QString& fileName, const CatalogTableLayout& criteria) {
    QList<FieldDef> fields{I("Catalogue Number")};
    fields.append(criteria.definition.fields);
    // For the album criteria this gives the fields Catalogue Number, Album, Positions and Album ID
    // keyed on "Catalogue Number;Album"; the image-information criteria have no primary index, so
    // their key is "Catalogue Number" alone.
    QStringList key{QStringLiteral("Catalogue Number")};
    if (const IndexDef* criteriaKey = criteria.definition.primaryIndex())
        key.append(criteriaKey->fields);
    return layout(fileName, fields, {qv::db::primaryKey(key.join(QLatin1Char(';')))});
}

QList<CatalogTableLayout> buildCriteriaTemplates() {
    // The order in which the criteria window copies them.
    return {qAlbum(), qPositn(), qCategor(), qFotoInf(), qImgType(), qCopy()};
}

// Twenty-one layouts: ten working tables, five saved-criteria tables and the six criteria
// templates, the templates last so that FindCatalogTable finds them too.
QList<CatalogTableLayout> buildShippedTables() {
    QList<CatalogTableLayout> tables{lkAlbum(), fotoInfo(), volLabel(), config(),  category(),
                                     lkCats(),  lkCopy(),   imgSetNm(), imgSets(), catalog()};
    tables.append(savedCriteria(CAlbumTableName, qAlbum()));
    tables.append(savedCriteria(CCategorTableName, qCategor()));
    tables.append(savedCriteria(CFotoInfTableName, qFotoInf()));
    tables.append(savedCriteria(CImgTypeTableName, qImgType()));
    tables.append(savedCriteria(CCopyTableName, qCopy()));
    tables.append(buildCriteriaTemplates());
    return tables;
}

} // namespace

const QList<CatalogTableLayout>& ShippedTableLayouts() {
    // Built once on first call and kept until exit, so the pointers FindCatalogTable returns stay
    // valid.
    static const QList<CatalogTableLayout> tables = buildShippedTables();
    return tables;
}

const QList<CatalogTableLayout>& CriteriaTemplateLayouts() {
    // A list of its own, so its entries are separate objects from the equal templates inside
    // ShippedTableLayouts.
    static const QList<CatalogTableLayout> tables = buildCriteriaTemplates();
    return tables;
}

const CatalogTableLayout* FindCatalogTable(const QString& fileName) {
    // Only the requested name is upper-cased; stored names are compared exactly, and a name with
    // no layout gives nullptr.
    const QString wanted = qv::win::upperCased(fileName);
    for (const CatalogTableLayout& t : ShippedTableLayouts()) {
        if (t.fileName == wanted)
            return &t;
    }
    return nullptr;
}

// Not in the shipped list, so FindCatalogTable never finds it. The file is the table name plus
// ".DB" ("A1" becomes "A1.DB"), and the key lets one picture number hold one row per picture type.
CatalogTableLayout AlbumPictureTableLayout(const QString& tableName) {
    return layout(tableName + QStringLiteral(".DB"),
                  {I("Picture Number"), A("Picture Type", 6), B("Picture", 1)},
                  {primary("Picture Number;Picture Type")});
}

const CatalogTableLayout& LkImgTypTableLayout() {
    // Also outside the shipped list; built once and kept for the program's lifetime.
    static const CatalogTableLayout table =
        layout(LkImgTypTableName, {A("Image Type", 4)}, {primary("Image Type")});
    return table;
}

// Only non-unique secondary indexes are touched; primary and unique ones stay as the table has
// them. A wanted index already there non-unique is kept, one there as unique is deleted and added
// again non-unique (delete first, since the new one takes the same name), and a missing one is
// added. The definition is read once before any change, which holds because each index name is
// handled once.
void RelaxCatalogIndexes(const QString& table, const CatalogTableLayout& layout) {
    const TableDef existing = qv::db::tableDefinition(table);
    for (const IndexDef& wanted : layout.definition.indexes) {
        if (wanted.primary || wanted.unique)
            continue;
        const IndexDef* found = existing.index(wanted.name);
        if (found && !found->unique)
            continue;
        // A missing index is one whose re-creation an earlier run did not finish.
        if (found)
            qv::db::deleteIndex(table, wanted.name);
        qv::db::addIndex(table, wanted);
    }
}

// ---------------------------------------------------------------------------------------------

ThumbnailBlobHeader ThumbnailBlobHeader::ForBitmap(const QByteArray& bitmap) {
    // Only DataSize comes from the bitmap; the other fields keep their declared defaults.
    ThumbnailBlobHeader header;
    header.DataSize = static_cast<std::uint32_t>(bitmap.size());
    return header;
}

QByteArray ThumbnailBlobHeader::toBytes() const {
    // Starts from Size zero bytes and writes three little-endian fields at offsets 0, 2 and 4; any
    // further bytes stay zero.
    QByteArray bytes(Size, '\0');
    qToLittleEndian<quint16>(ItemCount, bytes.data());
    qToLittleEndian<quint16>(BlobKind, bytes.data() + 2);
    qToLittleEndian<quint32>(DataSize, bytes.data() + 4);
    return bytes;
}

std::optional<ThumbnailBlobHeader> ThumbnailBlobHeader::read(const QByteArray& blob) {
    // Only the length is checked here; whether the fields fit a thumbnail blob is judged by
    // describes.
    if (blob.size() < Size)
        return std::nullopt;
    ThumbnailBlobHeader header;
    header.ItemCount = qFromLittleEndian<quint16>(blob.constData());
    header.BlobKind = qFromLittleEndian<quint16>(blob.constData() + 2);
    header.DataSize = qFromLittleEndian<quint32>(blob.constData() + 4);
    return header;
}

bool ThumbnailBlobHeader::describes(const QByteArray& blob) const {
    // Both constant fields must match and DataSize must equal what follows the header: a 1000-byte
    // bitmap wrapped by WrapThumbnailBitmap gives a blob of Size plus 1000 bytes with DataSize
    // 1000.
    return ItemCount == ItemCountValue && BlobKind == BlobKindValue && blob.size() >= Size &&
           DataSize == static_cast<std::uint64_t>(blob.size() - Size);
}

QByteArray WrapThumbnailBitmap(const QByteArray& bitmap) {
    return ThumbnailBlobHeader::ForBitmap(bitmap).toBytes() + bitmap;
}

QByteArray ThumbnailBitmapBytes(const QByteArray& blob) {
    // A blob no longer than the header gives an empty array; the header itself is not checked
    // here.
    if (blob.size() <= ThumbnailBlobHeader::Size)
        return {};
    return blob.mid(ThumbnailBlobHeader::Size);
}

// ---------------------------------------------------------------------------------------------

QString DefaultConfigTablePassword() {
    // Used when the program directory has no key file, and by the installer when no other password
    // is given.
    return QStringLiteral("Qv.Cfg-4711");
}

namespace {

// The first line of every key file; bytes that do not start with it are rejected.
const QByteArray ConfigKeyHeader = QByteArrayLiteral("QVKEY1\n");

// Keeps the value out of plain sight in the file; it is no protection, nor meant to be.
QByteArray obscured(QByteArray bytes) {
    static const QByteArray mask = QByteArrayLiteral("Quorvella installation");
    // Each byte is XORed with the repeating mask and with the low 8 bits of i * 31; XOR undoes
    // itself, so the same function turns masked bytes back.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ mask[i % mask.size()] ^ char(i * 31));
    return bytes;
}

} // namespace

QByteArray ConfigKeyFileBytes(const QString& password) {
    // Header line, then the masked UTF-8 in Base64, then a newline, which ConfigKeyFilePassword
    // strips with trimmed.
    return ConfigKeyHeader + obscured(password.toUtf8()).toBase64() + '\n';
}

QString ConfigKeyFilePassword(const QByteArray& bytes) {
    // A missing header, bad Base64 or an empty stored value all give an empty string.
    if (!bytes.startsWith(ConfigKeyHeader))
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(bytes.mid(ConfigKeyHeader.size()).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? QString::fromUtf8(obscured(*decoded)) : QString();
}

QString ConfigTablePassword(const QString& programDir) {
    // The key file name is appended directly, so programDir must end with its separator, as in
    // "C:\QUORVELLA\". An empty result means no native path, an unopenable file or an unreadable
    // key; only a key file that does not exist gives the default password.
    const QString native = qv::win::toNativePath(programDir + ConfigKeyFileName);
    if (native.isEmpty())
        return {};
    QFile file(native);
    if (!file.exists())
        return DefaultConfigTablePassword();
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ConfigKeyFilePassword(file.read(4096));
}
