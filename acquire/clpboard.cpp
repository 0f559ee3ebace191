/*
 * Imports the clipboard's image into an album. RunClipboardImport shows the wait box, loads the
 * kit, checks for and pastes a clipboard image, and hands it to a ClipboardImport. That object
 * opens LkAlbumTable and FotoTable, then SaveClipboardImage stores the image. A new image takes
 * the album's next picture and position numbers. An update requires the existing image record and
 * its embedded picture row. The save runs in a fixed order: thumbnail, picture store, image
 * information, then post. A failed step cancels the unposted record. The kit image and the kit are
 * released at the end whatever the outcome.
 */
#include "acquire/clpboard.h"

#include "acquire/acquirecall.h"
#include "acquire/texts.h"
#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/imageformats.h"
#include "core/modgear.h"
#include "platform/ui/messagebox.h"

#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

namespace {

using qv::db::EditState;

const QString Alias = QStringLiteral(":QUORVELLA:");

// One import: the clipboard's kit image, the tables and the picture table of the album.
class ClipboardImport {
public:
    ClipboardImport(TClipboardForm& box, HIGEAR image) : box_(box), image_(image) {}
    // Cancels an edit left open when SaveClipboardImage returns or throws mid-way, before the
    // caller deletes the image.
    ~ClipboardImport() {
        if (FotoTable.isOpen() && FotoTable.state() != EditState::Browse)
            FotoTable.cancel();
    }

    bool openTables();
    bool SaveClipboardImage();

    qv::db::Cursor LkAlbumTable;
    qv::db::Cursor FotoTable;
    AlbumPictureStore SlidTable{AcquirePath::Clipboard};

private:
    bool StoreClipboardPicture(int pictureNumber, qint64& size);
    void writeImageInformation(qint64 size);
    // Returns false so that each failed step can end with "return fail();".
    bool fail() {
        if (FotoTable.state() != EditState::Browse)
            FotoTable.cancel();
        return false;
    }

    TClipboardForm& box_;
    HIGEAR image_;
};

bool ClipboardImport::openTables() {
    try {
        // Each table is opened in its own try so the message names the table that failed.
        LkAlbumTable.open(Alias + LkAlbumTableName);
    } catch (const std::exception&) {
        qv::ui::showError(QStringLiteral("Cannot initialise the data table ") + LkAlbumTableName +
                              QStringLiteral("."),
                          true);
        return false;
    }
    try {
        FotoTable.open(Alias + FotoInfoTableName);
    } catch (const std::exception&) {
        qv::ui::showError(QStringLiteral("Cannot initialise the data table") + FotoInfoTableName +
                              QStringLiteral("."),
                          true);
        return false;
    }
    // Leaves LkAlbumTable on the call's album; SaveClipboardImage reads the album id from it.
    if (!LkAlbumTable.findKey({CurrentAcquireCall().albumId})) {
        qv::ui::showError(QStringLiteral("Cannot locate the Album."), true);
        return false;
    }
    return true;
}

bool ClipboardImport::StoreClipboardPicture(int pictureNumber, qint64& size) {
    // Stored in BMP format under pictureNumber; size receives the stored size.
    return SlidTable.storeImage(LkAlbumTable, pictureNumber, image_, CurrentAcquireCall().workDir,
                                IG_FORMAT_BMP, QStringLiteral(".bmp"),
                                QStringLiteral("Image cannot be saved."), size);
}

void ClipboardImport::writeImageInformation(qint64 size) {
    const AT_INFO_RECORD* header = nullptr;
    AT_INT width = 0, height = 0, bits = 0;
    AT_MODE compression = 0;
    const QString partial = QStringLiteral("Cannot determine all image  information.");
    // Header and dimension failures only warn. A missing header later writes 1 plane and 0
    // colours.
    if (gear::IG_image_DIB_pntr_get(image_, &header) != 0 || !header)
        qv::ui::showWarning(partial, true);
    if (gear::IG_image_dimensions_get(image_, &width, &height, &bits) != 0)
        qv::ui::showWarning(partial, true);
    // Without compression information, no information field is written at all.
    if (gear::IG_image_compression_type_get(image_, &compression) != 0) {
        qv::ui::showWarning(QStringLiteral("Cannot determine image compression  information."),
                            true);
        return;
    }
    FotoTable.setValue(ImageTypeField, QStringLiteral("BMP"));
    FotoTable.setValue(ImageSizeField, size);
    FotoTable.setValue(ImageWidthField, width);
    FotoTable.setValue(ImageHeightField, height);
    FotoTable.setValue(ImageBitsPerPixelField, bits);
    FotoTable.setValue(ImagePlanesField, header ? int(header->planes) : 1);
    FotoTable.setValue(ImageColoursField, header ? qint64(header->colourCount) : 0);
    FotoTable.setValue(ImageCompressionField, CompressionName(compression));
    FotoTable.setValue(ImagePagesField, 1);
}

bool ClipboardImport::SaveClipboardImage() {
    const AcquireCall& call = CurrentAcquireCall();
    const QString albumId = LkAlbumTable.value(AlbumIdField).toString();
    box_.showStep(QStringLiteral("Please wait..."));
    // An update keeps the call's picture number.
    int pictureNumber = call.pictureNumber;
    AlbumNumbers numbers;
    if (call.newImages) {
        if (!ReadAlbumNumbers(albumId, AcquirePath::Clipboard, numbers))
            return false;
        // For example, highest picture 7 and position 7 make this image picture 8 at position 8.
        ++numbers.highestPicture;
        ++numbers.highestPosition;
        pictureNumber = numbers.highestPicture;
    } else {
        if (!LkAlbumTable.findKey({call.albumId})) {
            qv::ui::showInformation(QStringLiteral("Cannot locate the Album."), true);
            return false;
        }
        if (!FotoTable.findKey({call.albumId, call.pictureNumber})) {
            qv::ui::showInformation(ImageNotFoundForUpdateText(), true);
            return false;
        }
        if (!SlidTable.open(LkAlbumTable))
            return false;
        // Only an embedded image has a picture row to take the clipboard's bitmap.
        if (!SlidTable.table().findKey({call.pictureNumber, PictureTypeImage})) {
            qv::ui::showInformation(PictureNotFoundForUpdateText());
            return false;
        }
    }
    // The record is opened only after every check, so a refusal above leaves nothing to cancel.
    if (call.newImages)
        FotoTable.append();
    else
        FotoTable.edit();

    box_.showStep(QStringLiteral("Creating Thumbnail..."));
    if (!CreateThumbnail(image_, call.workDir, AcquirePath::Clipboard, FotoTable))
        return fail();

    box_.showStep(QStringLiteral("Transferring Image..."));
    qint64 size = 0;
    if (!StoreClipboardPicture(pictureNumber, size))
        return fail();

    box_.showStep(QStringLiteral("Saving Information..."));
    // The information is written only when the stored picture row is found again.
    if (SlidTable.table().findKey({pictureNumber, PictureTypeImage}))
        writeImageInformation(size);
    // The file name is left empty: the image lives in the album's picture table.
    FotoTable.setValue(ActualFileNameField, QVariant());
    FotoTable.setValue(NoImageField, false);
    FotoTable.setValue(SubstituteImageField, false);
    FotoTable.setValue(DateEnteredField, QDate::currentDate());
    FotoTable.setValue(ImageReferenceField, false);
    if (call.newImages) {
        FotoTable.setValue(AlbumIdField, albumId);
        FotoTable.setValue(PictureNumberField, numbers.highestPicture);
        FotoTable.setValue(PositionField, numbers.highestPosition);
    }
    FotoTable.post();
    return true;
}

} // namespace

TClipboardForm::TClipboardForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinMaxButtonsHint) {
    setObjectName(QStringLiteral("ClipboardForm"));
    setWindowTitle(QStringLiteral("Clipboard"));
    Label1 = new QLabel(QStringLiteral("Please wait..."), this);
    Label1->setAlignment(Qt::AlignCenter);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    resize(260, 80);
}

void TClipboardForm::showStep(const QString& text) {
    Label1->setText(text);
    QCoreApplication::processEvents();
}

bool RunClipboardImport() {
    // Held by a unique_ptr, so the wait box is destroyed on every return path.
    std::unique_ptr<TClipboardForm> waitBox;
    try {
        waitBox = std::make_unique<TClipboardForm>();
    } catch (...) {
        qv::ui::showError(QStringLiteral("Cannot load Clipboard Dialog."));
        return false;
    }
    TClipboardForm& box = *waitBox;
    // Processing events paints the box before the kit loads.
    box.show();
    QCoreApplication::processEvents();
    // Remembered so that only a kit that actually loaded is unloaded.
    const bool kitLoaded = LoadImageGear();
    HIGEAR image = 0;
    bool stored = false;
    try {
        AT_BOOL available = 0;
        // A failing call counts the same as no image being available.
        if (gear::IG_clipboard_paste_available(&available) != 0 || !available) {
            qv::ui::showInformation(QStringLiteral("No Clipboard image available."), true);
        } else if (gear::IG_clipboard_paste(&image) != 0) {
            // Reset so that a failed paste leaves nothing to delete below.
            image = 0;
            qv::ui::showError(QStringLiteral("Cannot paste from clipboard."), true);
        } else {
            // Scoped so that its destructor cancels any pending edit before the image is deleted.
            ClipboardImport import(box, image);
            stored = import.openTables() && import.SaveClipboardImage();
        }
    } catch (const std::exception& e) {
        qv::ui::showError(QString::fromUtf8(e.what()));
        stored = false;
    }
    // Reached on every path, including after an exception.
    if (image != 0)
        gear::IG_image_delete(image);
    if (kitLoaded)
        UnloadImageGear();
    return stored;
}
