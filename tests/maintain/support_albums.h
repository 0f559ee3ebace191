#pragma once
// A private catalogue for the maintenance tests: a sandbox of drives and settings, the program
// directory C:\PROG\ holding the catalogue's tables behind the alias, and helpers that add and
// read albums, image records and register rows.
#include "support/drivesandbox.h"

#include "platform/db/cursor.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

namespace albumtest {

class Catalogue {
public:
    explicit Catalogue(const QString& lastAlbum = QStringLiteral("AAAAAABA"));
    ~Catalogue();

    qv::test::DriveSandbox& drives() { return drives_; }
    QString programDir() const { return QStringLiteral("C:\\PROG\\"); }

    // A drive letter at a new directory with a volume label; removable marks it as a
    // removable medium in the host's mount table.
    QString addDrive(QChar letter, const QString& label = QString(), bool removable = false);

    void addAlbum(const QString& albumId, const QString& name, const QString& location,
                  const QString& volumeLabel = {});
    void addImage(const QString& albumId, int pictureNumber, const QString& fileName,
                  bool reference, const QString& volumeLabel);
    void addVolume(const QString& label, const QString& media, const QString& drive);

    // Field values read back.
    QString albumField(const QString& albumId, const QString& field);
    QString imageField(const QString& albumId, int pictureNumber, const QString& field);
    // Register rows as "LABEL|MEDIA|DRIVE", in key order.
    QStringList volumes();
    QStringList albumNames();
    QString lastAlbum();
    void setLastAlbum(const QString& id);

    // The volume label file of a drive as it is on disk.
    QString labelOnDisk(QChar letter);

private:
    qv::test::DriveSandbox drives_;
    QStringList removableRoots_;
};

// Runs action on the next modal dialog of type Form once it shows (from the event loop), so an
// export's exec() can be driven; the action closes the dialog.
template <typename Form> void whenShown(std::function<void(Form*)> action);
void whenModalShown(std::function<void(QDialog*)> action);

template <typename Form> void whenShown(std::function<void(Form*)> action) {
    whenModalShown([action](QDialog* dialog) {
        if (auto* form = qobject_cast<Form*>(dialog))
            action(form);
        else
            dialog->reject();
    });
}

} // namespace albumtest
