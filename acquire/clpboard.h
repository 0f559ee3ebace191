#pragma once
// Clipboard import: stores the clipboard's image in an album as a new image or in place of one
// embedded image, showing a small wait box with the current step meanwhile.
#include "acquire/storepipeline.h"
#include "platform/db/cursor.h"

#include <QDialog>

class QLabel;

// The wait box: one bold, centred label that tells the current step.
class TClipboardForm : public QDialog {
    Q_OBJECT
public:
    explicit TClipboardForm(QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    void showStep(const QString& text);
};

// The whole import with the call's arguments (CurrentAcquireCall): true when an image was
// stored. Every failure has shown its message.
bool RunClipboardImport();
