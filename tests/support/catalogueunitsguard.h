#pragma once
// The catalogue's units of one test, for as long as the guard lives: the commit records in the
// catalogue's QVUNITS folder and recovery judged by the catalogue's places, as the program sets
// them at its start. Then the unit connection opened there is closed and the folder and places
// are the process's own again, so a later test of the same process never opens its units in a
// folder a finished test's sandbox took away.
#include "core/catalogueunits.h"
#include "platform/db/unit.h"

#include <QString>

namespace qv::test {

class CatalogueUnits {
public:
    explicit CatalogueUnits(const QString& programDir) { UseCatalogueUnits(programDir); }
    ~CatalogueUnits() {
        qv::db::setUnitDirectory(QString());
        qv::db::setUnitPlaces({});
    }
    CatalogueUnits(const CatalogueUnits&) = delete;
    CatalogueUnits& operator=(const CatalogueUnits&) = delete;
};

} // namespace qv::test
