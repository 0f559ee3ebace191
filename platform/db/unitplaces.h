#pragma once
// What the recovery of units may act on. A record in the unit directory is a file that anyone
// who can write that folder can write, so each path it names is judged before anything is done
// with it: the file must be of a kind the units make (a table, its journal, a table set aside
// or copied under the store's own names, a medium's label file and its copies) and lie in a
// place where the units make it (UnitPlaces). Not part of the store's interface.
#include "platform/db/unit.h"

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

// Where a path lies as found now: its folder with links resolved (when the folder is there)
// and its own name. Two paths to one file have one place while their folder is there.
QString placeKey(const QString& path);

// The catalogue's places, resolved as found now.
class Places {
public:
    explicit Places(const UnitPlaces& places);
    // A file of the kind at the path, in a record that the user `writer` wrote.
    Verdict judge(const QString& path, FileKind kind, uid_t writer) const;
    // Whether the path is a table at the place the catalogue gives it.
    bool placedTable(const QString& path) const;

private:
    bool inFolders(const QString& folder, uid_t writer) const;

    QSet<QString> folders_;
    QSet<QString> labelRoots_;
    QSet<QString> placedTables_;
    QStringList homeFolders_;
    bool complete_ = true;
    mutable QHash<uid_t, QSet<QString>> homes_; // the home folders of each writer, resolved
};

} // namespace qv::db::unitplaces
