/*
 * Compiles a user's filter text against a table definition into a SQL condition with placeholders.
 * tokenize turns the whole text into tokens that end in an End token. Parser then descends the
 * grammar below, one method per rule, and builds fully parenthesized SQL while it collects the
 * bound values in the same left-to-right order as their "?" marks. Field names are looked up in
 * the TableDef and quoted, literals are converted to the field's stored form by toStored, and
 * every error becomes DbError(InvalidFilter) carrying the whole text.
 */
#include "platform/db/filter.h"
#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/engine.h"

#include <QList>

// Grammar:
//   expr    := andExpr { OR andExpr }
//   andExpr := unary { AND unary }
//   unary   := NOT unary | primary
//   primary := "(" expr ")" | field [ op literal ]
//   field   := "[" name "]" | identifier
//   literal := 'text' | "text" | number | TRUE | FALSE | NULL
//   op      := = | <> | != | < | > | <= | >=
namespace qv::db::engine {

namespace {

enum class Tok { Open, Close, Field, Text, Number, Word, Op, End };

struct Token {
    Tok kind;
    QString text;
};

[[noreturn]] void invalid(const QString& filter, const QString& why) {
    throw DbError(InvalidFilter, QStringLiteral("Invalid filter (%1): %2").arg(why, filter));
}

// The whole text is scanned before any parsing, so a lexical error such as an unclosed quote is
// reported before any error of grammar.
QList<Token> tokenize(const QString& s) {
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'(' || c == u')') {
            tokens.append({c == u'(' ? Tok::Open : Tok::Close, QString(c)});
            ++i;
        } else if (c == u'[') {
            const qsizetype end = s.indexOf(u']', i + 1);
            if (end < 0)
                invalid(s, QStringLiteral("unclosed ["));
            // A bracketed name is taken as it stands up to the first ']', spaces included, so such
            // a name cannot itself hold ']'.
            tokens.append({Tok::Field, s.mid(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == u'\'' || c == u'"') {
            QString text;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= s.size())
                    invalid(s, QStringLiteral("unclosed quote"));
                if (s.at(j) == c) {
                    // A doubled quote stands for one quote character: 'it''s' gives it's.
                    if (j + 1 < s.size() && s.at(j + 1) == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += s.at(j++);
            }
            tokens.append({Tok::Text, text});
            i = j + 1;
        } else if (c.isDigit() ||
                   ((c == u'-' || c == u'.') && i + 1 < s.size() && s.at(i + 1).isDigit())) {
            // Any run of digits and dots is taken, so whether it is a valid number is left to
            // toStored; a leading '-' or '.' counts only before a digit.
            qsizetype j = i + 1;
            while (j < s.size() && (s.at(j).isDigit() || s.at(j) == u'.'))
                ++j;
            tokens.append({Tok::Number, s.mid(i, j - i)});
            i = j;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i + 1;
            while (j < s.size() && (s.at(j).isLetterOrNumber() || s.at(j) == u'_'))
                ++j;
            tokens.append({Tok::Word, s.mid(i, j - i)});
            i = j;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            QString op(c);
            // A following '=' joins any of the four characters, but '>' joins only '<', so "<>" is
            // one operator while "=>" splits into "=" and ">".
            if (i + 1 < s.size() && (s.at(i + 1) == u'=' || (c == u'<' && s.at(i + 1) == u'>')))
                op += s.at(i + 1);
            if (op == u"!")
                invalid(s, QStringLiteral("unknown operator"));
            tokens.append({Tok::Op, op});
            i += op.size();
        } else {
            invalid(s, QStringLiteral("unexpected character %1").arg(c));
        }
    }
    tokens.append({Tok::End, QString()});
    return tokens;
}

class Parser {
public:
    Parser(const QString& text, const TableDef& def)
        : text_(text), def_(def), tokens_(tokenize(text)) {}

    CompiledFilter run() {
        CompiledFilter result;
        result.sql = expr();
        if (peek().kind != Tok::End)
            invalid(text_, QStringLiteral("unexpected \"%1\"").arg(peek().text));
        result.values = values_;
        return result;
    }

private:
    const Token& peek() const { return tokens_.at(pos_); }
    Token take() { return tokens_.at(pos_++); }
    bool isWord(const char* word) const {
        return peek().kind == Tok::Word &&
               peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // OR binds loosest: [A] AND [B] OR [C] over logical fields becomes (((A = 1) AND (B = 1)) OR
    // (C = 1)).
    QString expr() {
        QString sql = andExpr();
        while (isWord("OR")) {
            take();
            sql = QStringLiteral("(%1 OR %2)").arg(sql, andExpr());
        }
        return sql;
    }

    QString andExpr() {
        QString sql = unary();
        while (isWord("AND")) {
            take();
            sql = QStringLiteral("(%1 AND %2)").arg(sql, unary());
        }
        return sql;
    }

    QString unary() {
        if (isWord("NOT")) {
            take();
            // coalesce turns an unknown result into false before negating, so NOT [Flag] passes
            // rows whose Flag is blank as well as those where it is false.
            return QStringLiteral("(NOT coalesce(%1, 0))").arg(unary());
        }
        return primary();
    }

    QString primary() {
        if (peek().kind == Tok::Open) {
            take();
            const QString inner = expr();
            if (take().kind != Tok::Close)
                invalid(text_, QStringLiteral("missing )"));
            return inner;
        }
        const FieldDef& field = fieldRef();
        // A field with no operator after it is read as a test that a logical field is true.
        if (peek().kind != Tok::Op) {
            if (field.type != FieldType::Logical)
                invalid(text_, QStringLiteral("field %1 is not logical").arg(field.name));
            return QStringLiteral("(%1 = 1)").arg(quoteIdentifier(field.name));
        }
        const QString op = take().text;
        // "!=" is passed on as "<>", so comparison has a single operator to map to IS NOT.
        return comparison(field, op == u"!=" ? QStringLiteral("<>") : op, literal(field));
    }

    const FieldDef& fieldRef() {
        const Token token = take();
        if (token.kind != Tok::Field && token.kind != Tok::Word)
            invalid(text_, QStringLiteral("a field name expected"));
        const FieldDef* field = def_.field(token.text);
        if (!field)
            invalid(text_, QStringLiteral("no field %1").arg(token.text));
        // Memo is the only blob type allowed here; graphic and binary fields cannot be compared.
        if (isBlobType(field->type) && field->type != FieldType::Memo)
            invalid(text_, QStringLiteral("field %1 cannot be compared").arg(field->name));
        return *field;
    }

    QVariant literal(const FieldDef& field) {
        const Token token = take();
        QVariant value;
        switch (token.kind) {
        case Tok::Text:
            value = token.text;
            break;
        case Tok::Number:
            value = token.text;
            break;
        case Tok::Word:
            // NULL returns before any conversion: the invalid QVariant is what comparison reads as
            // a blank test.
            if (token.text.compare(u"NULL", Qt::CaseInsensitive) == 0)
                return QVariant();
            if (token.text.compare(u"TRUE", Qt::CaseInsensitive) == 0)
                value = true;
            else if (token.text.compare(u"FALSE", Qt::CaseInsensitive) == 0)
                value = false;
            else
                invalid(text_, QStringLiteral("a value expected"));
            break;
        default:
            invalid(text_, QStringLiteral("a value expected"));
        }
        // The conversion's own error is replaced, so every failure reaches the caller as
        // InvalidFilter with the filter text.
        try {
            return toStored(field, value, false);
        } catch (const DbError&) {
            invalid(text_, QStringLiteral("a value that does not suit field %1").arg(field.name));
        }
    }

    QString comparison(const FieldDef& field, const QString& op, const QVariant& value) {
        const QString column = quoteIdentifier(field.name);
        if (!value.isValid()) {
            // A blank value: only equality tests make sense. A blob is tested by its type,
            // which the record's header gives without reading the blob.
            const QString blank = isBlobType(field.type)
                                      ? QStringLiteral("typeof(%1) = 'null'").arg(column)
                                      : QStringLiteral("%1 IS NULL").arg(column);
            if (op == u"=")
                return QLatin1Char('(') + blank + QLatin1Char(')');
            if (op == u"<>")
                return QStringLiteral("(NOT %1)").arg(blank);
            invalid(text_, QStringLiteral("blank compared with %1").arg(op));
        }
        // The value is appended only now, after every value to its left, which keeps values_ in
        // step with the order of the "?" marks.
        values_ << value;
        // IS NOT treats a blank column as different from the value, so [Name] <> 'x' also matches
        // rows whose Name is blank.
        if (op == u"<>")
            return QStringLiteral("(%1 IS NOT ?)").arg(column);
        return QStringLiteral("(%1 %2 ?)").arg(column, op);
    }

    QString text_;
    const TableDef& def_;
    QList<Token> tokens_;
    qsizetype pos_ = 0;
    QVariantList values_;
};

} // namespace

CompiledFilter compileFilter(const QString& text, const TableDef& def) {
    // Blank text compiles to the always-true condition "1" with no values, so every row passes.
    if (text.trimmed().isEmpty())
        return {QStringLiteral("1"), {}};
    return Parser(text, def).run();
}

} // namespace qv::db::engine
