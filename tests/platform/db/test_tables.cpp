/*
 * Tests table-level operations of the database layer: creating a table from a definition and
 * reading it back, deleting, renaming and copying tables along with their side files, adding and
 * dropping indexes, resolving aliases and translated drive paths, exclusive opening within one
 * process and across processes, passwords, hostile names, transactions over attached tables, and
 * read-only media. Each test builds its tables in the fixture's directory, mostly through
 * makeImages. TearDown clears the session's passwords and the path translator, because both are
 * process-wide and would otherwise carry into later tests.
 */
#include "dbfixture.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dbtest;

namespace {

// Fixture that adds per-test cleanup of session state and helpers for building image tables and
// stray side files.
class TablesTest : public DbTest {
protected:
    // Session is a singleton and the translator is global, so a password or translator left by one
    // test would change how later tests open tables.
    void TearDown() override {
        Session::instance().removeAllPasswords();
        setPathTranslator({});
    }

    // Creates, or replaces, the table with the image definition, then appends rows keyed album "A"
    // and numbers 1 to rows with caption "caption N". For example, rows 3 gives keys (A,1), (A,2)
    // and (A,3), and rows 0 gives an empty table.
    void makeImages(const QString& table, int rows) {
        createTable(table, imageTableDef());
        Cursor c(table);
        for (int i = 1; i <= rows; ++i)
            addImage(c, "A", i, i, QString("caption %1").arg(i));
    }

    // Writes one byte so the file exists. A failed open ends only this helper, through ASSERT_TRUE
    // in a void function, not the calling test.
    static void touch(const QString& file) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
};

TEST_F(TablesTest, DefinitionReadsBackAsCreated) {
    TableDef def = imageTableDef();
    // A unique two-field secondary index and a required first field must both survive the round
    // trip through the stored definition.
    def.indexes << secondaryIndex("CaptionIndex", "Caption;Album ID", true);
    def.fields[0].required = true;
    createTable(path("FOTOINFO.DB"), def);
    const TableDef back = tableDefinition(path("FOTOINFO.DB"));
    EXPECT_EQ(back.fields, def.fields);
    EXPECT_EQ(back.indexes, def.indexes);
    EXPECT_EQ(back.fields[4].notation(), "A60");
    EXPECT_EQ(back.fields[6].notation(), "M20");
    EXPECT_EQ(back.primaryIndex()->fieldList(), "Album ID;Picture Number");

    // Each notation is refused. A0 and A256 lie outside the accepted alpha lengths, as A20 to A60
    // are accepted elsewhere, and the rest are an unknown type, a size on I, an empty notation and
    // a non-numeric size.
    const QList<std::pair<QString, QString>> badFields = {{"X", "A0"}, {"X", "A256"}, {"X", "Q"},
                                                          {"X", "I4"}, {"X", ""},     {"X", "Ax"}};
    for (const auto& [name, notation] : badFields) {
        SCOPED_TRACE(notation.toStdString());
        EXPECT_DB_ERROR(FieldDef::fromNotation(name, notation), InvalidDefinition);
    }
    TableDef bad;
    // Two fields named A.
    bad.fields = {field("A", "A5"), field("A", "I")};
    EXPECT_DB_ERROR(createTable(path("BAD.DB"), bad), InvalidDefinition);
    bad.fields = {field("A", "A5"), field("B", "B1")};
    // Primary key on a B1 field, then on a field C that does not exist.
    bad.indexes = {primaryKey("B")};
    EXPECT_DB_ERROR(createTable(path("BAD.DB"), bad), InvalidDefinition);
    bad.indexes = {primaryKey("C")};
    EXPECT_DB_ERROR(createTable(path("BAD.DB"), bad), InvalidDefinition);
    // None of the failed creations leaves a file behind.
    EXPECT_FALSE(tableExists(path("BAD.DB")));
}

TEST_F(TablesTest, CreateAndDeleteActOnTheWholeFamily) {
    const QString table = path("ANSWER.DB");
    makeImages(table, 3);
    touch(table + "-wal");
    touch(table + "-shm");
    // The table file plus the -wal and -shm side files make three members.
    EXPECT_EQ(tableFamily(table).size(), 3);
    createTable(table, imageTableDef()); // replaces the table and its leftovers
    EXPECT_EQ(tableFamily(table), QStringList{table});
    EXPECT_TRUE(Cursor(table).isEmpty());

    // A -journal leftover must also go with deleteTable, leaving the family empty.
    touch(table + "-journal");
    deleteTable(table);
    EXPECT_TRUE(tableFamily(table).isEmpty());
    EXPECT_FALSE(tableExists(table));
    EXPECT_DB_ERROR(deleteTable(table), TableNotFound);
    EXPECT_DB_ERROR(Cursor{table}, TableNotFound);
}

TEST_F(TablesTest, RenameMovesTheTableAndNeverReplacesOne) {
    const QString a = path("PACKER.DB"), b = path("FOTOINFO.DB");
    makeImages(a, 5);
    makeImages(b, 2);
    // Renaming onto an existing table is refused rather than overwriting it.
    EXPECT_DB_ERROR(renameTable(a, b), TableExists);
    EXPECT_EQ(Cursor(b).recordCount(), 2) << "the existing table is untouched";
    EXPECT_EQ(Cursor(a).recordCount(), 5);

    deleteTable(b);
    renameTable(a, b);
    EXPECT_FALSE(tableExists(a));
    EXPECT_EQ(Cursor(b).recordCount(), 5);
    EXPECT_DB_ERROR(renameTable(a, path("OTHER.DB")), TableNotFound);

    Cursor open(b);
    // An open cursor on the source blocks the rename.
    EXPECT_DB_ERROR(renameTable(b, path("MOVED.DB")), TableInUse);
}

TEST_F(TablesTest, RenameAcrossFileSystems) {
    // The second directory counts only if stat reports a different device than the fixture's
    // directory. A plain POSIX rename cannot move a file between devices, so this exercises the
    // other path.
    QTemporaryDir other(QStringLiteral("/dev/shm/qvdb-XXXXXX"));
    struct stat here, there;
    if (!other.isValid() || ::stat(dir.path().toUtf8(), &here) != 0 ||
        ::stat(other.path().toUtf8(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    const QString source = path("AAAAAABA.DB");
    const QString target = other.filePath("AAAAAABA.DB");
    makeImages(source, 4);
    renameTable(source, target);
    EXPECT_FALSE(tableExists(source));
    Cursor c(target);
    EXPECT_EQ(c.recordCount(), 4);
    c.close();
    // Recreating the source and renaming again must still refuse, leaving the moved table's four
    // rows intact and consistent.
    makeImages(source, 1);
    EXPECT_DB_ERROR(renameTable(source, target), TableExists);
    EXPECT_EQ(Cursor(target).recordCount(), 4);
    EXPECT_TRUE(integrityOk(target));
}

TEST_F(TablesTest, CopyEmptyAndAddIndex) {
    const QString a = path("QALBUM.DB"), b = path("COPY.DB");
    makeImages(a, 3);
    copyTable(a, b);
    EXPECT_EQ(Cursor(b).recordCount(), 3);
    EXPECT_DB_ERROR(copyTable(a, b), TableExists);
    emptyTable(a);
    // With the third argument true, the copy onto the existing COPY.DB succeeds. It leaves it as
    // empty as the emptied source, with the same indexes.
    copyTable(a, b, true);
    EXPECT_TRUE(Cursor(b).isEmpty());
    EXPECT_EQ(tableDefinition(b).indexes, imageTableDef().indexes);

    makeImages(a, 3);
    const IndexDef byCaption = secondaryIndex("CaptionIndex", "Caption");
    addIndex(a, byCaption);
    addIndex(a, byCaption); // adding it again changes nothing
    // Three indexes: the image definition's two plus CaptionIndex.
    EXPECT_EQ(tableDefinition(a).indexes.size(), 3);
    // Reusing an index name with different fields is refused.
    EXPECT_DB_ERROR(addIndex(a, secondaryIndex("CaptionIndex", "Position")), InvalidDefinition);
    {
        // Adds a second row captioned "caption 2", so a unique index on Caption cannot be built:
        // KeyViolation, and the index count stays 3.
        Cursor c(a, "CaptionIndex");
        c.append();
        c.setValue("Album ID", "B");
        c.setValue("Picture Number", 1);
        c.setValue("Caption", "caption 2");
        c.post();
    }
    EXPECT_DB_ERROR(addIndex(a, secondaryIndex("UniqueCaption", "Caption", true)), KeyViolation);
    EXPECT_EQ(tableDefinition(a).indexes.size(), 3);
    deleteIndex(a, "CaptionIndex");
    EXPECT_EQ(tableDefinition(a).indexes.size(), 2);
}

TEST_F(TablesTest, AliasesAndThePathTranslator) {
    Session& session = Session::instance();
    session.addAlias("QUORVELLA", dir.path() + "/old");
    // Alias names match case-insensitively, so this replaces the /old mapping and tables land
    // directly in the fixture's directory.
    session.addAlias("Quorvella", dir.path()); // re-adding replaces
    createTable(":QUORVELLA:LKCATS.DB",
                TableDef{{field("Category", "A30")}, {primaryKey("Category")}, {}});
    EXPECT_TRUE(QFileInfo::exists(path("LKCATS.DB")));
    // Lookup also works with a lower-case alias and without the .DB extension.
    EXPECT_TRUE(tableExists(":quorvella:LKCATS"));
    EXPECT_EQ(nativeTablePath(":QUORVELLA:LKCATS"), path("LKCATS.DB"));
    EXPECT_EQ(tablePath("QUORVELLA", "LKCATS.DB"), ":QUORVELLA:LKCATS.DB");
    // A directory joins with exactly one backslash whether or not it ends in one, and an empty
    // directory leaves the name as given.
    EXPECT_EQ(tablePath("C:\\QVTEMP", "ANSWER.DB"), "C:\\QVTEMP\\ANSWER.DB");
    EXPECT_EQ(tablePath("C:\\QVTEMP\\", "ANSWER.DB"), "C:\\QVTEMP\\ANSWER.DB");
    EXPECT_EQ(tablePath("", "/x/ANSWER.DB"), "/x/ANSWER.DB");
    session.removeAlias("QUORVELLA");
    EXPECT_DB_ERROR(tableExists(":QUORVELLA:LKCATS.DB"), AliasNotFound);

    // Drive paths reach the files through the translator.
    const QString root = dir.path();
    setPathTranslator([root](const QString& p) {
        QString native = p;
        if (native.startsWith("C:\\"))
            native = root + "/" + native.mid(3);
        return native.replace('\\', '/');
    });
    session.addAlias("WORK", "C:\\");
    EXPECT_TRUE(tableExists("C:\\LKCATS.DB"));
    EXPECT_TRUE(tableExists(":WORK:LKCATS.DB"));
    renameTable("C:\\LKCATS.DB", ":WORK:LKCATS2.DB");
    EXPECT_TRUE(QFileInfo::exists(path("LKCATS2.DB")));
    session.removeAlias("WORK");
}

TEST_F(TablesTest, ExclusiveOpeningBetweenOpenersInOneProcess) {
    const QString table = path("FOTOINFO.DB");
    makeImages(table, 1);
    {
        // While one exclusive opener holds the table, every other opener or table operation is
        // refused.
        Cursor exclusive(table, {}, OpenMode::Exclusive);
        EXPECT_DB_ERROR(Cursor{table}, TableInUse);
        EXPECT_DB_ERROR((Cursor{table, {}, OpenMode::Exclusive}), TableInUse);
        EXPECT_DB_ERROR(deleteTable(table), TableInUse);
        EXPECT_DB_ERROR(emptyTable(table), TableInUse);
        Connection connection;
        EXPECT_DB_ERROR(connection.attach(table), TableInUse);
    }
    // Shared openers coexist but block an exclusive open and a replacing createTable. Once both
    // close, the exclusive open succeeds.
    Cursor shared1(table), shared2(table);
    EXPECT_DB_ERROR((Cursor{table, {}, OpenMode::Exclusive}), TableInUse);
    EXPECT_DB_ERROR(createTable(table, imageTableDef()), TableInUse);
    shared1.close();
    shared2.close();
    Cursor exclusive(table, {}, OpenMode::Exclusive);
    EXPECT_EQ(exclusive.recordCount(), 1);
}

TEST_F(TablesTest, ExclusiveOpeningBetweenProcesses) {
    const QString table = path("FOTOINFO.DB");
    makeImages(table, 1);
    // The ready pipe lets the child report that it holds the lock, and the done pipe keeps the
    // child holding it until the parent has checked.
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child writes 1 only after opening exclusively. If the open throws, it writes 0, so the
    // parent's check fails instead of blocking on read. _exit skips test-framework cleanup in the
    // child.
    if (child == 0) {
        char byte = 0;
        try {
            Cursor held(table, {}, OpenMode::Exclusive);
            byte = 1;
            (void)!write(ready[1], &byte, 1);
            (void)!read(done[0], &byte, 1);
        } catch (...) {
            (void)!write(ready[1], &byte, 1);
        }
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    // The lock held by another process is seen as TableInUse.
    EXPECT_DB_ERROR(Cursor{table}, TableInUse);
    (void)!write(done[1], &byte, 1);
    int status = 0;
    // Waiting for the child ensures its lock is gone before the table is reopened.
    waitpid(child, &status, 0);
    Cursor after(table);
    EXPECT_EQ(after.recordCount(), 1);
}

TEST_F(TablesTest, PasswordIsRefusedUntilRegistered) {
    const QString table = path("CONFIG.DB");
    const QString secret = "s3cret-Pass";
    TableDef def{{field("Last Album", "A8")}, {}, secret};
    createTable(table, def);
    EXPECT_TRUE(tableHasPassword(table));
    EXPECT_DB_ERROR(Cursor{table}, PasswordRequired);
    Session::instance().addPassword("wrong");
    // A registered but different password still does not open the table.
    EXPECT_DB_ERROR(Cursor{table}, PasswordRequired);
    Connection connection;
    EXPECT_DB_ERROR(connection.attach(table), PasswordRequired);
    // Attaching and copying are refused too, so the records cannot be reached another way.
    EXPECT_DB_ERROR(copyTable(table, path("STOLEN.DB")), PasswordRequired);

    Session::instance().addPassword(secret);
    {
        Cursor c(table);
        c.append();
        c.setValue("Last Album", "AAAAAABA");
        c.post();
    }
    // Once the matching password is removed, opening is refused again, and the error text does not
    // reveal the password.
    Session::instance().removePassword(secret);
    try {
        Cursor c(table);
        ADD_FAILURE() << "opened without the password";
    } catch (const DbError& error) {
        EXPECT_EQ(error.code(), PasswordRequired);
        EXPECT_FALSE(error.text().contains(secret));
    }
    // The password is nowhere in the file in clear.
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw file bytes must not contain the password's UTF-8 form.
    EXPECT_FALSE(file.readAll().contains(secret.toUtf8()));
    // An empty password member means the table has none.
    createTable(path("OPEN.DB"), TableDef{{field("X", "I")}, {}, {}});
    EXPECT_FALSE(tableHasPassword(path("OPEN.DB")));
}

TEST_F(TablesTest, NamesWithQuotesAndBracketsAreHarmless) {
    // Names with quotes, brackets, an SQL fragment, spaces and semicolons, and names that mean
    // something to the storage such as rowid, must all work as plain field names.
    const QStringList names = {"a\"b",      "[x]",        "x'); DROP TABLE records; --",
                               "\"",        "records",    "rowid",
                               "qv_fields", "Sp ace;semi"};
    TableDef def;
    for (const QString& name : names)
        def.fields << field(name, "A20");
    def.indexes = {primaryKey(names[0]), IndexDef{"i\"x]", {names[2], names[1]}, false, false}};
    const QString table = path("we'ird \"name\" [1].DB");
    createTable(table, def);
    EXPECT_EQ(tableDefinition(table).fields, def.fields);
    {
        Cursor c(table, "i\"x]");
        for (int row = 0; row < 3; ++row) {
            c.append();
            for (const QString& name : names)
                c.setValue(name, QString("%1-%2").arg(row).arg(names.indexOf(name)));
            c.post();
        }
        // The index leads with names[2], so key "1-2" finds row 1.
        ASSERT_TRUE(c.findKey({"1-2"}));
        EXPECT_EQ(c.value("rowid").toString(), "1-5");
        // The filter names a field whose name holds a quote, inside brackets, and matches only row
        // 2.
        c.setFilter("[a\"b] = '2-0'");
        c.setFiltered(true);
        EXPECT_EQ(c.recordCount(), 1);
        EXPECT_EQ(c.value(names[2]).toString(), "2-2");
    }
    EXPECT_EQ(tableDefinition(table).fields.size(), names.size());
    EXPECT_TRUE(integrityOk(table));
    EXPECT_DB_ERROR(quoteIdentifier(QString("a") + QChar(0)), InvalidName);
    // Embedded double quotes are doubled inside the surrounding quotes.
    EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

// A NUL in a table's name would cut the name short where the file is opened, so that the
// name would stand for another table (one already open, or one made by mistake): refused.
TEST_F(TablesTest, ATableNameHoldingANulIsRefused) {
    makeImages(path("FOTOINFO.DB"), 1);
    const QString cut = path("FOTOINFO.DB") + QChar(0) + QStringLiteral("X");
    EXPECT_DB_ERROR(Cursor c(path("FOTOINFO.DB") + QChar(0)), InvalidName);
    EXPECT_DB_ERROR(Cursor c(cut), InvalidName);
    EXPECT_DB_ERROR(tableDefinition(cut), InvalidName);
    EXPECT_DB_ERROR(Connection().attach(cut), InvalidName);
    // The part before the NUL would name NEW.DB.
    EXPECT_DB_ERROR(createTable(path("NEW.DB") + QChar(0) + QStringLiteral(".DB"), imageTableDef()),
                    InvalidName);
    EXPECT_DB_ERROR(deleteTable(cut), InvalidName);
    EXPECT_DB_ERROR(tableExists(cut), InvalidName);
    // No file was made, not even under the name cut at the NUL, and no side file was left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"FOTOINFO.DB"});
    EXPECT_TRUE(integrityOk(path("FOTOINFO.DB")));
}

TEST_F(TablesTest, TransactionAcrossAttachedTables) {
    const QString a = path("FOTOINFO.DB"), b = path("ANSWER.DB");
    makeImages(a, 3);
    createTable(b, imageTableDef());
    Connection connection;
    // Each attach returns the name under which the table is reached in this connection's SQL.
    const QString from = connection.attach(a);
    const QString to = connection.attach(b);
    const QString copy =
        QString("INSERT INTO %1 SELECT * FROM %2")
            .arg(connection.qualifiedRecordTable(to), connection.qualifiedRecordTable(from));
    const QString remove = QString("DELETE FROM %1").arg(connection.qualifiedRecordTable(from));
    try {
        // The lambda copies every row from a to b and then empties a. The throw makes
        // inTransaction undo both statements together, and the rethrown error is swallowed here.
        inTransaction(connection, [&] {
            connection.execute(copy);
            connection.execute(remove);
            throw DbError(GeneralError, "stop");
        });
    } catch (const DbError&) {
    }
    // Both tables are as before the rolled-back transaction.
    EXPECT_EQ(Cursor(a).recordCount(), 3);
    EXPECT_EQ(Cursor(b).recordCount(), 0);
    inTransaction(connection, [&] {
        connection.execute(copy);
        connection.execute(remove);
    });
    EXPECT_EQ(Cursor(a).recordCount(), 0);
    EXPECT_EQ(Cursor(b).recordCount(), 3);
    Statement s =
        connection.prepare(QString("SELECT \"Caption\" FROM %1 WHERE \"Picture Number\" = ?")
                               .arg(connection.qualifiedRecordTable(to)));
    // Binds the first positional parameter to picture number 2.
    s.bind(1, 2);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.column(0).toString(), "caption 2");
    EXPECT_EQ(connection.definition(to).fields, imageTableDef().fields);
}

} // namespace

namespace {

TEST_F(TablesTest, TableOnReadOnlyMediaOpensForReadingOnly) {
    // The superuser ignores file modes, so the read-only case cannot arise.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    const QString table = path("AAAAAABA.DB");
    makeImages(table, 3);
    // Both the file and its directory become unwritable, so neither the table nor any side file
    // can be written.
    ASSERT_EQ(::chmod(table.toUtf8().constData(), 0444), 0);
    ASSERT_EQ(::chmod(dir.path().toUtf8().constData(), 0555), 0);
    {
        Cursor c(table);
        EXPECT_TRUE(c.isReadOnly());
        EXPECT_EQ(c.recordCount(), 3);
        ASSERT_TRUE(c.findKey({"A", 2}));
        EXPECT_EQ(c.value("Caption").toString(), "caption 2");
        // Reads succeed, but any attempt to change a record fails with ReadOnly.
        EXPECT_DB_ERROR(c.edit(), ReadOnly);
        EXPECT_DB_ERROR(c.append(), ReadOnly);
    }
    ::chmod(dir.path().toUtf8().constData(), 0755);
    ::chmod(table.toUtf8().constData(), 0644);
}

} // namespace
