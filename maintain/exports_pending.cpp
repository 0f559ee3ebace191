// The exports whose dialogs are not part of this build yet: each reports that its form cannot
// be created, as a failed set-up does, and returns false. An export moves out of this file into
// the file of its dialog when that dialog is built.
#include "maintain/saberlin.h"

#include "maintain/callcontract.h"

namespace {

void formNotAvailable(const char* text, bool beep) {
    if (text)
        qv::ui::showError(QString::fromLatin1(text), beep);
}

} // namespace

void ShowV2Info() {
    GuardedExport([&] { formNotAvailable("Cannot create Version 2.0 information form.", true); });
}

void ShowAbout() {
    GuardedExport([&] { formNotAvailable(nullptr, false); });
}

bool ResetDrive() {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot create the Drive Reset Form.", true);
        return false;
    });
}

void SwitchRefLetter(const char* albumId) {
    GuardedExport([&] { formNotAvailable("Cannot load Reference Switching form.", false); });
}

void SwitchLetter() {
    GuardedExport([&] { formNotAvailable("Cannot load Drive Letter Switching form.", false); });
}


bool GetExportDir(char** exportDir, bool* includeReferences) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot create the Directory Form.", true);
        return false;
    });
}






bool EditMediaLabel() {
    return GuardedExport(false, [&] {
        formNotAvailable(nullptr, false);
        return false;
    });
}


bool EditAlbum(const char* albumId) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot create Album Editing Form.", true);
        return false;
    });
}

bool AddAlbum(char** albumTitle) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot load New Album Form.", false);
        return false;
    });
}
