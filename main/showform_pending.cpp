// The browser's commands whose work lives in other parts of the program and is not part of
// this build yet. A command's handler name in the set keeps every menu item that runs it
// disabled; a command that becomes part of the program has its handler in a file of its own
// and leaves this set.
#include "main/showform.h"

const QSet<QString>& PendingShowFormCommands() {
    static const QSet<QString> pending;
    return pending;
}
