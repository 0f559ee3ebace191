/*
 * Routes the two image-set calls either to a function put in the library's place or to the
 * maintenance library. Each setter swaps a file-level std::function and returns the one it held.
 * Each Call function uses the installed function whenever it is non-empty.
 */
#include "main/imagesetcalls.h"

#include "platform/ui/messagebox.h"

#include "maintain/saberlin.h"

#include <cstdint>

namespace {

SaveImageSetCaller saveCaller;
PickImageSetCaller pickCaller;

} // namespace

SaveImageSetCaller setSaveImageSetCaller(SaveImageSetCaller caller) {
    SaveImageSetCaller old = std::move(saveCaller);
    saveCaller = std::move(caller);
    return old;
}

PickImageSetCaller setPickImageSetCaller(PickImageSetCaller caller) {
    PickImageSetCaller old = std::move(pickCaller);
    pickCaller = std::move(caller);
    return old;
}

void CallShowSaveImgSet(const QString& sourceTable) {
    if (saveCaller) {
        saveCaller(sourceTable);
        return;
    }
    // The library takes the path in a buffer of 260 bytes; a longer one is refused whole.
    const QByteArray path = sourceTable.toLocal8Bit();
    // The buffer must also hold the terminating zero, so at most 259 bytes of local 8-bit text
    // fit.
    if (path.size() >= 260) {
        qv::ui::showError(QStringLiteral("The path of the table is too long: ") + sourceTable);
        return;
    }
    // Zero-filled, so the copied path is always followed by a zero byte.
    char buffer[260] = {};
    std::copy(path.begin(), path.end(), buffer);
    ShowSaveImgSet(buffer);
}

bool CallGetImgSetNum(int& setNumber) {
    if (pickCaller)
        return pickCaller(setNumber);
    // The library writes a 32-bit integer; setNumber stays untouched when the call returns false.
    int32_t number = 0;
    if (!GetImgSetNum(&number))
        return false;
    setNumber = number;
    return true;
}
