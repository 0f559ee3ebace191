#pragma once
// The units' folder of one test, for as long as the guard lives: then the unit connection
// opened in it is closed and the folder is the process's own again. The folder is a process's
// setting, and the connection stays open in it from one unit to the next: a later test of the
// same process would otherwise open its units in a folder that a finished test's sandbox took
// away with it ("The folder cannot be written.").
#include "platform/db/unit.h"

#include <QString>

namespace qv::test {

class UnitDirectory {
public:
    explicit UnitDirectory(const QString& directory) { qv::db::setUnitDirectory(directory); }
    ~UnitDirectory() { qv::db::setUnitDirectory(QString()); }
    UnitDirectory(const UnitDirectory&) = delete;
    UnitDirectory& operator=(const UnitDirectory&) = delete;
};

} // namespace qv::test
