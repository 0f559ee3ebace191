/*
 * Runs a query-by-example: parsed rows that each name a table, set conditions on its fields, tie
 * fields together through shared example elements and check the fields to show. Compiler attaches
 * each distinct table file once to one Connection, resolves every row's fields, and on its first
 * fromWhere call compiles the read rows into FROM and WHERE text while it collects the bound
 * parameters and the element uses. The order matters: attachTables first, then fromWhere, directly
 * or through answerSelect, before element or the heavy-field plan is used. writeAnswer then fills
 * an answer table with the distinct checked combinations, while insertRows copies joined values
 * into the insert row's table.
 */
#include "platform/db/qbe/qbequery.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QTime>

#include <sqlite3.h>

#include <algorithm>

namespace qv::db::qbe {

namespace {

// Kinds of value that compare with one another.
enum class Family { Text, Memo, Number, Date, Time, Stamp, Logical, Blob };

Family familyOf(FieldType type) {
    switch (type) {
    case FieldType::Alpha:
        return Family::Text;
    case FieldType::Memo:
        return Family::Memo;
    case FieldType::Long:
    case FieldType::Short:
    case FieldType::Number:
    case FieldType::Money:
        return Family::Number;
    case FieldType::Date:
        return Family::Date;
    case FieldType::Time:
        return Family::Time;
    case FieldType::Timestamp:
        return Family::Stamp;
    case FieldType::Logical:
        return Family::Logical;
    case FieldType::Graphic:
    case FieldType::Binary:
        return Family::Blob;
    }
    // Reached only for a value outside the enum, which is then treated as a blob.
    return Family::Blob;
}

bool isIntegral(FieldType type) {
    return type == FieldType::Long || type == FieldType::Short;
}

[[noreturn]] void refuse(const QString& message) {
    throw QueryTextError(message);
}

// A date as the user may write a bound: ISO first, then the locale's short form (with a
// four-digit year, then as the locale writes it, two-digit years taken within the 100 years
// that end 20 years from now).
QDate parseDate(const QString& text) {
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid())
        return date;
    const QLocale locale;
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    QString longYear = shortFormat;
    // Only when the short form lacks a four-digit year is "yy" widened, so a format like M/d/yy is
    // first tried as M/d/yyyy and a full year written by the user parses as written.
    if (!longYear.contains(QLatin1String("yyyy")))
        longYear.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    date = locale.toDate(text, longYear);
    if (date.isValid())
        return date;
    date = locale.toDate(text, shortFormat);
    // The two-digit year is moved into the century that holds latest and drops back 100 years when
    // it would pass latest; with latest at 45 in its century, 30 stays in that century and 50
    // moves to the one before.
    if (date.isValid() && !shortFormat.contains(QLatin1String("yyyy"))) {
        const int latest = QDate::currentDate().year() + 20;
        const int century = (latest / 100) * 100;
        int year = century + date.year() % 100;
        if (year > latest)
            year -= 100;
        date = QDate(year, date.month(), date.day());
    }
    return date;
}

[[noreturn]] void badValue(const FieldDef& field, const QString& text) {
    throw DbError(
        InvalidValue,
        QStringLiteral("The value %1 does not suit the field \"%2\".").arg(text, field.name));
}

// The bound form of a comparison value for a field: the store's stored form of that type.
QVariant comparisonValue(const FieldDef& field, const QString& text) {
    bool ok = false;
    switch (field.type) {
    case FieldType::Alpha:
        return text;
    case FieldType::Long:
    case FieldType::Short: {
        const qlonglong v = text.toLongLong(&ok);
        if (!ok)
            badValue(field, text);
        return v;
    }
    case FieldType::Number:
    case FieldType::Money: {
        // The C form is tried before the locale's, so "1.5" is read the same whatever the locale.
        double v = text.toDouble(&ok);
        if (!ok)
            v = QLocale().toDouble(text, &ok);
        if (!ok)
            badValue(field, text);
        return v;
    }
    case FieldType::Date: {
        const QDate date = parseDate(text);
        if (!date.isValid())
            badValue(field, text);
        // Dates, times and stamps are bound as text in the same forms the store keeps, whose
        // zero-padded parts make text order follow time order.
        return date.toString(Qt::ISODate);
    }
    case FieldType::Time: {
        const QTime time = QTime::fromString(text, Qt::ISODateWithMs);
        if (!time.isValid())
            badValue(field, text);
        return time.toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    case FieldType::Timestamp: {
        const QDateTime stamp = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!stamp.isValid())
            badValue(field, text);
        return stamp.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    // Logical, memo and the blob types take no range bound; a memo can still be searched with
    // Contains or tested for blank.
    default:
        refuse(QStringLiteral("The field \"%1\" cannot be compared with a value.").arg(field.name));
    }
}

// contains(haystack, needle): the text holds the needle, letter case ignored.
void containsFunction(sqlite3_context* context, int, sqlite3_value** args) {
    // A blank argument gives NULL, so the generated "= 1" test is not true and the row is left
    // out.
    if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto text = [](sqlite3_value* v) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    };
    // The match ignores letter case by Qt's rules, which reach beyond ASCII letters.
    sqlite3_result_int(context, text(args[0]).contains(text(args[1]), Qt::CaseInsensitive));
}

const char* const kContains = "qv_qbe_contains";

// Registered on each new connection, since the SQL of a compiled query calls the function by this
// name.
void registerFunctions(Connection& connection) {
    const int rc = sqlite3_create_function_v2(connection.handle(), kContains, 2,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                              containsFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError(EngineError, QStringLiteral("The query functions cannot be registered."));
}

struct AttachedTable {
    QString schema;
    TableDef definition;
};

// One plan per query row, in the query's order; row points into the ParsedQuery, while table and
// fields point into the Compiler's tables_, so both must outlive the plan.
struct RowPlan {
    const QueryRow* row = nullptr;
    const AttachedTable* table = nullptr;
    QString alias;                 // r0, r1, ...
    QList<const FieldDef*> fields; // one per FieldExample of the row
};

// One use of an example element: the aliased column, its field and whether that use is checked.
struct Occurrence {
    QString column;
    const FieldDef* field;
    bool checked;
};

struct Checked {
    QString column; // the column in the query
    FieldDef field; // the answer's field
    qsizetype row;  // index of the row it comes from
};

// Memos and blobs: costly to carry through sorting, so fetched last where that is possible.
bool isHeavy(FieldType type) {
    const Family family = familyOf(type);
    return family == Family::Memo || family == Family::Blob;
}

// Turns a parsed query into SQL over one connection. Every table is attached once, however
// many rows or names refer to it.
class Compiler {
public:
    Compiler(Connection& connection, const ParsedQuery& query)
        : connection_(connection), query_(query) {}

    void attachTables() {
        QMap<QString, qsizetype> byNative;
        // At most one table per row is appended, so reserving that many keeps tables_ from
        // reallocating and the table and field pointers taken below stay valid.
        tables_.reserve(query_.rows.size());
        for (const QueryRow& row : query_.rows) {
            const QString native = nativeTablePath(row.table);
            natives_.insert(native);
            auto found = byNative.constFind(native);
            if (found == byNative.constEnd()) {
                const QString schema = connection_.attach(row.table);
                tables_.append(AttachedTable{schema, connection_.definition(schema)});
                found = byNative.insert(native, tables_.size() - 1);
            }
            RowPlan plan;
            plan.row = &row;
            plan.table = &tables_[*found];
            // The alias counts every row, insert rows included, so rN always names the row at
            // index N of the query.
            plan.alias = QStringLiteral("r%1").arg(rows_.size());
            for (const FieldExample& example : row.fields)
                plan.fields.append(&resolveField(plan.table->definition, example.field, row.table));
            rows_.append(plan);
        }
    }

    QStringList schemas() const {
        QStringList result;
        for (const AttachedTable& t : tables_)
            result.append(t.schema);
        return result;
    }

    // FROM and WHERE over the rows that are read (every row but an INSERT row), with the
    // joins of the example elements, the conditions and any further conditions given.
    QString fromWhere(const QStringList& further = {}) {
        // Compiled once: later calls, such as the probe with misfit conditions, reuse the same
        // WHERE and add no parameters a second time.
        if (!compiled_)
            compile();
        // Further conditions come after the compiled ones and must carry no placeholders, so
        // parameters() still lines up with the "?" marks.
        QStringList where = where_ + further;
        QString sql = QStringLiteral(" FROM ") + from_.join(QStringLiteral(", "));
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
        return sql;
    }

    // The checked fields in the order the text names them.
    QList<Checked> checkedColumns() const {
        QList<Checked> result;
        QHash<QString, bool> seen;
        for (qsizetype r = 0; r < rows_.size(); ++r) {
            const RowPlan& plan = rows_[r];
            for (qsizetype i = 0; i < plan.fields.size(); ++i) {
                if (!plan.row->fields[i].check)
                    continue;
                FieldDef field = *plan.fields[i];
                // The answer's copy is never required, whatever the source field demanded.
                field.required = false;
                // Names are compared exactly; two checked fields of one name are refused because
                // each becomes a field of the answer table under its own name.
                if (seen.contains(field.name))
                    refuse(QStringLiteral("Two checked fields are named \"%1\".").arg(field.name));
                seen.insert(field.name, true);
                result.append({columnOf(plan, i), field, r});
            }
        }
        return result;
    }

    // The SELECT of the answer: the checked fields as c0, c1, ... in their order, each distinct
    // combination once, in the order of the fields that are not memos or blobs (an order the
    // engine gives without sorting the heavy fields where it groups first).
    QString answerSelect() {
        // fromWhere is called first because it fills the element uses that fetchHeavyLast consults
        // through keyJoinedToChecked.
        const QString tail = fromWhere();
        const QList<Checked> checked = checkedColumns();
        QStringList light;
        for (qsizetype i = 0; i < checked.size(); ++i) {
            if (!isHeavy(checked[i].field.type))
                light.append(QStringLiteral("c%1").arg(i));
        }
        // Example: a checked text field then a checked memo give light = [c0] and ORDER BY c0;
        // with only heavy fields there is no ORDER BY.
        const QString order =
            light.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + light.join(u", ");
        if (const QString sql = fetchHeavyLast(checked, tail, light); !sql.isEmpty())
            return sql;
        QStringList select;
        for (qsizetype i = 0; i < checked.size(); ++i)
            select.append(checked[i].column + QStringLiteral(" AS c%1").arg(i));
        return QStringLiteral("SELECT DISTINCT ") + select.join(u", ") + tail + order;
    }

    bool reads(const QString& nativePath) const { return natives_.contains(nativePath); }

    const RowPlan& insertRow() const {
        for (const RowPlan& plan : rows_) {
            if (plan.row->insert)
                return plan;
        }
        refuse(QStringLiteral("The query inserts into no table."));
    }

    const QList<Occurrence>& element(const QString& name) const {
        // compile keeps element names lowercased, so the lookup ignores case; it needs compile to
        // have run.
        return elements_.find(name.toLower()).value();
    }

    const QVariantList& parameters() const { return parameters_; }

    // The column as the query names it: the row's alias, a dot and the quoted field name, such as
    // r2 followed by the quoted Name.
    static QString columnOf(const RowPlan& plan, qsizetype i) {
        return plan.alias + QLatin1Char('.') + quoteIdentifier(plan.fields[i]->name);
    }

private:
    // When each row with a checked memo or blob has its primary key joined to checked fields,
    // that key is fixed by the other checked fields: the distinct combinations are then found
    // on the light fields alone, and the heavy ones read by record afterwards. An empty text
    // when that does not hold.
    QString fetchHeavyLast(const QList<Checked>& checked, const QString& tail,
                           const QStringList& light) const {
        QMap<qsizetype, QString> heavyRows; // row -> its record-id column name
        for (const Checked& c : checked) {
            if (isHeavy(c.field.type) && !heavyRows.contains(c.row)) {
                const QString id = recordIdOf(rows_[c.row]);
                // One row failing either test abandons the whole plan, and the plain DISTINCT
                // select is used instead.
                if (id.isEmpty() || !keyJoinedToChecked(rows_[c.row]))
                    return {};
                heavyRows.insert(c.row, id);
            }
        }
        // Without a light field there is nothing to group on.
        if (heavyRows.isEmpty() || light.isEmpty())
            return {};
        QStringList inner, outer;
        for (qsizetype i = 0; i < checked.size(); ++i) {
            const QString name = QStringLiteral("c%1").arg(i);
            if (isHeavy(checked[i].field.type)) {
                outer.append(QStringLiteral("h%1.").arg(checked[i].row) +
                             quoteIdentifier(checked[i].field.name) + QStringLiteral(" AS ") +
                             name);
            } else {
                inner.append(checked[i].column + QStringLiteral(" AS ") + name);
                outer.append(QStringLiteral("q.") + name + QStringLiteral(" AS ") + name);
            }
        }
        QString joins;
        for (auto it = heavyRows.cbegin(); it != heavyRows.cend(); ++it) {
            const RowPlan& plan = rows_[it.key()];
            inner.append(
                QStringLiteral("min(%1.%2) AS k%3").arg(plan.alias, it.value()).arg(it.key()));
            const QString heavy = QStringLiteral("h%1").arg(it.key());
            joins += QStringLiteral(" JOIN ") +
                     connection_.qualifiedRecordTable(plan.table->schema) + QStringLiteral(" AS ") +
                     heavy + QStringLiteral(" ON ") + heavy + '.' + it.value() +
                     QStringLiteral(" = q.k%1").arg(it.key());
        }
        // Example, with no field named rowid: light c0 from row 0 and a memo c1 from row 1 give
        // SELECT q.c0 AS c0, h1.<memo> AS c1 FROM (SELECT r0.<name> AS c0, min(r1.rowid) AS k1 ...
        // GROUP BY c0) AS q JOIN <table> AS h1 ON h1.rowid = q.k1.
        return QStringLiteral("SELECT ") + outer.join(u", ") + QStringLiteral(" FROM (SELECT ") +
               inner.join(u", ") + tail + QStringLiteral(" GROUP BY ") + light.join(u", ") +
               QStringLiteral(") AS q") + joins;
    }

    // A name of the engine's record id that no field of the row's table hides.
    static QString recordIdOf(const RowPlan& plan) {
        // These three are the engine's names for a record id; the first that no field takes
        // (letter case ignored) is used, and an empty result turns the heavy-last plan off.
        for (const char* name : {"rowid", "_rowid_", "oid"}) {
            bool hidden = false;
            for (const FieldDef& field : plan.table->definition.fields)
                hidden =
                    hidden || field.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
            if (!hidden)
                return QLatin1String(name);
        }
        return {};
    }

    // Every field of the row's primary key carries an example element that joins it to
    // another row (so it is never blank) and that some checked field carries as well.
    bool keyJoinedToChecked(const RowPlan& plan) const {
        const IndexDef* key = plan.table->definition.primaryIndex();
        if (!key || key->fields.isEmpty())
            return false;
        for (const QString& keyField : key->fields) {
            QString element;
            // When a key field appears twice in the row, the element of its last appearance is the
            // one judged.
            for (qsizetype i = 0; i < plan.fields.size(); ++i) {
                if (plan.fields[i]->name == keyField)
                    element = plan.row->fields[i].element.toLower();
            }
            if (element.isEmpty())
                return false;
            const QList<Occurrence> uses = elements_.value(element);
            const bool checked = std::any_of(uses.cbegin(), uses.cend(), [](const Occurrence& o) {
                return o.checked && !isHeavy(o.field->type);
            });
            // The uses include the key field's own, so a second use is needed for any join, and
            // the checked light use may be the key field itself.
            if (uses.size() < 2 || !checked)
                return false;
        }
        return true;
    }

    void compile() {
        QStringList from, where;
        for (const RowPlan& plan : rows_) {
            // Insert rows are written to, not read, so they add no FROM entry, element use or
            // condition.
            if (plan.row->insert)
                continue;
            from.append(connection_.qualifiedRecordTable(plan.table->schema) +
                        QStringLiteral(" AS ") + plan.alias);
            for (qsizetype i = 0; i < plan.fields.size(); ++i) {
                const FieldExample& example = plan.row->fields[i];
                const FieldDef& field = *plan.fields[i];
                const QString column = columnOf(plan, i);
                // Elements are keyed lowercased, so E1 and e1 name the same element.
                if (!example.element.isEmpty())
                    elements_[example.element.toLower()].append(
                        Occurrence{column, &field, example.check});
                // Each Alternatives becomes one parenthesized OR group, and all groups of all
                // fields are joined with AND by fromWhere.
                for (const Alternatives& alternatives : example.conditions)
                    where.append(conditionSql(column, field, alternatives));
            }
        }
        for (auto it = elements_.cbegin(); it != elements_.cend(); ++it) {
            const QList<Occurrence>& uses = it.value();
            // Each later use is equated with the first: three uses give two equalities, and an
            // element used once adds no condition but still records its column.
            for (qsizetype i = 1; i < uses.size(); ++i) {
                // Equality is allowed only within a family, so a Long may join a Money field but
                // not a Date.
                if (familyOf(uses[i].field->type) != familyOf(uses[0].field->type))
                    refuse(QStringLiteral("The example element %1 joins the fields \"%2\" and "
                                          "\"%3\", whose values cannot be equal.")
                               .arg(it.key(), uses[0].field->name, uses[i].field->name));
                where.append(uses[0].column + QStringLiteral(" = ") + uses[i].column);
            }
        }
        from_ = from;
        where_ = where;
        compiled_ = true;
    }

    static const FieldDef& resolveField(const TableDef& definition, const QString& name,
                                        const QString& table) {
        // An exact match wins; otherwise the first field equal to the name with letter case
        // ignored is taken.
        if (const FieldDef* exact = definition.field(name))
            return *exact;
        for (const FieldDef& field : definition.fields) {
            if (field.name.compare(name, Qt::CaseInsensitive) == 0)
                return field;
        }
        throw DbError(FieldNotFound,
                      QStringLiteral("The table %1 has no field \"%2\".").arg(table, name));
    }

    // Parameters are appended in the order the SQL text is built, which is the order of the "?"
    // marks in the WHERE.
    QString bind(const QVariant& value) {
        parameters_.append(value);
        return QStringLiteral("?");
    }

    QString conditionSql(const QString& column, const FieldDef& field,
                         const Alternatives& alternatives) {
        QStringList parts;
        for (const Atom& atom : alternatives.atoms) {
            QString sql = atomSql(column, field, atom);
            // A NOT over a comparison with a blank column stays unknown, so a negated bound leaves
            // out rows whose field is blank.
            if (atom.negated)
                sql = QStringLiteral("NOT (") + sql + QLatin1Char(')');
            parts.append(sql);
        }
        return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }

    QString atomSql(const QString& column, const FieldDef& field, const Atom& atom) {
        const Family family = familyOf(field.type);
        switch (atom.test) {
        case Test::Blank:
            // Text counts as blank when NULL or empty, a blob when NULL or of zero length, and any
            // other field only when NULL.
            if (family == Family::Text || family == Family::Memo)
                return QStringLiteral("(%1 IS NULL OR %1 = '')").arg(column);
            if (family == Family::Blob)
                return QStringLiteral("(typeof(%1) = 'null' OR length(%1) = 0)").arg(column);
            return column + QStringLiteral(" IS NULL");
        case Test::True:
            if (family != Family::Logical)
                refuse(QStringLiteral("\"True\" tests a logical field; \"%1\" is not one.")
                           .arg(field.name));
            return column + QStringLiteral(" = 1");
        case Test::AtLeast:
        case Test::AtMost: {
            const QString op =
                atom.test == Test::AtLeast ? QStringLiteral(" >= ") : QStringLiteral(" <= ");
            // The bound is converted to the field's stored form before binding; a text that does
            // not suit throws InvalidValue, and a field with no range refuses the query.
            return column + op + bind(comparisonValue(field, atom.value));
        }
        case Test::Contains:
            if (family != Family::Text && family != Family::Memo)
                refuse(QStringLiteral("The field \"%1\" holds no text to search.").arg(field.name));
            // The needle is bound as typed, and the match is the registered function's case-blind
            // substring test.
            return QStringLiteral("%1(%2, %3) = 1")
                .arg(QLatin1String(kContains), column, bind(atom.value));
        }
        // Reached only for a Test value outside the enum.
        refuse(QStringLiteral("Unknown condition."));
    }

    Connection& connection_;
    const ParsedQuery& query_;
    QList<AttachedTable> tables_;
    QList<RowPlan> rows_;
    QMap<QString, QList<Occurrence>> elements_;
    QVariantList parameters_;
    QStringList from_, where_;
    bool compiled_ = false;
    QSet<QString> natives_;
};

void detachAll(Connection& connection, const QStringList& schemas) {
    for (const QString& schema : schemas)
        connection.detach(schema);
}

// Builds the answer's definition from the checked fields in their order, then fills it by one of
// two paths, depending on whether the query also reads the answer table.
QueryOutcome writeAnswer(Connection& connection, Compiler& compiler, const QString& answerTable) {
    const QList<Checked> checked = compiler.checkedColumns();
    const QString select = compiler.answerSelect();
    TableDef answer;
    QStringList columns, values;
    for (qsizetype i = 0; i < checked.size(); ++i) {
        answer.fields.append(checked[i].field);
        columns.append(quoteIdentifier(checked[i].field.name));
        values.append(QStringLiteral("c%1").arg(i));
    }
    // Field names may hold anything, so the statement is put together without arg().
    const auto insert = [&](const QString& schema) {
        return QStringLiteral("INSERT INTO ") + connection.qualifiedRecordTable(schema) +
               QStringLiteral(" (") + columns.join(u", ") + QStringLiteral(") ");
    };
    QueryOutcome outcome;

    // When the answer is a separate file, the rows go straight from the SELECT into it inside one
    // transaction.
    if (!compiler.reads(nativeTablePath(answerTable))) {
        createTable(answerTable, answer);
        const QString schema = connection.attach(answerTable, OpenMode::Exclusive);
        const QString sql = insert(schema) + select;
        inTransaction(connection,
                      [&] { outcome.rows = connection.execute(sql, compiler.parameters()); });
        connection.detach(schema);
        detachAll(connection, compiler.schemas());
        return outcome;
    }

    // The answer replaces one of the inputs: its rows are computed before it is replaced.
    connection.execute(QStringLiteral("CREATE TEMP TABLE qbe_answer AS ") + select,
                       compiler.parameters());
    // The inputs are detached before createTable runs on that path, so this connection holds none
    // of them at that point.
    detachAll(connection, compiler.schemas());
    createTable(answerTable, answer);
    const QString schema = connection.attach(answerTable, OpenMode::Exclusive);
    // Ordering by the temporary table's rowid keeps the order in which the answer's SELECT
    // produced the rows.
    const QString sql = insert(schema) + QStringLiteral("SELECT ") + values.join(u", ") +
                        QStringLiteral(" FROM temp.qbe_answer ORDER BY rowid");
    inTransaction(connection, [&] { outcome.rows = connection.execute(sql); });
    connection.execute(QStringLiteral("DROP TABLE temp.qbe_answer"));
    connection.detach(schema);
    return outcome;
}

// A condition that holds for a value that does not fit the target field, or an empty text
// when every value of the source field fits.
QString misfit(const QString& column, const FieldDef& source, const FieldDef& target) {
    // Example: a Number source into a Long target misfits on 3.5, since round(3.5) is 4; a Short
    // source into a Long never misfits; a text source of size 40 into a text target of size 20 is
    // checked by length.
    if (target.type == FieldType::Alpha &&
        (source.type != FieldType::Alpha || source.size > target.size))
        return QStringLiteral("length(%1) > %2").arg(column, QString::number(target.size));
    // Only a Short source is known to fit a Short, so even a Long source is range-checked.
    if (target.type == FieldType::Short && source.type != FieldType::Short)
        return QStringLiteral("%1 NOT BETWEEN -32768 AND 32767").arg(column);
    if (target.type == FieldType::Long && !isIntegral(source.type))
        return QStringLiteral("(%1 NOT BETWEEN -2147483648 AND 2147483647 OR %1 <> round(%1))")
            .arg(column);
    return {};
}

QueryOutcome insertRows(Connection& connection, Compiler& compiler) {
    const QString fromWhere = compiler.fromWhere();
    const RowPlan& target = compiler.insertRow();
    QStringList columns, values, misfits;
    for (qsizetype i = 0; i < target.fields.size(); ++i) {
        const FieldDef& field = *target.fields[i];
        // The source is the first read use of the insert field's element; fromWhere above has
        // already filled the element table this lookup needs.
        const Occurrence& source = compiler.element(target.row->fields[i].element).first();
        if (familyOf(field.type) != familyOf(source.field->type))
            refuse(QStringLiteral("The field \"%1\" cannot take the values of \"%2\".")
                       .arg(field.name, source.field->name));
        if (columns.contains(quoteIdentifier(field.name)))
            refuse(QStringLiteral("The field \"%1\" is inserted twice.").arg(field.name));
        columns.append(quoteIdentifier(field.name));
        values.append(source.column);
        const QString bad = misfit(source.column, *source.field, field);
        if (!bad.isEmpty())
            misfits.append(bad);
    }
    // The probe runs the same FROM and WHERE with the misfit test added, so one misfitting row
    // refuses the whole insert before anything is written.
    if (!misfits.isEmpty()) {
        const QString anyMisfit = QLatin1Char('(') + misfits.join(QStringLiteral(" OR ")) + ')';
        Statement probe =
            connection.prepare(QStringLiteral("SELECT 1") + compiler.fromWhere({anyMisfit}) +
                               QStringLiteral(" LIMIT 1"));
        probe.bindAll(compiler.parameters());
        if (probe.step())
            throw DbError(
                ValueTooLong,
                QStringLiteral("A value does not fit its field in %1.").arg(target.row->table));
    }
    QueryOutcome outcome;
    outcome.inserted = true;
    // DISTINCT drops repeated combinations, and OR IGNORE skips rows that break a constraint of
    // the target, such as a duplicate key, without failing the statement.
    const QString sql = QStringLiteral("INSERT OR IGNORE INTO ") +
                        connection.qualifiedRecordTable(target.table->schema) + " (" +
                        columns.join(QStringLiteral(", ")) + ") SELECT DISTINCT " +
                        values.join(QStringLiteral(", ")) + fromWhere;
    inTransaction(connection,
                  [&] { outcome.rows = connection.execute(sql, compiler.parameters()); });
    detachAll(connection, compiler.schemas());
    return outcome;
}

} // namespace

QueryOutcome runQuery(const ParsedQuery& query, const QString& answerTable) {
    // Each run opens its own connection and registers the function on it, so attachments belong to
    // this query alone.
    Connection connection;
    registerFunctions(connection);
    Compiler compiler(connection, query);
    compiler.attachTables();
    // When the parsed query reports an insert, the insert row's table receives the rows and
    // answerTable is not used.
    if (query.isInsert())
        return insertRows(connection, compiler);
    return writeAnswer(connection, compiler, answerTable);
}

QueryOutcome runQuery(const QStringList& lines, const QString& answerTable) {
    return runQuery(parseQueryText(lines), answerTable);
}

} // namespace qv::db::qbe
