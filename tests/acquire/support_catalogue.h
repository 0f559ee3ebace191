#pragma once
// A private catalogue for the acquisition tests: a sandbox of drives and settings, the program
// directory C:\PROG\ holding the shipped tables behind the alias, a work directory C:\QVTEMP\,
// and helpers to add albums, image records and image files.
#include "support/drivesandbox.h"

#include "platform/db/cursor.h"
#include "platform/ui/scriptedui.h"

#include <QImage>
#include <QString>
#include <memory>

namespace acquiretest {

class Catalogue {
public:
    Catalogue();
    ~Catalogue();

    qv::test::DriveSandbox& drives() { return drives_; }
    QString programDir() const { return QStringLiteral("C:\\PROG\\"); }
    QString workDir() const { return QStringLiteral("C:\\QVTEMP\\"); }

    // An LKALBUM.DB row; location is a drive path with a trailing backslash.
    void addAlbum(const QString& albumId, const QString& name, const QString& location,
                  const QString& volumeLabel = {}, bool tableCreated = false);
    // A FOTOINFO.DB record with its key and position.
    void addImageRecord(const QString& albumId, int pictureNumber, int position);
    // A cursor on LKALBUM.DB standing on the album.
    qv::db::Cursor albumCursor(const QString& albumId);

    // Writes an image file (by its drive path) in the format its extension names.
    QString writeImage(const QString& drivePath, const QImage& image, const char* format);
    QString native(const QString& drivePath) const;

private:
    qv::test::DriveSandbox drives_;
};

// Loads the real kit for the test's life.
class KitSession {
public:
    KitSession();
    ~KitSession();
    bool loaded() const { return loaded_; }

private:
    bool loaded_ = false;
};

QImage makeGradient(int width, int height, QImage::Format format = QImage::Format_RGB888);

} // namespace acquiretest
