// The installer tool, run into temporary program directories.
#include "catalog/installer.h"
#include "catalog/pictures.h"
#include "core/catalogtables.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using qv::db::Cursor;
using qv::db::DbError;

namespace {

// Outcome of one run of the tool: exitCode is -1 whenever the process did not end with a normal
// exit, and errors holds everything it wrote to standard error, decoded in the local 8-bit
// encoding.
struct ToolRun {
    int exitCode = -1;
    QString errors;
};

// Each test gets a fresh temporary root holding its own settings directory and program directory;
// everything the tool writes goes under root and is removed with it. A test may change programDir
// before calling runTool to send the next run elsewhere.
class InstallerTest : public ::testing::Test {
protected:
    // Asserting in SetUp stops the test before any run if the temporary directory could not be
    // made.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // Only the settings directory is created here; the program directory is left for the tool
        // to create, as the first test relies on.
        config = root.filePath(QStringLiteral("config"));
        programDir = root.filePath(QStringLiteral("program"));
        QDir().mkpath(config);
        // Points this test process's own native user settings into the sandbox, so any settings
        // touched in-process never reach the real user's.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    }

    // Runs the tool on programDir with --quiet, plus any extra arguments, feeding input to its
    // standard input when one is given, and waits at most two minutes.
    ToolRun runTool(const QStringList& extraArgs = {}, const QByteArray& input = {}) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME gives the child the same settings directory that setUserSetting writes
        // into; the offscreen platform lets the tool run without a display.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tool.setProcessEnvironment(env);
        tool.start(
            QStringLiteral(QVCATALOG_PATH),
            QStringList{QStringLiteral("--program-dir"), programDir, QStringLiteral("--quiet")} +
                extraArgs);
        // A default-constructed input is null, so stdin is left untouched; any given input is
        // written and the channel closed, so the tool sees end of input after the password line.
        if (!input.isNull()) {
            tool.write(input);
            tool.closeWriteChannel();
        }
        tool.waitForFinished(120000);
        // A crashed process has no meaningful exit code, so it is mapped to -1 and can never pass
        // as success.
        return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
                QString::fromLocal8Bit(tool.readAllStandardError())};
    }

    // The installer's user's own settings.
    void setUserSetting(const QString& key, const QString& value) {
        // Writes an INI file in the settings directory under the program's own folder name, where
        // the tool would look for its user settings.
        QSettings settings(config + QStringLiteral("/Quorvella/Quorvella.conf"),
                           QSettings::IniFormat);
        // QSettings writes pending changes out when it is destroyed, so the value is on disk once
        // this function returns.
        settings.setValue(key, value);
    }

    // A missing or unreadable key file yields an empty array, so tests can compare its contents
    // without checking that it exists first.
    QByteArray keyFile() const {
        QFile f(QDir(programDir).filePath(ConfigKeyFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Reads programDir at call time, so it follows a reassigned programDir; it is also used for
    // plain files such as the help file and bitmaps.
    QString table(const QString& name) const { return QDir(programDir).filePath(name); }

    QTemporaryDir root;
    QString config;
    QString programDir;
};

// Every record of a table as field name -> value maps, in primary-key order.
QList<QVariantMap> rowsOf(const QString& path) {
    QList<QVariantMap> rows;
    Cursor cursor(path);
    // The loop below reads the current record before it tests anything, so an empty table has to
    // be answered before first() is reached.
    if (cursor.isEmpty())
        return rows;
    cursor.first();
    do {
        QVariantMap row;
        // Keys each value by its field definition's name, so rows can be compared by field name
        // whatever the column order.
        for (int i = 0; i < cursor.fieldCount(); ++i)
            row.insert(cursor.fieldDef(i).name, cursor.value(i));
        rows << row;
    } while (cursor.next());
    return rows;
}

// Opens CONFIG.DB with a password registered for the duration of the call.
QList<QVariantMap> configRows(const QString& path, const QString& password) {
    // The session is process-wide, so the password applies to every cursor opened while it is
    // registered.
    auto& session = qv::db::Session::instance();
    session.addPassword(password);
    // The password is removed on both the normal and the throwing path, so a test that expects a
    // wrong password to fail does not leave a password registered for later opens.
    try {
        const auto rows = rowsOf(path);
        session.removePassword(password);
        return rows;
    } catch (...) {
        session.removePassword(password);
        throw;
    }
}

// Appends one record with the given values and posts it; returns 0 on success or the DbError code
// of the failed post.
int postError(Cursor& cursor, const QVariantMap& values) {
    cursor.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        cursor.setValue(it.key(), it.value());
    try {
        cursor.post();
    } catch (const DbError& e) {
        // Cancelling drops the rejected record so the cursor can take the next append.
        cursor.cancel();
        return e.code();
    }
    return 0;
}

} // namespace

// The tool's output must match the shipped layouts exactly: the same fields, the same number of
// indexes, and for each index the same fields and the same uniqueness.
TEST_F(InstallerTest, WritesEveryShippedTableWithItsLayout) {
    const ToolRun run = runTool();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    for (const CatalogTableLayout& layout : ShippedTableLayouts()) {
        SCOPED_TRACE(layout.fileName.toStdString());
        ASSERT_TRUE(qv::db::tableExists(table(layout.fileName)));
        const qv::db::TableDef written = qv::db::tableDefinition(table(layout.fileName));
        EXPECT_EQ(written.fields, layout.definition.fields);
        ASSERT_EQ(written.indexes.size(), layout.definition.indexes.size());
        for (const qv::db::IndexDef& index : layout.definition.indexes) {
            // The primary index is found by role rather than by name; every other index is found
            // by its name.
            const qv::db::IndexDef* found =
                index.primary ? written.primaryIndex() : written.index(index.name);
            ASSERT_NE(found, nullptr) << index.name.toStdString();
            EXPECT_EQ(found->fields, index.fields);
            // Primary and unique are folded together, because a primary index is unique in either
            // description.
            EXPECT_EQ(found->unique || found->primary, index.unique || index.primary);
        }
        // Only the configuration table carries a password.
        EXPECT_EQ(qv::db::tableHasPassword(table(layout.fileName)),
                  layout.fileName == ConfigTableName);
    }
    // Only the sample album and the configuration row ship; the image pool's row and picture
    // table are start-up's, every other table starts empty.
    for (const CatalogTableLayout& layout : ShippedTableLayouts()) {
        // These three tables are the ones that ship with rows; they are checked by the tests
        // below.
        if (layout.fileName == LkAlbumTableName || layout.fileName == FotoInfoTableName ||
            layout.fileName == ConfigTableName)
            continue;
        EXPECT_TRUE(Cursor(table(layout.fileName)).isEmpty()) << layout.fileName.toStdString();
    }
    // Neither the image pool's picture table nor the sample album's picture table is written by
    // the installer.
    EXPECT_FALSE(qv::db::tableExists(table(QStringLiteral("AAAAAAAA.DB"))));
    EXPECT_FALSE(qv::db::tableExists(table(QStringLiteral("AAAAAABA.DB"))));

    // QFileInfo reports size 0 for a file that does not exist, so this single check covers both a
    // missing file and an empty one.
    for (const QString& name : {NoImageFileName, ReferenceFileName, HelpFileName})
        EXPECT_GT(QFileInfo(table(name)).size(), 0) << name.toStdString();
    // No staging directory is left behind.
    EXPECT_EQ(QDir(programDir)
                  .entryList(QStringList{QStringLiteral(".qvcatalog-*")},
                             QDir::AllEntries | QDir::Hidden),
              QStringList());
}

TEST_F(InstallerTest, SampleAlbumReferencesTheDrawnPicturesWithRealThumbnails) {
    ASSERT_EQ(runTool().exitCode, 0);
    // The drive form of the program directory is what album and picture rows store: a letter, a
    // colon, and a trailing backslash.
    const QString driveDir = ProgramDriveDirectory(programDir);
    ASSERT_TRUE(driveDir.endsWith(QLatin1Char('\\')));
    ASSERT_EQ(driveDir.at(1), QLatin1Char(':'));

    const auto albums = rowsOf(table(LkAlbumTableName));
    ASSERT_EQ(albums.size(), 1);
    const QVariantMap& album = albums.first();
    EXPECT_EQ(album["Album ID"].toString(), QStringLiteral("AAAAAABA"));
    EXPECT_EQ(album["Album"].toString(), QStringLiteral("DEMO ALBUM"));
    EXPECT_EQ(album["Location"].toString(), driveDir);
    EXPECT_EQ(album["Table Name"].toString(), QStringLiteral("AAAAAABA"));
    // The sample album's picture table has not been created yet, which matches its table being
    // absent above.
    EXPECT_EQ(album["Table Created"], QVariant(false));

    // There is one image row per sample picture, in key order, so row n carries picture number n
    // and position n.
    const auto images = rowsOf(table(FotoInfoTableName));
    ASSERT_EQ(images.size(), SamplePictures().size());
    // number counts from 1, so SamplePictures is indexed at number - 1.
    int number = 0;
    for (const QVariantMap& image : images) {
        ++number;
        const SamplePicture& picture = SamplePictures().at(number - 1);
        SCOPED_TRACE(picture.fileName.toStdString());
        EXPECT_EQ(image["Album ID"].toString(), QStringLiteral("AAAAAABA"));
        EXPECT_EQ(image["Picture Number"].toInt(), number);
        EXPECT_EQ(image["Position"].toInt(), number);
        EXPECT_EQ(image["Caption"].toString(), picture.caption);
        // The rows are references to files on disk, neither placeholders nor substitutes.
        EXPECT_EQ(image["Image Reference"], QVariant(true));
        EXPECT_EQ(image["No Image"], QVariant(false));
        EXPECT_EQ(image["Substitute Image"], QVariant(false));
        // The stored name is in drive form with backslashes, while the file checked below is the
        // same picture reached through programDir.
        EXPECT_EQ(image["Actual File Name"].toString(),
                  driveDir + QStringLiteral("IMAGES\\") + picture.fileName);
        EXPECT_EQ(image["Reference Volume Label"].toString(), album["Volume Label"].toString());
        EXPECT_EQ(image["Date Entered"].toDate(), QDate::currentDate());

        // The record describes the file that lies under IMAGES.
        const QString file =
            QDir(programDir).filePath(QStringLiteral("IMAGES/") + picture.fileName);
        // QImageReader takes format and size from the file header without decoding the picture.
        QImageReader reader(file);
        ASSERT_EQ(reader.format(), QByteArray("jpeg"));
        EXPECT_EQ(image["Image Type"].toString(), QStringLiteral("JPG"));
        EXPECT_EQ(image["Image Width"].toInt(), reader.size().width());
        EXPECT_EQ(image["Image Height"].toInt(), reader.size().height());
        EXPECT_EQ(image["Image Bits per pixel"].toInt(), 24);
        EXPECT_EQ(image["Image Planes"].toInt(), 1);
        EXPECT_EQ(image["Image Colours"].toInt(), 0);
        EXPECT_EQ(image["Image Pages"].toInt(), 1);
        EXPECT_EQ(image["Image Compression"].toString(), QStringLiteral("JPEG"));
        EXPECT_EQ(image["Image Size"].toLongLong(), QFileInfo(file).size());

        // Thumbnail: the 8-byte header, then a 256-colour bitmap in the 128 by 128 box.
        const QByteArray blob = image["Thumbnail"].toByteArray();
        // The blob must be longer than its 8-byte header plus the 54 bytes of the standard bitmap
        // file and info headers, so the offsets read below lie inside it.
        ASSERT_GT(blob.size(), 8 + 54);
        EXPECT_EQ(blob.left(4), QByteArray::fromHex("01000001"));
        // Bytes 4 to 7 hold, little-endian, the length of what follows the header; for example, a
        // 9000-byte blob stores 8992.
        EXPECT_EQ(qFromLittleEndian<quint32>(blob.constData() + 4), quint32(blob.size() - 8));
        EXPECT_EQ(blob.mid(8, 2), QByteArray("BM"));
        QImage thumb;
        ASSERT_TRUE(thumb.loadFromData(blob.mid(8), "BMP"));
        // The thumbnail's size follows the same fitting rule that the ThumbnailSize test below
        // traces, so its longer side is always 128.
        EXPECT_EQ(thumb.size(), ThumbnailSizeFor(reader.size()));
        EXPECT_EQ(std::max(thumb.width(), thumb.height()), 128);
        EXPECT_EQ(qFromLittleEndian<quint16>(blob.constData() + 8 + 28), 8); // bits per pixel
        EXPECT_LE(thumb.colorCount(), 256);
    }
}

// CONFIG.DB is protected by the default password unless the installer is given another; the
// installer's own settings play no part.
TEST_F(InstallerTest, ConfigTableHasTheDefaultPasswordAndItsKeyFile) {
    // A password in the tool's user settings is written first, to show that the run ignores it.
    setUserSetting(QStringLiteral("Database/ConfigPassword"), QStringLiteral("per user"));
    ASSERT_EQ(runTool().exitCode, 0);

    // Opening with no password registered must throw; FAIL is reached only if the constructor
    // succeeds.
    try {
        Cursor cursor(table(ConfigTableName));
        FAIL() << "CONFIG.DB opened without its password";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), qv::db::PasswordRequired);
        // The error's text must not reveal the default password.
        EXPECT_FALSE(e.text().contains(DefaultConfigTablePassword()));
    }
    EXPECT_THROW(configRows(table(ConfigTableName), QStringLiteral("per user")), DbError);
    const auto rows = configRows(table(ConfigTableName), DefaultConfigTablePassword());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first()["Last Album"].toString(), SampleAlbumId);
    // The key file decodes to the same password that opens the table.
    EXPECT_EQ(ConfigKeyFilePassword(keyFile()), DefaultConfigTablePassword());
}

TEST_F(InstallerTest, PasswordCanComeFromStandardInput) {
    // The trailing newline is not part of the password: "from the pipe\n" sets "from the pipe".
    const ToolRun run = runTool({QStringLiteral("--config-password-stdin")}, "from the pipe\n");
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_THROW(configRows(table(ConfigTableName), DefaultConfigTablePassword()), DbError);
    EXPECT_EQ(configRows(table(ConfigTableName), QStringLiteral("from the pipe")).size(), 1);
    // The installation keeps the value for every user of it, never in clear.
    EXPECT_EQ(ConfigKeyFilePassword(keyFile()), QStringLiteral("from the pipe"));
    // The raw bytes of the key file must not contain the password.
    EXPECT_FALSE(keyFile().contains("from the pipe"));
    // The key file must be readable by other users, since every user of the installation needs it.
    EXPECT_TRUE(QFileInfo(QDir(programDir).filePath(ConfigKeyFileName)).permissions() &
                QFile::ReadOther);

    // An empty password is refused rather than shipping an unprotected table.
    QTemporaryDir other;
    // table() and runTool both follow programDir, so the second run goes to a fresh, empty
    // directory.
    programDir = other.path();
    // A lone newline leaves an empty password; the run must fail and write no configuration table.
    const ToolRun refused = runTool({QStringLiteral("--config-password-stdin")}, "\n");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_FALSE(qv::db::tableExists(table(ConfigTableName)));
}

// An installation made before the key file was written gets it from a run given the password
// that opens its CONFIG.DB; a CONFIG.DB that is kept keeps its key file.
TEST_F(InstallerTest, AKeptConfigTableGetsTheKeyFileOnlyForItsOwnPassword) {
    // Installing with a non-default password and then deleting the key file mimics an installation
    // that has no key file.
    ASSERT_EQ(runTool({QStringLiteral("--config-password-stdin")}, "the first\n").exitCode, 0);
    const QString keyPath = QDir(programDir).filePath(ConfigKeyFileName);
    ASSERT_TRUE(QFile::remove(keyPath));

    struct Case {
        const char* input; // null: no password given, the default
        bool succeeds;
        bool keyWritten;
    };
    // The cases run in order on the same directory. The default password does not open the kept
    // table, yet the run succeeds without writing a key. The wrong password fails. The first
    // password writes the key, and the later run leaves that key unchanged.
    for (const Case& c : {Case{nullptr, true, false}, Case{"not the one\n", false, false},
                          Case{"the first\n", true, true}, Case{"another\n", true, true}}) {
        SCOPED_TRACE(c.input ? c.input : "default");
        const ToolRun run =
            c.input ? runTool({QStringLiteral("--config-password-stdin")}, c.input) : runTool();
        EXPECT_EQ(run.exitCode == 0, c.succeeds) << run.errors.toStdString();
        EXPECT_EQ(QFileInfo::exists(keyPath), c.keyWritten);
        // The kept key file is never replaced.
        if (c.keyWritten)
            EXPECT_EQ(ConfigKeyFilePassword(keyFile()), QStringLiteral("the first"));
    }
    // After every run, the kept table still opens only with the first password.
    EXPECT_EQ(configRows(table(ConfigTableName), QStringLiteral("the first")).size(), 1);
}

TEST_F(InstallerTest, RunningAgainKeepsWhatIsThereAndWritesOnlyWhatIsMissing) {
    ASSERT_EQ(runTool().exitCode, 0);
    {
        // The user's own album and a renamed sample album.
        Cursor albums(table(LkAlbumTableName));
        // Adds a user album with a higher id than the sample album.
        ASSERT_EQ(postError(albums, {{"Album ID", "AAAAAADA"}, {"Album", "HOLIDAY"}}), 0);
        // findKey positions the cursor on the sample album so edit and post rename it in place.
        ASSERT_TRUE(albums.findKey({SampleAlbumId}));
        albums.edit();
        albums.setValue(QStringLiteral("Album"), QStringLiteral("MY SAMPLES"));
        albums.post();
    }
    // Overwrites a shipped picture, so the rerun can be checked for leaving user files alone.
    const QString picture = QDir(programDir).filePath(QStringLiteral("IMAGES/SUNSET.JPG"));
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("edited by the user");
    }
    // Removes three installed files, which the rerun is expected to write back.
    qv::db::deleteTable(table(ConfigTableName));
    qv::db::deleteTable(table(VolLabelTableName));
    QFile::remove(table(HelpFileName));

    const ToolRun run = runTool();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

    // Rows come in key order: the sample album AAAAAABA, then AAAAAADA.
    const auto albums = rowsOf(table(LkAlbumTableName));
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums[0]["Album"].toString(), QStringLiteral("MY SAMPLES"));
    EXPECT_EQ(albums[1]["Album"].toString(), QStringLiteral("HOLIDAY"));
    EXPECT_EQ(rowsOf(table(FotoInfoTableName)).size(), SamplePictures().size());
    QFile f(picture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("edited by the user"));

    // The missing ones are back; the counter continues after the highest album in use, so the
    // next new album cannot collide with one that exists.
    EXPECT_TRUE(qv::db::tableExists(table(VolLabelTableName)));
    EXPECT_TRUE(QFileInfo::exists(table(HelpFileName)));
    const auto config = configRows(table(ConfigTableName), DefaultConfigTablePassword());
    ASSERT_EQ(config.size(), 1);
    // The counter starts after AAAAAADA, the highest id in use, as LastIssuedAlbumId below
    // computes.
    EXPECT_EQ(config.first()["Last Album"].toString(), QStringLiteral("AAAAAADA"));
}

// Each case posts its first row, then its second, and expects either success (0) or the given
// error code for the second.
TEST_F(InstallerTest, WrittenTablesKeepTheirKeysAndIndexes) {
    ASSERT_EQ(runTool().exitCode, 0);
    struct Case {
        const char* table;
        QVariantMap first;
        QVariantMap second;
        int error; // 0: both rows are accepted
    };
    const Case cases[] = {
        // The same category twice on one image is refused, on two images accepted.
        {"CATEGORY.DB",
         {{"Album ID", "AAAAAABA"}, {"Picture Number", 1}, {"Category", "Sea"}},
         {{"Album ID", "AAAAAABA"}, {"Picture Number", 1}, {"Category", "Sea"}},
         qv::db::KeyViolation},
        {"CATEGORY.DB",
         {{"Album ID", "AAAAAABA"}, {"Picture Number", 1}, {"Category", "Sea"}},
         {{"Album ID", "AAAAAABA"}, {"Picture Number", 2}, {"Category", "Sea"}},
         0},
        // Album names are unique, compared case-sensitively.
        {"LKALBUM.DB",
         {{"Album ID", "AAAAAACA"}, {"Album", "TRIP"}},
         {{"Album ID", "AAAAAADA"}, {"Album", "TRIP"}},
         qv::db::KeyViolation},
        {"LKALBUM.DB",
         {{"Album ID", "AAAAAACA"}, {"Album", "TRIP"}},
         {{"Album ID", "AAAAAADA"}, {"Album", "Trip"}},
         0},
        // Any number of disks may have no media label; the dialogs that take a media label
        // check it against the others.
        {"VOLLABEL.DB", {{"Volume Label", "DISK1"}}, {{"Volume Label", "DISK2"}}, 0},
        {"VOLLABEL.DB",
         {{"Volume Label", "DISK1"}, {"Media Description", "Photos 1999"}},
         {{"Volume Label", "DISK1"}, {"Media Description", "Photos 2000"}},
         qv::db::KeyViolation},
        // Positions may repeat within an album; picture numbers may not.
        {"FOTOINFO.DB",
         {{"Album ID", "AAAAAACA"}, {"Picture Number", 1}, {"Position", 1}},
         {{"Album ID", "AAAAAACA"}, {"Picture Number", 2}, {"Position", 1}},
         0},
        {"FOTOINFO.DB",
         {{"Album ID", "AAAAAACA"}, {"Picture Number", 1}, {"Position", 1}},
         {{"Album ID", "AAAAAACA"}, {"Picture Number", 1}, {"Position", 2}},
         qv::db::KeyViolation},
        {"IMGSETNM.DB",
         {{"Image Set Name", "Best"}, {"Image Set Number", 1}},
         {{"Image Set Name", "Best"}, {"Image Set Number", 2}},
         qv::db::KeyViolation},
        {"QALBUM.DB", {{"Album", "TRIP"}}, {{"Album", "TRIP"}}, qv::db::KeyViolation},
        {"QIMGTYPE.DB", {{"Image Type", "JPG"}}, {{"Image Type", "JPG"}}, qv::db::KeyViolation},
        {"QFOTOINF.DB", {{"Caption", "sea"}}, {{"Caption", "sea"}}, 0},
        {"CFOTOINF.DB",
         {{"Catalogue Number", 1}, {"Caption", "sea"}},
         {{"Catalogue Number", 1}, {"Caption", "sky"}},
         qv::db::KeyViolation},
        {"CCATEGOR.DB",
         {{"Catalogue Number", 1}, {"Category", "Sea"}},
         {{"Catalogue Number", 2}, {"Category", "Sea"}},
         0},
        // Text longer than its field is refused.
        {"VOLLABEL.DB",
         {{"Volume Label", "DISK1"}},
         {{"Volume Label", "TWELVE_CHARS"}},
         qv::db::ValueTooLong},
    };
    for (const Case& c : cases) {
        // QVariantMap orders its keys alphabetically, so first() is the value of the
        // alphabetically first field, such as AAAAAABA in the category cases.
        SCOPED_TRACE(std::string(c.table) + " " + c.second.first().toString().toStdString());
        // Each case works on its own copy of the table as the tool wrote it.
        QTemporaryDir scratch;
        const QString path = QDir(scratch.path()).filePath(QString::fromUtf8(c.table));
        // Working on a copy keeps the cases from seeing each other's rows and leaves the installed
        // table untouched.
        qv::db::copyTable(table(QString::fromUtf8(c.table)), path);
        Cursor cursor(path);
        ASSERT_EQ(postError(cursor, c.first), 0);
        // An over-long value is refused by setValue itself, before any post, so postError cannot
        // be used here; cancel then drops the pending record.
        if (c.error == qv::db::ValueTooLong) {
            cursor.append();
            // In the only such case, the twelve characters of TWELVE_CHARS are too long for the
            // volume label field.
            EXPECT_THROW(cursor.setValue(c.second.firstKey(), c.second.first()), DbError);
            cursor.cancel();
        } else {
            EXPECT_EQ(postError(cursor, c.second), c.error);
        }
    }
}

TEST_F(InstallerTest, PlaceholdersAndHelpFile) {
    ASSERT_EQ(runTool().exitCode, 0);
    QFile reference(table(ReferenceFileName));
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    const QByteArray bitmap = reference.readAll();
    EXPECT_EQ(bitmap.left(2), QByteArray("BM"));
    QImage thumb;
    ASSERT_TRUE(thumb.loadFromData(bitmap, "BMP"));
    // The reference placeholder must fit the 128 by 128 thumbnail box and use at most 8 bits per
    // pixel.
    EXPECT_LE(thumb.width(), 128);
    EXPECT_LE(thumb.height(), 128);
    EXPECT_LE(thumb.depth(), 8);

    // The no-image placeholder must be recognised as a bitmap from its contents and must decode.
    QImageReader noImage(table(NoImageFileName));
    EXPECT_EQ(noImage.format(), QByteArray("bmp"));
    EXPECT_FALSE(noImage.read().isNull());

    QFile help(table(HelpFileName));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    const QByteArray text = help.readAll();
    // The help file must be an HTML document that carries the help topics title.
    EXPECT_TRUE(text.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(text.contains("Quorvella Help Topics"));
}

TEST_F(InstallerTest, FailuresAreReportedWithoutAPartialInstallation) {
    QStringList none;
    QProcess bare;
    // Run with no arguments at all, the tool exits with code 2, which is kept apart from the code
    // 1 used for the failures below.
    bare.start(QStringLiteral(QVCATALOG_PATH), none);
    bare.waitForFinished(60000);
    EXPECT_EQ(bare.exitCode(), 2);

    // A program directory that cannot be made: a file stands in its way.
    QFile blocker(root.filePath(QStringLiteral("blocked")));
    // A plain file named blocked means blocked/program can never be made as a directory.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    programDir = root.filePath(QStringLiteral("blocked/program"));
    ToolRun run = runTool();
    // Both failures exit with code 1 and explain themselves on standard error.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("qvcatalog: Cannot create the directory")))
        << run.errors.toStdString();

    // A program directory too deep for the sample album's paths writes no table at all.
    programDir = root.filePath(QString(120, QLatin1Char('d')) + QLatin1Char('/') +
                               QString(100, QLatin1Char('e')));
    // Program directory components of 120 and 100 characters make the sample album's paths too
    // long; the run is refused before any table is written.
    run = runTool();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("too long"))) << run.errors.toStdString();
    EXPECT_FALSE(qv::db::tableExists(table(LkAlbumTableName)));
    EXPECT_FALSE(qv::db::tableExists(table(ConfigTableName)));
}

// Worked cases: 256x5 scales to 128x2.5, and the half rounds to the even 2. 256x7 gives 3.5, which
// rounds to 4. 256x1 gives 0.5, which is kept at 1 rather than 0. 64x32 doubles to 128x64.
TEST(ThumbnailSize, FitsTheBoxKeepingTheAspectWithHalvesToEven) {
    struct Case {
        QSize image;
        QSize thumb;
    };
    const Case cases[] = {
        {{1024, 768}, {128, 96}}, {{768, 1024}, {96, 128}}, {{500, 500}, {128, 128}},
        {{256, 5}, {128, 2}},     {{256, 3}, {128, 2}},     {{5, 256}, {2, 128}},
        {{256, 7}, {128, 4}},     {{64, 32}, {128, 64}},    {{256, 1}, {128, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbnailSizeFor(c.image), c.thumb) << c.image.width() << "x" << c.image.height();
    // A side of zero has no thumbnail size, so the result is an empty QSize.
    EXPECT_EQ(ThumbnailSizeFor(QSize(0, 10)), QSize());
}

TEST(ThumbnailBitmap, ReducesToTwoHundredFiftySixColours) {
    // Filling the image with many different colours forces the bitmap to be reduced to a palette.
    QImage image(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y, (x * y) % 256));
    const QByteArray file = ThumbnailBitmapFile(image);
    ASSERT_EQ(file.left(2), QByteArray("BM"));
    QImage thumb;
    ASSERT_TRUE(thumb.loadFromData(file, "BMP"));
    // A scale of 128/300 turns 300x200 into 128x85.33, which rounds to 85.
    EXPECT_EQ(thumb.size(), QSize(128, 85));
    EXPECT_EQ(thumb.depth(), 8);
    EXPECT_LE(thumb.colorCount(), 256);

    // A small image grows to fill the box.
    QImage gray(64, 64, QImage::Format_Indexed8);
    // A two-colour indexed image also goes through the fitting rule, growing from 64x64 to fill
    // the box.
    gray.setColorCount(2);
    gray.setColor(0, qRgb(0, 0, 0));
    gray.setColor(1, qRgb(255, 255, 255));
    gray.fill(1);
    QImage grayThumb;
    ASSERT_TRUE(grayThumb.loadFromData(ThumbnailBitmapFile(gray), "BMP"));
    EXPECT_EQ(grayThumb.size(), QSize(128, 128));
}

// With no albums, or only the lower image pool id, the counter stands at the sample album
// AAAAAABA. Otherwise it is the highest id given, as with AAAAABCA. The last call's ids do not
// raise it.
TEST(LastIssuedAlbumId, StartsAfterTheHighestAlbumInUse) {
    EXPECT_EQ(LastIssuedAlbumId({}), QStringLiteral("AAAAAABA"));
    EXPECT_EQ(LastIssuedAlbumId({"AAAAAAAA"}), QStringLiteral("AAAAAABA"));
    EXPECT_EQ(LastIssuedAlbumId({"AAAAAAAA", "AAAAABCA", "AAAAAAYA"}), QStringLiteral("AAAAABCA"));
    EXPECT_EQ(LastIssuedAlbumId({"ZZ", ""}), QStringLiteral("AAAAAABA"));
}
