// Quorv: the catalogue's main program.
#include "main/mainform.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareProgram();
    auto* form = new TMainForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return app.exec();
}
