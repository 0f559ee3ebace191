#pragma once
// The buffers that a library's caller hands in: a text goes in whole, as UTF-8 with its
// terminating zero, or not at all, since a cut path or label would name something else.
#include <QString>

// True when text with its terminating zero fits a buffer of bufferSize bytes as UTF-8.
bool FitsCallerBuffer(const QString& text, int bufferSize);

// Writes text and its terminating zero into the caller's buffer when it fits whole and returns
// true; a text that does not fit leaves the buffer untouched and gives false.
bool CopyToCallerBuffer(const QString& text, char* buffer, int bufferSize);
