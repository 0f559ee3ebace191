/*
 * Copies a caller's UTF-8 string into a QString; null gives empty.
 */
#include "maintain/callcontract.h"

QString FromCaller(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}
