/*
 * Places up to four images of one album on a landscape page, with lengths in centimetres and fonts
 * in points. GroupOrientations takes the next group from a list of portrait flags, and
 * LayoutLetter names that group's layout. FourCells::make turns the page, margins and font sizes
 * into cell sizes. centre and place then put member i of a layout into its cell, with a caption
 * allowance below the image.
 */
#include "reports/fourlayout.h"

#include <algorithm>

// A true flag is portrait. Any other list size, including four, falls to 'A', whose centres form a
// two-by-two grid. Of the triples, GroupOrientations only hands over PPP, LLL, PLL, LPL and LLP.
char LayoutLetter(const QList<bool>& p) {
    const auto is = [&p](std::initializer_list<bool> o) { return p == QList<bool>(o); };
    constexpr bool P = true, L = false;
    switch (p.size()) {
    case 1:
        return p[0] ? 'E' : 'A';
    case 2:
        if (is({P, P}))
            return 'E';
        if (is({P, L}))
            return 'G';
        if (is({L, P}))
            return 'H';
        return 'A';
    case 3:
        if (is({P, P, P}))
            return 'D';
        if (is({L, L, L}))
            return 'F';
        if (is({P, L, L}))
            return 'B';
        return 'C'; // L P L and L L P
    default:
        return 'A';
    }
}

// The loop decides only at the third and fourth flags. A first three of PLP, PPL or LPP give a
// pair. Any other three except LLL give three. LLL gives four when the fourth flag is landscape,
// otherwise three. Shorter lists are taken whole, and the count is never below one. Example: P L P
// L gives count 2 and 'G'; L L L P gives 3 and 'F'.
FourGroup GroupOrientations(const QList<bool>& p) {
    constexpr bool P = true, L = false;
    int n = 0;
    for (; n < p.size(); ++n) {
        const int taken = n + 1;
        if (taken == 3) {
            const QList<bool> three = p.mid(0, 3);
            if (three == QList<bool>{P, L, P} || three == QList<bool>{P, P, L} ||
                three == QList<bool>{L, P, P}) {
                n = 2;
                break;
            }
            if (three != QList<bool>{L, L, L}) {
                n = 3;
                break;
            }
        } else if (taken == 4) {
            n = p[3] ? 3 : 4;
            break;
        }
    }
    FourGroup g;
    g.count = std::max(1, std::min<int>(n, int(p.size())));
    g.layout = LayoutLetter(p.mid(0, g.count));
    return g;
}

FourCells FourCells::make(double pageW, double pageH, double T, double B, double L, double R,
                          double albumPoints, double captionPoints) {
    FourCells c;
    c.T = T;
    c.B = B;
    c.L = L;
    c.R = R;
    c.AW = pageW - L - R;
    c.AH = pageH - T - B;
    // A is the larger of the album font height plus 0.2 and twice the caption font height plus
    // 0.2; C is 1.2 caption heights. Example: a 24.7 by 16 area with 12 and 10 point fonts gives A
    // = max(0.623, 0.906) = 0.906 and C = 0.423.
    c.A = std::max(albumPoints / 72.0 * 2.54 + 0.2, captionPoints / 72.0 * 5.08 + 0.2);
    c.C = captionPoints / 72.0 * 3.048;
    // SL fits two landscape cells across with 1.6 of gaps, and one cell under the album line with
    // 0.8 spare. SP fits two cells stacked, or three portrait cells across with 2.4 of gaps. In
    // the example, SL = min(11.55, 14.29) = 11.55 and SP = min(6.75, 7.43) = 6.75.
    c.SL = std::min((c.AW - 1.6) / 2, c.AH - 0.8 - c.A);
    c.SP = std::min((c.AH - 1.6 - c.A) / 2, (c.AW - 2.4) / 3);
    return c;
}

QPointF FourCells::centre(char layout, int i, bool portrait) const {
    // Rows start 0.4 below the top margin, with 0.8 between them. Columns share the width left
    // after their cells in quarters, or in sixths for three portraits. M is the middle height
    // lowered by 0.4; M0 is the true middle.
    const double R1 = T + 0.4 + SP / 2, R2 = T + 1.2 + 1.5 * SP;
    const double M = T + 0.4 + AH / 2, M0 = T + AH / 2;
    const double FK = AW - 2 * SL - 1.6;
    const double K1 = L + 0.4 + FK / 4 + SL / 2, K2 = L + 1.2 + 3 * FK / 4 + 1.5 * SL;
    const double FQ = AW - SL - SP - 1.6;
    const double Q1 = L + 0.4 + FQ / 4 + SP / 2, Q2 = L + 1.2 + 3 * FQ / 4 + SP + SL / 2;
    const double Z1 = L + 0.4 + FQ / 4 + SL / 2, Z2 = L + 1.2 + 3 * FQ / 4 + SL + SP / 2;
    const double FE = AW - 2 * SP - 1.6;
    const double E1 = L + 0.4 + FE / 4 + SP / 2, E2 = L + 1.2 + 3 * FE / 4 + 1.5 * SP;
    const double FD = AW - 3 * SP - 2.4;
    const double D1 = L + 0.4 + FD / 6 + SP / 2, D2 = L + AW / 2,
                 D3 = L + 2.0 + 5 * FD / 6 + 2.5 * SP;
    // Arrays clamp i, so an out-of-range member reuses an end cell. In 'C' each member after the
    // first is placed by its own orientation: portrait goes to the right column's middle,
    // landscape goes below the first.
    switch (layout) {
    case 'A': {
        const QPointF a[] = {{K1, R1}, {K2, R1}, {K1, R2}, {K2, R2}};
        return a[std::clamp(i, 1, 4) - 1];
    }
    case 'B': {
        const QPointF b[] = {{Q1, M}, {Q2, R1}, {Q2, R2}};
        return b[std::clamp(i, 1, 3) - 1];
    }
    case 'C':
        if (i == 1)
            return {Z1, R1};
        return portrait ? QPointF(Z2, M) : QPointF(Z1, R2);
    case 'D': {
        const QPointF d[] = {{D1, M0}, {D2, M0}, {D3, M0}};
        return d[std::clamp(i, 1, 3) - 1];
    }
    case 'E':
        return i == 1 ? QPointF(E1, M) : QPointF(E2, M);
    case 'F': {
        const QPointF f[] = {{K1, R1}, {K2, M}, {K1, R2}};
        return f[std::clamp(i, 1, 3) - 1];
    }
    case 'G':
        return i == 1 ? QPointF(Q1, M) : QPointF(Q2, M);
    case 'H':
        return i == 1 ? QPointF(Z1, M) : QPointF(Z2, M);
    default:
        return {K1, R1};
    }
}

QRectF FourCells::place(char layout, int i, bool portrait, double r) const {
    // A portrait cell is the landscape cell turned, with twice the caption allowance. The image
    // takes the cell width unless that overflows the height less the allowance. Example: a cell of
    // 11.55 by 6.75 with C 0.42 and r 0.75 gives h 8.66, which is too tall, so h = 6.32 and w =
    // 8.43.
    const double cellW = portrait ? SP : SL;
    const double cellH = portrait ? SL : SP;
    const double allowance = portrait ? 2 * C : C;
    double w = cellW;
    double h = w * r;
    if (cellH - allowance < h) {
        h = cellH - allowance;
        w = h / r;
    }
    const QPointF c = centre(layout, i, portrait);
    // The image and its allowance form one block centred on c, and the allowance is cut from the
    // block's foot.
    const double x1 = c.x() - w / 2, x2 = c.x() + w / 2;
    const double y1 = c.y() - (h + allowance) / 2;
    const double y2 = c.y() + (h + allowance) / 2 - allowance;
    return QRectF(QPointF(x1, y1), QPointF(x2, y2));
}
