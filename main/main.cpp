// Quorv: the catalogue's main program.
#include "main/mainform.h"
#include "platform/startup/startup.h"

int main(int argc, char** argv) {
    qv::Application app(argc, argv);
    // Sets the window icon and starts the platform before the main form is built.
    PrepareProgram();
    auto* form = new TMainForm;
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return app.exec();
}
