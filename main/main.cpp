// Quorv: the catalogue's main program.
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Quorvella");
    return 0;
}
