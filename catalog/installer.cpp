/*
 * Sets up a program directory: the sample pictures in the images folder, two placeholder bitmaps,
 * the help page and then the shipped tables. Each file or table already there is kept and named in
 * the report's kept list; each new one goes in its written list. Missing tables are created in a
 * staging directory inside the program directory and only renamed into place at the end, so tables
 * staged before a failure go away with that directory. CONFIG.DB gets its password and a key file
 * beside it, and the sample album is added only when the album and image tables are both new.
 * Database errors leave as InstallError.
 */
#include "catalog/installer.h"

#include "catalog/pictures.h"
#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/imageformats.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"

#include "platform/win/drivemap.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// A template; callers fill %1 with the directory that could not be made.
QString directoryNotMadeText() {
    return QStringLiteral("Cannot create the directory %1.");
}

QString joined(const QString& dir, const QString& name) {
    return QDir(dir).filePath(name);
}

// Writes the file whole under a temporary name and then renames it into place.
void saveFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile keeps the old file untouched until commit(): a failed open, a short write or a
    // failed commit all throw without leaving a half-written file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw InstallError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// An existing file is kept whatever bytes were offered. Empty bytes mean the maker of the content
// failed, which is an error only when the file has to be written.
void writeFileOnce(const QString& path, const QByteArray& bytes, InstallReport& report) {
    const QString name = QFileInfo(path).fileName();
    if (QFileInfo::exists(path)) {
        report.kept << name;
        return;
    }
    if (bytes.isEmpty())
        throw InstallError(QStringLiteral("Cannot make %1.").arg(name));
    saveFile(path, bytes);
    report.written << name;
}

// Returns empty bytes when encoding fails, which writeFileOnce turns into an InstallError rather
// than an empty file.
QByteArray jpegBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    return writer.write(image) ? bytes : QByteArray();
}

// The kit's compression code of JPEG files.
constexpr int JpegCompressionCode = 6;

// What the image record says about one sample picture file.
struct PictureFacts {
    QImage image;
    qint64 fileSize = 0;
    // Overwritten by readPicture: 8 for a greyscale picture, 24 for any other.
    int bitsPerPixel = 24;
};

// The size recorded is the file's size on disk, not the size of the decoded pixels; an unreadable
// file throws with the reader's reason.
PictureFacts readPicture(const QString& path) {
    QImageReader reader(path);
    PictureFacts facts;
    facts.image = reader.read();
    if (facts.image.isNull())
        throw InstallError(QStringLiteral("Cannot read the sample picture %1: %2")
                               .arg(path, reader.errorString()));
    facts.fileSize = QFileInfo(path).size();
    facts.bitsPerPixel = facts.image.isGrayscale() ? 8 : 24;
    return facts;
}

// One call makes one new record: append, each named field set in the order given, then post.
void post(qv::db::Cursor& cursor, const QList<std::pair<const char*, QVariant>>& values) {
    cursor.append();
    for (const auto& [field, value] : values)
        cursor.setValue(QString::fromUtf8(field), value);
    cursor.post();
}

// The drive path stored in the image record. driveDir already ends with a backslash, so for
// example "C:\QUORV\" gives "C:\QUORV\" + the images folder name + "\" + the file name.
QString samplePicturePath(const QString& driveDir, const SamplePicture& picture) {
    return driveDir + ImagesDirectoryName + QLatin1Char('\\') + picture.fileName;
}

// "Location" holds 255 characters and "Actual File Name" 200: a deeper program directory
// cannot hold the sample album, which is said plainly before anything is written.
void checkSamplePathsFit(const QString& driveDir) {
    // Both limits are read from the table definitions, so the check follows any change to those
    // field sizes.
    const int locationSize =
        FindCatalogTable(LkAlbumTableName)->definition.field(LocationField)->size;
    const int fileNameSize =
        FindCatalogTable(FotoInfoTableName)->definition.field(ActualFileNameField)->size;
    // Every sample path is checked, not only the longest; one that is too long makes the whole
    // album fail before anything is staged.
    bool fits = driveDir.size() <= locationSize;
    for (const SamplePicture& picture : SamplePictures())
        fits = fits && samplePicturePath(driveDir, picture).size() <= fileNameSize;
    if (!fits)
        throw InstallError(
            QStringLiteral("The path of the program directory %1 is too long for the catalogue.")
                .arg(driveDir));
}

// The new tables of one run, built in a staging directory and moved into place together.
class TableStage {
public:
    // The staging directory is made inside the program directory with a random suffix; failing to
    // make it throws before any table exists.
    explicit TableStage(const QString& programDir)
        : programDir_(programDir),
          staging_(joined(programDir, QStringLiteral(".qvcatalog-XXXXXX"))) {
        if (!staging_.isValid())
            throw InstallError(QStringLiteral("Cannot make a staging directory in %1: %2")
                                   .arg(programDir, staging_.errorString()));
    }

    QString finalPath(const QString& fileName) const { return joined(programDir_, fileName); }
    QString stagedPath(const QString& fileName) const { return joined(staging_.path(), fileName); }

    // Creates the table in the stage; it moves into place with commit().
    QString create(const CatalogTableLayout& layout, const QString& password = {}) {
        // A copy, so the password is set only on this table's definition and not on the shared
        // layout.
        qv::db::TableDef definition = layout.definition;
        definition.password = password;
        const QString path = stagedPath(layout.fileName);
        qv::db::createTable(path, definition);
        staged_ << layout.fileName;
        return path;
    }

    // Tables reach the written list only here, after their rename into the program directory, in
    // the order they were created.
    void commit(InstallReport& report) {
        for (const QString& name : staged_) {
            qv::db::renameTable(stagedPath(name), finalPath(name));
            report.written << name;
        }
        // Cleared so that a second commit renames nothing.
        staged_.clear();
    }

private:
    QString programDir_;
    // On destruction the temporary directory is removed with any tables still staged in it.
    QTemporaryDir staging_;
    QStringList staged_;
};

// An empty table gives an empty list; otherwise the cursor walks from the first record until
// next() reports no more.
QStringList albumIdsOf(const QString& lkAlbumPath) {
    QStringList ids;
    qv::db::Cursor albums(lkAlbumPath);
    if (albums.isEmpty())
        return ids;
    albums.first();
    do {
        ids << albums.value(AlbumIdField).toString();
    } while (albums.next());
    return ids;
}

// The password is registered with the session only while the one record is written, and removed
// again on both the normal and the throwing path.
void writeConfig(TableStage& stage, const QString& password, const QString& lastAlbum) {
    const QString path = stage.create(*FindCatalogTable(ConfigTableName), password);
    auto& session = qv::db::Session::instance();
    session.addPassword(password);
    try {
        qv::db::Cursor config(path);
        post(config, {{"Last Album", lastAlbum}});
    } catch (...) {
        session.removePassword(password);
        throw;
    }
    session.removePassword(password);
}

// The installation's key file: the password of CONFIG.DB for every user of the installation,
// readable by all of them.
void writeConfigKey(const QString& programDir, const QString& password, InstallReport& report) {
    // Written whole through saveFile, so an existing key file is replaced and never left half
    // written.
    const QString path = joined(programDir, ConfigKeyFileName);
    saveFile(path, ConfigKeyFileBytes(password));
    // Owner may read and write; group and others may only read.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther);
    report.written << ConfigKeyFileName;
}

// Whether the password opens the CONFIG.DB there.
bool passwordOpens(const QString& configPath, const QString& password) {
    // The password is registered only for the open; a DbError from the cursor counts as the
    // password not opening the table.
    auto& session = qv::db::Session::instance();
    session.addPassword(password);
    bool opens = true;
    try {
        qv::db::Cursor config(configPath);
    } catch (const qv::db::DbError&) {
        opens = false;
    }
    session.removePassword(password);
    return opens;
}

// A CONFIG.DB that is kept keeps its key file. An installation that has none (made before the
// key file was written) gets it when the password given is not the default and opens CONFIG.DB.
void keepConfigKey(const InstallOptions& options, InstallReport& report) {
    // An existing key file is never rewritten, even when the password given differs.
    if (QFileInfo::exists(joined(options.programDir, ConfigKeyFileName))) {
        report.kept << ConfigKeyFileName;
        return;
    }
    // With the default password no key file is made.
    if (options.configPassword == DefaultConfigTablePassword())
        return;
    // A wrong password stops the install here, before any missing table is staged.
    if (!passwordOpens(joined(options.programDir, ConfigTableName), options.configPassword))
        throw InstallError(QStringLiteral("The password given does not open the CONFIG.DB of %1.")
                               .arg(options.programDir));
    writeConfigKey(options.programDir, options.configPassword, report);
}

// The album row points at the program directory by its drive path and carries the drive's volume
// label.
void writeSampleAlbumRow(const QString& lkAlbumPath, const QString& driveDir,
                         const QString& label) {
    qv::db::Cursor albums(lkAlbumPath);
    post(albums, {{"Album ID", SampleAlbumId},
                  {"Album", SampleAlbumName},
                  {"Location", driveDir},
                  {"Table Name", SampleAlbumId},
                  // Every sample picture is a file reference: no picture table yet.
                  {"Table Created", false},
                  {"Volume Label", label},
                  {"Comments", QStringLiteral("A few pictures to show how an album works.\r\n"
                                              "They are kept as references to the files in "
                                              "the IMAGES folder of the program directory.")}});
}

// Records are numbered from 1 in the order of SamplePictures, with Picture Number and Position the
// same. "Image Colours" is 1 << bits for 8 bits or fewer, so a greyscale picture gives 256, and 0
// for 24 bits.
void writeSampleImageRecords(const QString& fotoInfoPath, const QString& imagesDir,
                             const QString& driveDir, const QString& label) {
    qv::db::Cursor images(fotoInfoPath);
    int number = 0;
    for (const SamplePicture& picture : SamplePictures()) {
        ++number;
        // The file is read by its native path, while the record stores its drive path.
        const PictureFacts facts = readPicture(joined(imagesDir, picture.fileName));
        const QByteArray thumbnail = ThumbnailBitmapFile(facts.image);
        // An empty thumbnail throws rather than storing a record without one.
        if (thumbnail.isEmpty())
            throw InstallError(
                QStringLiteral("Cannot make the thumbnail of %1.").arg(picture.fileName));
        post(images, {{"Album ID", SampleAlbumId},
                      {"Picture Number", number},
                      {"Position", number},
                      {"Date Taken", picture.dateTaken},
                      {"Approximate Date Taken", false},
                      {"Date Entered", QDate::currentDate()},
                      {"Caption", picture.caption},
                      {"Thumbnail", WrapThumbnailBitmap(thumbnail)},
                      {"Comments", picture.comments},
                      {"Substitute Image", false},
                      {"No Image", false},
                      {"Actual File Name", samplePicturePath(driveDir, picture)},
                      {"Image Reference", true},
                      {"Reference Volume Label", label},
                      {"Image Type", QStringLiteral("JPG")},
                      {"Image Width", facts.image.width()},
                      {"Image Height", facts.image.height()},
                      {"Image Bits per pixel", facts.bitsPerPixel},
                      {"Image Planes", 1},
                      {"Image Colours", facts.bitsPerPixel <= 8 ? 1 << facts.bitsPerPixel : 0},
                      {"Image Pages", 1},
                      {"Image Compression", CompressionName(JpegCompressionCode)},
                      {"Image Size", static_cast<int>(facts.fileSize)},
                      {"Copyright Restricted", false}});
    }
}

// Existing pictures are kept and reported as "folder/name"; only the missing ones are drawn and
// encoded.
void writeSamplePictures(const QString& imagesDir, InstallReport& report) {
    if (!QDir().mkpath(imagesDir))
        throw InstallError(directoryNotMadeText().arg(imagesDir));
    for (const SamplePicture& picture : SamplePictures()) {
        const QString path = joined(imagesDir, picture.fileName);
        if (QFileInfo::exists(path)) {
            report.kept << ImagesDirectoryName + QLatin1Char('/') + picture.fileName;
            continue;
        }
        writeFileOnce(path, jpegBytes(DrawSamplePicture(picture)), report);
        // writeFileOnce reports the bare file name; that last entry is swapped for the
        // folder-prefixed one. The file was missing just above, so writeFileOnce either appended
        // here or threw.
        report.written.last() = ImagesDirectoryName + QLatin1Char('/') + picture.fileName;
    }
}

void writeTables(const InstallOptions& options, InstallReport& report) {
    // Both are worked out before staging; ProgramDriveDirectory throws when no drive holds the
    // directory.
    const QString driveDir = ProgramDriveDirectory(options.programDir);
    const QString label = ProgramDriveLabel(options.programDir);
    TableStage stage(options.programDir);

    QList<const CatalogTableLayout*> missing;
    // A table that already exists is kept as it is; only missing ones are made.
    for (const CatalogTableLayout& layout : ShippedTableLayouts()) {
        if (qv::db::tableExists(stage.finalPath(layout.fileName)))
            report.kept << layout.fileName;
        else
            missing << &layout;
    }
    auto isMissing = [&](const QString& name) {
        return std::any_of(missing.begin(), missing.end(),
                           [&](const CatalogTableLayout* t) { return t->fileName == name; });
    };
    // A kept CONFIG.DB keeps or gains its key file and has its password checked before any table
    // is staged.
    if (!isMissing(ConfigTableName))
        keepConfigKey(options, report);
    // The sample album goes only into album and image tables that are new together.
    const bool sampleAlbum = isMissing(LkAlbumTableName) && isMissing(FotoInfoTableName);
    // Path lengths are checked before any table is staged, so a too-deep directory fails with
    // nothing created.
    if (sampleAlbum)
        checkSamplePathsFit(driveDir);

    // Missing tables are created in the order of ShippedTableLayouts.
    for (const CatalogTableLayout* layout : missing) {
        if (layout->fileName == ConfigTableName) {
            // With an existing album table the last album is taken from its ids; a new album table
            // gives an empty list, so LastIssuedAlbumId returns the sample album's id.
            const QStringList ids = isMissing(LkAlbumTableName)
                                        ? QStringList()
                                        : albumIdsOf(stage.finalPath(LkAlbumTableName));
            writeConfig(stage, options.configPassword, LastIssuedAlbumId(ids));
            // The key goes in first: CONFIG.DB is never there without the password it needs.
            writeConfigKey(options.programDir, options.configPassword, report);
            // CONFIG.DB is done; it gets no sample rows.
            continue;
        }
        const QString path = stage.create(*layout);
        if (sampleAlbum && layout->fileName == LkAlbumTableName)
            writeSampleAlbumRow(path, driveDir, label);
        if (sampleAlbum && layout->fileName == FotoInfoTableName)
            writeSampleImageRecords(path, joined(options.programDir, ImagesDirectoryName), driveDir,
                                    label);
    }
    // Nothing staged is in the program directory until this rename step.
    stage.commit(report);
}

} // namespace

// The absolute native path is translated to a drive path; an empty answer means no drive holds it.
// A trailing backslash is added when missing, so "C:\QUORV" becomes "C:\QUORV\".
QString ProgramDriveDirectory(const QString& nativeDir) {
    QString drivePath = qv::win::toDrivePath(QFileInfo(nativeDir).absoluteFilePath());
    if (drivePath.isEmpty())
        throw InstallError(
            QStringLiteral("No drive holds the program directory %1.").arg(nativeDir));
    if (!drivePath.endsWith(QLatin1Char('\\')))
        drivePath += QLatin1Char('\\');
    return drivePath;
}

QString ProgramDriveLabel(const QString& nativeDir) {
    // No drive letter in the path gives an empty label rather than an error.
    const QChar letter = qv::win::driveLetterOf(ProgramDriveDirectory(nativeDir));
    return letter.isNull() ? QString() : qv::win::volumeLabel(letter);
}

// Starts from the sample album's id, so an empty list, or one with no greater id, returns it. Ids
// of another length are skipped, and among the rest the one greatest in text order wins.
QString LastIssuedAlbumId(const QStringList& albumIds) {
    // Ids are eight upper-case letters, so text order is issue order.
    QString last = SampleAlbumId;
    for (const QString& id : albumIds) {
        if (id.size() == last.size() && id > last)
            last = id;
    }
    return last;
}

InstallReport InstallProgramDirectory(const InstallOptions& options) {
    // All three checks run before any file is written.
    if (options.programDir.isEmpty())
        throw InstallError(QStringLiteral("No program directory given."));
    if (options.configPassword.isEmpty())
        throw InstallError(QStringLiteral("No password for CONFIG.DB."));
    if (!QDir().mkpath(options.programDir))
        throw InstallError(directoryNotMadeText().arg(options.programDir));

    InstallReport report;
    // Pictures, placeholders and help are written before the tables; files written before a later
    // failure stay in place.
    try {
        writeSamplePictures(joined(options.programDir, ImagesDirectoryName), report);
        writeFileOnce(joined(options.programDir, NoImageFileName),
                      BitmapFileBytes(DrawNoImagePlaceholder()), report);
        writeFileOnce(joined(options.programDir, ReferenceFileName),
                      BitmapFileBytes(DrawReferencePlaceholder()), report);
        writeFileOnce(joined(options.programDir, HelpFileName), HelpFileText(), report);
        writeTables(options, report);
    } catch (const qv::db::DbError& e) {
        throw InstallError(e.text());
    }
    return report;
}
