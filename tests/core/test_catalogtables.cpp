// The catalogue's table layouts and the thumbnail blob header.
#include "core/catalogtables.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/startup/startup.h"
#include "support/drivesandbox.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using qv::db::FieldType;
using qv::db::IndexDef;

namespace {

// Throws instead of returning null, so a missing layout ends the test with its name rather than
// dereferencing a null pointer.
const CatalogTableLayout& table(const char* name) {
    const CatalogTableLayout* t = FindCatalogTable(QString::fromUtf8(name));
    if (!t)
        throw std::runtime_error(std::string("no layout for ") + name);
    return *t;
}

// Gives the primary key's fields joined by ';', or an empty string for a table with no primary
// index, as CONFIG.DB and QFOTOINF.DB expect below.
QString keyOf(const CatalogTableLayout& t) {
    const IndexDef* key = t.definition.primaryIndex();
    return key ? key->fieldList() : QString();
}

// Joins the names in declaration order, so comparing the result checks the order of the fields as
// well as their presence.
QString fieldNames(const CatalogTableLayout& t) {
    QStringList names;
    for (const auto& f : t.definition.fields)
        names << f.name;
    return names.join(QLatin1Char(';'));
}

} // namespace

TEST(CatalogTables, EveryShippedTableIsPresentOnceAndValid) {
    const QStringList expected{
        "LKALBUM.DB",  "FOTOINFO.DB", "VOLLABEL.DB", "CONFIG.DB",  "CATEGORY.DB", "LKCATS.DB",
        "LKCOPY.DB",   "IMGSETNM.DB", "IMGSETS.DB",  "CATALOG.DB", "CALBUM.DB",   "CCATEGOR.DB",
        "CFOTOINF.DB", "CIMGTYPE.DB", "CCOPY.DB",    "QALBUM.DB",  "QPOSITN.DB",  "QFOTOINF.DB",
        "QCATEGOR.DB", "QIMGTYPE.DB", "QCOPY.DB"};
    QStringList names;
    for (const CatalogTableLayout& t : ShippedTableLayouts()) {
        names << t.fileName;
        // Each layout must pass its own definition check; the file name in the message tells which
        // one failed.
        EXPECT_NO_THROW(t.definition.validate()) << t.fileName.toStdString();
        // A primary key consists of the table's leading fields, in order.
        if (const IndexDef* key = t.definition.primaryIndex()) {
            for (int i = 0; i < key->fields.size(); ++i)
                EXPECT_EQ(key->fields[i], t.definition.fields[i].name) << t.fileName.toStdString();
        }
    }
    // Removing duplicates from a copy keeps the size only if every name is listed once; the set
    // comparison below then ignores order but catches any missing or extra table.
    QStringList sorted = names;
    sorted.removeDuplicates();
    EXPECT_EQ(sorted.size(), names.size());
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()),
              QSet<QString>(expected.begin(), expected.end()));
    // The lookup ignores case: both spellings must give the very same layout object, not just
    // equal ones.
    EXPECT_EQ(FindCatalogTable("fotoinfo.db"), FindCatalogTable("FOTOINFO.DB"));
    EXPECT_EQ(FindCatalogTable("ANSWER.DB"), nullptr);
    // The album picture table and the image type table are built by functions rather than listed
    // among the shipped tables, so they are checked on their own.
    EXPECT_NO_THROW(AlbumPictureTableLayout().definition.validate());
    EXPECT_NO_THROW(LkImgTypTableLayout().definition.validate());
}

TEST(CatalogTables, KeysAndIndexesAsTheTablesAreSearched) {
    struct Case {
        const char* table;
        const char* key;
        const char* index; // "" for none
        const char* indexFields;
        bool unique;
    };
    // An empty key means no primary index, and an empty index name means no secondary index at
    // all; otherwise the table must have exactly one secondary index with these fields.
    const Case cases[] = {
        {"LKALBUM.DB", "Album ID", "AlbumIndex", "Album", true},
        {"FOTOINFO.DB", "Album ID;Picture Number", "PositionIndex",
         "Album ID;Position;Picture Number", false},
        {"VOLLABEL.DB", "Volume Label", "MediaIndex", "Media Description", false},
        {"CONFIG.DB", "", "", "", false},
        {"CATEGORY.DB", "Album ID;Picture Number;Category", "", "", false},
        {"LKCATS.DB", "Category", "", "", false},
        {"LKCOPY.DB", "Copyright Information", "", "", false},
        {"IMGSETNM.DB", "Image Set Name", "SetNumberIndex", "Image Set Number", false},
        {"IMGSETS.DB", "Image Set Number;Album ID;Image Number", "AlbumImageIndex",
         "Album ID;Image Number", false},
        {"CATALOG.DB", "Catalogue Name", "NumberIndex", "Catalogue Number", false},
        {"QALBUM.DB", "Album", "", "", false},
        {"QPOSITN.DB", "Album ID;Position", "", "", false},
        {"QFOTOINF.DB", "", "", "", false},
        {"QCATEGOR.DB", "Category", "", "", false},
        {"QIMGTYPE.DB", "Image Type", "", "", false},
        {"QCOPY.DB", "Copyright Information", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const CatalogTableLayout& t = table(c.table);
        EXPECT_EQ(keyOf(t), QString::fromUtf8(c.key));
        // The primary index sits in the same index list, so only indexes not marked primary are
        // counted.
        int secondaries = 0;
        for (const IndexDef& index : t.definition.indexes)
            secondaries += index.primary ? 0 : 1;
        // Nothing more to look up when the table should have no secondary index.
        if (*c.index == '\0') {
            EXPECT_EQ(secondaries, 0);
            continue;
        }
        EXPECT_EQ(secondaries, 1);
        const IndexDef* index = t.definition.index(QString::fromUtf8(c.index));
        ASSERT_NE(index, nullptr);
        EXPECT_FALSE(index->primary);
        EXPECT_EQ(index->fieldList(), QString::fromUtf8(c.indexFields));
        EXPECT_EQ(index->unique, c.unique);
    }
    // The picture table is named after the album id: "AAAAAABA" gives "AAAAAABA.DB".
    const CatalogTableLayout picture = AlbumPictureTableLayout(QStringLiteral("AAAAAABA"));
    EXPECT_EQ(picture.fileName, QStringLiteral("AAAAAABA.DB"));
    EXPECT_EQ(keyOf(picture), QStringLiteral("Picture Number;Picture Type"));
    EXPECT_EQ(keyOf(LkImgTypTableLayout()), QStringLiteral("Image Type"));
}

// Each saved criteria table holds a leading Catalogue Number and then, field for field, the
// columns of its criteria table.
TEST(CatalogTables, SavedCriteriaTablesAreTheNumberInFrontOfTheirCriteriaTable) {
    const std::pair<const char*, const char*> pairs[] = {{"CALBUM.DB", "QALBUM.DB"},
                                                         {"CCATEGOR.DB", "QCATEGOR.DB"},
                                                         {"CFOTOINF.DB", "QFOTOINF.DB"},
                                                         {"CIMGTYPE.DB", "QIMGTYPE.DB"},
                                                         {"CCOPY.DB", "QCOPY.DB"}};
    for (const auto& [savedName, criteriaName] : pairs) {
        SCOPED_TRACE(savedName);
        const CatalogTableLayout& saved = table(savedName);
        const CatalogTableLayout& criteria = table(criteriaName);
        // Loading copies saved field k + 1 into criteria field k: the types must match too.
        ASSERT_EQ(saved.definition.fields.size(), criteria.definition.fields.size() + 1);
        EXPECT_EQ(saved.definition.fields[0].name, QStringLiteral("Catalogue Number"));
        EXPECT_EQ(saved.definition.fields[0].type, FieldType::Long);
        // Whole field definitions are compared, so a name that matches with a different type or
        // size still fails.
        for (int k = 0; k < criteria.definition.fields.size(); ++k)
            EXPECT_EQ(saved.definition.fields[k + 1], criteria.definition.fields[k]);
        const QString criteriaKey = keyOf(criteria);
        // The saved key is Catalogue Number ahead of the criteria key; QFOTOINF.DB has no key, so
        // CFOTOINF.DB's key is Catalogue Number alone.
        EXPECT_EQ(keyOf(saved), criteriaKey.isEmpty()
                                    ? QStringLiteral("Catalogue Number")
                                    : QStringLiteral("Catalogue Number;") + criteriaKey);
    }
    // QFOTOINF.DB has 19 fields, so 20 here pins the count even if both tables changed together.
    EXPECT_EQ(table("CFOTOINF.DB").definition.fields.size(), 20);
}

TEST(CatalogTables, RecordLayoutsKeepTheirFieldOrderAndSizes) {
    EXPECT_EQ(fieldNames(table("LKALBUM.DB")),
              "Album ID;Album;Location;Table Name;Table Created;Volume Label;Comments");
    EXPECT_EQ(fieldNames(table("FOTOINFO.DB")),
              "Album ID;Picture Number;Position;Date Taken;Approximate Date Taken;Date Entered;"
              "Caption;Thumbnail;Comments;Substitute Image;No Image;Actual File Name;"
              "Image Reference;Reference Volume Label;Image Type;Image Width;Image Height;"
              "Image Bits per pixel;Image Planes;Image Colours;Image Pages;Image Compression;"
              "Image Size;Copyright Restricted;Copyright Information");
    EXPECT_EQ(fieldNames(table("QFOTOINF.DB")),
              "Date Taken Min;Date Taken Max;Date Entered Min;Date Entered Max;Caption;"
              "Image Reference;Image Width Min;Image Width Max;Image Height Min;Image Height Max;"
              "Image Bits per pixel Min;Image Bits per pixel Max;Image Planes Min;"
              "Image Planes Max;Image Colours Min;Image Colours Max;Image Size Min;"
              "Image Size Max;Copyright Restricted");

    struct Notation {
        const char* table;
        const char* field;
        const char* notation;
    };
    // A notation is the type letter followed by the size where the type has one, such as A255 or
    // M10, and the bare letter for types such as L and D.
    const Notation notations[] = {
        {"LKALBUM.DB", "Location", "A255"},
        {"LKALBUM.DB", "Table Created", "L"},
        {"LKALBUM.DB", "Comments", "M10"},
        {"FOTOINFO.DB", "Thumbnail", "G1"},
        {"FOTOINFO.DB", "Comments", "M20"},
        {"FOTOINFO.DB", "Actual File Name", "A200"},
        {"FOTOINFO.DB", "Image Compression", "A20"},
        {"FOTOINFO.DB", "Date Taken", "D"},
        {"FOTOINFO.DB", "Copyright Information", "A50"},
        {"VOLLABEL.DB", "Volume Label", "A11"},
        {"VOLLABEL.DB", "Media Description", "A30"},
        {"VOLLABEL.DB", "Drive", "A1"},
        {"CONFIG.DB", "Last Album", "A8"},
        {"IMGSETNM.DB", "Image Set Name", "A60"},
        {"CATALOG.DB", "Catalogue Name", "A60"},
        {"QALBUM.DB", "Positions", "A255"},
        {"QFOTOINF.DB", "Image Reference", "A1"},
        {"QFOTOINF.DB", "Date Entered Max", "D"},
        {"QIMGTYPE.DB", "Image Type", "A4"},
    };
    for (const Notation& n : notations) {
        SCOPED_TRACE(std::string(n.table) + " " + n.field);
        const auto* f = table(n.table).definition.field(QString::fromUtf8(n.field));
        // An unknown field name gives null, which ends this case instead of failing later.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->notation(), QString::fromUtf8(n.notation));
    }
    const auto& picture = AlbumPictureTableLayout().definition;
    // The picture table's two non-key-looking fields are checked directly on its definition, with
    // A6 for the type and B1 for the picture.
    EXPECT_EQ(picture.field(QStringLiteral("Picture Type"))->notation(), QStringLiteral("A6"));
    EXPECT_EQ(picture.field(QStringLiteral("Picture"))->notation(), QStringLiteral("B1"));
}

// The media register: any number of disks may have no media label.
class MediaRegisterTest : public ::testing::Test {
protected:
    // The drive map is attached first so that drive P, made in the sandbox, resolves; QUORV is
    // created inside it so the register's P:\QUORV path has a folder.
    void SetUp() override {
        qv::attachDriveMap();
        QDir().mkpath(box.addDrive(QLatin1Char('P')) + "/QUORV");
    }
    // An empty translator undoes the drive mapping so later tests do not resolve P: into this
    // sandbox.
    void TearDown() override { qv::db::setPathTranslator({}); }

    // An empty media text leaves Media Description unset, which gives the record the blank media
    // label these tests repeat.
    static void appendVolume(const QString& table, const QString& volume, const QString& media) {
        qv::db::Cursor cursor(table);
        cursor.append();
        cursor.setValue("Volume Label", volume);
        if (!media.isEmpty())
            cursor.setValue("Media Description", media);
        cursor.post();
    }

    // The register as an installation made before blank media labels could repeat.
    static qv::db::TableDef withUniqueMediaIndex() {
        // A copy of the shipped layout whose MediaIndex alone is made unique.
        qv::db::TableDef old = table("VOLLABEL.DB").definition;
        for (IndexDef& index : old.indexes) {
            if (index.name == "MediaIndex")
                index.unique = true;
        }
        return old;
    }

    qv::test::DriveSandbox box;
    const QString registerTable = QStringLiteral("P:\\QUORV\\VOLLABEL.DB");
};

// The shipped MediaIndex is not unique, so two disks with a blank media label and one with a label
// are all kept.
TEST_F(MediaRegisterTest, TwoDisksWithoutAMediaLabelAreBothStored) {
    qv::db::createTable(registerTable, table("VOLLABEL.DB").definition);
    appendVolume(registerTable, "DISK1", "HOLIDAYS");
    ASSERT_NO_THROW(appendVolume(registerTable, "DISK2", {}));
    ASSERT_NO_THROW(appendVolume(registerTable, "DISK3", {}));
    // Counting through MediaIndex shows that every record is reached through that index.
    qv::db::Cursor cursor(registerTable, "MediaIndex");
    EXPECT_EQ(cursor.recordCount(), 3);
}

TEST_F(MediaRegisterTest, AnOlderUniqueMediaIndexIsMadeAgainWithoutUniqueness) {
    struct Case {
        const char* name;
        qv::db::TableDef definition;
        bool dropIndex; // an earlier run dropped the index and stopped before making it again
    };
    // Relaxing has to cope with a unique index to rebuild, an index left missing, and a layout
    // that is already current.
    const Case cases[] = {
        {"older unique index", withUniqueMediaIndex(), false},
        {"index missing", table("VOLLABEL.DB").definition, true},
        {"current layout", table("VOLLABEL.DB").definition, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::db::createTable(registerTable, c.definition);
        appendVolume(registerTable, "DISK1", "HOLIDAYS");
        // One blank label is allowed even under a unique index; it is the second blank, DISK3
        // below, that would clash.
        appendVolume(registerTable, "DISK2", {});
        if (c.dropIndex)
            qv::db::deleteIndex(registerTable, "MediaIndex");

        // The register's shipped layout is the target for every case.
        ASSERT_NO_THROW(RelaxCatalogIndexes(registerTable, table("VOLLABEL.DB")));

        // Afterwards the stored indexes must equal the shipped ones, whichever case the table
        // started from.
        EXPECT_EQ(qv::db::tableDefinition(registerTable).indexes,
                  table("VOLLABEL.DB").definition.indexes);
        // DISK3 is the second blank media label, so it can only be stored once uniqueness is gone.
        ASSERT_NO_THROW(appendVolume(registerTable, "DISK3", {}));
        qv::db::Cursor cursor(registerTable, "MediaIndex");
        EXPECT_EQ(cursor.recordCount(), 3);
        // Finding HOLIDAYS through the rebuilt index shows it was made over the rows already in
        // the table.
        EXPECT_TRUE(cursor.findKey({"HOLIDAYS"}));
        EXPECT_EQ(cursor.value("Volume Label").toString(), "DISK1");
    }
}

// "BM" plus 300 bytes is a 302-byte bitmap, and the 8-byte header brings the blob to 310.
TEST(ThumbnailBlobHeader, WrapsABitmapBehindTheEightByteHeader) {
    const QByteArray bitmap = QByteArray("BM") + QByteArray(300, 'x');
    const QByteArray blob = WrapThumbnailBitmap(bitmap);
    ASSERT_EQ(blob.size(), 310);
    // 1, 0x0100, then the length 302 = 0x012E, all little-endian.
    EXPECT_EQ(blob.left(8), QByteArray::fromHex("010000012e010000"));
    EXPECT_EQ(blob.mid(8), bitmap);

    // The first eight bytes are read back as the item count, the blob kind and the data length.
    const auto header = ThumbnailBlobHeader::read(blob);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->ItemCount, 1);
    EXPECT_EQ(header->BlobKind, 0x0100);
    EXPECT_EQ(header->DataSize, 302u);
    // The header describes a blob only when its length matches the bytes after it: adding "extra"
    // makes 307 against 302.
    EXPECT_TRUE(header->describes(blob));
    EXPECT_FALSE(header->describes(blob + "extra"));
    EXPECT_EQ(ThumbnailBitmapBytes(blob), bitmap);
}

TEST(ThumbnailBlobHeader, ReadersSkipExactlyEightBytes) {
    // A header whose length disagrees with the blob still yields everything after byte 8.
    QByteArray odd = QByteArray::fromHex("0100000105000000") + QByteArray("BMabcdefgh");
    // The header claims 5 bytes but 10 follow, and all 10 are returned.
    EXPECT_EQ(ThumbnailBitmapBytes(odd), QByteArray("BMabcdefgh"));
    // Reading still yields a header; it just does not describe this blob.
    EXPECT_FALSE(ThumbnailBlobHeader::read(odd)->describes(odd));

    // An empty blob and a blob of only a header both give no bitmap bytes.
    EXPECT_TRUE(ThumbnailBitmapBytes(QByteArray()).isEmpty());
    EXPECT_TRUE(ThumbnailBitmapBytes(QByteArray(8, '\1')).isEmpty());
    // Seven bytes are too few for a header, so there is nothing to read.
    EXPECT_FALSE(ThumbnailBlobHeader::read(QByteArray(7, '\1')).has_value());

    // This differs from the empty wrap below only in an item count of 2 instead of 1, and that
    // alone makes describes fail.
    const QByteArray wrong = QByteArray::fromHex("0200000100000000");
    EXPECT_FALSE(ThumbnailBlobHeader::read(wrong)->describes(wrong));
    // Wrapping nothing still writes a full header, with count 1, kind 0x0100 and length 0.
    EXPECT_EQ(WrapThumbnailBitmap({}), QByteArray::fromHex("0100000100000000"));
}

// The password of CONFIG.DB is the installation's: its key file beside the tables, or the
// default without one; never a user's setting, and never in clear in the file.
TEST(ConfigTablePassword, IsTheInstallationsKeyFileOrTheDefault) {
    qv::test::DriveSandbox box;
    const QString root = box.addDrive(QLatin1Char('P'));
    const QString keyFile = root + QStringLiteral("/CONFIG.KEY");
    // A user's setting of the kind that once held it changes nothing.
    qv::win::writeSetting(QStringLiteral("Database"), QStringLiteral("ConfigPassword"),
                          QStringLiteral("per user"));
    // The default must be a real password, so a table opened without a key file is not left
    // unprotected by an empty one.
    EXPECT_FALSE(DefaultConfigTablePassword().isEmpty());
    // With no key file beside the tables, the default is used.
    EXPECT_EQ(ConfigTablePassword(QStringLiteral("P:\\")), DefaultConfigTablePassword());

    for (const QString& password :
         {QStringLiteral("chosen at install"), DefaultConfigTablePassword(),
          QStringLiteral("ünïcödé and spaces "), QString(200, QLatin1Char('k'))}) {
        SCOPED_TRACE(password.toStdString());
        // The key file's bytes hold neither the UTF-8 text nor its Base64 form, yet read back give
        // the exact password, trailing space, non-ASCII letters and 200 characters included.
        const QByteArray bytes = ConfigKeyFileBytes(password);
        EXPECT_FALSE(bytes.contains(password.toUtf8()));
        EXPECT_FALSE(bytes.contains(password.toUtf8().toBase64()));
        qv::test::DriveSandbox::writeFile(keyFile, bytes);
        EXPECT_EQ(ConfigTablePassword(QStringLiteral("P:\\")), password);
    }

    // A file that is no key file, or one that cannot be read, gives no password at all.
    for (const QByteArray& bytes :
         {QByteArray("chosen at install"), QByteArray("QVKEY1\n!!!\n"), QByteArray()}) {
        // Plain text, a header followed by garbage, and an empty file all give an empty password
        // rather than the default, since a key file is present.
        qv::test::DriveSandbox::writeFile(keyFile, bytes);
        EXPECT_EQ(ConfigTablePassword(QStringLiteral("P:\\")), QString()) << bytes.constData();
    }
    ASSERT_TRUE(QFile::remove(keyFile));
    // A directory where the key file should be cannot be read as one, and also gives an empty
    // password, not the default.
    ASSERT_TRUE(QDir().mkpath(keyFile));
    EXPECT_EQ(ConfigTablePassword(QStringLiteral("P:\\")), QString());
}
