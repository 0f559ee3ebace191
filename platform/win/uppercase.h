#pragma once
// Upper-casing of paths, file names, volume labels and other names, as the desktop upper-cases
// them: every character becomes exactly one character (its simple upper-case mapping), so "ß"
// stays "ß" where QString::toUpper would make it "SS". An upper-cased path keeps its length and
// still names the file it named, and two names are the same name but for case exactly when
// their upper-cased forms are equal; the drive map matches file names by the same rule.
//
// Header-only, so that every layer (the table store too) upper-cases by this one rule without
// linking the drive map.
#include <QChar>
#include <QString>

namespace qv::win {

inline QString upperCased(const QString& text) {
    QString out(text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    const QChar* from = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (from[i].isHighSurrogate() && i + 1 < size && from[i + 1].isLowSurrogate()) {
            const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(from[i], from[i + 1]));
            // A simple mapping never leaves its plane: the pair stays a pair.
            to[i] = QChar(QChar::highSurrogate(upper));
            to[i + 1] = QChar(QChar::lowSurrogate(upper));
            ++i;
        } else {
            to[i] = from[i].toUpper();
        }
    }
    return out;
}

// Whether two names are the same but for case, by the rule above.
inline bool sameButForCase(const QString& a, const QString& b) {
    return a.size() == b.size() && upperCased(a) == upperCased(b);
}

} // namespace qv::win
