// Memo text broken between margins, paragraph ends, justification, and the line cursor.
#include "report_fixture.h"

using namespace qv::report;
using namespace qv::report::testing;
using Kind = DrawCall::Kind;

// The fixture's tests measure breaking with the report's own fonts, so each one breaks its memo
// inside a run.
class Memo : public ReportFixture {
protected:
    // The lines of a memo as the report's current font breaks them.
    std::vector<MemoLine> linesOf(const QString& text, double left, double right) {
        // The lines are collected inside onPrint, because nextLine and linesLeft measure with the
        // ReportSystem of a running report and its current font.
        std::vector<MemoLine> lines;
        report.onPrint = [&](ReportSystem& r) {
            r.setFont(QStringLiteral("Arial"), 10);
            MemoBuffer memo(text);
            memo.printStart = left;
            memo.printEnd = right;
            // linesLeft must predict, without consuming anything, how many lines nextLine then
            // yields.
            int expected = memo.linesLeft(r);
            while (!memo.empty())
                lines.push_back(memo.nextLine(r));
            EXPECT_EQ(int(lines.size()), expected);
            // Each line must fit the width between printStart and printEnd, allowing 1e-9 for
            // rounding.
            for (const auto& line : lines)
                EXPECT_LE(r.textWidth(line.text), right - left + 1e-9) << line.text.toStdString();
        };
        EXPECT_TRUE(report.execute());
        return lines;
    }
};

TEST_F(Memo, BreaksBetweenWordsAndEndsParagraphsAtLineBreaks) {
    auto lines =
        linesOf(QStringLiteral(
                    "The quick brown fox jumps over the lazy dog\r\nSecond paragraph\r\n\r\nLast"),
                0, 4.0);
    QStringList texts;
    std::vector<bool> ends;
    for (const auto& l : lines) {
        texts << l.text;
        ends.push_back(l.paragraphEnd);
    }
    // The first paragraph needs more than one 4 cm line; no line starts or ends with blanks.
    ASSERT_GE(texts.size(), 5);
    // Joining the lines and splitting them again on blanks must give the words in order, so no
    // break point may lose or double a word.
    EXPECT_EQ(texts.join(' ').split(' ', Qt::SkipEmptyParts).join(' '),
              "The quick brown fox jumps over the lazy dog Second paragraph Last");
    for (const auto& t : texts) {
        EXPECT_FALSE(t.startsWith(' ') || t.endsWith(' ')) << t.toStdString();
    }
    // Taking from the end: the last paragraph, the empty one between the two line breaks, then the
    // second paragraph.
    EXPECT_EQ(texts.takeLast(), "Last");
    EXPECT_EQ(texts.takeLast(), "") << "an empty paragraph is an empty line";
    EXPECT_EQ(texts.takeLast(), "Second paragraph");
    const auto n = ends.size();
    // The last three lines each end a paragraph: "Second paragraph" ends at its line break, the
    // empty line at the next one, and "Last" at the end of the text.
    EXPECT_EQ(std::vector<bool>(ends.end() - 3, ends.end()), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(ends[n - 4]) << "the first paragraph's last line ends it";
    // The first line is only part of the longer first paragraph.
    EXPECT_FALSE(ends[0]);
}

TEST_F(Memo, EdgeCasesOfBreaking) {
    struct Case {
        QString text;
        double width;
        QStringList lines;
    };
    // Empty text gives no lines. A single trailing break adds no empty line. A lone \r and \r\n
    // both end a paragraph.
    const Case cases[] = {
        {"", 4.0, {}},
        {"one", 4.0, {"one"}},
        {"trailing break\n", 10.0, {"trailing break"}},
        {"a  b", 10.0, {"a  b"}}, // blanks inside a line stay as typed
        {"two\rbreaks\r\nkinds", 10.0, {"two", "breaks", "kinds"}},
    };
    for (const auto& k : cases) {
        QStringList texts;
        for (const auto& l : linesOf(k.text, 1.0, 1.0 + k.width))
            texts << l.text;
        EXPECT_EQ(texts, k.lines) << k.text.toStdString();
    }
    // A word wider than the line is broken between characters, none lost.
    QStringList pieces;
    // Twenty capital letters over 1 cm cannot fit on one line.
    for (const auto& l : linesOf(QStringLiteral("WWWWWWWWWWWWWWWWWWWW"), 1.0, 2.0))
        pieces << l.text;
    EXPECT_GT(pieces.size(), 1);
    EXPECT_EQ(pieces.join(""), "WWWWWWWWWWWWWWWWWWWW");
}

TEST_F(Memo, PrintsAtMostTheLinesAskedOneLineHeightApart) {
    double lh = 0, yAfter = 0;
    int left = 0;
    runOnePage([&](ReportSystem& r) {
        r.setFont(QStringLiteral("Arial"), 8);
        lh = r.lineHeight();
        MemoBuffer memo(QStringLiteral("one two three four five six seven eight nine ten"));
        memo.printStart = 2;
        memo.printEnd = 3.2;
        r.gotoXY(2, 6);
        // The count 2 caps the printing; the lines printed are taken out of the memo, starting at
        // the cursor's y.
        r.printMemo(memo, 2);
        yAfter = r.currentY();
        // Counted after printing, this is what printMemo left in the memo.
        left = memo.linesLeft(r);
    });
    auto texts = canvas.ofKind(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NEAR(texts[0].from.y(), 6 * kPixelsPerCm, 0.01);
    EXPECT_NEAR(texts[1].from.y(), (6 + lh) * kPixelsPerCm, 0.01);
    // The cursor ends one line height below the last printed line: 6 + 2 × lh.
    EXPECT_NEAR(yAfter, 6 + 2 * lh, 1e-9);
    EXPECT_GT(left, 0) << "the rest stays in the memo";
    // The font's line height: 8 pt Liberation Sans is about 1.15 em high.
    EXPECT_NEAR(lh, 8.0 / 72 * 2.54 * 1.15, 0.02);
}

// For each justification, a copy of the memo is broken first to learn each line's width, because
// nextLine consumes lines; the original then prints.
TEST_F(Memo, JustificationPlacesEachLineBetweenTheEdges) {
    const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta");
    for (Justify j : {Justify::Left, Justify::Centre, Justify::Right}) {
        canvas.clear();
        std::vector<double> widths;
        runOnePage([&](ReportSystem& r) {
            MemoBuffer memo(text);
            memo.printStart = 2;
            memo.printEnd = 6;
            memo.justify = j;
            MemoBuffer copy = memo;
            while (!copy.empty())
                widths.push_back(r.textWidth(copy.nextLine(r).text));
            r.printMemo(memo);
        });
        auto texts = canvas.ofKind(Kind::Text);
        ASSERT_EQ(texts.size(), widths.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            double start = j == Justify::Left     ? 2
                           : j == Justify::Centre ? 4 - widths[i] / 2
                                                  : 6 - widths[i];
            EXPECT_NEAR(texts[i].from.x(), start * kPixelsPerCm, 0.05);
        }
    }
}

TEST_F(Memo, BlockJustifiedLinesFillTheWidthButParagraphEndsStayLeft) {
    runOnePage([&](ReportSystem& r) {
        r.setFont(QStringLiteral("Times New Roman"), 12);
        MemoBuffer memo(QStringLiteral("aa bb cc dd ee ff gg hh ii jj kk\nend here"));
        memo.printStart = 1;
        memo.printEnd = 4;
        memo.justify = Justify::Block;
        // The first call prints only the first line, which is block-justified; the second prints
        // the rest, down to the paragraph end.
        r.printMemo(memo, 1);
        r.printMemo(memo);
    });
    auto first = canvas.page(1);
    // Line 1 is printed a word at a time: first at the left edge, last ending at the right.
    std::vector<DrawCall> line1;
    for (const auto& c : first)
        if (c.kind == Kind::Text && qFuzzyCompare(c.from.y(), first[0].from.y()))
            line1.push_back(c);
    ASSERT_GE(line1.size(), 3u);
    EXPECT_NEAR(line1.front().from.x(), 1 * kPixelsPerCm, 0.05);
    // The font is set on the report outside the run so that textWidth measures the last word as it
    // was printed.
    report.setFont(QStringLiteral("Times New Roman"), 12);
    double lastEnds = line1.back().from.x() / kPixelsPerCm + report.textWidth(line1.back().text);
    // The last word must end at the right edge, 4 cm, within 0.001 cm.
    EXPECT_NEAR(lastEnds, 4.0, 0.001);
    // The paragraph's closing lines start at the left edge as a whole.
    auto texts = canvas.texts();
    EXPECT_EQ(texts.last(), "end here");
    EXPECT_NEAR(canvas.ofKind(Kind::Text).back().from.x(), 1 * kPixelsPerCm, 0.05);
}

// At 6 lines per inch a line is 2.54 / 6 ≈ 0.423 cm, whatever the font.
TEST_F(Memo, LinesPerInchSetsTheLineHeightAndLineNumbers) {
    report.setLineHeightMethod(LineHeightMethod::LinesPerInch);
    report.setLinesPerInch(6);
    // The expectations below read a left margin of 1.0 and a top margin of 0.5 from these values.
    report.setMargins(1.0, 0.5, 1.0, 0.5);
    int lineAtStart = 0, lineAfter = 0;
    double xAfter = 0, yAtLine10 = 0;
    runOnePage([&](ReportSystem& r) {
        lineAtStart = r.lineNumber();
        // Moving to x = 7 keeps y, so the check after the two newLine calls shows they return to
        // the left margin.
        r.gotoXY(7, r.currentY());
        r.newLine();
        r.newLine();
        lineAfter = r.lineNumber();
        xAfter = r.currentX();
        r.gotoLine(10);
        yAtLine10 = r.currentY();
    });
    EXPECT_DOUBLE_EQ(report.lineHeight(), 2.54 / 6);
    EXPECT_EQ(lineAtStart, 1) << "a page starts on line 1";
    EXPECT_EQ(lineAfter, 3);
    EXPECT_DOUBLE_EQ(xAfter, 1.0) << "a new line goes back to the left margin";
    EXPECT_NEAR(yAtLine10, 0.5 + 10 * 2.54 / 6, 1e-12);
}
