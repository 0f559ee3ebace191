#pragma once
// Set-wide changes of a catalogue table inside the command's unit of work: one parameterised
// UPDATE per slice of rows, with the walk's progress text ("Albums - Record 501 of 20000")
// shown and the window painted between slices, user input held back until the run ends.
#include "platform/db/connection.h"

#include <QString>
#include <QVariantList>
#include <functional>

// Shows a progress text ("Albums - Record 3 of 10"); may be empty.
using ProgressText = std::function<void(const QString&)>;

// A table attached to the command's connection, with the name its progress texts give it.
struct BulkTable {
    qv::db::Connection& connection;
    QString schema;
    QString what; // "Albums", "Image Files", "Volume/Media List"
};

// Runs "UPDATE ... SET <assignments> WHERE <condition>" over the table's rows in slices in row
// order. The assignments and the condition name fields through qv::db::quoteIdentifier and
// take their values, in order, from values. Before each slice the text of its first row is
// shown, and after the last slice the text of the last row. Returns the rows changed.
int UpdateInSlices(const BulkTable& table, const QString& assignments, const QString& condition,
                   const QVariantList& values, const ProgressText& progress);

// A label or path as the store keeps it: blank text is no value.
QVariant StoredText(const QString& text);
