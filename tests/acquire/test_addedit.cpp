// Adding images from files: listing dropped folders, the batch save with undecodable files and
// substitutes, the error log, and the ask-once rule for labels of referenced disks.
#include "acquire/acquirecall.h"
#include "acquire/addedit.h"
#include "core/catalogtables.h"
#include "core/doregist.h"
#include "core/tools.h"
#include "platform/data/controls.h"
#include "platform/data/datasetmodel.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/win/desktop.h"
#include "platform/win/drivemap.h"
#include "support/drawntext.h"
#include "support/fakedesktop.h"
#include "support/windowmanager.h"
#include "support_catalogue.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

using acquiretest::Catalogue;
using qv::ui::MsgResult;

namespace {

constexpr int MainSection = 0;
constexpr int AlwaysPromptValue = 23;

QByteArray readNative(const QString& native) {
    QFile f(native);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(BuildFileList, FolderListsItsFilesBeforeEachSubfolderDepthFirst) {
    Catalogue cat;
    const QString d = cat.drives().addDrive(QLatin1Char('D'));
    for (const char* f : {"DROP/b.jpg", "DROP/A.JPG", "DROP/sub1/c.jpg", "DROP/sub1/deep/d.jpg",
                          "DROP/sub2/e.jpg", "DROP/.hidden.jpg", "DROP/.hiddendir/f.jpg"})
        qv::test::DriveSandbox::writeFile(d + "/" + f);
    EXPECT_EQ(BuildFileList("D:\\DROP"),
              (QStringList{"D:\\DROP\\A.JPG", "D:\\DROP\\b.jpg", "D:\\DROP\\sub1\\c.jpg",
                           "D:\\DROP\\sub1\\deep\\d.jpg", "D:\\DROP\\sub2\\e.jpg"}));
    EXPECT_EQ(BuildFileList("D:\\DROP\\b.jpg"), QStringList{"D:\\DROP\\b.jpg"});
}

// The rows of a table file as a reader outside the program finds them: what has been committed.
qint64 committedRows(const QString& nativeFile) {
    sqlite3* db = nullptr;
    qint64 rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(nativeFile).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM records", -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

class AddFiles : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
            qputenv("QV_PROGRAM_DIR", QByteArray(QV_TEST_PROGRAM_DIR));
        cat.addAlbum(ImagePoolAlbumId, ImagePoolAlbumName, cat.programDir());
        placeholder = acquiretest::makeGradient(8, 8, QImage::Format_Indexed8);
        cat.writeImage("C:\\PROG\\REFERENC.QVX", placeholder, "BMP");
        SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, "C:\\PROG",
                       "C:\\QVTEMP\\");
    }

    struct Record {
        int picture, position;
        bool reference, noImage, substitute;
        QString type, actualFile, volume;
        int width;
        QByteArray thumbnail;
    };
    QList<Record> records() {
        QList<Record> out;
        qv::db::Cursor c(":QUORVELLA:FOTOINFO.DB");
        for (c.first(); c.hasRecord() && !c.eof(); c.next())
            out.append({c.value("Picture Number").toInt(), c.value("Position").toInt(),
                        c.value("Image Reference").toBool(), c.value("No Image").toBool(),
                        c.value("Substitute Image").toBool(), c.value("Image Type").toString(),
                        c.value("Actual File Name").toString(),
                        c.value("Reference Volume Label").toString(),
                        c.value("Image Width").toInt(), c.value("Thumbnail").toByteArray()});
        return out;
    }
    QList<QPair<QString, QString>> batch(TAddEditForm& form) {
        QList<QPair<QString, QString>> rows;
        qv::db::Cursor& s = form.StorageTable;
        for (s.first(); s.hasRecord() && !s.eof(); s.next())
            rows.append({s.value("Image Location").toString(), s.value("Error").toString()});
        return rows;
    }

    // The log window that the program opened; null when none.
    static QDialog* textWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "TextWindow" && w->isVisible())
                return qobject_cast<QDialog*>(w);
        return nullptr;
    }
    QPushButton* launchExplorer(TAddEditForm& form) {
        for (QPushButton* b : form.findChildren<QPushButton*>())
            if (b->text() == "Launch &Explorer")
                return b;
        return nullptr;
    }

    Catalogue cat;
    QImage placeholder;
    qv::test::FakeDesktop desktop;
};

TEST_F(AddFiles, UndecodableJpegBecomesReferenceWithItsBitmapBeside) {
    cat.writeImage("C:\\IN\\GOOD.JPG", acquiretest::makeGradient(640, 480), "JPG");
    qv::test::DriveSandbox::writeFile(QDir(cat.native("C:\\IN")).filePath("PHOTO.JPG"),
                                      "this is no JPEG at all");
    cat.writeImage("C:\\IN\\PHOTO.BMP", acquiretest::makeGradient(30, 20), "BMP");
    const QByteArray goodBytes = readNative(cat.native("C:\\IN\\GOOD.JPG"));
    const QByteArray bitmapBytes = readNative(cat.native("C:\\IN\\PHOTO.BMP"));

    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    ASSERT_TRUE(form.setUpOk);
    form.AppendFiles({"C:\\IN\\GOOD.JPG", "C:\\IN\\PHOTO.JPG"}, false);
    form.SetAllRows("By Reference", false); // both embedded
    EXPECT_FALSE(form.SaveBatchImages());

    const QList<Record> stored = records();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].picture, 1);
    EXPECT_EQ(stored[0].position, 1);
    EXPECT_FALSE(stored[0].reference);
    EXPECT_FALSE(stored[0].noImage);
    EXPECT_EQ(stored[0].type, "JPG");
    EXPECT_EQ(stored[0].width, 640);
    EXPECT_TRUE(QImage::fromData(ThumbnailBitmapBytes(stored[0].thumbnail)).width() == 128);
    EXPECT_EQ(stored[1].picture, 2);
    EXPECT_EQ(stored[1].position, 2);
    EXPECT_TRUE(stored[1].reference);
    EXPECT_TRUE(stored[1].noImage);
    EXPECT_TRUE(stored[1].substitute);
    EXPECT_EQ(stored[1].actualFile, "C:\\IN\\PHOTO.JPG");
    EXPECT_EQ(stored[1].thumbnail,
              WrapThumbnailBitmap(readNative(cat.native("C:\\PROG\\REFERENC.QVX"))));

    qv::db::Cursor pictures("C:\\PROG\\AAAAAAAA.DB");
    ASSERT_TRUE(pictures.findKey({1, PictureTypeImage}));
    EXPECT_EQ(pictures.value("Picture").toByteArray(), goodBytes);
    ASSERT_TRUE(pictures.findKey({2, PictureTypeSubst}));
    EXPECT_EQ(pictures.value("Picture").toByteArray(), bitmapBytes);
    EXPECT_EQ(pictures.recordCount(), 2);

    // The undecodable file, stored as a reference, has left the batch; the log tells of it.
    EXPECT_TRUE(batch(form).isEmpty());
    const QString log = cat.native("C:\\QVTEMP\\ERRORS.TXT");
    EXPECT_EQ(QString::fromLocal8Bit(readNative(log)),
              "ERROR LOG - ADDED IMAGES. " +
                  QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) +
                  "\r\n\r\nC:\\IN\\PHOTO.JPG - Image format not Supported.\r\n\r\nThe file has "
                  "been imported as a \"File Reference\".\r\n");
    ASSERT_TRUE(desktop.waitForOpeners());
    EXPECT_EQ(desktop.opened(), QStringList{log});
    EXPECT_EQ(textWindow(), nullptr);
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(ui.messages()[0].text.startsWith("QUORVELLA has finished adding new images."));
    EXPECT_TRUE(ui.messages()[0].beep);
}

// A file that the kit cannot decode is stored once, as a reference, and its row leaves the batch
// with the store, its notice in the error log: OK pressed again (after the missing file has come
// back) stores the file that was missing and nothing twice. Two kinds of truncated JPEG: cut
// inside its header (its pages cannot be counted) and cut before its image data (counted, not
// loaded). Through the dialog's buttons.
TEST_F(AddFiles, AFileStoredAsAReferenceIsNotStoredAgainByTheNextOK) {
    cat.writeImage("C:\\IN\\GOOD1.JPG", acquiretest::makeGradient(64, 48), "JPG");
    cat.writeImage("C:\\IN\\GOOD2.JPG", acquiretest::makeGradient(48, 64), "JPG");
    const QByteArray whole = readNative(cat.native("C:\\IN\\GOOD1.JPG"));
    const qsizetype scan = whole.indexOf(QByteArray("\xff\xda", 2));
    ASSERT_GT(scan, 0);
    qv::test::DriveSandbox::writeFile(cat.native("C:\\IN\\CUTHEAD.JPG"), whole.left(40));
    qv::test::DriveSandbox::writeFile(cat.native("C:\\IN\\CUTDATA.JPG"), whole.left(scan));
    const QStringList files = {"C:\\IN\\GOOD1.JPG", "C:\\IN\\CUTHEAD.JPG", "C:\\IN\\LATE.JPG",
                               "C:\\IN\\CUTDATA.JPG", "C:\\IN\\GOOD2.JPG"};
    const QString log = cat.native("C:\\QVTEMP\\ERRORS.TXT");

    qv::ui::ScriptedUi ui;
    ui.fileAnswer({true, files, 1});
    TAddEditForm form;
    ASSERT_TRUE(form.setUpOk);
    form.show();
    const auto click = [&form](const char* name, const QString& text) {
        for (QPushButton* b : form.findChildren<QPushButton*>())
            if (*name ? b->objectName() == QLatin1String(name) : b->text() == text) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << name;
    };
    const auto pictures = [] {
        QStringList rows;
        qv::db::Cursor p("C:\\PROG\\AAAAAAAA.DB");
        for (p.first(); p.hasRecord() && !p.eof(); p.next())
            rows << p.value("Picture Number").toString() + " " + p.value("Picture Type").toString();
        return rows;
    };
    click("", "&Select");
    click("NoRefsButn", {});                    // every file embedded
    ui.answer({MsgResult::Yes, MsgResult::Ok}); // go on past the missing file; the log's box
    click("", "&OK");
    ASSERT_TRUE(form.isVisible());
    const QList<Record> first = records();
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[1].actualFile, "C:\\IN\\CUTHEAD.JPG");
    EXPECT_EQ(first[2].actualFile, "C:\\IN\\CUTDATA.JPG");
    for (const int undecodable : {1, 2}) {
        EXPECT_TRUE(first[undecodable].reference);
        EXPECT_TRUE(first[undecodable].noImage);
    }
    EXPECT_EQ(pictures(), (QStringList{"1 IMAGE", "4 IMAGE"}));
    // Only the missing file is left to try again; the log names all three, in the batch's order.
    using Row = QPair<QString, QString>;
    EXPECT_EQ(batch(form), (QList<Row>{{"C:\\IN\\LATE.JPG", ""}}));
    const QString firstLog = QString::fromLocal8Bit(readNative(log));
    EXPECT_TRUE(firstLog.endsWith(
        "\r\n\r\nC:\\IN\\CUTHEAD.JPG - Image format not Supported.\r\n\r\nThe file has been "
        "imported as a \"File Reference\".\r\nC:\\IN\\LATE.JPG - File does not exist or is "
        "unavailable.\r\nC:\\IN\\CUTDATA.JPG - Image data is un-readable - Imported as a File "
        "Reference.\r\n"))
        << firstLog.toStdString();
    QAbstractItemModel* grid = form.FileGrid->model();
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->index(0, 2).data().toString(), "C:\\IN\\LATE.JPG");

    // The medium with the missing file is back: the next OK stores it, and only it.
    cat.writeImage("C:\\IN\\LATE.JPG", acquiretest::makeGradient(32, 32), "JPG");
    ui.clear();
    click("", "&OK");
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join(" | ").toStdString();
    const QList<Record> second = records();
    ASSERT_EQ(second.size(), 5);
    EXPECT_EQ(second[4].picture, 5);
    EXPECT_EQ(second[4].width, 32);
    EXPECT_FALSE(second[4].reference);
    EXPECT_EQ(pictures(), (QStringList{"1 IMAGE", "4 IMAGE", "5 IMAGE"}));
    EXPECT_EQ(qv::db::Cursor("C:\\QVTEMP\\STORAGE.DB").recordCount(), 0);
}

// Where the desktop's program for the log fails (xdg-open reports it), the user reads the log in
// a window of the program's.
TEST_F(AddFiles, ErrorLogIsShownInAWindowWhenTheDesktopsProgramFails) {
    qv::test::DriveSandbox::writeFile(QDir(cat.native("C:\\IN")).filePath("PHOTO.JPG"),
                                      "this is no JPEG at all");
    desktop.setSucceeds(false);
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    form.show();
    ASSERT_TRUE(form.setUpOk);
    form.AppendFiles({"C:\\IN\\PHOTO.JPG"}, false);
    form.SetAllRows("By Reference", false);
    EXPECT_FALSE(form.SaveBatchImages());
    ASSERT_TRUE(desktop.waitForOpeners());
    EXPECT_EQ(desktop.opened(), QStringList{cat.native("C:\\QVTEMP\\ERRORS.TXT")});
    QDialog* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&shown] { return (shown = textWindow()) != nullptr; }));
    EXPECT_EQ(shown->windowTitle(), "ERRORS.TXT");
    auto* text = shown->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().startsWith("ERROR LOG - ADDED IMAGES. "));
    EXPECT_TRUE(
        text->toPlainText().contains("\nC:\\IN\\PHOTO.JPG - Image format not Supported.\n"));
    shown->close();
}

// Launch Explorer opens drive C with the desktop's program for folders, and says what failed
// when that program fails.
TEST_F(AddFiles, LaunchExplorerOpensDriveCOrSaysWhatFailed) {
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    form.show();
    QPushButton* launch = launchExplorer(form);
    ASSERT_NE(launch, nullptr);
    QTest::mouseClick(launch, Qt::LeftButton);
    ASSERT_TRUE(desktop.waitForOpeners());
    EXPECT_EQ(desktop.opened(), QStringList{cat.native("C:\\")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui.messages().isEmpty());

    desktop.setSucceeds(false);
    QTest::mouseClick(launch, Qt::LeftButton);
    ASSERT_TRUE(desktop.waitForOpeners());
    ASSERT_TRUE(QTest::qWaitFor([&ui] { return !ui.messages().isEmpty(); }));
    EXPECT_EQ(ui.texts(), QStringList{"The desktop's program that opens C:\\ has failed."});
    EXPECT_EQ(ui.messages()[0].kind, qv::ui::MsgKind::Error);
}

TEST_F(AddFiles, CommandButtonsCarryTheirHints) {
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    QMap<QString, QString> hints;
    for (const QPushButton* b : form.findChildren<QPushButton*>())
        if (!b->toolTip().isEmpty())
            hints.insert(b->text(), b->toolTip());
    EXPECT_EQ(hints, (QMap<QString, QString>{{"&Select", "Load Files into Batch Storage"},
                                             {"Up", "Move Up"},
                                             {"Down", "Move Down"}}));
}

// The batch outlasts the dialog: rows listed and not stored in one call appear again in the next,
// after Cancel as after OK with problems. It is made anew only by Remove All, by a save that
// stored every row, and by a replace-mode dialog that found rows (which then holds the replaced
// reference's own row).
TEST_F(AddFiles, TheBatchOutlastsTheDialogUntilItIsEmptiedOnPurpose) {
    cat.writeImage("C:\\IN\\ONE.BMP", acquiretest::makeGradient(20, 10), "BMP");
    cat.writeImage("C:\\IN\\TWO.BMP", acquiretest::makeGradient(20, 10), "BMP");
    cat.addImageRecord(ImagePoolAlbumId, 7, 7);
    {
        qv::db::Cursor image(":QUORVELLA:FOTOINFO.DB");
        ASSERT_TRUE(image.findKey({ImagePoolAlbumId, 7}));
        image.edit();
        image.setValue("Image Reference", true);
        image.setValue("Actual File Name", "C:\\IN\\TWO.BMP");
        image.post();
    }
    enum class Then { Cancel, SaveWithAMissingFile, RemoveAll, SaveAll, Replace };
    struct Case {
        const char* name;
        Then then;
        QStringList next; // the rows the next add dialog shows
    } cases[] = {
        {"Cancel", Then::Cancel, {"C:\\IN\\ONE.BMP", "C:\\IN\\MISSING.BMP"}},
        {"OK with a missing file, then Cancel",
         Then::SaveWithAMissingFile,
         {"C:\\IN\\MISSING.BMP"}},
        {"Remove All, then Cancel", Then::RemoveAll, {}},
        {"OK storing every row", Then::SaveAll, {}},
        {"a replace-mode dialog", Then::Replace, {"C:\\IN\\TWO.BMP"}},
    };
    auto click = [](TAddEditForm& form, const QString& text) {
        for (QPushButton* b : form.findChildren<QPushButton*>())
            if (b->text() == text) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    };
    auto rows = [](TAddEditForm& form) {
        QStringList shown;
        QAbstractItemModel* m = form.FileGrid->model();
        for (int r = 0; m && r < m->rowCount(); ++r)
            shown << m->index(r, 2).data().toString();
        return shown;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::ui::ScriptedUi ui;
        ui.answer(MsgResult::Yes); // go on after the missing file
        {
            TAddEditForm form;
            form.show();
            ui.fileAnswer({true,
                           c.then == Then::SaveAll
                               ? QStringList{"C:\\IN\\ONE.BMP"}
                               : QStringList{"C:\\IN\\ONE.BMP", "C:\\IN\\MISSING.BMP"},
                           1});
            click(form, "&Select");
            if (c.then == Then::SaveWithAMissingFile || c.then == Then::SaveAll)
                click(form, "&OK");
            if (c.then == Then::RemoveAll)
                click(form, "Remo&ve All");
            if (form.isVisible())
                click(form, "&Cancel");
            EXPECT_FALSE(form.isVisible());
        }
        if (c.then == Then::Replace) {
            SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), false, 7, "C:\\PROG",
                           "C:\\QVTEMP\\");
            TAddEditForm replace;
            replace.show();
            EXPECT_EQ(rows(replace), QStringList{"C:\\IN\\TWO.BMP"});
            click(replace, "&Cancel");
            SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), true, 0, "C:\\PROG",
                           "C:\\QVTEMP\\");
        }
        TAddEditForm next;
        next.show();
        EXPECT_EQ(rows(next), c.next);
        click(next, "Remo&ve All");
        click(next, "&Cancel");
    }
}

// All and None stand in pairs under the By Reference and the Substitute columns, and set the
// column they stand under.
TEST_F(AddFiles, AllAndNoneStandUnderTheColumnTheySet) {
    for (const char* f : {"C:\\IN\\ONE.BMP", "C:\\IN\\TWO.BMP"})
        cat.writeImage(f, acquiretest::makeGradient(20, 10), "BMP");
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.AppendFiles({"C:\\IN\\ONE.BMP", "C:\\IN\\TWO.BMP"}, false);
    QCoreApplication::processEvents();
    QHeaderView* header = form.FileGrid->horizontalHeader();
    const struct {
        const char* button;
        const char* text;
        int column;
        bool value;
    } cases[] = {
        {"NoRefsButn", "None", 1, false},
        {"AllSubsButn", "All", 3, true},
        {"AllRefsButn", "All", 1, true},
        {"NoSubsButn", "None", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = form.findChild<QPushButton*>(c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), c.text);
        EXPECT_TRUE(button->isVisible());
        // The column's span across the dialog, and the button's.
        const int left =
            header->mapTo(&form, QPoint(header->sectionViewportPosition(c.column), 0)).x();
        const int right = left + header->sectionSize(c.column);
        const QRect b(button->mapTo(&form, QPoint(0, 0)), button->size());
        EXPECT_LT(b.left(), right);
        EXPECT_GT(b.right(), left);
        EXPECT_GT(b.top(), form.FileGrid->mapTo(&form, QPoint(0, form.FileGrid->height())).y() - 1);
        QTest::mouseClick(button, Qt::LeftButton);
        QAbstractItemModel* m = form.FileGrid->model();
        for (int row = 0; row < m->rowCount(); ++row)
            EXPECT_EQ(m->index(row, c.column).data(Qt::CheckStateRole).toInt(),
                      c.value ? Qt::Checked : Qt::Unchecked);
    }
    // Each pair together: All to the left of None, side by side under one column.
    for (const auto& [all, none] :
         {std::pair{"AllRefsButn", "NoRefsButn"}, std::pair{"AllSubsButn", "NoSubsButn"}}) {
        const auto* a = form.findChild<QPushButton*>(all);
        const auto* n = form.findChild<QPushButton*>(none);
        EXPECT_EQ(a->mapTo(&form, QPoint(a->width(), 0)).x(), n->mapTo(&form, QPoint(0, 0)).x());
        // Both whole within the grid's width, the last column's pair too.
        EXPECT_GE(a->mapTo(&form, QPoint(0, 0)).x(), form.FileGrid->mapTo(&form, QPoint(0, 0)).x());
        EXPECT_LE(n->mapTo(&form, QPoint(n->width(), 0)).x(),
                  form.FileGrid->mapTo(&form, QPoint(form.FileGrid->width(), 0)).x())
            << none;
    }
}

// While a save works, the grid stands on the row being worked, the rows stored before it gone;
// once the save is over no step of it is shown any more, neither under its closing message nor
// after it.
TEST_F(AddFiles, ASaveShowsTheRowItWorksAndLeavesNoStepShown) {
    for (const char* f : {"C:\\IN\\ONE.BMP", "C:\\IN\\THREE.BMP"})
        cat.writeImage(f, acquiretest::makeGradient(20, 10), "BMP");
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.AppendFiles({"C:\\IN\\ONE.BMP", "C:\\IN\\TWO.BMP", "C:\\IN\\THREE.BMP"}, false);
    auto* status = form.findChild<QLabel*>("StatusText");
    ASSERT_NE(status, nullptr);
    QStringList shownRows;
    QStringList statusUnderBoxes;
    const auto look = [&](const qv::ui::MessageRequest&) {
        QAbstractItemModel* m = form.FileGrid->model();
        const QModelIndex current = form.FileGrid->currentIndex();
        shownRows << QString::number(m->rowCount()) + " " +
                         m->index(current.row(), 2).data().toString();
        statusUnderBoxes << (status->isVisible() ? status->text() : QString());
        return MsgResult::Yes;
    };
    ui.answerWith(look); // the missing file: go on
    ui.answerWith(look); // the closing message of the log
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == "&OK")
            QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(form.isVisible());
    // The question about the missing file, then the closing message of the log.
    ASSERT_EQ(ui.texts().size(), 2) << ui.texts().join(" | ").toStdString();
    EXPECT_TRUE(ui.texts().last().startsWith("QUORVELLA has finished adding new images."));
    EXPECT_EQ(shownRows.first(), "2 C:\\IN\\TWO.BMP");
    EXPECT_EQ(statusUnderBoxes.last(), QString());
    EXPECT_FALSE(status->isVisible() && !status->text().isEmpty()) << status->text().toStdString();
    EXPECT_EQ(records().size(), 2);
}

// The status text and the Stop button come and go during a save inside the dialog: two saves
// of files in a deep folder leave the dialog as it opened.
TEST_F(AddFiles, SavesLeaveTheDialogItsSize) {
    const QString folder = "C:\\IN\\HOLIDAY PHOTOGRAPHS OF THE NORTHERN COAST\\SECOND WEEK\\";
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    ASSERT_TRUE(form.setUpOk);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    const QSize before = form.size();
    for (int run = 1; run <= 2; ++run) {
        const QString file = folder + QString("HARBOUR AT DUSK NUMBER %1.BMP").arg(run);
        cat.writeImage(file, acquiretest::makeGradient(60, 40), "BMP");
        form.AppendFiles({file}, false);
        form.SaveBatchImages();
        QCoreApplication::processEvents();
        EXPECT_EQ(form.size(), before) << "after save " << run;
    }
    EXPECT_EQ(records().size(), 2);
}

// The user may make the dialog wider to read long paths, never narrower than its columns: the
// location column takes the width given beyond them and shows more of a path, and All and None
// stay under their columns. It is a dialog still: a title and a close button, no minimise or
// maximise asked for.
TEST_F(AddFiles, WideningTheDialogWidensTheLocationColumn) {
    const QString path = "C:\\ARCHIVE\\2019\\SUMMER\\CAMERA_ROLL\\EXPORTED_FOR_PRINTING\\"
                         "A LONG DAY ON THE NORTHERN COAST\\IMG_20190704_183012.JPG";
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    ASSERT_TRUE(form.setUpOk);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.AppendFiles({path}, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_NE(form.minimumSize(), form.maximumSize());
    if (qv::test::onRealDisplay()) {
        const QString actions = qv::test::allowedActions(form);
        EXPECT_TRUE(actions.contains("_NET_WM_ACTION_RESIZE")) << actions.toStdString();
        EXPECT_FALSE(qv::test::motifFunctions(form) &
                     (qv::test::MotifAll | qv::test::MotifMinimise | qv::test::MotifMaximise));
    }
    QTableView* grid = form.FileGrid;
    QHeaderView* header = grid->horizontalHeader();
    const QModelIndex cell = grid->model()->index(0, 2);
    const auto shown = [&] {
        return qv::test::drawnLinesIn(grid->viewport(), grid->visualRect(cell));
    };
    const QStringList narrow = shown();
    ASSERT_EQ(narrow.size(), 1);
    const QList<int> before = {header->sectionSize(0), header->sectionSize(1),
                               header->sectionSize(2), header->sectionSize(3)};

    form.resize(form.width() + 400, form.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(0), before[0]);
    EXPECT_EQ(header->sectionSize(1), before[1]);
    EXPECT_EQ(header->sectionSize(3), before[3]);
    EXPECT_GE(header->sectionSize(2), before[2] + 380);
    const QStringList wide = shown();
    ASSERT_EQ(wide.size(), 1);
    EXPECT_GT(wide.first().size(), narrow.first().size()) << wide.first().toStdString();
    const auto* none = form.findChild<QPushButton*>("NoSubsButn");
    ASSERT_NE(none, nullptr);
    const int substituteLeft =
        header->mapTo(&form, QPoint(header->sectionViewportPosition(3), 0)).x();
    EXPECT_LT(none->mapTo(&form, QPoint(0, 0)).x(), substituteLeft + header->sectionSize(3));
    EXPECT_GT(none->mapTo(&form, QPoint(none->width(), 0)).x(), substituteLeft);

    // Narrower than the columns' own widths (the location's 45 characters) it does not go.
    form.resize(200, form.height());
    QCoreApplication::processEvents();
    EXPECT_GE(header->sectionSize(2), 45 * grid->fontMetrics().averageCharWidth() + 8 - 4);
}

TEST_F(AddFiles, ReplacingAnEmbeddedImageOpensItsPictureTableWithoutMakingIt) {
    // The album's "Table Created" is False (as the fixture adds it) in both cases.
    struct Case {
        bool tableExists;
        QStringList messages;
    } cases[] = {
        {true, {}}, // the table holding the image is opened as it stands, never made anew
        {false, {"Cannot initalise the Album AAAAAAAA.DB."}},
    };
    const QString table = "C:\\PROG\\AAAAAAAA.DB";
    cat.addImageRecord(ImagePoolAlbumId, 1, 1);
    SetAcquireCall(ImagePoolAlbumId.toLatin1().constData(), false, 1, "C:\\PROG", "C:\\QVTEMP\\");
    for (const Case& c : cases) {
        if (qv::db::tableExists(table))
            qv::db::deleteTable(table);
        if (c.tableExists) {
            ASSERT_TRUE(CreatePictureTable(table));
            qv::db::Cursor pictures(table);
            pictures.append();
            pictures.setValue("Picture Number", 1);
            pictures.setValue("Picture Type", PictureTypeImage);
            pictures.setValue("Picture", QByteArray("the stored image"));
            pictures.post();
        }
        qv::ui::ScriptedUi ui;
        {
            TAddEditForm form;
            EXPECT_EQ(form.setUpOk, c.tableExists);
        }
        EXPECT_EQ(ui.texts(), c.messages) << c.tableExists;
        EXPECT_EQ(qv::db::tableExists(table), c.tableExists);
        EXPECT_FALSE(cat.albumCursor(ImagePoolAlbumId).value("Table Created").toBool());
        if (c.tableExists) {
            qv::db::Cursor pictures(table);
            ASSERT_TRUE(pictures.findKey({1, PictureTypeImage}));
            EXPECT_EQ(pictures.value("Picture").toByteArray(), QByteArray("the stored image"));
        }
    }
}

TEST_F(AddFiles, MissingFileAnsweredNoStopsTheBatch) {
    for (const char* f : {"C:\\IN\\ONE.BMP", "C:\\IN\\THREE.BMP"})
        cat.writeImage(f, acquiretest::makeGradient(20, 10), "BMP");
    qv::ui::ScriptedUi ui;
    ui.answer(MsgResult::No);
    TAddEditForm form;
    form.autoPreview = false;
    form.AppendFiles({"C:\\IN\\ONE.BMP", "C:\\IN\\TWO.BMP", "C:\\IN\\THREE.BMP"}, false);
    EXPECT_FALSE(form.SaveBatchImages());
    EXPECT_EQ(records().size(), 1);
    using Row = QPair<QString, QString>;
    EXPECT_EQ(batch(form), (QList<Row>{{"C:\\IN\\TWO.BMP", ""}, {"C:\\IN\\THREE.BMP", ""}}));
    ASSERT_EQ(ui.texts().size(), 2) << ui.texts().join(" | ").toStdString();
    EXPECT_EQ(ui.texts()[0],
              "The file \"C:\\IN\\TWO.BMP\" cannot be located (probably due to a media "
              "change).This file can be reprocessed later.\r\nDo you wish to continue with the "
              "remaining files?");
    EXPECT_TRUE(QString::fromLocal8Bit(readNative(cat.native("C:\\QVTEMP\\ERRORS.TXT")))
                    .endsWith("\r\n\r\nC:\\IN\\TWO.BMP - File does not exist or is "
                              "unavailable.\r\n"));
}

// Each file that cannot be worked is named for its real cause, in its question and in the error
// log: a tab in its name, two files that differ from its name only in case, a folder, a medium
// taken out. The files around them are stored.
TEST_F(AddFiles, AFileThatCannotBeWorkedIsNamedForItsRealCause) {
    cat.writeImage("C:\\IN\\GOOD.BMP", acquiretest::makeGradient(20, 10), "BMP");
    cat.writeImage("C:\\IN\\twin.bmp", acquiretest::makeGradient(20, 10), "BMP");
    cat.writeImage("C:\\IN\\TWIN.BMP", acquiretest::makeGradient(10, 20), "BMP");
    QDir().mkpath(cat.native("C:\\IN") + "/FOLDER.BMP");
    const struct {
        QString file;
        QString cause;    // what the question says of it
        QString rowError; // what the error log says of it
    } cases[] = {
        {"C:\\IN\\A\tB.BMP", "cannot be read: its name holds a tab or another control character.",
         "File name holds a tab or another control character."},
        {"C:\\IN\\Twin.bmp",
         "cannot be read: the files TWIN.BMP and twin.bmp differ from its name only in case.",
         "Two files differ from this name only in case."},
        {"C:\\IN\\FOLDER.BMP", "is a folder, not a file.", "This is a folder, not a file."},
        {"C:\\IN\\GONE.BMP", "cannot be located (probably due to a media change).",
         "File does not exist or is unavailable."},
    };
    QStringList files{"C:\\IN\\GOOD.BMP"};
    for (const auto& c : cases)
        files << c.file;
    qv::ui::ScriptedUi ui;
    ui.answer({MsgResult::Yes, MsgResult::Yes, MsgResult::Yes, MsgResult::Yes});
    TAddEditForm form;
    form.autoPreview = false;
    form.AppendFiles(files, false);
    EXPECT_FALSE(form.SaveBatchImages());
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records()[0].actualFile, "C:\\IN\\GOOD.BMP");
    ASSERT_EQ(ui.texts().size(), 5) << ui.texts().join("|").toStdString();
    const QString log = QString::fromLocal8Bit(readNative(cat.native("C:\\QVTEMP\\ERRORS.TXT")));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ui.texts()[i], "The file \"" + cases[i].file + "\" " + cases[i].cause +
                                     "This file can be reprocessed later.\r\nDo you wish to "
                                     "continue with the remaining files?");
        EXPECT_TRUE(log.contains(cases[i].file + " - " + cases[i].rowError + "\r\n"))
            << cases[i].rowError.toStdString();
    }
    // The rows stay for another try.
    EXPECT_EQ(batch(form).size(), 4);
}

// A reference path longer than the record's "Actual File Name" fails its own row into the error
// log; the rows before and after it are stored, and a later OK does the same again.
TEST_F(AddFiles, AReferencePathTooLongForTheRecordFailsOnlyItsRow) {
    // 230 characters: C:\IN\ (6), 100 + 1 + 119, ".BMP" (4).
    const QString longDir = "C:\\IN\\" + QString(100, 'D') + "\\";
    struct Case {
        const char* name;
        bool byReference; // an embedded file that cannot be decoded becomes a reference
        QByteArray bytes; // empty: a bitmap
    } cases[] = {{"LONGREF.BMP", true, {}}, {"LONGUNDEC.JPG", false, "this is no JPEG at all"}};
    const QString error =
        "File path is longer than 200 characters and cannot be kept as a File Reference.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString longPath = longDir + QString(230 - longDir.size() - name.size(), 'F') + name;
        ASSERT_EQ(longPath.size(), 230);
        if (c.bytes.isEmpty())
            cat.writeImage(longPath, acquiretest::makeGradient(20, 10), "BMP");
        else
            qv::test::DriveSandbox::writeFile(cat.native(longPath), c.bytes);
        for (const char* f : {"C:\\IN\\FIRST.BMP", "C:\\IN\\LAST.BMP"})
            cat.writeImage(f, acquiretest::makeGradient(20, 10), "BMP");
        const int before = records().size();

        qv::ui::ScriptedUi ui;
        TAddEditForm form;
        form.autoPreview = false;
        form.AppendFiles({"C:\\IN\\FIRST.BMP", longPath, "C:\\IN\\LAST.BMP"}, false);
        form.SetAllRows("By Reference", c.byReference);
        // The second OK tries the failing row alone, and fails it the same way.
        for (int save = 0; save < 2; ++save) {
            SCOPED_TRACE(save);
            ui.clear();
            EXPECT_FALSE(form.SaveBatchImages());
            const QList<Record> stored = records();
            ASSERT_EQ(stored.size(), before + 2);
            EXPECT_EQ(stored[before].picture, before + 1);
            EXPECT_EQ(stored[before + 1].picture, before + 2); // no number left unused
            EXPECT_EQ(stored[before + 1].actualFile.isEmpty(), !c.byReference);
            using Row = QPair<QString, QString>;
            EXPECT_EQ(batch(form), (QList<Row>{{longPath, ""}}));
            EXPECT_TRUE(QString::fromLocal8Bit(readNative(cat.native("C:\\QVTEMP\\ERRORS.TXT")))
                            .endsWith("\r\n\r\n" + longPath + " - " + error + "\r\n"));
            ASSERT_EQ(ui.messages().size(), 1); // the log's box, no raw error box
            EXPECT_TRUE(ui.texts()[0].startsWith("QUORVELLA has finished adding new images."));
        }
        form.Button7Click(); // Remove All: the batch is kept between the dialog's calls
    }
}

// The album that the caller names is chosen; one that the album list does not hold chooses
// none, and OK asks for an album instead of adding to the first one listed.
TEST_F(AddFiles, AnAlbumIdNotInTheAlbumListChoosesNoAlbum) {
    cat.addAlbum("AAAAAABA", "HOLIDAYS", cat.programDir());
    cat.writeImage("C:\\IN\\ONE.BMP", acquiretest::makeGradient(20, 10), "BMP");
    struct Case {
        const char* albumId;
        const char* chosen;
    } cases[] = {{"AAAAAABA", "AAAAAABA"}, {"ZZZZZZZZ", ""}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.albumId);
        SetAcquireCall(c.albumId, true, 0, "C:\\PROG", "C:\\QVTEMP\\");
        qv::ui::ScriptedUi ui;
        TAddEditForm form;
        ASSERT_TRUE(form.setUpOk);
        EXPECT_EQ(form.chosenAlbumId(), QString::fromLatin1(c.chosen));
        if (*c.chosen != '\0')
            continue;
        form.autoPreview = false;
        form.AppendFiles({"C:\\IN\\ONE.BMP"}, false);
        form.setResult(-1);
        form.OKBtnClick();
        EXPECT_EQ(form.result(), -1);
        EXPECT_EQ(ui.texts(), QStringList{"An Album has not been nominated for this Image(s)."});
        EXPECT_TRUE(records().isEmpty());
        form.Button7Click();
    }
}

TEST_F(AddFiles, LabelsOfAReferencedDiskAreAskedOncePerSave) {
    cat.drives().addDrive(QLatin1Char('E'));                       // fixed, no label
    cat.drives().addDrive(QLatin1Char('F'), "averylonglabel1234"); // longer than a label
    for (const char* f : {"E:\\A.BMP", "E:\\B.BMP", "E:\\C.BMP", "F:\\D.BMP"})
        cat.writeImage(f, acquiretest::makeGradient(20, 10), "BMP");
    const QString ask = "The drive does not have a Volume Label or a Media Label.\r\nDo you "
                        "wish to label the Volume and/or Media?";
    const QString askMedia =
        "The drive does not have a Media Label.\r\nDo you wish to label the Media?";
    struct Case {
        bool alwaysPrompt;
        QStringList questions;
    } cases[] = {
        {false, {}},
        {true, {ask, askMedia}},
    };
    // The records on disk when each question is asked: the files stored before it are durable
    // by then, not held in the save's open group.
    QList<qint64> durable;
    for (const Case& c : cases) {
        WriteRegInt(MainSection, AlwaysPromptValue, c.alwaysPrompt ? 1 : 0);
        qv::ui::ScriptedUi ui;
        for (int i = 0; i < 2; ++i)
            ui.answerWith([&durable](const qv::ui::MessageRequest&) {
                durable << committedRows(qv::db::nativeTablePath(":QUORVELLA:FOTOINFO.DB"));
                return MsgResult::No;
            });
        TAddEditForm form;
        form.autoPreview = false;
        form.AppendFiles({"E:\\A.BMP", "E:\\B.BMP", "F:\\D.BMP", "E:\\C.BMP"}, false);
        EXPECT_TRUE(form.SaveBatchImages()) << c.alwaysPrompt;
        EXPECT_EQ(ui.texts(), c.questions) << c.alwaysPrompt;
    }
    EXPECT_EQ(durable, (QList<qint64>{4, 6}));
    const QList<Record> stored = records();
    ASSERT_EQ(stored.size(), 8);
    QStringList volumes;
    for (const Record& r : stored)
        volumes << r.volume;
    EXPECT_EQ(volumes, (QStringList{"", "", "AVERYLONGLA", "", "", "", "AVERYLONGLA", ""}));
    EXPECT_EQ(stored[7].picture, 8); // the second save went on from the first one's numbers
}

} // namespace

namespace {

TEST_F(AddFiles, SelectOffersTheFormatListAndRowsMoveByNumber) {
    for (const char* f : {"C:\\IN\\1.BMP", "C:\\IN\\2.BMP", "C:\\IN\\3.BMP"})
        cat.writeImage(f, acquiretest::makeGradient(8, 8), "BMP");
    qv::ui::ScriptedUi ui;
    ui.fileAnswer({true, {"C:\\IN\\1.BMP", "C:\\IN\\2.BMP", "C:\\IN\\3.BMP"}, 2});
    TAddEditForm form;
    form.autoPreview = false;
    form.Button6Click();
    ASSERT_EQ(ui.fileRequests().size(), 1);
    const auto& filters = ui.fileRequests()[0].filters;
    ASSERT_EQ(filters.size(), 47);
    EXPECT_EQ(filters[0].text, "All files (*.*)");
    EXPECT_EQ(filters[1].text, "Quorvella compatible");
    EXPECT_EQ(filters[1].pattern.count(';'), 44);
    EXPECT_EQ(filters[2].text, "AFX  (*.afx)");
    EXPECT_EQ(filters[46].pattern, "*.xwd");

    auto order = [&form] {
        QStringList files;
        qv::db::Cursor& s = form.StorageTable;
        for (s.first(); s.hasRecord() && !s.eof(); s.next())
            files << s.value("Image Location").toString().mid(6);
        return files;
    };
    struct Step {
        int standOn;
        bool up;
        QStringList expected;
    } steps[] = {
        {1, true, {"1.BMP", "2.BMP", "3.BMP"}},  // the first row cannot go up
        {3, false, {"1.BMP", "2.BMP", "3.BMP"}}, // the last row cannot go down
        {3, true, {"1.BMP", "3.BMP", "2.BMP"}},
        {1, false, {"3.BMP", "1.BMP", "2.BMP"}},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(form.StorageTable.findKey({s.standOn}));
        form.MoveRow(s.up);
        EXPECT_EQ(order(), s.expected) << s.standOn << (s.up ? " up" : " down");
    }
}

} // namespace

namespace {

// Each drive path of the batch shows on one line of its row: the drive and the file's name
// whole, the folders between as far as the column has room, a "…" for the rest; a path is never
// broken after its drive's colon or cut at the column's edge.
TEST_F(AddFiles, TheLocationColumnShowsEachPathOnOneLineWithItsDriveAndName) {
    const struct {
        QString path;
        bool whole;    // the column has room for all of it
        bool nameKept; // its file name shows whole after the drive and "…\"
    } cases[] = {
        {"C:\\IN\\A.JPG", true, true},
        {"C:\\HOLIDAY PHOTOGRAPHS OF THE NORTHERN COAST\\SECOND WEEK\\HARBOUR AT DUSK.JPG", false,
         true},
        {"C:\\ARCHIVE\\2019\\SUMMER\\CAMERA_ROLL\\EXPORTED_FOR_PRINTING\\IMG_20190704_183012.JPG",
         false, true},
        {"C:\\IN\\" + QString(70, QLatin1Char('X')) + ".JPG", false, false},
    };
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    ASSERT_TRUE(form.setUpOk);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QStringList paths;
    for (const auto& c : cases)
        paths << c.path;
    form.AppendFiles(paths, false);
    QCoreApplication::processEvents();
    QAbstractItemModel* m = form.FileGrid->model();
    ASSERT_EQ(m->rowCount(), int(std::size(cases)));
    const QString ellipsis(QChar(0x2026));
    for (int row = 0; row < m->rowCount(); ++row) {
        const auto& c = cases[row];
        SCOPED_TRACE(c.path.toStdString());
        const QModelIndex index = m->index(row, 2);
        ASSERT_EQ(index.data().toString(), c.path);
        form.FileGrid->scrollTo(index);
        const QRect cell = form.FileGrid->visualRect(index);
        const QStringList lines = qv::test::drawnLinesIn(form.FileGrid->viewport(), cell);
        ASSERT_EQ(lines.size(), 1) << lines.join(" | ").toStdString();
        const QString shown = lines.first();
        EXPECT_LE(form.FileGrid->fontMetrics().horizontalAdvance(shown), cell.width());
        if (c.whole) {
            EXPECT_EQ(shown, c.path);
            continue;
        }
        // What shows is the path's own beginning and end around one "…".
        ASSERT_EQ(shown.count(ellipsis), 1) << shown.toStdString();
        const QString head = shown.section(ellipsis, 0, 0);
        const QString tail = shown.section(ellipsis, 1);
        EXPECT_TRUE(head.startsWith("C:\\")) << shown.toStdString();
        EXPECT_TRUE(c.path.startsWith(head)) << shown.toStdString();
        EXPECT_TRUE(c.path.endsWith(tail)) << shown.toStdString();
        if (c.nameKept) {
            EXPECT_EQ(head, "C:\\") << shown.toStdString();
            EXPECT_TRUE(tail.startsWith("\\")) << shown.toStdString();
            EXPECT_TRUE(tail.endsWith("\\" + c.path.section('\\', -1))) << shown.toStdString();
        }
    }
}

TEST_F(AddFiles, GridShowsTheBatchWithItsPreviewAndStoresItsCheckBoxes) {
    cat.writeImage("C:\\IN\\A.JPG", acquiretest::makeGradient(640, 480), "JPG");
    cat.writeImage("C:\\IN\\B.JPG", acquiretest::makeGradient(300, 400), "JPG");
    qv::ui::ScriptedUi ui;
    TAddEditForm form;
    ASSERT_TRUE(form.setUpOk);
    form.AppendFiles({"C:\\IN\\A.JPG", "C:\\IN\\B.JPG"}, false);

    QAbstractItemModel* m = form.FileGrid->model();
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), "Substitute");
    EXPECT_EQ(m->index(1, 2).data().toString(), "C:\\IN\\B.JPG");
    EXPECT_EQ(m->index(1, 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(m->index(1, 3).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // The preview follows the grid's row.
    form.FileGrid->setCurrentIndex(m->index(1, 2));
    EXPECT_EQ(form.DBImage1->size(), QSize(124, 124));
    EXPECT_EQ(form.DBImage1->pixmap().size(), QSize(96, 128));
    form.FileGrid->setCurrentIndex(m->index(0, 2));
    EXPECT_EQ(form.DBImage1->pixmap().size(), QSize(128, 96));

    // A check box toggled in the grid is what the save works with: B is embedded.
    ASSERT_TRUE(m->setData(m->index(1, 1), Qt::Unchecked, Qt::CheckStateRole));
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.SaveBatchImages());
    EXPECT_TRUE(ui.texts().isEmpty()) << ui.texts().join("|").toStdString();
    const QList<Record> stored = records();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored[0].reference);
    EXPECT_FALSE(stored[1].reference);
    qv::db::Cursor pictures("C:\\PROG\\AAAAAAAA.DB");
    EXPECT_TRUE(pictures.findKey({2, PictureTypeImage}));
    EXPECT_EQ(m->rowCount(), 0);
}

} // namespace
