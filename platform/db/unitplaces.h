#pragma once
// What the recovery of units may act on, and how. A record in the unit directory is a file that
// anyone who can write that folder can write, so each path it names is judged before anything
// is done with it: the file must be of a kind the units make (a table, its journal, a table set
// aside or copied under the store's own names, a medium's label file and its copies) and lie in
// a place where the units make it (UnitPlaces). A path is judged as it stays once resolved, and
// acted on as that same path: through its folder's descriptor, never following a link. Not part
// of the store's interface.
#include "platform/db/unit.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <sys/types.h>

namespace qv::db::unitplaces {

// The kinds of file a recorded step may name.
enum class FileKind {
    Table,          // "NAME.DB"
    TableAside,     // a table kept aside by a unit: "NAME.DB.qv<pid>-<n>.aside"
    TableTemporary, // a table's copy under a temporary name: "NAME.DB.qv<pid>.tmp"
    Label,          // a medium's label file ".volume-label"
    LabelCopy,      // its new content or its kept old content
};

// Owned: the file is one the catalogue owns. Foreign: it is not (or not of that kind).
// Unknown: it lies outside every place known now while some place could not be resolved.
enum class Verdict { Owned, Unknown, Foreign };

// The worse of two verdicts.
Verdict worse(Verdict a, Verdict b);

// The kind the file's name says, of those a step adding a file may make (a temporary copy or a
// set-aside copy of a table, a label file made where there was none, a label's new or old
// content); false for any other name.
bool addedFileKind(const QString& path, FileKind* kind);

// The path a unit records for a file: its folder with every link resolved, and its name (the
// path cleaned when the folder cannot be resolved). What a record names is acted on only while
// it is such a path still.
QString resolvedPath(const QString& path);

// Where a path lies as found now: its folder with links resolved (when the folder is there)
// and its own name. Two paths to one file have one place while their folder is there.
QString placeKey(const QString& path);

// The folder of a path, as a record names it.
QString folderOf(const QString& path);

// The catalogue's places, resolved as found now.
class Places {
public:
    explicit Places(const UnitPlaces& places);
    // A file of the kind at the path, in a record that the user `writer` wrote. Foreign also
    // when the path does not stay the same once resolved (".", "..", a link on the way to its
    // folder), or when the file, or for a table a file of its family, is there as anything but
    // a regular file (a link, a folder).
    Verdict judge(const QString& path, FileKind kind, uid_t writer) const;
    // Whether a step may act on a file of the kind at the path wherever it lies: the path stays
    // the same once resolved, and nothing but a regular file is there.
    bool sound(const QString& path, FileKind kind) const;
    // Whether the path is a table at the place the catalogue gives it.
    bool placedTable(const QString& path) const;
    // Whether the folder's drive now carries another volume label than every one the catalogue
    // records for the medium there: the disk in the drive is not the one a unit wrote to.
    bool anotherMedium(const QString& folder) const;

private:
    bool inFolders(const QString& folder, uid_t writer) const;
    // The folder resolved: empty when it is not there now.
    QString resolved(const QString& folder) const;

    QSet<QString> folders_;
    QSet<QString> labelRoots_;
    QSet<QString> placedTables_;
    QStringList homeFolders_;
    bool complete_ = true;
    struct Labels {
        QSet<QString> recorded; // upper-cased
        QString current;        // upper-cased
    };
    QHash<QString, Labels> labels_;
    mutable QHash<uid_t, QSet<QString>> homes_;       // the home folders of each writer, resolved
    mutable QHash<QString, QString> resolvedFolders_; // folders of the judged paths, resolved
};

// The folder of a step's path, opened once: every act on the file goes through its descriptor
// by the file's name and never follows a link, so that what was judged is what is acted on.
class StepFolder {
public:
    explicit StepFolder(const QString& path);
    ~StepFolder();
    StepFolder(const StepFolder&) = delete;
    StepFolder& operator=(const StepFolder&) = delete;

    // The folder is there and is the folder the path names: no link and no ".." on the way.
    bool isOpen() const { return fd_ >= 0; }
    // Why it is not: ENOENT or ENOTDIR when the folder is not there, ELOOP when the path does
    // not lead to it as named.
    int error() const { return error_; }

    enum class Entry { Missing, Regular, Other };
    // What lies at the file's name followed by the suffix ("-journal"), the link itself where it
    // is one; Other also when nothing can be told (the folder not open).
    Entry entry(const char* suffix = "") const;
    // Removes the file at the name with the suffix; true when nothing is left there. Only a
    // regular file is removed (anything else stays and gives false), or with anyKind whatever
    // is there but a folder (a link itself, never what it leads to).
    bool remove(const char* suffix = "", bool anyKind = false);
    // Renames the regular file at the name to the name of `to`, which it replaces unless
    // noReplace; false when it is no regular file, when what it would replace is no regular
    // file, or when the rename fails.
    bool renameTo(const StepFolder& to, bool noReplace);
    // Makes the folder's entries durable.
    void sync() const;

    int descriptor() const { return fd_; }
    const QByteArray& name() const { return name_; }
    const QString& path() const { return path_; }

private:
    int fd_ = -1;
    int error_ = 0;
    QString path_;
    QByteArray name_;
};

} // namespace qv::db::unitplaces
