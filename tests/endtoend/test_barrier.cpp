// The program's application object is the one barrier for exceptions: an error that leaves a
// menu command, a paint or a timer is shown in an error box and the program goes on; so does a
// report over an album whose picture table is damaged on disk, and a catalogue whose album table
// has a damaged definition.
#include "support_printing.h"
#include "support_roads.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/showform.h"
#include "platform/db/dberror.h"
#include "platform/win/winerror.h"
#include "support/tabledamage.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

using namespace qv::e2e;

namespace {

// A window whose command, first paint and timer fail.
class FailingWindow : public QWidget {
public:
    FailingWindow() {
        auto* command = new QAction(QStringLiteral("Fail"), this);
        command->setShortcut(Qt::Key_F5);
        addAction(command);
        connect(command, &QAction::triggered, this, [] {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            throw qv::db::DbError(qv::db::KeyViolation, QStringLiteral("Key violation."));
        });
        resize(200, 100);
    }
    bool failPaint = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (std::exchange(failPaint, false))
            throw std::runtime_error("The picture cannot be drawn.");
    }
};

} // namespace

TEST(Barrier, ErrorsLeavingACommandAPaintOrATimerAreShownAndTheProgramGoesOn) {
    qv::ui::ScriptedUi ui(qv::ui::ScriptedUi::Dialogs::OnScreen);
    FailingWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A shortcut goes to the active window: on a real display the window manager makes it so a
    // moment after it is shown.
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, 5000))
        QApplication::setActiveWindow(&window);

    // A menu command by its shortcut key; the hourglass it put up is taken down.
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(ui.texts(), QStringList{"Key violation."});
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A paint: the text of a language's or a library's error is no text for the user; the box
    // says what is known in the program's words.
    window.failPaint = true;
    window.repaint();
    settle(20);
    EXPECT_EQ(ui.texts().value(1), "An unexpected error has occurred.");

    // A timer, each kind of error with its cause, and anything else than a standard error.
    QTimer::singleShot(
        0, [] { throw qv::win::Error(qv::win::ErrNotReady, "The drive is not ready: D:\\"); });
    QTimer::singleShot(0, [] { throw std::bad_alloc(); });
    QTimer::singleShot(
        0, [] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device)); });
    QTimer::singleShot(0, [] { throw std::out_of_range("vector::_M_range_check: __n"); });
    QTimer::singleShot(0, [] { throw 42; });
    bool later = false;
    QTimer::singleShot(10, [&] { later = true; });
    EXPECT_TRUE(waitFor([&] { return later; }, 5000));
    EXPECT_EQ(
        ui.texts().mid(2),
        (QStringList{"The drive is not ready: D:\\",
                     "There is not enough memory to complete the operation.",
                     "The system refused the operation: No space left on device.",
                     "An unexpected error has occurred.", "An unexpected error has occurred."}));
    for (const qv::ui::MessageRequest& box : ui.messages())
        EXPECT_EQ(box.kind, qv::ui::MsgKind::Error);

    // The window still answers.
    QTest::keyClick(&window, Qt::Key_F5);
    EXPECT_EQ(ui.texts().size(), 8);
}

namespace {

// The drive path of the album's picture table, from its record in LKALBUM.DB.
QString pictureTableOf(const QString& albumId) {
    for (const QVariantMap& album : rows(programDir() + LkAlbumTableName))
        if (album.value(QStringLiteral("Album ID")).toString() == albumId)
            return album.value(QStringLiteral("Location")).toString() +
                   album.value(QStringLiteral("Table Name")).toString() + QStringLiteral(".DB");
    return {};
}

// Overwrites the middle third of the file with garbage, as a failing disk leaves it: the
// header is whole, so the table opens, but the pages that hold its pictures cannot be read.
void damage(const QString& hostFile) {
    QFile file(hostFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << hostFile.toStdString();
    const qint64 size = file.size();
    ASSERT_GT(size, 3 * 4096);
    ASSERT_TRUE(file.seek(size / 3));
    ASSERT_EQ(file.write(QByteArray(size / 3, char(0xA5))), size / 3);
}

} // namespace

// An album of embedded photographs whose picture table is then damaged on disk, printed one
// image per page and up to four per page to PDF files: each run ends with an error box in the
// catalogue's words (no path of this machine, no words of the database engine) and the program
// goes on: the browser moves to the next image and another album prints.
TEST(Barrier, AReportOverADamagedPictureTableShowsAnErrorAndTheProgramGoesOn) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    constexpr auto Photographs = PrintCase::Images::Photographs;
    const QString sound =
        albumOfPhotos(program, QStringLiteral("Sound Prints"), QStringLiteral("C:\\PICS\\SOUND\\"),
                      {QStringLiteral("Kite"), QStringLiteral("Path")});
    const QString damaged = albumOfPhotos(
        program, QStringLiteral("Damaged Prints"), QStringLiteral("C:\\PICS\\DAMAGED\\"),
        {QStringLiteral("Autumn"), QStringLiteral("Grey"), QStringLiteral("FallenLeaf")});
    ASSERT_EQ(imagesOf(sound).size(), 2) << program.boxes().toStdString();
    ASSERT_EQ(imagesOf(damaged).size(), 3) << program.boxes().toStdString();
    const QString table = pictureTableOf(damaged);
    ASSERT_FALSE(table.isEmpty());
    damage(hostPath(table));
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->albumId(), damaged);

    struct Case {
        const char* item;
        const char* title;
        const char* file;
    };
    const Case cases[] = {{"N1imagepage1", "One Image per Page", "DAMAGED1.PDF"},
                          {"Upto4imagespage1", "Up to 4 Images per Page", "DAMAGED4.PDF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        program.ui().clear();
        printReportToFile(QString::fromLatin1(c.title),
                          QStringLiteral("C:\\") + QString::fromLatin1(c.file));
        trigger(browser, QString::fromLatin1(c.item));
        ASSERT_TRUE(waitFor(&modalStepsDone, 60000)) << program.boxes().toStdString();
        settle(100);
        const QList<qv::ui::MessageRequest>& shown = program.ui().messages();
        ASSERT_EQ(shown.size(), 1) << program.boxes().toStdString();
        EXPECT_EQ(shown[0].kind, qv::ui::MsgKind::Error);
        EXPECT_EQ(shown[0].text, QStringLiteral("Corrupt table.\nTable: ") + table);
        for (const QString& raw : {home(), QStringLiteral("/"), QStringLiteral("malformed"),
                                   QStringLiteral("SQLite"), QStringLiteral("disk image")})
            EXPECT_FALSE(shown[0].text.contains(raw, Qt::CaseInsensitive)) << raw.toStdString();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(QFileInfo::exists(home() + QLatin1Char('/') + c.file))
            << "the run that failed leaves no file";
    }

    // The program goes on: the browser moves to the next image, and the healthy album prints
    // by both reports.
    program.ui().clear();
    clickRow(browser->ThumbGrid, 1);
    EXPECT_EQ(browser->imagePosition(), 2);
    const int soundRow = rowShowing(browser->AlbumGrid, QStringLiteral("Sound Prints"));
    clickRow(browser->AlbumGrid, soundRow);
    ASSERT_EQ(browser->albumId(), sound);
    const PrintCase prints[] = {
        {"N1imagepage1", "One Image per Page", "SOUND.PDF", 2, 2, Photographs},
        {"Upto4imagespage1", "Up to 4 Images per Page", "SOUND4.PDF", 1, 2, Photographs}};
    for (const PrintCase& c : prints)
        printToPdfFiles(program, browser, c);
    EXPECT_EQ(program.ui().unscripted(), 0) << program.boxes().toStdString();
}

// The album table's stored definition damaged while the program runs (an index naming a field
// the table lacks, a field of no type): Albums and Images says that the table cannot be opened,
// the browser does not open and the program goes on; with the table whole again the browser
// opens. (A start over such a table fails with the start-up's own message.)
TEST(Barrier, AnAlbumTableWithADamagedDefinitionIsRefusedWhenTheBrowserOpens) {
    Program program;
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const QString albums = hostPath(programDir() + LkAlbumTableName);
    const QString whole = albums + QStringLiteral(".whole");
    ASSERT_TRUE(QFile::copy(albums, whole));
    const auto restore = [&] {
        ASSERT_TRUE(QFile::remove(albums));
        ASSERT_TRUE(QFile::copy(whole, albums));
    };
    struct Damage {
        const char* what;
        const char* sql;
    };
    const Damage damages[] = {
        {"primary index names a missing field",
         "UPDATE qv_indexes SET fields = 'Nope' WHERE is_primary = 1"},
        {"a field without a type", "UPDATE qv_fields SET type = NULL WHERE position = 0"},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        restore();
        ASSERT_EQ(qv::test::damageTable(albums, QString::fromLatin1(damage.sql)), "");
        program.ui().clear();
        trigger(program.main(), QStringLiteral("AlbumsImages1"));
        settle(200);
        EXPECT_EQ(program.ui().texts(),
                  QStringList{QStringLiteral("Cannot initialise the data table LKALBUM.DB.")});
        EXPECT_EQ(findVisible<TShowForm>(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(program.main()->isVisible());
    }

    restore();
    program.ui().clear();
    EXPECT_NE(openBrowser(program), nullptr);
    EXPECT_EQ(program.ui().texts(), QStringList());
}
