// The selection run: the query texts of its stages, the image-number expansion, and whole runs
// over a small catalogue for every criterion.
#include "support_catalogue.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/selection.h"
#include "platform/data/dataset.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/settings.h"

#include <QLocale>
#include <QTest>
#include <gtest/gtest.h>

using qv::data::Dataset;
using qv::test::CatalogueWorld;
using qv::ui::MsgKind;
using qv::ui::MsgResult;

namespace {

// ---------------------------------------------------------------------------------------------
// Query texts

const QString W = QStringLiteral("C:\\QVTEMP\\");
// W stands in for the work directory and P for the program directory. Foto is the form in which
// the image-number and later stages name the image table, whereas AlbumStageText is handed the P
// path directly.
const QString P = QStringLiteral("P:\\QUORV\\");
const QString Foto = QStringLiteral(":QUORVELLA:FOTOINFO.DB");

// The four lines of one block.
QStringList block(const QString& table, const QString& field, const QString& example,
                  const QString& prefix = {}) {
    // For example, block("T", "F", "Check") gives {"T|F|", "  |Check|", "", ""}. A prefix such as
    // "INSERT" makes the second line "INSERT  |_AID|".
    return {table + "|" + field + "|", prefix + "  |" + example + "|", "", ""};
}

// Wraps the blocks as "Query", the given number of empty lines, the blocks, then "", "EndQuery",
// "". Since each block already ends in two empty lines, the text has three empty lines before
// EndQuery.
QStringList text(const QList<QStringList>& blocks, int emptyLinesAfterQuery = 2) {
    QStringList lines{"Query"};
    for (int i = 0; i < emptyLinesAfterQuery; ++i)
        lines << "";
    for (const QStringList& b : blocks)
        lines << b;
    lines << ""
          << "EndQuery"
          << "";
    return lines;
}

// The whole text is spelled out here, so this case also checks that block() and text() build the
// same layout.
TEST(StageTexts, AlbumStageReadsLineByLine) {
    const QStringList expected{"Query",          "", "", W + "QALBUM.DB|Album ID|",
                               "  |Check _AID|", "", "", W + "QALBUM.DB|Positions|",
                               "  |blank|",      "", "", P + "FOTOINFO.DB|Album ID|",
                               "  |_AID|",       "", "", P + "FOTOINFO.DB|Picture Number|",
                               "  |Check|",      "", "", "",
                               "EndQuery",       ""};
    EXPECT_EQ(AlbumStageText(P + "FOTOINFO.DB", W), expected);
}

TEST(StageTexts, ImageNumberStageSelectsThenInserts) {
    // The first text links the image table to QPOSITN.DB through _AID and _Pos, and checks Album
    // ID and Picture Number.
    EXPECT_EQ(ImageNumberStageText1(W),
              text({block(Foto, "Album ID", "Check _AID"), block(Foto, "Picture Number", "Check"),
                    block(Foto, "Position", "_Pos"), block(W + "QPOSITN.DB", "Album ID", "_AID"),
                    block(W + "QPOSITN.DB", "Position", "_Pos")}));
    // In the second text, the answer table's first line carries INSERT, and _AID and _Pic tie it
    // to ANS2.DB's fields.
    const QString answer = W + "ANSWER.DB";
    EXPECT_EQ(
        ImageNumberStageText2(answer, W),
        text({block(answer, "Album ID", "_AID", "INSERT"), block(answer, "Picture Number", "_Pic"),
              block(W + "ANS2.DB", "Album ID", "_AID"),
              block(W + "ANS2.DB", "Picture Number", "_Pic")}));
}

// The header blocks of the later stages, from the image table and from an answer.
QList<QStringList> header(const QString& source, bool fromImageTable) {
    // From the image table, the header only checks the two key fields. From an answer, the
    // answer's keys are checked and linked through _AID and _Pic to the same fields of the source.
    const QString answer = W + "ANSWER.DB";
    if (fromImageTable)
        return {block(source, "Album ID", "Check"), block(source, "Picture Number", "Check")};
    return {block(answer, "Album ID", "Check _AID"), block(answer, "Picture Number", "Check _Pic"),
            block(source, "Album ID", "_AID"), block(source, "Picture Number", "_Pic")};
}

TEST(StageTexts, LaterStagesWithBothHeaders) {
    const QString cats = ":QUORVELLA:CATEGORY.DB";
    // Each later stage is checked with both headers: the first for a stage run straight on
    // FOTOINFO.DB, the second for a stage run on an earlier ANSWER.DB.
    for (bool fromImageTable : {true, false}) {
        const QString current = fromImageTable ? P + "FOTOINFO.DB" : W + "ANSWER.DB";
        auto with = [&](const QString& source, const QList<QStringList>& blocks) {
            return text(header(source, fromImageTable) + blocks);
        };
        EXPECT_EQ(CategoryStageText(current, W, fromImageTable),
                  with(cats, {block(cats, "Category", "_Cat"),
                              block(W + "QCATEGOR.DB", "Category", "_Cat, not blank")}));
        EXPECT_EQ(ImageTypeStageText(current, W, fromImageTable),
                  with(Foto, {block(Foto, "Image Type", "_Itp"),
                              block(W + "QIMGTYPE.DB", "Image Type", "_Itp, not blank")}));
        EXPECT_EQ(CopyrightStageText(current, W, fromImageTable),
                  with(Foto, {block(Foto, "Copyright Information", "_Cpy"),
                              block(W + "QCOPY.DB", "Copyright Information", "_Cpy")}));
    }
}

// Each case pairs criteria with the blocks expected after the header. "E" adds no block, a Min and
// a Max on one field are joined in one block (">=100, <=200"), and a caption is wrapped as
// .."text".. with inner quotes, bars and dots left as they are. Y becomes True and N becomes
// "Blank or not True", and dates are written as yyyy-MM-dd.
TEST(StageTexts, ImageInformationConditions) {
    struct Case {
        QVariantMap criteria;
        QList<QStringList> blocks;
    } cases[] = {
        {{}, {}},
        {{{"Image Reference", "E"}, {"Copyright Restricted", "E"}}, {}},
        {{{"Image Width Max", 640}}, {block(Foto, "Image Width", "<=640")}},
        {{{"Image Width Min", 100}, {"Image Width Max", 200}},
         {block(Foto, "Image Width", ">=100, <=200")}},
        {{{"Image Size Min", 5}}, {block(Foto, "Image Size", ">=5")}},
        {{{"Caption", "sun"}}, {block(Foto, "Caption", "..\"sun\"..")}},
        {{{"Caption", "a \"b\" | c.."}}, {block(Foto, "Caption", "..\"a \"b\" | c..\"..")}},
        // Dates keep their four-digit year whatever the short date form.
        {{{"Date Taken Min", QDate(1905, 3, 1)}, {"Date Entered Max", QDate(2005, 12, 31)}},
         {block(Foto, "Date Taken", ">=1905-03-01"), block(Foto, "Date Entered", "<=2005-12-31")}},
        {{{"Image Reference", "Y"}, {"Copyright Restricted", "N"}},
         {block(Foto, "Image Reference", "True"),
          block(Foto, "Copyright Restricted", "Blank or not True")}},
        // Every condition, in the order of the stage.
        {{{"Copyright Restricted", "Y"},
          {"Image Size Max", 9},
          {"Image Colours Min", 8},
          {"Image Planes Max", 1},
          {"Image Bits per pixel Min", 24},
          {"Image Height Min", 2},
          {"Image Width Min", 1},
          {"Image Reference", "N"},
          {"Caption", "x"},
          {"Date Entered Min", QDate(2000, 1, 2)},
          {"Date Taken Max", QDate(1999, 1, 2)}},
         {block(Foto, "Date Taken", "<=1999-01-02"), block(Foto, "Date Entered", ">=2000-01-02"),
          block(Foto, "Caption", "..\"x\".."), block(Foto, "Image Reference", "Blank or not True"),
          block(Foto, "Image Width", ">=1"), block(Foto, "Image Height", ">=2"),
          block(Foto, "Image Bits per pixel", ">=24"), block(Foto, "Image Planes", "<=1"),
          block(Foto, "Image Colours", ">=8"), block(Foto, "Image Size", "<=9"),
          block(Foto, "Copyright Restricted", "True")}},
    };
    // conditions starts at -1, so a call that never sets it fails the count check.
    for (const Case& c : cases) {
        int conditions = -1;
        const QStringList lines =
            ImageInfoStageText(P + "FOTOINFO.DB", W, true, c.criteria, &conditions);
        // The count equals the number of condition blocks, so "E" entries and empty criteria give
        // 0.
        EXPECT_EQ(conditions, c.blocks.size());
        EXPECT_EQ(lines, text(header(Foto, true) + c.blocks));
    }
}

// Apart from the two key fields, every field of the catalogue's image table definition gets its
// own Check block. This text has one empty line after Query.
TEST(StageTexts, PhotoResultChecksEveryFieldAfterTheKey) {
    const QString answer = W + "ANSWER.DB";
    QList<QStringList> blocks{
        block(answer, "Album ID", "Check _AID"), block(answer, "Picture Number", "Check _Pic"),
        block(Foto, "Album ID", "_AID"), block(Foto, "Picture Number", "_Pic")};
    const auto& fields = FindCatalogTable(FotoInfoTableName)->definition.fields;
    for (int i = 2; i < fields.size(); ++i)
        blocks << block(Foto, fields[i].name, "Check");
    EXPECT_EQ(PhotoResultText(answer, W), text(blocks, 1));
}

// ---------------------------------------------------------------------------------------------
// Image numbers

TEST(PositionText, ItemsAndRanges) {
    // The cases fix these rules. A reversed range is swapped (9-7 gives 7..9), overlaps and
    // duplicates are kept, and one trailing comma is allowed. An empty item between commas fails
    // with an empty bad text. Ranges parsed before a bad item stay in the list, as in "3,1-2-3". A
    // value past the int range, such as 2147483648, fails.
    struct Case {
        QString text;
        bool ok;
        QList<PositionRange> ranges;
        QString bad;
    } cases[] = {
        {"1,5,11-15", true, {{1, 1}, {5, 5}, {11, 15}}, ""},
        {"9-7", true, {{7, 9}}, ""},
        {"4,2-5", true, {{4, 4}, {2, 5}}, ""},
        {"1,5,", true, {{1, 1}, {5, 5}}, ""},
        {"2,2", true, {{2, 2}, {2, 2}}, ""},
        {"0-2147483647", true, {{0, 2147483647}}, ""},
        {"-5", false, {}, "-5"},
        {"1-2-3", false, {}, "1-2-3"},
        {"3,1-2-3", false, {{3, 3}}, "1-2-3"},
        {"1,,2", false, {{1, 1}}, ""},
        {"2147483648", false, {}, "2147483648"},
    };
    for (const Case& c : cases) {
        QList<PositionRange> ranges;
        // Starts as "unset" so a failed parse is seen to overwrite it. It is compared only for
        // failing cases.
        QString bad = "unset";
        EXPECT_EQ(ParsePositionText(c.text, ranges, &bad), c.ok) << c.text.toStdString();
        EXPECT_EQ(ranges, c.ranges) << c.text.toStdString();
        if (!c.ok)
            EXPECT_EQ(bad, c.bad) << c.text.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Runs over a small catalogue

// The criteria window's tables over fresh work copies of the templates.
struct CriteriaTables {
    Dataset QAlbumTable, QPositnTable, QFotoTable, QCatTable, QImgTypeTable, QCopyTable;

    // Each table is first copied from its program-directory template to the work directory and
    // then opened on the copy. An ASSERT failure here returns from open() only, not from the test.
    void open(const QString& programDir, const QString& workDir) {
        const QList<QPair<Dataset*, QString>> tables{
            {&QAlbumTable, "QALBUM"}, {&QPositnTable, "QPOSITN"},   {&QFotoTable, "QFOTOINF"},
            {&QCatTable, "QCATEGOR"}, {&QImgTypeTable, "QIMGTYPE"}, {&QCopyTable, "QCOPY"}};
        for (const auto& [table, stem] : tables) {
            ASSERT_TRUE(CopyQueryTable(programDir + stem, workDir + stem));
            table->setTableName(workDir + stem + ".DB");
            table->open();
        }
    }
    // Values are set by field name on a new row, and the row must post.
    static void add(Dataset& table, const QVariantMap& values) {
        table.append();
        for (auto it = values.begin(); it != values.end(); ++it)
            table.setValue(it.key(), it.value());
        ASSERT_TRUE(table.post());
    }
};

struct SelectionRunTest : ::testing::Test {
    CatalogueWorld cat;
    qv::ui::ScriptedUi ui;
    CriteriaTables q;
    SelectionRun run;
    QStringList statuses;

    static constexpr const char* Alps = "AAAAAABB";
    static constexpr const char* Beach = "AAAAAABC";

    void SetUp() override {
        cat.addAlbum(Alps, "Alps");
        cat.addAlbum(Beach, "Beach");
        // Alps pictures 11 to 15 sit at positions 1 to 5, so image numbers in the criteria select
        // positions while the result keys carry picture numbers. For example, i = 2 gives picture
        // 12: caption "Sunrise", JPG, width 200, taken 2002, entered 2010-01-02. Odd i are
        // references (11, 13, 15), only 14 is restricted, and 14 and 15 carry the notice "Mine".
        for (int i = 1; i <= 5; ++i) {
            cat.addImage(Alps, 10 + i, i,
                         {{"Caption", i == 2 ? "Sunrise" : "peak"},
                          {"Image Type", i <= 2 ? "JPG" : "TIF"},
                          {"Image Width", 100 * i},
                          {"Date Taken", QDate(2000 + i, 6, 1)},
                          {"Date Entered", QDate(2010, 1, i)},
                          {"Image Reference", i % 2 == 1},
                          {"Copyright Restricted", i == 4},
                          {"Copyright Information", i >= 4 ? "Mine" : ""}});
        }
        // Beach pictures 1 to 3 sit at positions 1 to 3, are all BMP and were taken in June 1905.
        // Picture 1's caption holds a bar, quotes and dots, and picture 3 carries the notice
        // "Theirs".
        for (int i = 1; i <= 3; ++i)
            cat.addImage(Beach, i, i,
                         {{"Caption", i == 1 ? "sun | \"hat\".." : "sand"},
                          {"Image Type", "BMP"},
                          {"Date Taken", QDate(1905, 6, i)},
                          {"Copyright Information", i == 3 ? "Theirs" : ""}});
        // Snow is on Alps 11 and 12, Sky only on 12, and Sea only on Beach 2.
        cat.addCategory(Alps, 11, "Snow");
        cat.addCategory(Alps, 12, "Snow");
        cat.addCategory(Alps, 12, "Sky");
        cat.addCategory(Beach, 2, "Sea");
        cat.start();
        ASSERT_TRUE(cat.form->StartupSucceeded());
        // The criteria copies are opened only after the catalogue has started, from its program
        // and work directories.
        q.open(cat.programDir(), cat.workDir());
        run.ProgramDir = cat.programDir();
        run.WorkDir = cat.workDir();
        run.QAlbumTable = &q.QAlbumTable;
        run.QPositnTable = &q.QPositnTable;
        run.QFotoTable = &q.QFotoTable;
        run.QCatTable = &q.QCatTable;
        run.QImgTypeTable = &q.QImgTypeTable;
        run.QCopyTable = &q.QCopyTable;
        run.ShowStatus = [this](const QString& text, bool) { statuses << text; };
    }

    // The "album/picture" keys of the result image table QRYFOTO.DB.
    QStringList selected() const { return CatalogueWorld::imageKeys(cat.work("QRYFOTO.DB")); }
    QStringList albums() const {
        return CatalogueWorld::column(cat.work("QRYALBUM.DB"), "Album", "AlbumIndex");
    }
    // A name other than Alps or Beach gets an empty Album ID.
    void album(const QString& name, const QString& positions) {
        const QString id = name == "Alps" ? Alps : name == "Beach" ? Beach : "";
        CriteriaTables::add(q.QAlbumTable,
                            {{"Album", name}, {"Positions", positions}, {"Album ID", id}});
    }
    void info(const QVariantMap& values) { CriteriaTables::add(q.QFotoTable, values); }
    // Leaves edit mode before the table file is emptied, then refreshes so the dataset no longer
    // shows the old rows.
    static void clear(Dataset& table) {
        table.checkBrowseMode();
        qv::db::emptyTable(table.tableName());
        table.refresh();
    }
    QStringList boxes() const {
        QStringList out;
        for (const auto& m : ui.messages())
            out << m.text;
        return out;
    }
};

// For example, alps({11, 12}) gives {"AAAAAABB/11", "AAAAAABB/12"}.
QStringList alps(std::initializer_list<int> pictures) {
    QStringList keys;
    for (int p : pictures)
        keys << QStringLiteral("AAAAAABB/%1").arg(p);
    return keys;
}

// Image numbers are positions. For example, "5-4,1" covers positions 4, 5 and 1, which are
// pictures 14, 15 and 11, and an empty text takes the whole album.
TEST_F(SelectionRunTest, AlbumsAndImageNumbers) {
    struct Case {
        QList<QPair<QString, QString>> albums; // name, image numbers
        QStringList images;
    } cases[] = {
        {{{"Alps", ""}}, alps({11, 12, 13, 14, 15})},
        {{{"Alps", "2-4"}}, alps({12, 13, 14})},
        {{{"Alps", "4,2-3,"}}, alps({12, 13, 14})},
        {{{"Alps", "5-4,1"}}, alps({11, 14, 15})},
        {{{"Alps", ""}, {"Beach", "1,3"}},
         alps({11, 12, 13, 14, 15}) << "AAAAAABC/1"
                                    << "AAAAAABC/3"},
        // A range with no upper bound but the integers' own.
        {{{"Alps", "3-2147483647"}}, alps({13, 14, 15})},
        {{{"Beach", "0-2147483647"}, {"Alps", "2147483647"}},
         {"AAAAAABC/1", "AAAAAABC/2", "AAAAAABC/3"}},
    };
    // Only the album criteria change between cases. The expected keys are sorted before
    // comparison.
    for (const Case& c : cases) {
        clear(q.QAlbumTable);
        for (const auto& [name, positions] : c.albums)
            album(name, positions);
        EXPECT_TRUE(run.Run());
        QStringList expected = c.images;
        expected.sort();
        EXPECT_EQ(selected(), expected);
        EXPECT_EQ(run.CurrentImageTable, cat.work("QRYFOTO.DB"));
        EXPECT_EQ(run.CurrentAlbumTable, cat.work("QRYALBUM.DB"));
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
    }
}

// "40-50" lies past Alps' five positions. In "2,-5", the valid item 2 was already written to
// QPOSITN.DB before "-5" failed. Each box names the bad item exactly as typed.
TEST_F(SelectionRunTest, ImageNumbersThatMatchNothingOrDoNotConvert) {
    struct Case {
        QString positions;
        QString message;
        QStringList positionRows; // QPOSITN.DB after the run
    } cases[] = {
        {"40-50", "No images fit the selection.", {}},
        {"2,-5", "'-5' is not a valid image number or range of image numbers.", {"2"}},
        {"1-2-3", "'1-2-3' is not a valid image number or range of image numbers.", {}},
    };
    for (const Case& c : cases) {
        clear(q.QAlbumTable);
        ui.clear();
        album("Alps", c.positions);
        EXPECT_FALSE(run.Run());
        ASSERT_EQ(ui.messages().size(), 1) << c.positions.toStdString();
        EXPECT_EQ(ui.messages()[0].text, c.message);
        EXPECT_TRUE(ui.messages()[0].beep);
        EXPECT_EQ(CatalogueWorld::column(cat.work("QPOSITN.DB"), "Position"), c.positionRows);
        // A failed run never creates the result image table.
        EXPECT_FALSE(qv::db::tableExists(cat.work("QRYFOTO.DB")));
    }
}

// Alps' highest position is 5, so 1000-2000000000 adds nothing and the rows come out 2, 3, 4.
// Beach's highest is 3, so 0-2147483647 gives 0 to 3, and the repeated 2 appears only once.
TEST_F(SelectionRunTest, PositionsAreExpandedOnlyUpToTheAlbumsHighest) {
    album("Alps", "4,2-3,1000-2000000000");
    album("Beach", "0-2147483647,2");
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(CatalogueWorld::column(cat.work("QPOSITN.DB"), "Position"),
              (QStringList{"2", "3", "4", "0", "1", "2", "3"}));
}

// Every criteria table is emptied before each case, so each case sees only its own rows.
TEST_F(SelectionRunTest, EachCriterionOnItsOwn) {
    struct Case {
        const char* name;
        std::function<void()> criteria;
        QStringList images;
    } cases[] = {
        {"category",
         [&] {
             CriteriaTables::add(q.QCatTable, {{"Category", "Snow"}});
         },
         alps({11, 12})},
        {"two categories",
         [&] {
             CriteriaTables::add(q.QCatTable, {{"Category", "Sky"}});
             CriteriaTables::add(q.QCatTable, {{"Category", "Sea"}});
         },
         alps({12}) << "AAAAAABC/2"},
        {"image type",
         [&] {
             CriteriaTables::add(q.QImgTypeTable, {{"Image Type", "JPG"}});
         },
         alps({11, 12})},
        {"copyright notice",
         [&] {
             CriteriaTables::add(q.QCopyTable, {{"Copyright Information", "Theirs"}});
         },
         {"AAAAAABC/3"}},
        {"caption",
         [&] {
             // Matching ignores case and looks anywhere in the caption, so "sun" finds "Sunrise"
             // and Beach 1.
             info({{"Caption", "sun"}});
         },
         alps({12}) << "AAAAAABC/1"},
        {"caption with quotes and bars",
         [&] {
             info({{"Caption", "| \"hat\".."}});
         },
         {"AAAAAABC/1"}},
        {"width max",
         [&] {
             info({{"Image Width Max", 200}});
         },
         alps({11, 12})},
        {"width range",
         [&] {
             // Both bounds are inclusive: widths 200 and 300 are pictures 12 and 13.
             info({{"Image Width Min", 200}, {"Image Width Max", 300}});
         },
         alps({12, 13})},
        {"date taken",
         [&] {
             info({{"Date Taken Min", QDate(1905, 1, 1)}, {"Date Taken Max", QDate(1905, 6, 2)}});
         },
         {"AAAAAABC/1", "AAAAAABC/2"}},
        {"date entered",
         [&] {
             // Entered from 2010-01-04 on leaves pictures 14 and 15. Beach has no date entered, so
             // none of its pictures match.
             info({{"Date Entered Min", QDate(2010, 1, 4)}});
         },
         alps({14, 15})},
        {"file references",
         [&] {
             info({{"Image Reference", "Y"}});
         },
         alps({11, 13, 15})},
        {"stored images",
         [&] {
             // The Date Entered bound takes in every Alps image, so the references criterion alone
             // decides: the stored images 12 and 14.
             info({{"Image Reference", "N"}, {"Date Entered Min", QDate(2010, 1, 1)}});
         },
         alps({12, 14})},
        {"copyright restricted",
         [&] {
             info({{"Copyright Restricted", "Y"}});
         },
         alps({14})},
        {"album, category and caption",
         [&] {
             // Criteria from different stages narrow one another: Snow gives 11 and 12, and only
             // 12's caption holds "sun".
             album("Alps", "");
             CriteriaTables::add(q.QCatTable, {{"Category", "Snow"}});
             info({{"Caption", "SUN"}});
         },
         alps({12})},
        {"image numbers then type",
         [&] {
             // Positions 1 to 4 give 11 to 14, and TIF then keeps 13 and 14.
             album("Alps", "1-4");
             CriteriaTables::add(q.QImgTypeTable, {{"Image Type", "TIF"}});
         },
         alps({13, 14})},
    };
    for (const Case& c : cases) {
        for (Dataset* t :
             {&q.QAlbumTable, &q.QFotoTable, &q.QCatTable, &q.QImgTypeTable, &q.QCopyTable})
            clear(*t);
        c.criteria();
        EXPECT_TRUE(run.Run()) << c.name;
        QStringList expected = c.images;
        expected.sort();
        EXPECT_EQ(selected(), expected) << c.name;
        EXPECT_TRUE(ui.messages().isEmpty()) << c.name << boxes().join("|").toStdString();
        ui.clear();
    }
}

TEST_F(SelectionRunTest, CopyrightNoticesAreIgnoredWhenRestrictedIsNo) {
    CriteriaTables::add(q.QCopyTable, {{"Copyright Information", "Mine"}});
    info({{"Copyright Restricted", "N"}});
    ASSERT_TRUE(run.Run());
    // Not only image 15 with the notice "Mine" and no restriction: every unrestricted image.
    EXPECT_EQ(selected(), alps({11, 12, 13, 15}) << "AAAAAABC/1"
                                                 << "AAAAAABC/2"
                                                 << "AAAAAABC/3");
    EXPECT_FALSE(statuses.contains("Selecting from Copyright Specifications..."));

    clear(q.QFotoTable);
    info({{"Copyright Restricted", "E"}});
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(selected(), alps({14, 15}));
}

TEST_F(SelectionRunTest, TwoDigitShortDatesDoNotMoveBoundsIntoAnotherCentury) {
    const QLocale before;
    // US English short dates have a two-digit year. The 1905 bound must stay 1905, so all three
    // Beach images are selected and the Alps images, taken 2001 to 2005, are not. The locale is
    // restored before any assertion.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    info({{"Date Taken Max", QDate(1905, 12, 31)}});
    const bool ok = run.Run();
    QLocale::setDefault(before);
    ASSERT_TRUE(ok);
    EXPECT_EQ(selected(), (QStringList{"AAAAAABC/1", "AAAAAABC/2", "AAAAAABC/3"}));
}

TEST_F(SelectionRunTest, BlankCriteriaRowsAreDeletedAndNeverCount) {
    // The album row has no Album ID, and the category and notice rows are blank. All three are
    // deleted, and the "E"-only image row stays without counting. The run therefore meets no
    // criteria, asks before selecting everything, and gets No.
    CriteriaTables::add(q.QAlbumTable, {{"Album", "Alps"}, {"Positions", "1"}});
    CriteriaTables::add(q.QCatTable, {{"Category", ""}});
    CriteriaTables::add(q.QCopyTable, {{"Copyright Information", ""}});
    info({{"Image Reference", "E"}, {"Copyright Restricted", "E"}});
    ui.answer(MsgResult::No);
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(boxes(), QStringList{"The specification is equivalent to selecting all Albums and "
                                   "Images.\r\n\r\nIt may take some time to produce the "
                                   "result.\r\n\r\nDo you wish to continue?"});
    EXPECT_TRUE(q.QAlbumTable.isEmpty());
    EXPECT_TRUE(q.QCatTable.isEmpty());
    EXPECT_TRUE(q.QCopyTable.isEmpty());
    EXPECT_FALSE(q.QFotoTable.isEmpty());
}

TEST_F(SelectionRunTest, NoCriteriaAsksBeforeSelectingEverything) {
    // With the answer No, no result tables are made and CurrentImageTable stays on the program
    // directory's FOTOINFO.DB.
    ui.answer(MsgResult::No);
    EXPECT_FALSE(run.Run());
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Confirmation);
    EXPECT_EQ(ui.messages()[0].buttons, qv::ui::YesNo);
    EXPECT_TRUE(ui.messages()[0].beep);
    EXPECT_FALSE(qv::db::tableExists(cat.work("QRYFOTO.DB")));
    EXPECT_FALSE(qv::db::tableExists(cat.work("QRYALBUM.DB")));
    EXPECT_EQ(run.CurrentImageTable, cat.programDir() + "FOTOINFO.DB");

    ui.answer(MsgResult::Yes);
    ASSERT_TRUE(run.Run());
    // With the answer Yes, all eight images (five Alps and three Beach) and both albums are
    // selected.
    EXPECT_EQ(selected().size(), 8);
    EXPECT_EQ(albums(), (QStringList{"Alps", "Beach"}));
    EXPECT_EQ(statuses.first(), "Preparing for selection...");
    EXPECT_EQ(statuses.last(), "Preparing selection for viewing...");
}

TEST_F(SelectionRunTest, AnEmptyCatalogueHasNothingToSelect) {
    // Emptied after startup, so the run finds no images at all.
    qv::db::emptyTable(cat.table("FOTOINFO.DB"));
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(boxes(), QStringList{"No images fit the selection criteria."});
    EXPECT_TRUE(ui.messages()[0].beep);
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Information);
}

TEST_F(SelectionRunTest, AStageThatLeavesNothingEndsTheRun) {
    // No Alps image has the Sea category, so the run stops at the category stage.
    // CurrentImageTable is left on that stage's ANSWER.DB.
    album("Alps", "");
    CriteriaTables::add(q.QCatTable, {{"Category", "Sea"}});
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(boxes(), QStringList{"No images fit the selection criteria."});
    EXPECT_EQ(run.CurrentImageTable, cat.work("ANSWER.DB"));
}

TEST_F(SelectionRunTest, ASecondRunReplacesTheAnswersOfTheFirst) {
    album("Alps", "1");
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(selected(), alps({11}));
    // ANS2.DB keeps the first run's image-number answer.
    EXPECT_EQ(CatalogueWorld::imageKeys(cat.work("ANS2.DB")), alps({11}));
    clear(q.QAlbumTable);
    album("Beach", "2");
    // The second run overwrites ANSWER.DB, ANS2.DB and both result tables, so nothing from the
    // first run is left.
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(selected(), QStringList{"AAAAAABC/2"});
    EXPECT_EQ(albums(), QStringList{"Beach"});
    EXPECT_EQ(CatalogueWorld::imageKeys(cat.work("ANSWER.DB")), QStringList{"AAAAAABC/2"});
    EXPECT_EQ(CatalogueWorld::imageKeys(cat.work("ANS2.DB")), QStringList{"AAAAAABC/2"});
}

TEST_F(SelectionRunTest, AFailedTemplateCopyClosesTheCriteriaWindow) {
    bool closed = false;
    run.TemplateCopyFailed = [&] { closed = true; };
    // The QPOSITN template is deleted from the program directory after the work copies were made,
    // so the run's own copy of it fails. TemplateCopyFailed is called and a box names the table.
    qv::db::deleteTable(cat.table("QPOSITN.DB"));
    album("Alps", "1");
    EXPECT_FALSE(run.Run());
    EXPECT_TRUE(closed);
    EXPECT_EQ(boxes(), QStringList{"Cannot copy the Position Query table."});
}

} // namespace
