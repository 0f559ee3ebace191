/*
 * Finds and loads the full picture of an image record for the one-per-page and up-to-four reports,
 * and prints a loaded kit image into a report rectangle. ChooseImageSource picks between a
 * referenced file and the album's picture table. LoadReportImage runs the media check, then either
 * hands the file to loadFile or copies the embedded picture to a temporary file and loads that.
 * MultipagePage chooses the page read from FlashPix and Photo CD files, which are loaded through
 * an open file descriptor rather than a path. The loader keeps the album's picture table open
 * across calls while the album stays the same, and most load failures go through failure, which
 * may set stopFlag.
 */
#include "reports/reportimage.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/modgear.h"
#include "core/tools.h"
#include "platform/report/livework.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"
#include "platform/win/regularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

using qv::db::Cursor;
using qv::ui::MsgResult;

namespace {

bool flag(const Cursor& c, const char* field) {
    return c.value(QString::fromLatin1(field)).toBool();
}

QString text(const Cursor& c, const char* field) {
    return c.value(QString::fromLatin1(field)).toString();
}

} // namespace

// Only the first character of the Windows directory is kept, so "D:\WINDOWS" gives
// "D:\QVTEMP\TEMP."; an empty directory falls back to drive C. The loader appends the image type,
// giving names such as "D:\QVTEMP\TEMP.JPG".
QString TempFilePrefix() {
    const QString windows = qv::win::windowsDirectory();
    const QChar letter = windows.isEmpty() ? QLatin1Char('C') : windows.at(0);
    return QString(letter) + QStringLiteral(":\\QVTEMP\\TEMP.");
}

// The substitute is used when the record has one and either has no image of its own or the report
// asks for substitutes. A referenced substitute keeps the file name with its last four characters
// swapped, so "PHOTO.JPG" becomes "PHOTO.BMP"; an embedded one is the SUBST picture. Only embedded
// sources carry the album name for the media check.
ImageSource ChooseImageSource(const Cursor& album, const Cursor& image, bool useSubstitutes) {
    ImageSource s;
    const bool substitute =
        flag(image, "Substitute Image") && (flag(image, "No Image") || useSubstitutes);
    if (flag(image, "Image Reference")) {
        s.referenced = true;
        s.path = text(image, "Actual File Name");
        if (substitute)
            s.path = s.path.left(qMax(0, s.path.size() - 4)) + QStringLiteral(".BMP");
        s.volumeLabel = text(image, "Reference Volume Label");
    } else {
        s.path = text(album, "Location") + text(album, "Album ID") + QStringLiteral(".DB");
        s.volumeLabel = text(album, "Volume Label");
        s.albumName = text(album, "Album");
        s.pictureType = substitute ? PictureTypeSubst : PictureTypeImage;
    }
    return s;
}

// One per page reads page 1 of FlashPix and page 5 of Photo CD; up to four reads FlashPix page 1
// at high resolution and page 2 otherwise, and Photo CD page 5 at high resolution and page 1
// otherwise.
int MultipagePage(LoaderStyle style, const QString& imageType, bool highResolution) {
    const bool fpx = imageType == QLatin1String("FPX");
    const bool pcd = imageType == QLatin1String("PCD");
    if (!fpx && !pcd)
        return 0;
    if (style == LoaderStyle::OnePerPage)
        return fpx ? 1 : 5;
    if (fpx)
        return highResolution ? 1 : 2;
    return highResolution ? 5 : 1;
}

bool CheckReportMedia(const QString& path, const QString& volumeLabel, const QString& albumName) {
    return CheckMedia(path, volumeLabel, albumName);
}

ReportImageLoader::ReportImageLoader(LoaderStyle style, QString tempPrefix)
    : style_(style), tempPrefix_(std::move(tempPrefix)) {}

ReportImageLoader::~ReportImageLoader() = default;

void ReportImageLoader::closePictureTable() {
    table3_.close();
    table3Name_.clear();
}

// Returns false every time, so callers can return its result directly. One per page asks whether
// to go on and sets stopFlag on any answer but Yes; up to four only informs.
bool ReportImageLoader::failure(const QString& onePerPageText, const QString& upToFourText) {
    if (style_ == LoaderStyle::OnePerPage) {
        if (qv::ui::messageBox(qv::ui::MsgKind::Information, onePerPageText, qv::ui::YesNo) !=
            MsgResult::Yes)
            stopFlag = true;
    } else {
        qv::ui::showInformation(upToFourText);
    }
    return false;
}

// Loads a file through the kit: the multi-page types through an open file handle of
// openPath, any other through its path. Returns whether the kit reported no error; a kit
// exception passes to the caller.
bool ReportImageLoader::loadFile(const QString& path, const QString& openPath,
                                 const QString& imageType, HIGEAR& out) {
    // Starts as a failure value, so the result is true only when the kit's call stores 0 or less.
    int errors = 99;
    const int page = MultipagePage(style_, imageType, highResolution);
    if (page > 0) {
        // openPath, not path, is opened here, so for a referenced record the multi-page branch
        // reads the record's own file name even when path names its .BMP substitute.
        const int fd = qv::win::openRegularFileDescriptor(qv::win::toNativePath(openPath));
        // Closes the descriptor on every way out, a kit exception included; a descriptor that
        // failed to open (negative) is left alone.
        struct Closer {
            int fd;
            ~Closer() {
                if (fd >= 0)
                    ::close(fd);
            }
        } closer{fd};
        qv::report::runWithWindowsLive(
            [&] { errors = gear::IG_load_FD(fd, 0, uint32_t(page), 1, &out); });
    } else {
        const QByteArray name = path.toLocal8Bit();
        qv::report::runWithWindowsLive(
            [&] { errors = gear::IG_load_file(name.constData(), &out); });
    }
    return errors <= 0;
}

// out is cleared first, so every false return leaves no image. A failed media check asks whether
// to go on under one per page, and under up to four returns false with no message of its own. Kit
// exceptions become an "IG Load FD Error" or "IG Load File Error" box and return false without
// touching stopFlag.
bool ReportImageLoader::LoadReportImage(const Cursor& album, const Cursor& image, HIGEAR& out) {
    // Shows the text only when a callback is set, then lets the event loop paint it.
    const auto progress = [this](const QString& t) {
        if (showProgress)
            showProgress(t);
        QCoreApplication::processEvents();
    };
    out = 0;
    QCoreApplication::processEvents();
    // Only one per page shows this locating step; the later steps use progress under both styles.
    if (style_ == LoaderStyle::OnePerPage && showProgress)
        showProgress(QStringLiteral("Locating Image..."));
    const ImageSource src = ChooseImageSource(album, image, useSubstitutes);
    if (!CheckReportMedia(src.path, src.volumeLabel, src.albumName)) {
        if (style_ == LoaderStyle::OnePerPage &&
            qv::ui::messageBox(
                qv::ui::MsgKind::Information,
                QStringLiteral("Do you wish to continue to print the rest of the images?"),
                qv::ui::YesNo) != MsgResult::Yes)
            stopFlag = true;
        return false;
    }
    const QString imageType = text(image, "Image Type");
    if (src.referenced) {
        progress(QStringLiteral("Reading file..."));
        bool ok = false;
        try {
            ok = loadFile(src.path, text(image, "Actual File Name"), imageType, out);
        } catch (...) {
            const bool fd = MultipagePage(style_, imageType, highResolution) > 0;
            qv::ui::showInformation(fd ? QStringLiteral("IG Load FD Error")
                                       : QStringLiteral("IG Load File Error"));
            return false;
        }
        if (ok)
            return true;
        return failure(QStringLiteral("Could not read image from file. Do you wish to continue "
                                      "to print the rest of the images?"),
                       QStringLiteral("Could not read image from file."));
    }

    // Embedded: the album's picture table stays open while the album does not change.
    const QString location = text(album, "Location");
    const QString albumId = text(album, "Album ID");
    const QString tableName = location + albumId + QStringLiteral(".DB");
    // The table is reopened only when none is open or the album's table name changed, so the
    // images of one album share one open table.
    if (!table3_.isOpen() || table3Name_ != tableName) {
        table3_.close();
        table3_.open(tableName);
        table3Name_ = tableName;
    }
    // Looked up by the image's picture number together with the chosen type, IMAGE or SUBST.
    if (!table3_.findKey({image.value(PictureNumberField), src.pictureType}))
        return failure(QStringLiteral("Image record not found. Do you wish to continue to "
                                      "print the rest of the images?"),
                       QStringLiteral("Image record not found."));
    progress(QStringLiteral("Reading image..."));
    // The temporary name ends in the stored image type, for example "C:\QVTEMP\TEMP.PCD".
    const QString tempPath = tempPrefix_ + imageType;
    const QString nativeTemp = qv::win::toNativePath(tempPath);
    // The picture is read before the kit's part: a table that cannot give it is the report's
    // error, as any other failure of the table.
    const QByteArray picture = table3_.value(PictureField).toByteArray();
    bool ok = false;
    try {
        // Creates the folder when needed. If the file cannot be opened for writing, ok stays false
        // and the "from field" failure follows.
        QDir().mkpath(QFileInfo(nativeTemp).path());
        QFile f(nativeTemp);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(picture);
            f.close();
            ok = loadFile(tempPath, tempPath, imageType, out);
        }
    } catch (...) {
        // The temporary file's removal is attempted both here on the exception path and after a
        // normal load below.
        QFile::remove(nativeTemp);
        const bool fd = MultipagePage(style_, imageType, highResolution) > 0;
        qv::ui::showInformation(fd ? QStringLiteral("IG Load FD Error")
                                   : QStringLiteral("IG Load File Error"));
        return false;
    }
    QFile::remove(nativeTemp);
    if (ok)
        return true;
    return failure(QStringLiteral("Could not read image from field. Do you wish to continue to "
                                  "print the rest of the images?"),
                   QStringLiteral("Could not read image from field."));
}

// The image's desktop pattern is cleared before the output check, so it happens even while output
// is suppressed. The four coordinates go through the report's device conversion and replace
// whatever device rectangle the image had.
void PrintKitImageRect(qv::report::ReportSystem& report, HIGEAR image, double x1, double y1,
                       double x2, double y2) {
    const AT_DESKTOP_PATTERN none{0, {0, 0, 0}, {0, 0, 0}};
    gear::IG_display_desktop_pattern_set(image, &none);
    if (report.outputSuppressed())
        return;
    QPainter* dc = report.deviceContext();
    if (!dc)
        return;
    AT_RECT rect{};
    gear::IG_device_rect_get(image, &rect);
    rect = AT_RECT{report.xDevice(x1), report.yDevice(y1), report.xDevice(x2), report.yDevice(y2)};
    gear::IG_device_rect_set(image, &rect);
    // A photograph is decoded in full and drawn at the printer's resolution here: seconds
    // for a large one, during which the status window must paint and take its Cancel.
    qv::report::runWithWindowsLive([&] { gear::IG_print_image(image, dc, 1); });
}
