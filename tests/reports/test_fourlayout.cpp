// The up-to-four page: groups by orientation, their layouts and the places of their members.
#include "reports/fourlayout.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// "PPL" to flags.
QList<bool> flags(const char* s) {
    // Each character becomes one flag, true only for 'P'. Any other letter maps to false, so "PPL"
    // gives {true, true, false}.
    QList<bool> f;
    for (; *s; ++s)
        f.append(*s == 'P');
    return f;
}

} // namespace

// The count is how many of the leading orientations one page takes. For "PPL", layout E takes the
// two portraits and leaves the landscape; for "PPPP", layout D takes three.
TEST(FourGroups, GroupAndLayoutByOrientations) {
    struct Case {
        const char* album; // the orientations from the group's start to the album's end
        int count;
        char layout;
    } cases[] = {
        {"P", 1, 'E'},    {"L", 1, 'A'},     {"PP", 2, 'E'},   {"PL", 2, 'G'},    {"LP", 2, 'H'},
        {"LL", 2, 'A'},   {"PPP", 3, 'D'},   {"LLL", 3, 'F'},  {"PLL", 3, 'B'},   {"LPL", 3, 'C'},
        {"LLP", 3, 'C'},  {"PPL", 2, 'E'},   {"PLP", 2, 'G'},  {"LPP", 2, 'H'},   {"LLLP", 3, 'F'},
        {"LLLL", 4, 'A'}, {"LLLLL", 4, 'A'}, {"PPPP", 3, 'D'}, {"LPLPL", 3, 'C'}, {"PLLP", 3, 'B'},
    };
    for (const Case& c : cases) {
        const FourGroup g = GroupOrientations(flags(c.album));
        EXPECT_EQ(g.count, c.count) << c.album;
        EXPECT_EQ(g.layout, c.layout) << c.album;
    }
}

class FourPlaces : public ::testing::Test {
protected:
    // A landscape A4 page with 1.5 cm margins and 10 pt fonts.
    FourCells cells = FourCells::make(29.7, 21.0, 1.5, 1.5, 1.5, 1.5, 10, 10);
};

TEST_F(FourPlaces, CellsAndLines) {
    // Printable area: 29.7 − 2 × 1.5 = 26.7 cm wide and 21.0 − 2 × 1.5 = 18.0 cm high.
    EXPECT_NEAR(cells.AW, 26.7, 1e-9);
    EXPECT_NEAR(cells.AH, 18.0, 1e-9);
    // With 10 pt fonts, A = 0.1389 × 5.08 + 0.2 ≈ 0.906 and C ≈ 0.423.
    EXPECT_NEAR(cells.A, 10 / 72.0 * 5.08 + 0.2, 1e-12);
    EXPECT_NEAR(cells.C, 10 / 72.0 * 3.048, 1e-12);
    // SL = min(12.55, 18.0 − 0.8 − 0.906 ≈ 16.29) = 12.55. SP = min((18.0 − 1.6 − 0.906) / 2 ≈
    // 7.75, 8.1) ≈ 7.75.
    EXPECT_NEAR(cells.SL, std::min((26.7 - 1.6) / 2, 18.0 - 0.8 - cells.A), 1e-12);
    EXPECT_NEAR(cells.SP, std::min((18.0 - 1.6 - cells.A) / 2, (26.7 - 2.4) / 3), 1e-12);
}

TEST_F(FourPlaces, EveryMemberStaysInsideTheMarginsWithoutOverlapping) {
    struct Case {
        const char* orientations;
    } cases[] = {{"L"},   {"P"},   {"PP"},  {"PL"},  {"LP"},  {"LL"},
                 {"PPP"}, {"LLL"}, {"PLL"}, {"LPL"}, {"LLP"}, {"LLLL"}};
    for (const Case& c : cases) {
        const QList<bool> f = flags(c.orientations);
        const char layout = LayoutLetter(f);
        QList<QRectF> rects;
        for (int i = 1; i <= f.size(); ++i) {
            // Images exactly the shape of their cells.
            const double r = f[i - 1] ? cells.SL / cells.SP : cells.SP / cells.SL;
            const QRectF rect = cells.place(layout, i, f[i - 1], r);
            // Portraits leave room for two caption lines below the image and landscapes for one;
            // the rectangle is extended down by that allowance before checking.
            const double allowance = f[i - 1] ? 2 * cells.C : cells.C;
            const QRectF withCaption = rect.adjusted(0, 0, 0, allowance);
            EXPECT_GE(withCaption.left(), cells.L - 1e-9) << c.orientations << i;
            EXPECT_LE(withCaption.right(), cells.L + cells.AW + 1e-9) << c.orientations << i;
            EXPECT_GE(withCaption.top(), cells.T - 1e-9) << c.orientations << i;
            EXPECT_LE(withCaption.bottom(), cells.T + cells.AH + 1e-9) << c.orientations << i;
            // Each member with its caption must stay clear of every member placed before it on the
            // page.
            for (const QRectF& other : rects)
                EXPECT_FALSE(withCaption.intersects(other)) << c.orientations << i;
            rects.append(withCaption);
        }
    }
}

TEST_F(FourPlaces, ImageAndCaptionAreCentredOnTheMembersCentre) {
    const QPointF c = cells.centre('E', 1, true);
    const QRectF r = cells.place('E', 1, true, 1.5);
    EXPECT_NEAR(r.center().x(), c.x(), 1e-9);
    // The midpoint of the image together with its two caption lines lies on the centre, so the
    // whole block is centred vertically.
    EXPECT_NEAR((r.top() + r.bottom() + 2 * cells.C) / 2, c.y(), 1e-9);
    // A single landscape image stands in the top-left cell of layout A.
    EXPECT_EQ(cells.centre('A', 1, false), cells.centre('F', 1, false));
    // In layout A, member 2 stands to the right of member 1 and member 3 below it.
    EXPECT_LT(cells.centre('A', 1, false).x(), cells.centre('A', 2, false).x());
    EXPECT_LT(cells.centre('A', 1, false).y(), cells.centre('A', 3, false).y());
}
