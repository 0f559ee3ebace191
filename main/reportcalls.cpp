/*
 * Sends every report request through one function. The print helpers fill in a ReportCall and pass
 * it to CallReport. CallReport gives it to the caller installed with setReportCaller or, when none
 * is installed, to callLibrary, which calls the matching report library entry. MakeOneAlbumTable
 * builds a one-album table in the work directory in two steps: ANSWER.DB holding the album id,
 * then ANS2.DB built from it by BuildAlbumResult. PrintOneAlbum prints a report only when that
 * build succeeds. The installed caller is a single function-local static shared by every caller in
 * the program.
 */
#include "main/reportcalls.h"

#include "core/fieldnames.h"
#include "main/selection.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/ui/messagebox.h"

#include "reports/pellacor.h"

namespace {

// Created on first use and empty until setReportCaller fills it; an empty caller means the library
// itself is called.
ReportCaller& caller() {
    static ReportCaller c;
    return c;
}

void callLibrary(const ReportCall& c) {
    // The byte arrays live until the function returns, so the constData pointers stay valid for
    // the whole library call.
    const QByteArray album = c.albumTable.toLocal8Bit(), photo = c.photoTable.toLocal8Bit();
    switch (c.report) {
    case ReportCall::Report::OnlyOne:
        // The temporary byte array of albumId lives to the end of this full expression, so it
        // outlasts the call.
        OnlyOne(album.constData(), photo.constData(), c.singleImage,
                c.albumId.toLocal8Bit().constData(), c.position);
        break;
    case ReportCall::Report::PrintThumbs:
        PrintThumbs(album.constData(), photo.constData());
        break;
    case ReportCall::Report::UpToFour:
        UpToFour(album.constData(), photo.constData());
        break;
    case ReportCall::Report::PrintDetails:
        PrintDetails(album.constData(), photo.constData());
        break;
    case ReportCall::Report::CDInserts:
        CDInserts(c.albumTitle.toLocal8Bit().constData());
        break;
    }
}

} // namespace

ReportCaller setReportCaller(ReportCaller c) {
    // The current caller is moved out before the new one goes in, so the returned one can be put
    // back later, for example by a test.
    ReportCaller previous = std::move(caller());
    caller() = std::move(c);
    return previous;
}

void CallReport(const ReportCall& call) {
    // An empty std::function tests false, so a cleared caller falls back to callLibrary.
    if (caller())
        caller()(call);
    else
        callLibrary(call);
}

void PrintOneImage(const QString& albumTable, const QString& photoTable, const QString& albumId,
                   int position) {
    ReportCall c;
    c.report = ReportCall::Report::OnlyOne;
    c.albumTable = albumTable;
    c.photoTable = photoTable;
    c.singleImage = true;
    c.albumId = albumId;
    c.position = position;
    CallReport(c);
}

void PrintAlbums(ReportCall::Report report, const QString& albumTable, const QString& photoTable) {
    ReportCall c;
    c.report = report;
    c.albumTable = albumTable;
    c.photoTable = photoTable;
    CallReport(c);
}

void PrintCdInserts(const QString& albumTitle) {
    ReportCall c;
    c.report = ReportCall::Report::CDInserts;
    c.albumTitle = albumTitle;
    CallReport(c);
}

bool MakeOneAlbumTable(const QString& workDir, const QString& albumId, QString& path) {
    // path is set before anything can fail, so it names ANSWER.DB even when the function returns
    // false.
    path = workDir + QStringLiteral("ANSWER.DB");
    try {
        qv::db::TableDef def;
        def.fields = {qv::db::field(AlbumIdField, QStringLiteral("A8"))};
        qv::db::createTable(path, def);
        qv::db::Cursor answer(path);
        answer.append();
        answer.setValue(AlbumIdField, albumId);
        answer.post();
    } catch (const qv::db::DbError& e) {
        // Not one of the print commands' own failures: the engine's report, as any other.
        qv::ui::showError(e.text());
        return false;
    }
    // Creating, appending and posting can all finish without an exception, so the table is checked
    // afterwards: a missing table or one with no row is refused here.
    if (!qv::db::tableExists(path) || TableIsEmpty(path)) {
        qv::ui::showError(QStringLiteral("Cannot create the Answer table."), true);
        return false;
    }
    if (!BuildAlbumResult(path, true, workDir + QStringLiteral("ANS2.DB"), workDir)) {
        qv::ui::showError(QStringLiteral("Cannot create the Album Answer table."), true);
        return false;
    }
    return true;
}

void PrintOneAlbum(ReportCall::Report report, const QString& workDir, const QString& albumId,
                   const QString& photoTable) {
    QString albumTable;
    // Prints only after a successful build that leaves a non-empty path; the failure message has
    // already been shown.
    if (MakeOneAlbumTable(workDir, albumId, albumTable) && !albumTable.isEmpty())
        PrintAlbums(report, albumTable, photoTable);
}
