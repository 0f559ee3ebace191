// The editor's image processing (colour depth, orientation, resize) and its saving: Save As
// to any format, and the save in place into the album with a new thumbnail and image fields.
#include "core/fieldnames.h"
#include "main/editform.h"

#include "core/catalogtables.h"
#include "core/imageformats.h"
#include "core/modgear.h"
#include "main/editform_geometry.h"
#include "main/fullslide.h"
#include "main/resizeform.h"
#include "main/texts.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"
#include "platform/win/uppercase.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QtEndian>

namespace {

// The thumbnail bitmap and the stored picture share this base name in the work directory. That
// works because SaveEditedImage runs RecreateThumbnail, which deletes its .bmp, before
// StoreEditedPicture writes its own file.
const QString TemporaryBase = QStringLiteral("~~__rft");
// Length in pixels of the thumbnail's longer side; the shorter side keeps the image's aspect.
constexpr int ThumbnailBox = 128;

void errorBox(const QString& text) {
    qv::ui::showError(text, true);
}

// Paths are held in drive form and turned native before any Qt file call.
QString nativeOf(const QString& drivePath) {
    return qv::win::toNativePath(drivePath);
}

void deleteDriveFile(const QString& drivePath) {
    QFile::remove(nativeOf(drivePath));
}

// The kit image of one routine, released on every way out.
struct KitImage {
    HIGEAR image = 0;
    // Only a nonzero handle is deleted, so a routine that must not free a handle zeroes the field
    // first.
    ~KitImage() {
        if (image != 0)
            gear::IG_image_delete(image);
    }
};

// The box of a failed Save As, chosen by the kit's first error.
void reportSaveFailure() {
    AT_INT code = 0;
    char text[256] = {};
    // Only the first entry on the kit's error list chooses the box. An empty list leaves code 0,
    // which falls to the generic "not written" error.
    gear::IG_error_get(0, text, sizeof text, &code);
    switch (code) {
    case IGE_BIT_DEPTH_NOT_SUPPORTED:
    case IGE_COMPRESSION_NEEDS_OTHER_DEPTH:
    case IGE_JPEG_NEEDS_GRAY_OR_TRUE_COLOUR:
    case IGE_COMPRESSION_NOT_IN_FORMAT:
        qv::ui::showInformation(UnsuitableForFormatText());
        break;
    case IGE_FORMAT_NOT_WRITABLE:
        qv::ui::showInformation(
            QStringLiteral("The image to be saved does not suit the specified saving format."));
        break;
    case IGE_FORMAT_HAS_NO_WRITER:
        qv::ui::showInformation(FormatWithoutWriterText());
        break;
    default:
        qv::ui::showError(FileNotWrittenText());
        break;
    }
    // Emptied so the next kit call starts with no stale entries.
    gear::IG_error_clear();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Colour depth and orientation

void TEditForm::ColourCommand(bool needed, const std::function<AT_ERRCOUNT()>& call,
                              const QString& failure) {
    // The call runs only when an image is held and the depth needs changing. At BitsPerPixel 8,
    // for example, the 256-colour reduction is not called, but the display rectangle, Altered and
    // the repaint below still follow.
    if (needed && WorkImage != 0 && call() != 0)
        errorBox(failure);
    // The kit gives a new raster its own size as display rectangle; the picture keeps its
    // size here, so the zoom the user sees is handed back.
    if (WorkImage != 0)
        gear::IG_device_rect_set(WorkImage, &DisplayRect);
    Altered = true;
    Image1->repaint();
}

void TEditForm::N2Coloursbit1Click() {
    ColourCommand(
        BitsPerPixel > 1,
        [this] { return gear::IG_IP_color_reduce_to_bitonal(WorkImage, 1, 128, 0, 0, 0); },
        QStringLiteral("Unable to reduce colours."));
}

void TEditForm::N16Colours1Click() {
    ColourCommand(
        BitsPerPixel > 4,
        [this] { return gear::IG_IP_color_reduce_octree(WorkImage, 0, 16, 0, 0); },
        QStringLiteral("Unable to reduce colours."));
}

void TEditForm::N256Colours8bit2Click() {
    ColourCommand(
        BitsPerPixel > 8, [this] { return gear::IG_IP_color_reduce_median_cut(WorkImage, 0, 256); },
        QStringLiteral("Unable to reduce colours."));
}

void TEditForm::N16Colours4bit1Click() {
    // The three promotion handlers differ only in the mode they pass and the depth below which
    // they act.
    ColourCommand(
        BitsPerPixel < 4, [this] { return gear::IG_IP_color_promote(WorkImage, 1); },
        QStringLiteral("Unable to incease colours."));
}

void TEditForm::N256Colours8bit1Click() {
    ColourCommand(
        BitsPerPixel < 8, [this] { return gear::IG_IP_color_promote(WorkImage, 2); },
        QStringLiteral("Unable to incease colours."));
}

void TEditForm::N16MillionColours24bit1Click() {
    ColourCommand(
        BitsPerPixel < 24, [this] { return gear::IG_IP_color_promote(WorkImage, 3); },
        QStringLiteral("Unable to incease colours."));
}

void TEditForm::OrientationCommand(const std::function<AT_ERRCOUNT()>& call,
                                   const QString& failure) {
    // Any failure is only reported; Altered is still set and the view is rebuilt at zoom 1.0
    // through SetZoomRect, as after a resize, because the raster's sides may have changed.
    if (call() != 0)
        errorBox(failure);
    Altered = true;
    SetZoomRect(1.0);
}

void TEditForm::Flip1Click() {
    OrientationCommand([this] { return gear::IG_IP_flip(WorkImage, 1); },
                       QStringLiteral("Could not flip image."));
}

void TEditForm::Mirror1Click() {
    OrientationCommand([this] { return gear::IG_IP_flip(WorkImage, 0); },
                       QStringLiteral("Could not mirror image."));
}

void TEditForm::N901Click() {
    OrientationCommand([this] { return gear::IG_IP_rotate_multiple_90(WorkImage, 1); },
                       QStringLiteral("Could not rotate image."));
}

void TEditForm::N1801Click() {
    OrientationCommand([this] { return gear::IG_IP_rotate_multiple_90(WorkImage, 2); },
                       QStringLiteral("Could not rotate image."));
}

void TEditForm::N2701Click() {
    OrientationCommand([this] { return gear::IG_IP_rotate_multiple_90(WorkImage, 3); },
                       QStringLiteral("Could not rotate image."));
}

void TEditForm::Resize1Click() {
    // The dialog starts from the current dimensions and edits them in place.
    int width = ImageWidth, height = ImageHeight;
    if (!ShowResizeDialog(width, height))
        return;
    // The dialog refuses sides of no pixels; an image without area is never made.
    if (width <= 0 || height <= 0)
        return;
    gear::IG_IP_resize(WorkImage, width, height, 0);
    SetZoomRect(1.0);
    Altered = true;
}

// ---------------------------------------------------------------------------------------------
// Full screen

void TEditForm::FullScreen1Click() {
    if (WorkImage == 0)
        return;
    // Created without a parent and deleted explicitly after its modal run.
    auto* slide = new TFullSlide(nullptr);
    AT_INT w = 0, h = 0, bits = 0;
    if (gear::IG_image_dimensions_get(WorkImage, &w, &h, &bits) == 0) {
        const QSize screen = slide->size();
        // An image without area has no scale to show it at.
        if (const std::optional<QRect> place = FullSlidePlacement(screen, w, h)) {
            slide->Image1->setGeometry(*place);
            const AT_RECT rect{0, 0, place->width(), place->height()};
            gear::IG_device_rect_set(WorkImage, &rect);
            slide->SetFullSlideImage(WorkImage);
            slide->exec();
        }
    }
    delete slide;
    gear::IG_device_rect_set(WorkImage, &DisplayRect);
    Image1->update();
}

// ---------------------------------------------------------------------------------------------
// Save As

bool TEditForm::RunSaveAs(bool reportUnexpected) {
    qv::ui::FileDialogRequest request;
    request.mode = qv::ui::FileDialogMode::Save;
    // The dialog's filter index maps to a format row through ImageFormatRow; a row that is not
    // found writes nothing.
    request.filters = qv::ui::parseFileFilters(BuildImageFilter());
    request.filterIndex = SaveFilterIndex;
    request.overwritePrompt = true;
    request.pathMustExist = true;
    const qv::ui::FileDialogResult result = qv::ui::fileDialog(request);
    if (!result.accepted || result.files.isEmpty())
        return false;
    const TImageFormat* row = ImageFormatRow(result.filterIndex);
    if (!row)
        return false;
    // Stored only once a valid row is found, so the next dialog in this window opens on the last
    // used format.
    SaveFilterIndex = result.filterIndex;
    const QString path = SaveAsTarget(result.files.first(), QString::fromLatin1(row->Extension));
    // Unexpected exceptions end in false. The "Invalid conversion" box appears only when asked
    // for; SaveEditedImage's fallback Save As passes false.
    try {
        // An older error left on the list must not choose the message of this one.
        gear::IG_error_clear();
        if (gear::IG_save_file(WorkImage, path.toLocal8Bit().constData(), row->SaveFormat) != 0) {
            qv::ui::beep();
            reportSaveFailure();
            return false;
        }
    } catch (...) {
        if (reportUnexpected)
            qv::ui::showInformation(QStringLiteral("Invalid conversion"), true);
        return false;
    }
    return true;
}

void TEditForm::SaveAs1Click() {
    RunSaveAs(true);
}

// ---------------------------------------------------------------------------------------------
// Saving in place

void TEditForm::SaveFile1Click() {
    SaveEditedImage(false);
    // SaveEditedImage's early returns can leave the progress panel up, so it is hidden here
    // whatever the outcome.
    HideProgress();
}

bool TEditForm::SaveEditedImage(bool Ask) {
    // Multi-page images are refused before any question or record change.
    if (PageCount > 1) {
        qv::ui::showInformation(QStringLiteral("Cannot save a multiple page image."), true);
        return false;
    }
    // The questions stand alone on the screen: the progress panel comes when the work begins
    // (shown before them, it stood as a blank strip behind the box).
    if (!SaveInPlace) {
        // "No" drops the edits and returns true. "Yes" returns true only after Save As writes the
        // image.
        const qv::ui::MsgResult answer = qv::ui::ask(
            QStringLiteral("Writing of this image type is not supported.\r\nDo you wish to save "
                           "the edits to another file?"),
            qv::ui::YesNo, true);
        // The edits are dropped only when the user says so or once they are in another file;
        // a cancelled or failed Save As keeps the editor open with them.
        if (answer == qv::ui::MsgResult::Yes && !RunSaveAs(false))
            return false;
        Altered = false;
        return true;
    }
    if (!Altered)
        return true;
    if (Ask) {
        const qv::ui::MsgResult answer =
            qv::ui::ask(QStringLiteral("The Image has been altered.\r\nDo you want to replace it?"),
                        qv::ui::YesNoCancel, true);
        // None, a box closed without a choice, counts as Cancel: the caller must not go on.
        if (answer == qv::ui::MsgResult::Cancel || answer == qv::ui::MsgResult::None)
            return false;
        // "No" returns true with Altered unchanged and the album's image untouched, so the caller
        // can proceed.
        if (answer == qv::ui::MsgResult::No)
            return true;
    }

    ShowProgress(QStringLiteral("Please wait..."));
    ShowProgress(QStringLiteral("Re-creating Thumbnail..."));
    try {
        // The album record goes into edit first because RecreateThumbnail writes its thumbnail
        // field. Every later failure calls cancelRecord to drop that pending change.
        FotoTable.edit();
    } catch (const std::exception&) {
        errorBox(QStringLiteral("Cannot create thumbnail."));
        return false;
    }
    auto cancelRecord = [this] {
        try {
            // Cancels only a record still in Edit, and swallows its own exceptions so cleanup
            // never replaces the message already shown.
            if (FotoTable.state() == qv::db::EditState::Edit)
                FotoTable.cancel();
        } catch (const std::exception&) {
        }
    };
    if (!RecreateThumbnail()) {
        cancelRecord();
        return false;
    }

    // The reference flag picks the target: false stores the bytes in the picture table, true
    // rewrites the file named in the record.
    const bool reference = FotoTable.value(ImageReferenceField).toBool();
    if (!reference) {
        ShowProgress(QStringLiteral("Transferring Image..."));
        if (!StoreEditedPicture()) {
            cancelRecord();
            return false;
        }
    } else {
        ShowProgress(QStringLiteral("Saving Image..."));
        const QString target = FotoTable.value(ActualFileNameField).toString();
        gear::IG_error_clear();
        // The kit writes the whole file under a temporary name beside the target and only then
        // puts it in the target's place, so a failed write leaves the old file as it was.
        if (gear::IG_save_file(WorkImage, target.toLocal8Bit().constData(),
                               SaveFormatFor(SourceFileType, SourceCompression)) != 0) {
            errorBox(QStringLiteral("Problem with file type. The Image did not save."));
            qv::ui::showError(target);
            gear::IG_error_clear();
            cancelRecord();
            return false;
        }
        // Size and type come from the file actually written; "photo.jpg" gives type "JPG".
        const QFileInfo written(nativeOf(target));
        ImageSize = written.size();
        ImageTypeText = qv::win::upperCased(written.suffix());
        RefreshDimensions();
        AT_MODE fileType = 0, compression = 0;
        // The info header is read again from the written file, so the stored planes, colours and
        // compression describe what is now on disk.
        if (gear::IG_info_get(target.toLocal8Bit().constData(), &fileType, &compression,
                              &ImageInfoHeader) != 0) {
            qv::ui::showInformation(QStringLiteral("Image information not loaded."), true);
            cancelRecord();
            return false;
        }
        SourceFileType = fileType;
        SourceCompression = compression;
    }

    ShowProgress(QStringLiteral("Saving Information..."));
    const QList<QPair<QString, QVariant>> fields = {
        {QStringLiteral("Image Type"), ImageTypeText},
        {QStringLiteral("Image Width"), ImageWidth},
        {QStringLiteral("Image Height"), ImageHeight},
        {QStringLiteral("Image Bits per pixel"), BitsPerPixel},
        {QStringLiteral("Image Planes"), int(ImageInfoHeader.planes)},
        {QStringLiteral("Image Colours"), qlonglong(ImageInfoHeader.colourCount)},
        {QStringLiteral("Image Compression"), CompressionName(SourceCompression)},
        {QStringLiteral("Image Size"), qlonglong(ImageSize)},
        {QStringLiteral("Image Pages"), PageCount},
    };
    // Stops at the first field that cannot be set, leaving the rest unchanged; the post below is
    // still tried.
    for (const auto& [field, value] : fields) {
        try {
            FotoTable.setValue(field, value);
        } catch (const std::exception&) {
            break;
        }
    }
    try {
        if (Altered)
            FotoTable.setValue(DateEnteredField, QDate::currentDate());
        FotoTable.post();
    } catch (const std::exception&) {
        // A record that cannot be written is no saved image: the editor stays open.
        cancelRecord();
        qv::ui::showError(QStringLiteral("Image information not saved."), true);
        return false;
    }
    // Only a posted record clears Altered and hides the panel; every failure above returns with
    // the edits held.
    HideProgress();
    Altered = false;
    return true;
}

bool TEditForm::StoreEditedPicture() {
    QString extension;
    // The temporary file takes the extension of the source's type and compression, so the stored
    // bytes keep the original format.
    ExtensionFor(SourceFileType, SourceCompression, extension);
    const QString file = WorkDirectory + TemporaryBase + QStringLiteral(".") + extension;
    auto cancelRow = [this] {
        try {
            if (SlidTable.state() != qv::db::EditState::Browse)
                SlidTable.cancel();
        } catch (const std::exception&) {
        }
    };
    try {
        if (!SlidTable.isOpen())
            SlidTable.open(PictureTablePath);
        // The row keyed by picture number and "IMAGE" is edited when found, else inserted with
        // both key fields set.
        if (SlidTable.findKey({PictureNumber, QStringLiteral("IMAGE")})) {
            SlidTable.edit();
        } else {
            SlidTable.insert();
            SlidTable.setValue(PictureNumberField, PictureNumber);
            SlidTable.setValue(PictureTypeField, QStringLiteral("IMAGE"));
        }
    } catch (const std::exception&) {
        cancelRow();
        errorBox(QStringLiteral("Unable to save Image."));
        return false;
    }
    // Removes any leftover file of the same name before the kit writes.
    deleteDriveFile(file);
    const QByteArray fileName = file.toLocal8Bit();
    if (gear::IG_save_file(WorkImage, fileName.constData(),
                           SaveFormatFor(SourceFileType, SourceCompression)) != 0) {
        gear::IG_error_clear();
        cancelRow();
        errorBox(QStringLiteral("Unable to save Image."));
        return false;
    }
    QFile written(nativeOf(file));
    // The size is read from the file name before the file is opened.
    ImageSize = written.size();
    RefreshDimensions();
    AT_MODE fileType = 0, compression = 0;
    if (gear::IG_info_get(fileName.constData(), &fileType, &compression, &ImageInfoHeader) != 0) {
        cancelRow();
        deleteDriveFile(file);
        qv::ui::showInformation(QStringLiteral("Image information not loaded."), true);
        return false;
    }
    SourceFileType = fileType;
    SourceCompression = compression;
    // An unopenable or empty file leaves no bytes, which the throw below turns into the common
    // failure path: cancel, delete and report.
    QByteArray bytes;
    if (written.open(QIODevice::ReadOnly))
        bytes = written.readAll();
    written.close();
    try {
        if (bytes.isEmpty())
            throw std::runtime_error("temporary file unreadable");
        SlidTable.setValue(PictureField, QByteArray());
        SlidTable.setValue(PictureField, bytes);
        SlidTable.post();
    } catch (const std::exception&) {
        cancelRow();
        deleteDriveFile(file);
        errorBox(QStringLiteral("Unable to save Image."));
        return false;
    }
    // The type text is set only after the row is posted, from the source extension upper-cased.
    ImageTypeText = qv::win::upperCased(extension);
    deleteDriveFile(file);
    return true;
}

bool TEditForm::RecreateThumbnail() {
    // Lets the progress panel shown just before paint ahead of the slow kit work.
    QCoreApplication::processEvents();
    if (WorkImage == 0)
        return false;
    const QString failure = QStringLiteral("Cannot create thumbnail.");
    AT_INT width = 0, height = 0, bits = 0;
    // A side of no pixels has no aspect to keep.
    if (gear::IG_image_dimensions_get(WorkImage, &width, &height, &bits) != 0 || width <= 0 ||
        height <= 0) {
        errorBox(failure);
        return false;
    }
    // The longer side gets 128 and the other scales: 400x300 gives 128x96, 300x400 gives 96x128,
    // and a square takes the second branch, giving 128x128.
    QSize size = width > height
                     ? QSize(ThumbnailBox, RoundHalfEven(double(height) / width * ThumbnailBox))
                     : QSize(RoundHalfEven(double(width) / height * ThumbnailBox), ThumbnailBox);
    // Extreme shapes round a side to zero (1000x1 gives 0.128, so 0); the side is raised to 1
    // pixel.
    size = size.expandedTo(QSize(1, 1));
    KitImage thumbnail;
    if (gear::IG_IP_thumbnail_create(WorkImage, &thumbnail.image, size.width(), size.height(), 0) !=
        0) {
        // The handle is zeroed after a failed create so KitImage deletes nothing.
        thumbnail.image = 0;
        errorBox(failure);
        return false;
    }
    // Thumbnails of more than 8 bits per pixel are cut to a 256-colour palette before being
    // written as a bitmap.
    if (bits > 8 && gear::IG_IP_color_reduce_median_cut(thumbnail.image, 0, 256) != 0) {
        errorBox(failure);
        return false;
    }
    const QString file = WorkDirectory + TemporaryBase + QStringLiteral(".bmp");
    if (gear::IG_save_file(thumbnail.image, file.toLocal8Bit().constData(), IG_FORMAT_BMP) != 0) {
        gear::IG_error_clear();
        errorBox(failure);
        return false;
    }
    QFile bitmapFile(nativeOf(file));
    QByteArray bitmap;
    if (bitmapFile.open(QIODevice::ReadOnly))
        bitmap = bitmapFile.readAll();
    bitmapFile.close();
    deleteDriveFile(file);
    if (bitmap.isEmpty()) {
        errorBox(failure);
        return false;
    }
    try {
        // The bitmap bytes are wrapped and written into the album record that SaveEditedImage put
        // in edit; posting is left to SaveEditedImage.
        FotoTable.setValue(ThumbnailField, WrapThumbnailBitmap(bitmap));
    } catch (const std::exception&) {
        errorBox(failure);
        return false;
    }
    return true;
}
