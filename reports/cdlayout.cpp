/*
 * Works out the CD inserts' grid sizes and text positions in centimetres from a side count and the
 * print options; autoSide tries sides 3 to 11 against the enabled blocks' capacity, and make fills
 * a layout for the chosen side.
 */
#include "reports/cdlayout.h"

int CdLayout::outerCells() const {
    return options_.outer ? ro * n : 0;
}

int CdLayout::fixedSide(int item) {
    static const int sides[] = {7, 3, 8, 4, 9, 5, 10, 6, 11};
    return (item >= 0 && item < 9) ? sides[item] : 7;
}

int CdLayout::outerRows(int n, const CdOptions& o) {
    if (!o.albumName && !o.mediaLabel)
        return n;
    // For example, n 10 with both texts leaves 8 rows, and n 6 with one text leaves 5.
    return (n >= 10 && o.albumName && o.mediaLabel) ? n - 2 : n - 1;
}

int CdLayout::autoSide(int images, const CdOptions& o) {
    for (int n = 3; n <= 11; ++n) {
        const int capacity =
            (o.outer ? outerRows(n, o) * n : 0) + (o.inner ? n * n : 0) + (o.back ? n * n : 0);
        if (capacity >= images)
            return n;
    }
    return 11;
}

CdLayout CdLayout::make(int n, const CdOptions& o) {
    CdLayout c;
    c.options_ = o;
    c.n = n;
    c.ro = outerRows(n, o);
    // n cells always span 11.7 cm on the front and 11.45 cm on the back, so hx is always 0.2 and
    // fy and by are 0.15.
    c.fc = 11.7 / n;
    c.bc = 11.45 / n;
    c.hx = (12.1 - n * c.fc) / 2;
    c.fy = (12 - n * c.fc) / 2;
    c.bx = (13.8 - n * c.bc) / 2 + 0.6;
    c.by = (11.75 - n * c.bc) / 2;
    if (o.outer) {
        if (o.albumName && o.mediaLabel) {
            const double gh = c.ro * c.fc;
            c.uy = (12 - gh) / 2;
            // ya is (uy + t)/2; for n 6 with both texts, uy is 1.125 and ya is about 0.77.
            c.ya = c.uy - (c.uy - t) / 2;
            c.ym = gh + c.uy + (c.uy - t) / 2 + t;
        } else if (o.mediaLabel) {
            c.uy = 0.15;
            c.ym = (n - 1) * c.fc + 0.15 + (12 - 0.15 - (n - 1) * c.fc - t) / 2 + t;
        } else if (o.albumName) {
            c.uy = 11.85 - (n - 1) * c.fc;
            c.ya = t / 2 + c.uy / 2;
        } else {
            c.uy = c.fy;
        }
    } else if (o.albumName && o.mediaLabel) {
        c.ya = 6 - 2 * t;
        c.ym = 6 + 4 * t;
    } else if (o.albumName) {
        c.ya = 6 + t / 2;
    } else if (o.mediaLabel) {
        c.ym = 6 + t / 2;
    }
    return c;
}
