// Adding 200 files, among them truncated JPEGs that the kit cannot decode, the process killed
// part-way, again and again: every stored file has its record (and, embedded, its picture row)
// and has left the batch, the numbers have no gaps, and the save that finally runs whole stores
// no file twice. Its own program: the children are forked before the parent has loaded the kit
// or started a unit.
#include "acquire/acquirecall.h"
#include "acquire/addedit.h"
#include "core/catalogtables.h"
#include "core/tools.h"
#include "platform/db/dberror.h"
#include "support/fakedesktop.h"
#include "support_catalogue.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using acquiretest::Catalogue;

namespace {

constexpr int FileCount = 200;

QByteArray md5(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

qint64 storedCount() {
    try {
        return qv::db::Cursor(":QUORVELLA:FOTOINFO.DB").recordCount();
    } catch (const qv::db::DbError&) {
        return -1;
    }
}

// The save in a child process; the parent kills it once `stored` records are there and then
// `delayMs` more have passed (negative: let it finish).
void runSaveKilledAt(qint64 stored, int delayMs) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 1;
        try {
            qv::ui::ScriptedUi ui;
            TAddEditForm form;
            form.autoPreview = false;
            // Whole: every row stored (a save that stored a file as a reference ends with
            // the error log, the batch empty).
            code = form.setUpOk && (form.SaveBatchImages() || form.StorageTable.isEmpty()) ? 0 : 2;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    if (delayMs >= 0) {
        while (storedCount() < stored && waitpid(child, &status, WNOHANG) == 0)
            QThread::usleep(300);
        QThread::msleep(delayMs);
        ::kill(child, SIGKILL);
    }
    waitpid(child, &status, 0);
    if (delayMs < 0)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the last save failed";
}

TEST(AddFilesKilled, EveryStoredFileLeftTheBatchAndTheNextSaveStoresNoFileTwice) {
    if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
        qputenv("QV_PROGRAM_DIR", QByteArray(QV_TEST_PROGRAM_DIR));
    Catalogue cat;
    // The error logs of the saves go to a desktop program of the test's own.
    qv::test::FakeDesktop desktop;
    cat.writeImage("C:\\PROG\\REFERENC.QVX", acquiretest::makeGradient(8, 8), "BMP");
    cat.addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, cat.programDir(), {}, true);
    ASSERT_TRUE(CreatePictureTable("C:\\PROG\\AAAAAAAA.DB"));
    SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, "C:\\PROG\\", "C:\\QVTEMP\\");

    // 200 small JPEGs, each of its own bytes, listed as embedded files; every ninth is cut off
    // before its image data, so that it is stored as a reference.
    QMap<QByteArray, QString> fileOfBytes;
    QSet<QString> undecodable;
    CreateStorageTable("C:\\QVTEMP\\STORAGE.DB");
    {
        qv::db::Cursor batch("C:\\QVTEMP\\STORAGE.DB");
        for (int n = 1; n <= FileCount; ++n) {
            const QString file =
                QStringLiteral("C:\\IN\\IMG%1.JPG").arg(n, 4, 10, QLatin1Char('0'));
            QImage image = acquiretest::makeGradient(48, 32);
            image.setPixel(n % 48, n / 48, qRgb(255, 255, 255));
            const QString native = cat.writeImage(file, image, "JPG");
            QFile f(native);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            f.close();
            if (n % 9 == 0) {
                const qsizetype scan = bytes.indexOf(QByteArray("\xff\xda", 2));
                ASSERT_GT(scan, 0);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(bytes.left(scan));
                undecodable.insert(file);
            } else {
                fileOfBytes.insert(md5(bytes), file);
            }
            batch.append();
            batch.setValue("Image Number", n);
            batch.setValue("By Reference", false);
            batch.setValue("Substitute Image", false);
            batch.setValue("Image Location", file);
            batch.post();
        }
    }
    ASSERT_EQ(fileOfBytes.size() + undecodable.size(), FileCount);

    auto checkConsistent = [&](const char* moment) {
        SCOPED_TRACE(moment);
        QMap<int, int> positions;
        QSet<QString> stored;
        QSet<int> embedded;
        const auto storeOnce = [&stored](const QString& file) {
            EXPECT_FALSE(stored.contains(file)) << file.toStdString() << " stored twice";
            stored.insert(file);
        };
        qv::db::Cursor records(":QUORVELLA:FOTOINFO.DB");
        for (records.first(); !records.eof(); records.next()) {
            const int number = records.value("Picture Number").toInt();
            positions.insert(number, records.value("Position").toInt());
            if (!records.value("Image Reference").toBool()) {
                embedded.insert(number);
                continue;
            }
            // Only a file the kit cannot decode becomes a reference.
            const QString file = records.value("Actual File Name").toString();
            EXPECT_TRUE(undecodable.contains(file)) << file.toStdString();
            EXPECT_TRUE(records.value("No Image").toBool()) << file.toStdString();
            storeOnce(file);
        }
        qv::db::Cursor pictures("C:\\PROG\\AAAAAAAA.DB");
        QSet<int> pictured;
        for (pictures.first(); !pictures.eof(); pictures.next()) {
            pictured.insert(pictures.value("Picture Number").toInt());
            const QString file = fileOfBytes.value(md5(pictures.value("Picture").toByteArray()));
            EXPECT_FALSE(file.isEmpty()) << "a picture of no listed file";
            storeOnce(file);
        }
        // Every embedded record has its picture row and the reverse; numbers and positions run
        // 1..n.
        EXPECT_EQ(embedded, pictured);
        int expected = 0;
        for (auto it = positions.begin(); it != positions.end(); ++it) {
            ++expected;
            EXPECT_EQ(it.key(), expected);
            EXPECT_EQ(it.value(), expected);
        }
        // A stored file is no longer in the batch; every other file still is.
        QSet<QString> listed;
        qv::db::Cursor batch("C:\\QVTEMP\\STORAGE.DB");
        for (batch.first(); !batch.eof(); batch.next())
            listed.insert(batch.value("Image Location").toString());
        EXPECT_FALSE(stored.intersects(listed));
        EXPECT_EQ(stored.size() + listed.size(), FileCount);
        return positions.size();
    };

    // Killed at once, before the first commit, just after one, and in the middle of the run.
    const struct {
        qint64 stored;
        int delayMs;
    } kills[] = {{0, 0}, {0, 30}, {1, 0}, {36, 2}, {80, 7}, {140, 1}};
    qint64 before = 0;
    bool killedMidRun = false;
    for (const auto& kill : kills) {
        runSaveKilledAt(kill.stored, kill.delayMs);
        const qint64 now = checkConsistent("after a kill");
        killedMidRun = killedMidRun || (now > before && now < FileCount);
        before = now;
    }
    EXPECT_GT(before, 36);
    // A kill met the run between two files, whatever the machine's pace (the last kill may
    // come after a fast run has ended).
    EXPECT_TRUE(killedMidRun);

    runSaveKilledAt(0, -1);
    EXPECT_EQ(checkConsistent("after the last save"), FileCount);
}

} // namespace
