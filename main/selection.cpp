#include "main/selection.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/tools.h"
#include "main/texts.h"
#include "platform/data/dataset.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/qbe/qbequery.h"
#include "platform/db/tables.h"
#include "platform/ui/messagebox.h"
#include "platform/win/uppercase.h"

#include <QDate>
#include <QSet>

#include <limits>

namespace {

QString resultTablesNotOpenText() {
    return QStringLiteral("Cannot open tables for result.");
}

// Prefix that reaches a table through the database alias instead of a directory; aliasTable
// prepends it, and the shared catalogue tables are read this way while work tables go by full
// path.
const QString Alias = QStringLiteral(":QUORVELLA:");
// Every stage writes its result here, so each stage's answer replaces the one before it.
const QString AnswerName = QStringLiteral("ANSWER.DB");
// Holds the images picked by image number, between the two queries of the image-number stage.
const QString Answer2Name = QStringLiteral("ANS2.DB");
const QString QryAlbumName = QStringLiteral("QRYALBUM.DB");
const QString QryFotoName = QStringLiteral("QRYFOTO.DB");

QString aliasTable(const QString& name) {
    return Alias + name;
}

void errorBox(const QString& text) {
    qv::ui::showError(text, true);
}

// "Query" and two empty lines (one for the image result).
QStringList queryStart(int emptyLines = 2) {
    // PhotoResultText asks for one empty line instead of the default two.
    QStringList lines{QStringLiteral("Query")};
    for (int i = 0; i < emptyLines; ++i)
        lines << QString();
    return lines;
}

void queryEnd(QStringList& lines) {
    lines << QString() << QStringLiteral("EndQuery") << QString();
}

// Takes the example before the optional prefix; a prefix such as "INSERT" turns the block into an
// insertion into that table.
void add(QStringList& lines, const QString& table, const QString& field, const QString& example,
         const QString& prefix = {}) {
    AddQBEField(lines, table, field, prefix, example);
}

// The first blocks of the categories, image-type, copyright and image-information stages:
// from the source alone while no stage has narrowed the images, else joined to the current
// table so that only its rows are kept.
void headerBlocks(QStringList& lines, const QString& current, const QString& source,
                  bool fromImageTable) {
    const QString albumId = QStringLiteral("Album ID");
    const QString picture = QStringLiteral("Picture Number");
    // While the current table is still FOTOINFO.DB, nothing has narrowed the images, so the
    // source's own rows are checked. Otherwise the _AID and _Pic examples tie each source row to a
    // current row; for example, only source rows whose album and picture number appear in
    // ANSWER.DB pass.
    if (fromImageTable) {
        add(lines, source, albumId, QStringLiteral("Check"));
        add(lines, source, picture, QStringLiteral("Check"));
        return;
    }
    add(lines, current, albumId, QStringLiteral("Check _AID"));
    add(lines, current, picture, QStringLiteral("Check _Pic"));
    add(lines, source, albumId, QStringLiteral("_AID"));
    add(lines, source, picture, QStringLiteral("_Pic"));
}

// A bound as the interpreter reads it: dates with their four-digit year, so that no short
// date form can move them into another century; numbers in decimal.
QString boundText(const QVariant& value) {
    // A date is written as yyyy-MM-dd; every other value uses its plain text form.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(Qt::ISODate);
    return value.toString();
}

bool isSet(const QVariant& value) {
    // An invalid, null or empty-text bound counts as not given, so a blank minimum or maximum adds
    // no condition.
    return value.isValid() && !value.isNull() && !value.toString().isEmpty();
}

// ">=min, <=max", ">=min", "<=max" or nothing.
QString rangeCondition(const QVariant& low, const QVariant& high) {
    // Low 100 and high 200 give ">=100, <=200"; only high 200 gives "<=200"; neither gives an
    // empty text, which ImageInfoStageText skips.
    if (isSet(low)) {
        QString condition = QStringLiteral(">=") + boundText(low);
        if (isSet(high))
            condition += QStringLiteral(", <=") + boundText(high);
        return condition;
    }
    if (isSet(high))
        return QStringLiteral("<=") + boundText(high);
    return {};
}

// "Y": the logical field is true; "N": blank or false; anything else asks nothing.
QString flagCondition(const QVariant& value) {
    // " y " is trimmed and upper-cased to "Y" and asks for True; a blank value or any other letter
    // gives no condition.
    const QString flag = qv::win::upperCased(value.toString().trimmed());
    if (flag == QLatin1String("Y"))
        return QStringLiteral("True");
    if (flag == QLatin1String("N"))
        return QStringLiteral("Blank or not True");
    return {};
}

bool parseNumber(const QString& text, int* number) {
    // Only digits are accepted, so an empty text, a sign or a space fails the item. A value above
    // the int range, such as 3000000000, fails too, and so does any text that toLongLong cannot
    // read.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value > std::numeric_limits<int>::max())
        return false;
    *number = static_cast<int>(value);
    return true;
}

// Deletes the rows of a criteria table that the predicate names.
template <typename Predicate> void deleteRows(qv::data::Dataset& table, Predicate blank) {
    // The table is put into browse mode, then scanned from its first row. After each deletion the
    // scan starts over from the first row. It ends when a full pass deletes nothing or the table
    // is empty.
    table.checkBrowseMode();
    for (bool found = true; found;) {
        found = false;
        if (table.isEmpty())
            return;
        table.first();
        do {
            if (blank(table)) {
                table.deleteRecord();
                found = true;
                break;
            }
        } while (table.next());
    }
}

bool blankField(qv::data::Dataset& table, const QString& field) {
    return table.text(field).trimmed().isEmpty();
}

// A null or closed table counts as having no rows.
bool hasRows(qv::data::Dataset* table) {
    return table && table->isOpen() && !table->isEmpty();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Result builders

bool TableIsEmpty(const QString& path) {
    // On an engine error the table is reported as not empty, so callers go on as if it held rows.
    try {
        qv::db::Cursor cursor(path);
        return cursor.isEmpty();
    } catch (const qv::db::DbError&) {
        errorBox(QStringLiteral("Table is not Valid."));
        return false;
    }
}

bool AddPrimaryIndex(const QString& path) {
    try {
        // The answer gets one primary key on album and picture number, which the later join stages
        // rely on.
        qv::db::addIndex(path, qv::db::primaryKey(QStringLiteral("Album ID;Picture Number"),
                                                  QStringLiteral("PrimaryIndex")));
        return true;
    } catch (const qv::db::DbError&) {
        errorBox(QStringLiteral("Table is not valid to create index."));
        return false;
    }
}

bool BuildAlbumResult(QString& path, bool useName, const QString& name, const QString& workDir) {
    using qv::db::field;
    // Run passes useName false, so the result goes to QRYALBUM.DB in the work directory.
    const QString target = useName ? name : workDir + QryAlbumName;
    qv::db::TableDef def;
    def.fields = {field(AlbumIdField, QStringLiteral("A8")),
                  field(AlbumField, QStringLiteral("A30")),
                  field(LocationField, QStringLiteral("A255")),
                  field(TableNameField, QStringLiteral("A8")),
                  field(TableCreatedField, QStringLiteral("L")),
                  field(VolumeLabelField, QStringLiteral("A11")),
                  field(QStringLiteral("Volume Description"), QStringLiteral("A30")),
                  field(CommentsField, QStringLiteral("M10"))};
    def.indexes = {
        qv::db::primaryKey(QStringLiteral("Album ID"), QStringLiteral("PrimaryIndex")),
        qv::db::secondaryIndex(QStringLiteral("AlbumIndex"), QStringLiteral("Album"), true)};
    try {
        qv::db::createTable(target, def);
    } catch (const qv::db::DbError&) {
        errorBox(QStringLiteral("Cannot create Album result table!"));
        return false;
    }

    // path names the image table whose albums are wanted; the album details come from the shared
    // LKALBUM.DB through the alias.
    qv::db::Cursor source, albums, result;
    try {
        source.open(path);
        albums.open(aliasTable(LkAlbumTableName));
        result.open(target);
    } catch (const qv::db::DbError&) {
        errorBox(resultTablesNotOpenText());
        return false;
    }

    // The source is read once; an album already written is not looked up again.
    QSet<QString> written;
    const QString albumId = QStringLiteral("Album ID");
    try {
        // All appended albums are committed together; an engine error rolls the batch back and
        // returns false.
        result.beginBatch();
        if (!source.isEmpty()) {
            source.first();
            do {
                const QString id = source.value(albumId).toString();
                // In a do-while, continue jumps to the loop condition, so source.next() still
                // advances.
                if (written.contains(id))
                    continue;
                written.insert(id);
                if (!albums.findKey({id}))
                    continue;
                result.append();
                for (const char* copied : {"Album ID", "Album", "Location", "Table Name"})
                    result.setValue(QString::fromLatin1(copied),
                                    albums.value(QString::fromLatin1(copied)));
                result.setValue(VolumeLabelField, albums.value(VolumeLabelField).toString());
                result.setValue(TableCreatedField, albums.value(TableCreatedField));
                // A comment that cannot be copied is reported and left empty; the album record is
                // still posted.
                try {
                    result.setValue(CommentsField, albums.value(CommentsField));
                } catch (const qv::db::DbError&) {
                    qv::ui::showInformation(QStringLiteral("Comments not copied"));
                    result.setValue(CommentsField, QVariant());
                }
                result.post();
            } while (source.next());
        }
        result.commitBatch();
    } catch (const qv::db::DbError&) {
        if (result.inBatch())
            result.rollbackBatch();
        errorBox(resultTablesNotOpenText());
        return false;
    }
    // path is replaced only on success, so on failure the caller keeps the table it passed in.
    path = target;
    return true;
}

// Joins the given table to FOTOINFO.DB by album and picture number and checks every listed field.
// The answer holds the full records of just the images in path.
QStringList PhotoResultText(const QString& path, const QString& workDir) {
    Q_UNUSED(workDir);
    const QString fotoInfo = aliasTable(FotoInfoTableName);
    QStringList lines = queryStart(1);
    add(lines, path, QStringLiteral("Album ID"), QStringLiteral("Check _AID"));
    add(lines, path, QStringLiteral("Picture Number"), QStringLiteral("Check _Pic"));
    add(lines, fotoInfo, QStringLiteral("Album ID"), QStringLiteral("_AID"));
    add(lines, fotoInfo, QStringLiteral("Picture Number"), QStringLiteral("_Pic"));
    for (const char* f : {"Position",
                          "Date Taken",
                          "Approximate Date Taken",
                          "Date Entered",
                          "Caption",
                          "Thumbnail",
                          "Comments",
                          "Substitute Image",
                          "No Image",
                          "Actual File Name",
                          "Image Reference",
                          "Reference Volume Label",
                          "Image Type",
                          "Image Width",
                          "Image Height",
                          "Image Bits per pixel",
                          "Image Planes",
                          "Image Colours",
                          "Image Pages",
                          "Image Compression",
                          "Image Size",
                          "Copyright Restricted",
                          "Copyright Information"})
        add(lines, fotoInfo, QString::fromLatin1(f), QStringLiteral("Check"));
    queryEnd(lines);
    return lines;
}

bool BuildPhotoResult(QString& path, const QString& workDir) {
    const QString target = workDir + QryFotoName;
    // The query's answer is written straight to QRYFOTO.DB in the work directory.
    try {
        qv::db::qbe::runQuery(PhotoResultText(path, workDir), target);
    } catch (const qv::db::DbError&) {
        errorBox(QStringLiteral("Photo Information result construction query failed!"));
        return false;
    }
    try {
        // Alongside the primary key, PositionIndex orders the images by album, then position, then
        // picture number; the sub-set window's findNearest on album and position works through
        // this order.
        qv::db::addIndex(target, qv::db::primaryKey(QStringLiteral("Album ID;Picture Number"),
                                                    QStringLiteral("Primary")));
        qv::db::addIndex(
            target, qv::db::secondaryIndex(QStringLiteral("PositionIndex"),
                                           QStringLiteral("Album ID;Position;Picture Number")));
    } catch (const qv::db::DbError&) {
        errorBox(QStringLiteral("Cannot create indexes."));
        return false;
    }
    path = target;
    return true;
}

bool CopyQueryTable(const QString& source, const QString& target) {
    try {
        // Callers pass table names without ".DB". Any engine error gives false with no message,
        // and the caller reports it.
        qv::db::copyTable(source + QStringLiteral(".DB"), target + QStringLiteral(".DB"), true);
        return true;
    } catch (const qv::db::DbError&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Image numbers

bool ParsePositionText(const QString& text, QList<PositionRange>& ranges, QString* badItem) {
    // "1-3,7,9-5," splits into "1-3", "7" and "9-5", the trailing comma being dropped, and gives
    // the ranges (1,3), (7,7) and (5,9). "1,,3" fails on its empty item. The ranges parsed before
    // a bad item stay in the list.
    QStringList items = text.split(QLatin1Char(','));
    // A comma at the very end only ends the last item.
    if (items.size() > 1 && items.last().isEmpty())
        items.removeLast();
    for (const QString& item : items) {
        // Only the first dash splits an item, so in "1-2-3" the high part is "2-3", whose dash is
        // not a digit, and the item fails.
        const qsizetype dash = item.indexOf(QLatin1Char('-'));
        int low = 0;
        int high = 0;
        bool ok = false;
        if (dash < 0) {
            ok = parseNumber(item, &low);
            high = low;
        } else {
            ok = parseNumber(item.left(dash), &low) && parseNumber(item.mid(dash + 1), &high);
        }
        if (!ok) {
            if (badItem)
                *badItem = item;
            return false;
        }
        if (high < low)
            std::swap(low, high);
        ranges.append({low, high});
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Query texts

QStringList AlbumStageText(const QString& current, const QString& workDir) {
    // Keeps the images of the albums listed with blank Positions; the albums that do list
    // positions add their images in the image-number stage.
    const QString qAlbum = workDir + QAlbumTableName;
    QStringList lines = queryStart();
    add(lines, qAlbum, QStringLiteral("Album ID"), QStringLiteral("Check _AID"));
    add(lines, qAlbum, QStringLiteral("Positions"), QStringLiteral("blank"));
    add(lines, current, QStringLiteral("Album ID"), QStringLiteral("_AID"));
    add(lines, current, QStringLiteral("Picture Number"), QStringLiteral("Check"));
    queryEnd(lines);
    return lines;
}

// Picks from FOTOINFO.DB each image whose album and position match a QPOSITN row; the answer goes
// to ANS2.DB.
QStringList ImageNumberStageText1(const QString& workDir) {
    const QString fotoInfo = aliasTable(FotoInfoTableName);
    const QString qPositn = workDir + QPositnTableName;
    QStringList lines = queryStart();
    add(lines, fotoInfo, QStringLiteral("Album ID"), QStringLiteral("Check _AID"));
    add(lines, fotoInfo, QStringLiteral("Picture Number"), QStringLiteral("Check"));
    add(lines, fotoInfo, QStringLiteral("Position"), QStringLiteral("_Pos"));
    add(lines, qPositn, QStringLiteral("Album ID"), QStringLiteral("_AID"));
    add(lines, qPositn, QStringLiteral("Position"), QStringLiteral("_Pos"));
    queryEnd(lines);
    return lines;
}

// The INSERT prefix adds the rows of ANS2.DB to the current table itself. This is why
// SelectImageNumbers refuses to run while the current table is FOTOINFO.DB.
QStringList ImageNumberStageText2(const QString& current, const QString& workDir) {
    const QString ans2 = workDir + Answer2Name;
    QStringList lines = queryStart();
    add(lines, current, QStringLiteral("Album ID"), QStringLiteral("_AID"),
        QStringLiteral("INSERT"));
    add(lines, current, QStringLiteral("Picture Number"), QStringLiteral("_Pic"));
    add(lines, ans2, QStringLiteral("Album ID"), QStringLiteral("_AID"));
    add(lines, ans2, QStringLiteral("Picture Number"), QStringLiteral("_Pic"));
    queryEnd(lines);
    return lines;
}

namespace {

// A stage that keeps the current table's images whose field matches a value listed in one of
// the criteria tables: the field is joined to the criteria table's column through one example.
QStringList LookupStageText(const QString& current, const QString& source, bool fromImageTable,
                            const QString& field, const QString& example,
                            const QString& criteriaTable, const QString& criteriaExample) {
    // The criteria example joins the image's field to the criteria table's column. "not blank"
    // keeps blank criteria rows from matching, and Run also deletes blank rows before each of
    // these stages.
    QStringList lines = queryStart();
    headerBlocks(lines, current, source, fromImageTable);
    add(lines, source, field, example);
    add(lines, criteriaTable, field, criteriaExample);
    queryEnd(lines);
    return lines;
}

} // namespace

QStringList CategoryStageText(const QString& current, const QString& workDir, bool fromImageTable) {
    return LookupStageText(current, aliasTable(CategoryTableName), fromImageTable,
                           QStringLiteral("Category"), QStringLiteral("_Cat"),
                           workDir + QCategorTableName, QStringLiteral("_Cat, not blank"));
}

QStringList ImageTypeStageText(const QString& current, const QString& workDir,
                               bool fromImageTable) {
    return LookupStageText(current, aliasTable(FotoInfoTableName), fromImageTable,
                           QStringLiteral("Image Type"), QStringLiteral("_Itp"),
                           workDir + QImgTypeTableName, QStringLiteral("_Itp, not blank"));
}

QStringList CopyrightStageText(const QString& current, const QString& workDir,
                               bool fromImageTable) {
    return LookupStageText(current, aliasTable(FotoInfoTableName), fromImageTable,
                           QStringLiteral("Copyright Information"), QStringLiteral("_Cpy"),
                           workDir + QCopyTableName, QStringLiteral("_Cpy"));
}

// conditions receives the number of condition blocks written. With none the query would narrow
// nothing, so the caller skips it. For example, a Date Taken minimum and a caption give a count of
// 2.
QStringList ImageInfoStageText(const QString& current, const QString& workDir, bool fromImageTable,
                               const QVariantMap& criteria, int* conditions) {
    Q_UNUSED(workDir);
    const QString source = aliasTable(FotoInfoTableName);
    QStringList lines = queryStart();
    headerBlocks(lines, current, source, fromImageTable);
    int count = 0;
    auto block = [&](const QString& field, const QString& condition) {
        if (condition.isEmpty())
            return;
        add(lines, source, field, condition);
        ++count;
    };
    auto range = [&](const QString& field) {
        block(field, rangeCondition(criteria.value(field + QStringLiteral(" Min")),
                                    criteria.value(field + QStringLiteral(" Max"))));
    };
    range(QStringLiteral("Date Taken"));
    range(QStringLiteral("Date Entered"));
    const QString caption = criteria.value(CaptionField).toString();
    // The caption is wrapped in .. wildcards, so "boat" matches any caption that contains it.
    if (!caption.trimmed().isEmpty())
        block(QStringLiteral("Caption"), QStringLiteral("..\"") + caption + QStringLiteral("\".."));
    block(QStringLiteral("Image Reference"), flagCondition(criteria.value(ImageReferenceField)));
    for (const char* f : {"Image Width", "Image Height", "Image Bits per pixel", "Image Planes",
                          "Image Colours", "Image Size"})
        range(QString::fromLatin1(f));
    block(QStringLiteral("Copyright Restricted"),
          flagCondition(criteria.value(CopyrightRestrictedField)));
    queryEnd(lines);
    if (conditions)
        *conditions = count;
    return lines;
}

// ---------------------------------------------------------------------------------------------
// The run

void SelectionRun::status(const QString& text, bool letRun) {
    if (ShowStatus)
        ShowStatus(text, letRun);
}

// The case is ignored, so a path that differs from the shared image table only in letter case
// still counts as that table.
bool SelectionRun::IsImageTable(const QString& path) const {
    return qv::win::sameButForCase(path, ProgramDir + FotoInfoTableName);
}

// current becomes ANSWER.DB as soon as the query has run, even when the indexing that follows
// fails and false is returned.
bool SelectionRun::RunStage(const QStringList& text, const QString& failure, QString& current) {
    const QString answer = WorkDir + AnswerName;
    try {
        qv::db::qbe::runQuery(text, answer);
    } catch (const qv::db::DbError&) {
        errorBox(failure);
        return false;
    }
    current = answer;
    return AddPrimaryIndex(current);
}

bool SelectionRun::SelectAlbums(QString& current) {
    return RunStage(AlbumStageText(current, WorkDir), QStringLiteral("Album query failed!"),
                    current);
}

// This check returns false without any message.
bool SelectionRun::SelectImageNumbers(QString& current) {
    // The insertion below must never reach FOTOINFO.DB.
    if (IsImageTable(current))
        return false;
    try {
        // The first query must run before the second, because the second reads the ANS2.DB that
        // the first writes.
        qv::db::qbe::runQuery(ImageNumberStageText1(WorkDir), WorkDir + Answer2Name);
    } catch (const qv::db::DbError&) {
        errorBox(QStringLiteral("Image Number query 1 failed!"));
        return false;
    }
    try {
        qv::db::qbe::runQuery(ImageNumberStageText2(current, WorkDir), WorkDir + AnswerName);
    } catch (const qv::db::DbError&) {
        errorBox(QStringLiteral("Image Number query 2 failed!"));
        return false;
    }
    current = WorkDir + AnswerName;
    return AddPrimaryIndex(current);
}

bool SelectionRun::SelectCategories(QString& current) {
    return RunStage(CategoryStageText(current, WorkDir, IsImageTable(current)),
                    QStringLiteral("Catagory query failed!"), current);
}

bool SelectionRun::SelectImageTypes(QString& current) {
    return RunStage(ImageTypeStageText(current, WorkDir, IsImageTable(current)),
                    QStringLiteral("Image Type query failed!"), current);
}

bool SelectionRun::SelectCopyright(QString& current) {
    return RunStage(CopyrightStageText(current, WorkDir, IsImageTable(current)),
                    QStringLiteral("Copyright Information query failed!"), current);
}

bool SelectionRun::SelectImageInfo(QString& current) {
    // Only the first row of the image-information criteria is read, into a map keyed by field name
    // (for example "Date Taken Min"). An empty criteria table gives an empty map and so no
    // conditions.
    QVariantMap criteria;
    try {
        qv::db::Cursor info(WorkDir + QFotoInfTableName);
        if (!info.isEmpty()) {
            info.first();
            for (int i = 0; i < info.fieldCount(); ++i)
                criteria.insert(info.fieldDef(i).name, info.value(i));
        }
    } catch (const qv::db::DbError&) {
        errorBox(QStringLiteral("Cannot open the Query Image Information."));
        return false;
    }
    int conditions = 0;
    const QStringList text =
        ImageInfoStageText(current, WorkDir, IsImageTable(current), criteria, &conditions);
    // Nothing to ask for: the stage succeeds and the current table stays as it was.
    if (conditions == 0)
        return true;
    return RunStage(text, QStringLiteral("Image Information query failed!"), current);
}

int SelectionRun::HighestPosition(const QString& albumId) const {
    // The range keeps only this album's rows, and the value comes from the last of them in
    // PositionIndex order. An album with no images gives 0, so the caller skips any range that
    // starts above 0.
    qv::db::Cursor images(aliasTable(FotoInfoTableName), QStringLiteral("PositionIndex"));
    images.setRange({albumId}, {albumId});
    if (images.isEmpty())
        return 0;
    images.last();
    return images.value(PositionField).toInt();
}

bool SelectionRun::AddPositionRange(qv::db::Cursor& positions, const QString& albumId, int first,
                                    int last) {
    // The counter is 64-bit so that p <= last still ends when last is the int maximum; an int
    // counter would overflow on ++.
    for (qint64 p = first; p <= last; ++p) {
        const int position = static_cast<int>(p);
        // A position already written is skipped, so overlapping ranges such as "1-5,3-8" write
        // positions 3 to 5 only once.
        if (positions.findKey({albumId, position}))
            continue;
        positions.append();
        positions.setValue(AlbumIdField, albumId);
        positions.setValue(PositionField, position);
        positions.post();
    }
    return true;
}

bool SelectionRun::ExpandPositions() {
    qv::data::Dataset& albums = *QAlbumTable;
    albums.checkBrowseMode();
    if (albums.isEmpty())
        return true;
    QPositnTable->checkBrowseMode();
    // The rows are written through a cursor of their own. The QPOSITN dataset is put into browse
    // mode first and refreshed after the commit, so that it shows them.
    qv::db::Cursor positions(WorkDir + QPositnTableName);
    positions.beginBatch();
    bool ok = true;
    albums.first();
    do {
        const QString text = albums.text(PositionsField).trimmed();
        // continue goes on to albums.next(), so an album with no image numbers is simply passed
        // over.
        if (text.isEmpty())
            continue;
        // This is set even when every range lies beyond the album and adds no row, so Run still
        // runs the image-number stage.
        FImageNumbersGiven = true;
        const QString albumId = albums.text(AlbumIdField);
        QList<PositionRange> ranges;
        QString badItem;
        // With "2-4,x", the range 2 to 4 is written, then 'x' is reported and the loop stops. The
        // batch is still committed and false is returned.
        ok = ParsePositionText(text, ranges, &badItem);
        // A range may reach far beyond the album: no image stands after its highest position,
        // so the positions past it are not written.
        const int highest = HighestPosition(albumId);
        for (const PositionRange& r : ranges) {
            // With a highest position of 10, the range 8-20 writes 8 to 10 and the range 12-15
            // writes nothing.
            if (r.first <= highest)
                AddPositionRange(positions, albumId, r.first, std::min(r.second, highest));
        }
        if (!ok) {
            errorBox(QStringLiteral("'") + badItem +
                     QStringLiteral("' is not a valid image number or range of image numbers."));
            break;
        }
    } while (albums.next());
    positions.commitBatch();
    QPositnTable->refresh();
    return ok;
}

bool SelectionRun::Run() {
    status(QStringLiteral("Preparing for selection..."));
    // Each run starts from the shared tables, and every stage that runs replaces CurrentImageTable
    // with its answer.
    CurrentAlbumTable = ProgramDir + LkAlbumTableName;
    CurrentImageTable = ProgramDir + FotoInfoTableName;
    FImageNumbersGiven = false;
    const QString noImages = QStringLiteral("No images fit the selection criteria.");
    // True, after telling the user, when the stage left no images; a table that cannot be read
    // counts as holding rows.
    auto emptyAfterStage = [&] {
        if (!TableIsEmpty(CurrentImageTable))
            return false;
        qv::ui::showInformation(noImages, true);
        return true;
    };

    try {
        status(QStringLiteral("Albums selected..."));
        // Rows with a blank album ID or name are removed first, so that hasRows sees only real
        // criteria.
        deleteRows(*QAlbumTable, [](qv::data::Dataset& t) {
            return blankField(t, QStringLiteral("Album ID")) ||
                   blankField(t, QStringLiteral("Album"));
        });
        QPositnTable->checkBrowseMode();
        // QPOSITN is emptied on every run, so positions expanded by an earlier run do not carry
        // over.
        qv::db::emptyTable(WorkDir + QPositnTableName);
        QPositnTable->refresh();

        if (hasRows(QAlbumTable)) {
            // The dataset is closed while the program directory's QPOSITN is copied into the work
            // directory, and reopened before positions are written to it.
            QPositnTable->close();
            if (!CopyQueryTable(ProgramDir + QStringLiteral("QPOSITN"),
                                WorkDir + QStringLiteral("QPOSITN"))) {
                errorBox(PositionQueryNotCopiedText());
                if (TemplateCopyFailed)
                    TemplateCopyFailed();
                return false;
            }
            QPositnTable->open();
            if (!ExpandPositions())
                return false;
            status(QStringLiteral("Selecting Albums..."));
            // Here the current table is still FOTOINFO.DB; the stage makes ANSWER.DB current.
            if (!SelectAlbums(CurrentImageTable))
                return false;
        }

        status(QStringLiteral("Image Number Selections..."));
        // Image numbers that lie beyond their album add no row, yet they were asked for: the
        // stage runs and finds nothing for them.
        if (hasRows(QPositnTable) || FImageNumbersGiven) {
            status(QStringLiteral("Selecting Image Numbers..."));
            if (!SelectImageNumbers(CurrentImageTable))
                return false;
            if (TableIsEmpty(CurrentImageTable)) {
                qv::ui::showInformation(QStringLiteral("No images fit the selection."), true);
                return false;
            }
        } else if (hasRows(QAlbumTable) && emptyAfterStage()) {
            return false;
        }

        status(QStringLiteral("Categories selected..."));
        deleteRows(*QCatTable,
                   [](qv::data::Dataset& t) { return blankField(t, QStringLiteral("Category")); });
        if (hasRows(QCatTable)) {
            status(QStringLiteral("Selecting from Categories..."));
            if (!SelectCategories(CurrentImageTable) || emptyAfterStage())
                return false;
        }

        status(QStringLiteral("Image Types selected..."));
        deleteRows(*QImgTypeTable, [](qv::data::Dataset& t) {
            return blankField(t, QStringLiteral("Image Type"));
        });
        if (hasRows(QImgTypeTable)) {
            status(QStringLiteral("Selecting from Image Types..."));
            if (!SelectImageTypes(CurrentImageTable) || emptyAfterStage())
                return false;
        }

        status(QStringLiteral("Image Copyright..."));
        deleteRows(*QCopyTable, [](qv::data::Dataset& t) {
            return blankField(t, QStringLiteral("Copyright Information"));
        });
        QString restricted;
        if (hasRows(QFotoTable)) {
            QFotoTable->first();
            restricted = QFotoTable->text(CopyrightRestrictedField).trimmed();
        }
        if (hasRows(QCopyTable) && qv::win::upperCased(restricted) != QLatin1String("N")) {
            status(QStringLiteral("Selecting from Copyright Specifications..."));
            if (!SelectCopyright(CurrentImageTable) || emptyAfterStage())
                return false;
        }

        status(QStringLiteral("Image Information selections..."));
        // This stage always runs, but it leaves the current table as it is when no
        // image-information field is filled in.
        if (!SelectImageInfo(CurrentImageTable) || emptyAfterStage())
            return false;

        status(QStringLiteral("Images meeting all selection criteria..."));
        // If no stage ran, the current table is still the whole of FOTOINFO.DB, and the user
        // confirms before the long build.
        if (IsImageTable(CurrentImageTable) &&
            qv::ui::ask(QStringLiteral("The specification is equivalent to selecting all Albums "
                                       "and Images.\r\n\r\nIt may take some time to produce the "
                                       "result.\r\n\r\nDo you wish to continue?"),
                        qv::ui::YesNo, true) != qv::ui::MsgResult::Yes)
            return false;

        // The album result reads the image table for its album IDs. On success CurrentAlbumTable
        // becomes QRYALBUM.DB; on failure it is left naming the image table.
        CurrentAlbumTable = CurrentImageTable;
        if (!BuildAlbumResult(CurrentAlbumTable, false, {}, WorkDir))
            return false;
        // The full image records of the surviving images are rebuilt into QRYFOTO.DB, which
        // becomes CurrentImageTable.
        if (!BuildPhotoResult(CurrentImageTable, WorkDir))
            return false;
    } catch (const qv::db::DbError& e) {
        // A criteria table that the store refuses mid-run: its own report, as any unhandled
        // error of the engine.
        errorBox(e.text());
        // Engine errors not caught by a stage, for example from deleting criteria rows or emptying
        // QPOSITN, end the run here with the engine's own text.
        return false;
    }
    status(QStringLiteral("Preparing selection for viewing..."), false);
    return true;
}
