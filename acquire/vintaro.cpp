/*
 * The exported entry points of the acquisition library, each running its work inside exportBarrier
 * with false as the given result. The three add functions first record the caller's arguments with
 * SetAcquireCall, then run the clipboard import or a modal dialog. GetLabels converts the caller's
 * C strings, runs the labels dialog and maps its outcome onto the caller's buffers and the bool
 * result.
 */
#include "acquire/vintaro.h"

#include "acquire/acquirecall.h"
#include "acquire/addedit.h"
#include "acquire/clpboard.h"
#include "acquire/labels.h"
#include "acquire/scan.h"
#include "platform/ui/exportbarrier.h"
#include "platform/ui/messagebox.h"

#include <memory>

namespace {

// A dialog that could not be created: its message, and false.
bool dialogNotAvailable(const char* text) {
    // The Latin-1 text goes into an error box; the two dialog functions call this when
    // constructing their form throws.
    qv::ui::showError(QString::fromLatin1(text));
    return false;
}

} // namespace

bool GetLabels(const char* drivePath, char** volumeLabelBuffer, char** mediaLabelBuffer) {
    return qv::ui::exportBarrier(false, [&] {
        // A null drivePath gives an empty drive, and a null buffer pointer or null label gives an
        // empty old label, so the dialog still runs.
        const QString drive = drivePath ? QString::fromLocal8Bit(drivePath) : QString();
        const QString oldLabel = volumeLabelBuffer && *volumeLabelBuffer
                                     ? QString::fromUtf8(*volumeLabelBuffer)
                                     : QString();
        const LabelsOutcome outcome = RunLabelsDialog(drive, oldLabel);
        switch (outcome.result) {
        case LabelsOutcome::Ok:
            // The dialog refuses labels that do not fit, so the copies are whole.
            if (volumeLabelBuffer)
                CopyToCallerBuffer(outcome.volumeLabel, *volumeLabelBuffer, VolumeLabelBufferSize);
            if (mediaLabelBuffer)
                CopyToCallerBuffer(outcome.mediaLabel, *mediaLabelBuffer, MediaLabelBufferSize);
            return true;
        case LabelsOutcome::Cancelled:
            // Only Cancel nulls the caller's pointers; Failed returns false with both pointers
            // left as they were.
            if (volumeLabelBuffer)
                *volumeLabelBuffer = nullptr;
            if (mediaLabelBuffer)
                *mediaLabelBuffer = nullptr;
            return false;
        case LabelsOutcome::Failed:
            return false;
        // Other leaves the buffers untouched and falls through to the final true.
        case LabelsOutcome::Other:
            break;
        }
        return true;
    });
}

bool AddClipboard(const char* albumId, bool newImages, int32_t pictureNumber,
                  const char* programDir, const char* workDir) {
    return qv::ui::exportBarrier(false, [&] {
        SetAcquireCall(albumId, newImages, pictureNumber, programDir, workDir);
        return RunClipboardImport();
    });
}

bool AddScanImage(const char* albumId, bool newImages, int32_t pictureNumber,
                  const char* programDir, const char* workDir) {
    return qv::ui::exportBarrier(false, [&] {
        SetAcquireCall(albumId, newImages, pictureNumber, programDir, workDir);
        std::unique_ptr<TScanForm> form;
        try {
            // Any exception from construction is caught here, so the caller gets the message and
            // false instead of the exception.
            form = std::make_unique<TScanForm>();
        } catch (...) {
            return dialogNotAvailable("Cannot load New Album Dialog.");
        }
        const int result = form->exec();
        form.reset();
        // Only an exec result other than Accepted or Rejected counts as a problem; here it is a
        // warning, where the file dialog shows an error.
        if (result == QDialog::Accepted || result == QDialog::Rejected)
            return true;
        qv::ui::showWarning(QStringLiteral("Problem with the Image Dialog."), true);
        return false;
    });
}

bool AddFileImage(const char* albumId, bool newImages, int32_t pictureNumber,
                  const char* programDir, const char* workDir) {
    return qv::ui::exportBarrier(false, [&] {
        SetAcquireCall(albumId, newImages, pictureNumber, programDir, workDir);
        std::unique_ptr<TAddEditForm> form;
        try {
            form = std::make_unique<TAddEditForm>();
        } catch (...) {
            return dialogNotAvailable("Cannot load Image Album Dialog.");
        }
        const int result = form->exec();
        form.reset();
        if (result == QDialog::Accepted || result == QDialog::Rejected)
            return true;
        qv::ui::showError(QStringLiteral("Problem with the New Image Form."), true);
        return false;
    });
}
