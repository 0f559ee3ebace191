// The browser's file commands: moving the current image's referenced file, and opening the
// move/copy window over the album's referenced files.
#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "main/mainform.h"
#include "main/moveform.h"
#include "main/showform.h"
#include "platform/ui/windowsetup.h"

#include <QPointer>

void TShowForm::MoveFile1Click() {
    if (!Table2->isOpen() || !Table2->hasRecord() || !Table2->value(ImageReferenceField).toBool())
        return;
    PostPendingEdits();
    MoveImageFile(Table2);
}

namespace {

void openMoveWindow(TShowForm* browser, bool move) {
    TMainForm* main = browser->mainForm();
    if (!main)
        return;
    browser->PostPendingEdits();
    main->RememberContext(browser->albumId(), browser->albumName(), browser->imagePosition(),
                          browser->editMode());
    BrowserHandOver = true;
    QPointer<TShowForm> self(browser);
    if (!main->OpenMoveFiles(browser->albumId(), main->ProgramDir() + FotoInfoTableName, move,
                             false)) {
        BrowserHandOver = false;
        return;
    }
    // Opening the move window has closed the browser in the frame; a browser still standing
    // closes now.
    if (self && main->workingWindow() == self)
        qv::ui::closeWindow(self);
}

} // namespace

void TShowForm::MoveFiles1Click() {
    openMoveWindow(this, true);
}

void TShowForm::CopyFiles1Click() {
    openMoveWindow(this, false);
}
