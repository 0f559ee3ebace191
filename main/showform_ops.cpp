// The browser's image and album operations: each command runs the operation routine on the
// browser's current album and image, and the browser reads its tables again afterwards.
#include "core/fieldnames.h"
#include "main/imageops.h"
#include "main/mainform.h"
#include "main/showform.h"
#include "platform/ui/cursor.h"

#include <QCoreApplication>

namespace {

const QString AliasPrefix = QStringLiteral(":QUORVELLA:");

// The browser as the operation routine sees it.
class BrowserOperations : public TOperationWindow {
public:
    explicit BrowserOperations(TShowForm& form) : form_(form) {
        Variant = TOperationVariant::Browser;
        if (TMainForm* main = form.mainForm()) {
            ProgramDir = main->ProgramDir();
            WorkDir = main->WorkDir();
        }
        AlbumTable = AliasPrefix + LkAlbumTableName;
        ImageTable = AliasPrefix + FotoInfoTableName;
        AlbumID = form.albumId();
        if (form.Table2 && form.Table2->hasRecord())
            PictureNumber = form.Table2->value(PictureNumberField).toInt();
        EditMode = form.editMode();
        KitImage = BrowserKitImage;
    }
    ~BrowserOperations() override { BrowserKitImage = KitImage; }

    void PostPendingEdits() override { form_.PostPendingEdits(); }
    void FreezeControls() override {
        for (qv::data::Dataset* table : {form_.Table1, form_.Table2, form_.Table3})
            if (table)
                table->disableControls();
    }
    void UnfreezeControls() override {
        for (qv::data::Dataset* table : {form_.Table1, form_.Table2, form_.Table3})
            if (table)
                table->enableControls();
    }
    void RefreshTables() override {
        for (qv::data::Dataset* table : {form_.Table1, form_.Table2, form_.Table3})
            if (table && table->isOpen())
                table->refresh();
    }
    void MakeImageCurrent(int position) override {
        if (form_.Table2 && form_.Table2->isOpen() && !form_.Table2->isEmpty() &&
            form_.albumId() == AlbumID)
            form_.Table2->findNearest({AlbumID, position});
    }
    void ShowThumbnails(bool shown) override {
        if (form_.ThumbGrid)
            form_.ThumbGrid->setVisible(shown);
        QCoreApplication::processEvents();
    }
    void ShowStatus(const QString& text) override {
        if (TMainForm* main = form_.mainForm())
            main->ShowStatus(text);
    }
    void OpenImageWindow(bool edit, const QString& path, const QString& albumId,
                         int pictureNumber) override {
        TMainForm* main = form_.mainForm();
        if (!main)
            return;
        main->RememberContext(albumId, form_.albumName(), form_.imagePosition(), EditMode);
        // Set before the image window opens, so that the browser's close keeps the main
        // window's panel hidden whichever of the two closes it.
        BrowserHandOver = true;
        if (edit)
            main->OpenEditor(path, albumId, pictureNumber);
        else
            main->OpenViewer(path, albumId, pictureNumber, false);
        form_.close();
    }

private:
    TShowForm& form_;
};

// Runs an operation; busy ones show the hourglass around the call.
void runOperation(TShowForm& form, int code, bool busy) {
    if (busy)
        qv::ui::setHourglassCursor();
    {
        BrowserOperations window(form);
        ImageOperation(window, code, true);
    }
    if (busy)
        qv::ui::setNormalCursor();
}

void refreshAlbums(TShowForm& form) {
    if (form.Table1 && form.Table1->isOpen())
        form.Table1->refresh();
}

} // namespace

void TShowForm::ThumbGridDblClick() {
    runOperation(*this, OpViewImage, false);
}

void TShowForm::EditImage1Click() {
    runOperation(*this, OpEditImage, false);
}

void TShowForm::SavetoFile1Click() {
    runOperation(*this, OpCopyToFile, true);
}

void TShowForm::ClipB1Click() {
    runOperation(*this, OpCopyToClipboard, true);
}

void TShowForm::DeleteImage1Click() {
    runOperation(*this, OpDeleteImage, true);
}

void TShowForm::ToAlbum1Click() {
    runOperation(*this, OpMoveToAlbum, true);
}

void TShowForm::ToImagePool1Click() {
    runOperation(*this, OpMoveToImagePool, true);
}

void TShowForm::DeleteAlbumClick() {
    runOperation(*this, OpDeleteAlbum, true);
    refreshAlbums(*this);
}

void TShowForm::EmptyAlbum1Click() {
    runOperation(*this, OpEmptyAlbum, true);
    refreshAlbums(*this);
}

void TShowForm::MoveAlbum1Click() {
    runOperation(*this, OpMoveAlbum, true);
    refreshAlbums(*this);
}

void TShowForm::ExporttoFiles1Click() {
    runOperation(*this, OpExportAlbum, false);
    refreshAlbums(*this);
}

// The tagged moves show the hourglass while the images move and leave the normal cursor
// behind; the album list is read again for the albums whose "Table Created" changed.
void TShowForm::ToAlbum3Click() {
    runOperation(*this, OpMoveTaggedToAlbum, true);
    refreshAlbums(*this);
}

void TShowForm::ToImagePool3Click() {
    runOperation(*this, OpMoveTaggedToImagePool, true);
    refreshAlbums(*this);
}

void TShowForm::Delete1Click() {
    BrowserOperations window(*this);
    DeleteTaggedImages(window);
}

void TShowForm::Unavailable1Click() {
    BrowserOperations window(*this);
    RemoveUnavailableAlbum(window);
}
