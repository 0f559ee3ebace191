#pragma once
// Failures of the drive and settings layer, carried as exceptions with a code and a text.
#include <QString>
#include <stdexcept>

namespace qv::win {

enum ErrorCode {
    ErrNoDrive = 1,     // the letter maps to no drive
    ErrNotReady = 2,    // the drive's root is missing (no medium)
    ErrNoDirectory = 3, // the directory does not exist or cannot be entered
    ErrSettings = 4,    // the settings store could not be written
};

class Error : public std::runtime_error {
public:
    Error(int code, const QString& text) : std::runtime_error(text.toStdString()), code_(code) {}
    int code() const { return code_; }
    QString text() const { return QString::fromStdString(what()); }

private:
    int code_;
};

} // namespace qv::win
