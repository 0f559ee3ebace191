// A small catalogue for the tests of the image and album operations and of copying and
// exporting: a sandbox of drives and settings, the program directory C:\PROG\ behind the alias
// with the shared tables, the work directory C:\QVTEMP\ with TAGGED.DB and QALBUM.DB, albums on
// drive D (label "PHOTOS"), and a window that records what the operations ask of it.
#pragma once

#include "core/catalogtables.h"
#include "core/tools.h"
#include "main/imageops.h"
#include "main/maintenancecalls.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/startup/startup.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"
#include "support/albumrow.h"
#include "support/drivesandbox.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace opstest {

using Key = QPair<int, int>; // (picture number, position)

inline QString alias(const QString& name) {
    return QStringLiteral(":QUORVELLA:") + name;
}

// Gives the layout of the work directory's TAGGED.DB: its primary key is album and picture number,
// and a second index, AlbPosIdx, orders the same rows by album and position.
inline qv::db::TableDef taggedLayout() {
    qv::db::TableDef def;
    def.fields = {qv::db::field(QStringLiteral("Album ID"), QStringLiteral("A8")),
                  qv::db::field(QStringLiteral("Picture Number"), QStringLiteral("I")),
                  qv::db::field(QStringLiteral("Position"), QStringLiteral("I"))};
    def.indexes = {qv::db::primaryKey(QStringLiteral("Album ID;Picture Number")),
                   qv::db::secondaryIndex(QStringLiteral("AlbPosIdx"),
                                          QStringLiteral("Album ID;Position"), true)};
    return def;
}

// The bytes of a small picture in a format Qt writes ("BMP", "PNG", "JPG").
inline QByteArray pictureBytes(int width, int height, const char* format, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The constructor builds the whole sandbox, and the destructor only unregisters the alias. The
// read-back helpers are static, but they still need a live Catalogue so that alias() names
// resolve.
class Catalogue {
public:
    // The order matters here: the platform is started first, drive D is added before its root is
    // looked up, and the alias is registered before any alias() table is created. The pool album's
    // row is added with tableCreated true, but addAlbum skips its picture table, so that table is
    // made by hand under the fixed name AAAAAAAA.DB.
    Catalogue() {
        qv::startPlatform();
        const QString c = qv::win::driveRoot(QLatin1Char('C'));
        QDir(c).mkpath(QStringLiteral("PROG"));
        QDir(c).mkpath(QStringLiteral("QVTEMP"));
        drives_.addDrive(QLatin1Char('D'), QStringLiteral("PHOTOS"));
        QDir(qv::win::driveRoot(QLatin1Char('D'))).mkpath(QStringLiteral("ALBUMS"));
        QDir(qv::win::driveRoot(QLatin1Char('D'))).mkpath(QStringLiteral("OTHER"));
        QDir(qv::win::driveRoot(QLatin1Char('D'))).mkpath(QStringLiteral("EXPORT"));
        // The alias must exist before the loop below, because every table created there is named
        // through alias().
        qv::db::Session::instance().addAlias(QStringLiteral("QUORVELLA"), programDir());
        for (const QString& name :
             {LkAlbumTableName, FotoInfoTableName, VolLabelTableName, CategoryTableName,
              ImgSetsTableName, ImgSetNmTableName, CAlbumTableName, LkCatsTableName})
            qv::db::createTable(alias(name), FindCatalogTable(name)->definition);
        // TAGGED.DB uses the local layout, while QALBUM.DB takes its definition from the shipped
        // catalogue tables.
        qv::db::createTable(workDir() + QStringLiteral("TAGGED.DB"), taggedLayout());
        qv::db::createTable(workDir() + QAlbumTableName,
                            FindCatalogTable(QAlbumTableName)->definition);
        addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, programDir(), QString(), true);
        CreatePictureTable(programDir() + QStringLiteral("AAAAAAAA.DB"));
    }
    // The alias is removed in the body, and drives_ is destroyed only afterwards, as the class's
    // last step.
    ~Catalogue() { qv::db::Session::instance().removeAlias(QStringLiteral("QUORVELLA")); }

    qv::test::DriveSandbox& drives() { return drives_; }
    static QString programDir() { return QStringLiteral("C:\\PROG\\"); }
    static QString workDir() { return QStringLiteral("C:\\QVTEMP\\"); }
    static QString albumDir() { return QStringLiteral("D:\\ALBUMS\\"); }
    // Builds the path from the location, the id and ".DB". For example, pictureTable("ALB1") gives
    // "D:\ALBUMS\ALB1.DB", and pictureTable("ALB1", "D:\OTHER\") gives "D:\OTHER\ALB1.DB".
    static QString pictureTable(const QString& albumId, const QString& location = albumDir()) {
        return location + albumId + QStringLiteral(".DB");
    }

    // Appends the album row. A picture table is created at the given location only when
    // tableCreated is true, and never for the pool album's id.
    void addAlbum(const QString& id, const QString& name, const QString& location = albumDir(),
                  const QString& label = QStringLiteral("PHOTOS"), bool tableCreated = false) {
        qv::test::appendAlbumRow(alias(LkAlbumTableName), id, name, location, label, tableCreated);
        if (tableCreated && id != ImagePoolAlbumId)
            CreatePictureTable(pictureTable(id, location));
    }

    // An embedded image: its record and its "IMAGE" row.
    void addEmbedded(const QString& albumId, int number, int position,
                     const QByteArray& bytes = QByteArray("stored"),
                     const QString& type = QStringLiteral("BMP")) {
        // The recorded size is the byte count; the default "stored" gives 6. The album must
        // already be in the album table, because pictureTableOf reads its location, and an unknown
        // album yields an empty table name.
        addRecord(albumId, number, position, false, QString(), type, bytes.size());
        addPictureRow(pictureTableOf(albumId), number, PictureTypeImage, bytes);
    }

    // A referenced image (with a "SUBST" row when substitute is given).
    void addReference(const QString& albumId, int number, int position, const QString& file,
                      const QByteArray& substitute = {}, bool noImage = false,
                      const QString& type = QStringLiteral("BMP")) {
        // A reference is always recorded with size 10 and gets no image row. The Substitute Image
        // flag is set exactly when substitute bytes are given, and only then is a substitute row
        // written.
        addRecord(albumId, number, position, true, file, type, 10, !substitute.isEmpty(), noImage);
        if (!substitute.isEmpty())
            addPictureRow(pictureTableOf(albumId), number, PictureTypeSubst, substitute);
    }

    // Writes one record into the image info table. The volume label is "PHOTOS" for references and
    // empty otherwise. The caption is "album/number", for example "ALB1/3", so caption() can show
    // which record a test is reading. The size is narrowed to int.
    void addRecord(const QString& albumId, int number, int position, bool reference,
                   const QString& file, const QString& type, qint64 size, bool substitute = false,
                   bool noImage = false) {
        qv::db::Cursor info(alias(FotoInfoTableName));
        info.append();
        info.setValue(QStringLiteral("Album ID"), albumId);
        info.setValue(QStringLiteral("Picture Number"), number);
        info.setValue(QStringLiteral("Position"), position);
        info.setValue(QStringLiteral("Image Reference"), reference);
        info.setValue(QStringLiteral("Substitute Image"), substitute);
        info.setValue(QStringLiteral("No Image"), noImage);
        info.setValue(QStringLiteral("Actual File Name"), file);
        info.setValue(QStringLiteral("Reference Volume Label"),
                      reference ? QStringLiteral("PHOTOS") : QString());
        info.setValue(QStringLiteral("Image Type"), type);
        info.setValue(QStringLiteral("Image Size"), int(size));
        info.setValue(QStringLiteral("Caption"), QStringLiteral("%1/%2").arg(albumId).arg(number));
        info.post();
    }

    // Returns an empty string for an unknown album. Otherwise it returns the stored Location
    // followed by the id and ".DB", so it follows any location passed to addAlbum.
    QString pictureTableOf(const QString& albumId) const {
        qv::db::Cursor albums(alias(LkAlbumTableName));
        if (!albums.findKey({albumId}))
            return {};
        return albums.value(QStringLiteral("Location")).toString() + albumId +
               QStringLiteral(".DB");
    }

    // Appends one row keyed by picture number and picture type. The table must already exist.
    static void addPictureRow(const QString& table, int number, const QString& type,
                              const QByteArray& bytes) {
        qv::db::Cursor pictures(table);
        pictures.append();
        pictures.setValue(QStringLiteral("Picture Number"), number);
        pictures.setValue(QStringLiteral("Picture Type"), type);
        pictures.setValue(QStringLiteral("Picture"), bytes);
        pictures.post();
    }

    // Writes straight into TAGGED.DB, bypassing the operations, so a test can set up tags before
    // running one.
    static void tag(const QString& albumId, int number, int position) {
        qv::db::Cursor tags(workDir() + QStringLiteral("TAGGED.DB"));
        tags.append();
        tags.setValue(QStringLiteral("Album ID"), albumId);
        tags.setValue(QStringLiteral("Picture Number"), number);
        tags.setValue(QStringLiteral("Position"), position);
        tags.post();
    }

    static void addCategory(const QString& albumId, int number, const QString& category) {
        qv::db::Cursor cats(alias(CategoryTableName));
        cats.append();
        cats.setValue(QStringLiteral("Album ID"), albumId);
        cats.setValue(QStringLiteral("Picture Number"), number);
        cats.setValue(QStringLiteral("Category"), category);
        cats.post();
    }

    static void addSetMember(int set, const QString& albumId, int number) {
        qv::db::Cursor sets(alias(ImgSetsTableName));
        sets.append();
        sets.setValue(QStringLiteral("Image Set Number"), set);
        sets.setValue(QStringLiteral("Album ID"), albumId);
        sets.setValue(QStringLiteral("Image Number"), number);
        sets.post();
    }

    // Catalogue Number is set only when the table has that field, so the same helper fills
    // criteria tables with or without that column.
    static void addCriteriaAlbum(const QString& table, int catalogue, const QString& albumId,
                                 const QString& album) {
        qv::db::Cursor rows(table);
        rows.append();
        if (rows.fieldIndex(QStringLiteral("Catalogue Number")) >= 0)
            rows.setValue(QStringLiteral("Catalogue Number"), catalogue);
        rows.setValue(QStringLiteral("Album"), album);
        rows.setValue(QStringLiteral("Album ID"), albumId);
        rows.post();
    }

    // --- reading back ---

    // The album's images as (picture number, position), in position order.
    static QList<Key> images(const QString& albumId) {
        // The range limits PositionIndex to one album, so the rows arrive in position order for
        // that album only.
        QList<Key> out;
        qv::db::Cursor info(alias(FotoInfoTableName), QStringLiteral("PositionIndex"));
        info.setRange({albumId}, {albumId});
        // The do-while reads a row before it first tests next(), so an empty range has to return
        // before first() is called.
        if (info.isEmpty())
            return out;
        info.first();
        do
            out.append({info.value(QStringLiteral("Picture Number")).toInt(),
                        info.value(QStringLiteral("Position")).toInt()});
        while (info.next());
        return out;
    }

    static QString caption(const QString& albumId, int number) {
        qv::db::Cursor info(alias(FotoInfoTableName));
        // Returns an empty string when the record does not exist, the same as for an empty
        // caption.
        return info.findKey({albumId, number}) ? info.value(QStringLiteral("Caption")).toString()
                                               : QString();
    }

    // Rows of a picture table as "number:type=bytes".
    static QStringList pictureRows(const QString& table) {
        QStringList out;
        // A missing table gives an empty list instead of opening a table that does not exist. For
        // example, embedded image 3 with the default bytes reads back as "3:" plus its type plus
        // "=stored".
        if (!qv::db::tableExists(table))
            return out;
        qv::db::Cursor pictures(table);
        if (pictures.isEmpty())
            return out;
        pictures.first();
        do
            out.append(QStringLiteral("%1:%2=%3")
                           .arg(pictures.value(QStringLiteral("Picture Number")).toInt())
                           .arg(pictures.value(QStringLiteral("Picture Type")).toString(),
                                QString::fromLatin1(
                                    pictures.value(QStringLiteral("Picture")).toByteArray())));
        while (pictures.next());
        return out;
    }

    // Every row of a table as text, fields joined with "/", in the table's primary order.
    static QStringList rows(const QString& table, const QStringList& fields) {
        QStringList out;
        qv::db::Cursor c(table);
        if (c.isEmpty())
            return out;
        c.first();
        do {
            QStringList values;
            for (const QString& f : fields)
                values.append(c.value(f).toString());
            out.append(values.join(QLatin1Char('/')));
        } while (c.next());
        return out;
    }

    // Each tag reads back as album/number/position, for example "ALB1/3/2".
    static QStringList tags() {
        return rows(workDir() + QStringLiteral("TAGGED.DB"),
                    {QStringLiteral("Album ID"), QStringLiteral("Picture Number"),
                     QStringLiteral("Position")});
    }
    static QStringList categories() {
        return rows(alias(CategoryTableName),
                    {QStringLiteral("Album ID"), QStringLiteral("Picture Number"),
                     QStringLiteral("Category")});
    }
    static QStringList setMembers() {
        return rows(alias(ImgSetsTableName),
                    {QStringLiteral("Image Set Number"), QStringLiteral("Album ID"),
                     QStringLiteral("Image Number")});
    }

    // If the album is missing, ASSERT_TRUE fails the test and returns from this void helper before
    // edit, so nothing is written.
    static void setAlbumField(const QString& albumId, const QString& field, const QVariant& value) {
        qv::db::Cursor albums(alias(LkAlbumTableName));
        ASSERT_TRUE(albums.findKey({albumId}));
        albums.edit();
        albums.setValue(field, value);
        albums.post();
    }
    // Returns an invalid QVariant for an unknown album, which a test can tell apart from an empty
    // stored value.
    static QVariant albumField(const QString& albumId, const QString& field) {
        qv::db::Cursor albums(alias(LkAlbumTableName));
        return albums.findKey({albumId}) ? albums.value(field) : QVariant();
    }
    static bool albumExists(const QString& albumId) {
        qv::db::Cursor albums(alias(LkAlbumTableName));
        return albums.findKey({albumId});
    }

    // Maps a drive path such as "D:\EXPORT\a.bmp" to the sandbox file that stands behind it.
    QString native(const QString& drivePath) const { return qv::win::toNativePath(drivePath); }
    void writeDriveFile(const QString& drivePath, const QByteArray& bytes) const {
        qv::test::DriveSandbox::writeFile(native(drivePath), bytes);
    }
    // Returns empty bytes when the file cannot be opened, so a missing file and an empty one read
    // back alike.
    QByteArray readDriveFile(const QString& drivePath) const {
        QFile f(native(drivePath));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // This is the only member. It is destroyed after the destructor body has removed the alias.
    qv::test::DriveSandbox drives_;
};

// The window side, recording what the operations ask of it.
class RecordingWindow : public TOperationWindow {
public:
    // Points the inherited fields at the catalogue's directories and alias tables, then installs
    // the export directory caller and keeps the previous one so the destructor can restore it.
    // Copying is deleted because the installed caller captures this, and only the object that
    // installed it restores the previous caller.
    RecordingWindow(const QString& albumId, std::optional<int> pictureNumber) {
        ProgramDir = Catalogue::programDir();
        WorkDir = Catalogue::workDir();
        AlbumTable = alias(LkAlbumTableName);
        ImageTable = alias(FotoInfoTableName);
        AlbumID = albumId;
        PictureNumber = pictureNumber;
        // The maintenance library's export directory dialog answers from exportAnswer.
        previousExportDir_ = setExportDirCaller([this](QString& dir, bool& include) {
            exportDirsAsked.append(dir);
            if (exportAnswer.isEmpty())
                return false;
            dir = exportAnswer;
            include = includeReferences;
            return true;
        });
    }
    // Puts back the caller that was installed before this window, so the next test sees the
    // earlier behaviour.
    ~RecordingWindow() override { setExportDirCaller(std::move(previousExportDir_)); }
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    QString albumAnswer;     // empty: the album dialog is cancelled
    QString directoryAnswer; // empty: the directory dialog is cancelled
    QString exportAnswer;    // empty: the export dialog is cancelled
    bool includeReferences = true;
    qint64 diskFree = -1; // -1: the real drive's
    // Every drive's label query is answered with this value, whatever the letter.
    QString labelAnswer = QStringLiteral("PHOTOS");

    // The positions passed to MakeImageCurrent, in call order.
    QList<int> madeCurrent;
    // The directory the last directory dialog started from. It is recorded even when the dialog is
    // cancelled.
    QString startDirectory;
    // Comparing freezes with unfreezes shows whether an operation released the controls it froze.
    int freezes = 0;
    int unfreezes = 0;
    QStringList opened; // "view|path|album|number" or "edit|..."
    QStringList statusTexts;
    QStringList exportDirsAsked; // the directory each export dialog was opened on

    void FreezeControls() override { ++freezes; }
    void UnfreezeControls() override { ++unfreezes; }
    void MakeImageCurrent(int position) override { madeCurrent.append(position); }
    void ShowStatus(const QString& text) override { statusTexts.append(text); }
    // A cancelled dialog leaves albumId unchanged and returns false.
    bool SelectAlbum(QString& albumId) override {
        if (albumAnswer.isEmpty())
            return false;
        albumId = albumAnswer;
        return true;
    }
    // Records the starting directory before answering, so a test can check it after a cancel as
    // well.
    bool SelectDirectory(QString& dir) override {
        startDirectory = dir;
        if (directoryAnswer.isEmpty())
            return false;
        dir = directoryAnswer;
        return true;
    }
    void EnsureDriveLabels(QChar, QString& label) override { label = labelAnswer; }
    // Any value of zero or more replaces the real free space, so 0 simulates a full disk; -1 falls
    // back to the base class.
    qint64 DiskFree(QChar letter) override {
        return diskFree >= 0 ? diskFree : TOperationWindow::DiskFree(letter);
    }
    // Records one entry per call, for example "view|D:\ALBUMS\x.bmp|ALB1|3" for a read-only window
    // on picture 3.
    void OpenImageWindow(bool edit, const QString& path, const QString& albumId,
                         int number) override {
        opened.append(
            QStringLiteral("%1|%2|%3|%4")
                .arg(edit ? QStringLiteral("edit") : QStringLiteral("view"), path, albumId)
                .arg(number));
    }

private:
    ExportDirCaller previousExportDir_;
};

} // namespace opstest
