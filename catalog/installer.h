#pragma once
// Writes a program directory's shipped files: the catalogue tables (with the sample album
// "DEMO ALBUM" and its pictures under IMAGES\), the placeholder images and the help file.
//
// Re-running over an existing installation destroys nothing: a table, picture or file that
// is already there is kept as it is, and only what is missing is written. New tables are
// built in a staging directory inside the program directory and moved into place when
// complete, so an interrupted run never leaves a half-written table under a shipped name.
// The sample album's rows are written only into an LKALBUM.DB and a FOTOINFO.DB that this
// run creates, so a user's albums and images are never touched.

#include <QString>
#include <QStringList>

#include <stdexcept>

struct InstallOptions {
    QString programDir;     // native directory; created when missing
    QString configPassword; // protects CONFIG.DB; never logged or shown
};

struct InstallReport {
    QStringList written; // file names written by this run
    QStringList kept;    // file names that were there already
};

class InstallError : public std::runtime_error {
public:
    explicit InstallError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// The file names of what an installation holds besides the tables.
inline const QString ImagesDirectoryName = QStringLiteral("IMAGES");
inline const QString NoImageFileName = QStringLiteral("NOIMG.QVX");
inline const QString ReferenceFileName = QStringLiteral("REFERENC.QVX");
inline const QString HelpFileName = QStringLiteral("QUORV.HLP");

// Throws InstallError on failure (a table store or file error carries its own text).
InstallReport InstallProgramDirectory(const InstallOptions& options);

// The program directory as the catalogue stores paths: a drive path with a trailing backslash
// ("C:\QUORVELLA\"). Goes through the drive map; throws InstallError when no drive holds it.
QString ProgramDriveDirectory(const QString& nativeDir);

// The volume label of the drive that holds the program directory; empty when it has none.
QString ProgramDriveLabel(const QString& nativeDir);

// The album id that CONFIG.DB's "Last Album" starts from when the installation already has
// albums: the highest of them and the sample album's id.
QString LastIssuedAlbumId(const QStringList& albumIds);

// The text of the help file.
QByteArray HelpFileText();
