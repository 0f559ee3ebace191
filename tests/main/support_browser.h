// A started program over a small catalogue for the browser's tests: the program directory on
// drive P with the shared tables the browser opens, albums and images added by the test.
#pragma once

#include "support_programdir.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>

class TMainForm;
class TShowForm;

namespace qv::test {

struct BrowserWorld : ProgramWorld {
    BrowserWorld();

    // An album row; tableCreated and volume as given.
    void addAlbum(const QString& id, const QString& name, bool tableCreated = true,
                  const QString& volume = QStringLiteral("PROGDISK"),
                  const QString& location = QStringLiteral("P:\\QUORV\\"));
    // An image record with a small drawn thumbnail; extra fields on top.
    void addImage(const QString& albumId, int pictureNumber, int position,
                  const QVariantMap& extra = {});
    void addCategory(const QString& albumId, int pictureNumber, const QString& category);
    void addListCategory(const QString& category);
    void addTag(const QString& albumId, int pictureNumber, int position);

    // Picture number to position of an album's images.
    QMap<int, int> positions(const QString& albumId) const;
    // Picture number to position of an album's tag rows.
    QMap<int, int> tagPositions(const QString& albumId) const;
    QStringList categories(const QString& albumId, int pictureNumber) const;
    QStringList listCategories() const;
    int imageCount() const;
    QString taggedTable() const;

    // A thumbnail blob of the given size and colour, as the store keeps them.
    static QByteArray thumbnail(int width, int height, QColor colour);
};

// Starts the program and opens the browser on it.
struct StartedBrowser {
    std::unique_ptr<TMainForm> main;
    TShowForm* browser = nullptr;
};
StartedBrowser openBrowser(const BrowserWorld& world, const QString& albumId = {},
                           const QString& albumName = {}, int position = 0, bool editMode = false);

} // namespace qv::test
