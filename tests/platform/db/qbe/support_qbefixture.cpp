/*
 * Builds the on-disk fixtures for the query tests. QueryText collects the line layout of a query
 * text. makeTable, appendRows and readRows create tables from compact field specs and read them
 * back as value lists, and imageKeys reduces a result to sorted "album/number" strings for
 * comparison. Catalogue makes program and work directories inside a temporary directory and
 * registers the alias "QUORVELLA" on the program directory. It then fills the image and category
 * tables there; its destructor removes the alias again.
 */
#include "support_qbefixture.h"

#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"

#include <QDate>
#include <QDir>

using namespace qv::db;

namespace qbetest {

QueryText::QueryText() {
    // The text opens with "Query" and two blank lines; lines() adds the closing part.
    lines_ << "Query"
           << ""
           << "";
}

QueryText& QueryText::add(const QString& table, const QString& field, const QString& example,
                          const QString& prefix) {
    // Each block is a "table|field|" line, then the prefix, two spaces and "|example|", then two
    // blank lines. For example, add("T.DB", "Caption", "blank") gives "T.DB|Caption|" and "
    // |blank|". It returns *this so that calls can be chained.
    lines_ << table + "|" + field + "|" << prefix + "  |" + example + "|"
           << ""
           << "";
    return *this;
}

QStringList QueryText::lines() const {
    // Returns a new list, so lines() may be called again and blocks may still be added afterwards.
    return lines_ + QStringList{"", "EndQuery", ""};
}

void makeTable(const QString& path, const QStringList& fieldSpecs, const QString& keyFields,
               const QList<QVariantList>& rows) {
    TableDef def;
    for (const QString& entry : fieldSpecs) {
        // The last colon splits the spec: "Album ID:A8" gives the name "Album ID" and the notation
        // "A8".
        const qsizetype colon = entry.lastIndexOf(':');
        def.fields.append(field(entry.left(colon), entry.mid(colon + 1)));
    }
    // With no key fields the table gets no index, and readRows returns records in insertion order.
    if (!keyFields.isEmpty())
        def.indexes.append(primaryKey(keyFields));
    createTable(path, def);
    appendRows(path, rows);
}

void appendRows(const QString& path, const QList<QVariantList>& rows) {
    Cursor cursor(path);
    for (const QVariantList& row : rows) {
        cursor.append();
        // Values are matched to fields by position, so a row shorter than the field list leaves
        // the later fields unset.
        for (int i = 0; i < row.size(); ++i)
            cursor.setValue(i, row[i]);
        cursor.post();
    }
}

QList<QVariantList> readRows(const QString& path, const QStringList& fields) {
    Cursor cursor(path);
    QList<QVariantList> rows;
    // Needed because the loop below reads the current record before it calls next(); an empty
    // table has no record to read.
    if (cursor.isEmpty())
        return rows;
    cursor.first();
    do {
        QVariantList row;
        if (fields.isEmpty()) {
            for (int i = 0; i < cursor.fieldCount(); ++i)
                row.append(cursor.value(i));
        } else {
            for (const QString& f : fields)
                row.append(cursor.value(f));
        }
        rows.append(row);
    } while (cursor.next());
    return rows;
}

QStringList imageKeys(const QString& path) {
    QStringList keys;
    for (const QVariantList& row : readRows(path, {"Album ID", "Picture Number"}))
        keys.append(row[0].toString() + "/" + row[1].toString());
    // The sort is by string, so comparisons don't depend on table order; note that "AAAAAABA/10"
    // would sort before "AAAAAABA/2".
    keys.sort();
    return keys;
}

QList<FieldDef> Catalogue::fotoinfoFields() {
    const char* specs[][2] = {
        {"Album ID", "A8"},
        {"Picture Number", "I"},
        {"Position", "I"},
        {"Date Taken", "D"},
        {"Approximate Date Taken", "L"},
        {"Date Entered", "D"},
        {"Caption", "A60"},
        {"Thumbnail", "G1"},
        {"Comments", "M20"},
        {"Substitute Image", "L"},
        {"No Image", "L"},
        {"Actual File Name", "A200"},
        {"Image Reference", "L"},
        {"Reference Volume Label", "A11"},
        {"Image Type", "A4"},
        {"Image Width", "I"},
        {"Image Height", "I"},
        {"Image Bits per pixel", "I"},
        {"Image Planes", "I"},
        {"Image Colours", "I"},
        {"Image Pages", "I"},
        {"Image Compression", "A20"},
        {"Image Size", "I"},
        {"Copyright Restricted", "L"},
        {"Copyright Information", "A50"},
    };
    QList<FieldDef> fields;
    for (const auto& s : specs)
        fields.append(field(s[0], s[1]));
    return fields;
}

namespace {

QByteArray thumbnail(const char* bitmap) {
    // Four fixed leading bytes, then the bitmap length as a 32-bit value in the machine's byte
    // order, then the bitmap. "BM-one" is 6 bytes long, which gives 14 in all; tests get the
    // bitmap back with mid(8).
    QByteArray bytes("\x01\x00\x00\x01", 4);
    const QByteArray bmp(bitmap);
    const quint32 size = bmp.size();
    bytes.append(reinterpret_cast<const char*>(&size), 4);
    return bytes + bmp;
}

// One image record: the fields that the tests select on; the rest stay blank.
QVariantList image(const char* album, int number, const QVariant& taken, const QVariant& caption,
                   const QVariant& thumb, const QVariant& reference, const char* type, int width,
                   int size, const QVariant& restricted, const QVariant& notice) {
    // Starts as 25 null values; every index not set below stays null.
    QVariantList row(25);
    row[0] = album;
    row[1] = number;
    row[2] = number; // Position
    row[3] = taken;
    // The same entry date for every image.
    row[5] = QDate(2023, 1, 1);
    row[6] = caption;
    row[7] = thumb;
    row[8] = QString("comments of %1/%2").arg(album).arg(number);
    row[12] = reference;
    row[14] = type;
    row[15] = width;
    // Height is half the width, e.g. 640 gives 320.
    row[16] = width / 2;
    row[22] = size;
    row[23] = restricted;
    row[24] = notice;
    return row;
}

} // namespace

Catalogue::Catalogue() {
    // Both paths end in a slash, so fotoinfo() and answer() can simply append file names.
    program_ = dir_.path() + "/program/";
    work_ = dir_.path() + "/work/";
    QDir().mkpath(program_);
    QDir().mkpath(work_);
    // The alias lets tests name the image table as ":QUORVELLA:FOTOINFO.DB".
    Session::instance().addAlias("QUORVELLA", program_);

    TableDef foto;
    foto.fields = fotoinfoFields();
    foto.indexes.append(primaryKey("Album ID;Picture Number"));
    createTable(fotoinfo(), foto);
    // A null QVariant, used wherever an image has no value.
    const QVariant none;
    // The six images cover the test cases: A/2 has quotes, a bar and dots in its caption, and A/3
    // is blank in every field the tests select on. B/2 has non-ASCII letters in mixed case, and
    // B/3 has a caption that looks like SQL.
    appendRows(fotoinfo(),
               {
                   image("AAAAAABA", 1, QDate(2020, 5, 1), "Sunset at sea", thumbnail("BM-one"),
                         true, "JPG", 640, 50000, true, "ACME Photo"),
                   image("AAAAAABA", 2, QDate(2021, 7, 15), "Say \"hi\" | to.. all",
                         thumbnail("BM-two"), false, "BMP", 100, 3000, false, none),
                   image("AAAAAABA", 3, none, none, none, none, "TIF", 2000, 900000, none, none),
                   image("AAAAAABB", 1, QDate(2019, 12, 31), "SUN hat", thumbnail("BM-four"), true,
                         "JPG", 300, 20000, true, "Other Studio"),
                   image("AAAAAABB", 2, QDate(2022, 1, 1), "Nuit d'ÉTÉ", none, false, "BMP", 640,
                         10000, false, none),
                   image("AAAAAABB", 3, QDate(2020, 5, 1), "x' OR 1=1 --", none, true, "PNG", 1024,
                         70000, true, "ACME Photo"),
               });
    // B/1 has two categories and A/3 and B/2 have none, so the tests can check joins for
    // duplicates and for images that drop out.
    makeTable(program_ + "CATEGORY.DB", {"Album ID:A8", "Picture Number:I", "Category:A30"},
              "Album ID;Picture Number;Category",
              {{"AAAAAABA", 1, "Nature"},
               {"AAAAAABA", 2, "Family"},
               {"AAAAAABB", 1, "Fashion"},
               {"AAAAAABB", 1, "Nature"},
               {"AAAAAABB", 3, "Family"}});
}

Catalogue::~Catalogue() {
    // Session is reached through a single shared instance, so removing the alias here leaves the
    // next test's Catalogue free to register it afresh.
    Session::instance().removeAlias("QUORVELLA");
}

} // namespace qbetest
