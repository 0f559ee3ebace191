#pragma once
// What the file and scan dialogs do alike with their batch work tables.
#include "platform/db/cursor.h"

#include <functional>

// Makes the posts into a work table durable together when the scope ends, or earlier through
// commit() (before the table is closed, which would undo them).
class WorkTableBatch {
public:
    explicit WorkTableBatch(qv::db::Cursor& table);
    ~WorkTableBatch();
    void commit();
    // Makes the posts so far durable, and batches the posts that follow again.
    void commitAndGoOn();

private:
    qv::db::Cursor& table_;
};

// Runs change, which posts into the table, as one unit of work: its posts become durable
// together when it returns; when it throws, none of them stays and the exception goes on.
void ChangeTogether(qv::db::Cursor& table, const std::function<void()>& change);

// Moves the current row of a batch keyed on "Image Number" one place up or down by swapping
// its number with the neighbour's through a spare number, as one unit of work; the cursor stays
// on the moved row. False at the first or last row, where nothing changes.
bool SwapBatchRow(qv::db::Cursor& batch, bool up);
