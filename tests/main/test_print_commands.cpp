// The print commands of the sub-set window and the browser's album prints: which tables, flags,
// album and position they hand to the report library, the one-album table a current-album
// print builds, and what stops a print.
#include "support_browser.h"
#include "support_catalogue.h"

#include "main/mainform.h"
#include "main/reportcalls.h"
#include "main/resultform.h"
#include "main/selection.h"
#include "main/showform.h"
#include "platform/db/cursor.h"
#include "platform/db/tables.h"
#include "platform/report/printerdevice.h"
#include "platform/ui/scriptedui.h"
#include "platform/win/drivemap.h"
#include "platform/win/settings.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using qv::test::BrowserWorld;
using qv::test::CatalogueWorld;
using qv::test::openBrowser;
using qv::ui::MsgKind;
using Report = ReportCall::Report;

namespace {

// A call as the library saw it, with the album ids of its album table at that moment (the
// one-album table is rewritten by the next print).
struct SeenCall {
    // The call as the library received it.
    ReportCall call;
    // Album ids read from the call's album table at the moment of the call, before a later print
    // can rewrite it.
    QStringList albumIds;
};

// Puts a recorder in the library's place for the life of the object.
struct Recorder {
    QList<SeenCall> calls;
    ReportCaller previous;
    // setReportCaller returns the caller it replaces; the recorder keeps it and puts it back in
    // its destructor, so recorders can be made one per case.
    Recorder() {
        previous = setReportCaller([this](const ReportCall& c) {
            calls << SeenCall{c, CatalogueWorld::column(c.albumTable, "Album ID")};
        });
    }
    ~Recorder() { setReportCaller(previous); }
};

ReportCall albumsCall(Report report, const QString& albumTable, const QString& photoTable) {
    // Every member not set here keeps its default, so a call compared with this one must not be a
    // single-image call and must carry the default album and position.
    ReportCall c;
    c.report = report;
    c.albumTable = albumTable;
    c.photoTable = photoTable;
    return c;
}

// Four rounds of events, then the pending deferred deletes, so windows closed with deleteLater are
// gone before the test looks.
void settle() {
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A directory where a table file should be: the table store cannot create the table there.
void blockTable(const QString& drivePath) {
    // The drive path is mapped to its native path and a directory is made there, so the file name
    // is taken.
    const QString native = qv::win::toNativePath(drivePath);
    ASSERT_TRUE(QDir().mkpath(native)) << native.toStdString();
}

// ---------------------------------------------------------------------------------------------
// The sub-set window

struct SubSetPrint : ::testing::Test {
    CatalogueWorld cat;
    qv::ui::ScriptedUi ui;

    void SetUp() override {
        qv::win::writeSetting("Main", "WindowState", "0");
        cat.addAlbum("AAAAAABB", "Beach");
        cat.addAlbum("AAAAAABC", "Alps");
        cat.addAlbum("AAAAAABD", "Emptied");
        cat.addImage("AAAAAABB", 1, 1);
        cat.addImage("AAAAAABB", 2, 2);
        cat.addImage("AAAAAABB", 5, 3);
        cat.addImage("AAAAAABC", 1, 4);
        cat.addImage("AAAAAABD", 1, 1);
        cat.start();
        ASSERT_TRUE(cat.form->StartupSucceeded());
        cat.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(cat.form.get()));
    }

    // The sub-set tables of these album/picture pairs; albumsOnly adds album rows without
    // images, as an album whose images were all removed from the sub-set.
    void buildSubSet(const QStringList& pairs, const QStringList& albumsOnly = {}) {
        // ANSWER.DB holds one Album ID and Picture Number pair per entry; "AAAAAABB/5", for
        // example, adds album AAAAAABB with picture 5.
        qv::db::TableDef def;
        def.fields = {qv::db::field("Album ID", "A8"), qv::db::field("Picture Number", "I")};
        const QString answer = cat.work("ANSWER.DB");
        qv::db::createTable(answer, def);
        qv::db::Cursor c(answer);
        auto add = [&](const QString& id, int picture) {
            c.append();
            c.setValue("Album ID", id);
            c.setValue("Picture Number", picture);
            c.post();
        };
        for (const QString& p : pairs)
            add(p.section('/', 0, 0), p.section('/', 1, 1).toInt());
        // BuildPhotoResult is given a copy of the answer path and leaves in it the name of the
        // table it built (QRYFOTO.DB in the first test), which becomes CurrentImageTable.
        QString images = answer;
        ASSERT_TRUE(BuildPhotoResult(images, cat.workDir()));
        // Album-only rows are added after the image result is built, with picture 99, so they
        // reach the album result but not the image result.
        for (const QString& id : albumsOnly)
            add(id, 99);
        QString albums = answer;
        ASSERT_TRUE(BuildAlbumResult(albums, false, {}, cat.workDir()));
        cat.form->CurrentAlbumTable = albums;
        cat.form->CurrentImageTable = images;
    }

    // Opens the sub-set window on an album and position, lets events run, and returns the working
    // window, or null if it is not a result window.
    TResultForm* open(const QString& id, const QString& name, int position) {
        cat.form->OpenSubSet(id, name, position);
        settle();
        return qobject_cast<TResultForm*>(cat.form->workingWindow());
    }
};

TEST_F(SubSetPrint, EachCommandHandsItsTablesAlbumAndPositionToTheLibrary) {
    buildSubSet({"AAAAAABB/1", "AAAAAABB/5", "AAAAAABC/1"});
    TResultForm* w = open("AAAAAABB", "Beach", 3);
    ASSERT_NE(w, nullptr);
    const QString albums = cat.work("QRYALBUM.DB"), images = cat.work("QRYFOTO.DB");
    const QString oneAlbum = cat.work("ANS2.DB");

    // The current-image commands hand the whole sub-set tables to the library, as a single-image
    // print of the window's album at its position.
    ReportCall image;
    image.report = Report::OnlyOne;
    image.albumTable = albums;
    image.photoTable = images;
    image.singleImage = true;
    image.albumId = "AAAAAABB";
    image.position = 3;
    const QStringList beach{"AAAAAABB"}, both{"AAAAAABC", "AAAAAABB"};
    // Two menus of album commands print through ANS2.DB, which holds only Beach; the last four
    // commands print the whole sub-set album table.
    struct Case {
        QAction* action;
        ReportCall call;
        QStringList albumIds;
    } cases[] = {
        {w->CurrentImage1, image, both},
        {w->PrintImage1, image, both},
        {w->AsThumbnails1, albumsCall(Report::PrintThumbs, oneAlbum, images), beach},
        {w->Upto4page1, albumsCall(Report::UpToFour, oneAlbum, images), beach},
        {w->page1, albumsCall(Report::OnlyOne, oneAlbum, images), beach},
        {w->ImageInformation2, albumsCall(Report::PrintDetails, oneAlbum, images), beach},
        {w->AsThumbnails3, albumsCall(Report::PrintThumbs, oneAlbum, images), beach},
        {w->Upto4page2, albumsCall(Report::UpToFour, oneAlbum, images), beach},
        {w->page2, albumsCall(Report::OnlyOne, oneAlbum, images), beach},
        {w->ImageInformation3, albumsCall(Report::PrintDetails, oneAlbum, images), beach},
        {w->AsThumbnails2, albumsCall(Report::PrintThumbs, albums, images), both},
        {w->Upto4imagespage1, albumsCall(Report::UpToFour, albums, images), both},
        {w->N1imagepage1, albumsCall(Report::OnlyOne, albums, images), both},
        {w->ImageInformation1, albumsCall(Report::PrintDetails, albums, images), both},
    };
    for (const Case& c : cases) {
        const std::string name = c.action->objectName().toStdString();
        // A new recorder for each case, so each command must make exactly one call of its own.
        Recorder recorder;
        ASSERT_TRUE(c.action->isEnabled()) << name;
        c.action->trigger();
        ASSERT_EQ(recorder.calls.size(), 1) << name;
        EXPECT_EQ(recorder.calls[0].call, c.call) << name;
        // "Album ID" order of the table's primary key.
        QStringList ids = recorder.calls[0].albumIds;
        QStringList expected = c.albumIds;
        ids.sort();
        expected.sort();
        EXPECT_EQ(ids, expected) << name;
    }
    // The one-album table has the sub-set album table's structure; the sub-set is untouched.
    const qv::db::TableDef made = qv::db::tableDefinition(oneAlbum);
    const qv::db::TableDef subSet = qv::db::tableDefinition(albums);
    EXPECT_EQ(made.fields, subSet.fields);
    EXPECT_EQ(made.indexes, subSet.indexes);
    EXPECT_EQ(CatalogueWorld::column(albums, "Album", "AlbumIndex"),
              (QStringList{"Alps", "Beach"}));
    EXPECT_EQ(CatalogueWorld::imageKeys(images).size(), 3);
    EXPECT_EQ(cat.form->CurrentAlbumTable, albums);
    EXPECT_EQ(cat.form->CurrentImageTable, images);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(SubSetPrint, AnAlbumWithoutImagesPrintsAsAnAlbumButHasNoImageToPrint) {
    // Emptied enters the sub-set album table with no image row, as an album whose images were all
    // removed.
    buildSubSet({"AAAAAABB/1"}, {"AAAAAABD"});
    TResultForm* w = open("AAAAAABD", "Emptied", 0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Table1.text("Album"), "Emptied");
    EXPECT_FALSE(w->PrintImage1->isEnabled());
    for (QAction* a :
         {w->PrintAlbum1->menuAction(), w->AsThumbnails3, w->Upto4page2, w->page2,
          w->ImageInformation3, w->AsThumbnails1, w->Upto4page1, w->page1, w->ImageInformation2,
          w->AsThumbnails2, w->Upto4imagespage1, w->N1imagepage1, w->ImageInformation1})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    Recorder recorder;
    w->AsThumbnails3->trigger();
    ASSERT_EQ(recorder.calls.size(), 1);
    // The thumbnails of an album with no images still go to the library, with only that album in
    // ANS2.DB.
    EXPECT_EQ(recorder.calls[0].call,
              albumsCall(Report::PrintThumbs, cat.work("ANS2.DB"), cat.work("QRYFOTO.DB")));
    EXPECT_EQ(recorder.calls[0].albumIds, QStringList{"AAAAAABD"});

    // Back on an album with images, the image's print is offered again.
    ASSERT_TRUE(w->Table1.findKey({"Beach"}));
    settle();
    EXPECT_TRUE(w->PrintImage1->isEnabled());
}

TEST_F(SubSetPrint, AOneAlbumTableThatCannotBeBuiltPrintsNothing) {
    buildSubSet({"AAAAAABB/1", "AAAAAABC/1"});
    TResultForm* w = open("AAAAAABB", "Beach", 1);
    ASSERT_NE(w, nullptr);
    // ANS2.DB is blocked, so every command that builds the one-album table reports the error with
    // a beep and makes no call.
    blockTable(cat.work("ANS2.DB"));
    Recorder recorder;
    for (QAction* a : {w->AsThumbnails1, w->Upto4page2, w->page1, w->ImageInformation3}) {
        ui.clear();
        a->trigger();
        const std::string name = a->objectName().toStdString();
        ASSERT_FALSE(ui.messages().isEmpty()) << name;
        const auto& last = ui.messages().last();
        EXPECT_EQ(last.text, "Cannot create the Album Answer table.") << name;
        EXPECT_EQ(last.kind, MsgKind::Error) << name;
        EXPECT_TRUE(last.beep) << name;
    }
    EXPECT_TRUE(recorder.calls.isEmpty());
    // The whole sub-set still prints.
    w->AsThumbnails2->trigger();
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(recorder.calls[0].call.albumTable, cat.work("QRYALBUM.DB"));
}

TEST_F(SubSetPrint, AnAnswerTableTheStoreRefusesPrintsNothing) {
    buildSubSet({"AAAAAABB/1"});
    TResultForm* w = open("AAAAAABB", "Beach", 1);
    ASSERT_NE(w, nullptr);
    // ANSWER.DB is deleted and its name taken by a directory, so an album command run from this
    // window reaches no library call and shows one error.
    qv::db::deleteTable(cat.work("ANSWER.DB"));
    blockTable(cat.work("ANSWER.DB"));
    Recorder recorder;
    ui.clear();
    w->ImageInformation2->trigger();
    EXPECT_TRUE(recorder.calls.isEmpty());
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Error);
}

// ---------------------------------------------------------------------------------------------
// The browser's album prints

struct BrowserAlbumPrint : ::testing::Test {
    BrowserWorld world;
    qv::ui::ScriptedUi ui;

    void SetUp() override {
        world.addAlbum("BBBBBBBA", "BEACH");
        world.addAlbum("CCCCCCCA", "CITY");
        world.addImage("BBBBBBBA", 1, 1);
        world.addImage("CCCCCCCA", 1, 1);
        world.addImage("CCCCCCCA", 2, 2);
    }
};

TEST_F(BrowserAlbumPrint, EachCommandPrintsTheCurrentAlbumAloneWithTheWholeImageTable) {
    auto started = openBrowser(world, "CCCCCCCA", "CITY", 2);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    const QString work = started.main->WorkDir();
    // From the browser, the one-album table is paired with the whole image information table
    // rather than a sub-set's image table.
    const QString oneAlbum = work + "ANS2.DB", images = world.table("FOTOINFO.DB");
    struct Case {
        const char* item;
        Report report;
    } cases[] = {
        {"Asthumbnails1", Report::PrintThumbs}, {"Upto4imagespage1", Report::UpToFour},
        {"N1imagepage1", Report::OnlyOne},      {"ImageInformation1", Report::PrintDetails},
        {"Thumbnails1", Report::PrintThumbs},   {"Upto4imagespage2", Report::UpToFour},
        {"N1imagepage2", Report::OnlyOne},      {"ImageInformation2", Report::PrintDetails},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        QAction* a = b->item(c.item);
        ASSERT_NE(a, nullptr) << c.item;
        ASSERT_TRUE(a->isEnabled()) << c.item;
        a->trigger();
        ASSERT_EQ(recorder.calls.size(), 1) << c.item;
        EXPECT_EQ(recorder.calls[0].call, albumsCall(c.report, oneAlbum, images)) << c.item;
        EXPECT_EQ(recorder.calls[0].albumIds, QStringList{"CCCCCCCA"}) << c.item;
    }
    const qv::db::TableDef made = qv::db::tableDefinition(oneAlbum);
    // The one-album table built here has eight fields and an AlbumIndex.
    EXPECT_EQ(made.fields.size(), 8);
    ASSERT_NE(made.index("AlbumIndex"), nullptr);
    EXPECT_EQ(ui.texts(), QStringList{});
}

TEST_F(BrowserAlbumPrint, PrintingAnAlbumLeavesTheSubSetTablesAsTheyAre) {
    auto started = openBrowser(world, "BBBBBBBA", "BEACH", 1);
    ASSERT_NE(started.browser, nullptr);
    TMainForm* main = started.main.get();
    const QString work = main->WorkDir();
    // A sub-set of both albums, as a selection run leaves it.
    qv::db::TableDef def;
    def.fields = {qv::db::field("Album ID", "A8"), qv::db::field("Picture Number", "I")};
    qv::db::createTable(work + "ANSWER.DB", def);
    for (const char* id : {"BBBBBBBA", "CCCCCCCA"})
        world.append(work + "ANSWER.DB", {{"Album ID", id}, {"Picture Number", 1}});
    QString albums = work + "ANSWER.DB", images = work + "ANSWER.DB";
    ASSERT_TRUE(BuildPhotoResult(images, work));
    ASSERT_TRUE(BuildAlbumResult(albums, false, {}, work));
    main->CurrentAlbumTable = albums;
    main->CurrentImageTable = images;

    Recorder recorder;
    started.browser->item("Asthumbnails1")->trigger();
    ASSERT_EQ(recorder.calls.size(), 1);
    EXPECT_EQ(recorder.calls[0].albumIds, QStringList{"BBBBBBBA"});
    // The print goes through its own one-album table; the sub-set album table still lists both
    // albums, the image table keeps both keys, and the main form's current tables still name them.
    EXPECT_NE(recorder.calls[0].call.albumTable, albums);
    EXPECT_EQ(CatalogueWorld::column(albums, "Album", "AlbumIndex"),
              (QStringList{"BEACH", "CITY"}));
    EXPECT_EQ(CatalogueWorld::imageKeys(images), (QStringList{"BBBBBBBA/1", "CCCCCCCA/1"}));
    EXPECT_EQ(main->CurrentAlbumTable, albums);
    EXPECT_EQ(main->CurrentImageTable, images);
}

TEST_F(BrowserAlbumPrint, PendingEditsAreStoredBeforeTheLibraryReadsThem) {
    auto started = openBrowser(world, "CCCCCCCA", "CITY", 1, true);
    ASSERT_NE(started.browser, nullptr);
    TShowForm* b = started.browser;
    // The caption is edited but not posted; the caller below reads the stored record while the
    // library is being called.
    b->Table2->edit();
    b->Table2->setValue("Caption", "Harbour at dusk");
    QString seen;
    // This caller replaces the library for this one command, and the previous one is put back
    // right after it.
    const ReportCaller previous = setReportCaller([&](const ReportCall&) {
        seen =
            world.record(world.table("FOTOINFO.DB"), {"CCCCCCCA", 1}).value("Caption").toString();
    });
    b->item("ImageInformation1")->trigger();
    setReportCaller(previous);
    EXPECT_EQ(seen, "Harbour at dusk");
}

TEST_F(BrowserAlbumPrint, AOneAlbumTableThatCannotBeBuiltPrintsNothing) {
    auto started = openBrowser(world, "CCCCCCCA", "CITY", 1);
    ASSERT_NE(started.browser, nullptr);
    // With ANS2.DB blocked, the browser's print reports that the album answer table cannot be
    // created, beeps and makes no call.
    blockTable(started.main->WorkDir() + "ANS2.DB");
    Recorder recorder;
    started.browser->item("N1imagepage1")->trigger();
    EXPECT_TRUE(recorder.calls.isEmpty());
    ASSERT_FALSE(ui.messages().isEmpty());
    EXPECT_EQ(ui.messages().last().text, "Cannot create the Album Answer table.");
    EXPECT_TRUE(ui.messages().last().beep);
}

// Runs a program with arguments, waits up to sixty seconds, and returns its standard output as
// UTF-8 text.
QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Through the real report library onto a PDF: the thumbnail sheets of the current album show
// its images and no other album's.
TEST_F(BrowserAlbumPrint, ThumbnailSheetsOfTheCurrentAlbumShowOnlyItsImages) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString pdf = out.filePath("album.pdf");
    // A fixed A4 printer that writes to a PDF file becomes the current printer, so the real
    // library's output can be read back.
    auto printer = std::make_shared<qv::report::FixedPrinter>(qv::report::FixedPrinter::a4(),
                                                              QStringLiteral("Test Printer"));
    printer->setOutputFile(pdf);
    qv::report::setCurrentPrinter(printer);
    // A third image gives CITY three pictures, which the image count below checks.
    world.addImage("CCCCCCCA", 3, 3);

    auto started = openBrowser(world, "CCCCCCCA", "CITY", 1);
    ASSERT_NE(started.browser, nullptr);
    QString seen;
    QTimer presser;
    // Every 50 ms the timer looks for a modal dialog; the first one found has its title kept, its
    // "&Print" button pressed and is then closed, and the check on seen leaves later dialogs
    // alone.
    QObject::connect(&presser, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !seen.isEmpty())
            return;
        seen = dialog->windowTitle();
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == "&Print") {
                b->click();
                break;
            }
        }
        dialog->close();
    });
    presser.start(50);
    started.browser->item("Asthumbnails1")->trigger();
    presser.stop();
    // The current printer is cleared, so later tests do not print into this file.
    qv::report::setCurrentPrinter(nullptr);

    EXPECT_EQ(seen, "Thumbnail Printout");
    ASSERT_TRUE(QFile::exists(pdf));
    const QString text = runTool("pdftotext", {pdf, "-"});
    EXPECT_TRUE(text.contains("CITY")) << text.toStdString();
    EXPECT_FALSE(text.contains("BEACH")) << text.toStdString();
    // pdfimages -list: two heading lines, then one line per picture.
    const QStringList images =
        runTool("pdfimages", {"-list", pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(images.size(), 3);
}

} // namespace
