// The exports of the lookup-list editors, the image-set and saved-criteria dialogs and the
// find dialog.
#include "maintain/saberlin.h"

#include "maintain/callcontract.h"
#include "maintain/filefind.h"
#include "maintain/imagesets.h"
#include "maintain/lookupedit.h"
#include "maintain/savedcriteria.h"

#include <QDialog>
#include <memory>

namespace {

constexpr int32_t NothingChosen = -999;

// Creates the export's form; a form that cannot be created shows the export's error box and
// gives null.
template <typename Form, typename... Args>
std::unique_ptr<Form> createForm(const char* failText, bool beep, Args&&... args) {
    try {
        return std::make_unique<Form>(std::forward<Args>(args)...);
    } catch (...) {
        qv::ui::showError(QString::fromLatin1(failText), beep);
        return nullptr;
    }
}

// Runs a form and frees it; its result.
template <typename Form> int runForm(std::unique_ptr<Form>& form) {
    const int result = form->exec();
    form.reset();
    return result;
}

// The lookup editors end with OK, or Abort after a failed set-up.
bool closedNormally(int result, const char* problemText) {
    if (result == QDialog::Accepted || result == QDialog::Rejected)
        return true;
    qv::ui::showWarning(QString::fromLatin1(problemText));
    return false;
}

template <typename Picker> bool pick(int32_t* number, const char* failText) {
    if (number)
        *number = NothingChosen;
    auto form = createForm<Picker>(failText, true);
    if (!form)
        return false;
    if (form->exec() != QDialog::Accepted)
        return false;
    if (number)
        *number = form->chosenNumber;
    return true;
}

} // namespace

bool EditCategory(const char* workDir) {
    return qv::ui::exportBarrier(false, [&] {
        auto form =
            createForm<TCategoryForm>("Cannot load Category Form.", false, FromCaller(workDir));
        return form && closedNormally(runForm(form), "Problem with the Category Form");
    });
}

bool EditCopyright(const char* workDir) {
    return qv::ui::exportBarrier(false, [&] {
        auto form =
            createForm<TCopyrightForm>("Cannot load Copyright Form.", false, FromCaller(workDir));
        return form &&
               closedNormally(runForm(form), "Problem with the Copyright Information Form.");
    });
}

bool GetImgSetNum(int32_t* setNumber) {
    return qv::ui::exportBarrier(
        false, [&] { return pick<TLoadSetform>(setNumber, "Cannot open the Image Set form."); });
}

bool GetCatalNum(int32_t* catalogueNumber) {
    return qv::ui::exportBarrier(false, [&] {
        return pick<TLoadCatForm>(catalogueNumber, "Cannot open the Catalogue form.");
    });
}

bool ShowSaveImgSet(const char* sourceTablePath) {
    return qv::ui::exportBarrier(false, [&] {
        auto form = createForm<TSetForm>("Cannot open the Image Set form.", true,
                                         FromCaller(sourceTablePath));
        return form && runForm(form) == QDialog::Accepted;
    });
}

bool ShowSaveCatalogue(const char* workDir) {
    return qv::ui::exportBarrier(false, [&] {
        auto form =
            createForm<TCatalForm>("Cannot open the Catalogue form.", true, FromCaller(workDir));
        return form && runForm(form) == QDialog::Accepted;
    });
}

bool ResyncFile(const char* albumId, const char* targetName, const char* albumTitle,
                int32_t pictureNumber) {
    return qv::ui::exportBarrier(false, [&] {
        auto form = createForm<TFindFileForm>("Cannot create the Find File Form.", true,
                                              FromCaller(albumId), FromCaller(targetName),
                                              FromCaller(albumTitle), int(pictureNumber));
        return form && runForm(form) == QDialog::Accepted;
    });
}
