// Running query texts over a small catalogue: the texts the selection stages build, joins,
// conditions, insertion, answers that replace their input, and refusals.

#include "platform/db/qbe/qbequery.h"
#include "support_qbefixture.h"

#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"

#include <QDate>
#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

using namespace qv::db;
using namespace qv::db::qbe;
using qbetest::imageKeys;
using qbetest::QueryText;

namespace {

// The alias forms name the same files as cat.fotoinfo() and the program directory's CATEGORY.DB,
// through the alias Catalogue registers.
const QString kFoto = ":QUORVELLA:FOTOINFO.DB";
const QString kCategory = ":QUORVELLA:CATEGORY.DB";

const QStringList kAlbumFields{"Album:A30", "Positions:A255", "Album ID:A8"};

class QbeQuery : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cat.ok()); }

    // Each test has its own work directory, so these tables never clash between tests.
    QString w(const QString& name) const { return cat.work() + name; }

    // The header blocks of a stage over the source table: alone while the current table is
    // the image table, joined to the current table after an earlier stage.
    static void header(QueryText& q, const QString& current, const QString& source) {
        // With no current table, the source's key fields are simply checked. Otherwise the current
        // table's keys are checked and tied to the source's keys through the example elements _AID
        // and _Pic, which limits the source to images already in the current table.
        if (current.isEmpty()) {
            q.add(source, "Album ID", "Check").add(source, "Picture Number", "Check");
            return;
        }
        q.add(current, "Album ID", "Check _AID")
            .add(current, "Picture Number", "Check _Pic")
            .add(source, "Album ID", "_AID")
            .add(source, "Picture Number", "_Pic");
    }

    // Every run through this helper writes to the same answer table, cat.answer().
    QueryOutcome run(const QueryText& q) { return runQuery(q.lines(), cat.answer()); }

    // The album stage over the image table, then the primary key the run adds to its answer.
    void runAlbumStage(const QList<QVariantList>& albums) {
        qbetest::makeTable(w("QALBUM.DB"), kAlbumFields, "Album", albums);
        QueryText q;
        // Checked Album ID is joined to the image table through _AID, and "blank" on Positions
        // keeps only albums with no position list. With Alpha blank and Beta "1,3", only
        // AAAAAABA's three images come through.
        q.add(w("QALBUM.DB"), "Album ID", "Check _AID")
            .add(w("QALBUM.DB"), "Positions", "blank")
            .add(cat.fotoinfo(), "Album ID", "_AID")
            .add(cat.fotoinfo(), "Picture Number", "Check");
        run(q);
        // Only the key fields are checked, so this key fits the answer's layout.
        addIndex(cat.answer(), primaryKey("Album ID;Picture Number", "PrimaryIndex"));
    }

    qbetest::Catalogue cat;
};

TEST_F(QbeQuery, AlbumStageSelectsTheAlbumsListedWithoutPositions) {
    runAlbumStage({{"Alpha", QVariant(), "AAAAAABA"}, {"Beta", "1,3", "AAAAAABB"}});

    EXPECT_EQ(imageKeys(cat.answer()), (QStringList{"AAAAAABA/1", "AAAAAABA/2", "AAAAAABA/3"}));
    // The answer holds only the checked fields, and each one keeps its notation from the image
    // table.
    const TableDef def = tableDefinition(cat.answer());
    ASSERT_EQ(def.fields.size(), 2);
    EXPECT_EQ(def.fields[0].name, "Album ID");
    EXPECT_EQ(def.fields[0].notation(), "A8");
    EXPECT_EQ(def.fields[1].name, "Picture Number");
    EXPECT_EQ(def.fields[1].notation(), "I");
}

TEST_F(QbeQuery, ImageNumberStageInsertsThePositionsIntoTheAnswer) {
    runAlbumStage({{"Alpha", QVariant(), "AAAAAABA"}, {"Beta", "1,3", "AAAAAABB"}});
    // Position 9 matches no image, so only two of the three rows select anything.
    qbetest::makeTable(w("QPOSITN.DB"), {"Album ID:A8", "Position:I"}, "Album ID;Position",
                       {{"AAAAAABB", 1}, {"AAAAAABB", 3}, {"AAAAAABB", 9}});

    QueryText first;
    first.add(kFoto, "Album ID", "Check _AID")
        .add(kFoto, "Picture Number", "Check")
        .add(kFoto, "Position", "_Pos")
        .add(w("QPOSITN.DB"), "Album ID", "_AID")
        .add(w("QPOSITN.DB"), "Position", "_Pos");
    // Writes to a second answer file, so the first answer stays as the album stage left it.
    const QueryOutcome chosen = runQuery(first.lines(), w("ANS2.DB"));
    EXPECT_FALSE(chosen.inserted);
    EXPECT_EQ(chosen.rows, 2);
    EXPECT_EQ(imageKeys(w("ANS2.DB")), (QStringList{"AAAAAABB/1", "AAAAAABB/3"}));

    QueryText second;
    // The INSERT prefix on the first block makes the answer table the target: pairs from ANS2.DB
    // are added to it rather than replacing it, and outcome.inserted reports this.
    second.add(cat.answer(), "Album ID", "_AID", "INSERT")
        .add(cat.answer(), "Picture Number", "_Pic")
        .add(w("ANS2.DB"), "Album ID", "_AID")
        .add(w("ANS2.DB"), "Picture Number", "_Pic");
    const QueryOutcome added = run(second);
    EXPECT_TRUE(added.inserted);
    EXPECT_EQ(added.rows, 2);
    const QStringList expected{"AAAAAABA/1", "AAAAAABA/2", "AAAAAABA/3", "AAAAAABB/1",
                               "AAAAAABB/3"};
    EXPECT_EQ(imageKeys(cat.answer()), expected);
    EXPECT_EQ(imageKeys(w("ANS2.DB")), (QStringList{"AAAAAABB/1", "AAAAAABB/3"}));

    // Inserting the same pairs again adds nothing: their key is already there.
    EXPECT_EQ(run(second).rows, 0);
    EXPECT_EQ(imageKeys(cat.answer()), expected);
    // The key the run adds after the stage is already in place.
    EXPECT_NO_THROW(addIndex(cat.answer(), primaryKey("Album ID;Picture Number", "PrimaryIndex")));
}

TEST_F(QbeQuery, InsertLeavesTheAnswerTableAlone) {
    // KEEP.DB is given as the answer path; an insert query should leave it untouched.
    qbetest::makeTable(w("KEEP.DB"), {"Album ID:A8"}, "", {{"KEPT"}});
    qbetest::makeTable(w("TARGET.DB"), {"Album ID:A8", "Picture Number:I"},
                       "Album ID;Picture Number");
    QueryText q;
    // Images are joined to their category rows on album and picture. "not blank" on _C drops
    // images with no category, and _T ties Image Type to nothing else. Five category rows match,
    // and the two for B/1 give the same target key.
    q.add(w("TARGET.DB"), "Album ID", "_AID", "INSERT")
        .add(w("TARGET.DB"), "Picture Number", "_Pic")
        .add(kFoto, "Album ID", "_AID")
        .add(kFoto, "Picture Number", "_Pic")
        .add(kFoto, "Image Type", "_T")
        .add(kCategory, "Album ID", "_AID")
        .add(kCategory, "Picture Number", "_Pic")
        .add(kCategory, "Category", "_C, not blank");
    EXPECT_EQ(runQuery(q.lines(), w("KEEP.DB")).rows, 4); // B/1 has two categories
    EXPECT_EQ(qbetest::readRows(w("KEEP.DB")), (QList<QVariantList>{{"KEPT"}}));
    EXPECT_EQ(imageKeys(w("TARGET.DB")),
              (QStringList{"AAAAAABA/1", "AAAAAABA/2", "AAAAAABB/1", "AAAAAABB/3"}));
}

TEST_F(QbeQuery, CategoryStageFromTheImageTableGivesEachImageOnce) {
    // Nature and Fashion match A/1, B/1 and B/1 again; B/1 is counted once, which gives 2 rows.
    qbetest::makeTable(w("QCATEGOR.DB"), {"Category:A30"}, "Category", {{"Fashion"}, {"Nature"}});
    QueryText q;
    header(q, {}, kCategory);
    q.add(kCategory, "Category", "_Cat").add(w("QCATEGOR.DB"), "Category", "_Cat, not blank");
    EXPECT_EQ(run(q).rows, 2);
    EXPECT_EQ(imageKeys(cat.answer()), (QStringList{"AAAAAABA/1", "AAAAAABB/1"}));
}

TEST_F(QbeQuery, AStageOverTheAnswerReplacesItsOwnInput) {
    // Both albums with no positions listed give all six images.
    runAlbumStage({{"Alpha", QVariant(), "AAAAAABA"}, {"Beta", QVariant(), "AAAAAABB"}});
    ASSERT_EQ(imageKeys(cat.answer()).size(), 6);
    qbetest::makeTable(w("QCATEGOR.DB"), {"Category:A30"}, "Category", {{"Family"}});

    QueryText q;
    // The stage reads the answer and also writes to it. Family matches A/2 and B/3, and both are
    // still present in the answer.
    header(q, cat.answer(), kCategory);
    q.add(kCategory, "Category", "_Cat").add(w("QCATEGOR.DB"), "Category", "_Cat, not blank");
    run(q);
    EXPECT_EQ(imageKeys(cat.answer()), (QStringList{"AAAAAABA/2", "AAAAAABB/3"}));
    // A fresh answer: the key the earlier stage got is gone, and the run can add it again.
    EXPECT_EQ(tableDefinition(cat.answer()).primaryIndex(), nullptr);
    EXPECT_NO_THROW(addIndex(cat.answer(), primaryKey("Album ID;Picture Number", "PrimaryIndex")));

    // The next stage narrows that answer further.
    qbetest::makeTable(w("QIMGTYPE.DB"), {"Image Type:A4"}, "Image Type", {{"PNG"}});
    QueryText types;
    header(types, cat.answer(), kFoto);
    types.add(kFoto, "Image Type", "_Itp").add(w("QIMGTYPE.DB"), "Image Type", "_Itp, not blank");
    run(types);
    EXPECT_EQ(imageKeys(cat.answer()), (QStringList{"AAAAAABB/3"}));
}

TEST_F(QbeQuery, AnInputNamedByItsDrivePathIsReplacedSafelyToo) {
    runAlbumStage({{"Alpha", QVariant(), "AAAAAABA"}, {"Beta", QVariant(), "AAAAAABB"}});
    const QString work = cat.work();
    // The destructor resets the translator when the test ends, and also if runQuery throws, so
    // later tests see untranslated paths.
    struct Restore {
        ~Restore() { setPathTranslator({}); }
    } restore;
    // Rewrites paths that start with the 10 characters "C:\QVTEMP\" into the work directory, with
    // slashes for backslashes: "C:\QVTEMP\ANSWER.DB" becomes work + "ANSWER.DB". Any other path is
    // returned unchanged.
    setPathTranslator([work](const QString& path) {
        QString native = path;
        if (native.startsWith("C:\\QVTEMP\\", Qt::CaseInsensitive))
            native = work + native.mid(10).replace('\\', '/');
        return native;
    });
    qbetest::makeTable(w("QIMGTYPE.DB"), {"Image Type:A4"}, "Image Type", {{"BMP"}});
    QueryText q;
    // The current table is named by its drive path, yet it is the same file as cat.answer(), where
    // the run writes.
    header(q, "C:\\QVTEMP\\ANSWER.DB", kFoto);
    q.add(kFoto, "Image Type", "_Itp").add("C:\\QVTEMP\\QIMGTYPE.DB", "Image Type", "_Itp");
    runQuery(q.lines(), cat.answer());
    EXPECT_EQ(imageKeys(cat.answer()), (QStringList{"AAAAAABA/2", "AAAAAABB/2"}));
}

TEST_F(QbeQuery, ImageTypeAndCopyrightStages) {
    // JPG and PNG match A/1, B/1 (JPG) and B/3 (PNG).
    qbetest::makeTable(w("QIMGTYPE.DB"), {"Image Type:A4"}, "Image Type", {{"JPG"}, {"PNG"}});
    QueryText types;
    header(types, {}, kFoto);
    types.add(kFoto, "Image Type", "_Itp").add(w("QIMGTYPE.DB"), "Image Type", "_Itp, not blank");
    run(types);
    EXPECT_EQ(imageKeys(cat.answer()), (QStringList{"AAAAAABA/1", "AAAAAABB/1", "AAAAAABB/3"}));

    // Of those three, only A/1 and B/3 carry "ACME Photo"; B/1 carries "Other Studio".
    qbetest::makeTable(w("QCOPY.DB"), {"Copyright Information:A50"}, "Copyright Information",
                       {{"ACME Photo"}});
    QueryText copy;
    header(copy, cat.answer(), kFoto);
    copy.add(kFoto, "Copyright Information", "_Cpy")
        .add(w("QCOPY.DB"), "Copyright Information", "_Cpy");
    run(copy);
    EXPECT_EQ(imageKeys(cat.answer()), (QStringList{"AAAAAABA/1", "AAAAAABB/3"}));
}

struct InfoCase {
    const char* name;
    QList<std::pair<QString, QString>> conditions; // field, example
    QStringList expected;
};

TEST_F(QbeQuery, ImageInformationConditions) {
    // Built with the current locale, so the example is written the way short dates are read. Taken
    // on or after 2021-01-01 are A/2 (2021-07-15) and B/2 (2022-01-01).
    const QString shortDate = QLocale().toString(QDate(2021, 1, 1), QLocale::ShortFormat);
    const QString a1 = "AAAAAABA/1", a2 = "AAAAAABA/2", a3 = "AAAAAABA/3";
    const QString b1 = "AAAAAABB/1", b2 = "AAAAAABB/2", b3 = "AAAAAABB/3";
    // Widths are A1 640, A2 100, A3 2000, B1 300, B2 640 and B3 1024, so "<=640" keeps a1, a2, b1
    // and b2. A comma means both bounds and "or" means either. Sizes from 20000 to 70000 pick a1,
    // b1 and b3, all restricted, so the last case gives nothing.
    const InfoCase cases[] = {
        {"date range", {{"Date Taken", ">=2020-01-01, <=2020-12-31"}}, {a1, b3}},
        {"date in the short form", {{"Date Taken", ">=" + shortDate}}, {a2, b2}},
        {"blank date", {{"Date Taken", "blank"}}, {a3}},
        {"contains, case ignored", {{"Caption", "..\"sun\".."}}, {a1, b1}},
        {"case ignored beyond ASCII", {{"Caption", "..\"été\".."}}, {b2}},
        {"contains quotes, a bar and dots", {{"Caption", "..\"Say \"hi\" | to..\".."}}, {a2}},
        {"contains a quoted word", {{"Caption", "..\"\"hi\"\".."}}, {a2}},
        {"contains a bar", {{"Caption", "..\"|\".."}}, {a2}},
        {"contains two dots", {{"Caption", "..\"..\".."}}, {a2}},
        {"contains what looks like SQL", {{"Caption", "..\"x' OR 1=1 --\".."}}, {b3}},
        {"contains what looks like a keyword", {{"Caption", "..\"blank or not true\".."}}, {}},
        {"not blank caption", {{"Caption", "not blank"}}, {a1, a2, b1, b2, b3}},
        {"referenced", {{"Image Reference", "True"}}, {a1, b1, b3}},
        {"embedded", {{"Image Reference", "Blank or not True"}}, {a2, a3, b2}},
        {"keywords in any case", {{"Image Reference", "bLANK OR NOT tRUE"}}, {a2, a3, b2}},
        {"not true alone leaves blanks out", {{"Copyright Restricted", "not True"}}, {a2, b2}},
        {"width at most", {{"Image Width", "<=640"}}, {a1, a2, b1, b2}},
        {"width at least", {{"Image Width", ">=640"}}, {a1, a3, b2, b3}},
        {"width between", {{"Image Width", ">=100, <=300"}}, {a2, b1}},
        {"or of comparisons", {{"Image Width", "<=100 or >=2000"}}, {a2, a3}},
        {"two fields", {{"Image Width", ">=300"}, {"Image Reference", "True"}}, {a1, b1, b3}},
        {"size and restriction",
         {{"Image Size", ">=20000, <=70000"}, {"Copyright Restricted", "Blank or not True"}},
         {}},
    };
    // Each case writes the same answer table, and its exact contents are compared, so every run
    // must replace the previous result.
    for (const InfoCase& c : cases) {
        QueryText q;
        header(q, {}, kFoto);
        for (const auto& [field, example] : c.conditions)
            q.add(kFoto, field, example);
        run(q);
        EXPECT_EQ(imageKeys(cat.answer()), c.expected) << c.name;
    }
}

TEST_F(QbeQuery, DateBoundsInShortFormsWithTwoDigitYears) {
    // saved is the default locale at construction, and it is put back when the test ends.
    struct RestoreLocale {
        QLocale saved;
        ~RestoreLocale() { QLocale::setDefault(saved); }
    } restore;
    // Only A/2, taken 2021-07-15, lies within 2021. B/2 falls just past the upper bound, so these
    // cases pass only if a two-digit "21" is read as 2021.
    const struct {
        QLocale locale;
        const char* from;
        const char* to;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/1/21", "12/31/21"},
        {QLocale(QLocale::German, QLocale::Germany), "01.01.21", "31.12.21"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "01/01/2021", "31/12/2021"},
    };
    for (const auto& c : cases) {
        // Set before the run, so the query's dates are read under this locale.
        QLocale::setDefault(c.locale);
        QueryText q;
        header(q, {}, kFoto);
        q.add(kFoto, "Date Taken", QString(">=%1, <=%2").arg(c.from, c.to));
        run(q);
        EXPECT_EQ(imageKeys(cat.answer()), (QStringList{"AAAAAABA/2"})) << c.from;
    }
}

TEST_F(QbeQuery, ImageInformationOverAnEarlierAnswer) {
    // Only Beta's images B/1 to B/3 are in the answer. "SUN" then matches "SUN hat" but not A/1's
    // "Sunset at sea", which the answer no longer holds.
    runAlbumStage({{"Beta", QVariant(), "AAAAAABB"}});
    QueryText q;
    header(q, cat.answer(), kFoto);
    q.add(kFoto, "Caption", "..\"SUN\"..");
    run(q);
    EXPECT_EQ(imageKeys(cat.answer()), (QStringList{"AAAAAABB/1"}));
}

// The photo result: every field of the image table, with its types, blobs included.
QueryText photoResult(const QString& path) {
    QueryText q;
    q.add(path, "Album ID", "Check _AID")
        .add(path, "Picture Number", "Check _Pic")
        .add(kFoto, "Album ID", "_AID")
        .add(kFoto, "Picture Number", "_Pic");
    const auto fields = qbetest::Catalogue::fotoinfoFields();
    // Starts at 2 because the two key fields already come from path; the other 23 fields are
    // checked from the image table.
    for (qsizetype i = 2; i < fields.size(); ++i)
        q.add(kFoto, fields[i].name, "Check");
    return q;
}

TEST_F(QbeQuery, PhotoResultCopiesWholeRecordsWithTheirTypes) {
    runAlbumStage({{"Alpha", QVariant(), "AAAAAABA"}});
    const QString result = w("QRYFOTO.DB");
    // Album AAAAAABA has three images.
    EXPECT_EQ(runQuery(photoResult(cat.answer()).lines(), result).rows, 3);

    const TableDef def = tableDefinition(result);
    EXPECT_EQ(def.fields, qbetest::Catalogue::fotoinfoFields());
    const auto all = qbetest::readRows(cat.fotoinfo());
    EXPECT_EQ(qbetest::readRows(result), all.mid(0, 3));
    // mid(8) skips the four leading bytes and the four-byte length that thumbnail() puts in front
    // of the bitmap.
    EXPECT_EQ(qbetest::readRows(result)[0][7].toByteArray().mid(8), QByteArray("BM-one"));

    addIndex(result, primaryKey("Album ID;Picture Number", "Primary"));
    addIndex(result, secondaryIndex("PositionIndex", "Album ID;Position;Picture Number"));
    // Opens the result through its secondary index; it must still see all three records.
    Cursor byPosition(result, "PositionIndex");
    EXPECT_EQ(byPosition.recordCount(), 3);
}

TEST_F(QbeQuery, PhotoResultOfTheWholeImageTableUnderItsTwoNames) {
    // path is the image table itself while the joined blocks name it by alias, so one file is read
    // under two names; all six images result.
    EXPECT_EQ(runQuery(photoResult(cat.fotoinfo()).lines(), w("QRYFOTO.DB")).rows, 6);
    EXPECT_EQ(qbetest::readRows(w("QRYFOTO.DB")), qbetest::readRows(cat.fotoinfo()));
}

TEST_F(QbeQuery, PhotoResultGivesEachImageOnceWhateverItsSourceRepeats) {
    // B/2 is listed twice and NOALBUM/1 matches no image, so two images remain: all[0] is A/1 and
    // all[4] is B/2.
    qbetest::makeTable(w("DUPS.DB"), {"Album ID:A8", "Picture Number:I"}, "",
                       {{"AAAAAABB", 2}, {"AAAAAABA", 1}, {"AAAAAABB", 2}, {"NOALBUM", 1}});
    EXPECT_EQ(runQuery(photoResult(w("DUPS.DB")).lines(), w("QRYFOTO.DB")).rows, 2);
    const auto all = qbetest::readRows(cat.fotoinfo());
    EXPECT_EQ(qbetest::readRows(w("QRYFOTO.DB")), (QList<QVariantList>{all[0], all[4]}));
}

TEST_F(QbeQuery, DistinctBlobsAndBlanks) {
    // Checked blobs alone: equal bytes once, and every blank one row.
    QueryText thumbs;
    thumbs.add(kFoto, "Thumbnail", "Check");
    // A/1, A/2 and B/1 have three different thumbnails, and the three blank ones make a single
    // row, so 4.
    EXPECT_EQ(run(thumbs).rows, 4);
    EXPECT_EQ(tableDefinition(cat.answer()).fields[0].notation(), "G1");

    QueryText memoAndType;
    memoAndType.add(kFoto, "Image Type", "Check").add(kFoto, "Comments", "Check");
    // Each comment holds its own album and number, so all six pairs differ.
    EXPECT_EQ(run(memoAndType).rows, 6);
    QueryText types;
    types.add(kFoto, "Image Type", "Check");
    // JPG, BMP, TIF, JPG, BMP and PNG give four distinct types.
    EXPECT_EQ(run(types).rows, 4);
    EXPECT_EQ(qbetest::readRows(cat.answer()),
              (QList<QVariantList>{{"BMP"}, {"JPG"}, {"PNG"}, {"TIF"}}));
}

TEST_F(QbeQuery, AnAnswerReplacesATableOfAnotherLayout) {
    // An answer table of another layout already exists. Every image has a type, so "BLANK" selects
    // nothing, and the table is still rebuilt with the query's fields.
    qbetest::makeTable(cat.answer(), {"Other:A10", "Values:M10"}, "Other", {{"x", "memo"}});
    QueryText q;
    header(q, {}, kFoto);
    q.add(kFoto, "Image Type", "BLANK");
    EXPECT_EQ(run(q).rows, 0);
    const TableDef def = tableDefinition(cat.answer());
    ASSERT_EQ(def.fields.size(), 2);
    EXPECT_EQ(def.fields[0].name, "Album ID");
    EXPECT_TRUE(qbetest::readRows(cat.answer()).isEmpty());
}

TEST_F(QbeQuery, PathsWithQuotesAndBarsAreOnlyPaths) {
    // The directory name holds a double quote, a bar, an apostrophe and two dashes; each must be
    // kept as part of the path.
    const QString odd = cat.work() + "we\"ird|dir' --/";
    ASSERT_TRUE(QDir().mkpath(odd));
    qbetest::makeTable(odd + "QCOPY.DB", {"Copyright Information:A50"}, "Copyright Information",
                       {{"Other Studio"}});
    QueryText q;
    header(q, {}, kFoto);
    q.add(kFoto, "Copyright Information", "_Cpy")
        .add(odd + "QCOPY.DB", "Copyright Information", "_Cpy");
    // The answer goes into the odd directory too. Only B/1 carries "Other Studio".
    runQuery(q.lines(), odd + "ANSWER.DB");
    EXPECT_EQ(imageKeys(odd + "ANSWER.DB"), (QStringList{"AAAAAABB/1"}));
}

struct RefusalCase {
    const char* name;
    QueryText text;
    int code;
};

TEST_F(QbeQuery, RefusesWhatItCannotRunAndSaysWhy) {
    // Checks Album ID and adds one condition on the named field.
    auto select = [](const QString& field, const QString& example) {
        QueryText q;
        q.add(kFoto, "Album ID", "Check").add(kFoto, field, example);
        return q;
    };
    QueryText missingTable;
    missingTable.add(w("NOWHERE.DB"), "Album ID", "Check");
    QueryText mismatchedJoin;
    // _X ties Album ID, a text field, to Picture Number, a number field.
    mismatchedJoin.add(kFoto, "Album ID", "Check _X").add(kCategory, "Picture Number", "_X");
    QueryText sameNameTwice;
    // Both checked fields are named "Album ID" and would become two answer fields with one name.
    sameNameTwice.add(kFoto, "Album ID", "Check _A").add(kCategory, "Album ID", "Check _A");
    QueryText insertIntoMissing;
    insertIntoMissing.add(w("NOWHERE.DB"), "Album ID", "_A", "INSERT").add(kFoto, "Album ID", "_A");

    const RefusalCase cases[] = {
        {"unknown field", select("Colour", "blank"), FieldNotFound},
        {"a field name that looks like SQL", select("Caption\" OR 1=1 --", "blank"), FieldNotFound},
        {"missing table", missingTable, TableNotFound},
        {"True on a text field", select("Caption", "True"), QueryRefused},
        {"contains on a number", select("Image Width", "..\"6\".."), QueryRefused},
        {"comparison on a blob", select("Thumbnail", ">=1"), QueryRefused},
        {"a number that is not one", select("Image Width", ">=6x"), InvalidValue},
        {"a date that is not one", select("Date Taken", "<=yesterday"), InvalidValue},
        {"a join of text and number", mismatchedJoin, QueryRefused},
        {"two checked fields of one name", sameNameTwice, QueryRefused},
        {"insert into a missing table", insertIntoMissing, TableNotFound},
        {"an equality the interpreter does not run", select("Image Type", "JPG"), QueryRefused},
    };
    // Each case must throw a DbError with the expected code and a non-empty text.
    for (const RefusalCase& c : cases) {
        try {
            run(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name << ": " << e.text().toStdString();
            EXPECT_FALSE(e.text().isEmpty()) << c.name;
        }
    }
}

TEST_F(QbeQuery, AnInsertedValueThatDoesNotFitIsRefusedBeforeAnythingIsAdded) {
    // Album IDs are 8 characters long and Code holds 4, so every value is too long. KEEP must then
    // remain the only row, which shows that nothing was added before the refusal.
    qbetest::makeTable(w("SHORT.DB"), {"Code:A4"}, "Code", {{"KEEP"}});
    QueryText q;
    q.add(w("SHORT.DB"), "Code", "_A", "INSERT").add(kFoto, "Album ID", "_A");
    try {
        run(q);
        ADD_FAILURE() << "accepted";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), ValueTooLong);
    }
    EXPECT_EQ(qbetest::readRows(w("SHORT.DB")), (QList<QVariantList>{{"KEEP"}}));
}

} // namespace
