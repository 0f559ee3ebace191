// The exports of the album dialogs and of the volume and media register.
#include "maintain/saberlin.h"

#include "maintain/albedit.h"
#include "maintain/callcontract.h"
#include "maintain/mededit.h"
#include "maintain/newalbm.h"

#include <QLineEdit>
#include <memory>

namespace {

// One more than AlbumNameLength (30), the longest name the new-album form's field can hold.
constexpr int AlbumTitleBufferSize = 31;

// Creates a dialog; when it cannot be created the error box is shown and null returned.
template <typename Form, typename... Args>
std::unique_ptr<Form> createForm(const char* failure, bool beep, Args&&... args) {
    // Any exception from the constructor gives null. A null failure text skips the error box,
    // which is how EditMediaLabel fails silently.
    try {
        return std::make_unique<Form>(std::forward<Args>(args)...);
    } catch (...) {
        if (failure)
            qv::ui::showError(QString::fromLatin1(failure), beep);
        return nullptr;
    }
}

} // namespace

// Returns true when the user accepts or cancels, and false only when the form cannot be created or
// exec returns another result. The title is copied only on accept and only when the caller passed
// a pointer.
bool AddAlbum(char** albumTitle) {
    return qv::ui::exportBarrier(false, [&] {
        auto form = createForm<TAlbLocnDialog>("Cannot load New Album Form.", false);
        if (!form)
            return false;
        const int result = form->exec();
        if (result == QDialog::Accepted) {
            if (albumTitle)
                CopyToCallerBuffer(form->AlbumName->text(), *albumTitle, AlbumTitleBufferSize);
            return true;
        }
        if (result == QDialog::Rejected)
            return true;
        qv::ui::showWarning(QStringLiteral("Cannot open the New Album form"), true);
        return false;
    });
}

bool EditAlbum(const char* albumId) {
    // The caller's id is copied before the barrier, so its string is read once, at entry.
    const QString id = FromCaller(albumId);
    return qv::ui::exportBarrier(false, [&] {
        auto form = createForm<TAlbEditForm>("Cannot create Album Editing Form.", true, id);
        return form && form->exec() == QDialog::Accepted;
    });
}

// Treats Accepted and Rejected alike as success; any other result of exec shows a warning and
// returns false.
bool EditMediaLabel() {
    return qv::ui::exportBarrier(false, [&] {
        auto form = createForm<TMediaForm>(nullptr, false);
        if (!form)
            return false;
        const int result = form->exec();
        if (result == QDialog::Accepted || result == QDialog::Rejected)
            return true;
        qv::ui::showWarning(QStringLiteral("Problem with the Media Label Form"));
        return false;
    });
}
