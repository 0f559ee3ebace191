#pragma once
// The page of the image information listing: lines of 12 pt, three top and three bottom
// lines, a left margin measured from the printable area's edge, and the checks that a page
// holds one block of six lines and a text column beside its thumbnail.
#include "reports/reportframe.h"

#include <QString>

struct DetailPage {
    static constexpr double lh = 0.42333333333333334;
    static constexpr int topLines = 3;
    static constexpr int bottomLines = 3;
    static constexpr int blockLines = 6;
    double L = 0, R = 1.2;
    int N = 0; // lines per page

    static DetailPage make(const PageSet& s);
    // Empty when the page will do, else the text that refuses it.
    QString refusal(const PageSet& s) const;
};
