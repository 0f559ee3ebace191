#pragma once
// The engine's own opening of files (engineopen.cpp). Not part of the store's interface.
namespace qv::db::engine {

// Why the latest opening of a file by the engine in this thread failed, when it failed for want
// of space or because the medium failed (ENOSPC, EDQUOT, EIO); 0 when it did not. The engine
// itself does not always keep that reason (a super-journal that cannot be made reads as a file
// that cannot be opened, with no reason).
int latestOpenFailure();

// Why the engine holds the file (a native path) open for reading only, when it is because its
// opening for writing met a failing medium (EIO): that error. 0 when it is not (the medium
// refuses writing, the file has been opened for writing since, or the engine does not hold it
// for reading only at all). Any name of the file answers: it is known by its identity.
int readOnlyFailureOf(const char* nativePath);

} // namespace qv::db::engine
