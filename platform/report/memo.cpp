#include "platform/report/memo.h"

#include "platform/report/reportsystem.h"

namespace qv::report {

void MemoBuffer::setText(QString text) {
    // One paragraph separator whatever the line breaks were.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text_ = std::move(text);
    position_ = 0;
}

namespace {

// Breaks the line that starts at `from`; returns it and where the next one starts.
MemoLine breakLine(const QString& text, qsizetype& from, double width, const ReportSystem& report) {
    MemoLine line;
    qsizetype end = text.indexOf(QLatin1Char('\n'), from);
    if (end < 0)
        end = text.size();
    QString fitted;
    qsizetype i = from;
    while (i < end) {
        // The next chunk: the blanks before a word and the word.
        qsizetype wordStart = i;
        while (wordStart < end && text[wordStart] == QLatin1Char(' '))
            ++wordStart;
        qsizetype wordEnd = wordStart;
        while (wordEnd < end && text[wordEnd] != QLatin1Char(' '))
            ++wordEnd;
        QString candidate = fitted + text.mid(i, wordEnd - i);
        if (wordEnd == wordStart || report.textWidth(candidate) <= width) {
            fitted = candidate;
            i = wordEnd;
            continue;
        }
        if (!fitted.trimmed().isEmpty()) {
            i = wordStart; // the word opens the next line; the blanks before it go
            break;
        }
        // A word wider than the line by itself: as many characters as fit, at least one.
        qsizetype take = wordStart;
        QString part;
        while (take < wordEnd && (part.isEmpty() || report.textWidth(part + text[take]) <= width)) {
            part += text[take];
            ++take;
        }
        fitted = part;
        i = take;
        break;
    }
    while (fitted.endsWith(QLatin1Char(' ')))
        fitted.chop(1);
    line.text = fitted;
    if (i >= end) {
        line.paragraphEnd = true;
        from = end < text.size() ? end + 1 : end;
    } else {
        from = i;
    }
    return line;
}

} // namespace

int MemoBuffer::linesLeft(const ReportSystem& report) const {
    int count = 0;
    qsizetype from = position_;
    while (from < text_.size()) {
        breakLine(text_, from, printEnd - printStart, report);
        ++count;
    }
    return count;
}

MemoLine MemoBuffer::nextLine(const ReportSystem& report) {
    if (empty())
        return {QString(), true};
    return breakLine(text_, position_, printEnd - printStart, report);
}

} // namespace qv::report
