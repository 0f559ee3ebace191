#include "acquire/readahead.h"

#include "core/modgear.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sched.h>
#include <unistd.h>

namespace {

std::atomic<int> workerOverride{0};

std::mutex probeLock;
ReadAheadProbe probeSet;

// The fewest files read ahead of the last reading taken.
constexpr size_t MinimumReadAhead = 64;

// Workers left to end by themselves. The process does not take down the kit and the codec
// library they run in under them: its exit waits a moment for them (the wait is registered once
// the first worker is left, so it runs before what was set up until then is destroyed). A
// worker still in its job then (a read that a hung medium holds) ends with the process, which
// ends at once with its exit status and runs nothing more of its teardown, as a kill would end
// it: every unit of work is whole or not begun.
struct LeftWorkers {
    std::mutex lock;
    std::condition_variable done;
    int running = 0;
};
// Never destroyed: a worker may count itself out while the process ends.
LeftWorkers& leftWorkers() {
    static auto* left = new LeftWorkers;
    return *left;
}
constexpr auto LeftWorkersPatience = std::chrono::seconds(1);

void endWithLeftWorkers(int status, void*) {
    LeftWorkers& left = leftWorkers();
    bool ended = false;
    {
        std::unique_lock lock(left.lock);
        ended = left.done.wait_for(lock, LeftWorkersPatience, [&] { return left.running == 0; });
    }
    if (ended)
        return;
    std::fflush(nullptr);
    ::_exit(status);
}

// Counts a worker as left; called while its read-ahead's state is locked, so that the worker
// sees the mark when it ends.
void markLeft(std::atomic<bool>& worker) {
    static std::once_flag registered;
    std::call_once(registered, [] { ::on_exit(endWithLeftWorkers, nullptr); });
    LeftWorkers& left = leftWorkers();
    std::lock_guard lock(left.lock);
    ++left.running;
    worker = true;
}

// How long the window's thread waits for a reading before it lets its events run again: Stop
// and Cancel are seen well within half a second.
constexpr auto EventInterval = std::chrono::milliseconds(20);

} // namespace

PageCount ReadPageCount(const QString& path) {
    PageCount count;
    count.errors = gear::IG_page_count_get(path.toLocal8Bit().constData(), &count.pages);
    return count;
}

FileInformation ReadFileInformation(const QString& path) {
    FileInformation info;
    info.errors = gear::IG_info_get(path.toLocal8Bit().constData(), &info.fileType,
                                    &info.compression, &info.record);
    return info;
}

ThumbnailReading ReadThumbnail(const QString& path, const QString& temporaryFile) {
    ThumbnailReading reading;
    HIGEAR image = 0;
    reading.loaded = gear::IG_load_file(path.toLocal8Bit().constData(), &image) == 0;
    if (!reading.loaded)
        return reading;
    reading.step = MakeThumbnailBlob(image, temporaryFile, reading.blob);
    gear::IG_image_delete(image);
    return reading;
}

std::optional<PageCount> FileReading::readPageCount(const QString& file, const QString& native) {
    if (!QFileInfo::exists(native))
        return std::nullopt;
    const PageCount count = ReadPageCount(native);
    pages_.insert(file, count);
    return count;
}

void FileReading::readInformation(const QString& file, const QString& native) {
    if (QFileInfo::exists(native))
        information_.insert(file, ReadFileInformation(native));
}

void FileReading::readThumbnail(const QString& file, const QString& native,
                                const QString& temporaryFile) {
    if (QFileInfo::exists(native))
        thumbnails_.insert(file, ReadThumbnail(native, temporaryFile));
}

void FileReading::readSize(const QString& file, const QString& native) {
    sizes_.insert(file, NativeFileSize(native));
}

QString FileReading::readSubstitute(const QString& file, const QString& native,
                                    const QString& candidate, const QString& nativeCandidate) {
    const QString found = IsSubstituteOf(nativeCandidate, native) ? candidate : QString();
    substitutes_.insert(file, found);
    return found;
}

std::optional<QString> FileReading::substitute(const QString& file) const {
    const auto it = substitutes_.constFind(file);
    return it != substitutes_.constEnd() ? std::optional<QString>(*it) : std::nullopt;
}

qint64 FileReading::size(const QString& file) const {
    const auto it = sizes_.constFind(file);
    return it != sizes_.constEnd() ? *it : DriveFileSize(file);
}

PageCount FileReading::pageCount(const QString& file) const {
    const auto it = pages_.constFind(file);
    return it != pages_.constEnd() ? *it : ReadPageCount(file);
}

FileInformation FileReading::information(const QString& file) const {
    const auto it = information_.constFind(file);
    return it != information_.constEnd() ? *it : ReadFileInformation(file);
}

ThumbnailReading FileReading::thumbnail(const QString& file, const QString& temporaryFile) const {
    const auto it = thumbnails_.constFind(file);
    return it != thumbnails_.constEnd() ? *it : ReadThumbnail(file, temporaryFile);
}

int ReadAheadWorkers() {
    const int count = workerOverride.load();
    return count > 0 ? count : std::max(1, QThread::idealThreadCount());
}

void SetReadAheadWorkers(int count) {
    workerOverride.store(std::max(0, count));
}

void SetReadAheadProbe(ReadAheadProbe probe) {
    std::lock_guard lock(probeLock);
    probeSet = std::move(probe);
}

ReadAhead::ReadAhead(std::vector<Job> jobs, const QString& temporaryBase)
    : state_(std::make_shared<State>()) {
    // Workers of an earlier read-ahead may still be finishing a job: these name their temporary
    // files apart.
    static std::atomic<quint64> serial{0};
    state_->jobs = std::move(jobs);
    state_->readings.resize(state_->jobs.size());
    state_->temporaryBase = temporaryBase + QStringLiteral("-") + QString::number(++serial);
    const int count = int(std::min<size_t>(size_t(ReadAheadWorkers()), state_->jobs.size()));
    // A reading is small (a thumbnail, the file's information), and a file that takes long to
    // decode (a progressive JPEG takes ten times a plain one) must be begun well before the
    // store reaches it, or the store waits for it.
    state_->window = std::max(size_t(std::max(1, count)) * 2, MinimumReadAhead);
    state_->busy.assign(size_t(count), false);
    state_->left = std::make_unique<std::atomic<bool>[]>(size_t(count));
    {
        std::lock_guard lock(probeLock);
        state_->probe = probeSet;
    }
    for (int worker = 0; worker < count; ++worker)
        workers_.emplace_back([state = state_, worker] { work(state, worker); });
}

ReadAhead::~ReadAhead() {
    cancel();
    for (size_t worker = 0; worker < workers_.size(); ++worker) {
        bool busy = false;
        {
            std::lock_guard lock(state_->lock);
            busy = state_->busy[worker];
            if (busy)
                markLeft(state_->left[worker]);
        }
        // A busy worker sees the cancel once its job returns, and holds the state till then.
        if (busy)
            workers_[worker].detach();
        else
            workers_[worker].join();
    }
}

void ReadAhead::cancel() {
    {
        std::lock_guard lock(state_->lock);
        state_->cancelled = true;
    }
    state_->changed.notify_all();
}

void ReadAhead::work(const std::shared_ptr<State>& state, int worker) {
    // The window's thread stores the readings one after another and answers the user: as
    // batch work, the workers never preempt it when it wakes, while they keep an ordinary share
    // of the processors beside the other programs of the machine (a lower priority would leave
    // the add to whatever else runs).
    const sched_param batch{};
    ::sched_setscheduler(::gettid(), SCHED_BATCH, &batch);
    const QString temporaryFile = state->temporaryBase + QStringLiteral("-") +
                                  QString::number(worker) + QStringLiteral(".bmp");
    // A worker left by its read-ahead says so when it ends.
    struct Ending {
        State& state;
        int worker;
        ~Ending() {
            if (state.probe)
                state.probe(std::nullopt);
            if (!state.left[size_t(worker)])
                return;
            LeftWorkers& left = leftWorkers();
            {
                std::lock_guard lock(left.lock);
                --left.running;
            }
            left.done.notify_all();
        }
    } ending{*state, worker};
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock lock(state->lock);
            state->changed.wait(lock, [&] {
                return state->cancelled || state->next >= state->jobs.size() ||
                       state->next < state->consumed + state->window;
            });
            if (state->cancelled || state->next >= state->jobs.size())
                return;
            index = state->next++;
            state->busy[size_t(worker)] = true;
        }
        if (state->probe)
            state->probe(index);
        FileReading reading;
        try {
            reading = state->jobs[index](temporaryFile);
        } catch (...) {
            // Nothing read ahead: the window's thread reads the file itself and reports.
            reading = FileReading();
        }
        {
            std::lock_guard lock(state->lock);
            state->busy[size_t(worker)] = false;
            if (!state->cancelled)
                state->readings[index] = std::move(reading);
        }
        state->changed.notify_all();
    }
}

bool ReadAhead::awaitReading(size_t index, std::chrono::milliseconds patience) const {
    const State& s = *state_;
    if (index >= s.jobs.size())
        return true;
    std::unique_lock lock(s.lock);
    return s.changed.wait_for(lock, patience, [&] {
        return index < s.consumed || s.cancelled || s.readings[index].has_value();
    });
}

std::optional<FileReading> ReadAhead::take(size_t index, const std::function<bool()>& stopped) {
    State& s = *state_;
    if (index >= s.jobs.size())
        return FileReading();
    {
        std::lock_guard lock(s.lock);
        // A job taken before, or dropped, is read by the window's thread itself.
        if (index < s.consumed || s.cancelled)
            return FileReading();
        for (size_t passed = s.consumed; passed < index; ++passed)
            s.readings[passed].reset();
        s.consumed = std::max(s.consumed, index);
    }
    s.changed.notify_all();
    for (;;) {
        if (stopped && stopped()) {
            cancel();
            return std::nullopt;
        }
        {
            std::unique_lock lock(s.lock);
            s.changed.wait_for(lock, EventInterval, [&] { return s.readings[index].has_value(); });
            if (s.cancelled && !s.readings[index])
                return FileReading();
            if (s.readings[index]) {
                std::optional<FileReading> reading = std::move(s.readings[index]);
                s.readings[index].reset();
                s.consumed = std::max(s.consumed, index + 1);
                lock.unlock();
                s.changed.notify_all();
                return reading;
            }
        }
        QCoreApplication::processEvents();
    }
}
