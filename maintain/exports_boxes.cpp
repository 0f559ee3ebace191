// The exports of the export directory dialog, the about box and the version 2.0 box.
#include "maintain/saberlin.h"

#include "maintain/about.h"
#include "maintain/callcontract.h"
#include "maintain/exprtdir.h"

#include <memory>

namespace {

// 260 bytes; the dialog is limited to 259 characters, one fewer than the buffer.
constexpr int ExportDirBufferSize = 260;

} // namespace

// Returns true only when the dialog is accepted and the directory is copied whole.
// includeReferences is written only in that case.
bool GetExportDir(char** exportDir, bool* includeReferences) {
    // The last directory is read only when both the pointer and the string it points to are
    // non-null; otherwise the dialog starts empty.
    const QString lastDir = exportDir && *exportDir ? FromCaller(*exportDir) : QString();
    return qv::ui::exportBarrier(false, [&] {
        std::unique_ptr<TExportForm> form;
        try {
            form = std::make_unique<TExportForm>(lastDir, ExportDirBufferSize - 1);
        } catch (...) {
            qv::ui::showError(QStringLiteral("Cannot create the Directory Form."), true);
            return false;
        }
        if (form->exec() != QDialog::Accepted)
            return false;
        // The dialog refuses a directory that does not fit, so the copy is whole.
        if (!exportDir ||
            !CopyToCallerBuffer(form->exportDirectory(), *exportDir, ExportDirBufferSize))
            return false;
        if (includeReferences)
            *includeReferences = form->includeReferences();
        return true;
    });
}

// The about box lives on the stack for the duration of exec. Unlike ShowV2Info, there is no error
// box if creation fails; the barrier keeps any exception inside.
void ShowAbout() {
    qv::ui::exportBarrier([] {
        TAboutBox box;
        box.exec();
    });
}

// A creation failure shows an error box and returns. Otherwise the feature tree runs modally and
// is deleted on return.
void ShowV2Info() {
    qv::ui::exportBarrier([] {
        std::unique_ptr<TV2InfoForm> form;
        try {
            form = std::make_unique<TV2InfoForm>();
        } catch (...) {
            qv::ui::showError(QStringLiteral("Cannot create Version 2.0 information form."), true);
            return;
        }
        form->exec();
    });
}
