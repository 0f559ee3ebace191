// The query text parser: the shape of a text, what an example means, and what is refused.

#include "platform/db/qbe/qbetext.h"

#include <gtest/gtest.h>

using namespace qv::db::qbe;

namespace {

// Four lines per field, as the catalogue's text builder writes them.
void addBlock(QStringList& lines, const QString& table, const QString& field, const QString& prefix,
              const QString& example) {
    // Each block is four lines: a header "table|field|", an example line made of the row prefix,
    // two spaces and "|example|", then two empty lines. For example ("/w/A.DB", "F", "", "Check")
    // gives "/w/A.DB|F|", "  |Check|", "" and "".
    lines << table + "|" + field + "|" << prefix + "  |" + example + "|"
          << ""
          << "";
}

// The refusal test depends on this exact layout. It removes the first line to drop "Query", and
// the line at size() - 2 to drop "EndQuery".
QStringList wrap(const QStringList& blocks) {
    return QStringList{"Query", "", ""} + blocks + QStringList{"", "EndQuery", ""};
}

// A compact picture of what an example means, for tables of cases.
QString describe(const FieldExample& f) {
    // The check mark comes first, then the element, then one part per condition, all joined by ";
    // ". Within a condition the alternatives are joined by " or ", and a negated atom is prefixed
    // with "not ". For example a check with element _AID and the condition not blank gives "check;
    // elem _AID; not blank".
    QStringList parts;
    if (f.check)
        parts << "check";
    if (!f.element.isEmpty())
        parts << "elem " + f.element;
    for (const Alternatives& alt : f.conditions) {
        QStringList atoms;
        for (const Atom& a : alt.atoms) {
            QString t;
            switch (a.test) {
            case Test::Blank:
                t = "blank";
                break;
            case Test::True:
                t = "true";
                break;
            case Test::AtLeast:
                // Values are bracketed so that spaces, commas and quotes inside them stay visible
                // in the picture, as in "has[ blank or not True ]".
                t = ">=[" + a.value + "]";
                break;
            case Test::AtMost:
                t = "<=[" + a.value + "]";
                break;
            case Test::Contains:
                t = "has[" + a.value + "]";
                break;
            }
            atoms << (a.negated ? "not " + t : t);
        }
        parts << atoms.join(" or ");
    }
    return parts.join("; ");
}

// Blocks that name the same table file form one row, with its fields in block order. "Check _AID"
// carries both a check and an element, and the same element on FOTOINFO.DB's Album ID ties the two
// rows together.
TEST(QbeText, AlbumStageTextGivesTwoRowsJoinedByTheirElement) {
    const QString w = "C:\\QVTEMP\\";
    const QString p = "C:\\QUORV\\";
    QStringList blocks;
    addBlock(blocks, w + "QALBUM.DB", "Album ID", "", "Check _AID");
    addBlock(blocks, w + "QALBUM.DB", "Positions", "", "blank");
    addBlock(blocks, p + "FOTOINFO.DB", "Album ID", "", "_AID");
    addBlock(blocks, p + "FOTOINFO.DB", "Picture Number", "", "Check");
    const ParsedQuery q = parseQueryText(wrap(blocks));

    ASSERT_EQ(q.rows.size(), 2);
    EXPECT_FALSE(q.isInsert());
    EXPECT_EQ(q.rows[0].table, w + "QALBUM.DB");
    ASSERT_EQ(q.rows[0].fields.size(), 2);
    EXPECT_EQ(q.rows[0].fields[0].field, "Album ID");
    EXPECT_EQ(describe(q.rows[0].fields[0]), "check; elem _AID");
    EXPECT_EQ(q.rows[0].fields[1].field, "Positions");
    EXPECT_EQ(describe(q.rows[0].fields[1]), "blank");
    EXPECT_EQ(q.rows[1].table, p + "FOTOINFO.DB");
    EXPECT_EQ(describe(q.rows[1].fields[0]), "elem _AID");
    EXPECT_EQ(describe(q.rows[1].fields[1]), "check");
}

// The INSERT prefix on one field of ANSWER.DB marks that whole row as inserted. Its second field
// has no prefix and still belongs to the same row. The row holding the matching elements is the
// source.
TEST(QbeText, InsertRowAndSourceRow) {
    QStringList blocks;
    addBlock(blocks, "/w/ANSWER.DB", "Album ID", "INSERT", "_AID");
    addBlock(blocks, "/w/ANSWER.DB", "Picture Number", "", "_Pic");
    addBlock(blocks, "/w/ANS2.DB", "Album ID", "", "_AID");
    addBlock(blocks, "/w/ANS2.DB", "Picture Number", "", "_Pic");
    const ParsedQuery q = parseQueryText(wrap(blocks));
    ASSERT_EQ(q.rows.size(), 2);
    EXPECT_TRUE(q.isInsert());
    EXPECT_TRUE(q.rows[0].insert);
    EXPECT_FALSE(q.rows[1].insert);
    EXPECT_EQ(q.rows[0].fields.size(), 2);
}

// A lower-case "query", a single empty line after it, and a closing "ENDQUERY" with no empty line
// after it are all accepted, giving one row.
TEST(QbeText, TheLayoutAroundTheBlocksIsFree) {
    // One empty line after "Query" (as the photo result writes it), keywords in other cases.
    QStringList lines{"query", ""};
    addBlock(lines, ":QUORVELLA:FOTOINFO.DB", "Album ID", "", "CHECK");
    lines << "ENDQUERY";
    EXPECT_EQ(parseQueryText(lines).rows.size(), 1);
}

// Table names match without regard to case. The third block therefore joins the first row even
// though another table's block comes between them, so there are 2 rows, not 3.
TEST(QbeText, BlocksNamingOneTableDescribeOneRow) {
    QStringList blocks;
    addBlock(blocks, ":QUORVELLA:FOTOINFO.DB", "Album ID", "", "Check");
    addBlock(blocks, "/w/QCOPY.DB", "Copyright Information", "", "_Cpy");
    addBlock(blocks, ":quorvella:fotoinfo.db", "Copyright Information", "", "_Cpy");
    const ParsedQuery q = parseQueryText(wrap(blocks));
    ASSERT_EQ(q.rows.size(), 2);
    EXPECT_EQ(q.rows[0].fields.size(), 2);
}

// A '|' inside the table path and inside a quoted contains value must not split either line, so
// the table, the field and the value all come back whole.
TEST(QbeText, BarsInATablePathAndInACaption) {
    QStringList blocks;
    addBlock(blocks, "/tmp/a|b/FOTOINFO.DB", "Caption", "", "..\"x|y\"..");
    addBlock(blocks, "/tmp/a|b/FOTOINFO.DB", "Album ID", "", "Check");
    const ParsedQuery q = parseQueryText(wrap(blocks));
    ASSERT_EQ(q.rows.size(), 1);
    EXPECT_EQ(q.rows[0].table, "/tmp/a|b/FOTOINFO.DB");
    EXPECT_EQ(q.rows[0].fields[0].field, "Caption");
    EXPECT_EQ(describe(q.rows[0].fields[0]), "has[x|y]");
}

// An example text paired with the describe() picture it must give.
struct ExampleCase {
    const char* example;
    const char* meaning;
};

class QbeExample : public testing::TestWithParam<ExampleCase> {};

// The field name "F" is not part of the picture. Only the example text decides the result.
TEST_P(QbeExample, Means) {
    const ExampleCase& c = GetParam();
    EXPECT_EQ(describe(parseExample("F", QString::fromUtf8(c.example))),
              QString::fromUtf8(c.meaning));
}

// A contains value runs from the first .." to the last "..; quotes, commas, bars and keywords
// between them stay literal. So ..\"x\"..,..\"y\".. is one value, and three quotes give a single
// quote. The empty example means nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Forms, QbeExample,
    testing::Values(ExampleCase{"", ""}, ExampleCase{"Check", "check"},
                    ExampleCase{"check _aid", "check; elem _aid"},
                    ExampleCase{"_Cat, not blank", "elem _Cat; not blank"},
                    ExampleCase{"Not Blank", "not blank"}, ExampleCase{"BLANK", "blank"},
                    ExampleCase{">=5, <=10", ">=[5]; <=[10]"}, ExampleCase{"<=640", "<=[640]"},
                    ExampleCase{">= 14/12/2026", ">=[14/12/2026]"},
                    ExampleCase{">=1 Jan 2021, <=31 Dec 2021 or blank",
                                ">=[1 Jan 2021]; <=[31 Dec 2021] or blank"},
                    ExampleCase{">=\"a, b\"", ">=[a, b]"}, ExampleCase{"True", "true"},
                    ExampleCase{"Blank or not True", "blank or not true"},
                    ExampleCase{"blank OR NOT TRUE", "blank or not true"},
                    // A contains example is one literal, whatever it holds.
                    ExampleCase{"..\"sun\"..", "has[sun]"},
                    ExampleCase{"..\"say \"hi\", then..\"..", "has[say \"hi\", then..]"},
                    ExampleCase{"..\"a|b\"..", "has[a|b]"}, ExampleCase{"..\"\"\"..", "has[\"]"},
                    ExampleCase{"..\"x\"..,..\"y\"..", "has[x\"..,..\"y]"},
                    ExampleCase{"..\"Check _AID\"..", "has[Check _AID]"},
                    ExampleCase{"..\" blank or not True \"..", "has[ blank or not True ]"}));

// Each string alone must make parseExample throw QueryTextError.
class QbeRefusedExample : public testing::TestWithParam<const char*> {};

TEST_P(QbeRefusedExample, IsRefused) {
    EXPECT_THROW(parseExample("F", QString::fromUtf8(GetParam())), QueryTextError);
}

// Refused: bare values, equality, calc, like, sort, count, two elements, a check given twice,
// dangling or missing operands, "and", a doubled "not", an unclosed quote, a contains without its
// quotes, a contains mixed with other parts, and a lone underscore or an element with a hyphen.
INSTANTIATE_TEST_SUITE_P(Forms, QbeRefusedExample,
                         testing::Values("=5", "5", "sun", "calc _x + 1", "like sun", "_A _B",
                                         "_A, _B", ">=", ">= <=5", ">=\"5\" 6", ">=5 or",
                                         "Check, Check", "not", "blank or", "or blank",
                                         "blank and true", "not not blank", ">=\"open", ">=5 \"6\"",
                                         "_", "_a-b", "..sun..", "\"x\"", "Check _AID, ..\"x\"..",
                                         "sort", "count", "!", ","));

struct TextCase {
    const char* why;
    QStringList lines;
};

TEST(QbeText, RefusesTextsOutsideTheForms) {
    // Builds a whole framed text from {table, field, prefix, example} quadruples through addBlock
    // and wrap.
    auto text = [](std::initializer_list<std::array<const char*, 4>> blocks) {
        QStringList b;
        for (const auto& x : blocks)
            addBlock(b, x[0], x[1], x[2], x[3]);
        return wrap(b);
    };
    QStringList noQuery = text({{{"/w/A.DB", "F", "", "Check"}}});
    noQuery.removeFirst();
    QStringList noEnd = text({{{"/w/A.DB", "F", "", "Check"}}});
    // With wrap's layout, the second-to-last line is "EndQuery".
    noEnd.removeAt(noEnd.size() - 2);
    QStringList trailing = text({{{"/w/A.DB", "F", "", "Check"}}});
    trailing << "/w/B.DB|F|";
    QStringList noExampleLine{"Query", "", "/w/A.DB|F|"};
    QStringList headerWithoutField{"Query", "/w/A.DB|", "  |Check|", "EndQuery"};
    QStringList exampleWithoutBars{"Query", "/w/A.DB|F|", "  Check", "EndQuery"};

    // The first six texts break the text's shape. The rest are well formed but break a rule of
    // meaning: only INSERT may appear as a row keyword, a select query needs a check, and an
    // insert query has exactly one inserted row, fed by a source row. Inserted fields each need an
    // element and nothing more, and each inserted element needs a value.
    const TextCase cases[] = {
        {"no Query line", noQuery},
        {"no EndQuery line", noEnd},
        {"text after EndQuery", trailing},
        {"a field without its example line", noExampleLine},
        {"a header without a field", headerWithoutField},
        {"an example line without bars", exampleWithoutBars},
        {"an empty text", {}},
        {"another row keyword",
         text({{{"/w/A.DB", "F", "DELETE", "_x"}}, {{"/w/B.DB", "F", "", "Check _x"}}})},
        {"nothing checked", text({{{"/w/A.DB", "F", "", "blank"}}})},
        {"checks in an insert query",
         text({{{"/w/A.DB", "F", "INSERT", "_x"}}, {{"/w/B.DB", "F", "", "Check _x"}}})},
        {"an inserted value with a condition",
         text({{{"/w/A.DB", "F", "INSERT", "_x, blank"}}, {{"/w/B.DB", "F", "", "_x"}}})},
        {"an inserted field without an element",
         text({{{"/w/A.DB", "F", "INSERT", ""}}, {{"/w/B.DB", "F", "", "_x"}}})},
        {"an element given no value",
         text({{{"/w/A.DB", "F", "INSERT", "_x"}}, {{"/w/B.DB", "F", "", "_y"}}})},
        {"two inserted rows", text({{{"/w/A.DB", "F", "INSERT", "_x"}},
                                    {{"/w/C.DB", "F", "INSERT", "_x"}},
                                    {{"/w/B.DB", "F", "", "_x"}}})},
        {"an insert with no source", text({{{"/w/A.DB", "F", "INSERT", "_x"}}})},
    };
    // The reason is streamed into the failure message, so a text that is wrongly accepted is
    // named.
    for (const TextCase& c : cases)
        EXPECT_THROW(parseQueryText(c.lines), QueryTextError) << c.why;
}

// The catch clause requires the refusal to be a qv::db::DbError carrying the code QueryRefused.
// Its text must quote the refused example.
TEST(QbeText, ARefusalIsADatabaseErrorThatSaysWhy) {
    try {
        parseExample("Caption", "calc _x");
        FAIL() << "accepted";
    } catch (const qv::db::DbError& e) {
        EXPECT_EQ(e.code(), QueryRefused);
        EXPECT_TRUE(e.text().contains("calc _x")) << e.text().toStdString();
    }
}

} // namespace
