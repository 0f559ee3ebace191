// Quorv: the catalogue's main program.
#include "main/mainform.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The first title is replaced at once; the second is the one the task bar and the
    // message boxes show.
    QApplication::setApplicationDisplayName(QStringLiteral("QUORVELLA"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvella"));
    InstallDefaultErrorHandler();
    auto* form = new TMainForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return app.exec();
}
