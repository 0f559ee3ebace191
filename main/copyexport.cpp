/*
 * Copies one album image to a file or to the clipboard and exports all of an album's images to a
 * directory with a list file. A copy takes the picture either from the album's picture table as
 * stored bytes or from the referenced file on its medium. Without a change of format those bytes
 * are written or copied as they are; with one they are loaded into the kit through a KitSession
 * and saved in a format picked from the format table. KitSession must load the kit before its
 * image is used, and it releases the window's kit image and unloads the kit on every way out. File
 * writes go through QSaveFile, so a target is replaced only once the new file is complete.
 */
#include "main/copyexport.h"
#include "core/fieldnames.h"
#include "main/maintenancecalls.h"

#include "core/catalogtables.h"
#include "core/imageformats.h"
#include "core/modgear.h"
#include "core/status.h"
#include "core/tools.h"
#include "main/texts.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"
#include "platform/win/regularfile.h"
#include "platform/win/uppercase.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QSaveFile>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

using qv::db::Cursor;
using qv::db::DbError;
using qv::ui::MsgResult;

namespace {

QString imageToCopyNotFoundText() {
    return QStringLiteral("Cannot locate the image to copy.");
}

bool isSubSet(const TOperationWindow& window) {
    return window.Variant == TOperationVariant::SubSet;
}

// Callers treat an empty result as a path that cannot be mapped.
QString nativeOf(const QString& drivePath) {
    return qv::win::toNativePath(drivePath);
}

bool fileExists(const QString& drivePath) {
    const QString native = nativeOf(drivePath);
    // A path that cannot be mapped counts as absent.
    return !native.isEmpty() && QFileInfo::exists(native);
}

qint64 fileSize(const QString& drivePath) {
    // QFileInfo gives 0 for a file that does not exist.
    return QFileInfo(nativeOf(drivePath)).size();
}

// Writes the bytes as the whole file; an existing file is replaced only once the new one is
// complete.
bool writeFile(const QString& drivePath, const QByteArray& bytes) {
    const QString native = nativeOf(drivePath);
    if (native.isEmpty())
        return false;
    // QSaveFile writes into a temporary file and commit renames it over the target; a short write
    // skips commit, and the unfinished file is discarded, leaving any old file untouched.
    QSaveFile file(native);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Copies a file, replacing the target once the copy is complete.
bool copyFile(const QString& fromDrivePath, const QString& toDrivePath) {
    const QString from = nativeOf(fromDrivePath);
    const QString to = nativeOf(toDrivePath);
    if (from.isEmpty() || to.isEmpty())
        return false;
    QFile source;
    // A source that cannot be opened ends the copy before the target is created.
    if (!qv::win::openRegularFile(source, from))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    for (;;) {
        // Reads in chunks of 1 MiB; an empty chunk with no error marks the end of the file.
        const QByteArray chunk = source.read(1 << 20);
        // The error is tested before emptiness, so a failed read is not taken for the end of the
        // file.
        if (source.error() != QFileDevice::NoError)
            return false;
        if (chunk.isEmpty())
            break;
        if (target.write(chunk) != chunk.size())
            return false;
    }
    // Any earlier return leaves the target uncommitted, so the file that was there stays.
    return target.commit();
}

// The stored picture of one type, or nothing when the picture table has no such row.
std::optional<QByteArray> readPictureRow(const QString& pictureTable, int pictureNumber,
                                         const QString& type) {
    // The cursor's constructor can throw DbError when the table does not open; callers check
    // pictureTableOpens first.
    Cursor pictures(pictureTable);
    if (!pictures.findKey({pictureNumber, type}))
        return std::nullopt;
    return pictures.value(PictureField).toByteArray();
}

bool pictureTableOpens(const QString& pictureTable) {
    try {
        // Opening is the whole test; only DbError becomes false, other exceptions pass on.
        Cursor probe(pictureTable);
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// --- the kit ---------------------------------------------------------------------------------

// The kit for one operation and the window's kit image: every way out releases both.
class KitSession {
public:
    explicit KitSession(TOperationWindow& window) : window_(window) {}
    // The image is deleted while the kit is still loaded, and only then is the kit unloaded.
    ~KitSession() {
        releaseImage();
        if (loaded_)
            UnloadImageGear();
    }
    KitSession(const KitSession&) = delete;
    KitSession& operator=(const KitSession&) = delete;

    bool load() {
        // Recorded so the destructor unloads only a kit that loaded, and releaseImage deletes only
        // through a loaded kit.
        loaded_ = LoadImageGear();
        return loaded_;
    }
    void releaseImage() {
        // The handle is zeroed even when it is not deleted, so a later load never sees a stale
        // one.
        if (window_.KitImage && loaded_)
            gear::IG_image_delete(window_.KitImage);
        window_.KitImage = 0;
    }
    // A reference to the window's own field: kit loads write the new handle straight into the
    // window.
    HIGEAR& image() { return window_.KitImage; }

private:
    TOperationWindow& window_;
    bool loaded_ = false;
};

bool askLargeFile(const TOperationWindow& window) {
    const QString text =
        isSubSet(window)
            ? QStringLiteral("The file is large and will take\r\nsome time to load.Do you still "
                             "wish to copy image.")
            : QStringLiteral("The file is large and will take some time to load.\r\n\r\nDo you "
                             "still wish to continue?");
    return qv::ui::ask(text, qv::ui::YesNo, true) == MsgResult::Yes;
}

QString temporaryPictureFile(const TOperationWindow& window, const QString& imageType) {
    // One fixed name a type in the work directory; each load overwrites the temporary file of the
    // previous one.
    return window.WorkDir + QStringLiteral("~~__rft.") + imageType;
}

// Asks the kit for the file's type and compression; false (after the message) when it cannot
// tell them.
bool kitReadsType(const QByteArray& path) {
    AT_MODE fileType = 0, compression = 0;
    AT_INFO_RECORD record{};
    // A result of 0 means success for this kit call, as for the other kit calls here.
    if (gear::IG_info_get(path.constData(), &fileType, &compression, &record) == 0)
        return true;
    InformationBox(QStringLiteral("Image cannot be loaded."));
    return false;
}

// Loads a file into the kit by name; withInfo asks the kit for its type first (a copy to file).
bool loadFileIntoKit(KitSession& kit, const QString& drivePath, bool withInfo) {
    const QByteArray path = drivePath.toLocal8Bit();
    if (withInfo && !kitReadsType(path))
        return false;
    if (gear::IG_load_file(path.constData(), &kit.image()) != 0) {
        ErrorBox(QStringLiteral("Cannot load image."));
        return false;
    }
    return true;
}

// Loads stored picture bytes into the kit through the work directory's temporary file; the
// first page of a multi-page file.
bool loadStoredPicture(TOperationWindow& window, KitSession& kit, const QByteArray& bytes,
                       const QString& imageType, qint64 imageSize, bool withInfo) {
    // Asked before the temporary is written, so declining writes nothing.
    if (imageSize > LargeImageSize && !askLargeFile(window))
        return false;
    const QString temporary = temporaryPictureFile(window, imageType);
    if (!writeFile(temporary, bytes)) {
        ErrorBox(QStringLiteral("Cannot load image."));
        return false;
    }
    const QByteArray path = temporary.toLocal8Bit();
    AT_INT pages = 0;
    // The page count is read from the temporary file just written, before the type check.
    if (gear::IG_page_count_get(path.constData(), &pages) != 0) {
        InformationBox(QStringLiteral("Image cannot be loaded."));
        return false;
    }
    if (withInfo && !kitReadsType(path))
        return false;
    AT_ERRCOUNT failed = 0;
    // A file of more than one page is loaded through a descriptor opened on it, and that
    // descriptor is closed right after the load whatever its result.
    if (pages > 1) {
        const int fd = qv::win::openRegularFileDescriptor(nativeOf(temporary));
        if (fd < 0) {
            ErrorBox(QStringLiteral("Image cannot be loaded."));
            return false;
        }
        failed = gear::IG_load_FD(fd, 0, 1, 1, &kit.image());
        ::close(fd);
    } else {
        failed = gear::IG_load_file(path.constData(), &kit.image());
    }
    if (failed != 0) {
        ErrorBox(QStringLiteral("Cannot load image."));
        return false;
    }
    return true;
}

// Loads a referenced file into the kit after its media check and the large-file question.
bool loadReferencedFile(TOperationWindow& window, KitSession& kit, const TImageRecord& image,
                        bool withInfo, bool askLarge) {
    if (!CheckMedia(image.ActualFileName, image.ReferenceVolumeLabel, QString()))
        return false;
    // askLarge false skips the size question; a file that cannot be found has size 0 and is never
    // asked about.
    if (askLarge && fileSize(image.ActualFileName) > LargeImageSize && !askLargeFile(window))
        return false;
    return loadFileIntoKit(kit, image.ActualFileName, withInfo);
}

QString pictureTableOpenFailure(const TOperationWindow& window) {
    return isSubSet(window) ? QStringLiteral("Cannot initalise the Album.")
                            : QStringLiteral("Cannot initialise the Album.");
}

// The picture row for a copy; nothing (after its message) when the table cannot be opened or
// the row is missing.
std::optional<QByteArray> fetchPicture(const TOperationWindow& window, const TAlbumRecord& album,
                                       int pictureNumber, const QString& type) {
    // The table is opened first so that readPictureRow's cursor does not throw; a missing row then
    // gets its own message.
    if (!pictureTableOpens(album.PictureTablePath())) {
        ErrorBox(pictureTableOpenFailure(window));
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = readPictureRow(album.PictureTablePath(), pictureNumber, type);
    if (!bytes)
        InformationBox(imageToCopyNotFoundText());
    return bytes;
}

// --- copy to file ----------------------------------------------------------------------------

// A target other than the name the save dialog confirmed is asked about before it is replaced.
bool mayWriteTarget(const QString& chosen, const QString& target) {
    // No second question when the target differs from the confirmed name only in case, since the
    // dialog already asked, or when it does not exist; choosing C:\a\pic.jpg for the JPG row gives
    // C:\a\pic.JPG, which is not asked about again.
    if (qv::win::sameButForCase(target, chosen) || !fileExists(target))
        return true;
    return qv::ui::ask(target + QStringLiteral(" already exists.") + QStringLiteral("\r\n\r\n") +
                           QStringLiteral("Overwrite existing file?"),
                       qv::ui::YesNo, true) == MsgResult::Yes;
}

std::optional<QString> askSaveName(const QString& title, const QString& initialDir,
                                   const QString& fileName, const QString& filters,
                                   int* filterIndex = nullptr) {
    qv::ui::FileDialogRequest request;
    request.mode = qv::ui::FileDialogMode::Save;
    request.title = title;
    request.initialDir = initialDir;
    request.fileName = fileName;
    request.filters = qv::ui::parseFileFilters(filters);
    // The dialog itself asks before overwriting and requires the chosen directory to exist.
    request.overwritePrompt = true;
    request.pathMustExist = true;
    const qv::ui::FileDialogResult result = qv::ui::fileDialog(request);
    // A cancelled dialog or one with no file gives nothing and leaves filterIndex as it was.
    if (!result.accepted || result.files.isEmpty())
        return std::nullopt;
    if (filterIndex)
        *filterIndex = result.filterIndex;
    return result.files.first();
}

QString directoryOf(const QString& drivePath) {
    // Paths use backslashes; a name without one gives an empty directory.
    const int slash = drivePath.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : drivePath.left(slash + 1);
}

QString extensionOf(const QString& drivePath) {
    const int slash = drivePath.lastIndexOf(QLatin1Char('\\'));
    const int dot = drivePath.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the last backslash, so C:\a.b\file gives an empty extension; the
    // result keeps its dot.
    return dot > slash ? drivePath.mid(dot) : QString();
}

void reportSaveFailure() {
    AT_INT code = 0;
    char text[256] = {};
    // Reads the kit's most recent error code; depth and compression codes get the
    // unsuitable-format text, and unlisted codes fall to the general write error.
    gear::IG_error_get(0, text, sizeof text, &code);
    switch (code) {
    case IGE_BIT_DEPTH_NOT_SUPPORTED:
    case IGE_COMPRESSION_NEEDS_OTHER_DEPTH:
    case IGE_JPEG_NEEDS_GRAY_OR_TRUE_COLOUR:
    case IGE_COMPRESSION_NOT_IN_FORMAT:
        InformationBox(UnsuitableForFormatText());
        break;
    case IGE_FORMAT_NOT_WRITABLE:
        InformationBox(QStringLiteral("The image to be save does not suit the specified saving "
                                      "format."));
        break;
    case IGE_FORMAT_HAS_NO_WRITER:
        InformationBox(FormatWithoutWriterText());
        break;
    default:
        ErrorBox(FileNotWrittenText());
        break;
    }
    // Cleared so the next failure report reads only its own error.
    gear::IG_error_clear();
}

// Saves the kit image in a format of the format table. The kit replaces an existing file only
// once the new one is complete, so a failed save leaves the file that was there.
void saveConverted(KitSession& kit) {
    // Starts at the first format row, which is also used when the dialog's index has no row.
    int filterIndex = 1;
    const std::optional<QString> chosen = askSaveName(QStringLiteral("Save Image As..."), QString(),
                                                      QString(), BuildImageFilter(), &filterIndex);
    if (!chosen)
        return;
    const TImageFormat* row = ImageFormatRow(filterIndex);
    if (!row)
        row = ImageFormatRow(1);
    // The chosen extension is replaced by the row's, upper-cased; RemoveFileExtension strips only
    // one to three characters, so pic.jpeg with the JPG row becomes pic.jpeg.JPG.
    const QString target = RemoveFileExtension(*chosen) + QStringLiteral(".") +
                           qv::win::upperCased(QString::fromLatin1(row->Extension));
    if (!mayWriteTarget(*chosen, target))
        return;
    // Tested only after the dialog; a missing kit image shows the load error.
    if (!kit.image()) {
        ErrorBox(QStringLiteral("Cannot load image."));
        return;
    }
    try {
        if (gear::IG_save_file(kit.image(), target.toLocal8Bit().constData(), row->SaveFormat) != 0)
            reportSaveFailure();
    } catch (...) {
        InformationBox(QStringLiteral("Invalid conversion"));
    }
}

// Saves without a change of format: the bytes as they are, under the chosen name with the
// given extension.
void savePlain(const QString& extension, const std::function<bool(const QString&)>& write) {
    const std::optional<QString> chosen = askSaveName(QStringLiteral("Save Image As..."), QString(),
                                                      QString(), QStringLiteral("All Files|*.*"));
    if (!chosen)
        return;
    // The extension is appended as given, without a change of case.
    const QString target = RemoveFileExtension(*chosen) + QStringLiteral(".") + extension;
    if (!mayWriteTarget(*chosen, target))
        return;
    if (!write(target))
        ErrorBox(FileNotWrittenText());
}

// A referenced file the kit cannot read, without a substitute: copied byte for byte under its
// own extension.
void copyUnreadableReference(const TImageRecord& image) {
    if (!CheckMedia(image.ActualFileName, image.ReferenceVolumeLabel, QString()))
        return;
    const std::optional<QString> chosen =
        askSaveName(QStringLiteral("Save Reference File As..."), directoryOf(image.ActualFileName),
                    image.ActualFileName, QStringLiteral("All files|*.*"));
    if (!chosen)
        return;
    // The source file's own extension is kept, dot included.
    const QString target = RemoveFileExtension(*chosen) + extensionOf(image.ActualFileName);
    if (!mayWriteTarget(*chosen, target))
        return;
    if (!copyFile(image.ActualFileName, target))
        ErrorBox(FileNotWrittenText());
}

// The substitute bitmap a reference keeps in its album's picture table.
void copySubstitute(TOperationWindow& window, KitSession& kit, const TAlbumRecord& album,
                    const TImageRecord& image, bool convert) {
    if (!OperationCommonStart(album, true))
        return;
    const std::optional<QByteArray> bytes =
        fetchPicture(window, album, image.PictureNumber, PictureTypeSubst);
    if (!bytes)
        return;
    if (convert) {
        // A substitute is always treated as a BMP, and its byte count decides the large-file
        // question.
        if (loadStoredPicture(window, kit, *bytes, QStringLiteral("BMP"), bytes->size(), true))
            saveConverted(kit);
        return;
    }
    // The lambda holds bytes by reference; savePlain calls it before returning, while bytes still
    // exists.
    savePlain(QStringLiteral("BMP"),
              [&](const QString& target) { return writeFile(target, *bytes); });
}

void copyReference(TOperationWindow& window, KitSession& kit, const TImageRecord& image,
                   bool convert) {
    if (convert) {
        if (loadReferencedFile(window, kit, image, true, true))
            saveConverted(kit);
        return;
    }
    // The medium is checked before the save dialog opens.
    if (!CheckMedia(image.ActualFileName, image.ReferenceVolumeLabel, QString()))
        return;
    savePlain(image.ImageType,
              [&](const QString& target) { return copyFile(image.ActualFileName, target); });
}

} // namespace

void CopyImageToFile(TOperationWindow& window, const TAlbumRecord& album,
                     const TImageRecord& image) {
    // An embedded image needs its picture table, which is checked before the kit is loaded or any
    // question is asked.
    if (!image.ImageReference && !pictureTableOpens(album.PictureTablePath())) {
        ErrorBox(pictureTableOpenFailure(window));
        return;
    }
    // A reference the kit cannot read and without a substitute is copied byte for byte, with no
    // kit and no format question.
    if (image.ImageReference && image.NoImage && !image.SubstituteImage) {
        copyUnreadableReference(image);
        return;
    }
    KitSession kit(window);
    // A kit that does not load ends the copy without a message here.
    if (!kit.load())
        return;
    const bool convert =
        qv::ui::ask(QStringLiteral("Do you wish to change the format of the image?"), qv::ui::YesNo,
                    true) == MsgResult::Yes;
    if (image.ImageReference && image.SubstituteImage) {
        const bool substitute =
            qv::ui::ask(QStringLiteral("A substitute image has been preserved.\r\n\r\nDo you wish "
                                       "to save this substitute, or\r\nsave the display "
                                       "image?\r\n\r\nYes - Save the substitute.\r\nNo - Save the "
                                       "display image."),
                        qv::ui::YesNo, true) == MsgResult::Yes;
        // Any kit image left in the window is released before a new one is loaded into it.
        kit.releaseImage();
        if (substitute)
            copySubstitute(window, kit, album, image, convert);
        else
            copyReference(window, kit, image, convert);
        return;
    }
    if (image.ImageReference) {
        copyReference(window, kit, image, convert);
        return;
    }
    // An embedded image: its stored bytes come from the picture table.
    kit.releaseImage();
    const std::optional<QByteArray> bytes =
        fetchPicture(window, album, image.PictureNumber, PictureTypeImage);
    if (!bytes)
        return;
    if (convert) {
        if (loadStoredPicture(window, kit, *bytes, image.ImageType, image.ImageSize, true))
            saveConverted(kit);
        return;
    }
    savePlain(image.ImageType, [&](const QString& target) { return writeFile(target, *bytes); });
}

void CopyImageToClipboard(TOperationWindow& window, const TAlbumRecord& album,
                          const TImageRecord& image) {
    KitSession kit(window);
    if (!kit.load())
        return;
    // The clipboard takes any image as it is: there is no format question and no type check, but
    // the large-file question is still asked.
    kit.releaseImage();
    if (image.ImageReference) {
        if (!loadReferencedFile(window, kit, image, false, true))
            return;
    } else {
        const std::optional<QByteArray> bytes =
            fetchPicture(window, album, image.PictureNumber, PictureTypeImage);
        if (!bytes)
            return;
        if (!loadStoredPicture(window, kit, *bytes, image.ImageType, image.ImageSize, false))
            return;
    }
    if (gear::IG_clipboard_copy(kit.image(), nullptr) != 0)
        InformationBox(QStringLiteral("Cannot copy image to clipboard."));
}

// --- export ----------------------------------------------------------------------------------

QString RemoveFileExtension(const QString& fileName) {
    // Strips an extension only when one to three characters follow the last dot and that dot lies
    // after the last backslash: pic.jpg gives pic, pic.jpeg and C:\dir.x\file stay whole.
    const int slash = fileName.lastIndexOf(QLatin1Char('\\'));
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return fileName;
    const int fromEnd = int(fileName.size()) - dot; // 2 to 4: an extension of one to three
    if (fromEnd >= 2 && fromEnd <= 4)
        return fileName.left(dot);
    return fileName;
}

QString ExportImageName(int counter, int albumImageCount, const QString& imageType) {
    // The shorter prefix is used for albums of 10000 images or more; albumImageCount is the number
    // of images being exported.
    const QString prefix = albumImageCount < 10000 ? QStringLiteral("IMG") : QStringLiteral("I");
    return ZeroPadJoin(prefix, QString::number(counter), 8) + QStringLiteral(".") + imageType;
}

QString ExportTextFileName(const QString& exportDir) {
    // Tries IMAGE1.TXT, IMAGE2.TXT and so on until it finds a name that does not exist, and
    // returns that name.
    for (int n = 1;; ++n) {
        const QString name =
            exportDir + QStringLiteral("IMAGE") + QString::number(n) + QStringLiteral(".TXT");
        if (!fileExists(name))
            return name;
    }
}

namespace {

struct ExportTexts {
    QString empty;
    QString diskSpace;
    QString report;
};

ExportTexts exportTexts(const TOperationWindow& window) {
    if (isSubSet(window))
        return {QStringLiteral("No Images to export."),
                QStringLiteral("There is not enough disk space to export."),
                QStringLiteral("which can be cross-referenced to the Detail Report.")};
    return {QStringLiteral("No images to export."),
            QStringLiteral("There is not enough disk space to export file."),
            QStringLiteral("which can be cross-referenced to an Image Information Report.")};
}

// The export's list file: lines end in CR LF.
class ExportList {
public:
    bool create(const QString& drivePath) {
        const QString native = nativeOf(drivePath);
        if (native.isEmpty())
            return false;
        file_.setFileName(native);
        // Truncate clears any content a file of that name already had.
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    bool writeLine(const QString& line) {
        const QByteArray bytes = line.toLocal8Bit() + "\r\n";
        return file_.write(bytes) == bytes.size();
    }
    void close() { file_.close(); }

private:
    QFile file_;
};

} // namespace

void ExportAlbumImages(TOperationWindow& window, const TAlbumRecord& album) {
    const ExportTexts texts = exportTexts(window);
    // The current image is remembered so it can be made current again once the export ends.
    const TImageRecord current =
        window.PictureNumber ? ReadImage(window.ImageTable, album.AlbumID, *window.PictureNumber)
                             : TImageRecord();
    const QList<TImageRecord> images = ReadAlbumImages(window.ImageTable, album.AlbumID);
    if (images.isEmpty()) {
        InformationBox(texts.empty);
        return;
    }
    const QString pictureTable = album.PictureTablePath();
    // Only an album whose table was created must open it; without one, every embedded image is
    // treated as missing below.
    if (album.TableCreated && !pictureTableOpens(pictureTable)) {
        ErrorBox(QStringLiteral("Cannot initialise the Album."));
        return;
    }
    // The maintenance library's directory dialog, opened with no last directory.
    QString exportDir;
    bool includeReferences = true;
    // A cancelled dialog or an empty directory ends before any file is created.
    if (!CallGetExportDir(exportDir, includeReferences) || exportDir.isEmpty())
        return;
    // The trailing backslash lets file names be appended directly.
    exportDir = AddBackslash(exportDir);

    const QString listName = ExportTextFileName(exportDir);
    ExportList list;
    if (!list.create(listName)) {
        ErrorBox(FileNotWrittenText());
        return;
    }
    // Deleted explicitly after the loop; processEvents lets it appear before the work starts.
    auto* status = new TStatusForm();
    status->InfoLabel->setText(QStringLiteral("Please Wait..."));
    status->show();
    QCoreApplication::processEvents();

    list.writeLine(QStringLiteral("Images exported from '") + album.Album +
                   QStringLiteral("' to the '") + exportDir + QStringLiteral("' directory. ") +
                   QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    const int count = int(images.size());
    // The export directory's first character is the drive whose free space is checked.
    const QChar drive = exportDir.at(0);
    int counter = 0;
    bool stop = false;
    for (int i = 0; i < count && !stop; ++i) {
        const TImageRecord& image = images[i];
        // Each attempt raises the counter; a name that is taken tries the next one.
        for (;;) {
            // Every attempt uses up a number, including images that are then skipped; if the
            // second image is a skipped reference, the third is written under counter 3.
            ++counter;
            status->InfoLabel->setText(QStringLiteral("Exporting Image ") + QString::number(i + 1) +
                                       QStringLiteral(" of ") + QString::number(count) +
                                       QStringLiteral("..."));
            QCoreApplication::processEvents();
            if (CancelPressed) {
                stop = true;
                break;
            }
            // A negative value means the free space is unknown and does not stop the export.
            const qint64 free = window.DiskFree(drive);
            if (free >= 0 && free < image.ImageSize) {
                WarningBox(texts.diskSpace);
                stop = true;
                break;
            }
            // References left out by the dialog's choice or whose medium is not in are skipped
            // without a list line.
            if (image.ImageReference) {
                if (!includeReferences ||
                    !CheckMedia(image.ActualFileName, image.ReferenceVolumeLabel, QString()))
                    break;
            }
            std::optional<QByteArray> bytes;
            if (!image.ImageReference) {
                // Without a created table an embedded image has no bytes and is treated as
                // missing.
                bytes = album.TableCreated
                            ? readPictureRow(pictureTable, image.PictureNumber, PictureTypeImage)
                            : std::nullopt;
                if (!bytes) {
                    // The list keeps the image's place; the user hears which image is missing.
                    list.writeLine(QString());
                    InformationBox(imageToCopyNotFoundText());
                    break;
                }
            }
            const QString name = ExportImageName(counter, count, image.ImageType);
            // A taken name retries with the next counter, repeating the cancel and space checks.
            if (fileExists(exportDir + name))
                continue;
            // Embedded images are written from their bytes; references are copied from their
            // files.
            const bool written = bytes ? writeFile(exportDir + name, *bytes)
                                       : copyFile(image.ActualFileName, exportDir + name);
            if (!written) {
                // A file that cannot be written stops the export; it is not listed.
                ErrorBox(FileNotWrittenText());
                stop = true;
                break;
            }
            list.writeLine(name + QStringLiteral(" - Image Number: ") +
                           QString::number(image.Position));
            break;
        }
    }
    // The status form is removed before the current image is restored and the closing message is
    // shown.
    delete status;
    if (current.Found)
        window.MakeImageCurrent(current.Position);
    list.close();
    InformationBox(QStringLiteral("Export of images to ") + exportDir + QStringLiteral("\r\n") +
                   QStringLiteral("is complete.") + QStringLiteral("\r\n\r\n") +
                   QStringLiteral("The text file \"") + listName +
                   QStringLiteral("\" contains information") + QStringLiteral("\r\n") +
                   texts.report);
}
