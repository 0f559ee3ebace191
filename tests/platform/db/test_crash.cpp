/*
 * Forks a child that appends, without end, a picture record and a matching category record, and
 * writes each picture number into a pipe once both posts return. The parent reads at least 150
 * numbers, kills the child with SIGKILL, and drains any numbers still in the pipe. It then reopens
 * both tables, checks their integrity, and looks up every reported number in both.
 */
#include "dbfixture.h"

#include <QSet>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace dbtest;

namespace {

class CrashTest : public DbTest {};

// A writer killed in the middle of a run of appends loses nothing it posted and leaves every
// table whole.
TEST_F(CrashTest, KilledWriterLeavesWholeTablesWithEveryPostedRecord) {
    const QString images = path("FOTOINFO.DB");
    const QString categories = path("CATEGORY.DB");
    createTable(images, imageTableDef());
    TableDef def;
    def.fields = {field("Album ID", "A8"), field("Picture Number", "I"), field("Category", "A30")};
    def.indexes = {primaryKey("Album ID;Picture Number;Category")};
    createTable(categories, def);

    // The child writes into report[1] and the parent reads from report[0]. Each side closes the
    // end it does not use.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        try {
            Cursor pictures(images, "PositionIndex");
            Cursor cats(categories);
            const QByteArray thumbnail(20000, '\x5a');
            for (qint32 n = 1;; ++n) {
                pictures.append();
                pictures.setValue("Album ID", "AAAAAABA");
                pictures.setValue("Picture Number", n);
                pictures.setValue("Position", n);
                pictures.setValue("Thumbnail", thumbnail);
                pictures.post();
                cats.append();
                cats.setValue("Album ID", "AAAAAABA");
                cats.setValue("Picture Number", n);
                cats.setValue("Category", "Birds");
                cats.post();
                // A number is written only after both posts return, so every number the parent
                // reads was posted to both tables. A failed write ends the loop.
                if (write(report[1], &n, sizeof n) != sizeof n)
                    break;
            }
        } catch (...) {
        }
        // _exit leaves the forked child without running the test process's destructors or exit
        // handlers.
        _exit(1);
    }
    ::close(report[1]);
    QSet<qint32> posted;
    qint32 n = 0;
    while (posted.size() < 150 && read(report[0], &n, sizeof n) == sizeof n)
        posted.insert(n);
    ::kill(child, SIGKILL);
    // Whatever the child managed to report before it died counts as posted too.
    while (read(report[0], &n, sizeof n) == sizeof n)
        posted.insert(n);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(report[0]);
    // The child's loop ends only by the kill or through _exit(1), so a signalled status shows it
    // was still writing when killed.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(posted.size(), 150);

    for (const QString& table : {images, categories}) {
        Cursor c(table); // rolls back whatever write was cut off
        c.close();
        EXPECT_TRUE(integrityOk(table)) << table.toStdString();
    }
    Cursor pictures(images);
    Cursor cats(categories);
    for (qint32 key : posted) {
        ASSERT_TRUE(pictures.findKey({"AAAAAABA", key})) << key;
        EXPECT_EQ(pictures.value("Thumbnail").toByteArray().size(), 20000);
        EXPECT_TRUE(cats.findKey({"AAAAAABA", key, "Birds"})) << key;
    }
    // There can be one picture more than was reported: one whose post returned before the kill but
    // whose number never reached the pipe.
    EXPECT_GE(pictures.recordCount(), posted.size());
    EXPECT_LE(pictures.recordCount(), posted.size() + 1);
}

} // namespace
