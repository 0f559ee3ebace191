/*
 * Holds the path helpers, picture-table setup, work-file cleanup and the media check that the
 * deliverables share. CheckMedia runs its tests in a fixed order: drive answers, volume label,
 * commands waiting on the file, then the file itself. Any failed test asks Retry or Cancel, and
 * Retry starts again from the drive test. Catalogue tables are read through qv::db cursors opened
 * under the kAlias prefix, and a read error there counts as no match rather than stopping the
 * check. Paths are handled as text with backslashes and made native only through nativeOf before a
 * file operation.
 */
#include "core/tools.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/db/unit.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"
#include "platform/win/uppercase.h"
#include "platform/win/winerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

// Prefixed to a table name so the cursor opens the catalogue's own table, as LookUpMediaLabel and
// albumAt do.
const QString kAlias = QStringLiteral(":QUORVELLA:");

QString rootOf(const QString& path) {
    // Uses only the first character: "D:\PICS\A.JPG" gives "D:\"; an empty path gives an empty
    // string.
    return path.isEmpty() ? QString() : QString(path[0]) + QStringLiteral(":\\");
}

// The file stem of a table path: "D:\PHOTOS\AAAAAABA.DB" gives "AAAAAABA".
QString tableStem(const QString& path) {
    // With no backslash, lastIndexOf gives -1 and the whole path is the name; with no dot the
    // whole name is the stem, and "A.B.DB" gives "A".
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
    return name.section(QLatin1Char('.'), 0, 0);
}

// The native path of a catalogue path; empty for anything but a full drive path on a ready
// drive, so that no file operation acts relative to the current directory.
QString nativeOf(const QString& drivePath) {
    return qv::win::isDrivePath(drivePath) ? qv::win::toNativePath(drivePath) : QString();
}

bool fileExists(const QString& drivePath) {
    const QString native = nativeOf(drivePath);
    // True only for a regular file; a directory of that name counts as missing.
    return !native.isEmpty() && QFileInfo(native).isFile();
}

void deleteTableQuietly(const QString& table) {
    // Every exception is swallowed, so one locked or broken table does not stop the rest of
    // DeleteWorkFiles.
    try {
        if (qv::db::tableExists(table))
            qv::db::deleteTable(table);
    } catch (...) {
    }
}

// Deletes the files of the directory whose names match the pattern, whatever their case.
void deleteMatchingFiles(const QString& dir, const QString& pattern) {
    const QString native = nativeOf(dir);
    if (native.isEmpty())
        return;
    QDir directory(native);
    directory.setNameFilters({pattern});
    // Hidden and system files are removed too; subdirectories are not, and a failed remove is
    // ignored.
    directory.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : directory.entryList())
        directory.remove(name);
}

bool driveAnswers(QChar letter) {
    // A drive counts as present when its type is known or it reports a positive size; unknown type
    // with size 0 fails.
    return qv::win::driveType(letter) != qv::win::DriveUnknown || qv::win::diskSize(letter) > 0;
}

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString LookUpMediaLabel(const QString& volumeLabel) {
    try {
        // Empty when no row has the volume label as key or the table cannot be read; the error
        // shows but the caller goes on with no media label.
        qv::db::Cursor labels(kAlias + VolLabelTableName);
        if (labels.findKey({volumeLabel}))
            return labels.value(MediaDescriptionField).toString();
    } catch (const qv::db::DbError&) {
        qv::ui::showError(QStringLiteral("Cannot initialise the table ") + VolLabelTableName +
                              QStringLiteral(".  Process will continue"),
                          true);
    }
    return {};
}

QString VolumeText(const QString& volume, const QString& media, const QString& drive) {
    // The media label is named only when known.
    if (!media.isEmpty())
        return QStringLiteral("Volume ") + quoted(volume) + QStringLiteral(" with Media Label ") +
               quoted(media) + QStringLiteral(" is not available on drive ") + drive +
               QStringLiteral(".");
    return QStringLiteral("Volume ") + quoted(volume) +
           QStringLiteral(" is not availableon drive ") + drive + QStringLiteral(".");
}

QString LocationText(const QString& fileName, const QString& volume, const QString& media,
                     const QString& album, const QString& drive) {
    // Everything up to the last backslash: "D:\PICS\A.JPG" gives "D:\PICS\"; with no backslash the
    // directory is empty.
    const QString dir = fileName.left(fileName.lastIndexOf(QLatin1Char('\\')) + 1);
    // An album's text names the media label in quotes even when it is empty.
    if (!album.isEmpty())
        return QStringLiteral("The Album cannot be located.\r\n\r\nThe ") + album +
               QStringLiteral(" Album is on ") + QStringLiteral("Volume ") + quoted(volume) +
               QStringLiteral(" with Media Label ") + quoted(media) +
               QStringLiteral(" accessed on drive ") + drive + QStringLiteral(" with the path ") +
               dir + QStringLiteral(".");
    QString text = QStringLiteral("The file cannot be located.\r\n\r\nThis file is on ") +
                   QStringLiteral("Volume ") + quoted(volume);
    if (!media.isEmpty())
        text += QStringLiteral(" with Media Label ") + quoted(media);
    return text + QStringLiteral(" and is recorded as being accessed") +
           QStringLiteral("on drive ") + drive + QStringLiteral(" with the path ") + dir +
           QStringLiteral(".");
}

bool retry(const QString& text, bool beep) {
    // Only Retry gives true; Cancel or any other answer gives false.
    return qv::ui::ask(text, qv::ui::RetryCancel, beep) == MsgResult::Retry;
}

// The album whose location is the folder (a drive path with its trailing backslash).
struct AlbumAtFolder {
    QString album, volumeLabel, tableName;
};

// Scans every album row; both sides get a trailing backslash and are upper-cased, so "d:\pics"
// matches "D:\PICS\". The first match wins, and a read error gives none, like no match.
std::optional<AlbumAtFolder> albumAt(const QString& folder) {
    try {
        qv::db::Cursor albums(kAlias + LkAlbumTableName);
        for (albums.first(); !albums.eof(); albums.next()) {
            const QString location = AddBackslash(albums.value(LocationField).toString());
            if (qv::win::upperCased(location) == qv::win::upperCased(folder))
                return AlbumAtFolder{albums.value(AlbumField).toString(),
                                     albums.value(VolumeLabelField).toString(),
                                     albums.value(TableNameField).toString()};
        }
    } catch (const qv::db::DbError&) {
    }
    return std::nullopt;
}

// A command that was cut off and that the start could not finish (its medium away) waits on
// the file: with the file's medium here it is finished now; a medium it needs besides is asked
// for as the check asks for an album's own. False when the user cancels.
bool SupplyMediaOfWaitingUnits(const QString& fileName) {
    for (;;) {
        // Read afresh on each pass, so after Retry only the units still waiting are listed.
        const QStringList needed = qv::db::unitsWaitFor(fileName);
        // The wait ends when nothing waits or the first entry is not a full drive path; only the
        // first entry is handled per pass.
        if (needed.isEmpty() || !IsFullDrivePath(needed.first()))
            return true;
        const QString folder = needed.first();
        const QString drive = folder.left(1);
        const std::optional<AlbumAtFolder> album = albumAt(folder);
        bool again = false;
        if (album) {
            const QString volume = qv::win::upperCased(album->volumeLabel);
            // The album's table path is folder + table name + ".DB", so "E:\ALB\" and "AAAAAABA"
            // give "E:\ALB\AAAAAABA.DB".
            again = retry(LocationText(folder + album->tableName + QStringLiteral(".DB"), volume,
                                       LookUpMediaLabel(album->volumeLabel), album->album, drive) +
                              QStringLiteral("\r\n\r\n") +
                              QStringLiteral("Insert the correct media and select Retry or use ") +
                              QStringLiteral("Cancel to abort."),
                          false);
        } else {
            // A folder no album owns gets only the drive message, with a beep.
            again = retry(QStringLiteral("The drive (") + drive +
                              QStringLiteral(":\\) cannot be initialised."),
                          true);
        }
        if (!again)
            return false;
    }
}

bool askToRetryPictureTable() {
    return qv::ui::messageBox(MsgKind::Information,
                              QStringLiteral("Cannot create the Album table.\r\nPlease check that "
                                             "the destination drive/volume \r\nis ready.\r\n\r\n"
                                             "Do you wish to try again?"),
                              qv::ui::YesNo, true) == MsgResult::Yes;
}

// Whether the table at the path is an album picture table holding pictures. Throws when an
// existing table cannot be read.
bool holdsPictures(const QString& path) {
    if (!qv::db::tableExists(path))
        return false;
    qv::db::Cursor table(path);
    const qv::db::TableDef layout = AlbumPictureTableLayout(tableStem(path)).definition;
    const bool pictureTable =
        std::all_of(layout.fields.begin(), layout.fields.end(),
                    [&](const qv::db::FieldDef& f) { return table.fieldIndex(f.name) >= 0; });
    return pictureTable && !table.isEmpty();
}

} // namespace

bool CreatePictureTable(const QString& path) {
    for (;;) {
        // Any table already at the path is deleted first, so its contents are lost; opening the
        // new table proves it can be read.
        try {
            if (qv::db::tableExists(path))
                qv::db::deleteTable(path);
            const CatalogTableLayout layout = AlbumPictureTableLayout(tableStem(path));
            qv::db::createTable(path, layout.definition);
            qv::db::Cursor table(path);
            table.close();
            return true;
        } catch (const std::exception&) {
            if (!askToRetryPictureTable())
                return false;
        }
    }
}

bool PreparePictureTable(const QString& path) {
    // A table that holds pictures but cannot be read now (held by another user, the medium
    // gone) is asked about, never replaced.
    for (;;) {
        try {
            // Kept as it is only when it already holds pictures; a missing, empty or differently
            // laid out table leaves the loop and is made anew.
            if (holdsPictures(path))
                return true;
            break;
        } catch (const qv::db::DbError& error) {
            const int code = error.code();
            // These three codes mean the table exists but cannot be read now, so the user is asked
            // instead of the table being replaced.
            if (code != qv::db::TableInUse && code != qv::db::FileError &&
                code != qv::db::PasswordRequired)
                break; // not a table of the store: made anew
            if (!askToRetryPictureTable())
                return false;
        }
    }
    return CreatePictureTable(path);
}

QString ReadVolumeLabel(const QString& path) {
    if (path.isEmpty())
        return {};
    // Only the first character counts: "D:\X\Y.DB" reads the label of drive D.
    return qv::win::volumeLabel(path[0]);
}

void AddQBEField(QStringList& lines, const QString& table, const QString& field,
                 const QString& prefix, const QString& example) {
    // "A.DB", "Name", "Check", "..X" give the lines "A.DB|Name|", "Check  |..X|" and two empty
    // lines.
    lines << table + QLatin1Char('|') + field + QLatin1Char('|');
    lines << prefix + QStringLiteral("  |") + example + QLatin1Char('|');
    lines << QString() << QString();
}

void DeleteWorkFiles(const QString& programDir, const QString& workDir) {
    // PRVALBUM.DB and PRVFOTO.DB hold the previous sub-set while an image set loads.
    for (const char* name : {"ANSWER.DB", "ANS2.DB", "ANS3.DB", "QRYALBUM.DB", "QRYFOTO.DB",
                             "PRVALBUM.DB", "PRVFOTO.DB", "PACKER.DB"})
        deleteTableQuietly(workDir + QString::fromLatin1(name));
    for (const char* name : {"INSERTED.DB", "EXISTS.DB"})
        deleteTableQuietly(programDir + QString::fromLatin1(name));
    deleteMatchingFiles(workDir, QStringLiteral("~~__rft.*"));
    deleteMatchingFiles(workDir, QStringLiteral("mlt*.tif"));
    // Removed only when it is a regular file on a ready drive.
    const QString errors = nativeOf(workDir + QStringLiteral("ERRORS.TXT"));
    if (!errors.isEmpty() && QFileInfo(errors).isFile())
        QFile::remove(errors);
}

QString AddBackslash(const QString& path) {
    // An empty path gives "\".
    return path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
}

QString DriveFileName(const QString& path) {
    // Cuts after whichever of the last backslash or colon comes later, so "D:A.JPG" gives "A.JPG";
    // with neither, the whole path is returned.
    const int cut =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')));
    return path.mid(cut + 1);
}

bool IsFullDrivePath(const QString& path) {
    // Only the first three characters are tested; any Unicode letter passes as the drive letter.
    return path.size() >= 3 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':') &&
           path.at(2) == QLatin1Char('\\');
}

QString ZeroPadJoin(const QString& prefix, const QString& suffix, int width) {
    // When prefix and suffix already reach the width, no zeros are added and nothing is cut:
    // "IMG", "12345", 6 gives "IMG12345".
    const qsizetype zeros = width - prefix.size() - suffix.size();
    return prefix + QString(qMax<qsizetype>(0, zeros), QLatin1Char('0')) + suffix;
}

void LeaveUnsafeDrive(const QString& path) {
    // Starts unsafe, so a current directory with no drive letter, or any exception while testing,
    // moves to the path's root.
    bool unsafe = true;
    try {
        const QChar letter = qv::win::driveLetterOf(qv::win::currentDirectory());
        if (!letter.isNull())
            unsafe = letter == QLatin1Char('A') || letter == QLatin1Char('B') ||
                     (qv::win::driveType(letter) == qv::win::DriveUnknown &&
                      qv::win::diskSize(letter) <= 0);
    } catch (...) {
        unsafe = true;
    }
    // The change of directory is outside the try, so its failure reaches the caller.
    if (unsafe)
        qv::win::setCurrentDirectory(rootOf(path));
}

bool CheckMedia(const QString& fileName, const QString& volumeLabel, const QString& albumName) {
    // An empty name fails at once without asking.
    if (fileName.isEmpty())
        return false;
    const QString drive = fileName.left(1);
    // The media label is looked up once, before the loop, and reused in every message.
    const QString mediaLabel = LookUpMediaLabel(volumeLabel);
    const QString volume = qv::win::upperCased(volumeLabel);
    for (;;) {
        // Upper-cased so a lower-case drive letter in the path is tested the same way.
        if (!driveAnswers(drive[0].toUpper())) {
            if (retry(QStringLiteral("The drive (") + drive +
                          QStringLiteral(":\\) cannot be initialised."),
                      true))
                continue;
            return false;
        }
        // The image pool skips the label and file tests: once its drive answers, the check passes.
        if (albumName == ImagePoolAlbumName)
            return true;
        // The label is read anew on each pass and both sides are upper-cased, so a swapped medium
        // is seen after Retry whatever the case of its label.
        if (volume != qv::win::upperCased(ReadVolumeLabel(fileName))) {
            if (retry(VolumeText(volume, mediaLabel, drive) +
                          QStringLiteral("\r\n\r\nDo you wish to try again?"),
                      true))
                continue;
            return false;
        }
        // A command cut off earlier may hold the file elsewhere until its medium is back.
        if (!SupplyMediaOfWaitingUnits(fileName))
            return false;
        // Tested only after the waiting commands, so a file they held elsewhere is back in place.
        if (fileExists(fileName))
            return true;
        // Cancel here ends the check with false; Retry goes back to the drive test.
        if (!retry(LocationText(fileName, volume, mediaLabel, albumName, drive) +
                       QStringLiteral("\r\n\r\n") +
                       QStringLiteral("Insert the correct media and select Retry or use ") +
                       QStringLiteral("Cancel to abort."),
                   false))
            return false;
    }
}
