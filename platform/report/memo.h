#pragma once
// A memo: text broken into lines between a left and a right edge in the report's current
// font, taken line by line or printed a number of lines at a time. Line breaks in the text
// end paragraphs; words longer than the width are broken between characters.

#include <QString>

namespace qv::report {

class ReportSystem;

enum class Justify { Left, Centre, Right, Block };

struct MemoLine {
    QString text;
    bool paragraphEnd = false;
};

class MemoBuffer {
public:
    MemoBuffer() = default;
    explicit MemoBuffer(QString text) { setText(std::move(text)); }

    void setText(QString text);
    QString text() const { return text_; }
    // Starts again from the first line.
    void reset() { position_ = 0; }

    double printStart = 0.0;
    double printEnd = 0.0;
    Justify justify = Justify::Left;

    bool empty() const { return position_ >= text_.size(); }
    // How many lines the rest of the text takes in the report's current font.
    int linesLeft(const ReportSystem& report) const;
    // Takes the next line; an empty line when nothing is left.
    MemoLine nextLine(const ReportSystem& report);

private:
    QString text_;
    qsizetype position_ = 0;
};

} // namespace qv::report
