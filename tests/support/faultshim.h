#pragma once
// Faults from beneath the program (see faultshim.c): the calls a test makes to arm them.
#ifdef __cplusplus
extern "C" {
#endif

enum {
    QV_FAULT_COUNT = 0,    // count the calls, fail none
    QV_FAULT_NO_SPACE = 1, // the n-th call fails with ENOSPC (or the first after it that
                           // needs room: an open that makes no file passes it on)
    QV_FAULT_IO_ERROR = 2, // the n-th call fails with EIO
    QV_FAULT_KILL = 3,     // the process is killed (SIGKILL) at the n-th call
};

// From now on counts the calls (open for writing, write, pwrite, fsync, fdatasync, ftruncate,
// rename, link, unlink, mkdir) on files under the folders (a list ending in a null pointer) and
// strikes at the n-th (n of 0 or less: none). Arming again starts the count anew.
void qv_fault_arm(const char* const* folders, long n, int kind);
// Counts and strikes no more.
void qv_fault_disarm(void);
// The calls counted since the last arming.
long qv_fault_calls(void);
// Whether the armed fault has struck.
int qv_fault_fired(void);
// The call it struck ("open", "pwrite64", "fdatasync", ...); empty when it has not struck.
const char* qv_fault_struck_call(void);
// The file it struck, as the call named it (a path, or the file of a descriptor); empty when it
// has not struck.
const char* qv_fault_struck_file(void);

#ifdef __cplusplus
}
#endif
