#include "acquire/readahead.h"

#include "core/modgear.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <chrono>

namespace {

std::atomic<int> workerOverride{0};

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

ReadAhead::ReadAhead(std::vector<Job> jobs, const QString& temporaryBase)
    : jobs_(std::move(jobs)), readings_(jobs_.size()), temporaryBase_(temporaryBase) {
    const int count = int(std::min<size_t>(size_t(ReadAheadWorkers()), jobs_.size()));
    window_ = size_t(std::max(1, count)) * 2;
    for (int worker = 0; worker < count; ++worker)
        workers_.emplace_back([this, worker] { work(worker); });
}

ReadAhead::~ReadAhead() {
    cancel();
    for (std::thread& worker : workers_)
        worker.join();
}

void ReadAhead::cancel() {
    {
        std::lock_guard lock(lock_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

void ReadAhead::work(int worker) {
    const QString temporaryFile =
        temporaryBase_ + QStringLiteral("-") + QString::number(worker) + QStringLiteral(".bmp");
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock lock(lock_);
            changed_.wait(lock, [this] {
                return cancelled_ || next_ >= jobs_.size() || next_ < consumed_ + window_;
            });
            if (cancelled_ || next_ >= jobs_.size())
                return;
            index = next_++;
        }
        FileReading reading;
        try {
            reading = jobs_[index](temporaryFile);
        } catch (...) {
            // Nothing read ahead: the window's thread reads the file itself and reports.
            reading = FileReading();
        }
        {
            std::lock_guard lock(lock_);
            readings_[index] = std::move(reading);
        }
        changed_.notify_all();
    }
}

std::optional<FileReading> ReadAhead::take(size_t index, const std::function<bool()>& stopped) {
    if (index >= jobs_.size())
        return FileReading();
    {
        std::lock_guard lock(lock_);
        // A job taken before, or dropped, is read by the window's thread itself.
        if (index < consumed_ || cancelled_)
            return FileReading();
        for (size_t passed = consumed_; passed < index; ++passed)
            readings_[passed].reset();
        consumed_ = std::max(consumed_, index);
    }
    changed_.notify_all();
    for (;;) {
        if (stopped && stopped())
            return std::nullopt;
        {
            std::unique_lock lock(lock_);
            changed_.wait_for(lock, EventInterval, [&] { return readings_[index].has_value(); });
            if (cancelled_ && !readings_[index])
                return FileReading();
            if (readings_[index]) {
                std::optional<FileReading> reading = std::move(readings_[index]);
                readings_[index].reset();
                consumed_ = std::max(consumed_, index + 1);
                lock.unlock();
                changed_.notify_all();
                return reading;
            }
        }
        QCoreApplication::processEvents();
    }
}
