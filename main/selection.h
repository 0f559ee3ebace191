// The selection run and its query stages: the criteria tables of the selection-criteria window
// become the sub-set tables QRYALBUM.DB and QRYFOTO.DB in the work directory. Each stage runs
// one query-by-example text over the current table (FOTOINFO.DB until a stage has run, then the
// previous stage's ANSWER.DB). The result builders also serve the browser, the sub-set window
// and image sets, so they take plain arguments.
//
// Every path is a drive path; programDir and workDir end in a backslash.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace qv::data {
class Dataset;
}
namespace qv::db {
class Cursor;
}

// --- result builders -------------------------------------------------------------------------

// True when the table at path has no rows. A table that cannot be opened gives the error box
// "Table is not Valid." and false (the caller goes on as if it had rows).
bool TableIsEmpty(const QString& path);

// Adds the primary index "PrimaryIndex" on "Album ID;Picture Number" to the table at path.
bool AddPrimaryIndex(const QString& path);

// Builds an album table in QRYALBUM.DB's structure from the table at path: one row for each
// album id of path that LKALBUM.DB knows, with that album's row. The table is workDir +
// "QRYALBUM.DB", or name (a full path) when useName is set; path becomes its path.
bool BuildAlbumResult(QString& path, bool useName, const QString& name, const QString& workDir);

// Builds workDir + "QRYFOTO.DB": the FOTOINFO.DB record of every album and picture-number pair
// of the table at path, keyed "Primary" and indexed by PositionIndex; path becomes its path.
bool BuildPhotoResult(QString& path, const QString& workDir);

// Copies the criteria table whose path without ".DB" is source to target, replacing the
// target. True when the copy succeeded; no message.
bool CopyQueryTable(const QString& source, const QString& target);

// --- image numbers ---------------------------------------------------------------------------

// One item of an image-number text: a single position or a range, low <= high.
using PositionRange = QPair<int, int>;

// Cuts an image-number text ("1,5,11-15") into its ranges in text order. False when an item is
// neither a number nor a range of two numbers; badItem then names it and ranges holds the
// items before it.
bool ParsePositionText(const QString& text, QList<PositionRange>& ranges, QString* badItem);

// --- query texts of the stages ----------------------------------------------------------------
// current: the stage's current table; fromImageTable: whether it is still FOTOINFO.DB.

QStringList AlbumStageText(const QString& current, const QString& workDir);
// The two texts of the image-number stage: the pairs of QPOSITN.DB into ANS2.DB, then their
// insertion into the current table.
QStringList ImageNumberStageText1(const QString& workDir);
QStringList ImageNumberStageText2(const QString& current, const QString& workDir);
QStringList CategoryStageText(const QString& current, const QString& workDir, bool fromImageTable);
QStringList ImageTypeStageText(const QString& current, const QString& workDir, bool fromImageTable);
QStringList CopyrightStageText(const QString& current, const QString& workDir, bool fromImageTable);
// criteria: the first row of QFOTOINF.DB by field name (blank fields invalid or absent).
// conditions receives the number of condition blocks; with none there is no query to run.
QStringList ImageInfoStageText(const QString& current, const QString& workDir, bool fromImageTable,
                               const QVariantMap& criteria, int* conditions);
QStringList PhotoResultText(const QString& path, const QString& workDir);

// --- the run ---------------------------------------------------------------------------------

struct SelectionRun {
    QString ProgramDir;
    QString WorkDir;
    // The criteria window's tables.
    qv::data::Dataset* QAlbumTable = nullptr;
    qv::data::Dataset* QPositnTable = nullptr;
    qv::data::Dataset* QFotoTable = nullptr;
    qv::data::Dataset* QCatTable = nullptr;
    qv::data::Dataset* QImgTypeTable = nullptr;
    qv::data::Dataset* QCopyTable = nullptr;
    // Writes the status line; letRun: let pending window messages run afterwards.
    std::function<void(const QString& text, bool letRun)> ShowStatus;
    // Called when QPOSITN.DB cannot be replaced by its template: the criteria window closes.
    std::function<void()> TemplateCopyFailed;

    // Set by the run: the album and image tables the sub-set window opens. They keep the
    // values the run gave them last when it fails.
    QString CurrentAlbumTable;
    QString CurrentImageTable;

    // True when QRYALBUM.DB and QRYFOTO.DB were built and the current tables name them.
    bool Run();

    // The stages; each replaces current by its answer table when it ran a query.
    bool SelectAlbums(QString& current);
    bool SelectImageNumbers(QString& current);
    bool SelectCategories(QString& current);
    bool SelectImageTypes(QString& current);
    bool SelectCopyright(QString& current);
    bool SelectImageInfo(QString& current);
    // Fills QPOSITN.DB from the image-number texts of QALBUM.DB; false after reporting an item
    // that is not a number or a range.
    bool ExpandPositions();

    bool IsImageTable(const QString& path) const;

private:
    void status(const QString& text, bool letRun = true);
    bool AddPositionRange(qv::db::Cursor& positions, const QString& albumId, int first, int last);
    int HighestPosition(const QString& albumId) const;
    bool RunStage(const QStringList& text, const QString& failure, QString& current);

    // Whether an album row asked for image numbers, also when none of them is in its album.
    bool FImageNumbersGiven = false;
};
