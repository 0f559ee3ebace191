#pragma once

#include "fielddefs.h"

#include <QString>
#include <QStringList>

// Whole-table operations. A table is named as the session describes (alias or path); every
// operation acts on the table's whole family of files (the table file and its journal files)
// and refuses with DbError(TableInUse) when another opener holds the table in a conflicting way.
namespace qv::db {

// Creates the table from its definition, replacing any table at that path.
void createTable(const QString& table, const TableDef& definition);

// Deletes the table with its family. Throws TableNotFound when there is no table file.
void deleteTable(const QString& table);

// True when the table's file exists.
bool tableExists(const QString& table);

// The table's family: the native paths of the files that exist now.
QStringList tableFamily(const QString& table);

// Moves the table (with its family) to a new path, also across file systems. Never replaces:
// throws TableExists when the target table exists.
void renameTable(const QString& from, const QString& to);

// Copies the table to a new path. With replace false an existing target gives TableExists;
// with replace true the target table is replaced.
void copyTable(const QString& from, const QString& to, bool replace = false);

// The table's fields and indexes in their order (the password is never returned).
TableDef tableDefinition(const QString& table);

// Whether the table is protected by a password.
bool tableHasPassword(const QString& table);

// Adds a primary key or a named secondary index to an existing table. Adding one that exists
// with the same fields and kind succeeds and changes nothing; a different one of the same name
// gives InvalidDefinition. Existing duplicates of a new unique key give KeyViolation.
void addIndex(const QString& table, const IndexDef& index);

// Removes a named secondary index (no error when absent).
void deleteIndex(const QString& table, const QString& indexName);

// Deletes every record of the table; its definition stays.
void emptyTable(const QString& table);

// Gives the free pages of the table's file back to the file system (the file shrinks to what
// its records need). Not inside a unit of work.
void compactTable(const QString& table);

} // namespace qv::db
