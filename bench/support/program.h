#pragma once
// A benchmark starts as quorv starts: the program's application object and the platform's
// start-up (the drive map under the table store and the dialogs, the error barrier), in a home
// of its own. The settings, drive C and the work directory C:\QVTEMP\ are the run's alone and
// go with it, and since the store takes only drive paths, no table lands outside that home.
// Message boxes do not wait for a person: each is printed and closed, and counts against the
// run (a benchmark that meets a box did not do what it measures).
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace qv {
class Application;
}

namespace bench {

class Program {
public:
    // Call first in main(), before anything of Qt or the catalogue.
    Program(int& argc, char** argv);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The run's home: the native root of drive C.
    QString home() const;
    // Points the letter at a new directory of the home ("drive-P"), with a label file when a
    // label is given, and returns the directory.
    QString addDrive(QChar letter, const QString& label = QString());
    // The native path of a drive path (for the hand-written side of a benchmark).
    static QString native(const QString& drivePath);

    // The texts of the message boxes shown so far.
    const QStringList& messages() const { return messages_; }
    // The exit status of a run that worked when ok: 0 when it did and no box was shown.
    int exitStatus(bool ok) const;

private:
    QTemporaryDir home_;
    QStringList messages_;
    std::unique_ptr<qv::Application> app_;
};

} // namespace bench
