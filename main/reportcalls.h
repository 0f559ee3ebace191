#pragma once
// The report library's calls as the browser and the sub-set window make them: one image, the
// albums of a table in one of four reports, and the CD inserts of an album. The strings go to
// the library whole (it copies them at entry). Tests put a recorder in the library's place.
#include <QString>
#include <functional>

struct ReportCall {
    enum class Report { OnlyOne, PrintThumbs, UpToFour, PrintDetails, CDInserts };
    Report report = Report::OnlyOne;
    QString albumTable;
    QString photoTable;
    bool singleImage = false;
    QString albumId;
    int position = 0;
    QString albumTitle; // CDInserts only
    bool operator==(const ReportCall&) const = default;
};

using ReportCaller = std::function<void(const ReportCall&)>;
// Puts a caller in the library's place (an empty one goes back to the library); returns the
// one it replaces.
ReportCaller setReportCaller(ReportCaller caller);
void CallReport(const ReportCall& call);

// OnlyOne for one image of an album.
void PrintOneImage(const QString& albumTable, const QString& photoTable, const QString& albumId,
                   int position);
// A report of every album of the album table: PrintThumbs, UpToFour, PrintDetails, or OnlyOne
// over every image.
void PrintAlbums(ReportCall::Report report, const QString& albumTable, const QString& photoTable);
// The CD case inserts of the album of this name.
void PrintCdInserts(const QString& albumTitle);

// A one-album album table so that a report prints only that album: workDir + "ANSWER.DB"
// holds the album id, and workDir + "ANS2.DB" is built from it in QRYALBUM.DB's structure;
// path receives ANS2.DB's path. QRYALBUM.DB is never written: it may be the sub-set's album
// table in use. False after the failure's box: nothing is to be printed.
bool MakeOneAlbumTable(const QString& workDir, const QString& albumId, QString& path);
// PrintThumbs, UpToFour, PrintDetails or OnlyOne over every image of the one album albumId,
// through MakeOneAlbumTable; nothing is printed when that fails.
void PrintOneAlbum(ReportCall::Report report, const QString& workDir, const QString& albumId,
                   const QString& photoTable);
