/*
 * Builds a browser test catalogue on top of ProgramWorld. The constructor creates the category,
 * category list and copy tables; the add helpers append rows through table() and append(); the
 * read-back helpers scan whole tables and filter rows in code. openBrowser starts the main form,
 * shows it, opens the browser on an album and position, and pumps events so the browser can finish
 * its set-up.
 */
#include "support_browser.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/showform.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QTest>

namespace qv::test {

// These three tables come from the shipped catalogue definitions, so the category helpers and the
// copy list can open them.
BrowserWorld::BrowserWorld() {
    for (const QString& name : {CategoryTableName, LkCatsTableName, LkCopyTableName})
        qv::db::createTable(table(name), FindCatalogTable(name)->definition);
}

void BrowserWorld::addAlbum(const QString& id, const QString& name, bool tableCreated,
                            const QString& volume, const QString& location) {
    append(table(LkAlbumTableName), {{"Album ID", id},
                                     {"Album", name},
                                     {"Location", location},
                                     {"Table Name", id},
                                     {"Table Created", tableCreated},
                                     {"Volume Label", volume}});
}

// Draws a plain BMP of one colour and passes it through WrapThumbnailBitmap, so the blob has the
// same form as the thumbnails the store keeps.
QByteArray BrowserWorld::thumbnail(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return WrapThumbnailBitmap(bmp);
}

void BrowserWorld::addImage(const QString& albumId, int pictureNumber, int position,
                            const QVariantMap& extra) {
    // The defaults come first, and any key in extra replaces its default. Each image gets its own
    // hue, picture number × 40 mod 360, so the hues repeat every nine images: picture 10 gives 400
    // mod 360 = 40, the same hue as picture 1.
    QVariantMap fields{
        {"Album ID", albumId},
        {"Picture Number", pictureNumber},
        {"Position", position},
        {"Caption", QStringLiteral("Image %1").arg(pictureNumber)},
        {"Thumbnail", thumbnail(96, 64, QColor::fromHsv(pictureNumber * 40 % 360, 160, 220))},
        {"Image Reference", false},
        {"Substitute Image", false},
        {"Image Type", "BMP"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        fields.insert(it.key(), it.value());
    append(table(FotoInfoTableName), fields);
}

void BrowserWorld::addCategory(const QString& albumId, int pictureNumber, const QString& category) {
    append(table(CategoryTableName),
           {{"Album ID", albumId}, {"Picture Number", pictureNumber}, {"Category", category}});
}

void BrowserWorld::addListCategory(const QString& category) {
    append(table(LkCatsTableName), {{"Category", category}});
}

// The tagged table always lives under C:\QVTEMP\, whatever the program directory.
QString BrowserWorld::taggedTable() const {
    return QStringLiteral("C:\\QVTEMP\\") + TaggedTableName;
}

void BrowserWorld::addTag(const QString& albumId, int pictureNumber, int position) {
    // The native work directory must exist before MakeTaggedTable can create the table there. The
    // table is created only on the first tag.
    QDir().mkpath(workNative);
    if (!qv::db::tableExists(taggedTable()))
        MakeTaggedTable(QStringLiteral("C:\\QVTEMP\\"));
    append(taggedTable(),
           {{"Album ID", albumId}, {"Picture Number", pictureNumber}, {"Position", position}});
}

namespace {

// Scans the whole table and keeps only rows of the given album. A missing table gives an empty
// map, and if a picture number appears twice, the later row replaces the earlier one.
QMap<int, int> numberToPosition(const QString& table, const QString& albumId) {
    QMap<int, int> result;
    if (!qv::db::tableExists(table))
        return result;
    qv::db::Cursor cursor(table);
    for (bool more = !cursor.isEmpty(); more; more = cursor.next())
        if (cursor.value(QStringLiteral("Album ID")).toString() == albumId)
            result.insert(cursor.value(QStringLiteral("Picture Number")).toInt(),
                          cursor.value(QStringLiteral("Position")).toInt());
    return result;
}

} // namespace

QMap<int, int> BrowserWorld::positions(const QString& albumId) const {
    return numberToPosition(table(FotoInfoTableName), albumId);
}

QMap<int, int> BrowserWorld::tagPositions(const QString& albumId) const {
    return numberToPosition(taggedTable(), albumId);
}

// Scans every category row and returns the picture's categories in table order.
QStringList BrowserWorld::categories(const QString& albumId, int pictureNumber) const {
    QStringList result;
    qv::db::Cursor cursor(table(CategoryTableName));
    for (bool more = !cursor.isEmpty(); more; more = cursor.next())
        if (cursor.value(QStringLiteral("Album ID")).toString() == albumId &&
            cursor.value(QStringLiteral("Picture Number")).toInt() == pictureNumber)
            result << cursor.value(QStringLiteral("Category")).toString();
    return result;
}

QStringList BrowserWorld::listCategories() const {
    QStringList result;
    qv::db::Cursor cursor(table(LkCatsTableName));
    for (bool more = !cursor.isEmpty(); more; more = cursor.next())
        result << cursor.value(QStringLiteral("Category")).toString();
    return result;
}

// Counts the records of every album, not of a single one.
int BrowserWorld::imageCount() const {
    qv::db::Cursor cursor(table(FotoInfoTableName));
    return int(cursor.recordCount());
}

// The window is shown and exposed before RememberContext and OpenBrowser run. The browser pointer
// is null when the working window is not a TShowForm, for example after a failed set-up.
StartedBrowser openBrowser(const BrowserWorld& world, const QString& albumId,
                           const QString& albumName, int position, bool editMode) {
    StartedBrowser started;
    started.main = world.start();
    started.main->resize(1100, 760);
    started.main->show();
    QTest::qWaitForWindowExposed(started.main.get());
    started.main->RememberContext(albumId, albumName, position, editMode);
    started.main->OpenBrowser(albumId, albumName, position);
    started.browser = qobject_cast<TShowForm*>(started.main->workingWindow());
    // Let the first show finish the set-up (or close a window whose set-up failed).
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return started;
}

} // namespace qv::test
