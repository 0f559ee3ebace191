#pragma once
// The acquisition library's calls as the browser makes them: adding images from files, a
// scanner or camera, or the clipboard, and replacing one image the same ways; and the clean-up
// after a file replaced an embedded image by a reference. Tests put a recorder in the
// library's place.
#include <QString>
#include <functional>

struct AcquireRequest {
    enum class Source { Files, Scanner, Clipboard };
    Source source = Source::Files;
    QString albumId;
    bool newImages = true;
    int pictureNumber = 0;
    QString programDir; // with a trailing backslash
    QString workDir;    // with a trailing backslash
    bool operator==(const AcquireRequest&) const = default;
};

using AcquireCaller = std::function<bool(const AcquireRequest&)>;
// Puts a caller in the library's place (an empty one goes back to the library); returns the
// one it replaces.
AcquireCaller setAcquireCaller(AcquireCaller caller);
// AddFileImage, AddScanImage or AddClipboard with the request's arguments: the library's
// result (true when the caller should refresh its view).
bool CallAcquire(const AcquireRequest& request);

// After an image of the album was replaced from a file: when it was embedded before and is a
// reference now, its stored picture is no longer needed and its ("Picture Number", "IMAGE")
// row is deleted from the album's picture table once the medium of that table is in.
void DropReplacedPicture(const QString& albumId, int pictureNumber, bool wasEmbedded);
