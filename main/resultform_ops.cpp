// The sub-set window's image commands, run through its operation routine (0 view, 1 copy to
// file, 2 copy to the clipboard, 3 export) on the current album and image, and the active
// drive of the maintenance library.
#include "core/fieldnames.h"
#include "main/imageops.h"
#include "main/mainform.h"
#include "main/maintenancecalls.h"
#include "main/resultform.h"
#include "platform/ui/cursor.h"

#include <array>

const QSet<QString>& TResultForm::PendingOperationCommands() {
    static const QSet<QString> names;
    return names;
}

namespace {

// The sub-set window as the operation routine sees it: the sub-set tables by full path.
class SubSetOperations : public TOperationWindow {
public:
    explicit SubSetOperations(TResultForm& form) : form_(form) {
        Variant = TOperationVariant::SubSet;
        if (TMainForm* main = form.MainForm()) {
            ProgramDir = main->ProgramDir();
            WorkDir = main->WorkDir();
            AlbumTable = main->CurrentAlbumTable;
            ImageTable = main->CurrentImageTable;
        }
        if (form.Table1.isOpen() && form.Table1.hasRecord())
            AlbumID = form.Table1.text(AlbumIdField);
        if (form.Table2.isOpen() && form.Table2.hasRecord())
            PictureNumber = form.Table2.value(PictureNumberField).toInt();
        KitImage = form.OperationKitImage;
    }
    ~SubSetOperations() override { form_.OperationKitImage = KitImage; }

    void FreezeControls() override {
        for (qv::data::Dataset* table : tables())
            table->disableControls();
    }
    void UnfreezeControls() override {
        for (qv::data::Dataset* table : tables())
            table->enableControls();
    }
    void RefreshTables() override {
        for (qv::data::Dataset* table : tables())
            if (table->isOpen())
                table->refresh();
    }
    void MakeImageCurrent(int position) override {
        qv::data::Dataset& images = form_.Table2;
        if (images.isOpen() && !images.isEmpty() && form_.Table1.text(AlbumIdField) == AlbumID)
            images.findNearest({AlbumID, position});
    }
    void ShowStatus(const QString& text) override {
        if (TMainForm* main = form_.MainForm())
            main->ShowStatus(text);
    }
    void OpenImageWindow(bool edit, const QString& path, const QString& albumId,
                         int pictureNumber) override {
        (void)edit; // the sub-set window only views
        TMainForm* main = form_.MainForm();
        if (!main)
            return;
        // The viewer reopens the sub-set window here when it closes.
        main->RememberContext(albumId, form_.Table1.text(AlbumField),
                              form_.Table2.value(PositionField).toInt(), false);
        // Set before the viewer opens, so that this window's close keeps the main window's
        // panel hidden whichever of the two closes it.
        form_.SubSetHandOver = true;
        main->OpenViewer(path, albumId, pictureNumber, true);
        form_.Close1Click();
    }

private:
    std::array<qv::data::Dataset*, 3> tables() const {
        return {&form_.Table1, &form_.Table2, &form_.Table3};
    }

    TResultForm& form_;
};

void runOperation(TResultForm& form, int code, bool busy) {
    if (busy)
        qv::ui::setHourglassCursor();
    {
        SubSetOperations window(form);
        SubSetOperation(window, code);
    }
    if (busy)
        qv::ui::setNormalCursor();
}

} // namespace

// The hand-over flag is set where the viewer opens: a view that stops first (a reference the
// kit cannot show, a cancelled media check) leaves the window open and its later close shows
// the main window's panel again.
void TResultForm::ViewImage1Click() {
    runOperation(*this, SubSetViewImage, false);
}

void TResultForm::SavetoFile1Click() {
    runOperation(*this, SubSetCopyToFile, true);
}

void TResultForm::CopytoClipboard1Click() {
    runOperation(*this, SubSetCopyToClipboard, true);
}

void TResultForm::ExporttoFiles1Click() {
    runOperation(*this, SubSetExportAlbum, true);
}

void TResultForm::ResetActiveDrive1Click() {
    CallResetDrive();
}
