#pragma once
// Kill tests: a forked child runs a long command and reports each finished run or item through
// a pipe; the parent lets it get some way, waits a moment longer and kills it with SIGKILL, as a
// power cut or the desktop's "force quit" would, and then looks at what the tables hold.
#include <QtGlobal>

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

// Tells the parent that one more run is done; false when the parent is gone.
inline bool reportRun(int report) {
    const char done = 1;
    return write(report, &done, 1) == 1;
}

// Runs work(report) in a child process, which calls reportRun after each run and does not
// return while it has work; kills it after `runs` reports and a further delay. True when the
// reports came in and the kill ended the child.
inline bool killChildAfter(const std::function<void(int)>& work, int runs, useconds_t delay) {
    int report[2];
    if (pipe(report) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::close(report[0]);
        try {
            work(report[1]);
        } catch (...) {
        }
        _exit(1);
    }
    ::close(report[1]);
    char done = 0;
    int seen = 0;
    while (seen < runs && read(report[0], &done, 1) == 1)
        ++seen;
    usleep(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(report[0]);
    return seen == runs && WIFSIGNALED(status);
}

} // namespace qv::test
