/*
 * Keeps one shared record of the current export's arguments: SetAcquireCall fills it and
 * CurrentAcquireCall hands it out for the dialogs to read.
 */
#include "acquire/acquirecall.h"

#include "core/tools.h"

AcquireCall& CurrentAcquireCall() {
    // Made on first use; every caller gets this same object.
    static AcquireCall call;
    return call;
}

void SetAcquireCall(const char* albumId, bool newImages, int pictureNumber, const char* programDir,
                    const char* workDir) {
    AcquireCall& call = CurrentAcquireCall();
    // A null pointer gives an empty string, and text is read in the local 8-bit encoding.
    call.albumId = albumId ? QString::fromLocal8Bit(albumId) : QString();
    call.newImages = newImages;
    call.pictureNumber = pictureNumber;
    call.programDir = AddBackslash(programDir ? QString::fromLocal8Bit(programDir) : QString());
    call.workDir = AddBackslash(workDir ? QString::fromLocal8Bit(workDir) : QString());
}
