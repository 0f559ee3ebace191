#pragma once
// The engine's own opening of files (engineopen.cpp). Not part of the store's interface.
namespace qv::db::engine {

// Why the latest opening of a file by the engine in this thread failed, when it failed for want
// of space or because the medium failed (ENOSPC, EDQUOT, EIO); 0 when it did not. The engine
// itself does not always keep that reason (a super-journal that cannot be made reads as a file
// that cannot be opened, with no reason).
int latestOpenFailure();

} // namespace qv::db::engine
