/*
 * Writes a drive's volume label through the platform drive map, and carries a label change into
 * the catalogue tables. ReReferenceVolumeLabel runs rewriteLabels once per table, in a fixed
 * order. Each pass opens its own cursor on the table under the QUORVELLA alias, scans every row
 * while reporting progress, and only then edits the rows that match.
 */
#include "maintain/relabel.h"

#include "core/catalogtables.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/win/drivemap.h"

#include <QCoreApplication>

namespace db = qv::db;

namespace {

// Labels are cut to this length before they reach the drive, so a 14-character label keeps only
// its first 11 characters.
constexpr int VolumeLabelLength = 11;

// Rewrites the field in every row that holds the old label. The rows are gathered first, so
// a row whose key changes is visited once.
void rewriteLabels(const QString& table, const QString& field, const QString& caption,
                   const QString& oldLabel, const QString& newLabel,
                   const RelabelProgress& progress) {
    db::Cursor cursor(db::tablePath(QStringLiteral("QUORVELLA"), table));
    const qint64 total = cursor.recordCount();
    const int column = cursor.fieldIndex(field);
    QList<db::Bookmark> rows;
    qint64 n = 0;
    for (cursor.first(); cursor.hasRecord() && !cursor.eof(); cursor.next()) {
        // n counts scanned rows, not matches, so the text reaches the end ("Record 40 of 40" for
        // 40 rows) however few rows hold the old label.
        ++n;
        if (progress) {
            progress(caption + QStringLiteral(" - Record ") + QString::number(n) +
                     QStringLiteral(" of ") + QString::number(total));
            QCoreApplication::processEvents();
        }
        if (cursor.value(column).toString() == oldLabel)
            rows << cursor.bookmark();
    }
    for (const db::Bookmark& row : rows) {
        cursor.gotoBookmark(row);
        cursor.edit();
        cursor.setValue(column, newLabel);
        cursor.post();
    }
}

} // namespace

bool WriteVolumeLabel(const QString& drive, const QString& label) {
    if (drive.isEmpty())
        return false;
    // Only the first character names the drive, upper-cased, so "d:\photos" relabels drive D.
    return qv::win::setVolumeLabel(drive.at(0).toUpper(), label.left(VolumeLabelLength));
}

void ReReferenceVolumeLabel(const QString& oldLabel, const QString& newLabel,
                            const RelabelProgress& progress, bool withRegister) {
    if (oldLabel.isEmpty())
        return;
    // Each pass posts its rows as it goes and there is no unit of work here, so grouping the
    // passes into one unit is up to the caller.
    rewriteLabels(LkAlbumTableName, QStringLiteral("Volume Label"), QStringLiteral("Albums"),
                  oldLabel, newLabel, progress);
    rewriteLabels(FotoInfoTableName, QStringLiteral("Reference Volume Label"),
                  QStringLiteral("Image Files"), oldLabel, newLabel, progress);
    if (withRegister)
        rewriteLabels(VolLabelTableName, QStringLiteral("Volume Label"),
                      QStringLiteral("Volume/Media List"), oldLabel, newLabel, progress);
}
