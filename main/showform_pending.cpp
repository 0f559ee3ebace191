// The browser's commands whose work lives in other parts of the program and is not part of
// this build yet. Each stub below stands for one command; its name is in the set, which keeps
// every menu item that runs it disabled. A command that becomes part of the program moves its
// handler into a file of its own and leaves this set.
#include "main/showform.h"

const QSet<QString>& PendingShowFormCommands() {
    static const QSet<QString> pending = {
        // Commands of other parts of the program.
        QStringLiteral("Asthumbnails1Click"),
        QStringLiteral("Upto4imagespage1Click"),
        QStringLiteral("N1imagepage1Click"),
        QStringLiteral("ImageInformation1Click"),
    };
    return pending;
}

void TShowForm::Asthumbnails1Click() {}
void TShowForm::Upto4imagespage1Click() {}
void TShowForm::N1imagepage1Click() {}
void TShowForm::ImageInformation1Click() {}
