// Images out of the catalogue and back: an album's photograph viewed from the browser's
// thumbnails, edited in the image window (rotated, its colours reduced) and saved to another
// file through Qt's own save dialog or back into the album; an image copied to a file; and a
// whole album exported into a directory chosen in the export directory dialog.
#include "support_endtoend.h"
#include "support_printing.h"
#include "support_roads.h"

#include "core/catalogtables.h"
#include "main/editform.h"
#include "main/showform.h"
#include "maintain/exprtdir.h"
#include "maintain/maintwidgets.h"
#include "support/displayinput.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

using namespace qv::e2e;
using qv::ui::MsgResult;

namespace {

const QString AlbumDir = QStringLiteral("C:\\ALBUMS\\");

// An album made through the browser with photographs added through the add dialog.
struct Album {
    QString id;
    QString pictureTable;     // drive path of its picture table
    QList<QByteArray> photos; // the bytes of the files added, in the order added
};

QString hostDir(const QString& driveDir) {
    const QString root = hostPath(driveDir.left(3));
    QString rest = driveDir.mid(3);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(root + QLatin1Char('/') + rest);
}

// A drive directory made empty on disk.
void freshDirectory(const QString& driveDir) {
    QDir(hostDir(driveDir)).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(hostDir(driveDir)));
}

// The names of the files in a drive directory, upper-cased: drive paths name files without
// regard to case, as the catalogue's platform did.
QStringList filesIn(const QString& driveDir) {
    QStringList names;
    for (const QString& name :
         QDir(hostDir(driveDir)).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        names << name.toUpper();
    names.sort();
    return names;
}

QVariantMap albumRow(const QString& id) {
    for (const QVariantMap& row : rows(programDir() + LkAlbumTableName))
        if (row.value("Album ID").toString() == id)
            return row;
    return {};
}

QList<QVariantMap> imageRows(const QString& albumId) {
    QList<QVariantMap> found;
    for (const QVariantMap& row : rows(programDir() + FotoInfoTableName))
        if (row.value("Album ID").toString() == albumId)
            found << row;
    std::sort(found.begin(), found.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value("Position").toInt() < b.value("Position").toInt();
    });
    return found;
}

QByteArray storedPicture(const Album& album, int pictureNumber) {
    if (!albumRow(album.id).value("Table Created").toBool())
        return {};
    for (const QVariantMap& row : rows(album.pictureTable))
        if (row.value("Picture Number").toInt() == pictureNumber &&
            row.value("Picture Type").toString() == PictureTypeImage)
            return row.value("Picture").toByteArray();
    return {};
}

QImage thumbnailOf(const QVariantMap& imageRow) {
    const QByteArray blob = imageRow.value("Thumbnail").toByteArray();
    return QImage::fromData(blob.mid(ThumbnailBlobHeader::Size), "BMP");
}

// The whole catalogue an edit or a copy could touch: the album's image records and its
// picture table.
struct CatalogueState {
    QList<QVariantMap> images;
    QList<QVariantMap> pictures;
    bool operator==(const CatalogueState&) const = default;
};

// An album of references alone has no picture table until one is needed.
CatalogueState catalogueOf(const Album& album) {
    const bool tableCreated = albumRow(album.id).value("Table Created").toBool();
    return {imageRows(album.id), tableCreated ? rows(album.pictureTable) : QList<QVariantMap>()};
}

// Makes an album in C:\ALBUMS\ and adds the wallpapers given (copied to the folder under
// their names in upper case) through the browser's add dialog.
Album makeAlbum(Program& program, const QString& name, const QString& folder,
                const QStringList& wallpapers, bool byReference) {
    Album album;
    QStringList files;
    for (const QString& wallpaper : wallpapers) {
        const QString file = wallpaper.toUpper() + QStringLiteral(".JPG");
        album.photos << copyPhoto(wallpaper, folder + file);
        files << file;
    }
    album.id = newAlbum(program, name, AlbumDir);
    if (album.id.isEmpty())
        return album;
    addFiles(program, folder, files, byReference);
    const QVariantMap row = albumRow(album.id);
    album.pictureTable = row.value("Location").toString() + row.value("Table Name").toString() +
                         QStringLiteral(".DB");
    return album;
}

TShowForm* browserBack() {
    TShowForm* browser = nullptr;
    waitFor([&] { return (browser = findVisible<TShowForm>()) != nullptr; }, 10000);
    return browser;
}

TEditForm* imageWindow() {
    TEditForm* window = nullptr;
    waitFor([&] { return (window = findVisible<TEditForm>()) != nullptr; }, 30000);
    settle(50);
    return window;
}

// Double-clicks the thumbnail of the browser's image in that row.
void doubleClickThumbnail(TShowForm* browser, int row) {
    QAbstractItemView* grid = browser->ThumbGrid;
    ASSERT_NE(grid->model(), nullptr);
    const QModelIndex index = grid->model()->index(row, 0);
    ASSERT_TRUE(index.isValid());
    grid->scrollTo(index);
    const QPoint centre = grid->visualRect(index).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
}

// Chooses the file type in the save dialog's type box as a user does: its first three letters
// typed while the box has the focus, then the arrow keys to the entry wanted.
void chooseFileType(QFileDialog* dialog, const QString& wanted) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    types->setFocus(Qt::TabFocusReason);
    const QString letters = wanted.left(3);
    QTest::keyClicks(types, letters);
    // The letters find an entry of that type; the arrow keys go to the one wanted among them.
    while (types->currentIndex() > 0 && !types->currentText().startsWith(wanted) &&
           types->itemText(types->currentIndex() - 1).startsWith(letters))
        QTest::keyClick(types, Qt::Key_Up);
    for (int i = 0; i < types->count() && !types->currentText().startsWith(wanted); ++i)
        QTest::keyClick(types, Qt::Key_Down);
    ASSERT_TRUE(types->currentText().startsWith(wanted)) << types->currentText().toStdString();
    ASSERT_EQ(dialog->selectedNameFilter(), types->currentText());
}

// The file dialog's Save (or Open) button.
QAbstractButton* acceptButton(QFileDialog* dialog) {
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!box)
        return nullptr;
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return button;
    return nullptr;
}

QString fileTypeShown(QFileDialog* dialog) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    return types ? types->currentText() : QString();
}

// Answers the save dialog with the name typed, failing the test when it stays open.
void saveAs(QFileDialog* dialog, const QString& typed) {
    answerFileDialog(dialog, typed);
    settle(20);
    if (dialog->isVisible()) {
        ADD_FAILURE() << "the save dialog did not take " << typed.toStdString();
        dialog->reject();
    }
}

// The average colour of a square of the image, to compare what is drawn with the file.
QColor averageColour(const QImage& image, const QRect& area) {
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

int colourDistance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Viewing

// An album of its own and where its pictures are kept.
struct PlaceCase {
    const char* album;
    const char* folder;
    bool byReference;
};

// The viewer, wherever the picture is kept.

class ViewImage : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ViewImage, ADoubleClickOnAThumbnailShowsThatPhotographAndCloseReturnsToItInTheBrowser) {
    const PlaceCase c = GetParam();
    Program program;
    const QString albumName = QString::fromLatin1(c.album);
    const Album album =
        makeAlbum(program, albumName, QString::fromLatin1(c.folder),
                  {QStringLiteral("Autumn"), QStringLiteral("Kite")}, c.byReference);
    ASSERT_FALSE(album.id.isEmpty());
    const CatalogueState before = catalogueOf(album);
    ASSERT_EQ(before.images.size(), 2);
    const QVariantMap second = before.images.at(1);

    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    doubleClickThumbnail(browser, 1);
    TEditForm* viewer = imageWindow();
    ASSERT_NE(viewer, nullptr) << program.boxes().toStdString();

    // The viewer offers Save As, Close and the View menu only.
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("View Image"));
    EXPECT_FALSE(viewer->EditMode);
    EXPECT_FALSE(viewer->SaveFile1->isVisible());
    EXPECT_TRUE(viewer->SaveAs1->isVisible());
    for (QMenu* menu : {viewer->Edit1, viewer->Colours1, viewer->ImageMenu})
        EXPECT_FALSE(menu->menuAction()->isVisible()) << menu->title().toStdString();
    EXPECT_FALSE(viewer->ToolsPanel->isVisible());
    EXPECT_EQ(viewer->AlbumID, album.id);
    EXPECT_EQ(viewer->PictureNumber, second.value("Picture Number").toInt());

    // It draws the photograph double-clicked, at full size.
    EXPECT_EQ(viewer->ImageWidth, 2560);
    EXPECT_EQ(viewer->ImageHeight, 1600);
    EXPECT_EQ(viewer->Image1->size(), QSize(2560, 1600));
    const QImage source = QImage::fromData(album.photos.at(1));
    ASSERT_FALSE(source.isNull());
    const QRect area(100, 100, 48, 48);
    const QImage drawn = viewer->Image1->grab(QRect(0, 0, 200, 200)).toImage();
    EXPECT_LE(colourDistance(averageColour(drawn, area), averageColour(source, area)), 24)
        << "the viewer does not draw the photograph double-clicked";

    // It opens at the photograph's top left corner: the scroll bars at their start, and the
    // screen shows the photograph's top left where the view begins.
    QScrollArea* view = viewer->ScrollBox1;
    EXPECT_EQ(view->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(viewer->Image1->pos(), QPoint(0, 0));
    const QPoint corner = view->viewport()->mapToGlobal(QPoint(0, 0));
    const QColor topLeft = averageColour(source, area);
    QColor shown;
    waitFor(
        [&] {
            const QImage screen = QGuiApplication::primaryScreen()
                                      ->grabWindow(0, corner.x(), corner.y(), 200, 200)
                                      .toImage();
            shown = averageColour(screen, area);
            return colourDistance(shown, topLeft) <= 24;
        },
        5000);
    EXPECT_LE(colourDistance(shown, topLeft), 24) << "the screen shows another part of it";

    // Save As works in the viewer too.
    const QString out = QStringLiteral("C:\\OUT\\") + albumName + QStringLiteral("\\");
    freshDirectory(out);
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        chooseFileType(dialog, QStringLiteral("BMP - Windows Bitmap (Uncompressed)"));
        saveAs(dialog, out + QStringLiteral("SEEN"));
    });
    trigger(viewer, QStringLiteral("SaveAs1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 5000));
    settle(50);
    EXPECT_EQ(filesIn(out), QStringList({QStringLiteral("SEEN.BMP")}));
    const QImage seen = QImage::fromData(readFile(out + QStringLiteral("SEEN.BMP")), "BMP");
    EXPECT_EQ(seen.size(), QSize(2560, 1600));
    EXPECT_LE(colourDistance(averageColour(seen, area), averageColour(source, area)), 24);

    // Close asks nothing and the browser comes back on the image viewed.
    trigger(viewer, QStringLiteral("Close1"));
    browser = browserBack();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(findVisible<TEditForm>(), nullptr);
    EXPECT_EQ(browser->albumId(), album.id);
    EXPECT_EQ(browser->imagePosition(), second.value("Position").toInt());
    EXPECT_EQ(catalogueOf(album), before);
    EXPECT_EQ(readFile(QString::fromLatin1(c.folder) + QStringLiteral("KITE.JPG")),
              album.photos.at(1));
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Imaging, ViewImage,
                         ::testing::Values(PlaceCase{"VIEWSTORED", "C:\\PICS\\VIEWS\\", false},
                                           PlaceCase{"VIEWREF", "C:\\PICS\\VIEWR\\", true}),
                         [](const auto& info) { return std::string(info.param.album); });

// Panoramas past the side the codec library's policy allows (16,000 pixels), as PNG and as TIFF
// (LZW, written by libtiff's raw2tiff), are stored in the album as images, not as references;
// each is viewed from its thumbnail, and both are printed one image per page.
TEST(Imaging, PanoramasInPngAndTiffAreStoredViewedAndPrintedOneImagePerPage) {
    Program program;
    const QString folder = QStringLiteral("C:\\PICS\\PANORAMAS\\");
    freshDirectory(folder);
    const QSize size(17000, 600);
    Album album;
    album.photos << writePng(folder + QStringLiteral("WIDE.PNG"), size.width(), size.height());
    const QImage source =
        QImage::fromData(album.photos.first()).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(source.size(), size);
    {
        const QString raw = hostDir(folder) + QStringLiteral("/wide.raw");
        QFile rows(raw);
        ASSERT_TRUE(rows.open(QIODevice::WriteOnly));
        for (int y = 0; y < size.height(); ++y)
            rows.write(reinterpret_cast<const char*>(source.constScanLine(y)), size.width() * 3);
        rows.close();
        ASSERT_EQ(QProcess::execute(QStringLiteral("raw2tiff"),
                                    {"-w", QString::number(size.width()), "-l",
                                     QString::number(size.height()), "-b", "3", "-p", "rgb", "-c",
                                     "lzw", raw, hostDir(folder) + QStringLiteral("/WIDE.TIF")}),
                  0);
        rows.remove();
    }
    album.photos << readFile(folder + QStringLiteral("WIDE.TIF"));
    album.id = newAlbum(program, QStringLiteral("Panoramas"), AlbumDir);
    ASSERT_FALSE(album.id.isEmpty());
    addFiles(program, folder, {QStringLiteral("WIDE.PNG"), QStringLiteral("WIDE.TIF")}, false);
    const QVariantMap albumRecord = albumRow(album.id);
    album.pictureTable = albumRecord.value("Location").toString() +
                         albumRecord.value("Table Name").toString() + QStringLiteral(".DB");
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();

    // Stored as images with their own information.
    const QList<QVariantMap> images = imageRows(album.id);
    ASSERT_EQ(images.size(), 2);
    const char* types[] = {"PNG", "TIF"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(types[i]);
        const QVariantMap& image = images.at(i);
        EXPECT_FALSE(image.value("Image Reference").toBool());
        EXPECT_FALSE(image.value("No Image").toBool());
        EXPECT_EQ(image.value("Image Type").toString(), QString::fromLatin1(types[i]));
        EXPECT_EQ(image.value("Image Width").toInt(), size.width());
        EXPECT_EQ(image.value("Image Height").toInt(), size.height());
        EXPECT_EQ(storedPicture(album, image.value("Picture Number").toInt()), album.photos.at(i));
        EXPECT_EQ(thumbnailOf(image).width(), 128);
    }

    // Each is viewed from its thumbnail, drawn from its top left at full size.
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    const QRect area(100, 100, 48, 48);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(types[row]);
        doubleClickThumbnail(browser, row);
        TEditForm* viewer = imageWindow();
        ASSERT_NE(viewer, nullptr) << program.boxes().toStdString();
        EXPECT_EQ(viewer->ImageWidth, size.width());
        EXPECT_EQ(viewer->ImageHeight, size.height());
        const QImage drawn = viewer->Image1->grab(QRect(0, 0, 200, 200)).toImage();
        EXPECT_LE(colourDistance(averageColour(drawn, area), averageColour(source, area)), 24);
        trigger(viewer, QStringLiteral("Close1"));
        browser = browserBack();
        ASSERT_NE(browser, nullptr);
    }

    // Both printed, one image per page, each at print size in its own shape.
    const PrintCase onePerPage{"N1imagepage1",
                               "One Image per Page",
                               "PANORAMAS.PDF",
                               2,
                               2,
                               PrintCase::Images::Photographs};
    printToPdfFiles(program, browser, onePerPage);
    for (const QSize& printed : pdfImageSizes(home() + QStringLiteral("/PANORAMAS.PDF")))
        EXPECT_NEAR(double(printed.width()) / printed.height(),
                    double(size.width()) / size.height(), 0.5)
            << printed.width() << "x" << printed.height();
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
}

// ---------------------------------------------------------------------------------------------
// Editing and Save As

TEST(Imaging, AnImageRotatedAndReducedTo256ColoursIsSavedAsAPngWhereverTheUserTypes) {
    Program program;
    const Album album =
        makeAlbum(program, QStringLiteral("EDITING"), QStringLiteral("C:\\PICS\\EDIT\\"),
                  {QStringLiteral("Kite")}, false);
    ASSERT_FALSE(album.id.isEmpty());
    freshDirectory(QStringLiteral("C:\\OUT\\EDIT\\"));
    const CatalogueState before = catalogueOf(album);

    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    trigger(browser, QStringLiteral("EditImage3"));
    TEditForm* editor = imageWindow();
    ASSERT_NE(editor, nullptr) << program.boxes().toStdString();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit Image"));
    ASSERT_TRUE(editor->EditMode);

    trigger(editor, QStringLiteral("N901"));
    EXPECT_EQ(editor->ImageWidth, 1600);
    EXPECT_EQ(editor->ImageHeight, 2560);
    EXPECT_EQ(editor->Image1->size(), QSize(1600, 2560));
    trigger(editor, QStringLiteral("N256Colours8bit2"));
    editor->Image1->repaint();
    EXPECT_EQ(editor->BitsPerPixel, 8);
    EXPECT_TRUE(editor->Altered);

    // The file type chosen in the dialog's type box decides the format and the extension:
    // the name typed with another extension loses it.
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        chooseFileType(dialog, QStringLiteral("PNG"));
        saveAs(dialog, QStringLiteral("C:\\OUT\\EDIT\\TURNED.JPG"));
    });
    trigger(editor, QStringLiteral("SaveAs1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 5000));
    settle(50);

    EXPECT_EQ(filesIn(QStringLiteral("C:\\OUT\\EDIT\\")), QStringList({"TURNED.PNG"}));
    const QByteArray written = readFile(QStringLiteral("C:\\OUT\\EDIT\\TURNED.PNG"));
    ASSERT_FALSE(written.isEmpty()) << program.boxes().toStdString();
    EXPECT_TRUE(written.startsWith("\x89PNG"));
    const QImage turned = QImage::fromData(written);
    ASSERT_FALSE(turned.isNull());
    EXPECT_EQ(turned.size(), QSize(1600, 2560));
    EXPECT_EQ(turned.format(), QImage::Format_Indexed8);
    EXPECT_LE(turned.colorCount(), 256);
    // Turned clockwise: the photograph's bottom-left corner is now the top-left one.
    const QImage source = QImage::fromData(album.photos.first());
    EXPECT_LE(colourDistance(averageColour(turned, QRect(0, 0, 64, 64)),
                             averageColour(source, QRect(0, 1600 - 64, 64, 64))),
              60);

    // Save As leaves the album alone and the image still altered.
    EXPECT_TRUE(editor->Altered);
    EXPECT_EQ(catalogueOf(album), before);

    // A second Save As in the same window opens on the type chosen last.
    QString offered;
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        offered = fileTypeShown(dialog);
        saveAs(dialog, QStringLiteral("C:\\OUT\\EDIT\\AGAIN"));
    });
    trigger(editor, QStringLiteral("SaveAs1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 5000));
    settle(50);
    EXPECT_TRUE(offered.startsWith(QStringLiteral("PNG - "))) << offered.toStdString();
    EXPECT_EQ(QImage::fromData(readFile(QStringLiteral("C:\\OUT\\EDIT\\AGAIN.PNG"))).size(),
              QSize(1600, 2560));

    // A Save As cancelled writes nothing and says nothing.
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")),
                 QStringLiteral("C:\\OUT\\EDIT\\NEVER"));
        click(dialog, QStringLiteral("Cancel"));
    });
    trigger(editor, QStringLiteral("SaveAs1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 5000));
    settle(50);
    EXPECT_EQ(filesIn(QStringLiteral("C:\\OUT\\EDIT\\")),
              QStringList({QStringLiteral("AGAIN.PNG"), QStringLiteral("TURNED.PNG")}));
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();

    // Closing asks whether to replace the album's image; No keeps it as it was.
    program.ui().answer(MsgResult::No);
    click(editor->CloseButn);
    browser = browserBack();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(findVisible<TEditForm>(), nullptr);
    ASSERT_EQ(program.ui().messages().size(), 1) << program.boxes().toStdString();
    EXPECT_EQ(program.ui().messages().first().text,
              QStringLiteral("The Image has been altered.\r\nDo you want to replace it?"));
    EXPECT_EQ(catalogueOf(album), before);
    EXPECT_EQ(filesIn(QStringLiteral("C:\\OUT\\EDIT\\")),
              QStringList({QStringLiteral("AGAIN.PNG"), QStringLiteral("TURNED.PNG")}));
}

// Save As with a name typed that begins as the names of files in the folder do: the first click
// on Save, or the first Return, saves (no completion list drops down over the name box to take
// it for itself, as it would a user's click through the display).
TEST(Imaging, SaveAsSavesAtTheFirstClickOrReturnAfterANameIsTyped) {
    Program program;
    const Album album =
        makeAlbum(program, QStringLiteral("SAVING"), QStringLiteral("C:\\PICS\\SAVING\\"),
                  {QStringLiteral("Kite")}, false);
    ASSERT_FALSE(album.id.isEmpty());
    const QString out = QStringLiteral("C:\\OUT\\ONCE\\");
    freshDirectory(out);
    for (const char* earlier : {"HOLIDAY.BMP", "HOLIDAY2.BMP"}) {
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::darkGreen);
        ASSERT_TRUE(small.save(hostDir(out) + QLatin1Char('/') + earlier, "BMP"));
    }
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    trigger(browser, QStringLiteral("EditImage3"));
    TEditForm* editor = imageWindow();
    ASSERT_NE(editor, nullptr) << program.boxes().toStdString();

    const struct {
        const char* way;
        const char* typed;
        bool click;
    } ways[] = {{"one click on Save", "HOL", true}, {"one Return", "HOLI", false}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        bool savedAtOnce = false;
        onModal<QFileDialog>([&](QFileDialog* dialog) {
            chooseFileType(dialog, QStringLiteral("BMP - Windows Bitmap (Uncompressed)"));
            answerFileDialog(dialog, out);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            qv::test::pointerClick(name);
            qv::test::keyboardTypes(QString::fromLatin1(w.typed));
            ASSERT_TRUE(waitFor([&] { return name->text() == QLatin1String(w.typed); }, 10000))
                << name->text().toStdString();
            settle(300);
            QAbstractButton* save = acceptButton(dialog);
            ASSERT_NE(save, nullptr);
            if (w.click)
                qv::test::pointerClick(save);
            else
                qv::test::keyboardPresses(QStringLiteral("Return"));
            savedAtOnce = waitFor([&] { return !dialog->isVisible(); }, 5000);
            if (!savedAtOnce)
                dialog->reject();
        });
        trigger(editor, QStringLiteral("SaveAs1"));
        ASSERT_TRUE(waitFor(&modalStepsDone, 30000));
        settle(50);
        EXPECT_TRUE(savedAtOnce) << "the dialog was still open after " << w.way;
        EXPECT_TRUE(filesIn(out).contains(QString::fromLatin1(w.typed) + QStringLiteral(".BMP")))
            << filesIn(out).join(' ').toStdString();
    }
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
}

TEST(Imaging, AFormatThatCannotHoldTheColoursIsRefusedAndWritesNoFile) {
    Program program;
    const Album album =
        makeAlbum(program, QStringLiteral("REFUSING"), QStringLiteral("C:\\PICS\\REFUSE\\"),
                  {QStringLiteral("Path")}, false);
    ASSERT_FALSE(album.id.isEmpty());
    freshDirectory(QStringLiteral("C:\\OUT\\REFUSE\\"));

    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    trigger(browser, QStringLiteral("EditImage3"));
    TEditForm* editor = imageWindow();
    ASSERT_NE(editor, nullptr) << program.boxes().toStdString();
    trigger(editor, QStringLiteral("N16Colours1"));
    editor->Image1->repaint();
    EXPECT_EQ(editor->BitsPerPixel, 4);

    // A JPEG holds grey or true colour only.
    program.ui().answer(MsgResult::Ok);
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        chooseFileType(dialog, QStringLiteral("JPG"));
        saveAs(dialog, QStringLiteral("C:\\OUT\\REFUSE\\FEW"));
    });
    trigger(editor, QStringLiteral("SaveAs1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 5000));
    settle(50);
    ASSERT_EQ(program.ui().messages().size(), 1) << program.boxes().toStdString();
    EXPECT_EQ(program.ui().messages().first().text,
              QStringLiteral("The image to be saved does not have a bit count, bit depth, or "
                             "compression suitable for saving in the specified format."));
    EXPECT_TRUE(filesIn(QStringLiteral("C:\\OUT\\REFUSE\\")).isEmpty());

    // The same image as a 16-colour bitmap is written.
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        chooseFileType(dialog, QStringLiteral("BMP - Windows Bitmap (Uncompressed)"));
        saveAs(dialog, QStringLiteral("C:\\OUT\\REFUSE\\FEW"));
    });
    trigger(editor, QStringLiteral("SaveAs1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 5000));
    settle(50);
    const QImage few = QImage::fromData(readFile(QStringLiteral("C:\\OUT\\REFUSE\\FEW.BMP")));
    ASSERT_FALSE(few.isNull()) << program.boxes().toStdString();
    EXPECT_EQ(few.size(), QSize(2560, 1600));
    EXPECT_LE(few.colorCount(), 16);

    program.ui().answer(MsgResult::No);
    click(editor->CloseButn);
    EXPECT_NE(browserBack(), nullptr);
}

TEST(Imaging, AnEditAJpegCannotHoldIsNotWrittenBackAndTheAlbumKeepsItsPicture) {
    Program program;
    const Album album =
        makeAlbum(program, QStringLiteral("KEEPING"), QStringLiteral("C:\\PICS\\KEEP\\"),
                  {QStringLiteral("Grey")}, false);
    ASSERT_FALSE(album.id.isEmpty());
    const CatalogueState before = catalogueOf(album);

    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    trigger(browser, QStringLiteral("EditImage3"));
    TEditForm* editor = imageWindow();
    ASSERT_NE(editor, nullptr) << program.boxes().toStdString();
    const int loadedBits = editor->BitsPerPixel;
    EXPECT_EQ(loadedBits, before.images.first().value("Image Bits per pixel").toInt());
    trigger(editor, QStringLiteral("N2Coloursbit1"));
    editor->Image1->repaint();
    EXPECT_EQ(editor->BitsPerPixel, 1);

    // Save writes back in the image's own format, which holds no two-colour image.
    program.ui().answer(MsgResult::Ok);
    trigger(editor, QStringLiteral("SaveFile1"));
    settle(50);
    EXPECT_EQ(program.ui().texts(), QStringList({QStringLiteral("Unable to save Image.")}));
    EXPECT_EQ(catalogueOf(album), before);
    EXPECT_EQ(findVisible<TEditForm>(), editor);
    EXPECT_TRUE(editor->Altered);
    EXPECT_TRUE(QDir(hostDir(QStringLiteral("C:\\QVTEMP\\")))
                    .entryList({QStringLiteral("~~__rft.*")}, QDir::Files)
                    .isEmpty());

    // Undo gives the photograph back as loaded; Close then asks nothing.
    click(editor->UndoBtn);
    EXPECT_FALSE(editor->Altered);
    editor->Image1->repaint();
    EXPECT_EQ(editor->BitsPerPixel, loadedBits);
    program.ui().clear();
    click(editor->CloseButn);
    EXPECT_NE(browserBack(), nullptr);
    EXPECT_TRUE(program.ui().messages().isEmpty()) << program.boxes().toStdString();
    EXPECT_EQ(catalogueOf(album), before);
}

// A rotation written back into the album: the record's image fields and thumbnail follow the
// new picture, wherever the picture is kept.
class InPlaceSave : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(InPlaceSave, ARotatedImageIsWrittenBackWithItsRecordAndThumbnailWhenCloseIsAnsweredYes) {
    const PlaceCase c = GetParam();
    Program program;
    const QString folder = QString::fromLatin1(c.folder);
    const Album album = makeAlbum(program, QString::fromLatin1(c.album), folder,
                                  {QStringLiteral("Kite")}, c.byReference);
    ASSERT_FALSE(album.id.isEmpty());
    const CatalogueState before = catalogueOf(album);
    ASSERT_EQ(before.images.size(), 1);
    const QVariantMap was = before.images.first();
    ASSERT_EQ(was.value("Image Reference").toBool(), c.byReference);
    ASSERT_EQ(thumbnailOf(was).size(), QSize(128, 80));
    const int number = was.value("Picture Number").toInt();
    const QString sourceFile = folder + QStringLiteral("KITE.JPG");

    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    trigger(browser, QStringLiteral("EditImage3"));
    TEditForm* editor = imageWindow();
    ASSERT_NE(editor, nullptr) << program.boxes().toStdString();
    trigger(editor, QStringLiteral("N2701"));
    EXPECT_EQ(editor->Image1->size(), QSize(1600, 2560));

    program.ui().answer(MsgResult::Yes);
    click(editor->CloseButn);
    ASSERT_NE(browserBack(), nullptr) << program.boxes().toStdString();
    EXPECT_EQ(program.ui().texts(),
              QStringList({QStringLiteral("The Image has been altered.\r\nDo you want to "
                                          "replace it?")}));

    const QList<QVariantMap> images = imageRows(album.id);
    ASSERT_EQ(images.size(), 1);
    const QVariantMap is = images.first();
    EXPECT_EQ(is.value("Picture Number").toInt(), number);
    EXPECT_EQ(is.value("Image Width").toInt(), 1600);
    EXPECT_EQ(is.value("Image Height").toInt(), 2560);
    EXPECT_EQ(is.value("Image Type").toString(), QStringLiteral("JPG"));
    EXPECT_EQ(is.value("Image Bits per pixel").toInt(), 24);
    EXPECT_EQ(is.value("Date Entered").toDate(), QDate::currentDate());
    EXPECT_EQ(thumbnailOf(is).size(), QSize(80, 128));
    // What the record does not describe stays.
    for (const char* field : {"Position", "Caption", "Actual File Name", "Image Reference"})
        EXPECT_EQ(is.value(field), was.value(field)) << field;

    QByteArray picture;
    if (c.byReference) {
        // The referenced file itself is replaced; the album keeps no picture.
        picture = readFile(sourceFile);
        EXPECT_TRUE(storedPicture(album, number).isEmpty());
    } else {
        // The picture table's row is replaced; the file it came from is untouched.
        picture = storedPicture(album, number);
        EXPECT_EQ(readFile(sourceFile), album.photos.first());
    }
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_NE(picture, album.photos.first());
    EXPECT_EQ(is.value("Image Size").toLongLong(), picture.size());
    const QImage turned = QImage::fromData(picture, "JPG");
    EXPECT_EQ(turned.size(), QSize(1600, 2560));
    // Turned a quarter anticlockwise: the photograph's top-right corner is now the top-left.
    EXPECT_LE(colourDistance(averageColour(turned, QRect(0, 0, 64, 64)),
                             averageColour(QImage::fromData(album.photos.first()),
                                           QRect(2560 - 64, 0, 64, 64))),
              30);
    // No temporary file of the save is left in the work directory.
    EXPECT_TRUE(QDir(hostDir(QStringLiteral("C:\\QVTEMP\\")))
                    .entryList({QStringLiteral("~~__rft.*")}, QDir::Files)
                    .isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Imaging, InPlaceSave,
                         ::testing::Values(PlaceCase{"STORED", "C:\\PICS\\STORED\\", false},
                                           PlaceCase{"REFERENCED", "C:\\PICS\\REFD\\", true}),
                         [](const auto& info) { return std::string(info.param.album); });

// ---------------------------------------------------------------------------------------------
// Copy to File

struct CopyCase {
    const char* album;
    const char* folder;
    bool byReference;
    bool changeFormat;
    const char* fileType; // typed into the type box when the format changes
    const char* typed;
    const char* expected;
};

class CopyToFile : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyToFile, TheImageIsWrittenUnderTheNameTypedInTheSaveDialog) {
    const CopyCase c = GetParam();
    Program program;
    const QString folder = QString::fromLatin1(c.folder);
    const Album album = makeAlbum(program, QString::fromLatin1(c.album), folder,
                                  {QStringLiteral("ColdRipple")}, c.byReference);
    ASSERT_FALSE(album.id.isEmpty());
    const QString out = QStringLiteral("C:\\OUT\\") + QString::fromLatin1(c.album) + "\\";
    freshDirectory(out);
    const CatalogueState before = catalogueOf(album);

    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    program.ui().answer(c.changeFormat ? MsgResult::Yes : MsgResult::No);
    QString title;
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        if (c.changeFormat)
            chooseFileType(dialog, QString::fromLatin1(c.fileType));
        saveAs(dialog, out + QString::fromLatin1(c.typed));
    });
    trigger(browser, QStringLiteral("SavetoFile1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 10000));
    settle(50);

    EXPECT_EQ(title, QStringLiteral("Save Image As..."));
    EXPECT_EQ(program.ui().texts(),
              QStringList({QStringLiteral("Do you wish to change the format of the image?")}));
    EXPECT_EQ(filesIn(out), QStringList({QString::fromLatin1(c.expected)}));
    const QByteArray written = readFile(out + QString::fromLatin1(c.expected));
    if (c.changeFormat) {
        const QImage image = QImage::fromData(written);
        EXPECT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(2560, 1600));
        EXPECT_NE(written, album.photos.first());
        const QRect area(1200, 700, 64, 64);
        EXPECT_LE(colourDistance(averageColour(image, area),
                                 averageColour(QImage::fromData(album.photos.first()), area)),
                  24);
    } else {
        EXPECT_EQ(written, album.photos.first()) << "the copy is not the image as it is stored";
    }
    EXPECT_EQ(catalogueOf(album), before);
    EXPECT_EQ(findVisible<TShowForm>(), browser);
}

INSTANTIATE_TEST_SUITE_P(
    Imaging, CopyToFile,
    ::testing::Values(
        // Without a format change the stored bytes, under the image's own extension.
        CopyCase{"COPYSTORED", "C:\\PICS\\COPYS\\", false, false, "", "HOLIDAY", "HOLIDAY.JPG"},
        CopyCase{"COPYREF", "C:\\PICS\\COPYR\\", true, false, "", "FROMDISK.BMP", "FROMDISK.JPG"},
        // With one, the kit's conversion into the type chosen.
        CopyCase{"CONVSTORED", "C:\\PICS\\CONVS\\", false, true, "PNG", "CONVERTED.JPG",
                 "CONVERTED.PNG"},
        CopyCase{"CONVREF", "C:\\PICS\\CONVR\\", true, true, "BMP - Windows Bitmap (Uncompressed)",
                 "BITMAP", "BITMAP.BMP"}),
    [](const auto& info) { return std::string(info.param.album); });

TEST(Imaging, ACopyIntoAFormatThatCannotHoldThePhotographIsRefusedAndLeavesNoFile) {
    Program program;
    const Album album =
        makeAlbum(program, QStringLiteral("COPYREFUSED"), QStringLiteral("C:\\PICS\\COPYX\\"),
                  {QStringLiteral("Autumn")}, false);
    ASSERT_FALSE(album.id.isEmpty());
    const QString out = QStringLiteral("C:\\OUT\\COPYREFUSED\\");
    freshDirectory(out);
    const CatalogueState before = catalogueOf(album);

    // Run-length bitmaps hold 4 or 8 bits per pixel; the photograph has 24.
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    program.ui().answer({MsgResult::Yes, MsgResult::Ok});
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        chooseFileType(dialog, QStringLiteral("BMP - Windows Bitmap (RLE)"));
        saveAs(dialog, out + QStringLiteral("PACKED"));
    });
    trigger(browser, QStringLiteral("SavetoFile1"));
    ASSERT_TRUE(waitFor(&modalStepsDone, 10000));
    settle(50);
    EXPECT_EQ(program.ui().texts(),
              QStringList({QStringLiteral("Do you wish to change the format of the image?"),
                           QStringLiteral("The image to be saved does not have a bit count, bit "
                                          "depth, or compression suitable for saving in the "
                                          "specified format.")}));
    EXPECT_TRUE(filesIn(out).isEmpty()) << filesIn(out).join(' ').toStdString();
    EXPECT_EQ(catalogueOf(album), before);
}

// ---------------------------------------------------------------------------------------------
// Export

namespace {

// Walks the export dialog to the directory (no trailing backslash): the drive's letter typed
// into the drive box when another drive is shown, then each directory from the root
// double-clicked in the list.
bool walkExportDialog(TExportForm* dialog, const QString& target) {
    const QChar drive = target.at(0).toUpper();
    const QString shown = dialog->Label2->text();
    if (shown.isEmpty() || shown.at(0).toUpper() != drive) {
        dialog->DriveComboBox1->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(dialog->DriveComboBox1, QString(drive.toLower()));
        settle(20);
    }
    QString path = target.left(3);
    if (!enterListedDirectory(dialog->DirectoryListBox1, path))
        return false;
    for (const QString& part : target.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        path = (path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\')) + part;
        if (!enterListedDirectory(dialog->DirectoryListBox1, path))
            return false;
    }
    return dialog->Label2->text().compare(target, Qt::CaseInsensitive) == 0;
}

// Exports the browser's current album through the export dialog into the directory.
void exportAlbum(Program& program, TShowForm* browser, const QString& directory,
                 bool includeReferences) {
    onModal(QStringLiteral("TExportForm"), QString(), [&](QWidget* window) {
        auto* dialog = static_cast<TExportForm*>(window);
        if (!walkExportDialog(dialog, directory)) {
            ADD_FAILURE() << "the export dialog did not reach " << directory.toStdString()
                          << "; it shows " << dialog->Label2->text().toStdString();
            dialog->reject();
            return;
        }
        if (dialog->CheckBox1->isChecked() != includeReferences)
            QTest::mouseClick(dialog->CheckBox1, Qt::LeftButton, {},
                              QPoint(4, dialog->CheckBox1->height() / 2));
        EXPECT_EQ(dialog->CheckBox1->isChecked(), includeReferences);
        click(dialog->OKBtn);
    });
    program.ui().answer(MsgResult::Ok);
    trigger(browser, QStringLiteral("ExporttoFiles1"));
    EXPECT_TRUE(waitFor(&modalStepsDone, 10000));
    settle(50);
}

QStringList textLines(const QByteArray& bytes) {
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QStringList lines = QString::fromLocal8Bit(bytes).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString completion(const QString& directory, const QString& listFile) {
    return QStringLiteral("Export of images to ") + directory +
           QStringLiteral("\\\r\nis complete.") + QStringLiteral("\r\n\r\nThe text file \"") +
           listFile +
           QStringLiteral("\" contains information\r\nwhich can be cross-referenced to an "
                          "Image Information Report.");
}

} // namespace

TEST(Imaging, AnAlbumIsExportedIntoTheDirectoryChosenWithAListOfItsImages) {
    Program program;
    const QString folder = QStringLiteral("C:\\PICS\\EXPORT\\");
    Album album = makeAlbum(program, QStringLiteral("EXPORTING"), folder,
                            {QStringLiteral("Autumn"), QStringLiteral("Kite")}, false);
    ASSERT_FALSE(album.id.isEmpty());
    album.photos << copyPhoto(QStringLiteral("EveningGlow"),
                              folder + QStringLiteral("EVENINGGLOW.JPG"));
    addFiles(program, folder, {QStringLiteral("EVENINGGLOW.JPG")}, true);
    const QList<QVariantMap> images = imageRows(album.id);
    ASSERT_EQ(images.size(), 3);
    ASSERT_TRUE(images.at(2).value("Image Reference").toBool());
    const CatalogueState before = catalogueOf(album);

    // Into an empty directory, references included: every image, numbered from 1.
    const QString first = QStringLiteral("C:\\EXPORTS\\ALL");
    freshDirectory(first + "\\");
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    const int current = browser->imagePosition();
    exportAlbum(program, browser, first, true);
    EXPECT_EQ(browser->imagePosition(), current);
    ASSERT_EQ(program.ui().texts(), QStringList({completion(first, first + "\\IMAGE1.TXT")}));
    EXPECT_EQ(filesIn(first + "\\"),
              QStringList({"IMAGE1.TXT", "IMG00001.JPG", "IMG00002.JPG", "IMG00003.JPG"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readFile(first + QStringLiteral("\\IMG0000%1.JPG").arg(i + 1)),
                  album.photos.at(i))
            << "image " << i + 1;
    QStringList lines = textLines(readFile(first + "\\IMAGE1.TXT"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.at(0).startsWith(
        QStringLiteral("Images exported from 'EXPORTING' to the 'C:\\EXPORTS\\ALL\\' directory. ")))
        << lines.at(0).toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines.at(i + 1), QStringLiteral("IMG0000%1.JPG - Image Number: %2")
                                       .arg(i + 1)
                                       .arg(images.at(i).value("Position").toInt()));

    // Into a directory that holds a list and one of the names already, without references:
    // the next list name, the taken name skipped, the reference left out.
    const QString second = QStringLiteral("C:\\EXPORTS\\SOME");
    freshDirectory(second + "\\");
    const QByteArray oldList("an older list\r\n");
    const QByteArray oldImage("not a picture");
    {
        QFile list(hostDir(second + "\\") + "/IMAGE1.TXT");
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(oldList);
        QFile taken(hostDir(second + "\\") + "/IMG00002.JPG");
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write(oldImage);
    }
    program.ui().clear();
    browser = openBrowser(program);
    exportAlbum(program, browser, second, false);
    ASSERT_EQ(program.ui().texts(), QStringList({completion(second, second + "\\IMAGE2.TXT")}));
    EXPECT_EQ(filesIn(second + "\\"), QStringList({"IMAGE1.TXT", "IMAGE2.TXT", "IMG00001.JPG",
                                                   "IMG00002.JPG", "IMG00003.JPG"}));
    EXPECT_EQ(readFile(second + "\\IMAGE1.TXT"), oldList);
    EXPECT_EQ(readFile(second + "\\IMG00002.JPG"), oldImage);
    EXPECT_EQ(readFile(second + "\\IMG00001.JPG"), album.photos.at(0));
    EXPECT_EQ(readFile(second + "\\IMG00003.JPG"), album.photos.at(1));
    lines = textLines(readFile(second + "\\IMAGE2.TXT"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).startsWith(
        QStringLiteral("Images exported from 'EXPORTING' to the 'C:\\EXPORTS\\SOME\\' ")));
    EXPECT_EQ(lines.at(1), QStringLiteral("IMG00001.JPG - Image Number: %1")
                               .arg(images.at(0).value("Position").toInt()));
    EXPECT_EQ(lines.at(2), QStringLiteral("IMG00003.JPG - Image Number: %1")
                               .arg(images.at(1).value("Position").toInt()));

    // Exporting changes nothing in the catalogue.
    EXPECT_EQ(catalogueOf(album), before);
    EXPECT_EQ(readFile(folder + QStringLiteral("EVENINGGLOW.JPG")), album.photos.at(2));
}
