/*
 * Runs a list command as one unit of work, committing it only when the command returns true; a
 * false result or a throw leaves it uncommitted and makes the names list drop any pending edit and
 * reread its table.
 */
#include "maintain/listunit.h"

#include "platform/data/dataset.h"
#include "platform/db/unit.h"

namespace {

void showListAgain(qv::data::Dataset& names) {
    if (!names.isOpen())
        return;
    // The error that undid the unit is the one the user is told about.
    try {
        if (names.state() != qv::data::State::Browse)
            names.cancel();
        names.refresh();
    } catch (...) {
    }
}

} // namespace

bool RunListCommand(qv::data::Dataset& names, const std::function<bool()>& command) {
    bool kept = false;
    {
        qv::db::UnitOfWork unit;
        try {
            kept = command();
            if (kept)
                unit.commit();
        } catch (...) {
            unit.rollback();
            showListAgain(names);
            throw;
        }
    }
    // The reread waits until the uncommitted unit has gone out of scope at the brace above.
    if (!kept)
        showListAgain(names);
    return kept;
}
