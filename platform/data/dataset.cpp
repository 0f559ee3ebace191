/*
 * Wraps one cursor over one table as a dataset with the states Inactive, Browse, Edit and Insert:
 * opening and closing, navigation, editing and posting, key ranges, filters and calculated fields,
 * plus the text conversions controls use for dates, times, numbers and logicals. Every move and
 * every change of index, range or filter first goes through checkBrowseMode, which posts the
 * pending records of the details and then this one's; a refused post stops the move. The current
 * record's number is cached in number_, with -1 meaning unknown, and is found again by walking a
 * second read cursor that also serves grids through readRows. Controls hear of changes through
 * recordsReset, recordChanged, fieldChanged and stateChanged; while disableControls is in force
 * these are held as pending flags and sent once by the last enableControls. formatNumber renders a
 * number through a picture of place characters.
 */
#include "platform/data/dataset.h"

#include "platform/db/session.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace qv::data {

namespace {

// The error requireOpen throws for any navigation or edit on a closed dataset.
db::DbError notOpen() {
    return db::DbError(db::GeneralError, QStringLiteral("Cannot perform this operation on a "
                                                        "closed dataset"));
}

// The format with every two-digit year written in four digits: a date read from a two-digit
// year is shown back unambiguous.
QString withFourDigitYears(QString format) {
    // The look-arounds match only a pair of y's that no other y touches, so "yyyy" is left as it
    // is while "dd.MM.yy" becomes "dd.MM.yyyy".
    static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
    return format.replace(shortYear, QStringLiteral("yyyy"));
}

// A one- or two-digit year belongs to the hundred years from 1930: 05 is 2005, 30 is 1930.
int windowedYear(const QString& digits) {
    // One digit counts as well: "7" is 2007. Three or more digits are taken as written, so "123"
    // stays the year 123.
    const int year = digits.toInt();
    if (digits.size() > 2)
        return year;
    // The boundary lies between 29 and 30: "29" gives 2029 and "30" gives 1930.
    return year < 30 ? 2000 + year : 1900 + year;
}

// Day, month and year as numbers with any of the usual separators, in the order the short
// date format gives them ("1/2/05" is 2 January in M/d/yy, 1 February in dd.MM.yy); a text
// of two numbers is day and month in the current year.
QDate numericDate(const QString& text, const QString& format) {
    // Two or three groups of one to four digits, separated by slash, dot or dash with optional
    // spaces, and an optional trailing dot as in "1.2.05.". The match is anchored, so any other
    // text falls through to the locale parse.
    static const QRegularExpression numbers(
        QStringLiteral("^(\\d{1,4})\\s*[/.-]\\s*(\\d{1,4})(?:\\s*[/.-]\\s*(\\d{1,4}))?\\.?$"));
    const QRegularExpressionMatch m = numbers.match(text);
    if (!m.hasMatch())
        return {};
    struct Part {
        qsizetype at;
        char what;
    };
    // The position of the first d, M and y in the format sets the order of the groups; a format
    // lacking any of the three falls back to month, day, year. For "dd.MM.yy" the positions 0, 3
    // and 6 give day, month, year.
    Part parts[] = {{format.indexOf(QLatin1Char('d')), 'd'},
                    {format.indexOf(QLatin1Char('M')), 'M'},
                    {format.indexOf(QLatin1Char('y')), 'y'}};
    if (parts[0].at < 0 || parts[1].at < 0 || parts[2].at < 0)
        parts[0] = {1, 'M'}, parts[1] = {2, 'd'}, parts[2] = {3, 'y'};
    std::sort(std::begin(parts), std::end(parts),
              [](const Part& a, const Part& b) { return a.at < b.at; });
    // Without a third group the year keeps its default and its slot is skipped, so the two groups
    // go to the other two parts in the format's order: "3-4" with "yyyy-MM-dd" gives month 3 and
    // day 4.
    const bool withYear = m.hasCaptured(3);
    int day = 0, month = 0, year = QDate::currentDate().year();
    int group = 1;
    for (const Part& part : parts) {
        if (part.what == 'y' && !withYear)
            continue;
        // Tracing "1/2/05" with "M/d/yy": group 1 gives month 1, group 2 gives day 2, group 3
        // gives 2005 through windowedYear.
        const QString digits = m.captured(group++);
        if (part.what == 'd')
            day = digits.toInt();
        else if (part.what == 'M')
            month = digits.toInt();
        else
            year = windowedYear(digits);
    }
    // Numbers that make no date, month 13 for instance, give an invalid QDate, which sends
    // readDate on to the locale's own parse.
    return QDate(year, month, day);
}

} // namespace

// Reads a date typed by the user; an invalid result means the text is no date.
QDate readDate(const QString& text) {
    // An ISO year-first text is taken before the locale is asked, whatever the locale's order, so
    // "2005-1-2" is year, month, day everywhere.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{1,2}-\\d{1,2}$"));
    if (iso.match(text).hasMatch())
        return QDate::fromString(text, QStringLiteral("yyyy-M-d"));
    const QLocale locale;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QDate d = numericDate(text, format);
    if (!d.isValid())
        d = locale.toDate(text, withFourDigitYears(format)); // a format with month names
    return d;
}

QString dateText(const QDate& date) {
    // Shows the date in the short format with four-digit years, which readDate reads back to the
    // same date.
    return QLocale().toString(date, withFourDigitYears(QLocale().dateFormat(QLocale::ShortFormat)));
}

namespace {

// The formats are tried in turn and the first that reads the text wins: the locale's short and
// long forms, then 24-hour and AM/PM forms with and without seconds, and ISO last.
QTime timeFromText(const QString& text) {
    const QLocale locale;
    for (const QString& format :
         {locale.timeFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::LongFormat),
          QStringLiteral("H:mm"), QStringLiteral("H:mm:ss"), QStringLiteral("h:mm AP"),
          QStringLiteral("h:mm:ss AP")}) {
        const QTime t = locale.toTime(text, format);
        if (t.isValid())
            return t;
    }
    return QTime::fromString(text, Qt::ISODate);
}

QDateTime timestampFromText(const QString& text) {
    const QLocale locale;
    const QString format = locale.dateTimeFormat(QLocale::ShortFormat);
    // The locale's short date and time with four-digit years comes first, matching how textOf
    // shows timestamps; ISO is the fallback.
    QDateTime t = locale.toDateTime(text, withFourDigitYears(format));
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    return t;
}

} // namespace

Dataset::Dataset(QObject* parent) : QObject(parent) {}

// Taking itself off the master's list keeps the master's checkBrowseMode from visiting this
// dataset.
Dataset::~Dataset() {
    if (master_)
        master_->details_.removeAll(this);
}

void Dataset::requireOpen() const {
    if (!isOpen())
        throw notOpen();
}

void Dataset::setIndexName(const QString& index) {
    // On a closed dataset the name is only stored; open uses it.
    if (!isOpen()) {
        index_ = index;
        return;
    }
    // A pending record that cannot be posted leaves the index as it was.
    if (!checkBrowseMode())
        return;
    cursor_.setIndex(index);
    index_ = index;
    if (master_) {
        // Clearing hasApplied makes followMaster set the key range again under the new index even
        // when the master's values have not changed.
        link_.hasApplied = false;
        followMaster();
        return;
    }
    // The order has changed, so the current record's number is unknown until recordNumber walks to
    // it.
    number_ = -1;
    recordsMoved();
}

void Dataset::setMasterLink(Dataset* master, const QString& masterFields,
                            const QString& detailFields) {
    // Drops every connection from the old master to this dataset and leaves its detail list, so
    // two masters never drive one detail.
    if (master_) {
        disconnect(master_, nullptr, this, nullptr);
        master_->details_.removeAll(this);
    }
    master_ = master;
    link_ = Link();
    if (!master)
        return;
    master->details_.append(this);
    link_.masterFields = db::IndexDef::splitFields(masterFields);
    // An empty list of detail fields means the detail's link fields have the master's names.
    link_.detailFields =
        detailFields.isEmpty() ? link_.masterFields : db::IndexDef::splitFields(detailFields);
    // Both a move and a reset of the master bring the detail's range along.
    connect(master, &Dataset::recordChanged, this, &Dataset::followMaster);
    connect(master, &Dataset::recordsReset, this, &Dataset::followMaster);
    // A closed detail picks the link up in open.
    if (isOpen())
        followMaster();
}

void Dataset::open() {
    if (isOpen())
        close();
    // The cursor opens on the table's path with the stored index name, in exclusive or shared mode
    // as set beforehand.
    cursor_.open(db::tablePath(database_, table_), index_,
                 exclusive_ ? db::OpenMode::Exclusive : db::OpenMode::Shared);
    // A failing filter or range closes the cursor again before the error goes on, so the dataset
    // stays closed. A detail's range is skipped here because followMaster sets it from the
    // master's values.
    try {
        if (!filter_.isEmpty())
            cursor_.setFilter(filter_);
        if (filtered_)
            cursor_.setFiltered(true);
        if (hasRange_ && !master_)
            cursor_.setRange(rangeLow_, rangeHigh_);
    } catch (...) {
        cursor_.close();
        throw;
    }
    if (master_) {
        // The detail's records are a key range: its index must lead with the link fields.
        const QStringList leading = cursor_.indexFields().mid(0, link_.detailFields.size());
        if (leading != link_.detailFields) {
            cursor_.close();
            throw db::DbError(db::IndexNotFound, QStringLiteral("No index of ") + table_ +
                                                     QStringLiteral(" begins with ") +
                                                     link_.detailFields.join(';'));
        }
    }
    // The state becomes Browse before followMaster runs, and the number comes from whatever record
    // the range leaves current.
    modified_ = false;
    link_.hasApplied = false;
    state_ = State::Browse;
    if (master_)
        followMaster();
    number_ = cursor_.hasRecord() ? 0 : -1;
    resetReader();
    emit stateChanged(state_);
    // Controls get stateChanged, then a reset and a record change for the freshly opened records.
    recordsMoved();
}

void Dataset::close() {
    if (!isOpen())
        return;
    // Closing resets the cached numbers and the reader and ends any Edit or Insert by moving
    // straight to Inactive; no post is attempted.
    cursor_.close();
    resetReader();
    modified_ = false;
    number_ = -1;
    insertAt_ = -1;
    state_ = State::Inactive;
    emit stateChanged(state_);
    recordsMoved();
}

void Dataset::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    // While controls are disabled the state change is kept as a pending reset; enableControls then
    // sends stateChanged with recordsReset and recordChanged.
    if (disabled_ > 0)
        pendingReset_ = true;
    else
        emit stateChanged(state);
}

// --- fields ----------------------------------------------------------------------------------

QStringList Dataset::fieldNames() const {
    // Table fields come first in the definition's order, then calculated ones; a closed dataset
    // lists only its calculated fields.
    QStringList names;
    if (isOpen())
        for (const db::FieldDef& f : cursor_.definition().fields)
            names << f.name;
    for (const Calculated& c : calculated_)
        names << c.name;
    return names;
}

bool Dataset::hasField(const QString& field) const {
    return fieldNames().contains(field);
}

// Null when closed or, as used by textOf and valueFromText, when the field is not known.
const db::FieldDef* Dataset::fieldDef(const QString& field) const {
    if (!isOpen())
        return nullptr;
    return cursor_.definition().field(field);
}

void Dataset::addCalculatedField(const QString& name, const QStringList& dependsOn,
                                 Calculation calculation) {
    // Names are not checked for duplicates; the lookups below take the first calculated field of a
    // name.
    calculated_.append({name, dependsOn, std::move(calculation)});
}

bool Dataset::isCalculated(const QString& field) const {
    return std::any_of(calculated_.begin(), calculated_.end(),
                       [&](const Calculated& c) { return c.name == field; });
}

QStringList Dataset::calculationInputs(const QString& field) const {
    for (const Calculated& c : calculated_)
        if (c.name == field)
            return c.inputs;
    return {};
}

QVariant Dataset::calculate(const QString& field, const RecordView& record) const {
    for (const Calculated& c : calculated_)
        if (c.name == field)
            return c.calculation(record);
    return {};
}

QVariant Dataset::value(const QString& field) const {
    // A calculated field is computed from this dataset as the record view, even when the dataset
    // is closed.
    if (isCalculated(field))
        return calculate(field, *this);
    if (!isOpen())
        return {};
    if (state_ == State::Browse && !cursor_.hasRecord()) {
        cursor_.fieldDef(field); // an unknown field is an error even on an empty dataset
        // A known field on an empty browsed dataset reads as an invalid QVariant, the null value.
        return {};
    }
    return cursor_.value(field);
}

// Turns a stored value into editable text; an invalid value gives empty text.
QString Dataset::textOf(const QString& field, const QVariant& v) const {
    if (!v.isValid())
        return {};
    const db::FieldDef* def = fieldDef(field);
    // An unknown field, or any field of a closed dataset, is treated as text.
    const db::FieldType type = def ? def->type : db::FieldType::Alpha;
    switch (type) {
    case db::FieldType::Logical:
        // These words are the only ones valueFromText reads back for a logical field.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case db::FieldType::Date:
        return dateText(v.toDate());
    case db::FieldType::Time:
        return QLocale().toString(v.toTime(), QLocale::ShortFormat);
    case db::FieldType::Timestamp:
        return QLocale().toString(
            v.toDateTime(), withFourDigitYears(QLocale().dateTimeFormat(QLocale::ShortFormat)));
    case db::FieldType::Number:
    case db::FieldType::Money:
        // Up to 15 significant digits without grouping: 1234567 gives "1234567" and 0.1 gives
        // "0.1", which valueFromText reads back.
        return QString::number(v.toDouble(), 'g', 15);
    case db::FieldType::Graphic:
        return QStringLiteral("(GRAPHIC)");
    case db::FieldType::Binary:
        return QStringLiteral("(BLOB)");
    default:
        return v.toString();
    }
}

QString Dataset::displayTextOf(const QString& field, const QVariant& v) const {
    // A display hook wins over a display picture, and a picture wins over the plain text; a
    // picture on a null value gives empty text.
    if (auto hook = displayHooks_.value(field))
        return hook(v);
    const QString format = formats_.value(field);
    if (!format.isEmpty())
        return v.isValid() ? formatNumber(v.toDouble(), format) : QString();
    return textOf(field, v);
}

QVariant Dataset::valueFromText(const QString& field, const QString& text, bool* ok) const {
    bool good = true;
    QVariant result;
    const db::FieldDef* def = fieldDef(field);
    // Text of a text field is blank only when empty, so spaces typed there are stored; any other
    // field type counts whitespace alone as blank.
    const bool textual =
        !def || def->type == db::FieldType::Alpha || def->type == db::FieldType::Memo;
    const bool blank = textual ? text.isEmpty() : text.trimmed().isEmpty();
    // Blank text yields an invalid QVariant with ok set true, so clearing a control stores a null.
    if (!blank && def) {
        switch (def->type) {
        case db::FieldType::Date: {
            const QDate d = readDate(text.trimmed());
            good = d.isValid();
            if (good)
                result = d;
            break;
        }
        case db::FieldType::Time: {
            const QTime t = timeFromText(text.trimmed());
            good = t.isValid();
            if (good)
                result = t;
            break;
        }
        case db::FieldType::Timestamp: {
            const QDateTime t = timestampFromText(text.trimmed());
            good = t.isValid();
            if (good)
                result = t;
            break;
        }
        case db::FieldType::Long:
        case db::FieldType::Short: {
            // Commas are dropped before the integer parse, so "1,234" is 1234; "12.5" fails and ok
            // becomes false.
            const int n = QString(text).remove(QLatin1Char(',')).trimmed().toInt(&good);
            if (good)
                result = n;
            break;
        }
        case db::FieldType::Number:
        case db::FieldType::Money: {
            const double n = QString(text).remove(QLatin1Char(',')).trimmed().toDouble(&good);
            // A parse that gives infinity or NaN, such as "inf", is refused as well.
            good = good && std::isfinite(n);
            if (good)
                result = n;
            break;
        }
        case db::FieldType::Logical: {
            // Only the words true and false in any case are accepted, the words textOf writes.
            const QString t = text.trimmed().toLower();
            good = t == QLatin1String("true") || t == QLatin1String("false");
            if (good)
                result = t == QLatin1String("true");
            break;
        }
        default:
            // Text, memo and the remaining types take the text unchanged; on an unknown field the
            // same happens in the else branch.
            result = text;
        }
    } else if (!blank) {
        result = text;
    }
    // On failure the result stays invalid and ok is false, which controls turn into an error box.
    if (ok)
        *ok = good;
    return result;
}

bool Dataset::setValue(const QString& field, const QVariant& value) {
    requireOpen();
    // Changing a field needs Edit or Insert; controls reach that through beginUserEdit first.
    if (state_ != State::Edit && state_ != State::Insert)
        throw db::DbError(db::NotEditing,
                          QStringLiteral("Dataset not in edit or insert mode: ") + table_);
    // A refusal leaves the cursor, modified_ and the controls untouched and returns false;
    // FieldLink::store then shows the field again.
    if (auto validator = validators_.value(field); validator && !validator(value))
        return false;
    cursor_.setValue(field, value);
    // modified_ is what makes post write rather than just cancel.
    modified_ = true;
    emitFieldChanged(field);
    return true;
}

void Dataset::setValidator(const QString& field, Validator validator) {
    validators_.insert(field, std::move(validator));
}

void Dataset::setDisplayText(const QString& field, DisplayText hook) {
    displayHooks_.insert(field, std::move(hook));
}

void Dataset::setDisplayFormat(const QString& field, const QString& format) {
    formats_.insert(field, format);
}

// --- navigation ------------------------------------------------------------------------------

void Dataset::afterMove(qint64 number) {
    // A number of -1 marks the position as unknown; recordNumber finds it later by walking the
    // reader.
    number_ = number;
    emitRecordChanged();
}

void Dataset::first() {
    requireOpen();
    if (!checkBrowseMode())
        return;
    cursor_.first();
    afterMove(cursor_.hasRecord() ? 0 : -1);
}

void Dataset::last() {
    requireOpen();
    if (!checkBrowseMode())
        return;
    cursor_.last();
    // The last record's number is one less than the stored count.
    afterMove(cursor_.hasRecord() ? storedCount() - 1 : -1);
}

bool Dataset::next() {
    requireOpen();
    if (!checkBrowseMode())
        return false;
    if (!cursor_.next())
        return false;
    // A failed step emits nothing; a known number moves by one and an unknown one stays unknown.
    afterMove(number_ >= 0 ? number_ + 1 : -1);
    return true;
}

bool Dataset::prior() {
    requireOpen();
    if (!checkBrowseMode())
        return false;
    if (!cursor_.prior())
        return false;
    afterMove(number_ >= 0 ? number_ - 1 : -1);
    return true;
}

bool Dataset::moveBy(int distance) {
    requireOpen();
    if (!checkBrowseMode())
        return false;
    const bool whole = cursor_.moveBy(distance);
    // A move that stops short leaves the number unknown because the distance covered is not
    // returned; from record 3 a whole move of 5 gives 8.
    afterMove(whole && number_ >= 0 ? number_ + distance : -1);
    return whole;
}

bool Dataset::findKey(const QVariantList& key) {
    requireOpen();
    if (!checkBrowseMode())
        return false;
    if (!cursor_.findKey(key))
        return false;
    // Where a search lands in the order is not known without a walk, so the number becomes
    // unknown.
    afterMove(-1);
    return true;
}

void Dataset::findNearest(const QVariantList& key) {
    requireOpen();
    if (!checkBrowseMode())
        return;
    cursor_.findNearest(key);
    afterMove(-1);
}

// A closed dataset counts as at both ends and empty. A pending insert makes the dataset non-empty
// and gives it a record even when the table has none.
bool Dataset::eof() const {
    return !isOpen() || cursor_.eof();
}
bool Dataset::bof() const {
    return !isOpen() || cursor_.bof();
}
bool Dataset::isEmpty() const {
    return !isOpen() || (state_ != State::Insert && cursor_.isEmpty());
}
bool Dataset::hasRecord() const {
    return isOpen() && (state_ == State::Insert || cursor_.hasRecord());
}

qint64 Dataset::storedCount() const {
    return isOpen() ? cursor_.recordCount() : 0;
}

qint64 Dataset::recordCount() const {
    // A pending insert is not counted.
    return storedCount();
}

qint64 Dataset::recordNumber() const {
    if (!isOpen())
        return -1;
    // A pending record reports the place it was inserted at.
    if (state_ == State::Insert)
        return insertAt_;
    if (number_ >= 0)
        return number_;
    if (!cursor_.hasRecord())
        return -1;
    // Not known since a search or a post: walk the records in order to the current one.
    const db::Bookmark mark = cursor_.bookmark();
    db::Cursor* r = reader();
    // With no separate reader, as on an exclusive table, walking would move the current record
    // itself, so the number stays unknown.
    if (!r || r == &cursor_)
        return -1;
    // The walk compares bookmarks from the first record on and takes time in proportion to the
    // position; the result is cached in number_ and readerNumber_ so later calls and
    // positionReader start from it.
    r->first();
    for (qint64 n = 0; r->hasRecord(); ++n) {
        if (r->bookmark() == mark) {
            readerNumber_ = n;
            number_ = n;
            return n;
        }
        if (!r->next())
            break;
    }
    readerNumber_ = -1;
    return -1;
}

bool Dataset::moveToRecord(qint64 number) {
    requireOpen();
    if (!checkBrowseMode())
        return false;
    if (number < 0 || number >= storedCount())
        return false;
    // From a known number the cursor moves by the difference: from record 10 to record 4 is a move
    // of -6.
    if (number_ >= 0) {
        if (number == number_)
            return true;
        const bool whole = cursor_.moveBy(int(number - number_));
        afterMove(whole ? number : -1);
        return whole;
    }
    // From an unknown number the reader is placed first and the dataset's cursor jumps to its
    // bookmark; when the reader is the dataset's own cursor it has already moved.
    if (!positionReader(number))
        return false;
    db::Cursor* r = reader();
    if (r != &cursor_)
        cursor_.gotoBookmark(r->bookmark());
    afterMove(number);
    return true;
}

db::Bookmark Dataset::bookmark() const {
    return isOpen() && cursor_.hasRecord() ? cursor_.bookmark() : db::Bookmark();
}

void Dataset::gotoBookmark(const db::Bookmark& mark) {
    requireOpen();
    if (!checkBrowseMode())
        return;
    cursor_.gotoBookmark(mark);
    afterMove(-1);
}

void Dataset::setRange(const QVariantList& low, const QVariantList& high) {
    // The range is stored even on a closed dataset so open can apply it.
    rangeLow_ = low;
    rangeHigh_ = high;
    hasRange_ = true;
    if (!isOpen())
        return;
    if (!checkBrowseMode())
        return;
    cursor_.setRange(low, high);
    // A range starts at its first record, so the number is 0 when any record lies within it.
    number_ = cursor_.hasRecord() ? 0 : -1;
    recordsMoved();
}

void Dataset::cancelRange() {
    hasRange_ = false;
    rangeLow_.clear();
    rangeHigh_.clear();
    if (!isOpen() || !checkBrowseMode())
        return;
    cursor_.cancelRange();
    // Without the range the old first record is no longer first, so the number is unknown.
    number_ = -1;
    recordsMoved();
}

void Dataset::setFilter(const QString& filter) {
    if (isOpen()) {
        if (!checkBrowseMode())
            return;
        cursor_.setFilter(filter);
    }
    // The filter is kept only after an open cursor has accepted it. Records change only while
    // filtering is on, so only then are the controls reset.
    filter_ = filter;
    if (isOpen() && filtered_) {
        number_ = cursor_.hasRecord() ? 0 : -1;
        recordsMoved();
    }
}

void Dataset::setFiltered(bool on) {
    if (isOpen()) {
        if (!checkBrowseMode())
            return;
        cursor_.setFiltered(on);
    }
    filtered_ = on;
    if (isOpen()) {
        number_ = cursor_.hasRecord() ? 0 : -1;
        recordsMoved();
    }
}

// --- master and detail -----------------------------------------------------------------------

void Dataset::followMaster() {
    if (!isOpen() || !master_)
        return;
    QVariantList values;
    // A closed master gives null values, so the detail's range holds only records with null link
    // fields.
    for (const QString& f : link_.masterFields)
        values << (master_->isOpen() ? master_->value(f) : QVariant());
    // Unchanged key values skip the work, so a master moving between records with the same key
    // keeps the detail where it is.
    if (link_.hasApplied && values == link_.applied)
        return;
    // A pending change of the detail belongs to the master's old record.
    if (!checkBrowseMode())
        cancel();
    link_.applied = values;
    link_.hasApplied = true;
    // A range from a key to the same key holds exactly the records whose leading index fields
    // equal the master's values; from key 7 to key 9 the detail's records are the 9 ones.
    cursor_.setRange(values, values);
    number_ = cursor_.hasRecord() ? 0 : -1;
    recordsMoved();
}

void Dataset::fillLinkFields() {
    if (!master_ || !link_.hasApplied)
        return;
    // Fields are paired by position; any fields beyond the shorter list are left alone.
    for (int i = 0; i < link_.detailFields.size() && i < link_.applied.size(); ++i)
        cursor_.setValue(link_.detailFields[i], link_.applied[i]);
}

// --- editing ---------------------------------------------------------------------------------

bool Dataset::beginUserEdit() {
    // The entry point for controls starting an edit: true only when the dataset is in Edit or
    // Insert afterwards.
    if (!isOpen())
        return false;
    if (state_ == State::Edit || state_ == State::Insert)
        return true;
    // On an empty dataset edit turns into an append, so there it also needs permission to insert.
    if (!autoEdit_ || (cursor_.isEmpty() && !userMayInsert()))
        return false;
    edit();
    return state_ == State::Edit || state_ == State::Insert;
}

bool Dataset::userMayInsert() const {
    // A detail needs a master record, otherwise its link fields would have no key to copy.
    return userInserts_ && (!master_ || master_->hasRecord());
}

void Dataset::edit() {
    requireOpen();
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    // With no record to edit the edit becomes an append.
    if (cursor_.isEmpty()) {
        append();
        return;
    }
    cursor_.edit();
    modified_ = false;
    setState(State::Edit);
}

void Dataset::insert() {
    requireOpen();
    if (!checkBrowseMode())
        return;
    // An unknown current number puts the insert at 0; insertAt_ only serves recordNumber while
    // inserting.
    const qint64 at = cursor_.hasRecord() ? recordNumber() : 0;
    cursor_.insert();
    insertAt_ = at < 0 ? 0 : at;
    fillLinkFields();
    modified_ = false;
    setState(State::Insert);
    emitRecordChanged();
}

void Dataset::append() {
    requireOpen();
    if (!checkBrowseMode())
        return;
    // Appending puts the new record at the stored count, one past the last.
    const qint64 at = storedCount();
    cursor_.append();
    insertAt_ = at;
    fillLinkFields();
    modified_ = false;
    setState(State::Insert);
    emitRecordChanged();
}

bool Dataset::post() {
    if (state_ != State::Edit && state_ != State::Insert)
        return true;
    postRefused_ = false;
    // Handlers of updatingRecord hand over what controls still hold; setting postRefused_ during
    // the signal stops the post and keeps the record in editing.
    emit updatingRecord();
    if (postRefused_)
        return false;
    // A handler may already have posted or cancelled, so the state is checked again.
    if (state_ != State::Edit && state_ != State::Insert)
        return true;
    if (!modified_) {
        // Nothing typed: an insert is dropped, an edit ends without a write.
        cancel();
        return true;
    }
    if (beforePost_) {
        // Abort keeps the record in editing. Discard cancels an insert, while for an edit it calls
        // deleteRecord.
        switch (beforePost_()) {
        case BeforePostAction::Post:
            break;
        case BeforePostAction::Abort:
            return false;
        case BeforePostAction::Discard:
            if (state_ == State::Insert)
                cancel();
            else
                deleteRecord();
            return true;
        }
    }
    try {
        cursor_.post();
    } catch (const db::DbError& e) {
        // A post error handler that answers Abort keeps the record in editing; any other answer,
        // or no handler, passes the error on.
        if (postError_ && postError_(e) == PostErrorAction::Abort)
            return false;
        throw;
    }
    modified_ = false;
    insertAt_ = -1;
    // The posted record may now stand elsewhere in the index order, so its number is unknown.
    number_ = -1;
    setState(State::Browse);
    recordsMoved();
    return true;
}

void Dataset::cancel() {
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    const bool inserting = state_ == State::Insert;
    cursor_.cancel();
    modified_ = false;
    insertAt_ = -1;
    setState(State::Browse);
    // After a cancelled insert the cursor's place in the records is unknown, so the controls are
    // reset. A cancelled edit keeps the record, and recordChanged makes controls show its stored
    // values again.
    if (inserting) {
        number_ = -1;
        recordsMoved();
    } else {
        emitRecordChanged();
    }
}

void Dataset::deleteRecord() {
    requireOpen();
    // A pending insert is dropped, not deleted.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (state_ == State::Edit)
        cancel();
    if (!cursor_.hasRecord())
        throw db::DbError(db::NoCurrentRecord, QStringLiteral("No current record: ") + table_);
    const qint64 was = number_;
    cursor_.deleteRecord();
    const qint64 left = storedCount();
    // The deleted record's number passes to the record after it, clamped to the last one: number 5
    // with 3 left gives 2, and nothing left gives -1.
    number_ = (was < 0 || left == 0) ? -1 : std::min(was, left - 1);
    recordsMoved();
}

bool Dataset::checkBrowseMode() {
    // A detail's pending record belongs to this record: it is stored before this one moves,
    // and one that cannot be stored keeps this dataset where it is, the detail still editing
    // what the user typed.
    for (const QPointer<Dataset>& detail : std::as_const(details_))
        if (detail && detail->isOpen() && !detail->checkBrowseMode())
            return false;
    // Details are settled first, and only then is this dataset's own pending record posted.
    return postPending();
}

// true when nothing is pending or the pending record was posted.
bool Dataset::postPending() {
    if (state_ == State::Edit || state_ == State::Insert)
        return post();
    return true;
}

void Dataset::refresh() {
    requireOpen();
    // The current record stays (when it is still there), and with it the details' pending
    // records.
    if (!postPending())
        return;
    cursor_.refresh();
    // The refreshed records may have shifted, so the number is unknown.
    number_ = -1;
    recordsMoved();
}

// --- controls --------------------------------------------------------------------------------

void Dataset::recordsMoved() {
    // The reader's position and range no longer match the records, so it is dropped; while
    // controls are disabled both signals are kept as pending.
    resetReader();
    if (disabled_ > 0) {
        pendingReset_ = true;
        pendingChange_ = true;
        return;
    }
    emit recordsReset();
    emit recordChanged();
}

void Dataset::emitRecordChanged() {
    if (disabled_ > 0)
        pendingChange_ = true;
    else
        emit recordChanged();
}

void Dataset::emitFieldChanged(const QString& field) {
    if (disabled_ > 0)
        pendingChange_ = true;
    else
        emit fieldChanged(field);
}

void Dataset::disableControls() {
    // Calls nest: each disableControls needs its own enableControls.
    ++disabled_;
}

void Dataset::enableControls() {
    // An extra enableControls at zero does nothing, and only the call that brings the count to
    // zero sends anything.
    if (disabled_ == 0 || --disabled_ > 0)
        return;
    const bool reset = pendingReset_;
    const bool change = pendingChange_;
    pendingReset_ = pendingChange_ = false;
    if (reset) {
        // A pending reset also stands for a held state change, so stateChanged goes out before
        // recordsReset.
        emit stateChanged(state_);
        emit recordsReset();
    }
    if (reset || change)
        emit recordChanged();
}

// --- reading rows for grids ------------------------------------------------------------------

void Dataset::resetReader() const {
    reader_.reset();
    readerNumber_ = -1;
}

db::Cursor* Dataset::reader() const {
    // Gives the cursor that walks records without moving the current one, or null when none can be
    // had.
    if (!isOpen())
        return nullptr;
    // An exclusive table admits no second cursor; the dataset's own serves while browsing.
    if (exclusive_)
        return state_ == State::Browse ? const_cast<db::Cursor*>(&cursor_) : nullptr;
    if (!reader_) {
        // The reader is built on first use over the same table and index, with the same filter and
        // range. For a detail that range is the master's applied key, not any range set by
        // setRange.
        auto r = std::make_unique<db::Cursor>(cursor_.table(), cursor_.indexName());
        if (!filter_.isEmpty())
            r->setFilter(filter_);
        if (filtered_)
            r->setFiltered(true);
        if (master_ && link_.hasApplied)
            r->setRange(link_.applied, link_.applied);
        else if (hasRange_)
            r->setRange(rangeLow_, rangeHigh_);
        reader_ = std::move(r);
        readerNumber_ = -1;
    }
    return reader_.get();
}

bool Dataset::positionReader(qint64 number) const {
    db::Cursor* r = reader();
    if (!r)
        return false;
    // When the dataset's own cursor serves, its position is the dataset's number.
    if (r == &cursor_)
        readerNumber_ = number_;
    const qint64 total = storedCount();
    if (number < 0 || number >= total)
        return false;
    // Start from whichever known place is nearest: the first, the last or where it stands.
    qint64 from = readerNumber_;
    // Three starts are compared: the first record, the last, and where the reader stands. With 100
    // records and the reader at 40, number 95 starts from the last and moves -4, while number 3
    // starts from the first and moves 3.
    if (from < 0 || number < std::llabs(number - from)) {
        r->first();
        from = 0;
    }
    if (total - 1 - number < std::llabs(number - from)) {
        r->last();
        from = total - 1;
    }
    if (number != from && !r->moveBy(int(number - from))) {
        // A short move leaves the reader's position unknown.
        readerNumber_ = -1;
        return false;
    }
    readerNumber_ = number;
    return r->hasRecord();
}

// Reads up to count rows from record start; each row holds the record's bookmark and the values of
// the given fields in their order.
QList<Dataset::Row> Dataset::readRows(qint64 start, int count, const QStringList& fields) const {
    QList<Row> rows;
    db::Cursor* r = reader();
    if (!r || count <= 0)
        return rows;
    const bool own = r == &cursor_;
    const db::Bookmark home = own ? cursor_.bookmark() : db::Bookmark();
    if (positionReader(start)) {
        QList<int> columns;
        // Columns are looked up once; a negative index gives a null value in every row.
        for (const QString& f : fields)
            columns << r->fieldIndex(f);
        for (int i = 0; i < count; ++i) {
            Row row;
            row.mark = r->bookmark();
            for (int c : columns)
                row.values << (c >= 0 ? r->value(c) : QVariant());
            rows << row;
            // Rows stop at count or at the end of the records, so fewer may come back;
            // readerNumber_ follows the reader along.
            if (i + 1 == count || !r->next())
                break;
            ++readerNumber_;
        }
    }
    // Reading through the dataset's own cursor moved its current record, so it goes back to where
    // it was and the reader's position is marked unknown.
    if (own) {
        if (home.isValid())
            r->gotoBookmark(home);
        readerNumber_ = -1;
    }
    return rows;
}

// --- number pictures -------------------------------------------------------------------------

QString formatNumber(double value, const QString& picture) {
    // A picture uses '#' for an optional digit, '0' for a required one, ',' for grouping and '.'
    // for the decimal point; characters before the first place form a prefix, and characters after
    // the places form a suffix.
    const qsizetype point = picture.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? picture : picture.left(point);
    const QString fracPart = point < 0 ? QString() : picture.mid(point + 1);
    auto isPlace = [](QChar c) { return c == QLatin1Char('#') || c == QLatin1Char('0'); };
    QString prefix, suffix;
    bool seenPlace = false;
    // Characters between places of the integer part are dropped; only those before the first place
    // become the prefix.
    for (QChar c : intPart) {
        if (isPlace(c))
            seenPlace = true;
        else if (!seenPlace && c != QLatin1Char(','))
            prefix += c;
    }
    int decimals = 0, minDecimals = 0;
    for (QChar c : fracPart) {
        // minDecimals is the position of the last '0' after the point, so "0.0#" keeps at least
        // one decimal and at most two.
        if (isPlace(c)) {
            ++decimals;
            if (c == QLatin1Char('0'))
                minDecimals = decimals;
        } else {
            suffix += c;
        }
    }
    if (point < 0) {
        // Literal characters after the last place of a picture without decimals.
        const qsizetype lastPlace =
            std::max(intPart.lastIndexOf(QLatin1Char('#')), intPart.lastIndexOf(QLatin1Char('0')));
        for (qsizetype i = lastPlace + 1; i < intPart.size(); ++i)
            if (intPart[i] != QLatin1Char(','))
                suffix += intPart[i];
    }
    // Each '0' of the integer part counts, even after a '#': "#,##0" keeps at least one integer
    // digit.
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const bool grouped = intPart.contains(QLatin1Char(','));

    const double scale = std::pow(10.0, decimals);
    // Rounding works on the magnitude; the sign is added back at the end.
    const double rounded = std::round(std::fabs(value) * scale) / scale;
    QString digits = QString::number(rounded, 'f', decimals);
    QString whole = digits.section(QLatin1Char('.'), 0, 0);
    QString frac = decimals > 0 ? digits.section(QLatin1Char('.'), 1, 1) : QString();
    // Trailing zeros go down to minDecimals: 0.5 with "#.##" gives "50", cut to "5".
    while (frac.size() > minDecimals && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    // A zero integer part with no required digits vanishes, so 0.5 with "#.##" shows ".5".
    if (whole == QLatin1String("0") && minInt == 0)
        whole.clear();
    while (whole.size() < minInt)
        whole.prepend(QLatin1Char('0'));
    if (grouped)
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    QString number = whole;
    if (!frac.isEmpty())
        number += QLatin1Char('.') + frac;
    // A value with no digits to show, such as 0 with "#.##", gives only the prefix and suffix.
    if (number.isEmpty())
        return prefix + suffix;
    // A value that rounds to zero shows no minus sign: -0.004 with "0.00" gives "0.00". The sign
    // comes after the prefix, so -1234.5 with "$#,##0.00" gives "$-1,234.50".
    const bool negative = value < 0 && rounded != 0.0;
    return prefix + (negative ? QStringLiteral("-") : QString()) + number + suffix;
}

} // namespace qv::data
