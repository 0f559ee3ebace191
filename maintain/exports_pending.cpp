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

bool ResyncFile(const char* albumId, const char* targetName, const char* albumTitle,
                int32_t pictureNumber) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot create the Find File Form.", true);
        return false;
    });
}

bool GetExportDir(char** exportDir, bool* includeReferences) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot create the Directory Form.", true);
        return false;
    });
}

bool EditCopyright(const char* workDir) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot load Copyright Form.", false);
        return false;
    });
}

bool GetCatalNum(int32_t* catalogueNumber) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot open the Catalogue form.", true);
        return false;
    });
}

bool ShowSaveCatalogue(const char* workDir) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot open the Catalogue form.", true);
        return false;
    });
}

bool GetImgSetNum(int32_t* setNumber) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot open the Image Set form.", true);
        return false;
    });
}

bool ShowSaveImgSet(const char* sourceTablePath) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot open the Image Set form.", true);
        return false;
    });
}

bool EditMediaLabel() {
    return GuardedExport(false, [&] {
        formNotAvailable(nullptr, false);
        return false;
    });
}

bool EditCategory(const char* workDir) {
    return GuardedExport(false, [&] {
        formNotAvailable("Cannot load Category Form.", false);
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
