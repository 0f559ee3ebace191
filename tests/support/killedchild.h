#pragma once
// Kill tests: a forked child runs a long command and reports each finished item through a pipe;
// the parent lets it get some way, waits a moment longer and kills it with SIGKILL, as a power
// cut or the desktop's "force quit" would, and then looks at what the tables hold.
#include <QtGlobal>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

// Tells the parent that one more item is done; false when the parent is gone.
inline bool reportItem(int report, qint32 item) {
    return write(report, &item, sizeof item) == sizeof item;
}

// Runs work(report) in a child process, which calls reportItem after each item and never
// returns; kills it after `items` reports and a further delayMicroseconds. Returns the reports
// seen, or -1 when the child ended or could not start before the reports came in.
inline int runKilledAfter(const std::function<void(int)>& work, int items, int delayMicroseconds) {
    int report[2];
    if (pipe(report) != 0)
        return -1;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        ::close(report[0]);
        try {
            work(report[1]);
        } catch (...) {
        }
        _exit(1);
    }
    ::close(report[1]);
    qint32 item = 0;
    int seen = 0;
    while (seen < items && read(report[0], &item, sizeof item) == sizeof item)
        ++seen;
    usleep(useconds_t(delayMicroseconds));
    ::kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(report[0]);
    return seen == items && WIFSIGNALED(status) ? seen : -1;
}

} // namespace qv::test
