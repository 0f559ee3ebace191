// The exports of the drive-letter switch, the reference switch and the active drive.
#include "maintain/saberlin.h"

#include "maintain/callcontract.h"
#include "maintain/swlettr.h"

#include <memory>

void SwitchLetter() {
    qv::ui::exportBarrier([] {
        std::unique_ptr<TSwitchDialog> form;
        try {
            form = std::make_unique<TSwitchDialog>();
        } catch (...) {
            qv::ui::showError(QStringLiteral("Cannot load Drive Letter Switching form."));
            return;
        }
        form->exec();
    });
}

void SwitchRefLetter(const char* albumId) {
    const QString id = FromCaller(albumId);
    qv::ui::exportBarrier([&] {
        std::unique_ptr<TSwitchRefForm> form;
        try {
            form = std::make_unique<TSwitchRefForm>(id);
        } catch (...) {
            qv::ui::showError(QStringLiteral("Cannot load Reference Switching form."));
            return;
        }
        // A failed set-up has shown its message already.
        if (!form->setUpOk())
            return;
        if (!form->ShowAlbumName()) {
            qv::ui::showError(QStringLiteral("Cannot locate album name."));
            return;
        }
        form->exec();
    });
}

bool ResetDrive() {
    return qv::ui::exportBarrier(false, [] {
        std::unique_ptr<TResetForm> form;
        try {
            form = std::make_unique<TResetForm>();
        } catch (...) {
            qv::ui::showError(QStringLiteral("Cannot create the Drive Reset Form."), true);
            return false;
        }
        return form->exec() == QDialog::Accepted;
    });
}
