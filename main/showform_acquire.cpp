// The browser's commands that add images to the current album or replace its current image
// through the acquisition library.
#include "core/fieldnames.h"
#include "main/acquirecalls.h"
#include "main/mainform.h"
#include "main/showform.h"

namespace {

// Takes the album from Table1 and, when replacing, the picture number from Table2; when adding,
// pictureNumber is 0. Without a main form the directories keep their defaults.
AcquireRequest requestFor(TShowForm& browser, AcquireRequest::Source source, bool adding) {
    AcquireRequest request;
    request.source = source;
    request.albumId = browser.Table1->value(AlbumIdField).toString();
    request.newImages = adding;
    request.pictureNumber = adding ? 0 : browser.Table2->value(PictureNumberField).toInt();
    if (TMainForm* main = browser.mainForm()) {
        request.programDir = main->ProgramDir();
        request.workDir = main->WorkDir();
    }
    return request;
}

// Adds or replaces through the library; the view is read again when the library says so.
void acquire(TShowForm& browser, AcquireRequest::Source source, bool adding) {
    browser.PostPendingEdits();
    // Replacing needs a current image, but adding also works on an empty album. Pending edits are
    // stored even when this returns early.
    if (!adding && !browser.Table2->hasRecord())
        return;
    // The tables are read again only when the call reports true; the move menus are updated either
    // way.
    if (CallAcquire(requestFor(browser, source, adding))) {
        browser.Table1->refresh();
        browser.Table2->refresh();
    }
    browser.UpdateMoveMenus();
}

} // namespace

void TShowForm::NewImageFromFileClick() {
    acquire(*this, AcquireRequest::Source::Files, true);
}

void TShowForm::Scanning1Click() {
    acquire(*this, AcquireRequest::Source::Scanner, true);
}

void TShowForm::Clipboard1Click() {
    acquire(*this, AcquireRequest::Source::Clipboard, true);
}

void TShowForm::UpdateScannedImage1Click() {
    acquire(*this, AcquireRequest::Source::Scanner, false);
}

void TShowForm::UpdateClipboard2Click() {
    acquire(*this, AcquireRequest::Source::Clipboard, false);
}

void TShowForm::UpdateImageClick() {
    PostPendingEdits();
    if (!Table2->hasRecord())
        return;
    // Read before the call, because the refresh afterwards may show the replaced row's new
    // reference flag.
    const bool wasEmbedded = !Table2->value(ImageReferenceField).toBool();
    const AcquireRequest request = requestFor(*this, AcquireRequest::Source::Files, false);
    // Unlike acquire(), this ignores the result, so the tables are always refreshed and the old
    // picture is always passed on.
    CallAcquire(request);
    Table1->refresh();
    Table2->refresh();
    DropReplacedPicture(request.albumId, request.pictureNumber, wasEmbedded);
    UpdateMoveMenus();
}
