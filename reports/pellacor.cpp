/*
 * Implements the exported report calls. Each call converts its zero-terminated arguments to
 * QStrings in the local 8-bit encoding, then passes a factory for its dialog to runDialog.
 * runDialog builds the dialog inside the export barrier and runs it modally. When construction
 * throws, the dialog is never shown and an error box with that call's own failure text appears
 * instead.
 */
#include "reports/pellacor.h"

#include "platform/ui/exportbarrier.h"
#include "platform/ui/messagebox.h"
#include "reports/cdform.h"
#include "reports/detlform.h"
#include "reports/fourform.h"
#include "reports/oneform.h"
#include "reports/thmbform.h"

#include <QString>
#include <functional>
#include <memory>

namespace {

QString printSetupNotLoadedText() {
    return QStringLiteral("Cannot load the print setup form.");
}

// A null pointer becomes an empty string instead of being read.
QString argument(const char* s) {
    return s ? QString::fromLocal8Bit(s) : QString();
}

// Creates the dialog and runs it; a dialog that cannot be created is reported after a beep.
void runDialog(const std::function<std::unique_ptr<QDialog>()>& create,
               const QString& creationFailure) {
    // Construction and the modal run both happen inside the barrier's callback. The lambda
    // captures by reference, which holds only because exportBarrier runs it before runDialog
    // returns.
    qv::ui::exportBarrier([&] {
        std::unique_ptr<QDialog> dialog;
        try {
            // Any exception from the constructor is caught here, whatever its type.
            dialog = create();
        } catch (...) {
            qv::ui::messageBox(qv::ui::MsgKind::Error, creationFailure, qv::ui::OkOnly, true);
            return;
        }
        // Reached only when create returned without throwing. exec blocks until the dialog closes,
        // and the unique_ptr destroys the dialog as the lambda ends.
        dialog->exec();
    });
}

} // namespace

void OnlyOne(const char* AlbumTablePath, const char* PhotoTablePath, bool SingleImage,
             const char* AlbumID, int32_t ImagePosition) {
    // The strings are copied before the dialog exists, so the dialog keeps no pointer into the
    // caller's memory.
    const QString album = argument(AlbumTablePath), photo = argument(PhotoTablePath),
                  id = argument(AlbumID);
    runDialog(
        [&] { return std::make_unique<TOneForm>(album, photo, SingleImage, id, ImagePosition); },
        QStringLiteral("Cannot open the one image per page printing form."));
}

void PrintThumbs(const char* AlbumTablePath, const char* PhotoTablePath) {
    const QString album = argument(AlbumTablePath), photo = argument(PhotoTablePath);
    runDialog([&] { return std::make_unique<TThmbForm>(album, photo); }, printSetupNotLoadedText());
}

void UpToFour(const char* AlbumTablePath, const char* PhotoTablePath) {
    const QString album = argument(AlbumTablePath), photo = argument(PhotoTablePath);
    runDialog([&] { return std::make_unique<TFourForm>(album, photo); },
              QStringLiteral("Cannot load the print options form."));
}

void PrintDetails(const char* AlbumTablePath, const char* PhotoTablePath) {
    const QString album = argument(AlbumTablePath), photo = argument(PhotoTablePath);
    runDialog([&] { return std::make_unique<TDetlForm>(album, photo); }, printSetupNotLoadedText());
}

void CDInserts(const char* AlbumTitle) {
    const QString title = argument(AlbumTitle);
    runDialog([&] { return std::make_unique<TCDForm>(title); },
              QStringLiteral("Cannot load the CD insert form."));
}
