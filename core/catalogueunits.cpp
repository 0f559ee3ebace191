#include "core/catalogueunits.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/tools.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/win/drivemap.h"

#include <QFileInfo>
#include <QHash>

namespace {

// The native folder of a drive path; empty when it cannot be reached now.
QString reachableFolder(const QString& drivePath) {
    const QString native = qv::win::toNativePath(drivePath);
    return !native.isEmpty() && QFileInfo(native).isDir() ? native : QString();
}

// Whether a location names a place at all: one that is no full drive path never will.
bool namesAPlace(const QString& drivePath) {
    const qv::win::PathProblem problem = qv::win::resolveDrivePath(drivePath).problem;
    return problem != qv::win::PathProblem::NoDriveLetter &&
           problem != qv::win::PathProblem::ControlCharacter;
}

} // namespace

QString WorkDirectory() {
    return qv::win::windowsDirectory().left(1) + QStringLiteral(":\\QVTEMP\\");
}

qv::db::UnitPlaces CataloguePlaces(const QString& programDir) {
    qv::db::UnitPlaces places;
    const auto add = [&](const QString& drivePath) {
        const QString native = reachableFolder(drivePath);
        if (native.isEmpty())
            places.complete = false;
        else if (!places.folders.contains(native))
            places.folders << native;
    };
    add(programDir);
    // A work directory that is not there yet holds nothing a unit made.
    if (const QString work = reachableFolder(WorkDirectory()); !work.isEmpty())
        places.folders << work;
    places.homeFolders << QStringLiteral("QVTEMP");
    // The label each drive carries now, read once for all its albums.
    QHash<QChar, QString> labels;
    const auto labelOf = [&labels](QChar drive) {
        auto label = labels.constFind(drive);
        if (label == labels.constEnd())
            label = labels.insert(drive, qv::win::volumeLabel(drive));
        return label.value();
    };
    try {
        qv::db::Cursor albums(programDir + LkAlbumTableName);
        for (albums.first(); !albums.eof(); albums.next()) {
            const QString location = albums.value(LocationField).toString();
            if (!namesAPlace(location))
                continue;
            add(location);
            // As the media check: the image pool's disk is any, and a label is asked of the
            // others only where the album records one.
            const QString recorded = albums.value(VolumeLabelField).toString();
            const QString folder = reachableFolder(location);
            if (!recorded.isEmpty() && !folder.isEmpty() &&
                albums.value(AlbumField).toString() != ImagePoolAlbumName)
                places.media << qv::db::UnitPlaces::Medium{
                    folder, recorded, labelOf(qv::win::driveLetterOf(location))};
            const QString table = qv::win::toNativePath(AddBackslash(location) +
                                                        albums.value(TableNameField).toString() +
                                                        QStringLiteral(".DB"));
            if (!table.isEmpty())
                places.placedTables << table;
        }
    } catch (const qv::db::DbError&) {
        places.complete = false;
    }
    for (QChar letter : qv::win::driveLetters()) {
        const QString root = qv::win::driveRoot(letter);
        if (!root.isEmpty())
            places.labelRoots << root;
    }
    return places;
}

void UseCatalogueUnits(const QString& programDir) {
    qv::db::setUnitDirectory(programDir + UnitFolderName);
    qv::db::setUnitPlaces([programDir] { return CataloguePlaces(programDir); });
}
