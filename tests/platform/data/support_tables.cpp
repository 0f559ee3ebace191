/*
 * Creates four empty tables in the fixture's temporary directory and gives the tests helpers to
 * fill them, read them back and open three Datasets over them as a master–detail chain. Single
 * rows go in through a db::Cursor, one posted record per call, while addImages writes many rows
 * with SQL through a connection inside one transaction. rows reads through a cursor, so it sees
 * whatever the helpers and the tests have stored. thumbnailBlob builds a value for the Thumbnail
 * field: an 8-byte header followed by a BMP file.
 */
#include "support_tables.h"

#include "platform/db/connection.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

namespace qv::data::test {

using db::field;

CatalogueFixture::CatalogueFixture() {
    db::TableDef albums;
    albums.fields = {field("Album ID", "A8"), field("Album", "A30")};
    // The Album key is only a secondary index here; openChain browses albums by it, so the chain
    // starts at the album whose name sorts first.
    albums.indexes = {db::primaryKey("Album ID"), db::secondaryIndex("AlbumIndex", "Album")};
    db::createTable(path("ALBUMS.DB"), albums);

    db::TableDef images;
    images.fields = {field("Album ID", "A8"),  field("Picture Number", "I"),
                     field("Position", "I"),   field("Caption", "A60"),
                     field("Thumbnail", "G1"), field("Copyright Restricted", "L"),
                     field("Image Size", "I"), field("Date Taken", "D")};
    // PositionIndex leads with "Album ID", so the images dataset can follow its album through it
    // while showing the images in position order.
    images.indexes = {db::primaryKey("Album ID;Picture Number"),
                      db::secondaryIndex("PositionIndex", "Album ID;Position;Picture Number")};
    db::createTable(path("IMAGES.DB"), images);

    db::TableDef cats;
    cats.fields = {field("Album ID", "A8"), field("Picture Number", "I"), field("Category", "A30")};
    cats.indexes = {db::primaryKey("Album ID;Picture Number;Category")};
    db::createTable(path("CATS.DB"), cats);

    db::TableDef list;
    list.fields = {field("Category", "A30")};
    list.indexes = {db::primaryKey("Category")};
    db::createTable(path("LKCATS.DB"), list);
}

namespace {
// Fields and values are paired by index, so values needs at least as many entries as fields; a
// field left out of the list stays unset in the posted record.
void appendRow(const QString& table, const QStringList& fields, const QVariantList& values) {
    db::Cursor c(table);
    c.append();
    for (int i = 0; i < fields.size(); ++i)
        c.setValue(fields[i], values[i]);
    c.post();
}
} // namespace

void CatalogueFixture::addAlbum(const QString& id, const QString& name) const {
    appendRow(path("ALBUMS.DB"), {"Album ID", "Album"}, {id, name});
}

void CatalogueFixture::addImage(const QString& album, int picture, int position,
                                const QString& caption) const {
    appendRow(path("IMAGES.DB"), {"Album ID", "Picture Number", "Position", "Caption"},
              {album, picture, position, caption});
}

void CatalogueFixture::addImages(const QString& album, int first, int last) const {
    db::Connection connection;
    // Bypasses the Cursor and writes to the attached table's record table; for example first 1 and
    // last 3 give pictures 101, 102 and 103 at positions 1 to 3, and first greater than last
    // inserts nothing.
    const QString records = connection.qualifiedRecordTable(connection.attach(path("IMAGES.DB")));
    db::inTransaction(connection, [&] {
        for (int n = first; n <= last; ++n)
            connection.execute("INSERT INTO " + records + " (" + db::quoteIdentifier("Album ID") +
                                   ", " + db::quoteIdentifier("Picture Number") + ", " +
                                   db::quoteIdentifier("Position") + ", " +
                                   db::quoteIdentifier("Caption") + ") VALUES (?, ?, ?, ?)",
                               {album, 100 + n, n, QString("beach %1").arg(n)});
    });
}

void CatalogueFixture::addCategory(const QString& album, int picture,
                                   const QString& category) const {
    appendRow(path("CATS.DB"), {"Album ID", "Picture Number", "Category"},
              {album, picture, category});
}

void CatalogueFixture::addListCategory(const QString& category) const {
    appendRow(path("LKCATS.DB"), {"Category"}, {category});
}

QList<QVariantList> CatalogueFixture::rows(const QString& table, const QStringList& fields) const {
    QList<QVariantList> out;
    db::Cursor c(path(table));
    // Ends on an empty table, at end of file, or when next fails, so an empty table gives an empty
    // list.
    for (c.first(); c.hasRecord() && !c.eof();) {
        QVariantList row;
        for (const QString& f : fields)
            row << c.value(f);
        out << row;
        if (!c.next())
            break;
    }
    return out;
}

void CatalogueFixture::openChain(Dataset& albums, Dataset& images, Dataset& cats) const {
    // Every table, index and master link is set before any open, and each master is opened before
    // its detail.
    albums.setTableName(path("ALBUMS.DB"));
    albums.setIndexName("AlbumIndex");
    images.setTableName(path("IMAGES.DB"));
    images.setIndexName("PositionIndex");
    images.setMasterLink(&albums, "Album ID");
    cats.setTableName(path("CATS.DB"));
    cats.setMasterLink(&images, "Album ID;Picture Number");
    albums.open();
    images.open();
    cats.open();
}

QByteArray thumbnailBlob(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bitmap;
    QBuffer buffer(&bitmap);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    // Bytes 0 and 3 are set to 1, the others stay zero until bytes 4 to 7 take the bitmap's length
    // in little-endian order.
    QByteArray header(8, '\0');
    header[0] = 1;
    header[3] = 1;
    qToLittleEndian<quint32>(quint32(bitmap.size()), header.data() + 4);
    return header + bitmap;
}

} // namespace qv::data::test
