/*
 * Forwards the program's maintenance calls to the library's exports, turning QStrings into UTF-8
 * text and fixed-size char buffers and back. Four of them (export directory, catalogue number,
 * save catalogue and reset drive) first check a file-wide function slot, and a function set there
 * answers instead of the library. The setters swap a slot and hand back its previous function, so
 * a test can put it back afterwards. Dialog results are copied back to the caller's arguments only
 * when the call reports success.
 */
#include "main/maintenancecalls.h"

#include "platform/ui/messagebox.h"

#include "maintain/saberlin.h"

#include <cstdint>
#include <cstring>

namespace {

// Each slot starts empty, so the Call functions below go to the library until a test sets one.
ExportDirCaller exportDirCaller;
CatalogueNumberCaller catalogueNumberCaller;
SaveCatalogueCaller saveCatalogueCaller;
ResetDriveCaller resetDriveCaller;

// Moves the old function out before the new one moves in, and returns it; an empty function comes
// back when none was set.
template <typename Caller> Caller replaced(Caller& slot, Caller caller) {
    Caller old = std::move(slot);
    slot = std::move(caller);
    return old;
}

constexpr int AlbumTitleBufferSize = 31;
constexpr int PathBufferSize = 260;

// The text in a zero-terminated buffer when it fits whole, else false with an empty buffer: a
// path cut short would name another directory.
bool fillBuffer(const QString& text, char* buffer, int size) {
    const QByteArray bytes = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters: with size 260, 259 bytes fit beside the
    // terminator, so a path with fewer characters can still be refused when some are non-ASCII.
    if (bytes.size() > size - 1) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
    return true;
}

} // namespace

ExportDirCaller setExportDirCaller(ExportDirCaller caller) {
    return replaced(exportDirCaller, std::move(caller));
}

CatalogueNumberCaller setCatalogueNumberCaller(CatalogueNumberCaller caller) {
    return replaced(catalogueNumberCaller, std::move(caller));
}

SaveCatalogueCaller setSaveCatalogueCaller(SaveCatalogueCaller caller) {
    return replaced(saveCatalogueCaller, std::move(caller));
}

ResetDriveCaller setResetDriveCaller(ResetDriveCaller caller) {
    return replaced(resetDriveCaller, std::move(caller));
}

bool CallEditMediaLabel() {
    return EditMediaLabel();
}

bool CallEditCategory(const QString& workDir) {
    // The temporary UTF-8 array lives until the call returns, so the export reads valid text.
    return EditCategory(workDir.toUtf8().constData());
}

bool CallEditCopyright(const QString& workDir) {
    return EditCopyright(workDir.toUtf8().constData());
}

void CallShowAbout() {
    ShowAbout();
}

void CallShowV2Info() {
    ShowV2Info();
}

bool CallResetDrive() {
    if (resetDriveCaller)
        return resetDriveCaller();
    return ResetDrive();
}

void CallSwitchLetter() {
    SwitchLetter();
}

void CallSwitchRefLetter(const QString& albumId) {
    SwitchRefLetter(albumId.toUtf8().constData());
}

bool CallEditAlbum(const QString& albumId) {
    return EditAlbum(albumId.toUtf8().constData());
}

bool CallAddAlbum(QString& albumTitle) {
    // The buffer starts empty, so a name in it afterwards means OK.
    char buffer[AlbumTitleBufferSize] = {};
    char* pointer = buffer;
    const bool ok = AddAlbum(&pointer);
    if (ok && buffer[0] != '\0')
        albumTitle = QString::fromUtf8(buffer);
    return ok;
}

bool CallGetExportDir(QString& exportDir, bool& includeReferences) {
    if (exportDirCaller)
        return exportDirCaller(exportDir, includeReferences);
    // A last directory too long for the buffer goes in as none: the dialog starts afresh.
    char buffer[PathBufferSize];
    fillBuffer(exportDir, buffer, PathBufferSize);
    char* pointer = buffer;
    // The tick box goes through a local so that the caller's value changes only after OK.
    bool include = includeReferences;
    if (!GetExportDir(&pointer, &include))
        return false;
    exportDir = QString::fromUtf8(buffer);
    includeReferences = include;
    return true;
}

bool CallGetCatalNum(int& catalogueNumber) {
    if (catalogueNumberCaller)
        return catalogueNumberCaller(catalogueNumber);
    // As with the export directory, the number is read into a local and reaches the caller only
    // when the export succeeds.
    int32_t number = -999;
    if (!GetCatalNum(&number))
        return false;
    catalogueNumber = number;
    return true;
}

bool CallShowSaveCatalogue(const QString& workDir) {
    if (saveCatalogueCaller)
        return saveCatalogueCaller(workDir);
    char buffer[PathBufferSize];
    if (!fillBuffer(workDir, buffer, PathBufferSize)) {
        qv::ui::showError(QStringLiteral("The path of the work directory is too long: ") + workDir);
        return false;
    }
    return ShowSaveCatalogue(buffer);
}
