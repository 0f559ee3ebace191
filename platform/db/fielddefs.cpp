/*
 * Turns the catalogue's field notation ("A8", "I", "M10") into FieldDef values and back, and
 * checks whole table definitions before use. fromNotation and TableDef::validate share checkSize,
 * so a definition parsed from text and one built in code meet the same size rules. Every rejection
 * throws DbError(InvalidDefinition) through badDefinition. Lookups on TableDef scan its lists in
 * order and return pointers into them, so a pointer stays valid only while those lists are not
 * changed.
 */
#include "platform/db/fielddefs.h"
#include "platform/db/dberror.h"

#include <QSet>

namespace qv::db {

namespace {

// Types whose notation carries a size after the code: text and the three blob types.
bool sizedType(FieldType type) {
    switch (type) {
    case FieldType::Alpha:
    case FieldType::Memo:
    case FieldType::Graphic:
    case FieldType::Binary:
        return true;
    default:
        return false;
    }
}

// The codes of all twelve FieldType values; a char cast from outside the enum fails here.
bool knownCode(QChar code) {
    return QStringLiteral("AISN$DT@LMGB").contains(code);
}

// The bytes of a blob kept inside the record: at most 240, as the desktop database keeps them.
constexpr int kMaxBlobInRecord = 240;

[[noreturn]] void badDefinition(const QString& text) {
    throw DbError(InvalidDefinition, text);
}

// The text range is checked first, so a text field with no size (-1 from fromNotation) gets the
// text-size message rather than the negative-size one; blob sizes are capped at kMaxBlobInRecord.
void checkSize(const FieldDef& f) {
    if (f.type == FieldType::Alpha && (f.size < 1 || f.size > 255))
        badDefinition(QStringLiteral("Text field %1 needs a size of 1 to 255").arg(f.name));
    if (f.size < 0)
        badDefinition(QStringLiteral("Negative size of field %1").arg(f.name));
    if (isBlobType(f.type) && f.size > kMaxBlobInRecord)
        badDefinition(QStringLiteral("Blob field %1 keeps at most 240 bytes").arg(f.name));
}

} // namespace

bool isBlobType(FieldType type) {
    return type == FieldType::Memo || type == FieldType::Graphic || type == FieldType::Binary;
}

// A sized type always writes its number, so a memo of size 0 gives "M0", which fromNotation reads
// back to the same definition.
QString FieldDef::notation() const {
    QString code(QChar(static_cast<char>(type)));
    return sizedType(type) ? code + QString::number(size) : code;
}

FieldDef FieldDef::fromNotation(const QString& name, const QString& notation) {
    const QString text = notation.trimmed();
    if (text.isEmpty() || !knownCode(text.at(0)))
        badDefinition(QStringLiteral("Unknown field type \"%1\" for field %2").arg(notation, name));
    FieldDef def;
    def.name = name;
    def.type = static_cast<FieldType>(text.at(0).toLatin1());
    const QString digits = text.mid(1);
    if (sizedType(def.type)) {
        bool ok = false;
        // A missing size means 0 for a blob type but -1 for text, which checkSize then rejects, so
        // "M" parses and "A" does not; "A8" gives size 8.
        def.size = digits.isEmpty() ? (def.type == FieldType::Alpha ? -1 : 0) : digits.toInt(&ok);
        if (!digits.isEmpty() && !ok)
            badDefinition(QStringLiteral("Bad field size \"%1\" for field %2").arg(notation, name));
    } else if (!digits.isEmpty()) {
        badDefinition(
            QStringLiteral("Field type \"%1\" takes no size (field %2)").arg(notation, name));
    }
    checkSize(def);
    return def;
}

// Empty parts are dropped, so "A;;B;" gives A and B; spaces around a name are kept as part of it.
QStringList IndexDef::splitFields(const QString& list) {
    QStringList fields;
    for (const QString& part : list.split(QLatin1Char(';'))) {
        if (!part.isEmpty())
            fields << part;
    }
    return fields;
}

int TableDef::fieldIndex(const QString& name) const {
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name)
            return i;
    }
    return -1;
}

const FieldDef* TableDef::field(const QString& name) const {
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : &fields[i];
}

const IndexDef* TableDef::primaryIndex() const {
    for (const IndexDef& index : indexes) {
        if (index.primary)
            return &index;
    }
    return nullptr;
}

// With an empty name the first index that is primary or unnamed matches; validate rejects unnamed
// secondary indexes, so in a checked definition that is the primary.
const IndexDef* TableDef::index(const QString& name) const {
    for (const IndexDef& index : indexes) {
        if (index.name == name || (name.isEmpty() && index.primary))
            return &index;
    }
    return nullptr;
}

void TableDef::validate() const {
    if (fields.isEmpty())
        badDefinition(QStringLiteral("A table needs at least one field"));
    QSet<QString> names;
    for (const FieldDef& f : fields) {
        if (f.name.isEmpty() || f.name.contains(QChar(0)))
            badDefinition(QStringLiteral("Invalid field name"));
        if (names.contains(f.name))
            badDefinition(QStringLiteral("Field %1 appears twice").arg(f.name));
        names.insert(f.name);
        // The type code is checked as well, since a FieldType made by casting any char can hold a
        // value outside the enum.
        if (!knownCode(QChar(static_cast<char>(f.type))))
            badDefinition(QStringLiteral("Unknown type of field %1").arg(f.name));
        checkSize(f);
    }
    int primaries = 0;
    QSet<QString> indexNames;
    for (const IndexDef& index : indexes) {
        if (index.primary)
            ++primaries;
        else if (index.name.isEmpty())
            badDefinition(QStringLiteral("A secondary index needs a name"));
        if (!index.name.isEmpty()) {
            if (indexNames.contains(index.name))
                badDefinition(QStringLiteral("Index %1 appears twice").arg(index.name));
            indexNames.insert(index.name);
        }
        if (index.fields.isEmpty())
            badDefinition(QStringLiteral("Index %1 has no fields").arg(index.name));
        QSet<QString> used;
        for (const QString& name : index.fields) {
            const FieldDef* f = field(name);
            if (!f)
                badDefinition(
                    QStringLiteral("Index %1 names the missing field %2").arg(index.name, name));
            if (isBlobType(f->type))
                badDefinition(
                    QStringLiteral("Index %1 cannot hold the blob field %2").arg(index.name, name));
            if (used.contains(name))
                badDefinition(QStringLiteral("Index %1 names %2 twice").arg(index.name, name));
            used.insert(name);
        }
    }
    // The count of primaries is judged only after every index has passed its other checks.
    if (primaries > 1)
        badDefinition(QStringLiteral("A table has at most one primary key"));
}

FieldDef field(const QString& name, const QString& notation) {
    return FieldDef::fromNotation(name, notation);
}

// A primary key is always made unique; its name may stay empty.
IndexDef primaryKey(const QString& fieldList, const QString& name) {
    return IndexDef{name, IndexDef::splitFields(fieldList), true, true};
}

IndexDef secondaryIndex(const QString& name, const QString& fieldList, bool unique) {
    return IndexDef{name, IndexDef::splitFields(fieldList), false, unique};
}

} // namespace qv::db
