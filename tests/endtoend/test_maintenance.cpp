// Keeping the catalogue in order: an album of real photographs kept by reference, whose files
// are moved to another folder through the move window and the browser, found again after they
// were moved by hand, whose tables are packed, and which is all there after the program has
// been closed and started again.
#include "support_endtoend.h"
#include "support_roads.h"

#include "core/catalogtables.h"
#include "main/diryform.h"
#include "main/mainform.h"
#include "main/moveform.h"
#include "main/packform.h"
#include "main/showform.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qv::e2e;
using qv::ui::MsgResult;

namespace {

const QString Albums = QStringLiteral("C:\\ALBUMS\\");
const QString FileField = QStringLiteral("Actual File Name");

std::string str(const QString& text) {
    return text.toStdString();
}

// The host path of a drive C path, whether or not it exists (the tests make their folders in
// upper case, as the catalogue writes them).
QString native(const QString& drivePath) {
    return home() + QLatin1Char('/') + drivePath.mid(3).replace(QLatin1Char('\\'), '/');
}

void makeFolder(const QString& drivePath) {
    ASSERT_TRUE(QDir().mkpath(native(drivePath))) << str(drivePath);
}

// Moves a file on disk as a user does in a file manager.
void moveByHand(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(native(to)).absolutePath());
    ASSERT_TRUE(QFile::rename(native(from), native(to))) << str(from) << " -> " << str(to);
}

struct Photo {
    QString wallpaper;
    QString name; // the file's name in the album's folder
};

// An album made through the browser's dialogs, with real photographs added by reference from a
// folder of its own.
struct Album {
    QString id;
    QString title;
    QString folder;
    QMap<QString, QByteArray> bytes; // by file name
    QString file(const QString& name) const { return folder + name; }
};

Album makeAlbum(Program& program, const QString& title, const QString& folder,
                const QList<Photo>& photos) {
    Album album;
    album.title = title;
    album.folder = folder;
    QStringList names;
    for (const Photo& photo : photos) {
        album.bytes.insert(photo.name, copyPhoto(photo.wallpaper, folder + photo.name));
        names << photo.name;
    }
    openBrowser(program);
    album.id = newAlbum(program, title, Albums);
    addFiles(program, folder, names, true);
    return album;
}

// The album's image records in FOTOINFO.DB, in key order.
QList<QVariantMap> albumImages(const QString& albumId) {
    QList<QVariantMap> images;
    for (const QVariantMap& row : rows(programDir() + FotoInfoTableName))
        if (row.value("Album ID").toString() == albumId)
            images << row;
    return images;
}

QStringList filesOf(const QList<QVariantMap>& images) {
    QStringList files;
    for (const QVariantMap& image : images)
        files << image.value(FileField).toString();
    return files;
}

QVariantMap imageWithFile(const QString& albumId, const QString& file) {
    for (const QVariantMap& image : albumImages(albumId))
        if (image.value(FileField).toString() == file)
            return image;
    return {};
}

// Ticks or unticks a check box (or chooses a radio button) with a click on its box: a click
// in the empty width beside its text would not reach it.
void clickBox(QAbstractButton* box) {
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEnabled()) << str(box->text());
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QStyle::SubElement element = qobject_cast<QRadioButton*>(box)
                                           ? QStyle::SE_RadioButtonIndicator
                                           : QStyle::SE_CheckBoxIndicator;
    const QRect indicator = box->style()->subElementRect(element, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    settle();
}

// Chooses an item of a drive list by typing its letter, as the user does.
void chooseDrive(QComboBox* drives, QChar letter) {
    ASSERT_NE(drives, nullptr);
    const QString wanted = QString(letter) + QLatin1Char(':');
    if (drives->currentText() != wanted) {
        drives->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(drives, letter.toLatin1());
        settle();
    }
    ASSERT_EQ(str(drives->currentText()), str(wanted));
}

// In the directory dialog: the drive chosen in its drive list and the folder (a directory at
// the drive's root) clicked in its directory list.
void pickInDirectoryList(TDiryForm* dialog, const QString& folder) {
    chooseDrive(dialog->DriveComboBox1, folder.at(0));
    QTreeView* list = dialog->DirectoryListBox1;
    auto* model = qobject_cast<QFileSystemModel*>(list->model());
    ASSERT_NE(model, nullptr);
    const QString path = native(folder);
    ASSERT_TRUE(waitFor(
        [&] {
            const QModelIndex index = model->index(path);
            return index.isValid() && index.parent() == list->rootIndex() &&
                   !list->visualRect(index).isEmpty();
        },
        10000))
        << "the directory list never showed " << str(folder);
    settle(300); // the list sorts its rows once they are all read
    clickIndex(list, model->index(path));
}

// The image of that row of the browser's thumbnails made current by a click; returns its file.
QString clickThumbnail(TShowForm* browser, int row) {
    clickRow(browser->ThumbGrid, row);
    return browser->Table2->value(FileField).toString();
}

// Every table of the catalogue by its drive path: the program directory's tables and the
// picture table of each album that has one.
using Catalogue = QMap<QString, QList<QVariantMap>>;

Catalogue catalogue() {
    Catalogue tables;
    for (const QString& name :
         QDir(programHostDir()).entryList({QStringLiteral("*.DB")}, QDir::Files, QDir::Name))
        tables.insert(programDir() + name, rows(programDir() + name));
    for (const QVariantMap& album : tables.value(programDir() + LkAlbumTableName))
        if (album.value("Table Created").toBool()) {
            const QString table = album.value("Location").toString() +
                                  album.value("Table Name").toString() + QStringLiteral(".DB");
            tables.insert(table, rows(table));
        }
    return tables;
}

// The tables that differ, with what differs first; empty when none does.
QString differences(const Catalogue& before, const Catalogue& after) {
    QStringList found;
    for (const QString& table : before.keys() + after.keys()) {
        if (found.contains(table) || before.value(table) == after.value(table))
            continue;
        const QList<QVariantMap> a = before.value(table);
        const QList<QVariantMap> b = after.value(table);
        QString what = table + QStringLiteral(": %1 rows, then %2").arg(a.size()).arg(b.size());
        for (int i = 0; i < qMin(a.size(), b.size()); ++i)
            if (a.at(i) != b.at(i)) {
                for (const QString& field : a.at(i).keys())
                    if (a.at(i).value(field) != b.at(i).value(field))
                        what += QStringLiteral("; row %1 \"%2\": %3 -> %4")
                                    .arg(i)
                                    .arg(field, a.at(i).value(field).toString().left(60),
                                         b.at(i).value(field).toString().left(60));
                break;
            }
        found << what;
    }
    return found.join(QStringLiteral("\n"));
}

quint64 inodeOf(const QString& drivePath) {
    struct stat info {};
    return ::stat(QFile::encodeName(hostPath(drivePath)).constData(), &info) == 0
               ? quint64(info.st_ino)
               : 0;
}

QStringList leftOverPackFiles(const QString& folder) {
    QStringList left;
    for (const QString& name : QDir(native(folder)).entryList(QDir::Files))
        if (name.contains(QStringLiteral("_PACK.")) || name.contains(QStringLiteral("_OLD.")))
            left << name;
    return left;
}

} // namespace

// --- moving referenced files -----------------------------------------------------------------

TEST(Maintenance, TheMoveAndCopyWindowPutsTheSelectedFilesThereAndRepointsTheirRecords) {
    struct Case {
        const char* what;
        const char* command; // the browser's album menu item
        const char* title;
        const char* button;
        const char* verb;
        const char* source;
        const char* destination;
        QList<MsgResult> answers; // to the confirmation of each file
        bool sourcesStay;
    };
    const Case cases[] = {
        {"move, each file confirmed",
         "MoveFiles1",
         "Move Files",
         "Move",
         "move",
         "C:\\MOVESRC\\",
         "C:\\MOVED",
         {MsgResult::Yes, MsgResult::Yes},
         false},
        {"copy, all files confirmed at once",
         "CopyFiles1",
         "Copy Files",
         "Copy",
         "copy",
         "C:\\COPYSRC\\",
         "C:\\COPIED",
         {MsgResult::All},
         true},
    };
    Program program;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Album album = makeAlbum(
            program, QStringLiteral("FILES TO %1").arg(QString(c.verb).toUpper()), c.source,
            {{"Autumn", "AUTUMN.JPG"}, {"Kite", "KITE.JPG"}, {"Path", "PATH.JPG"}});
        ASSERT_FALSE(HasFailure());
        const QList<QVariantMap> before = albumImages(album.id);
        ASSERT_EQ(before.size(), 3) << str(program.boxes());
        const QString destination = c.destination;
        makeFolder(destination);

        TShowForm* browser = findVisible<TShowForm>();
        ASSERT_NE(browser, nullptr);
        trigger(browser, c.command);
        TMoveForm* form = nullptr;
        ASSERT_TRUE(waitFor([&] { return (form = findVisible<TMoveForm>()) != nullptr; }))
            << str(program.boxes());
        EXPECT_EQ(str(form->windowTitle()), c.title);
        ASSERT_EQ(allRows(form->wwDBGrid1), 3);

        // Nothing is chosen until the user clicks: the current row is not a choice.
        EXPECT_TRUE(form->wwDBGrid1->selectionModel()->selectedRows().isEmpty());
        // The first and the last file of the list are chosen; the middle one stays.
        QStringList chosen;
        for (int row : {0, 2}) {
            clickRow(form->wwDBGrid1, row, Qt::ControlModifier);
            chosen << form->wwDBGrid1->model()->index(row, 0).data().toString().trimmed();
        }
        const QString untouched = form->wwDBGrid1->model()->index(1, 0).data().toString().trimmed();
        ASSERT_EQ(form->wwDBGrid1->selectionModel()->selectedRows().size(), 2);

        // The destination is picked in the directory dialog: the drive, then the folder.
        onModal<TDiryForm>([&](TDiryForm* dialog) {
            pickInDirectoryList(dialog, destination);
            EXPECT_EQ(str(dialog->Edit1->text()), str(destination));
            click(dialog, QStringLiteral("OK"));
        });
        click(form, QStringLiteral("Browse"));
        ASSERT_TRUE(waitFor(&modalStepsDone));
        ASSERT_EQ(str(form->Edit1->text()), str(destination + "\\"));

        program.ui().clear();
        for (MsgResult answer : c.answers)
            program.ui().answer(answer);
        click(form, c.button);
        ASSERT_TRUE(waitFor([&] { return program.ui().pendingAnswers() == 0; }))
            << str(program.boxes());
        settle(100);
        EXPECT_EQ(program.ui().unscripted(), 0) << str(program.boxes());
        const QStringList texts = program.ui().texts();
        ASSERT_EQ(texts.size(), c.answers.size()) << str(program.boxes());
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_EQ(str(texts.at(i)),
                      str(QStringLiteral("Please confirm.  Do you wish to ") + c.verb + "\r\n'" +
                          chosen.at(i) + "' to the \r\n'" + destination + "\\' directory?"));

        for (const QString& old : chosen) {
            const QString name = old.section(QLatin1Char('\\'), -1);
            const QString arrived = destination + QLatin1Char('\\') + name;
            SCOPED_TRACE(str(old));
            EXPECT_EQ(readFile(arrived), album.bytes.value(name));
            EXPECT_EQ(QFileInfo::exists(native(old)), c.sourcesStay);
            EXPECT_FALSE(imageWithFile(album.id, arrived).isEmpty())
                << "no record points at " << str(arrived);
            EXPECT_TRUE(imageWithFile(album.id, old).isEmpty());
        }
        EXPECT_EQ(readFile(untouched), album.bytes.value(untouched.section(QLatin1Char('\\'), -1)));
        EXPECT_FALSE(imageWithFile(album.id, untouched).isEmpty());

        // Only the file names changed: every other field of the records is as it was.
        const QList<QVariantMap> after = albumImages(album.id);
        ASSERT_EQ(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i) {
            QVariantMap was = before.at(i);
            QVariantMap now = after.at(i);
            was.remove(FileField);
            now.remove(FileField);
            EXPECT_EQ(was, now) << "record " << i;
        }
        // The list shows the records' new places.
        EXPECT_GE(rowShowing(form->wwDBGrid1,
                             destination + "\\" + chosen.first().section(QLatin1Char('\\'), -1)),
                  0);

        // Close goes back to the browser, on the album.
        click(form, QStringLiteral("Close"));
        ASSERT_TRUE(waitFor([&] { return (browser = findVisible<TShowForm>()) != nullptr; }));
        EXPECT_EQ(str(browser->albumId()), str(album.id));
    }
}

// An album whose photographs are all embedded has no files to move or copy: the command says
// so, the browser stays, and the status line does not go on naming an operation that never
// began.
TEST(Maintenance, AnAlbumOfEmbeddedImagesHasNoFilesToMoveOrCopy) {
    Program program;
    const QString folder = QStringLiteral("C:\\EMBEDSRC\\");
    copyPhoto(QStringLiteral("Autumn"), folder + "AUTUMN.JPG");
    copyPhoto(QStringLiteral("Kite"), folder + "KITE.JPG");
    openBrowser(program);
    const QString id = newAlbum(program, QStringLiteral("ALL EMBEDDED"), Albums);
    addFiles(program, folder, {"AUTUMN.JPG", "KITE.JPG"}, false);
    ASSERT_EQ(albumImages(id).size(), 2) << str(program.boxes());
    QLabel* status = program.main()->statusBar()->findChild<QLabel*>();
    ASSERT_NE(status, nullptr);

    for (const char* command : {"MoveFiles1", "CopyFiles1"}) {
        SCOPED_TRACE(command);
        TShowForm* browser = findVisible<TShowForm>();
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(str(browser->albumId()), str(id));
        program.ui().clear();
        program.ui().answer(MsgResult::Ok);
        trigger(browser, command);
        ASSERT_TRUE(waitFor([&] { return program.ui().pendingAnswers() == 0; }));
        settle(100);
        ASSERT_EQ(program.ui().messages().size(), 1) << str(program.boxes());
        const qv::ui::MessageRequest& box = program.ui().messages().first();
        EXPECT_EQ(str(box.text), "There are no File References in this Album.");
        EXPECT_EQ(box.kind, qv::ui::MsgKind::Information);
        EXPECT_EQ(box.buttons, qv::ui::OkOnly);
        EXPECT_TRUE(box.beep);
        EXPECT_EQ(findVisible<TMoveForm>(), nullptr);
        EXPECT_EQ(findVisible<TShowForm>(), browser);
        EXPECT_EQ(str(status->text()), "");
    }
}

TEST(Maintenance, TheBrowserMovesTheCurrentImagesFileToATypedDirectory) {
    Program program;
    const Album album =
        makeAlbum(program, QStringLiteral("ONE BY ONE"), QStringLiteral("C:\\SINGLES\\"),
                  {{"BytheWater", "WATER.JPG"}, {"ColdRipple", "RIPPLE.JPG"}});
    ASSERT_FALSE(HasFailure());
    makeFolder("C:\\ARCHIVE");
    TShowForm* browser = findVisible<TShowForm>();
    ASSERT_NE(browser, nullptr);
    const QString file = clickThumbnail(browser, 1);
    ASSERT_TRUE(file.startsWith(album.folder)) << str(file);
    const QString name = file.section(QLatin1Char('\\'), -1);
    const QString moved = QStringLiteral("C:\\ARCHIVE\\") + name;
    const QString other = album.file(name == "WATER.JPG" ? "RIPPLE.JPG" : "WATER.JPG");

    // The dialog starts at the file's folder; a directory that is not there keeps it open.
    program.ui().answer({MsgResult::Ok, MsgResult::Yes});
    onModal<TDiryForm>([&](TDiryForm* dialog) {
        EXPECT_EQ(str(dialog->Edit1->text()), str(album.folder));
        typeInto(dialog->Edit1, QStringLiteral("C:\\NOWHERE"));
        QTest::keyClick(dialog->Edit1, Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible());
        typeInto(dialog->Edit1, QStringLiteral("C:\\ARCHIVE"));
        QTest::keyClick(dialog->Edit1, Qt::Key_Return);
    });
    trigger(browser, QStringLiteral("MoveFile1"));
    ASSERT_TRUE(waitFor(&modalStepsDone));
    settle(100);
    EXPECT_EQ(program.ui().unscripted(), 0) << program.boxes().toStdString();
    const QStringList texts = program.ui().texts();
    ASSERT_EQ(texts.size(), 2) << program.boxes().toStdString();
    EXPECT_EQ(str(texts.at(0)), "Directory does not exist.");
    EXPECT_EQ(str(texts.at(1)),
              str("Do you wish to move " + file + " to C:\\ARCHIVE\\ directory?"));

    EXPECT_FALSE(QFileInfo::exists(native(file)));
    EXPECT_EQ(readFile(moved), album.bytes.value(name));
    EXPECT_FALSE(imageWithFile(album.id, moved).isEmpty());
    EXPECT_TRUE(imageWithFile(album.id, file).isEmpty());
    EXPECT_EQ(str(browser->Table2->value(FileField).toString()), str(moved));
    // The other image of the album stays where it was.
    EXPECT_FALSE(imageWithFile(album.id, other).isEmpty());
    EXPECT_EQ(readFile(other), album.bytes.value(other.section(QLatin1Char('\\'), -1)));
}

// --- finding a file moved by hand ----------------------------------------------------------

TEST(Maintenance, FindImageFileSearchesTheDriveAndStoresOnlyTheSameImagesNewPlace) {
    struct Case {
        const char* what;
        const char* wallpaper;
        const char* name;
        const char* elsewhere; // where the file sought goes by hand
        const char* impostor;  // a different photograph left under its name, or null
        bool repointed;
    };
    const Case cases[] = {
        {"the file itself, deep in another folder", "ColorfulCups", "CUPS.JPG",
         "C:\\KEPT\\2024\\SUMMER\\CUPS.JPG", nullptr, true},
        {"another photograph under the same name", "DarkestHour", "HOUR.JPG", "C:\\KEPT\\HOUR.OLD",
         "EveningGlow", false},
    };
    Program program;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++number;
        const QString folder = QStringLiteral("C:\\FINDSRC%1\\").arg(number);
        const Album album = makeAlbum(program, QStringLiteral("FIND ME %1").arg(number), folder,
                                      {{c.wallpaper, c.name}});
        ASSERT_FALSE(HasFailure());
        const QString original = album.file(c.name);
        ASSERT_EQ(filesOf(albumImages(album.id)), QStringList{original});
        moveByHand(original, c.elsewhere);
        QString expectedFound = c.elsewhere;
        if (c.impostor) {
            expectedFound = QStringLiteral("C:\\KEPT\\IMPOSTOR\\") + c.name;
            copyPhoto(c.impostor, expectedFound);
        }
        TShowForm* browser = findVisible<TShowForm>();
        ASSERT_NE(browser, nullptr);
        ASSERT_EQ(str(clickThumbnail(browser, 0)), str(original));

        program.ui().clear();
        program.ui().answer(MsgResult::Yes); // FOUND: stop searching?
        if (c.impostor)
            program.ui().answer(MsgResult::Ok); // not the same size
        QString foundShown;
        onModal(QStringLiteral("TFindFileForm"), QStringLiteral("Find and Update Location Details"),
                [&](QWidget* dialog) {
                    auto* fileSpec = dialog->findChildren<QLineEdit*>().value(0);
                    ASSERT_NE(fileSpec, nullptr);
                    EXPECT_EQ(str(fileSpec->text()), c.name);
                    chooseDrive(dialog->findChild<QComboBox*>(), 'C');
                    click(dialog, QStringLiteral("Search Selected Drive"));
                    auto* found = dialog->findChild<QLabel*>(QStringLiteral("FileFound"));
                    ASSERT_NE(found, nullptr);
                    foundShown = found->text();
                    click(dialog, QStringLiteral("OK"));
                    if (dialog->isVisible())
                        click(dialog, QStringLiteral("Cancel"));
                });
        trigger(browser, QStringLiteral("Resync1"));
        ASSERT_TRUE(waitFor(&modalStepsDone));
        settle(100);
        EXPECT_EQ(program.ui().unscripted(), 0) << program.boxes().toStdString();
        EXPECT_EQ(program.ui().pendingAnswers(), 0) << program.boxes().toStdString();
        EXPECT_EQ(str(foundShown), str(expectedFound));
        const QStringList texts = program.ui().texts();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts.first().startsWith("FOUND: " + expectedFound)) << str(texts.first());
        if (c.impostor) {
            ASSERT_EQ(texts.size(), 2) << program.boxes().toStdString();
            EXPECT_TRUE(texts.at(1).startsWith(
                QStringLiteral("The file found is not the same size as the one sought.")))
                << str(texts.at(1));
        }
        const QString stored = c.repointed ? QString(c.elsewhere) : original;
        EXPECT_EQ(filesOf(albumImages(album.id)), QStringList{stored});
        EXPECT_EQ(str(browser->Table2->value(FileField).toString()), str(stored));
    }
}

// --- packing the tables ---------------------------------------------------------------------

TEST(Maintenance, PackingKeepsEveryRecordAndPacksOnlyWhatIsChosen) {
    Program program;
    Album album = makeAlbum(program, QStringLiteral("PACKED"), QStringLiteral("C:\\PACKSRC\\"),
                            {{"FallenLeaf", "LEAF.JPG"}, {"Grey", "GREY.JPG"}});
    ASSERT_FALSE(HasFailure());
    // One image kept in the album's own table, so that it has a picture table to pack.
    album.bytes.insert("ONE.JPG", copyPhoto("OneStandsOut", album.file("ONE.JPG")));
    addFiles(program, album.folder, {QStringLiteral("ONE.JPG")}, false);
    ASSERT_FALSE(HasFailure());

    const Catalogue before = catalogue();
    QString pictureTable;
    for (const QVariantMap& row : before.value(programDir() + LkAlbumTableName))
        if (row.value("Album ID").toString() == album.id)
            pictureTable = row.value("Location").toString() + row.value("Table Name").toString() +
                           QStringLiteral(".DB");
    ASSERT_TRUE(before.contains(pictureTable)) << str(pictureTable);
    ASSERT_EQ(albumImages(album.id).size(), 3);
    QMap<QString, quint64> inodes;
    for (const QString& table : before.keys())
        inodes.insert(table, inodeOf(table));

    trigger(program.main(), QStringLiteral("PackTables1"));
    TPackForm* form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = findVisible<TPackForm>()) != nullptr; }))
        << program.boxes().toStdString();
    EXPECT_EQ(findVisible<TShowForm>(), nullptr); // the browser gave up its tables

    // Everything: the main information, the image sets and every album's table.
    program.ui().clear();
    clickBox(form->MainButn);
    clickBox(form->SetsButn);
    ASSERT_TRUE(form->MainButn->isChecked());
    ASSERT_TRUE(form->SetsButn->isChecked());
    ASSERT_TRUE(form->ATButn->isChecked());
    ASSERT_TRUE(form->AllButn->isChecked());
    click(form, QStringLiteral("Pack"));
    ASSERT_TRUE(waitFor([&] { return !form->Packing(); }));
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
    EXPECT_EQ(str(program.main()->statusText()), "Packing Complete.");
    const Catalogue packed = catalogue();
    EXPECT_EQ(differences(before, packed), QString()) << "";
    EXPECT_TRUE(leftOverPackFiles(programDir()).isEmpty())
        << str(leftOverPackFiles(programDir()).join(' '));
    EXPECT_TRUE(leftOverPackFiles(Albums).isEmpty()) << str(leftOverPackFiles(Albums).join(' '));
    // Each packed table is a new file in the old one's place.
    for (const QString& table : {programDir() + FotoInfoTableName, programDir() + VolLabelTableName,
                                 programDir() + ImgSetsTableName, pictureTable})
        EXPECT_NE(inodeOf(table), inodes.value(table)) << str(table) << " was not packed";
    EXPECT_EQ(inodeOf(programDir() + LkAlbumTableName),
              inodes.value(programDir() + LkAlbumTableName));

    // Then only the album chosen in the list.
    for (const QString& table : packed.keys())
        inodes.insert(table, inodeOf(table));
    clickBox(form->MainButn);
    clickBox(form->SetsButn);
    clickBox(form->SelectButn);
    ASSERT_FALSE(form->MainButn->isChecked());
    ASSERT_FALSE(form->SetsButn->isChecked());
    EXPECT_FALSE(form->AllButn->isChecked());
    ASSERT_TRUE(form->DBGrid1->isEnabled());
    const int row = rowShowing(form->DBGrid1, album.title);
    ASSERT_GE(row, 0);
    clickRow(form->DBGrid1, row);
    click(form, QStringLiteral("Pack"));
    ASSERT_TRUE(waitFor([&] { return !form->Packing(); }));
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
    EXPECT_EQ(differences(before, catalogue()), QString());
    for (const QString& table : packed.keys()) {
        if (table == pictureTable)
            EXPECT_NE(inodeOf(table), inodes.value(table)) << "the chosen album was not packed";
        else
            EXPECT_EQ(inodeOf(table), inodes.value(table)) << str(table) << " was packed too";
    }

    // The browser opens on the album's images, the embedded one readable from its table.
    click(form, QStringLiteral("Close"));
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    const int albumRow = rowShowing(browser->AlbumGrid, album.title);
    ASSERT_GE(albumRow, 0);
    clickRow(browser->AlbumGrid, albumRow);
    ASSERT_TRUE(waitFor([&] { return browser->albumId() == album.id; }));
    EXPECT_EQ(allRows(browser->ThumbGrid), 3);
}

// --- closing and starting again -------------------------------------------------------------

TEST(Maintenance, ClosingAndStartingAgainKeepsTheWholeCatalogue) {
    Program program;
    Album album = makeAlbum(program, QStringLiteral("KEPT ALBUM"), QStringLiteral("C:\\KEEPSRC\\"),
                            {{"summer_1am", "SUMMER.JPG"}, {"Kite", "KITE2.JPG"}});
    ASSERT_FALSE(HasFailure());
    album.bytes.insert("PATH2.JPG", copyPhoto("Path", album.file("PATH2.JPG")));
    addFiles(program, album.folder, {QStringLiteral("PATH2.JPG")}, false);
    ASSERT_FALSE(HasFailure());
    // One referenced file moved elsewhere before the program is closed.
    makeFolder("C:\\KEEPDEST");
    TShowForm* browser = findVisible<TShowForm>();
    ASSERT_NE(browser, nullptr);
    const QString first = clickThumbnail(browser, 0);
    ASSERT_TRUE(first.startsWith(album.folder)) << str(first);
    const QString moved = "C:\\KEEPDEST\\" + first.section(QLatin1Char('\\'), -1);
    program.ui().answer(MsgResult::Yes);
    onModal<TDiryForm>([](TDiryForm* dialog) {
        typeInto(dialog->Edit1, QStringLiteral("C:\\KEEPDEST"));
        QTest::keyClick(dialog->Edit1, Qt::Key_Return);
    });
    trigger(browser, QStringLiteral("MoveFile1"));
    ASSERT_TRUE(waitFor(&modalStepsDone));
    const QList<QVariantMap> images = albumImages(album.id);
    ASSERT_EQ(images.size(), 3);
    ASSERT_TRUE(filesOf(images).contains(moved)) << str(filesOf(images).join(' '));

    const Catalogue before = catalogue();
    for (const QString& table : {LkAlbumTableName, FotoInfoTableName, VolLabelTableName})
        EXPECT_TRUE(before.contains(programDir() + table)) << str(table);
    EXPECT_GT(before.size(), 5);

    program.restart();
    ASSERT_TRUE(program.main()->StartupSucceeded()) << program.boxes().toStdString();
    const Catalogue after = catalogue();
    EXPECT_EQ(differences(before, after), QString());
    EXPECT_EQ(before.keys(), after.keys());

    // The browser opens on the album and shows each of its images.
    browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    const int row = rowShowing(browser->AlbumGrid, album.title);
    ASSERT_GE(row, 0);
    clickRow(browser->AlbumGrid, row);
    ASSERT_TRUE(waitFor([&] { return browser->albumId() == album.id; }));
    ASSERT_EQ(allRows(browser->ThumbGrid), images.size());
    QStringList seen;
    for (int i = 0; i < images.size(); ++i)
        seen << clickThumbnail(browser, i);
    EXPECT_EQ(seen, filesOf(images));
    for (const QVariantMap& image : images)
        if (image.value("Image Reference").toBool()) {
            const QString file = image.value(FileField).toString();
            EXPECT_EQ(readFile(file), album.bytes.value(file.section(QLatin1Char('\\'), -1)));
        }
}
