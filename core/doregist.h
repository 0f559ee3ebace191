#pragma once
// DoRegist: the system's integer and Boolean settings, named by small section and value codes.
// Each section is a group of the settings store, each value a decimal text.
#include <QString>

// The section and value names of the codes; empty for a code outside the tables.
QString RegSectionName(int section);
QString RegValueName(int value);
int RegValueDefault(int value);

// The stored value, or the value's default when the section or value is missing or its text is
// not a number. The margin sections (3, 4, 10) and codes outside the tables read 0 without
// reading anything.
int ReadRegInt(int section, int value);

// Stores the number as decimal text. The margin sections and codes outside the tables are left
// alone. A store that cannot be written raises qv::win::Error.
void WriteRegInt(int section, int value, int number);
