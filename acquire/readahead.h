#pragma once
// Reading the files of a batch ahead of the window's thread. The kit's work on a file (its page
// count, its image information, its reduced decode made into a thumbnail) and its length run on
// worker threads, as many as the machine has cores, a few files ahead of the loop that takes the
// readings one after the other in the batch's order. That loop stays on the window's thread with
// its tables, questions and message boxes. Workers touch no table, widget or drive map: they get
// native paths and keep what the kit and the file system answered. What a reading lacks (a file
// that a worker did not find, a file that the loop asks about unexpectedly) the window's thread
// reads itself with the same calls, so the results never depend on what was read ahead.
#include "acquire/storepipeline.h"

#include <QHash>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct PageCount {
    AT_ERRCOUNT errors = 1;
    AT_INT pages = 0;
};

struct FileInformation {
    AT_ERRCOUNT errors = 1;
    AT_MODE fileType = 0;
    AT_MODE compression = 0;
    AT_INFO_RECORD record{};
};

// A file loaded by the kit and made into a thumbnail. Not loaded: the kit could not decode the
// file; loaded with a step other than Made: the thumbnail failed at that step.
struct ThumbnailReading {
    bool loaded = false;
    ThumbnailStep step = ThumbnailStep::Made;
    QByteArray blob;
};

// The kit's answers, each read with one call (a thumbnail with one decode). Paths are drive
// paths on the window's thread, native paths on a worker.
PageCount ReadPageCount(const QString& path);
FileInformation ReadFileInformation(const QString& path);
ThumbnailReading ReadThumbnail(const QString& path, const QString& temporaryFile);

// What was read ahead of one file, by the drive paths that the window's thread asks with.
class FileReading {
public:
    // A worker's side: reads the file at the native path and keeps the answer under the drive
    // path; a file that is not there is left to the window's thread (nothing is returned).
    std::optional<PageCount> readPageCount(const QString& file, const QString& native);
    void readInformation(const QString& file, const QString& native);
    void readThumbnail(const QString& file, const QString& native, const QString& temporaryFile);
    void readSize(const QString& file, const QString& native);
    // Whether the candidate (a drive path, at its native path) is a regular file other than the
    // file itself: the substitute of the file when it is, else empty. Kept under the file.
    QString readSubstitute(const QString& file, const QString& native, const QString& candidate,
                           const QString& nativeCandidate);

    // The window's side: the answer read ahead, else read now.
    PageCount pageCount(const QString& file) const;
    FileInformation information(const QString& file) const;
    ThumbnailReading thumbnail(const QString& file, const QString& temporaryFile) const;
    // The file's length measured without opening it, or -1 when it is no regular file.
    qint64 size(const QString& file) const;
    // The file's substitute as read ahead (empty when there is none); nothing when it was not
    // read ahead.
    std::optional<QString> substitute(const QString& file) const;

private:
    QHash<QString, qint64> sizes_;
    QHash<QString, QString> substitutes_;
    QHash<QString, PageCount> pages_;
    QHash<QString, FileInformation> information_;
    QHash<QString, ThumbnailReading> thumbnails_;
};

// The number of worker threads: as many as the machine has cores, at least one.
int ReadAheadWorkers();
// Sets the number of worker threads (tests and benchmarks); 0 restores the machine's count.
void SetReadAheadWorkers(int count);

// Tests: told on a worker of each job it starts (its index), before the job runs, and of its
// own end (nothing). A read-ahead keeps the probe set when it started.
using ReadAheadProbe = std::function<void(std::optional<size_t> job)>;
void SetReadAheadProbe(ReadAheadProbe probe);

// Runs one job per file on the worker threads, never more than 64 files (or twice the workers'
// number, when that is more) ahead of the last reading taken, so that memory stays bounded
// whatever the batch's size.
class ReadAhead {
public:
    // A job reads one file; temporaryFile is a native path of its worker's own.
    using Job = std::function<FileReading(const QString& temporaryFile)>;

    // Starts the workers. temporaryBase is the native path that the workers' temporary files
    // begin with; each read-ahead gives its workers names of their own under it.
    ReadAhead(std::vector<Job> jobs, const QString& temporaryBase);
    // Drops the jobs not started and ends at once: an idle worker is joined, a worker still in
    // a job (a read that waits on a slow or hung medium) is left to end by itself after it, its
    // reading thrown away, so Cancel and Stop never wait on a read. The process's exit waits a
    // moment for such workers; one still in its job then ends with the process, which runs
    // nothing more of its teardown under it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The reading of a job, at or after the last one taken (the jobs passed over are dropped).
    // Waits letting the window's events run; empty when stopped() became true meanwhile, and
    // then the jobs not started are dropped.
    std::optional<FileReading> take(size_t index, const std::function<bool()>& stopped);
    // Waits at most the patience for take(index) to be able to return at once: true when the
    // reading is there, or will never be (the job was taken, dropped or cancelled). A patience
    // of zero only looks.
    bool awaitReading(size_t index, std::chrono::milliseconds patience) const;
    // Drops every job not started yet: no job starts once it returns.
    void cancel();

private:
    // What the workers share with the window's thread; it lives as long as the last of them.
    struct State {
        std::vector<Job> jobs;
        std::vector<std::optional<FileReading>> readings;
        QString temporaryBase;
        size_t window = 1;
        mutable std::mutex lock;
        mutable std::condition_variable changed;
        size_t next = 0;     // the next job to start
        size_t consumed = 0; // the jobs before it are taken or dropped
        bool cancelled = false;
        std::vector<bool> busy; // per worker: inside a job
        // Per worker: left to end by itself (set before it is let go, read when it ends).
        std::unique_ptr<std::atomic<bool>[]> left;
        ReadAheadProbe probe;
    };
    static void work(const std::shared_ptr<State>& state, int worker);

    std::shared_ptr<State> state_;
    std::vector<std::thread> workers_;
};
