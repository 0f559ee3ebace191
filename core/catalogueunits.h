#pragma once
// The catalogue's units of work: where their commit records lie, and what the recovery of a
// cut-off command may act on. Every path here is a drive path ("C:\PROG\").
#include "platform/db/unit.h"

#include <QString>

// The work directory of the user: QVTEMP at the root of the drive that holds the Windows
// directory ("C:\QVTEMP\").
QString WorkDirectory();

// The places the catalogue owns now, for the recovery of units: the program directory, the
// work directory (this user's, and QVTEMP in the home of the user whose command left a
// record), the location of every album with its picture table and the volume label it records
// (with the label its drive carries now), and the root of every drive for the label files the
// relabelling writes there. Incomplete while the album list cannot be read or a
// location cannot be reached (its drive not ready, its folder away): what lies outside the places
// known then is left for a later start.
qv::db::UnitPlaces CataloguePlaces(const QString& programDir);

// Keeps the commit records of the units in the folder QVUNITS of the program directory, beside
// the catalogue's own tables where every user of the installation finds them, and judges what
// recovery finds there by CataloguePlaces.
void UseCatalogueUnits(const QString& programDir);
