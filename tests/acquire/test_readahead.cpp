// Adding files with the kit's work read ahead on worker threads: the same records, picture rows
// and thumbnail bytes as with one worker, a bad file in the middle of a batch, Stop and Cancel
// in the middle, and the batch a cancelled dialog leaves behind.
#include "acquire/acquirecall.h"
#include "acquire/addedit.h"
#include "acquire/readahead.h"
#include "core/catalogtables.h"
#include "core/modgear.h"
#include "platform/data/controls.h"
#include "platform/data/datasetmodel.h"
#include "platform/db/tables.h"
#include "support/fakedesktop.h"
#include "support_catalogue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>

using acquiretest::Catalogue;
using qv::ui::MsgResult;

namespace {

QByteArray readNative(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture with edges and colours, so that thumbnails of different files differ.
QImage photo(int width, int height, int seed) {
    QImage img = acquiretest::makeGradient(width, height);
    QPainter p(&img);
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor::fromHsv((seed * 53 + i * 40) % 360, 200, 220));
        p.drawEllipse((seed * 31 + i * 97) % width, (seed * 17 + i * 61) % height, width / 3,
                      height / 4);
    }
    return img;
}

// Writes count JPEGs named C:\IN\<prefix><n>.JPG; the one numbered missing is named, not written.
QStringList writePhotos(Catalogue& cat, const QString& prefix, int count, QSize size,
                        int missing = -1) {
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("C:\\IN\\%1%2.JPG").arg(prefix).arg(i);
        if (i != missing)
            cat.writeImage(name, photo(size.width(), size.height(), i), "JPG");
        files << name;
    }
    return files;
}

QPushButton* buttonOf(QWidget& form, const QString& text) {
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// What a test shares with the read-ahead's workers: the jobs they started, in order, how many
// jobs ran out, how many workers ended, and a gate that holds a job until the test opens it.
// The jobs and probes hold it themselves, so a worker that outlives its test touches nothing
// else of the test.
struct Workers {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<size_t> started;
    int finished = 0;
    int ended = 0;
    bool open = false;
    bool waitedOut = false;

    // Waits until the condition holds (tested with the lock held); false when it did not within
    // a minute, which only a fault makes so.
    bool waitUntil(const std::function<bool()>& holds) {
        std::unique_lock held(lock);
        return changed.wait_for(held, std::chrono::minutes(1), holds);
    }
    void release() {
        {
            std::lock_guard held(lock);
            open = true;
        }
        changed.notify_all();
    }
    // Counts the job as started and holds it until the gate opens (at most a minute: the wait
    // is then marked as run out).
    void startHeld(size_t job) {
        std::unique_lock held(lock);
        started.push_back(job);
        changed.notify_all();
        waitedOut = !changed.wait_for(held, std::chrono::minutes(1), [this] { return open; });
    }
    void finish() {
        {
            std::lock_guard held(lock);
            ++finished;
        }
        changed.notify_all();
    }
    std::vector<size_t> startedJobs() {
        std::lock_guard held(lock);
        return started;
    }
};

// Opens the gate when the test ends, however it ends: no worker stays held after it.
struct OpenAtEnd {
    std::shared_ptr<Workers> workers;
    ~OpenAtEnd() { workers->release(); }
};

// Workers whose job numbered `held` waits at the gate (through the read-ahead's probe) until
// the test opens it.
std::shared_ptr<Workers> holdingJob(size_t held) {
    auto workers = std::make_shared<Workers>();
    SetReadAheadProbe([workers, held](std::optional<size_t> job) {
        if (job == held)
            workers->startHeld(*job);
    });
    return workers;
}

// A job that is held at the gate.
ReadAhead::Job heldJob(const std::shared_ptr<Workers>& workers, size_t index) {
    return [workers, index](const QString&) {
        workers->startHeld(index);
        workers->finish();
        return FileReading();
    };
}

// Everything a save wrote: each record's fields, each picture row and the batch that is left.
struct Outcome {
    QStringList records;
    QList<QByteArray> thumbnails;
    QStringList pictures;
    QStringList batch;
    QStringList messages;
    bool operator==(const Outcome&) const = default;
};

// The buttons that stop a save in its middle: Stop, and Cancel, which then closes the dialog.
struct StopButton {
    const char* name;
    bool cancel;
};
const StopButton StopButtons[] = {{"Stop", false}, {"Cancel", true}};

void press(TAddEditForm& form, const StopButton& button) {
    if (button.cancel)
        form.reject();
    else
        form.StopButnClick();
}

// Lists the files without previews and saves them embedded; the messages are answered by
// answer.
void save(TAddEditForm& form, qv::ui::ScriptedUi& ui, const QStringList& files,
          const std::function<MsgResult()>& answer) {
    form.show();
    ui.answerWith([answer](const qv::ui::MessageRequest&) { return answer(); });
    form.autoPreview = false;
    form.AppendFiles(files, false);
    form.SetAllRows("By Reference", false);
    form.setResult(-1);
    buttonOf(form, "&OK")->click();
}

class ReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
            qputenv("QV_PROGRAM_DIR", QByteArray(QV_TEST_PROGRAM_DIR));
    }
    void TearDown() override { SetReadAheadWorkers(0); }

    // A fresh catalogue with the image pool as the destination.
    std::unique_ptr<Catalogue> catalogue() {
        auto cat = std::make_unique<Catalogue>();
        cat->addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, cat->programDir());
        cat->writeImage("C:\\PROG\\REFERENC.QVX",
                        acquiretest::makeGradient(8, 8, QImage::Format_Indexed8), "BMP");
        SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, "C:\\PROG",
                       "C:\\QVTEMP\\");
        return cat;
    }

    // Files of every kind the save treats apart: large JPEGs (decoded at a reduced scale),
    // small ones, a palette image, a grey one, an undecodable file with a substitute beside it,
    // and a reference with a substitute.
    QStringList writeMixedBatch(Catalogue& cat) {
        QStringList files;
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("C:\\IN\\P%1.JPG").arg(i);
            cat.writeImage(name, photo(i % 2 ? 1600 : 300, i % 2 ? 1200 : 400, i), "JPG");
            files << name;
        }
        cat.writeImage("C:\\IN\\PAL.PNG",
                       photo(200, 150, 9).convertToFormat(QImage::Format_Indexed8), "PNG");
        cat.writeImage("C:\\IN\\GREY.BMP",
                       photo(90, 60, 4).convertToFormat(QImage::Format_Grayscale8), "BMP");
        qv::test::DriveSandbox::writeFile(cat.native("C:\\IN\\BROKEN.JPG"), "no JPEG at all");
        cat.writeImage("C:\\IN\\BROKEN.BMP", photo(40, 30, 5), "BMP");
        cat.writeImage("C:\\IN\\SUB.JPG", photo(700, 500, 6), "JPG");
        cat.writeImage("C:\\IN\\SUB.BMP", photo(64, 48, 7), "BMP");
        files.insert(3, "C:\\IN\\BROKEN.JPG");
        files << "C:\\IN\\PAL.PNG"
              << "C:\\IN\\GREY.BMP"
              << "C:\\IN\\SUB.JPG";
        return files;
    }

    Outcome outcome(TAddEditForm& form, const qv::ui::ScriptedUi& ui) {
        Outcome out;
        qv::db::Cursor c(":QUORVELLA:FOTOINFO.DB");
        for (c.first(); c.hasRecord() && !c.eof(); c.next()) {
            QStringList fields;
            for (const char* name :
                 {"Picture Number", "Position", "Image Type", "Image Size", "Image Width",
                  "Image Height", "Image Bits per pixel", "Image Planes", "Image Colours",
                  "Image Compression", "Image Pages", "Actual File Name", "No Image",
                  "Substitute Image", "Image Reference"})
                fields << c.value(name).toString();
            out.records << fields.join('|');
            out.thumbnails << c.value("Thumbnail").toByteArray();
        }
        if (qv::db::tableExists("C:\\PROG\\AAAAAAAA.DB")) {
            qv::db::Cursor p("C:\\PROG\\AAAAAAAA.DB");
            for (p.first(); p.hasRecord() && !p.eof(); p.next())
                out.pictures << p.value("Picture Number").toString() + "|" +
                                    p.value("Picture Type").toString() + "|" +
                                    QString::number(qHash(p.value("Picture").toByteArray()));
        }
        qv::db::Cursor& s = form.StorageTable;
        if (s.isOpen())
            for (s.first(); s.hasRecord() && !s.eof(); s.next())
                out.batch << s.value("Image Location").toString();
        out.messages = ui.texts();
        return out;
    }

    // Lists the batch and saves it with the given number of workers.
    Outcome addWith(int workers, bool previews, bool embed) {
        SetReadAheadWorkers(workers);
        auto cat = catalogue();
        const QStringList files = writeMixedBatch(*cat);
        qv::ui::ScriptedUi ui;
        TAddEditForm form;
        EXPECT_TRUE(form.setUpOk);
        form.autoPreview = previews;
        form.AppendFiles(files, false);
        form.SetAllRows("By Reference", !embed);
        form.StorageTable.findKey({files.size()});
        form.StorageTable.edit();
        form.StorageTable.setValue("By Reference", true);
        form.StorageTable.setValue("Substitute Image", true);
        form.StorageTable.post();
        form.SaveBatchImages();
        return outcome(form, ui);
    }

    // The error logs of the saves go to a desktop program of the test's own.
    qv::test::FakeDesktop desktop;
};

TEST_F(ReadAheadTest, ManyWorkersStoreWhatOneWorkerStores) {
    struct Case {
        bool previews, embed;
    } cases[] = {{true, true}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "previews " << c.previews << " embed " << c.embed);
        const Outcome one = addWith(1, c.previews, c.embed);
        const Outcome many = addWith(6, c.previews, c.embed);
        ASSERT_EQ(one.records.size(), 10);
        EXPECT_EQ(many.records, one.records);
        EXPECT_TRUE(many.thumbnails == one.thumbnails);
        EXPECT_EQ(many.pictures, one.pictures);
        EXPECT_EQ(many.batch, one.batch);
        EXPECT_EQ(many.messages, one.messages);
        // Each thumbnail is a real one, not the placeholder, but for the undecodable file.
        EXPECT_EQ(QImage::fromData(ThumbnailBitmapBytes(many.thumbnails[1])).width(), 128);
        EXPECT_EQ(QImage::fromData(ThumbnailBitmapBytes(many.thumbnails[3])).width(), 8);
    }
}

// The thumbnails made on the workers are the bytes the window's thread makes of the same file.
TEST_F(ReadAheadTest, WorkerThumbnailsAreTheWindowThreadsBytes) {
    SetReadAheadWorkers(4);
    auto cat = catalogue();
    const QStringList files = writeMixedBatch(*cat);
    acquiretest::KitSession kit;
    ASSERT_TRUE(kit.loaded());
    std::vector<ReadAhead::Job> jobs;
    for (const QString& file : files) {
        const QString native = cat->native(file);
        jobs.push_back([file, native](const QString& temporaryFile) {
            FileReading reading;
            reading.readThumbnail(file, native, temporaryFile);
            return reading;
        });
    }
    ReadAhead ahead(std::move(jobs), QDir(cat->native("C:\\QVTEMP")).filePath("~~__rft"));
    for (size_t i = 0; i < size_t(files.size()); ++i) {
        const std::optional<FileReading> reading = ahead.take(i, {});
        ASSERT_TRUE(reading);
        const ThumbnailReading ahead = reading->thumbnail(files[i], "C:\\QVTEMP\\UNUSED.BMP");
        const ThumbnailReading here = ReadThumbnail(files[i], "C:\\QVTEMP\\~~__rft.bmp");
        EXPECT_EQ(ahead.loaded, here.loaded) << files[i].toStdString();
        EXPECT_TRUE(ahead.blob == here.blob) << files[i].toStdString();
        EXPECT_EQ(ahead.loaded, !files[i].contains("BROKEN"));
    }
    EXPECT_FALSE(QFileInfo::exists(cat->native("C:\\QVTEMP\\UNUSED.BMP")));
    EXPECT_TRUE(QDir(cat->native("C:\\QVTEMP")).entryList(QDir::Files).isEmpty());
}

// A file that a worker cannot decode fails its own row, as a decode on the window's thread
// does; the files after it are stored.
TEST_F(ReadAheadTest, ABadFileInTheMiddleGetsItsErrorRowAndTheRestAreStored) {
    SetReadAheadWorkers(4);
    auto cat = catalogue();
    const QStringList files = writePhotos(*cat, "F", 7, {800, 600});
    // Its header names a frame, so its pages are counted, but its data cannot be decoded.
    QByteArray bad = readNative(cat->native(files[3]));
    const int scan = bad.indexOf(QByteArray("\xff\xda", 2));
    ASSERT_GT(scan, 0);
    bad.truncate(scan);
    qv::test::DriveSandbox::writeFile(cat->native(files[3]), bad);

    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    form.autoPreview = false;
    form.AppendFiles(files, false);
    form.SetAllRows("By Reference", false);
    EXPECT_FALSE(form.SaveBatchImages());
    const Outcome out = outcome(form, ui);
    ASSERT_EQ(out.records.size(), 7);
    EXPECT_TRUE(out.records[3].endsWith("|" + files[3] + "|true|false|true"))
        << out.records[3].toStdString();
    EXPECT_TRUE(out.records[6].startsWith("7|7|JPG|")) << out.records[6].toStdString();
    // Each record keeps its file's length, the bad one's too.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out.records[i].section('|', 3, 3).toLongLong(),
                  QFileInfo(cat->native(files[i])).size());
    EXPECT_EQ(out.pictures.size(), 6);
    // Stored, the bad file has left the batch with the others; the log tells of it.
    EXPECT_EQ(out.batch, QStringList());
    EXPECT_TRUE(QString::fromLocal8Bit(readNative(cat->native("C:\\QVTEMP\\ERRORS.TXT")))
                    .endsWith(files[3] +
                              " - Image data is un-readable - Imported as a File Reference.\r\n"));
}

// Panoramas wider than the codec library's policy allows (a phone's are often wider than 16,000
// pixels) are stored embedded as images with their information and thumbnails, like any photo:
// JPEGs, PNGs and TIFFs (LZW, as libtiff's raw2tiff writes them).
TEST_F(ReadAheadTest, PanoramasAreStoredEmbeddedAsImages) {
    SetReadAheadWorkers(4);
    auto cat = catalogue();
    const QSize wide{17000, 600};
    QStringList files =
        writePhotos(*cat, "WIDE", 1, wide) + writePhotos(*cat, "WIDER", 1, {65500, 200});
    cat->writeImage("C:\\IN\\WIDE.PNG", photo(wide.width(), wide.height(), 3), "PNG");
    const QString tiff = cat->native("C:\\IN\\WIDE.TIF");
    {
        const QImage picture = photo(wide.width(), wide.height(), 4);
        QFile raw(tiff + ".raw");
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        for (int y = 0; y < picture.height(); ++y)
            raw.write(reinterpret_cast<const char*>(picture.constScanLine(y)), wide.width() * 3);
        raw.close();
        ASSERT_EQ(QProcess::execute("raw2tiff", {"-w", QString::number(wide.width()), "-l",
                                                 QString::number(wide.height()), "-b", "3", "-p",
                                                 "rgb", "-c", "lzw", raw.fileName(), tiff}),
                  0);
        raw.remove();
    }
    files << "C:\\IN\\WIDE.PNG"
          << "C:\\IN\\WIDE.TIF";
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    save(form, ui, files, [] { return MsgResult::Yes; });
    const Outcome out = outcome(form, ui);
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join('|').toStdString();
    ASSERT_EQ(out.records.size(), 4);
    const struct {
        QSize size;
        const char* type;
        const char* compression;
    } expected[] = {{wide, "JPG", "JPEG"},
                    {{65500, 200}, "JPG", "JPEG"},
                    {wide, "PNG", "DEFLATE"},
                    {wide, "TIF", "LZW"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        EXPECT_EQ(out.records[i],
                  QStringLiteral("%1|%1|%2|%3|%4|%5|24|1|16777216|%6|1||false|false|false")
                      .arg(i + 1)
                      .arg(expected[i].type)
                      .arg(QFileInfo(cat->native(files[i])).size())
                      .arg(expected[i].size.width())
                      .arg(expected[i].size.height())
                      .arg(expected[i].compression));
        EXPECT_EQ(QImage::fromData(ThumbnailBitmapBytes(out.thumbnails[i])).width(), 128);
        EXPECT_EQ(out.pictures[i].section('|', 0, 1), QStringLiteral("%1|IMAGE").arg(i + 1));
    }
    EXPECT_TRUE(out.batch.isEmpty());
}

// Stop or Cancel pressed in the middle of a save: the files stored before are whole and the rest
// stay in the batch for another try; Cancel then closes the dialog.
TEST_F(ReadAheadTest, StopOrCancelInTheMiddleLeaveTheStoredFilesWhole) {
    for (const StopButton& c : StopButtons) {
        SCOPED_TRACE(c.name);
        SetReadAheadWorkers(4);
        auto cat = catalogue();
        const QStringList files = writePhotos(*cat, "S", 10, {900, 700}, 4);
        qv::ui::ScriptedUi ui;
        TAddEditForm form;
        // The question about the missing fifth file is where the user presses the button.
        save(form, ui, files, [&form, &c] {
            press(form, c);
            return MsgResult::Yes;
        });
        const Outcome out = outcome(form, ui);
        ASSERT_EQ(out.records.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(out.records[i].startsWith(QStringLiteral("%1|%1|JPG|").arg(i + 1)));
            EXPECT_EQ(QImage::fromData(ThumbnailBitmapBytes(out.thumbnails[i])).width(), 128);
            EXPECT_EQ(out.pictures[i].section('|', 0, 1), QStringLiteral("%1|IMAGE").arg(i + 1));
        }
        EXPECT_EQ(out.pictures.size(), 4);
        EXPECT_EQ(ui.texts().size(), 1); // the question; no log after a Stop
        EXPECT_EQ(form.isVisible(), !c.cancel);
        EXPECT_EQ(form.result(), c.cancel ? QDialog::Rejected : -1);
        qv::db::Cursor batch("C:\\QVTEMP\\STORAGE.DB");
        QStringList left;
        for (batch.first(); batch.hasRecord() && !batch.eof(); batch.next())
            left << batch.value("Image Location").toString();
        EXPECT_EQ(left, files.mid(4));
    }
}

// While the loop waits for a reading, Stop is seen, and the jobs not started are dropped at
// once: once the two running jobs are let go, a reading asked for is read by the window's
// thread, and no job starts.
TEST_F(ReadAheadTest, StopWhileWaitingForAReadingDropsThePendingJobs) {
    SetReadAheadWorkers(2);
    const auto workers = std::make_shared<Workers>();
    const OpenAtEnd opening{workers};
    std::vector<ReadAhead::Job> jobs;
    for (size_t i = 0; i < 40; ++i)
        jobs.push_back(heldJob(workers, i));
    ReadAhead ahead(std::move(jobs), QDir::temp().filePath("qv-readahead"));
    ASSERT_TRUE(workers->waitUntil([&] { return workers->started.size() == 2; }));
    bool stop = false;
    QTimer::singleShot(0, [&stop] { stop = true; });
    EXPECT_FALSE(ahead.take(0, [&stop] { return stop; }));
    workers->release();
    const std::optional<FileReading> later = ahead.take(5, {});
    ASSERT_TRUE(later);
    ASSERT_TRUE(workers->waitUntil([&] { return workers->finished >= 2; }));
    std::vector<size_t> started = workers->startedJobs();
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (std::vector<size_t>{0, 1}));
}

// Stop or Cancel pressed while a save runs drops the read-ahead's jobs not started at once, not
// when the save next looks: the one worker is held in the seventh job when the question about
// the missing fifth file comes; the button is pressed there and the worker let go, and it ends
// after its job instead of starting another.
TEST_F(ReadAheadTest, StopOrCancelDropTheJobsNotStartedAtOnce) {
    for (const StopButton& c : StopButtons) {
        SCOPED_TRACE(c.name);
        SetReadAheadWorkers(1);
        const auto workers = std::make_shared<Workers>();
        const OpenAtEnd opening{workers};
        SetReadAheadProbe([workers](std::optional<size_t> job) {
            if (job == size_t(6)) {
                workers->startHeld(*job);
                return;
            }
            std::lock_guard held(workers->lock);
            if (job)
                workers->started.push_back(*job);
            else
                ++workers->ended;
            workers->changed.notify_all();
        });
        auto cat = catalogue();
        const QStringList files = writePhotos(*cat, "S", 10, {300, 200}, 4);
        qv::ui::ScriptedUi ui;
        TAddEditForm form;
        save(form, ui, files, [&] {
            EXPECT_TRUE(workers->waitUntil([&] {
                return std::find(workers->started.begin(), workers->started.end(), size_t(6)) !=
                       workers->started.end();
            }));
            press(form, c);
            workers->release();
            EXPECT_TRUE(workers->waitUntil(
                [&] { return workers->ended == 1 || workers->started.size() > 7; }));
            return MsgResult::Yes;
        });
        SetReadAheadProbe({});
        EXPECT_EQ(ui.texts().size(), 1);
        EXPECT_EQ(workers->startedJobs(), (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6}));
        EXPECT_FALSE(workers->waitedOut);
        EXPECT_EQ(outcome(form, ui).records.size(), 4);
    }
}

// The batch's rows as a reader outside the program finds them (what has been committed): for
// each row in the batch's order, whether it holds a preview.
QList<bool> committedPreviews(const QString& nativeFile) {
    QList<bool> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(nativeFile).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT \"Thumbnail\" IS NOT NULL FROM records ORDER BY "
                               "\"Image Number\"",
                               -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                rows << (sqlite3_column_int(stmt, 0) != 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

// The batch's rows as the program reads them (previews the listing has put in and not yet made
// durable included): for each row in the batch's order, whether it holds a preview.
QList<bool> shownPreviews() {
    QList<bool> rows;
    qv::db::Cursor batch("C:\\QVTEMP\\STORAGE.DB");
    for (batch.first(); batch.hasRecord() && !batch.eof(); batch.next())
        rows << !batch.isNull("Thumbnail");
    return rows;
}

// Looks at the dialog every few milliseconds while it lists files, until the moment has come;
// then acts once. Bounded: a moment that never comes ends the wait after a minute.
class Watch {
public:
    Watch(const std::function<bool()>& moment, const std::function<void()>& act) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, moment, act] {
            if (acted_ || !moment())
                return;
            acted_ = true;
            timer_.stop();
            act();
        });
        timer_.start();
    }
    bool acted() const { return acted_; }

private:
    QTimer timer_;
    bool acted_ = false;
};

// Cancel while the files are listed with previews closes the dialog at once, without waiting
// for a preview still being read (the fifth, held on its worker); the rows listed stay in the
// batch, in the order of the listing, those whose previews came with them.
TEST_F(ReadAheadTest, CancelWhileListingClosesAndKeepsTheRowsListedSoFar) {
    SetReadAheadWorkers(2);
    const auto workers = holdingJob(4);
    const OpenAtEnd opening{workers};
    auto cat = catalogue();
    const QStringList files = writePhotos(*cat, "L", 30, {1200, 900});
    const QString storage = cat->native("C:\\QVTEMP\\STORAGE.DB");
    QList<bool> previews(files.size(), false);
    for (int i = 0; i < 4; ++i)
        previews[i] = true;
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    form.show();
    form.setResult(-1);
    QPushButton* cancel = buttonOf(form, "&Cancel");
    ASSERT_NE(cancel, nullptr);
    const Watch watch([&] { return shownPreviews() == previews; },
                      [cancel] {
                          EXPECT_TRUE(cancel->isEnabled());
                          QTest::mouseClick(cancel, Qt::LeftButton);
                      });
    form.AppendFiles(files, false);
    SetReadAheadProbe({});
    EXPECT_TRUE(watch.acted());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
    {
        // Closed while the read was still held.
        std::lock_guard held(workers->lock);
        EXPECT_FALSE(workers->open);
    }
    qv::db::Cursor batch("C:\\QVTEMP\\STORAGE.DB");
    QStringList left;
    for (batch.first(); batch.hasRecord() && !batch.eof(); batch.next())
        left << batch.value("Image Location").toString();
    EXPECT_EQ(left, files);
    EXPECT_EQ(committedPreviews(storage), previews);
}

// The listing posts each row to the batch at once and shows it in the grid, the Stop button
// offered, while the previews are still being read; each preview goes into its row as it comes,
// in the rows' order. The sixth file's preview is held on its worker: the grid then shows all
// twelve rows, which the batch on disk holds, the first five with their previews, the newest in
// the preview picture, and the listing goes on; once the worker is let go, every row gets its
// preview, and the batch on disk holds them all.
TEST_F(ReadAheadTest, ListingShowsEachRowAtOnceAndItsPreviewAsItComes) {
    SetReadAheadWorkers(2);
    const auto workers = holdingJob(5);
    const OpenAtEnd opening{workers};
    auto cat = catalogue();
    const QStringList files = writePhotos(*cat, "R", 12, {640, 480});
    const QString storage = cat->native("C:\\QVTEMP\\STORAGE.DB");
    qv::ui::ScriptedUi ui;
    ui.fileAnswer({true, files, 1});
    TAddEditForm form;
    ASSERT_TRUE(form.setUpOk);
    form.show();
    QPushButton* stop = buttonOf(form, "Stop");
    QPushButton* ok = buttonOf(form, "&OK");
    ASSERT_NE(stop, nullptr);
    int gridRows = -1;
    qsizetype rowsOnDisk = -1;
    QSize previewShown;
    bool stopOffered = false;
    bool okOffered = true;
    const QList<bool> firstFive = {true,  true,  true,  true,  true,  false,
                                   false, false, false, false, false, false};
    const Watch watch(
        [&] {
            return form.FileGrid->model() && form.FileGrid->model()->rowCount() == files.size() &&
                   form.FileGrid->currentIndex().row() == 4 && shownPreviews() == firstFive;
        },
        [&] {
            gridRows = form.FileGrid->model()->rowCount();
            rowsOnDisk = committedPreviews(storage).size();
            previewShown = form.DBImage1->pixmap().size();
            stopOffered = stop->isVisible() && stop->isEnabled();
            okOffered = ok->isEnabled();
            workers->release();
        });
    QTest::mouseClick(buttonOf(form, "&Select"), Qt::LeftButton);
    SetReadAheadProbe({});
    ASSERT_TRUE(watch.acted()) << "the rows and the first previews never showed while listing";
    EXPECT_EQ(gridRows, files.size());
    EXPECT_EQ(rowsOnDisk, files.size());
    // The grid stands on the newest preview, which the preview picture shows.
    EXPECT_EQ(previewShown, QSize(128, 96));
    EXPECT_TRUE(stopOffered);
    EXPECT_FALSE(okOffered);
    EXPECT_FALSE(workers->waitedOut);
    // The listing is over: every row has its preview, and the dialog takes commands again.
    EXPECT_EQ(committedPreviews(storage), QList<bool>(files.size(), true));
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(ok->isEnabled());
    qv::db::Cursor& batch = form.StorageTable;
    int row = 0;
    for (batch.first(); batch.hasRecord() && !batch.eof(); batch.next(), ++row) {
        EXPECT_EQ(batch.value("Image Location").toString(), files[row]);
        EXPECT_EQ(
            QImage::fromData(ThumbnailBitmapBytes(batch.value("Thumbnail").toByteArray())).size(),
            QSize(128, 96));
    }
    EXPECT_EQ(row, files.size());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
}

// Stop ends a listing and keeps the rows listed so far, whether it comes while rows are listed
// (pressed at the notice about a pipe among the files: the files after it are not listed) or
// while previews are still read (the fourth held on its worker: every row stays, the first three
// with their previews). The dialog then takes commands again, and OK stores the rows kept.
TEST_F(ReadAheadTest, StopEndsTheListingAndKeepsTheRowsListedSoFar) {
    enum class When { Listing, Previewing };
    const struct {
        const char* name;
        When when;
    } cases[] = {{"while rows are listed", When::Listing},
                 {"while previews are read", When::Previewing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetReadAheadWorkers(2);
        // The fourth preview held (when previews are what Stop meets).
        const auto workers =
            c.when == When::Previewing ? holdingJob(3) : std::make_shared<Workers>();
        const OpenAtEnd opening{workers};
        auto cat = catalogue();
        QStringList files = writePhotos(*cat, "T", 6, {400, 300});
        const QString storage = cat->native("C:\\QVTEMP\\STORAGE.DB");
        qv::ui::ScriptedUi ui;
        TAddEditForm form;
        ASSERT_TRUE(form.setUpOk);
        form.show();
        QPushButton* stop = buttonOf(form, "Stop");
        ASSERT_NE(stop, nullptr);
        QStringList kept = files;
        QList<bool> previews;
        std::unique_ptr<Watch> watch;
        if (c.when == When::Listing) {
            const QString pipe = cat->native("C:\\IN\\PIPE.JPG");
            ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            files.insert(4, "C:\\IN\\PIPE.JPG");
            kept = files.mid(0, 4);
            ui.answerWith([stop](const qv::ui::MessageRequest&) {
                EXPECT_TRUE(stop->isVisible() && stop->isEnabled());
                QTest::mouseClick(stop, Qt::LeftButton);
                return MsgResult::Ok;
            });
        } else {
            previews = {true, true, true, false, false, false};
            watch = std::make_unique<Watch>([&] { return shownPreviews() == previews; },
                                            [&] {
                                                QTest::mouseClick(stop, Qt::LeftButton);
                                                workers->release();
                                            });
        }
        form.AppendFiles(files, false);
        SetReadAheadProbe({});
        if (watch) {
            EXPECT_TRUE(watch->acted()) << "Stop was never pressed";
        }
        QStringList listed;
        qv::db::Cursor& batch = form.StorageTable;
        for (batch.first(); batch.hasRecord() && !batch.eof(); batch.next())
            listed << batch.value("Image Location").toString();
        EXPECT_EQ(listed, kept);
        if (!previews.isEmpty()) {
            EXPECT_EQ(committedPreviews(storage), previews);
        }
        EXPECT_FALSE(stop->isVisible());
        EXPECT_TRUE(form.commandsEnabled());
        EXPECT_FALSE(form.stopRequest);
        // The stop was the listing's: OK stores every row kept.
        form.setResult(-1);
        ui.clear();
        QTest::mouseClick(buttonOf(form, "&OK"), Qt::LeftButton);
        EXPECT_EQ(form.result(), QDialog::Accepted) << ui.texts().join(" | ").toStdString();
        EXPECT_EQ(outcome(form, ui).records.size(), kept.size());
    }
}

// A read-ahead that ends while a worker is still in a read (a file on a hung medium) does not
// wait for that read: the dialog's Cancel or Stop returns at once, and the worker ends by itself
// once its read returns, its reading thrown away. The worker here is held inside its job until
// the read-ahead is gone; had the end waited for it, the job would have run out its patience.
TEST_F(ReadAheadTest, AnEndingReadAheadDoesNotWaitForAReadStillRunning) {
    SetReadAheadWorkers(2);
    const auto workers = std::make_shared<Workers>();
    const OpenAtEnd opening{workers};
    std::vector<ReadAhead::Job> jobs;
    jobs.push_back(heldJob(workers, 0));
    jobs.push_back([](const QString&) { return FileReading(); });
    {
        ReadAhead ahead(std::move(jobs), QDir::temp().filePath("~~__rft"));
        ASSERT_TRUE(workers->waitUntil([&] { return !workers->started.empty(); }));
    }
    // Gone, while its first job still waits.
    {
        std::lock_guard held(workers->lock);
        EXPECT_EQ(workers->finished, 0);
    }
    workers->release();
    ASSERT_TRUE(workers->waitUntil([&] { return workers->finished == 1; })); // ended by itself
    EXPECT_FALSE(workers->waitedOut);
}

// A worker still in its job when the process ends (a read that a hung medium holds) neither
// holds the exit up nor has the process's teardown run under it: the exit waits a moment, and
// then the process ends with its exit status, the rest of its teardown not run.
TEST(ReadAheadExit, AWorkerStillInItsJobEndsWithTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("torn down\n", stderr); });
            SetReadAheadWorkers(1);
            const auto workers = std::make_shared<Workers>();
            std::vector<ReadAhead::Job> jobs;
            jobs.push_back(heldJob(workers, 0));
            {
                ReadAhead ahead(std::move(jobs), QDir::temp().filePath("qv-readahead"));
                workers->waitUntil([&] { return !workers->started.empty(); });
            }
            std::exit(3);
        },
        testing::ExitedWithCode(3), testing::Not(testing::HasSubstr("torn down")));
}

} // namespace
