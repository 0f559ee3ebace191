/*
 * Turns the lines of a query-by-example text into a ParsedQuery, throwing QueryTextError for
 * anything outside the accepted forms. parseQueryText walks the lines block by block and merges
 * the blocks that name the same table, compared upper-cased, into one QueryRow. It sends each
 * example to parseExample. parseExample takes the whole example as one contains literal, or splits
 * it at unquoted commas, tokenizes each term and reads "Check", an example element or an or-joined
 * condition from it. Once every row is built, checkStructure checks the rows against each other.
 */
#include "platform/db/qbe/qbetext.h"
#include "platform/win/uppercase.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace qv::db::qbe {

namespace {

[[noreturn]] void refuse(const QString& message) {
    throw QueryTextError(message);
}

bool isBlankLine(const QString& line) {
    return line.trimmed().isEmpty();
}

bool isKeyword(const QString& word, const char* keyword) {
    return word.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// A token of an example: a word, a comparison operator or a double-quoted literal.
struct Token {
    enum Kind { Word, Operator, Quoted } kind;
    QString text;
    qsizetype start = 0; // where the token stands in its term
    qsizetype end = 0;
};

// Only ">=" and "<=" become operators, and only at the start of a token, because a word runs on to
// the next blank or quote; "a>=b" is one word. A quoted token's text drops the quotes, while start
// and end cover them, so comparisonValue can cut the original term.
QList<Token> tokenize(const QString& term) {
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = term.size();
    while (i < n) {
        if (term[i].isSpace()) {
            ++i;
            continue;
        }
        if ((term[i] == u'>' || term[i] == u'<') && i + 1 < n && term[i + 1] == u'=') {
            tokens.append({Token::Operator, term.mid(i, 2), i, i + 2});
            i += 2;
            continue;
        }
        if (term[i] == u'"') {
            const qsizetype close = term.indexOf(u'"', i + 1);
            if (close < 0)
                refuse(QStringLiteral("A quoted value is not closed: %1").arg(term));
            tokens.append({Token::Quoted, term.mid(i + 1, close - i - 1), i, close + 1});
            i = close + 1;
            continue;
        }
        qsizetype end = i;
        while (end < n && !term[end].isSpace() && term[end] != u'"')
            ++end;
        tokens.append({Token::Word, term.mid(i, end - i), i, end});
        i = end;
    }
    return tokens;
}

// Splits an example at the commas that stand outside double quotes.
QStringList splitTerms(const QString& example) {
    // Each quote flips the state, so a comma between quotes stays in its term: `>= "1,2", not
    // blank` gives `>= "1,2"` and ` not blank`. The last append keeps the empty term after a
    // trailing comma, which parseExample then refuses.
    QStringList terms;
    QString current;
    bool quoted = false;
    for (const QChar c : example) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            terms.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    terms.append(current);
    return terms;
}

bool isElement(const QString& word) {
    // An underscore followed by at least one letter, digit or underscore; "_" alone does not
    // match.
    static const QRegularExpression pattern(QStringLiteral("^_[A-Za-z0-9_]+$"));
    return pattern.match(word).hasMatch();
}

// The value after ">=" or "<=": a double-quoted text, or the words up to "or" or the end as
// they stand in the term (a date may be written with blanks, as "1 Jan 2021").
QString comparisonValue(const QList<Token>& tokens, const QString& term, qsizetype* i) {
    if (*i < tokens.size() && tokens[*i].kind == Token::Quoted)
        return tokens[(*i)++].text;
    // Consecutive words up to "or" are returned as the span of the original term, with its inner
    // spacing: in ">= 1 Jan 2021 or blank" the value runs from the start of "1" to the end of
    // "2021", giving "1 Jan 2021".
    const qsizetype first = *i;
    while (*i < tokens.size() && tokens[*i].kind == Token::Word &&
           !isKeyword(tokens[*i].text, "or"))
        ++*i;
    // No word was taken, for example when the operator ends the term or "or" follows it directly.
    if (*i == first)
        refuse(QStringLiteral("A comparison lacks its value: %1").arg(term.trimmed()));
    return term.mid(tokens[first].start, tokens[*i - 1].end - tokens[first].start);
}

// Reads atom ("or" atom)*, where an atom is an optional "not" and then "blank", "true" or an
// operator with its value. A trailing "or" is refused because the loop then finds no token for the
// next atom.
Alternatives parseAlternatives(const QList<Token>& tokens, const QString& term) {
    Alternatives result;
    qsizetype i = 0;
    auto unexpected = [&term]() {
        refuse(QStringLiteral("This condition is not understood: %1").arg(term.trimmed()));
    };
    while (true) {
        Atom atom;
        if (i < tokens.size() && tokens[i].kind == Token::Word &&
            isKeyword(tokens[i].text, "not")) {
            atom.negated = true;
            ++i;
        }
        if (i >= tokens.size())
            unexpected();
        const Token& head = tokens[i++];
        if (head.kind == Token::Word && isKeyword(head.text, "blank")) {
            atom.test = Test::Blank;
        } else if (head.kind == Token::Word && isKeyword(head.text, "true")) {
            atom.test = Test::True;
        } else if (head.kind == Token::Operator) {
            // tokenize makes operators of ">=" and "<=" alone, so any operator that is not ">=" is
            // "<=".
            atom.test = head.text == QLatin1String(">=") ? Test::AtLeast : Test::AtMost;
            atom.value = comparisonValue(tokens, term, &i);
        } else {
            unexpected();
        }
        result.atoms.append(atom);
        if (i >= tokens.size())
            return result;
        if (tokens[i].kind != Token::Word || !isKeyword(tokens[i].text, "or"))
            unexpected();
        ++i;
    }
}

// "..", a double quote, the text, a double quote and "..": the whole example is one literal,
// whatever quotes, bars, commas or dots the text holds.
bool isContains(const QString& example) {
    // Six characters at least, so that the opening `.."` and the closing `"..` do not share a
    // quote; `..""..` is the shortest match and gives an empty text.
    return example.size() >= 6 && example.startsWith(QLatin1String("..\"")) &&
           example.endsWith(QLatin1String("\".."));
}

// Splits "<left>|<right>|" at its last bar but one; the left part may itself hold bars.
bool splitBlockLine(const QString& line, bool atFirstBar, QString* left, QString* right) {
    // The line must end with the bar itself, and a blank after it fails. The table line is split
    // at its last bar, so a table name may hold bars. The example line is split at its first bar,
    // so an example may hold bars: "INSERT |a|b|" gives "INSERT " and "a|b".
    if (!line.endsWith(u'|'))
        return false;
    const QString body = line.left(line.size() - 1);
    const qsizetype bar = atFirstBar ? body.indexOf(u'|') : body.lastIndexOf(u'|');
    if (bar < 0)
        return false;
    *left = body.left(bar);
    *right = body.mid(bar + 1);
    return true;
}

// Allows one INSERT row at most. That row may carry only example elements, and each element must
// be set in some other row, matched without regard to case. A query without an INSERT row must
// check at least one field.
void checkStructure(const ParsedQuery& query) {
    if (query.rows.isEmpty())
        refuse(QStringLiteral("The query names no table."));
    QSet<QString> defined;
    int insertRows = 0;
    bool anyCheck = false;
    for (const QueryRow& row : query.rows) {
        if (row.insert) {
            ++insertRows;
            for (const FieldExample& f : row.fields) {
                if (f.check || !f.conditions.isEmpty() || f.element.isEmpty())
                    refuse(QStringLiteral("An inserted row takes only example elements: "
                                          "field \"%1\".")
                               .arg(f.field));
            }
            continue;
        }
        for (const FieldExample& f : row.fields) {
            anyCheck = anyCheck || f.check;
            if (!f.element.isEmpty())
                defined.insert(f.element.toLower());
        }
    }
    if (insertRows > 1)
        refuse(QStringLiteral("A query inserts into one table at most."));
    if (insertRows == 1) {
        if (anyCheck)
            refuse(QStringLiteral("A query that inserts cannot also check fields."));
        // With exactly one INSERT row, this means it is the only row, so nothing can supply its
        // elements.
        if (insertRows == query.rows.size())
            refuse(QStringLiteral("A query that inserts needs a row that gives the values."));
        for (const QueryRow& row : query.rows) {
            if (!row.insert)
                continue;
            for (const FieldExample& f : row.fields) {
                if (!defined.contains(f.element.toLower()))
                    refuse(
                        QStringLiteral("The example element %1 is given no value.").arg(f.element));
            }
        }
    } else if (!anyCheck) {
        refuse(QStringLiteral("The query checks no field for its answer."));
    }
}

} // namespace

// True as soon as any row carries INSERT.
bool ParsedQuery::isInsert() const {
    for (const QueryRow& row : rows) {
        if (row.insert)
            return true;
    }
    return false;
}

// A blank example yields a FieldExample with no check, element or condition. The contains form is
// tested on the whole trimmed text before any split, so it stands alone and cannot be joined with
// Check, an element or another condition.
FieldExample parseExample(const QString& field, const QString& example) {
    FieldExample result;
    result.field = field;
    const QString text = example.trimmed();
    if (text.isEmpty())
        return result;
    if (isContains(text)) {
        result.conditions.append(
            Alternatives{{Atom{Test::Contains, false, text.mid(3, text.size() - 6)}}});
        return result;
    }
    for (const QString& term : splitTerms(text)) {
        QList<Token> tokens = tokenize(term);
        if (tokens.isEmpty())
            refuse(QStringLiteral("An empty condition stands between commas: %1").arg(text));
        // "Check" may share its term with what follows: "Check _AID" sets check and then reads
        // _AID as the element.
        if (tokens.first().kind == Token::Word && isKeyword(tokens.first().text, "check")) {
            if (result.check)
                refuse(QStringLiteral("\"Check\" stands twice under field \"%1\".").arg(field));
            result.check = true;
            tokens.removeFirst();
            if (tokens.isEmpty())
                continue;
        }
        // A lone word starting with an underscore is always taken as an element, so a malformed
        // one such as "_a-b" is refused here and never read as a condition.
        if (tokens.size() == 1 && tokens.first().kind == Token::Word &&
            tokens.first().text.startsWith(u'_')) {
            if (!isElement(tokens.first().text))
                refuse(QStringLiteral("Not an example element: %1").arg(tokens.first().text));
            if (!result.element.isEmpty())
                refuse(QStringLiteral("Field \"%1\" carries two example elements.").arg(field));
            result.element = tokens.first().text;
            continue;
        }
        result.conditions.append(parseAlternatives(tokens, term));
    }
    return result;
}

// Each block takes exactly two lines, because i advances by two. The example line must therefore
// directly follow its table line, with no blank line between them.
ParsedQuery parseQueryText(const QStringList& lines) {
    ParsedQuery query;
    QHash<QString, qsizetype> rowOfTable;
    qsizetype i = 0;
    const qsizetype n = lines.size();
    // Messages count lines from one.
    auto where = [](qsizetype index) { return QStringLiteral("line %1").arg(index + 1); };

    while (i < n && isBlankLine(lines[i]))
        ++i;
    if (i >= n || lines[i].trimmed().compare(QLatin1String("Query"), Qt::CaseInsensitive) != 0)
        refuse(QStringLiteral("A query text begins with \"Query\"."));
    ++i;
    bool ended = false;
    while (i < n) {
        const QString& line = lines[i];
        if (isBlankLine(line)) {
            ++i;
            continue;
        }
        if (line.trimmed().compare(QLatin1String("EndQuery"), Qt::CaseInsensitive) == 0) {
            ended = true;
            ++i;
            break;
        }
        QString table, field;
        if (!splitBlockLine(line, false, &table, &field) || table.trimmed().isEmpty() ||
            field.trimmed().isEmpty())
            refuse(QStringLiteral("%1 does not name a table and a field: %2").arg(where(i), line));
        if (i + 1 >= n)
            refuse(QStringLiteral("The field \"%1\" has no example line.").arg(field));
        QString prefix, example;
        if (!splitBlockLine(lines[i + 1], true, &prefix, &example))
            refuse(QStringLiteral("%1 is not an example line: %2").arg(where(i + 1), lines[i + 1]));
        const QString keyword = prefix.trimmed();
        if (!keyword.isEmpty() && !isKeyword(keyword, "insert"))
            refuse(QStringLiteral("The row keyword \"%1\" is not supported.").arg(keyword));

        // Rows are merged by the text as written, upper-cased: ":a:x.db" and ":A:X.DB" share a
        // row, while two different spellings of one file do not. A row keeps the table text of its
        // first block.
        const QString key = qv::win::upperCased(table);
        auto found = rowOfTable.constFind(key);
        if (found == rowOfTable.constEnd()) {
            found = rowOfTable.insert(key, query.rows.size());
            query.rows.append(QueryRow{table, false, {}});
        }
        QueryRow& row = query.rows[*found];
        // One INSERT block is enough to mark the whole row for insertion.
        row.insert = row.insert || !keyword.isEmpty();
        row.fields.append(parseExample(field.trimmed(), example));
        i += 2;
    }
    if (!ended)
        refuse(QStringLiteral("A query text ends with \"EndQuery\"."));
    // Only blank lines may follow "EndQuery".
    for (; i < n; ++i) {
        if (!isBlankLine(lines[i]))
            refuse(QStringLiteral("%1 follows \"EndQuery\": %2").arg(where(i), lines[i]));
    }
    checkStructure(query);
    return query;
}

} // namespace qv::db::qbe
