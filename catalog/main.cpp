// qvcatalog: writes the shipped tables, the sample album, the placeholder images and the help
// file into a program directory. Only what is missing is written; see installer.h.
//
//   qvcatalog --program-dir DIR [--config-password-stdin]
//
// The password that protects CONFIG.DB is the built-in default; --config-password-stdin reads
// another from the first line of standard input, so that it never shows in a process list. The
// value chosen is kept in the installation's key file (CONFIG.KEY, beside the tables), which
// every user of the installation reads.
#include "catalog/installer.h"
#include "core/catalogtables.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qvcatalog"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the shipped tables and files of a Quorvella program directory."));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("program-dir"),
                                       QStringLiteral("The program directory to write."),
                                       QStringLiteral("dir"));
    const QCommandLineOption stdinOption(
        QStringLiteral("config-password-stdin"),
        QStringLiteral("Read the CONFIG.DB password from the first line of standard input."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("Report nothing but failures."));
    parser.addOptions({dirOption, stdinOption, quietOption});
    parser.process(app);

    if (!parser.isSet(dirOption)) {
        std::fprintf(stderr, "qvcatalog: --program-dir is required\n");
        return 2;
    }
    InstallOptions options;
    options.programDir = parser.value(dirOption);
    if (parser.isSet(stdinOption)) {
        QTextStream in(stdin);
        options.configPassword = in.readLine();
    } else {
        options.configPassword = DefaultConfigTablePassword();
    }

    try {
        const InstallReport report = InstallProgramDirectory(options);
        if (!parser.isSet(quietOption)) {
            std::printf("qvcatalog: %lld written, %lld kept in %s\n",
                        static_cast<long long>(report.written.size()),
                        static_cast<long long>(report.kept.size()), qPrintable(options.programDir));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qvcatalog: %s\n", e.what());
        return 1;
    }
    return 0;
}
