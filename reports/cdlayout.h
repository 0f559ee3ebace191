#pragma once
// The CD case inserts' geometry: thumbnails per side, the cell sizes of the front and back
// grids, the outer front rows left by the album name and media label, and where the grids
// and texts stand, all from the inserts' top-left corner.

struct CdOptions {
    bool outer = true, inner = true, back = true;
    bool albumName = true, mediaLabel = true;
};

struct CdLayout {
    int n = 0;  // thumbnails per side
    int ro = 0; // outer front rows
    double fc = 0, bc = 0;
    double hx = 0, fy = 0, bx = 0, by = 0;
    double uy = 0, ya = 0, ym = 0;
    int outerCells() const;
    int innerCells(const CdOptions& o) const { return o.inner ? n * n : 0; }
    int backCells(const CdOptions& o) const { return o.back ? n * n : 0; }

    // The height of 12 pt text.
    static constexpr double t = 12.0 / 72.0 * 2.54;
    // The sizes of the fixed choices "49", "9", "64", "16", "81", "25", "100", "36", "121".
    static int fixedSide(int item);
    // The rows of the outer front for n per side.
    static int outerRows(int n, const CdOptions& o);
    // The smallest n from 3 to 11 whose cells hold the images (11 when none does).
    static int autoSide(int images, const CdOptions& o);
    static CdLayout make(int n, const CdOptions& o);

private:
    CdOptions options_;
};
