// Packing tables: the copy keeps every record, blank and blob, and every index; a table in use
// is left alone; a failure at any step leaves the data whole; the window's commands.
#include "support_programdir.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/packform.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/db/cursor.h"
#include "platform/db/dberror.h"
#include "platform/db/tables.h"
#include "platform/ui/scriptedui.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using qv::test::ProgramWorld;

namespace {

const QString Dir = QStringLiteral("P:\\QUORV\\");

// A table with every kind of field, a key and a secondary index, and rows with blanks and
// blobs; some rows are deleted so that packing has something to reclaim.
QString makeMixedTable(const QString& name) {
    const QString path = Dir + name;
    qv::db::TableDef def;
    def.fields = {qv::db::FieldDef::fromNotation("Key", "I"),
                  qv::db::FieldDef::fromNotation("Name", "A20"),
                  qv::db::FieldDef::fromNotation("Note", "M10"),
                  qv::db::FieldDef::fromNotation("Picture", "B1"),
                  qv::db::FieldDef::fromNotation("Flag", "L")};
    def.fields[1].required = true;
    def.indexes = {qv::db::IndexDef{{}, {"Key"}, true, true},
                   qv::db::IndexDef{"NameIndex", {"Name"}, false, false}};
    qv::db::createTable(path, def);
    qv::db::Cursor c(path);
    for (int i = 1; i <= 40; ++i) {
        c.append();
        c.setValue("Key", i);
        c.setValue("Name", QStringLiteral("name %1").arg(41 - i));
        if (i % 3 != 0)
            c.setValue("Note", QString(200, QChar('a' + i % 26)));
        if (i % 4 == 0)
            c.setValue("Picture", QByteArray(5000, char(i)));
        if (i % 5 != 0)
            c.setValue("Flag", i % 2 == 0);
        c.post();
    }
    c.first();
    while (c.hasRecord() && c.value("Key").toInt() <= 10)
        c.deleteRecord();
    return path;
}

// Every record of a table in key order, each field as a variant.
QList<QVariantList> records(const QString& path) {
    QList<QVariantList> rows;
    qv::db::Cursor c(path);
    if (c.isEmpty())
        return rows;
    c.first();
    do {
        QVariantList row;
        for (int i = 0; i < c.fieldCount(); ++i)
            row << c.value(i);
        rows << row;
    } while (c.next());
    return rows;
}

bool leftovers(const QString& name) {
    return qv::db::tableExists(Dir + PackCopyName(name)) ||
           qv::db::tableExists(Dir + PackAsideName(name));
}

class PackTables : public ::testing::Test {
protected:
    ProgramWorld world;
    qv::ui::ScriptedUi ui;
    std::unique_ptr<TMainForm> main;

    void SetUp() override {
        for (const QString& name : {CategoryTableName, LkCatsTableName, LkCopyTableName})
            qv::db::createTable(world.table(name), FindCatalogTable(name)->definition);
        main = world.start();
        ASSERT_TRUE(main->StartupSucceeded()) << ui.texts().join(" | ").toStdString();
        ui.clear();
    }
    void TearDown() override { SetPackStepHook({}); }

    void addAlbum(const QString& id, const QString& name, bool created) {
        world.append(world.table(LkAlbumTableName), {{"Album ID", id},
                                                     {"Album", name},
                                                     {"Location", Dir},
                                                     {"Table Name", id},
                                                     {"Table Created", created},
                                                     {"Volume Label", "PROGDISK"}});
        if (created) {
            const QString table = Dir + id + ".DB";
            qv::db::createTable(table, AlbumPictureTableLayout(id).definition);
            qv::db::Cursor c(table);
            c.append();
            c.setValue("Picture Number", 1);
            c.setValue("Picture Type", PictureTypeImage);
            c.post();
        }
    }

    // Packs through the window and lists the progress texts of the tables it started on.
    QStringList packWith(TPackForm& form, bool mainInfo, bool sets, bool albums,
                         bool selected = false) {
        QStringList started;
        SetPackStepHook([&](PackStep s) {
            if (s == PackStep::CreateCopy)
                started << form.Label1->text();
        });
        form.MainButn->setChecked(mainInfo);
        form.SetsButn->setChecked(sets);
        form.ATButn->setChecked(albums);
        if (selected)
            form.SelectButn->click();
        form.PackButnClick();
        return started;
    }
};

TEST_F(PackTables, ThePackedTableKeepsRecordsBlanksBlobsAndIndexes) {
    const QString path = makeMixedTable("MIXED.DB");
    const auto before = records(path);
    const auto definition = qv::db::tableDefinition(path);
    ASSERT_EQ(before.size(), 30);

    ASSERT_TRUE(PackTable(nullptr, "C", Dir, "MIXED.DB", "C:\\QVTEMP\\", "Packing..."));

    EXPECT_EQ(records(path), before);
    const auto after = qv::db::tableDefinition(path);
    EXPECT_EQ(after.indexes, definition.indexes);
    ASSERT_EQ(after.fields.size(), definition.fields.size());
    for (int i = 0; i < after.fields.size(); ++i) {
        EXPECT_EQ(after.fields[i].name, definition.fields[i].name);
        EXPECT_EQ(after.fields[i].notation(), definition.fields[i].notation());
        EXPECT_FALSE(after.fields[i].required);
    }
    qv::db::Cursor byName(path, "NameIndex");
    EXPECT_EQ(byName.value("Name").toString(), "name 1");
    EXPECT_FALSE(leftovers("MIXED.DB"));
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(PackTables, AnEmptyTablePacksIntoAnEmptyTable) {
    qv::db::createTable(Dir + "EMPTY.DB", FindCatalogTable(CategoryTableName)->definition);
    ASSERT_TRUE(PackTable(nullptr, "C", Dir, "EMPTY.DB", "C:\\QVTEMP\\", "Packing..."));
    EXPECT_TRUE(records(Dir + "EMPTY.DB").isEmpty());
    EXPECT_FALSE(leftovers("EMPTY.DB"));
}

TEST_F(PackTables, ATableInUseIsLeftAlone) {
    const QString path = makeMixedTable("BUSY.DB");
    const auto before = records(path);
    {
        qv::db::Cursor holder(path);
        EXPECT_FALSE(PackTable(nullptr, "C", Dir, "BUSY.DB", "C:\\QVTEMP\\", "Packing..."));
    }
    EXPECT_EQ(ui.texts(), QStringList{"The table is in use. Cannot pack BUSY.DB."});
    EXPECT_EQ(records(path), before);
    EXPECT_FALSE(leftovers("BUSY.DB"));
}

TEST_F(PackTables, TheSpaceNeededFollowsTheBlobFileOrTheTableFile) {
    const QString path = makeMixedTable("SIZED.DB");
    const qint64 tableSize = QFile(world.programNative + "/SIZED.DB").size();
    EXPECT_EQ(PackSpaceNeeded(Dir, "SIZED.DB"), qRound64(tableSize * 1.5));
    qv::test::DriveSandbox::writeFile(world.programNative + "/SIZED.MB", QByteArray(1001, 'x'));
    EXPECT_EQ(PackSpaceNeeded(Dir, "SIZED.DB"), qRound64(1001 * 1.2));
    EXPECT_EQ(PackSpaceNeeded(Dir, "NOSUCH.DB"), -1);
}

// A failure at each step: the table keeps every record, and no copy is left beside it except
// where the packed table itself is already in place.
TEST_F(PackTables, AFailureAtAnyStepLeavesTheDataWhole) {
    struct Case {
        PackStep step;
        bool result;
        QString message;
    };
    const Case cases[] = {
        {PackStep::CreateCopy, false, "Cannot create the Packing Table for T.DB."},
        {PackStep::CopyRecord, false, "injected"},
        {PackStep::SetAside, false, "Fatal Error while packing T.DB!"},
        {PackStep::PutInPlace, false, "Fatal Error while packing T.DB!"},
        {PackStep::RemoveOld, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.step));
        if (qv::db::tableExists(Dir + "T.DB"))
            qv::db::deleteTable(Dir + "T.DB");
        const QString path = makeMixedTable("T.DB");
        const auto before = records(path);
        int records_ = 0;
        SetPackStepHook([&](PackStep s) {
            if (s == PackStep::CopyRecord && ++records_ < 5)
                return;
            if (s == c.step)
                throw qv::db::DbError(qv::db::GeneralError, "injected");
        });
        ui.clear();
        bool result = false;
        try {
            result = PackTable(nullptr, "C", Dir, "T.DB", "C:\\QVTEMP\\", "Packing...");
        } catch (const qv::db::DbError& e) {
            EXPECT_EQ(c.message, QString::fromUtf8(e.what()));
        }
        SetPackStepHook({});
        EXPECT_EQ(result, c.result);
        if (c.step != PackStep::CopyRecord) {
            EXPECT_EQ(ui.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        }
        EXPECT_EQ(records(path), before);
        EXPECT_FALSE(qv::db::tableExists(Dir + PackCopyName("T.DB")));
        // The next pack of the table clears what the last one left and succeeds.
        EXPECT_TRUE(PackTable(nullptr, "C", Dir, "T.DB", "C:\\QVTEMP\\", "Packing..."));
        EXPECT_FALSE(leftovers("T.DB"));
        EXPECT_EQ(records(path), before);
    }
}

TEST_F(PackTables, TheWindowPacksTheChosenGroupsInOrder) {
    addAlbum("AAAAAABA", "FIRST", true);
    addAlbum("AAAAAACA", "NEVER MADE", false);
    addAlbum("AAAAAADA", "THIRD", true);
    TPackForm form;
    InitPackTables(&form);
    ASSERT_TRUE(form.PackWindowReady());

    EXPECT_TRUE(packWith(form, false, false, false).isEmpty());
    EXPECT_FALSE(form.Panel1->isVisible());
    EXPECT_TRUE(main->StatusText().isEmpty());

    EXPECT_EQ(packWith(form, true, false, true),
              (QStringList{"Packing the Image Information table...",
                           "Packing the Category table...", "Packing the Category Lookup table...",
                           "Packing the Copyright Lookup table...",
                           "Packing the Volume Labels table...", "Packing the IMAGE POOL table...",
                           "Packing the FIRST table...", "Packing the THIRD table..."}));
    EXPECT_EQ(main->StatusText(), "Packing Complete.");
    EXPECT_TRUE(form.Panel1->isHidden());
    EXPECT_TRUE(form.LkATable->isOpen());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join(" | ").toStdString();
}

TEST_F(PackTables, SelectedPacksTheAlbumCurrentInTheList) {
    addAlbum("AAAAAABA", "FIRST", true);
    addAlbum("AAAAAADA", "THIRD", true);
    TPackForm form;
    InitPackTables(&form);
    ASSERT_TRUE(form.LkATable->findKey({"AAAAAADA"}));
    EXPECT_EQ(packWith(form, false, false, true, true), QStringList{"Packing the THIRD table..."});
    EXPECT_TRUE(form.AllButn->isChecked() == false && form.SelectButn->isChecked());
}

TEST_F(PackTables, AFailureClosesTheWindowWithoutLeavingTheProgressPanel) {
    addAlbum("AAAAAABA", "FIRST", true);
    auto* form = new TPackForm;
    InitPackTables(form);
    form->show();
    QCoreApplication::processEvents();
    qv::db::Cursor holder(Dir + "AAAAAABA.DB");
    QPointer<TPackForm> watch(form);
    packWith(*form, false, false, true);
    EXPECT_EQ(ui.texts(), QStringList{"The table is in use. Cannot pack AAAAAABA.DB."});
    if (watch) {
        EXPECT_TRUE(watch->Panel1->isHidden());
    }
    for (int i = 0; i < 5 && watch; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(watch.isNull() || !watch->isVisible());
    delete watch.data();
}

TEST_F(PackTables, TheMainWindowsCommandOpensTheWindow) {
    main->show();
    main->PackTables1->trigger();
    auto* form = qobject_cast<TPackForm*>(main->workingWindow());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(main->StatusText(), "Packing Tables Options");
    EXPECT_TRUE(form->ATButn->isChecked() && form->AllButn->isChecked());
    EXPECT_FALSE(form->MainButn->isChecked() || form->SetsButn->isChecked());
    // The album list is enabled at the start although "All" is chosen.
    EXPECT_TRUE(form->DBGrid1->isEnabled());
    EXPECT_TRUE(main->closeWorkingWindow());
}

// The album options: each click and the state of the radio buttons and the album list after it.
TEST_F(PackTables, TheAlbumOptionsSwitchTheListAndTheRadioButtons) {
    TPackForm form;
    InitPackTables(&form);
    struct Step {
        const char* click;
        bool all, selected, listEnabled, groupEnabled;
    };
    const Step steps[] = {
        {"selected", false, true, true, true},     {"all", true, false, false, true},
        {"albums off", true, false, false, false}, {"albums on", true, false, false, true},
        {"selected", false, true, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.click);
        const QString click = s.click;
        if (click == "selected")
            form.SelectButn->click();
        else if (click == "all")
            form.AllButn->click();
        else
            form.ATButn->click();
        EXPECT_EQ(form.AllButn->isChecked(), s.all);
        EXPECT_EQ(form.SelectButn->isChecked(), s.selected);
        EXPECT_EQ(form.DBGrid1->isEnabled(), s.listEnabled && s.groupEnabled);
        EXPECT_EQ(form.GroupBox2->isEnabled(), s.groupEnabled);
        EXPECT_EQ(form.AllButn->isEnabled() && form.SelectButn->isEnabled(), s.groupEnabled);
    }
}

TEST_F(PackTables, AnAlbumListThatWillNotOpenClosesTheWindow) {
    qv::db::deleteTable(world.table(LkAlbumTableName));
    TPackForm form;
    InitPackTables(&form);
    EXPECT_FALSE(form.PackWindowReady());
    EXPECT_EQ(ui.texts(), QStringList{"Cannot initialise the data table."});
}

} // namespace
