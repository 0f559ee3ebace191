// Fixtures for the main program's tests: a private world of drives and settings with a
// program directory on drive P holding the shipped tables the start-up reads.
#pragma once

#include "support/drivesandbox.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class TMainForm;

namespace qv::test {

struct ProgramWorld {
    DriveSandbox drives;
    QString programNative; // the program directory on this machine
    QString workNative;    // C:\QVTEMP\ on this machine (not created)

    // Drive P (labelled programLabel) holds the program directory "P:\QUORV\" with the tables
    // LKALBUM.DB, FOTOINFO.DB and VOLLABEL.DB.
    explicit ProgramWorld(const QString& programLabel = QStringLiteral("PROGDISK"));

    QString programDir() const { return QStringLiteral("P:\\QUORV\\"); }
    // A table of the program directory by file name, as a drive path.
    QString table(const QString& fileName) const { return programDir() + fileName; }
    // Appends a record (field name to value) to a table.
    void append(const QString& table, const QVariantMap& fields) const;
    // The record with that key of a table on its primary key; empty when missing.
    QVariantMap record(const QString& table, const QVariantList& key) const;
    // Makes a file under a native directory.
    static void touch(const QString& native);

    // Starts the program from this world's program directory.
    std::unique_ptr<TMainForm> start() const;
};

} // namespace qv::test
