// The image information listing's page: lines per page and the pages it refuses.
#include "reports/detlpage.h"

#include <gtest/gtest.h>

TEST(DetailPage, LinesPerPageAndRefusals) {
    struct Case {
        PageSet page;
        int lines;
        const char* refusal;
    } cases[] = {
        {{21.0, 29.7, 20.16, 28.86, 0.42, 0.42}, 68, ""},
        {{29.7, 21.0, 28.86, 20.16, 0.42, 0.42}, 48, ""},
        // Nine lines: three top lines leave exactly one block.
        {{21.0, 4.0, 20.16, 9 * 0.42333333333333334, 0.42, 0.2}, 9, ""},
        {{21.0, 4.0, 20.16, 8 * 0.42333333333333334, 0.42, 0.2}, 8, "Page too short."},
        // Width: 2.08 + 1.2 + 2.54 + 9 = 14.82 cm of printable width at the least.
        {{16.0, 29.7, 14.83, 28.86, 0.42, 0.42}, 68, ""},
        {{16.0, 29.7, 14.8, 28.86, 0.42, 0.42}, 68, "Page too narrow."},
    };
    for (const Case& c : cases) {
        const DetailPage p = DetailPage::make(c.page);
        EXPECT_EQ(p.N, c.lines) << c.page.PH;
        EXPECT_NEAR(p.L, 2.5 - c.page.OX, 1e-12);
        EXPECT_EQ(p.refusal(c.page), QString::fromLatin1(c.refusal))
            << c.page.PW << " " << c.page.PH;
    }
}
