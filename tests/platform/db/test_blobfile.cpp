// Blob fields loaded from files: the bytes go into the record in pieces at the post, the record
// and its bytes are written together or not at all, inside a unit of work and outside one, and
// the memory the post takes does not grow with the file.
#include "dbfixture.h"

#include "platform/db/unit.h"
#include "support/peakmemory.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <sys/stat.h>
#include <unistd.h>

using namespace dbtest;

namespace {

class BlobFileTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        setUnitDirectory(QDir::tempPath() + QStringLiteral("/qv-blobfile-test-%1").arg(getpid()));
        pictures = path("AAAAAAAA.DB");
        TableDef def;
        def.fields = {field("Picture Number", "I"), field("Picture Type", "A6"),
                      field("Picture", "B")};
        def.indexes = {primaryKey("Picture Number;Picture Type")};
        createTable(pictures, def);
        others = path("FOTOINFO.DB");
        createTable(others, imageTableDef());
    }

    QString writeFile(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return f.fileName();
    }

    static QByteArray noise(qsizetype size, quint32 seed) {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator rng(seed);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(rng.bounded(256));
        return bytes;
    }

    // Stores the file as picture number's row, inserting it or editing the row there is.
    void store(Cursor& c, int number, const QString& file) {
        if (c.findKey({number, "IMAGE"}))
            c.edit();
        else {
            c.append();
            c.setValue("Picture Number", number);
            c.setValue("Picture Type", "IMAGE");
        }
        c.loadBlobFromFile("Picture", file);
        c.post();
    }

    QByteArray stored(int number) const {
        Cursor c(pictures);
        return c.findKey({number, "IMAGE"}) ? c.value("Picture").toByteArray() : QByteArray("-");
    }

    // sqlite3's own check of the table file.
    QString integrity() const {
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), {pictures, QStringLiteral("PRAGMA integrity_check")});
        tool.waitForFinished(60000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    QString pictures, others;
};

} // namespace

// Files of no bytes, of one, and of several pieces and a bit, inserted and written over rows
// larger and smaller, inside a unit and outside: the field holds each file byte for byte.
TEST_F(BlobFileTest, TheFieldHoldsTheFileByteForByte) {
    const struct {
        const char* what;
        QByteArray bytes;
    } files[] = {
        {"three pieces and 17 bytes", noise(3 * (1 << 20) + 17, 1)},
        {"one byte", QByteArray("x")},
        {"a piece exactly", noise(1 << 20, 2)},
        {"two pieces and one byte", noise(2 * (1 << 20) + 1, 3)},
    };
    for (bool inUnit : {false, true}) {
        SCOPED_TRACE(inUnit ? "inside a unit" : "outside a unit");
        Cursor c(pictures);
        for (const auto& f : files) {
            SCOPED_TRACE(f.what);
            const QString file = writeFile(QStringLiteral("in.bin"), f.bytes);
            for (int number : {1, 2}) { // row 1 is inserted at first, then written over
                std::optional<UnitOfWork> unit;
                if (inUnit)
                    unit.emplace();
                store(c, number, file);
                EXPECT_EQ(c.value("Picture").toByteArray(), f.bytes);
                if (unit)
                    unit->commit();
                EXPECT_EQ(stored(number), f.bytes);
            }
        }
        const QString empty = writeFile(QStringLiteral("empty.bin"), QByteArray());
        store(c, 1, empty);
        EXPECT_TRUE(c.isNull("Picture"));
        EXPECT_EQ(stored(1), QByteArray());
    }
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

// A file that shrinks or grows between the load and the post fails the post: the record stays as
// it was (a new one is not written), and a unit around it still commits its other work whole.
TEST_F(BlobFileTest, AFileThatChangedBeforeThePostWritesNothing) {
    const QByteArray before = noise(2 * (1 << 20) + 5, 4);
    {
        Cursor c(pictures);
        store(c, 1, writeFile(QStringLiteral("first.bin"), before));
    }
    for (bool inUnit : {false, true}) {
        for (qint64 change : {qint64(-(1 << 20)), qint64(-1), qint64(1)}) {
            SCOPED_TRACE(QStringLiteral("%1, the file changed by %2 bytes")
                             .arg(inUnit ? "inside a unit" : "outside a unit")
                             .arg(change)
                             .toStdString());
            const QByteArray bytes = noise(3 * (1 << 20), 5);
            const QString file = writeFile(QStringLiteral("changing.bin"), bytes);
            std::optional<UnitOfWork> unit;
            if (inUnit)
                unit.emplace();
            Cursor c(pictures);
            if (inUnit) {
                Cursor o(others);
                addImage(o, "AAAAAABA", 7, 7, "kept");
            }
            for (int number : {1, 2}) {
                if (number == 1) {
                    ASSERT_TRUE(c.findKey({1, "IMAGE"}));
                    c.edit();
                } else {
                    c.append();
                    c.setValue("Picture Number", 2);
                    c.setValue("Picture Type", "IMAGE");
                }
                c.loadBlobFromFile("Picture", file);
                ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), bytes.size() + change),
                          0);
                EXPECT_DB_ERROR(c.post(), FileError);
                c.cancel();
                ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), bytes.size()), 0);
            }
            if (unit)
                unit->commit();
            EXPECT_EQ(stored(1), before);
            EXPECT_EQ(stored(2), QByteArray("-"));
            Cursor o(others);
            EXPECT_EQ(o.findKey({"AAAAAABA", 7}), inUnit);
            if (inUnit) {
                o.deleteRecord();
            }
        }
    }
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
}

// A unit that loaded a blob from a file cannot replay its work for a table it attaches late: the
// late table is refused as busy and the unit's work is undone whole, never replayed with the
// blob's placeholder.
TEST_F(BlobFileTest, AUnitThatLoadedABlobRefusesALateTable) {
    const QByteArray bytes = noise(1 << 20, 6);
    const QString file = writeFile(QStringLiteral("late.bin"), bytes);
    {
        UnitOfWork unit;
        Cursor c(pictures);
        store(c, 1, file);
        Cursor o(others);
        EXPECT_DB_ERROR(addImage(o, "AAAAAABA", 9, 9, "late"), TableInUse);
    }
    EXPECT_EQ(stored(1), QByteArray("-"));
    Cursor o(others);
    EXPECT_FALSE(o.findKey({"AAAAAABA", 9}));
}

TEST_F(BlobFileTest, WhatIsNoFileToLoadOrTooLargeIsRefused) {
    const QString fifo = path("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = path("huge.bin");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kMaxBlobBytes + 1)); // sparse: nothing is written
    }
    const QString small = writeFile(QStringLiteral("small.bin"), "abc");
    Cursor c(pictures);
    EXPECT_DB_ERROR(c.loadBlobFromFile("Picture", small), NotEditing);
    c.append();
    c.setValue("Picture Number", 1);
    c.setValue("Picture Type", "IMAGE");
    EXPECT_DB_ERROR(c.loadBlobFromFile("Picture", path("missing.bin")), FileError);
    EXPECT_DB_ERROR(c.loadBlobFromFile("Picture", dir.path()), FileError);
    EXPECT_DB_ERROR(c.loadBlobFromFile("Picture", fifo), FileError); // and does not wait
    EXPECT_DB_ERROR(c.loadBlobFromFile("Picture", huge), ValueTooLong);
    EXPECT_DB_ERROR(c.loadBlobFromFile("Picture Type", small), InvalidValue);
    EXPECT_DB_ERROR(c.loadBlobFromFile("Nope", small), FieldNotFound);
    // A value set afterwards replaces the file.
    c.loadBlobFromFile("Picture", small);
    c.setValue("Picture", QByteArray("set"));
    c.post();
    EXPECT_EQ(stored(1), QByteArray("set"));
}

// Posting a 64 MB file takes memory for a piece of it and the engine's cache, not for the file.
TEST_F(BlobFileTest, ThePostHoldsAPieceOfTheFileNotTheFile) {
    constexpr qsizetype Size = 64 << 20;
    QByteArray bytes(Size, Qt::Uninitialized);
    for (qsizetype i = 0; i < Size; i += 4096)
        bytes[i] = char(i >> 12);
    const QString file = writeFile(QStringLiteral("large.bin"), bytes);
    bytes = QByteArray();
    // The file's pages in the system's cache count against no process; the table's neither.
    for (bool inUnit : {false, true}) {
        SCOPED_TRACE(inUnit ? "inside a unit" : "outside a unit");
        Cursor c(pictures);
        qvtest::resetPeakMemory();
        const double start = qvtest::peakMemoryMb();
        {
            std::optional<UnitOfWork> unit;
            if (inUnit)
                unit.emplace();
            store(c, 1, file);
            if (unit)
                unit->commit();
        }
        EXPECT_LT(qvtest::peakMemoryMb() - start, 24.0);
    }
    EXPECT_EQ(stored(1).size(), Size);
}
