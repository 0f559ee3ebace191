// The browser's commands that open the maintenance library's dialogs: the lookup lists, the
// media register, drive letters and references, finding moved albums and files, and the
// active drive. Each stores what is typed first and reads the tables again afterwards, since
// the dialog may have changed them.
#include "core/fieldnames.h"
#include "core/tools.h"
#include "main/showform.h"

#include "main/mainform.h"
#include "maintain/saberlin.h"
#include "platform/ui/messagebox.h"

#include <array>
#include <cstring>

namespace {

// A zero-terminated copy of a text in a buffer of the library's size; a text that does not
// fit is refused whole rather than cut.
template <std::size_t Size> struct TextBuffer {
    std::array<char, Size> bytes{};
    bool fits = false;
    explicit TextBuffer(const QString& text) {
        const QByteArray local = text.toLocal8Bit();
        fits = std::size_t(local.size()) < Size;
        if (fits)
            std::memcpy(bytes.data(), local.constData(), std::size_t(local.size()));
    }
    const char* data() const { return bytes.data(); }
};

} // namespace

void TShowForm::ResetActiveDrive1Click() {
    ResetDrive();
    RefreshBrowser();
}

void TShowForm::Edit4Click() {
    PostPendingEdits();
    const TextBuffer<260> workDir(FMainForm ? FMainForm->WorkDir() : QString());
    if (workDir.fits)
        EditCategory(workDir.data());
    RefreshAfterLookupEdit();
}

void TShowForm::CopyrightInformation1Click() {
    PostPendingEdits();
    const TextBuffer<260> workDir(FMainForm ? FMainForm->WorkDir() : QString());
    if (workDir.fits)
        EditCopyright(workDir.data());
    RefreshAfterLookupEdit();
}

void TShowForm::MediaLabels1Click() {
    PostPendingEdits();
    EditMediaLabel();
    RefreshBrowser();
}

void TShowForm::SwitchDriveLetters1Click() {
    PostPendingEdits();
    SwitchLetter();
    Table1->refresh();
    RefreshBrowser();
}

void TShowForm::Resync1Click() {
    PostPendingEdits();
    if (!Table2->hasRecord())
        return;
    const TextBuffer<9> album(albumId());
    const TextBuffer<260> target(DriveFileName(Table2->text(ActualFileNameField)));
    if (album.fits && target.fits)
        ResyncFile(album.data(), target.data(), nullptr, Table2->value(PictureNumberField).toInt());
    Table1->refresh();
    Table2->refresh();
    RefreshBrowser();
}

void TShowForm::ResyncAlbum1Click() {
    PostPendingEdits();
    if (!Table1->hasRecord())
        return;
    const TextBuffer<9> album(albumId());
    const TextBuffer<260> target(Table1->text(TableNameField) + QStringLiteral(".DB"));
    const TextBuffer<31> title(albumName());
    if (album.fits && target.fits && title.fits)
        ResyncFile(album.data(), target.data(), title.data(), 0);
    Table1->refresh();
    Table2->refresh();
    RefreshBrowser();
}

void TShowForm::SwitchDriveRefs1Click() {
    PostPendingEdits();
    if (!Table1->hasRecord())
        return;
    const TextBuffer<9> album(albumId());
    if (album.fits)
        SwitchRefLetter(album.data());
    Table1->refresh();
    RefreshBrowser();
}
