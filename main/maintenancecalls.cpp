#include "main/maintenancecalls.h"

#ifdef QV_HAVE_SABERLIN
#include "maintain/saberlin.h"

#include <cstring>

namespace {

constexpr int AlbumTitleBufferSize = 31;
constexpr int ExportDirBufferSize = 260;

// The text in a zero-terminated buffer when it fits whole, else an empty buffer: a path cut
// short would name another directory.
void fillBuffer(const QString& text, char* buffer, int size) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > size - 1) {
        buffer[0] = '\0';
        return;
    }
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
}

} // namespace

bool CallEditMediaLabel() {
    return EditMediaLabel();
}

bool CallEditCategory(const QString& workDir) {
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
    char buffer[ExportDirBufferSize];
    fillBuffer(exportDir, buffer, ExportDirBufferSize);
    char* pointer = buffer;
    bool include = includeReferences;
    if (!GetExportDir(&pointer, &include))
        return false;
    exportDir = QString::fromUtf8(buffer);
    includeReferences = include;
    return true;
}

#else

bool CallEditMediaLabel() {
    return false;
}
bool CallEditCategory(const QString&) {
    return false;
}
bool CallEditCopyright(const QString&) {
    return false;
}
void CallShowAbout() {}
void CallShowV2Info() {}
bool CallResetDrive() {
    return false;
}
void CallSwitchLetter() {}
void CallSwitchRefLetter(const QString&) {}
bool CallEditAlbum(const QString&) {
    return false;
}
bool CallAddAlbum(QString&) {
    return false;
}
bool CallGetExportDir(QString&, bool&) {
    return false;
}

#endif
