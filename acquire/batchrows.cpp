/*
 * Groups writes to the batch work tables. WorkTableBatch begins a batch on construction and
 * commits it on commit(), commitAndGoOn() or destruction. ChangeTogether runs a change inside one
 * unit of work, and SwapBatchRow uses it to exchange two rows' image numbers.
 */
#include "acquire/batchrows.h"

#include "platform/db/unit.h"

namespace {

// The row being moved is parked on this number, so findKey never meets two rows holding one
// number.
constexpr int SpareImageNumber = -999;

} // namespace

WorkTableBatch::WorkTableBatch(qv::db::Cursor& table) : table_(table) {
    // A batch that is already open is not begun twice.
    if (table_.isOpen() && !table_.inBatch())
        table_.beginBatch();
}

WorkTableBatch::~WorkTableBatch() {
    // Commit errors are swallowed here, because a destructor must not throw.
    try {
        commit();
    } catch (...) {
    }
}

void WorkTableBatch::commit() {
    if (table_.isOpen() && table_.inBatch())
        table_.commitBatch();
}

void WorkTableBatch::commitAndGoOn() {
    commit();
    if (table_.isOpen())
        table_.beginBatch();
}

void ChangeTogether(qv::db::Cursor& table, const std::function<void()>& change) {
    qv::db::UnitOfWork unit;
    qv::db::UnitOfWork::attach({table.table()});
    change();
    unit.commit();
}

bool SwapBatchRow(qv::db::Cursor& batch, bool up) {
    if (!batch.isOpen() || batch.isEmpty() || !batch.hasRecord())
        return false;
    const QString number = QStringLiteral("Image Number");
    const int a = batch.value(number).toInt();
    if (!(up ? batch.prior() : batch.next())) {
        // At the first or last row, the cursor goes back to row a.
        batch.findKey({a});
        return false;
    }
    const int b = batch.value(number).toInt();
    if (a == b)
        return false;
    auto renumber = [&](int from, int to) {
        batch.findKey({from});
        batch.edit();
        batch.setValue(number, to);
        batch.post();
    };
    // Together: a row left at the spare number would be worked first.
    ChangeTogether(batch, [&] {
        renumber(a, SpareImageNumber);
        renumber(b, a);
        renumber(SpareImageNumber, b);
    });
    // For example, a=3 moving up with b=2: 3 becomes -999, 2 becomes 3, and -999 becomes 2. The
    // cursor ends on 2, the moved row.
    batch.findKey({b});
    return true;
}
