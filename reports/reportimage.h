#pragma once
// Full images for the reports: finding the image of an image record, embedded in its album's
// picture table or kept in a file by reference, with substitutes, the media check and the
// multi-page formats; loading it through the imaging kit; printing it into a rectangle.
#include "kit/igear.h"
#include "platform/db/cursor.h"
#include "platform/report/reportsystem.h"

#include <QString>
#include <functional>

// The two reports that print full images load them with slightly different rules.
enum class LoaderStyle { OnePerPage, UpToFour };

// The drive path prefix of the temporary image file: the Windows directory's drive, then
// ":\QVTEMP\TEMP.".
QString TempFilePrefix();

// The source of an image record's picture, as the loader chooses it.
struct ImageSource {
    bool referenced = false;
    QString path;        // the file, or the album's picture table
    QString volumeLabel; // for the media check
    QString albumName;   // for the media check; empty for a file
    QString pictureType; // embedded only: "IMAGE" or "SUBST"
};
ImageSource ChooseImageSource(const qv::db::Cursor& album, const qv::db::Cursor& image,
                              bool useSubstitutes);

// The page of a multi-page file that the report reads: FlashPix and Photo CD only, by their
// stored type exactly (letter case included); 0 for any other type.
// highResolution applies to the up-to-four report.
int MultipagePage(LoaderStyle style, const QString& imageType, bool highResolution);

class ReportImageLoader {
public:
    ReportImageLoader(LoaderStyle style, QString tempPrefix);
    ~ReportImageLoader();

    // Shows the loader's progress texts; empty to show none.
    std::function<void(const QString&)> showProgress;
    bool useSubstitutes = false;
    bool highResolution = false; // up-to-four only
    // Set when the user answered No to a question whether to go on (one per page only).
    bool stopFlag = false;

    // Loads the current image record's picture; true with the kit image in `image`.
    bool LoadReportImage(const qv::db::Cursor& album, const qv::db::Cursor& image,
                         HIGEAR& image_out);
    void closePictureTable();

private:
    bool failure(const QString& onePerPageText, const QString& upToFourText);
    bool loadFile(const QString& path, const QString& openPath, const QString& imageType,
                  HIGEAR& out);

    LoaderStyle style_;
    QString tempPrefix_;
    qv::db::Cursor table3_;
    QString table3Name_;
};

// Media check of a report; the core's CheckMedia.
bool CheckReportMedia(const QString& path, const QString& volumeLabel, const QString& albumName);

// Prints the kit image stretched into the rectangle (report units) on the running report's
// printer page; nothing while output is suppressed or where the page has no device context.
void PrintKitImageRect(qv::report::ReportSystem& report, HIGEAR image, double x1, double y1,
                       double x2, double y2);
