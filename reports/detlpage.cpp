/*
 * Derives a detail page's left margin and line count from the page set, and names why a page
 * fails.
 */
#include "reports/detlpage.h"

DetailPage DetailPage::make(const PageSet& s) {
    DetailPage p;
    p.L = 2.5 - s.OX;
    p.N = int(RoundHalfEven(s.PH / lh));
    return p;
}

QString DetailPage::refusal(const PageSet& s) const {
    if (N - topLines < blockLines)
        return QStringLiteral("Page too short.");
    if (s.PW - L - R - blockLines * lh < 9)
        return QStringLiteral("Page too narrow.");
    return {};
}
