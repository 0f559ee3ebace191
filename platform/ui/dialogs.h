#pragma once
// The common dialogs: file open and save, directory, font and printer set-up. Each goes
// through one function whose work a responder can take over, so tests script them like
// message boxes. File and directory dialogs take and give drive paths: they open at a drive
// path, show where the user is in drive terms and hand back drive paths; the translation to
// and from the host's paths is installed with setDialogPathMapping(). They open where the
// program says, whatever Qt remembers; they never open in, list or hand back the kernel's trees
// (/proc, /sys, /dev), whose files a reader may wait on for ever, never list pipes, sockets or
// devices, and never save into one.
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;

namespace qv::ui {

// One entry of a file-type list: its text and its patterns ("*.jpg;*.jpeg").
struct FileFilter {
    QString text;
    QString pattern;
    bool operator==(const FileFilter&) const = default;
};
// Reads a list written as "text|pattern|text|pattern".
QList<FileFilter> parseFileFilters(const QString& joined);

enum class FileDialogMode { Open, OpenMultiple, Save };

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    QString title;
    QString initialDir; // a drive path; empty: the last folder used, else drive C
    QString fileName;
    QList<FileFilter> filters;
    int filterIndex = 1; // counted from 1
    bool overwritePrompt = false;
    bool pathMustExist = false;
    bool fileMustExist = false;
};

struct FileDialogResult {
    bool accepted = false;
    QStringList files; // drive paths
    int filterIndex = 1;
};

struct DirectoryDialogRequest {
    QString title;
    QString initialDir; // a drive path; empty: the last folder used, else drive C
};

struct DirectoryDialogResult {
    bool accepted = false;
    QString directory; // a drive path
};

struct FontChoice {
    QFont font;
    QColor colour = Qt::black;
};

struct FontDialogRequest {
    QString title;
    FontChoice initial;
    int minSize = 0; // 0: no limit
    int maxSize = 0;
    bool scalableOnly = false; // only outline fonts
    bool effects = true;       // underline, strike-out and colour can be chosen
    // When set the dialog has an Apply button that hands over the current choice.
    std::function<void(const FontChoice&)> apply;
};

struct FontDialogResult {
    bool accepted = false;
    FontChoice choice;
};

FileDialogResult fileDialog(const FileDialogRequest& request);
DirectoryDialogResult directoryDialog(const DirectoryDialogRequest& request);
FontDialogResult fontDialog(const FontDialogRequest& request);
// The printer set-up dialog over the printer (printsetup.h); true after OK.
bool printerSetupDialog(QPrinter* printer);

using FileDialogResponder = std::function<FileDialogResult(const FileDialogRequest&)>;
using DirectoryDialogResponder =
    std::function<DirectoryDialogResult(const DirectoryDialogRequest&)>;
using FontDialogResponder = std::function<FontDialogResult(const FontDialogRequest&)>;
using PrinterDialogResponder = std::function<bool(QPrinter*)>;
// Each installs a responder (an empty one restores the screen) and returns the one replaced.
FileDialogResponder setFileDialogResponder(FileDialogResponder responder);
DirectoryDialogResponder setDirectoryDialogResponder(DirectoryDialogResponder responder);
FontDialogResponder setFontDialogResponder(FontDialogResponder responder);
PrinterDialogResponder setPrinterDialogResponder(PrinterDialogResponder responder);

// How the on-screen dialogs turn drive paths into host paths and back, and which drive roots
// ("C:\\") they offer as places. Identity and no places until set; the platform's start-up sets
// them from the drive map. toDrive gives an empty path for a host path that lies on no drive.
using PathMapping = std::function<QString(const QString&)>;
struct DialogPaths {
    PathMapping toNative;
    PathMapping toDrive;
    std::function<QStringList()> driveRoots;
};
void setDialogPathMapping(DialogPaths paths);
// The host path of a drive path through that mapping; empty for a text that is no drive path
// or names no mapped drive. The other way: empty for a host path that lies on no drive.
QString hostPathOfDrivePath(const QString& drivePath);
QString drivePathOfHostPath(const QString& hostPath);

// Asks, in the desktop's words and with the file's drive path, whether a file that is there may
// be replaced; true when the user answers Yes. The save dialogs and printing to a file ask it.
bool confirmReplacing(const QString& drivePath);

// The folder the file and directory dialogs last left from (a drive path; empty until then, and
// again once that folder leads into the kernel's trees). A dialog asked for no folder of its own
// opens there while it is there.
QString lastDialogFolder();
// Records a folder the user chose in a dialog of the catalogue's own (a drive path; empty
// forgets it), so the common dialogs open there next.
void setLastDialogFolder(const QString& drivePath);

// Shows text in a window of its own (a log the desktop could not open); the window stays
// until the user closes it.
void showTextWindow(const QString& title, const QString& text);

} // namespace qv::ui
