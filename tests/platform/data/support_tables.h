#pragma once
// Small catalogue-like tables in a temporary directory: albums, their images, the images'
// categories and a category list.

#include "platform/data/dataset.h"

#include <QTemporaryDir>
#include <QVariantList>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace qv::data::test {

// ALBUMS.DB    "Album ID" A8 (key), "Album" A30; index AlbumIndex on "Album"
// IMAGES.DB    "Album ID" A8, "Picture Number" I (key together), "Position" I, "Caption" A60,
//              "Thumbnail" G1, "Copyright Restricted" L, "Image Size" I, "Date Taken" D;
//              index PositionIndex on "Album ID;Position;Picture Number"
// CATS.DB      "Album ID" A8, "Picture Number" I, "Category" A30 (key: all three)
// LKCATS.DB    "Category" A30 (key)
struct CatalogueFixture {
    QTemporaryDir dir;
    CatalogueFixture();
    QString path(const QString& table) const { return dir.filePath(table); }

    void addAlbum(const QString& id, const QString& name) const;
    void addImage(const QString& album, int picture, int position, const QString& caption) const;
    // Images first to last of the album in one transaction: picture 100 + n at position n,
    // caption "beach n".
    void addImages(const QString& album, int first, int last) const;
    void addCategory(const QString& album, int picture, const QString& category) const;
    void addListCategory(const QString& category) const;
    // Records of a table in primary order, the given fields of each.
    QList<QVariantList> rows(const QString& table, const QStringList& fields) const;

    // Datasets opened the way the browser opens them: albums by name, images of the current
    // album by position, categories of the current image.
    void openChain(Dataset& albums, Dataset& images, Dataset& cats) const;
};

// A thumbnail blob: the 8-byte header and a bitmap file of the given size.
QByteArray thumbnailBlob(int width, int height);

} // namespace qv::data::test
