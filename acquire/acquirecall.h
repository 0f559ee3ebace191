#pragma once
// The arguments of the current export, copied at entry; the dialogs read them from here.
#include <QString>

struct AcquireCall {
    QString albumId; // empty when the caller passed no album
    bool newImages = true;
    int pictureNumber = 0;
    QString programDir; // with a trailing backslash
    QString workDir;    // with a trailing backslash
};

// The arguments of the call in progress.
AcquireCall& CurrentAcquireCall();
// Copies an export's arguments (null strings become empty).
void SetAcquireCall(const char* albumId, bool newImages, int pictureNumber, const char* programDir,
                    const char* workDir);
