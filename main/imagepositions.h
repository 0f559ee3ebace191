// The places of an album's images: "Position" in the image table, which the album's tag rows
// repeat. Changes over a run of positions are a few set-wide statements on the tables rather
// than a walk that posts every record, so that moving the last image of a large album to the
// front takes as long as one change; they run inside the caller's unit of work.
#pragma once

#include <QString>

// An album's image table and the tag table (empty, or a table that does not exist, when there
// are no tag rows to keep in step).
struct TAlbumPositions {
    QString ImageTable;
    QString TaggedTable;
    QString AlbumID;
};

// Moves the images at positions lo..hi by delta, all of them, or with firstOnly the first
// image of each position (the lowest picture number), as a walk that finds each position by
// its key moves them. Afterwards every tag row whose image lies in the run's new positions
// takes its image's position. Throws DbError.
void ShiftPositions(const TAlbumPositions& album, int lo, int hi, int delta, bool firstOnly);

// The last of the positions from, from + 1, ... that an image holds (from - 1 when none does).
int LastContiguousPosition(const TAlbumPositions& album, int from);

// The browser's move within the album: the image at position source goes to position target,
// the images between move up or down by one, and their tag rows with them; one unit of work.
// S = T, or no image at S, changes nothing. A failure shows the engine's error and leaves both
// tables as they were; false then.
bool MoveImageWithinAlbum(const TAlbumPositions& album, int source, int target);
