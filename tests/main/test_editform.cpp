// The image viewer and editor: loading, zoom, colour and orientation commands, saving in
// place and to other files, the selection with crop and clipboard, undo, the full-screen view
// and the release of every kit image.
#include "support_browser.h"
#include "support_programdir.h"

#include "main/editform.h"
#include "main/editform_geometry.h"
#include "main/fullslide.h"
#include "main/mainform.h"
#include "main/resizeform.h"
#include "main/showform.h"

#include "core/catalogtables.h"
#include "core/modgear.h"
#include "platform/db/cursor.h"
#include "platform/db/session.h"
#include "platform/db/tables.h"
#include "platform/startup/startup.h"
#include "platform/ui/scriptedui.h"
#include "support/drivesandbox.h"
#include "support/filefate.h"
#include "support/magickcompare.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColorSpace>
#include <QDate>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using qv::ui::MsgKind;
using qv::ui::MsgResult;

// The album whose picture table the catalogue creates; every record and picture row in these tests
// belongs to it.
const QString AlbumId = QStringLiteral("ALB00001");
// The album's picture table by its drive-letter path; the sandbox maps drive C, and the
// load-failure table deletes this table to reach its own box.
const QString PictureTable = QStringLiteral("C:\\ALBUMS\\ALB00001.DB");
// Given to every editor as its work directory; the trailing backslash is why an embedded picture's
// source file is expected as this text followed directly by "~~__rft.JPG".
const QString WorkDir = QStringLiteral("C:\\QVTEMP\\");

// The kit is found in the build's program directory, beside the test programs' directory.
void useBuiltKit() {
    // Only set when the variable is empty, so a program directory already named in the environment
    // is kept.
    if (qEnvironmentVariableIsEmpty("QV_PROGRAM_DIR"))
        qputenv("QV_PROGRAM_DIR",
                QFile::encodeName(QCoreApplication::applicationDirPath() + "/../program"));
}

// Red rises along x and green along y from 0 to 255, with blue a repeating texture; max(1, w - 1)
// keeps a one-pixel-wide image from dividing by zero. At w = 40, x = 39 gives red 255, so the
// bottom-right pixel of any gradient has red and green both at 255.
QImage gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1),
                                (x * 7 + y * 3) % 256));
    return image;
}

// Encodes into memory with Qt's own writer, giving the bytes of a picture row or of a file to
// compare against.
QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A catalogue in a sandbox: FOTOINFO.DB and VOLLABEL.DB behind the alias, one album picture
// table, the work directory, and drive D (label "PHOTOS") for referenced files.
class Catalogue {
public:
    // Starts the platform first, then makes the PROG, QVTEMP and ALBUMS folders on C, drive D
    // labelled PHOTOS, the QUORVELLA alias to C:\PROG\, both catalogue tables under the alias and
    // the album's picture table.
    Catalogue() {
        qv::startPlatform();
        const QString c = qv::win::driveRoot(QLatin1Char('C'));
        for (const char* dir : {"PROG", "QVTEMP", "ALBUMS"})
            QDir(c).mkpath(QString::fromLatin1(dir));
        d = drives.addDrive(QLatin1Char('D'), QStringLiteral("PHOTOS"));
        qv::db::Session::instance().addAlias(QStringLiteral("QUORVELLA"),
                                             QStringLiteral("C:\\PROG\\"));
        for (const QString& name : {FotoInfoTableName, VolLabelTableName})
            qv::db::createTable(QStringLiteral(":QUORVELLA:") + name,
                                FindCatalogTable(name)->definition);
        qv::db::createTable(PictureTable, AlbumPictureTableLayout(AlbumId).definition);
    }
    // Removing the alias here is why fresh() destroys the old catalogue before it builds the next
    // one.
    ~Catalogue() { qv::db::Session::instance().removeAlias(QStringLiteral("QUORVELLA")); }

    // Picture Number and Position both take the picture number; the given fields are set
    // afterwards, so they can replace either.
    void addRecord(int picture, const QVariantMap& fields) {
        qv::db::Cursor info(QStringLiteral(":QUORVELLA:FOTOINFO.DB"));
        info.append();
        info.setValue(QStringLiteral("Album ID"), AlbumId);
        info.setValue(QStringLiteral("Picture Number"), picture);
        info.setValue(QStringLiteral("Position"), picture);
        for (auto it = fields.begin(); it != fields.end(); ++it)
            info.setValue(it.key(), it.value());
        info.post();
    }
    // A null byte array leaves the Picture field unset, which the "empty picture" load case needs;
    // the type defaults to the "IMAGE" row the editor looks up.
    void addPictureRow(int picture, const QByteArray& bytes, const QString& type = "IMAGE") {
        qv::db::Cursor rows(PictureTable);
        rows.append();
        rows.setValue(QStringLiteral("Picture Number"), picture);
        rows.setValue(QStringLiteral("Picture Type"), type);
        if (!bytes.isNull())
            rows.setValue(QStringLiteral("Picture"), bytes);
        rows.post();
    }
    // An embedded image: its record and its "IMAGE" row.
    void addEmbedded(int picture, const QImage& image, const char* format, const QString& type) {
        // Image Reference false marks the picture as stored in the album table rather than in a
        // file.
        addRecord(picture, {{QStringLiteral("Image Reference"), false},
                            {QStringLiteral("Image Type"), type}});
        addPictureRow(picture, encode(image, format));
    }
    // A referenced file on drive D.
    QString addReferenced(int picture, const QString& name, const QImage& image, const char* format,
                          const QString& label = QStringLiteral("PHOTOS")) {
        const QString native = d + QStringLiteral("/PICS/") + name;
        QDir().mkpath(d + QStringLiteral("/PICS"));
        image.save(native, format);
        // The image type is the name's suffix in capitals, e.g. "A.PNG" gives "PNG".
        addRecord(picture,
                  {{QStringLiteral("Image Reference"), true},
                   {QStringLiteral("Actual File Name"), QStringLiteral("D:\\PICS\\") + name},
                   {QStringLiteral("Reference Volume Label"), label},
                   {QStringLiteral("Image Type"), QFileInfo(name).suffix().toUpper()}});
        return native;
    }
    // Returns every field of the record keyed by album and picture number, or an empty map when
    // there is none; fields the record never had read back as null values.
    QVariantMap record(int picture) const {
        qv::db::Cursor info(QStringLiteral(":QUORVELLA:FOTOINFO.DB"));
        QVariantMap result;
        if (info.findKey({AlbumId, picture}))
            for (int i = 0; i < info.fieldCount(); ++i)
                result.insert(info.fieldDef(i).name, info.value(i));
        return result;
    }
    // An empty array means no "IMAGE" row for that picture.
    QByteArray pictureRow(int picture) const {
        qv::db::Cursor rows(PictureTable);
        if (!rows.findKey({picture, QStringLiteral("IMAGE")}))
            return {};
        return rows.value(QStringLiteral("Picture")).toByteArray();
    }
    // The native sandbox path of a file in the work directory, for checking what the editor leaves
    // behind there.
    QString work(const QString& name) const {
        return qv::win::driveRoot(QLatin1Char('C')) + QStringLiteral("/QVTEMP/") + name;
    }

    // The sandbox that maps drive letters to folders; d holds the native root of drive D.
    qv::test::DriveSandbox drives;
    QString d;
};

// Records every kit image made and released while it is installed (the kit must be loaded).
struct ImageLedger {
    // Counts per handle rather than sets, so a handle value made twice must also be released
    // twice.
    static inline std::map<HIGEAR, int> made;
    static inline std::map<HIGEAR, int> released;
    static inline int strangers = 0; // releases of images nobody made
    // The kit functions in place when install ran; the wrappers call them, so a later replacement
    // of a kit function sits in front of the wrapper and its images go uncounted.
    static inline IG_load_file_fn load;
    static inline IG_load_FD_fn loadFd;
    static inline IG_image_duplicate_fn duplicate;
    static inline IG_clipboard_paste_fn paste;
    static inline IG_IP_thumbnail_create_fn thumbnail;
    static inline IG_image_delete_fn release;

    // Clears the tallies, keeps the present kit functions and puts counting wrappers in their
    // place; the wrappers capture nothing so they convert to the kit's function pointers, which is
    // why everything they touch is static.
    static void install() {
        made.clear();
        released.clear();
        strangers = 0;
        load = gear::IG_load_file;
        loadFd = gear::IG_load_FD;
        duplicate = gear::IG_image_duplicate;
        paste = gear::IG_clipboard_paste;
        thumbnail = gear::IG_IP_thumbnail_create;
        release = gear::IG_image_delete;
        gear::IG_load_file = [](const char* p, HIGEAR* i) { return note(load(p, i), i); };
        gear::IG_load_FD = [](AT_INT fd, int32_t o, uint32_t p, uint32_t t, HIGEAR* i) {
            return note(loadFd(fd, o, p, t, i), i);
        };
        gear::IG_image_duplicate = [](HIGEAR s, HIGEAR* i) { return note(duplicate(s, i), i); };
        gear::IG_clipboard_paste = [](HIGEAR* i) { return note(paste(i), i); };
        gear::IG_IP_thumbnail_create = [](HIGEAR s, HIGEAR* i, AT_INT w, AT_INT h, AT_MODE m) {
            return note(thumbnail(s, i, w, h, m), i);
        };
        // A release is counted against a handle that a wrapper saw made, or else as a stranger,
        // and is always passed on to the kept function.
        gear::IG_image_delete = [](HIGEAR i) {
            if (made.count(i))
                ++released[i];
            else
                ++strangers;
            return release(i);
        };
    }
    // Only a call with no errors that filled in a non-zero handle counts as a made image.
    static AT_ERRCOUNT note(AT_ERRCOUNT errors, HIGEAR* image) {
        if (errors == 0 && image && *image)
            ++made[*image];
        return errors;
    }
};

class EditorTest : public ::testing::Test {
protected:
    // Clears the clipboard so that tests of paste start from an empty clipboard.
    void SetUp() override {
        useBuiltKit();
        QApplication::clipboard()->clear();
    }
    // form is a QPointer, so it is already null when the editor deleted itself during the test.
    void TearDown() override {
        if (form)
            closeForm();
    }

    // A new editor (the kit is loaded by its creation) with the test's work directory.
    TEditForm* create() {
        // The editor is not owned by the fixture; the tests expect it to go through deferred
        // deletion once closed, at which point form turns null.
        form = new TEditForm;
        form->WorkDirectory = WorkDir;
        form->resize(400, 300);
        return form;
    }
    // Loads the given picture of the test album into a new editor; editMode false opens it as a
    // viewer.
    TEditForm* open(int picture, bool editMode = true) {
        create();
        LoadEditImage(form, editMode, PictureTable, AlbumId, picture, false);
        return form;
    }
    // Flushes deferred deletes after close so that the editor, and with it its kit images, are
    // gone before the next check.
    void closeForm() {
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Reads the size from the kit's own image rather than from the widget, so it shows what would
    // be saved.
    QSize workSize() {
        AT_INT w = 0, h = 0, bits = 0;
        gear::IG_image_dimensions_get(form->WorkImage, &w, &h, &bits);
        return {w, h};
    }
    int workBits() {
        AT_INT w = 0, h = 0, bits = 0;
        gear::IG_image_dimensions_get(form->WorkImage, &w, &h, &bits);
        return bits;
    }
    // A release holds no button, and a move reports no button of its own while the button stays
    // held, as the events of a real drag do.
    void mouse(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, p, form->Image1->mapToGlobal(p),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(form->Image1, &event);
    }
    // Press, a move halfway, a move to the end and a release: the same order a user's drag sends.
    void drag(QPoint from, QPoint to) {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }

    // A new catalogue in place of the current one (the old one goes first: it owns the alias).
    Catalogue& fresh() {
        // Reset first so the old catalogue removes its alias before the new one adds it.
        cat.reset();
        cat = std::make_unique<Catalogue>();
        return *cat;
    }

    // Built with the fixture, so each test starts with an empty catalogue and drive D in place.
    std::unique_ptr<Catalogue> cat = std::make_unique<Catalogue>();
    QPointer<TEditForm> form;
};

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(EditorTest, LoadFailuresReportTheirBoxAndCloseTheWindow) {
    // prepare fills the fresh catalogue; breakKit, when present, replaces one kit function with
    // one that reports an error, after the kit has been loaded.
    struct Case {
        const char* name;
        int picture;
        std::function<void(Catalogue&)> prepare;
        std::function<void()> breakKit; // run once the kit is loaded
        MsgKind kind;
        QString text;
    };
    // One row for each way LoadEditImage can fail, with the box kind and text it must give; an
    // "IMAGE" row missing and an empty Picture field give different boxes.
    const Case cases[] = {
        {"no record", 9, nullptr, nullptr, MsgKind::Error,
         QStringLiteral("Cannot locate the Image for Editing.")},
        {"no picture table", 1,
         [](Catalogue& c) {
             c.addRecord(1, {{QStringLiteral("Image Reference"), false},
                             {QStringLiteral("Image Type"), QStringLiteral("JPG")}});
             qv::db::deleteTable(PictureTable);
         },
         nullptr, MsgKind::Error,
         QStringLiteral("Cannot initialise data table C:\\ALBUMS\\ALB00001.DB.")},
        {"no image row", 1,
         [](Catalogue& c) {
             c.addRecord(1, {{QStringLiteral("Image Reference"), false},
                             {QStringLiteral("Image Type"), QStringLiteral("JPG")}});
             c.addPictureRow(1, encode(gradient(8, 8), "BMP"), QStringLiteral("SUBST"));
         },
         nullptr, MsgKind::Information, QStringLiteral("Image does not exist.")},
        {"empty picture", 1,
         [](Catalogue& c) {
             c.addRecord(1, {{QStringLiteral("Image Reference"), false},
                             {QStringLiteral("Image Type"), QStringLiteral("JPG")}});
             c.addPictureRow(1, QByteArray());
         },
         nullptr, MsgKind::Information, QStringLiteral("Image is blank.")},
        {"image type that is no extension", 1,
         [](Catalogue& c) { c.addEmbedded(1, gradient(8, 8), "BMP", QStringLiteral("..\\X")); },
         nullptr, MsgKind::Information, QStringLiteral("Image cannot be loaded.")},
        {"undecodable picture", 1,
         [](Catalogue& c) {
             c.addRecord(1, {{QStringLiteral("Image Reference"), false},
                             {QStringLiteral("Image Type"), QStringLiteral("JPG")}});
             c.addPictureRow(1, QByteArray("not an image at all"));
         },
         nullptr, MsgKind::Information, QStringLiteral("Image cannot be loaded.")},
        {"page count fails", 1,
         [](Catalogue& c) { c.addEmbedded(1, gradient(8, 8), "BMP", QStringLiteral("BMP")); },
         [] { gear::IG_page_count_get = [](const char*, AT_INT*) -> AT_ERRCOUNT { return 1; }; },
         MsgKind::Information, QStringLiteral("Image cannot be loaded.")},
        {"file information fails", 1,
         [](Catalogue& c) { c.addEmbedded(1, gradient(8, 8), "BMP", QStringLiteral("BMP")); },
         [] {
             gear::IG_info_get = [](const char*, AT_MODE*, AT_MODE*,
                                    AT_INFO_RECORD*) -> AT_ERRCOUNT { return 1; };
         },
         MsgKind::Information, QStringLiteral("Image cannot be loaded.")},
        {"load fails", 1,
         [](Catalogue& c) { c.addEmbedded(1, gradient(8, 8), "BMP", QStringLiteral("BMP")); },
         [] { gear::IG_load_file = [](const char*, HIGEAR*) -> AT_ERRCOUNT { return 1; }; },
         MsgKind::Information, QStringLiteral("Image cannot be loaded.")},
        {"undo copy fails", 1,
         [](Catalogue& c) { c.addEmbedded(1, gradient(8, 8), "BMP", QStringLiteral("BMP")); },
         [] { gear::IG_image_duplicate = [](HIGEAR, HIGEAR*) -> AT_ERRCOUNT { return 1; }; },
         MsgKind::Error, QStringLiteral("Cannot duplicate image.")},
    };
    // A fresh catalogue for each row keeps records and tables of one row out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue& catalogue = fresh();
        qv::ui::ScriptedUi ui;
        if (c.prepare)
            c.prepare(catalogue);
        create();
        // The ledger goes in after create(), once the kit is loaded, and before breakKit, so a
        // broken function replaces the counting wrapper.
        ImageLedger::install();
        if (c.breakKit)
            c.breakKit();
        LoadEditImage(form, true, PictureTable, AlbumId, c.picture, false);
        EXPECT_FALSE(form->LoadOK);
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0].kind, c.kind);
        EXPECT_EQ(ui.messages()[0].text, c.text);
        EXPECT_TRUE(ui.messages()[0].beep);
        // The window closes at its first show.
        form->show();
        // The editor closes itself at its first show; events are processed and deferred deletes
        // flushed before form is checked.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull());
        // Whatever part of the load ran before the failure, each image it made must be released
        // exactly as often as it was made, and nothing else released.
        for (const auto& [image, count] : ImageLedger::made)
            EXPECT_EQ(ImageLedger::released[image], count) << "image " << image;
        EXPECT_EQ(ImageLedger::strangers, 0);
        if (form)
            closeForm();
    }
}

TEST_F(EditorTest, MissingImageTableGivesTheWarning) {
    qv::ui::ScriptedUi ui;
    // With the catalogue's image table gone, the box is a warning about the tables, not one of the
    // errors for a single image.
    qv::db::deleteTable(QStringLiteral(":QUORVELLA:FOTOINFO.DB"));
    open(1);
    EXPECT_FALSE(form->LoadOK);
    ASSERT_EQ(ui.texts(), QStringList{QStringLiteral("Cannot initialise the data tables.")});
    EXPECT_EQ(ui.messages()[0].kind, MsgKind::Warning);
}

TEST_F(EditorTest, CancelledMediaCheckClosesWithoutLoading) {
    // The record names volume OTHERDISK while drive D is PHOTOS, so a box about the volume comes
    // up before loading.
    cat->addReferenced(1, QStringLiteral("A.PNG"), gradient(20, 10), "PNG",
                       QStringLiteral("OTHERDISK"));
    qv::ui::ScriptedUi ui;
    // Cancel on that box stops the load: LoadOK stays false and no kit image exists.
    ui.answer(MsgResult::Cancel);
    open(1);
    EXPECT_FALSE(form->LoadOK);
    EXPECT_EQ(form->WorkImage, 0u);
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_TRUE(ui.messages()[0].text.startsWith(QStringLiteral("Volume \"OTHERDISK\"")));
}

// In edit mode an embedded picture is written to the work file ~~__rft with the record's image
// type as extension and loaded from there, with an undo copy made at once; EndPoint (-1, -1) means
// no rectangle is held.
TEST_F(EditorTest, EmbeddedImageLoadsThroughTheWorkFileInEditMode) {
    cat->addEmbedded(1, gradient(40, 20), "JPG", QStringLiteral("JPG"));
    qv::ui::ScriptedUi ui;
    open(1);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
    EXPECT_TRUE(form->LoadOK);
    EXPECT_EQ(form->SourceFile, WorkDir + QStringLiteral("~~__rft.JPG"));
    EXPECT_TRUE(QFile::exists(cat->work(QStringLiteral("~~__rft.JPG"))));
    EXPECT_EQ(workSize(), QSize(40, 20));
    EXPECT_EQ(form->SourceFileType, int(IG_FORMAT_JPEG));
    EXPECT_TRUE(form->SaveInPlace);
    EXPECT_TRUE(form->SaveFile1->isEnabled());
    EXPECT_NE(form->UndoImage, 0u);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Edit Image"));
    EXPECT_TRUE(form->Edit1->menuAction()->isVisible());
    EXPECT_FALSE(form->Altered);
    EXPECT_EQ(form->EndPoint, QPoint(-1, -1));
}

// A viewer loads a referenced file from the record's own path, makes no undo copy, and hides and
// disables the Edit, Colours and Image menus.
TEST_F(EditorTest, ViewModeOffersSaveAsCloseAndViewOnly) {
    cat->addReferenced(1, QStringLiteral("A.PNG"), gradient(20, 10), "PNG");
    qv::ui::ScriptedUi ui;
    open(1, false);
    EXPECT_TRUE(form->LoadOK);
    EXPECT_EQ(form->SourceFile, QStringLiteral("D:\\PICS\\A.PNG"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("View Image"));
    EXPECT_EQ(form->UndoImage, 0u);
    EXPECT_FALSE(form->SaveFile1->isVisible());
    EXPECT_TRUE(form->SaveAs1->isVisible());
    EXPECT_TRUE(form->Close1->isVisible());
    for (QMenu* menu : {form->Edit1, form->Colours1, form->ImageMenu}) {
        EXPECT_FALSE(menu->menuAction()->isVisible());
        EXPECT_FALSE(menu->isEnabled());
    }
    form->show();
    EXPECT_FALSE(form->ToolsPanel->isVisible());
}

// The loader's page count is forced to 3 so a two-page... the file itself has one page; the page
// the editor asks for is recorded, and 1 shows it asks for the first page by number 1.
TEST_F(EditorTest, MultiPageFileShowsItsFirstPageAndCannotBeSavedInPlace) {
    cat->addReferenced(1, QStringLiteral("M.PNG"), gradient(30, 20), "PNG");
    qv::ui::ScriptedUi ui;
    create();
    // Statics, because the replacement below captures nothing and is stored as a kit function
    // pointer.
    static IG_load_FD_fn realLoadFd;
    static int fdPage;
    realLoadFd = gear::IG_load_FD;
    fdPage = 0;
    gear::IG_page_count_get = [](const char*, AT_INT* n) -> AT_ERRCOUNT {
        *n = 3;
        return 0;
    };
    gear::IG_load_FD = [](AT_INT fd, int32_t o, uint32_t page, uint32_t t, HIGEAR* i) {
        fdPage = int(page);
        return realLoadFd(fd, o, page, t, i);
    };
    LoadEditImage(form, true, PictureTable, AlbumId, 1, false);
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
    EXPECT_TRUE(form->LoadOK);
    EXPECT_EQ(fdPage, 1);
    EXPECT_EQ(workSize(), QSize(30, 20));
    EXPECT_FALSE(form->SaveInPlace);
    EXPECT_FALSE(form->SaveFile1->isEnabled());

    // Close on an altered multi-page image keeps the editor open; Undo lets it close.
    form->Flip1Click();
    // Closing an altered multi-page image gives a box and leaves the editor open and still
    // altered; after Undo it closes with no box at all.
    form->CloseButnClick();
    EXPECT_EQ(ui.texts().last(), QStringLiteral("Cannot save a multiple page image."));
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->Altered);
    form->UndoBtnClick();
    EXPECT_FALSE(form->Altered);
    ui.clear();
    form->CloseButnClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(EditorTest, FormatWithoutARowLoadsWithSaveDisabled) {
    // PPM has no row in the format table.
    const QString native = cat->addReferenced(1, QStringLiteral("P.PPM"), gradient(12, 9), "PPM");
    // The PPM file still loads, but with saving in place switched off.
    qv::ui::ScriptedUi ui;
    open(1);
    EXPECT_TRUE(form->LoadOK) << ui.texts().join("|").toStdString();
    EXPECT_FALSE(form->SaveInPlace);
    EXPECT_FALSE(form->SaveFile1->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Zoom

TEST_F(EditorTest, ZoomCommandsSizeThePaintBoxAndResetTheScrollPosition) {
    // An odd 101 by 51 picture makes each zoom's rounding visible, e.g. 50% gives 50 by 26 and 5%
    // gives 5 by 3.
    cat->addEmbedded(1, gradient(101, 51), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    form->resize(200, 150);
    form->show();
    struct Case {
        void (TEditForm::*command)();
        QSize expected;
    } cases[] = {
        {&TEditForm::N2001Click, {202, 102}},  {&TEditForm::N4001Click, {404, 204}},
        {&TEditForm::N501Click, {50, 26}},     {&TEditForm::N251Click, {25, 13}},
        {&TEditForm::N2101Click, {10, 5}},     {&TEditForm::N151Click, {5, 3}},
        {&TEditForm::Normal1Click, {101, 51}},
    };
    for (const Case& c : cases) {
        // Each command starts from 400%, the largest box, with both scroll bars moved to 50, so
        // the reset to 0 the command must make can be seen.
        form->N4001Click();
        form->ScrollBox1->horizontalScrollBar()->setValue(50);
        form->ScrollBox1->verticalScrollBar()->setValue(50);
        (form->*c.command)();
        EXPECT_EQ(form->Image1->size(), c.expected);
        // The paint box, the form's DisplayRect and the kit's device rectangle must all agree on
        // the zoomed size.
        EXPECT_EQ(QSize(form->DisplayRect.right, form->DisplayRect.bottom), c.expected);
        AT_RECT kit{};
        gear::IG_device_rect_get(form->WorkImage, &kit);
        EXPECT_EQ(QSize(kit.right, kit.bottom), c.expected);
        EXPECT_EQ(form->ScrollBox1->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(form->ScrollBox1->verticalScrollBar()->value(), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Colour and orientation commands

TEST_F(EditorTest, ColourCommandsCallTheKitOnlyOnTheRightSideOfTheirDepth) {
    // Each row gives the depth to start from and the depth the command must leave; where they are
    // equal, e.g. 8 bits through N16Colours4bit1Click, the command does not change the depth, yet
    // Altered is still expected.
    cat->addEmbedded(1, gradient(16, 16), "BMP", QStringLiteral("BMP"));
    struct Case {
        int startBits;
        void (TEditForm::*command)();
        int expectedBits;
    } cases[] = {
        {24, &TEditForm::N2Coloursbit1Click, 1},
        {1, &TEditForm::N2Coloursbit1Click, 1},
        {24, &TEditForm::N16Colours1Click, 4},
        {8, &TEditForm::N16Colours1Click, 4},
        {4, &TEditForm::N16Colours1Click, 4},
        {24, &TEditForm::N256Colours8bit2Click, 8},
        {8, &TEditForm::N256Colours8bit2Click, 8},
        {1, &TEditForm::N16Colours4bit1Click, 4},
        {8, &TEditForm::N16Colours4bit1Click, 8},
        {4, &TEditForm::N256Colours8bit1Click, 8},
        {1, &TEditForm::N256Colours8bit1Click, 8},
        {8, &TEditForm::N16MillionColours24bit1Click, 24},
        {1, &TEditForm::N16MillionColours24bit1Click, 24},
        {24, &TEditForm::N16MillionColours24bit1Click, 24},
    };
    qv::ui::ScriptedUi ui;
    open(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startBits << " bits, case to " << c.expectedBits);
        // Undo restores the loaded 24-bit image before each row, so the rows do not build on one
        // another.
        form->UndoBtnClick();
        // The starting depth is made with the kit directly, not through the form's own commands.
        if (c.startBits == 1)
            gear::IG_IP_color_reduce_to_bitonal(form->WorkImage, 1, 128, 0, 0, 0);
        else if (c.startBits == 4)
            gear::IG_IP_color_reduce_octree(form->WorkImage, 0, 16, 0, 0);
        else if (c.startBits == 8)
            gear::IG_IP_color_reduce_median_cut(form->WorkImage, 0, 256);
        // Called after the direct kit reductions and before BitsPerPixel is checked against the
        // row's starting depth.
        form->SetZoomRect(1.0);
        ASSERT_EQ(form->BitsPerPixel, c.startBits);
        // Cleared so each command's own marking of the image is what is checked.
        form->Altered = false;
        (form->*c.command)();
        EXPECT_EQ(workBits(), c.expectedBits);
        EXPECT_TRUE(form->Altered);
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
}

// Each row breaks one kit function so it reports an error; the command must show its error box
// with a beep and still mark the image altered. Flip and Mirror both fail through IG_IP_flip.
TEST_F(EditorTest, FailingKitCallsReportTheirTextAndStillMarkTheImage) {
    cat->addEmbedded(1, gradient(16, 8), "BMP", QStringLiteral("BMP"));
    struct Case {
        void (TEditForm::*command)();
        std::function<void()> breakKit;
        QString text;
    } cases[] = {
        {&TEditForm::N2Coloursbit1Click,
         [] {
             gear::IG_IP_color_reduce_to_bitonal = [](HIGEAR, AT_MODE, AT_INT, AT_INT, AT_INT,
                                                      AT_INT) -> AT_ERRCOUNT { return 1; };
         },
         QStringLiteral("Unable to reduce colours.")},
        {&TEditForm::N16MillionColours24bit1Click,
         [] { gear::IG_IP_color_promote = [](HIGEAR, AT_MODE) -> AT_ERRCOUNT { return 1; }; },
         QStringLiteral("Unable to incease colours.")},
        {&TEditForm::Flip1Click,
         [] { gear::IG_IP_flip = [](HIGEAR, AT_MODE) -> AT_ERRCOUNT { return 1; }; },
         QStringLiteral("Could not flip image.")},
        {&TEditForm::Mirror1Click,
         [] { gear::IG_IP_flip = [](HIGEAR, AT_MODE) -> AT_ERRCOUNT { return 1; }; },
         QStringLiteral("Could not mirror image.")},
        {&TEditForm::N1801Click,
         [] { gear::IG_IP_rotate_multiple_90 = [](HIGEAR, AT_MODE) -> AT_ERRCOUNT { return 1; }; },
         QStringLiteral("Could not rotate image.")},
    };
    // A new editor for each row; its image is first reduced with median cut so the promoting
    // command has a depth below 24 bits to work on.
    for (const Case& c : cases) {
        qv::ui::ScriptedUi ui;
        open(1);
        // The promote case needs an image below 24 bits.
        gear::IG_IP_color_reduce_median_cut(form->WorkImage, 0, 256);
        // Called after the direct reduction, before the kit function is broken.
        form->SetZoomRect(1.0);
        c.breakKit();
        (form->*c.command)();
        EXPECT_TRUE(form->Altered);
        ASSERT_EQ(ui.messages().size(), 1);
        EXPECT_EQ(ui.messages()[0].text, c.text);
        EXPECT_EQ(ui.messages()[0].kind, MsgKind::Error);
        EXPECT_TRUE(ui.messages()[0].beep);
        closeForm();
    }
}

// A colour command keeps the picture as the user sees it: the kit draws it into the zoomed
// rectangle, and a rectangle dragged afterwards maps at that zoom.
TEST_F(EditorTest, ColourCommandsKeepTheZoom) {
    // At 50% the 80 by 60 picture is shown at 40 by 30, at 200% at 160 by 120; every colour
    // command must leave the zoom, the paint box and the kit's rectangle at those sizes.
    cat->addEmbedded(1, gradient(80, 60), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    form->show();
    struct Zoom {
        void (TEditForm::*command)();
        double zoom;
        QSize size;
    } zooms[] = {{&TEditForm::N501Click, 0.5, {40, 30}}, {&TEditForm::N2001Click, 2.0, {160, 120}}};
    void (TEditForm::*commands[])() = {
        &TEditForm::N2Coloursbit1Click,    &TEditForm::N16Colours1Click,
        &TEditForm::N256Colours8bit2Click, &TEditForm::N16Colours4bit1Click,
        &TEditForm::N256Colours8bit1Click, &TEditForm::N16MillionColours24bit1Click,
    };
    for (const Zoom& z : zooms) {
        for (std::size_t i = 0; i < std::size(commands); ++i) {
            SCOPED_TRACE(testing::Message() << "zoom " << z.zoom << ", command " << i);
            // Undo brings back the unreduced picture, then the zoom is set again before each
            // command.
            form->UndoBtnClick();
            (form->*z.command)();
            (form->*commands[i])();
            EXPECT_DOUBLE_EQ(form->Zoom, z.zoom);
            EXPECT_EQ(form->Image1->size(), z.size);
            AT_RECT kit{};
            gear::IG_device_rect_get(form->WorkImage, &kit);
            EXPECT_EQ(QRect(QPoint(kit.left, kit.top), QPoint(kit.right, kit.bottom)),
                      QRect(QPoint(0, 0), QPoint(z.size.width(), z.size.height())));
            // The picture still fills the paint box: its far corner is drawn, not left blank.
            const QImage shown = form->Image1->grab().toImage();
            const QColor corner = shown.pixelColor(shown.width() - 1, shown.height() - 1);
            // The gradient's far corner has red and green at 255, so a sum above 200 shows the
            // picture is drawn out to that corner after the command.
            EXPECT_GT(corner.red() + corner.green(), 200) << corner.name().toStdString();
        }
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
}

// The cases run one after another on the same image, so each expected size follows from the one
// before: 40 by 20 turns to 20 by 40, and the next turn brings it back to 40 by 20.
TEST_F(EditorTest, OrientationCommandsTurnTheImageAndResetTheZoom) {
    QImage image = gradient(40, 20);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    cat->addEmbedded(1, image, "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    struct Case {
        void (TEditForm::*command)();
        QSize size;
    } cases[] = {
        {&TEditForm::N901Click, {20, 40}},    {&TEditForm::N2701Click, {40, 20}},
        {&TEditForm::N1801Click, {40, 20}},   {&TEditForm::Flip1Click, {40, 20}},
        {&TEditForm::Mirror1Click, {40, 20}},
    };
    for (const Case& c : cases) {
        // Each command starts at 200% so its reset of the zoom to 1.0 can be seen.
        form->N2001Click();
        form->Altered = false;
        (form->*c.command)();
        EXPECT_EQ(workSize(), c.size);
        EXPECT_EQ(form->Image1->size(), c.size);
        EXPECT_DOUBLE_EQ(form->Zoom, 1.0);
        EXPECT_TRUE(form->Altered);
    }
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(EditorTest, ResizeTakesTheDialogsSizeAndCancelChangesNothing) {
    cat->addEmbedded(1, gradient(80, 60), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    // The dialog is modal, so the timer's callback runs inside its loop and drives it while
    // Resize1Click waits.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TResizeForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The dialog opens with the image's width, 80.
        EXPECT_EQ(dialog->Edit1->text(), QStringLiteral("80"));
        // Enter and Exit bracket the edit so the height follows the new width: 60 * 40 / 80 gives
        // 30.
        dialog->Edit1Enter();
        dialog->Edit1->setText(QStringLiteral("40"));
        dialog->Edit1Exit();
        dialog->OKBtn->click();
    });
    form->Resize1Click();
    EXPECT_EQ(workSize(), QSize(40, 30));
    EXPECT_TRUE(form->Altered);

    form->Altered = false;
    // Cancel leaves the image at 40 by 30 and Altered as it was cleared above.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TResizeForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->CancelBtn->click();
    });
    form->Resize1Click();
    EXPECT_EQ(workSize(), QSize(40, 30));
    EXPECT_FALSE(form->Altered);
}

// A size past the kit's pixel bound is refused in the dialog: the user cancels after the box
// and the image is neither changed nor marked altered.
TEST_F(EditorTest, ResizePastThePixelBoundLeavesTheImageUnaltered) {
    cat->addEmbedded(1, gradient(80, 60), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    form->Altered = false;
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TResizeForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Edit1Enter();
        dialog->Edit1->setText(QStringLiteral("46341"));
        dialog->Edit1Exit(); // the height follows to 34756
        // OK with the too-large size brings up the box and leaves the dialog open, so Cancel is
        // still there to press.
        dialog->OKBtn->click();
        EXPECT_TRUE(dialog->isVisible());
        dialog->CancelBtn->click();
    });
    form->Resize1Click();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("The new size is too large.")});
    EXPECT_EQ(workSize(), QSize(80, 60));
    EXPECT_FALSE(form->Altered);
}

// ---------------------------------------------------------------------------------------------
// Full screen

TEST_F(EditorTest, FullScreenFitsTheImageAndGivesTheZoomBack) {
    // The editor is at 50%, 800 by 500 on its own rectangle, when full screen starts; after the
    // slide closes it must be back at that rectangle.
    cat->addEmbedded(1, gradient(1600, 1000), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    form->N501Click();
    // Values read inside the slide's modal loop are kept in statics so they can be checked after
    // FullScreen1Click returns.
    static QRect shown;
    static AT_RECT kitRect;
    static HIGEAR lent;
    QTimer::singleShot(0, [] {
        auto* slide = qobject_cast<TFullSlide*>(QApplication::activeModalWidget());
        ASSERT_NE(slide, nullptr);
        shown = slide->Image1->geometry();
        lent = slide->FullSlideImage;
        gear::IG_device_rect_get(lent, &kitRect);
        // Space closes the slide.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(slide, &key);
    });
    form->FullScreen1Click();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The slide's image is placed where FullSlidePlacement puts a 1600 by 1000 picture on this
    // screen, and the kit draws into exactly that size.
    EXPECT_EQ(shown, *FullSlidePlacement(screen, 1600, 1000));
    // The slide shows the editor's own handle, not a copy of it.
    EXPECT_EQ(lent, form->WorkImage);
    EXPECT_EQ(QSize(kitRect.right, kitRect.bottom), shown.size());
    AT_RECT after{};
    gear::IG_device_rect_get(form->WorkImage, &after);
    EXPECT_EQ(QSize(after.right, after.bottom), QSize(800, 500));
    EXPECT_NE(workSize(), QSize()); // the lent image is still the editor's
}

// A press on the slide's image ends its modal loop, so no modal window is left once
// FullScreen1Click returns.
TEST_F(EditorTest, FullScreenClosesOnAClickOnTheImage) {
    cat->addEmbedded(1, gradient(40, 40), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    static bool seen;
    seen = false;
    QTimer::singleShot(0, [] {
        auto* slide = qobject_cast<TFullSlide*>(QApplication::activeModalWidget());
        ASSERT_NE(slide, nullptr);
        seen = true;
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slide->Image1, &click);
    });
    form->FullScreen1Click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Selection, crop, clipboard, undo

TEST_F(EditorTest, DraggedRectangleAtZoomTwoCropsTheMappedArea) {
    // The drag runs in three directions; each must give the same rectangle, so the corners are put
    // in order before they are mapped.
    struct Case {
        QPoint from, to;
    } cases[] = {{{10, 10}, {30, 50}}, {{30, 50}, {10, 10}}, {{30, 10}, {10, 50}}};
    cat->addEmbedded(1, gradient(100, 100), "BMP", QStringLiteral("BMP"));
    for (const Case& c : cases) {
        qv::ui::ScriptedUi ui;
        open(1);
        form->show();
        form->SelectButn->click();
        ASSERT_TRUE(form->Selecting);
        // At 200% each box point halves into the image: (10, 10) and (30, 50) map to (5, 5) and
        // (15, 25), so the crop is 10 by 20.
        form->N2001Click();
        drag(c.from, c.to);
        EXPECT_FALSE(form->Dragging);
        EXPECT_EQ(form->EndPoint, c.to);
        AT_RECT rect{};
        ASSERT_TRUE(form->SelectionInImage(rect));
        EXPECT_EQ(QRect(QPoint(rect.left, rect.top), QPoint(rect.right, rect.bottom)),
                  QRect(QPoint(5, 5), QPoint(15, 25)));
        // Crop resets the zoom to 1.0 and clears the rectangle but leaves the select button down.
        form->Crop1Click();
        EXPECT_EQ(workSize(), QSize(10, 20));
        EXPECT_DOUBLE_EQ(form->Zoom, 1.0);
        EXPECT_EQ(form->EndPoint, QPoint(-1, -1));
        EXPECT_TRUE(form->Selecting);
        EXPECT_TRUE(form->Altered);
        closeForm();
    }
}

// What is on screen after Crop is the cropped picture alone, without the old dotted outline.
TEST_F(EditorTest, CropLeavesNoOutlineOnScreen) {
    // An all-white picture, so any pixel darker than mid grey inside the paint box is a trace of
    // the outline.
    QImage white(100, 100, QImage::Format_RGB888);
    white.fill(Qt::white);
    cat->addEmbedded(1, white, "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->SelectButn->click();
    // At zoom 1 the drag from (10, 10) to (90, 80) selects 80 by 70 pixels.
    drag({10, 10}, {90, 80});
    QCoreApplication::processEvents();
    form->Crop1Click();
    QCoreApplication::processEvents();
    ASSERT_EQ(workSize(), QSize(80, 70));
    // The offscreen screen hands back what was last painted into the window.
    const QImage screen = form->screen()->grabWindow(form->winId()).toImage();
    const QRect box(form->Image1->mapTo(form, QPoint(0, 0)), form->Image1->size());
    // Counts the pixels in the paint box's area of the grabbed window whose grey level is below
    // 128.
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            dark += qGray(screen.pixel(x, y)) < 128;
    EXPECT_EQ(dark, 0);
}

TEST_F(EditorTest, DragIsHeldInsideThePaintBox) {
    cat->addEmbedded(1, gradient(50, 40), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    form->show();
    form->SelectButn->click();
    // The drag ends outside the 50 by 40 box, so the end point is held at the box's far corner.
    drag({10, 10}, {90, 70});
    EXPECT_EQ(form->EndPoint, QPoint(50, 40));
    // A new press starts a new rectangle; a move to negative points is held at (0, 0), and the
    // anchor stays at the press point.
    mouse(QEvent::MouseButtonPress, {20, 20});
    mouse(QEvent::MouseMove, {-5, -7});
    EXPECT_EQ(form->EndPoint, QPoint(0, 0));
    mouse(QEvent::MouseButtonRelease, {-5, -7});
    EXPECT_EQ(form->EndPoint, QPoint(0, 0));
    EXPECT_EQ(form->Anchor, QPoint(20, 20));
}

// "Select All" is a hidden Edit item: only its key reaches it, in edit mode.
TEST_F(EditorTest, CtrlASelectsTheWholePaintBoxInEditModeOnly) {
    cat->addEmbedded(1, gradient(60, 40), "BMP", QStringLiteral("BMP"));
    for (const bool editMode : {true, false}) {
        qv::ui::ScriptedUi ui;
        open(1, editMode);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        // At 200% the 60 by 40 picture fills a 120 by 80 box, which is the whole rectangle Ctrl+A
        // selects.
        form->N2001Click();
        QTest::keyClick(form, Qt::Key_A, Qt::ControlModifier);
        if (!editMode) {
            EXPECT_EQ(form->EndPoint, QPoint(-1, -1));
            closeForm();
            continue;
        }
        EXPECT_EQ(form->Anchor, QPoint(0, 0));
        EXPECT_EQ(form->EndPoint, QPoint(120, 80));
        // Ctrl+A does not press the select button.
        EXPECT_FALSE(form->Selecting);
        // Held, the whole picture is what Crop keeps.
        form->SelectButn->click();
        // Crop to the whole box keeps the full 60 by 40 picture and still marks it altered.
        form->Crop1Click();
        EXPECT_EQ(workSize(), QSize(60, 40));
        EXPECT_TRUE(form->Altered);
        EXPECT_TRUE(ui.messages().isEmpty());
        closeForm();
    }
}

TEST_F(EditorTest, CropDoesNothingWithTheButtonUpOrWithoutArea) {
    cat->addEmbedded(1, gradient(60, 40), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    form->show();
    // The button goes down, a rectangle is dragged, and the button comes up again with the
    // rectangle kept.
    form->SelectButn->click();
    drag({5, 5}, {20, 20});
    form->SelectButn->click(); // up: the rectangle stays held
    EXPECT_FALSE(form->Selecting);
    EXPECT_EQ(form->EndPoint, QPoint(20, 20));
    // With the button up, Crop leaves the picture unchanged and unaltered.
    form->Crop1Click();
    EXPECT_EQ(workSize(), QSize(60, 40));
    EXPECT_FALSE(form->Altered);

    // A rectangle without width would make an image of no pixels.
    form->SelectButn->click();
    // A drag straight down gives a rectangle of no width; Crop refuses it.
    drag({10, 5}, {10, 30});
    form->Crop1Click();
    EXPECT_EQ(workSize(), QSize(60, 40));
    EXPECT_FALSE(form->Altered);
    // Nor is anything cropped to when no rectangle is held.
    form->EndPoint = QPoint(-1, -1);
    // With no rectangle held, Crop leaves the picture as it is and shows no box.
    form->Crop1Click();
    EXPECT_EQ(workSize(), QSize(60, 40));
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(EditorTest, CopyWithoutRectangleTakesTheWholeImageAtAnyZoom) {
    cat->addEmbedded(1, gradient(60, 40), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    // At 100%, 200% and 50% alike, Copy with no rectangle puts the whole 60 by 40 picture on the
    // clipboard.
    for (void (TEditForm::*zoom)() :
         {&TEditForm::Normal1Click, &TEditForm::N2001Click, &TEditForm::N501Click}) {
        QApplication::clipboard()->clear();
        (form->*zoom)();
        form->Copy1Click();
        EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(60, 40));
    }
    EXPECT_FALSE(form->Altered);
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(EditorTest, CopyAndCutTakeTheMappedRectangle) {
    cat->addEmbedded(1, gradient(100, 100), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    form->show();
    form->SelectButn->click();
    form->N2001Click();
    // At 200% the drag maps to 10 by 20 image pixels, the size both Copy and Cut must put on the
    // clipboard.
    drag({10, 10}, {30, 50});
    form->Copy1Click();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(10, 20));
    EXPECT_EQ(form->EndPoint, QPoint(30, 50)); // copy keeps the rectangle
    EXPECT_FALSE(form->Altered);

    QApplication::clipboard()->clear();
    // Cut clears the rectangle, marks the image altered and keeps its size.
    form->Cut1Click();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(10, 20));
    EXPECT_EQ(form->EndPoint, QPoint(-1, -1));
    EXPECT_TRUE(form->Altered);
    EXPECT_EQ(workSize(), QSize(100, 100));
    // The cut area is white now.
    form->Copy1Click();
    const QImage whole = QApplication::clipboard()->image();
    // Pixel (7, 10) lies inside the cut area from (5, 5) to (15, 25), pixel (40, 40) outside it.
    EXPECT_EQ(whole.pixel(7, 10), qRgb(255, 255, 255));
    EXPECT_NE(whole.pixel(40, 40), qRgb(255, 255, 255));
}

TEST_F(EditorTest, FailedCopyAndCutReportTheirText) {
    cat->addEmbedded(1, gradient(20, 20), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    // Both clipboard calls report an error; Copy must still leave the image unaltered while Cut
    // marks it, and each shows its own text in this order.
    gear::IG_clipboard_copy = [](HIGEAR, const AT_RECT*) -> AT_ERRCOUNT { return 1; };
    gear::IG_clipboard_cut = [](HIGEAR, const AT_RECT*, const AT_RGB*) -> AT_ERRCOUNT { return 1; };
    form->Copy1Click();
    EXPECT_FALSE(form->Altered);
    form->Cut1Click();
    EXPECT_TRUE(form->Altered);
    EXPECT_EQ(ui.texts(),
              (QStringList{QStringLiteral("Did not copy."), QStringLiteral("Did not cut.")}));
}

TEST_F(EditorTest, PasteReplacesTheImageAndUndoBringsTheLoadedOneBack) {
    cat->addEmbedded(1, gradient(60, 40), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    // An empty clipboard changes nothing and shows nothing.
    const HIGEAR loaded = form->WorkImage;
    // The clipboard was cleared in SetUp, so this paste has nothing to take: the handle, the
    // altered mark and the boxes stay as they were.
    form->NewImage1Click();
    EXPECT_EQ(form->WorkImage, loaded);
    EXPECT_FALSE(form->Altered);

    QApplication::clipboard()->setImage(gradient(25, 35));
    // A paste replaces the image and resizes the paint box to the pasted 25 by 35.
    form->NewImage1Click();
    EXPECT_EQ(workSize(), QSize(25, 35));
    EXPECT_EQ(form->Image1->size(), QSize(25, 35));
    EXPECT_TRUE(form->Altered);

    form->SelectButn->click();
    // Undo brings back the loaded 60 by 40 picture, clears Altered and lets the select button up.
    form->UndoBtnClick();
    EXPECT_EQ(workSize(), QSize(60, 40));
    EXPECT_FALSE(form->Altered);
    EXPECT_FALSE(form->Selecting);
    EXPECT_FALSE(form->SelectButn->isChecked());
    // Undo can be repeated.
    form->N901Click();
    // A second Undo after another change gives the loaded picture back again, so the undo copy
    // survives being used.
    form->UndoBtnClick();
    EXPECT_EQ(workSize(), QSize(60, 40));
    EXPECT_TRUE(ui.messages().isEmpty());
}

TEST_F(EditorTest, FailedPasteLeavesNoImageAndFailedUndoClosesTheWindow) {
    cat->addEmbedded(1, gradient(20, 20), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    form->show();
    QApplication::clipboard()->setImage(gradient(5, 5));
    gear::IG_clipboard_paste = [](HIGEAR*) -> AT_ERRCOUNT { return 1; };
    // With paste failing, the old image is gone and none takes its place; its box has no beep.
    form->NewImage1Click();
    EXPECT_EQ(form->WorkImage, 0u);
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].text, QStringLiteral("Image not pasted."));
    EXPECT_FALSE(ui.messages()[0].beep);

    gear::IG_image_duplicate = [](HIGEAR, HIGEAR*) -> AT_ERRCOUNT { return 1; };
    // Undo cannot copy the undo image, so its box is shown, LoadOK turns false and the editor
    // deletes itself.
    form->UndoBtnClick();
    EXPECT_EQ(ui.texts().last(), QStringLiteral("Cannot undo changes."));
    EXPECT_FALSE(form->LoadOK);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(EditorTest, SavingAnAlteredEmbeddedImageInPlaceWritesRowAndRecord) {
    cat->addEmbedded(1, gradient(40, 20), "JPG", QStringLiteral("JPG"));
    const QByteArray before = cat->pictureRow(1);
    qv::ui::ScriptedUi ui;
    open(1);
    form->N901Click();
    // Yes answers the close question that asks to replace the picture.
    ui.answer(MsgResult::Yes);
    form->CloseButnClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    ASSERT_EQ(ui.messages().size(), 1);
    EXPECT_EQ(ui.messages()[0].text,
              QStringLiteral("The Image has been altered.\r\nDo you want to replace it?"));
    EXPECT_EQ(ui.messages()[0].buttons, qv::ui::YesNoCancel);

    const QByteArray after = cat->pictureRow(1);
    EXPECT_NE(after, before);
    const QImage stored = QImage::fromData(after, "JPG");
    // Turned by 90 degrees, the stored 40 by 20 picture comes back as 20 by 40.
    EXPECT_EQ(stored.size(), QSize(20, 40));
    const QVariantMap r = cat->record(1);
    EXPECT_EQ(r.value("Image Type").toString(), QStringLiteral("JPG"));
    EXPECT_EQ(r.value("Image Width").toInt(), 20);
    EXPECT_EQ(r.value("Image Height").toInt(), 40);
    EXPECT_EQ(r.value("Image Bits per pixel").toInt(), 24);
    EXPECT_EQ(r.value("Image Planes").toInt(), 1);
    // 16777216 is 2 to the 24th, the colour count of the 24 bits per pixel above.
    EXPECT_EQ(r.value("Image Colours").toInt(), 16777216);
    EXPECT_EQ(r.value("Image Compression").toString(), QStringLiteral("JPEG"));
    // The recorded size is the byte count of the stored row.
    EXPECT_EQ(r.value("Image Size").toInt(), after.size());
    EXPECT_EQ(r.value("Image Pages").toInt(), 1);
    EXPECT_EQ(r.value("Date Entered").toDate(), QDate::currentDate());
    const QByteArray thumb = r.value("Thumbnail").toByteArray();
    const auto header = ThumbnailBlobHeader::read(thumb);
    ASSERT_TRUE(header.has_value());
    EXPECT_TRUE(header->describes(thumb));
    // The thumbnail keeps the picture's 1 to 2 proportion at 64 by 128.
    EXPECT_EQ(QImage::fromData(ThumbnailBitmapBytes(thumb), "BMP").size(), QSize(64, 128));
    EXPECT_FALSE(QFile::exists(cat->work(QStringLiteral("~~__rft.jpg"))));
    EXPECT_FALSE(QFile::exists(cat->work(QStringLiteral("~~__rft.bmp"))));
}

TEST_F(EditorTest, SaveCommandWritesAnAlteredImageWithoutAQuestion) {
    cat->addEmbedded(1, gradient(30, 30), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    // The record starts with no Image Width, so a null one afterwards shows that nothing was
    // written.
    form->SaveFile1Click(); // unaltered: nothing is written
    EXPECT_TRUE(cat->record(1).value("Image Width").isNull());
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TResizeForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Item 1 of the dialog's list resizes the picture to 320 by 200, as the size checked below
        // shows.
        dialog->SetItemIndex(1);
        dialog->OKBtn->click();
    });
    form->Resize1Click();
    form->SaveFile1Click();
    EXPECT_FALSE(form->Altered);
    // The progress panel is hidden again once the save is done, and the editor stays open.
    EXPECT_FALSE(form->Panel1->isVisible());
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
    EXPECT_EQ(QImage::fromData(cat->pictureRow(1)).size(), QSize(320, 200));
    EXPECT_EQ(cat->record(1).value("Image Width").toInt(), 320);
    EXPECT_FALSE(form.isNull());
}

// A picture resized past the side the codec library's policy allows is saved in its place and
// as another format like any other picture.
TEST_F(EditorTest, APictureResizedPastTheCodecLibrarysSideIsSaved) {
    // The width goes from 1700 to 17000, so the height follows from 60 to 600.
    cat->addEmbedded(1, gradient(1700, 60), "JPG", QStringLiteral("JPG"));
    qv::ui::ScriptedUi ui;
    open(1);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TResizeForm*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Edit1Enter();
        dialog->Edit1->setText(QStringLiteral("17000"));
        dialog->Edit1Exit(); // the height follows to 600
        dialog->OKBtn->click();
    });
    form->Resize1Click();
    ASSERT_EQ(workSize(), QSize(17000, 600));
    form->SaveFile1Click();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
    EXPECT_FALSE(form->Altered);
    QByteArray row = cat->pictureRow(1);
    // The row begins with the JPEG start bytes, so it was written as JPEG.
    EXPECT_TRUE(row.startsWith("\xff\xd8\xff"));
    QBuffer stored(&row);
    EXPECT_EQ(QImageReader(&stored).size(), QSize(17000, 600));
    EXPECT_EQ(cat->record(1).value("Image Width").toInt(), 17000);
    EXPECT_EQ(cat->record(1).value("Image Height").toInt(), 600);
    const QString out = qv::win::driveRoot(QLatin1Char('C')) + QStringLiteral("/WIDE.png");
    // Filter 28 saves as PNG, and the .png extension is added to the chosen name.
    ui.fileAnswer({true, {QStringLiteral("C:\\WIDE.PNG")}, 28});
    form->SaveAs1Click();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
    EXPECT_EQ(QImageReader(out).size(), QSize(17000, 600));
}

TEST_F(EditorTest, PastedImageIsSavedInTheLoadedFormatAndPlace) {
    cat->addEmbedded(1, gradient(40, 20), "PNG", QStringLiteral("PNG"));
    qv::ui::ScriptedUi ui;
    open(1);
    QApplication::clipboard()->setImage(gradient(12, 34));
    // The pasted 12 by 34 image replaces the loaded one and is written to the same row in the
    // loaded PNG format.
    form->NewImage1Click();
    form->SaveFile1Click();
    const QByteArray row = cat->pictureRow(1);
    EXPECT_TRUE(row.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(row).size(), QSize(12, 34));
    EXPECT_EQ(cat->record(1).value("Image Type").toString(), QStringLiteral("PNG"));
}

// Yes writes and closes, No closes without writing, Cancel keeps the editor open and altered.
TEST_F(EditorTest, CloseQuestionAnswersDecideWhatIsWritten) {
    struct Case {
        MsgResult answer;
        bool closes;
        bool written;
    } cases[] = {
        {MsgResult::Yes, true, true},
        {MsgResult::No, true, false},
        {MsgResult::Cancel, false, false},
    };
    for (const Case& c : cases) {
        Catalogue& catalogue = fresh();
        catalogue.addEmbedded(1, gradient(40, 20), "BMP", QStringLiteral("BMP"));
        const QByteArray before = catalogue.pictureRow(1);
        qv::ui::ScriptedUi ui;
        open(1);
        form->N901Click();
        ui.answer(c.answer);
        form->CloseButnClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(form.isNull(), c.closes);
        EXPECT_EQ(catalogue.pictureRow(1) != before, c.written);
        // A thumbnail is only in the record after a write.
        EXPECT_EQ(catalogue.record(1).value("Thumbnail").isNull(), !c.written);
        if (form) {
            EXPECT_TRUE(form->Altered);
            EXPECT_FALSE(form->Panel1->isVisible());
            closeForm();
        }
    }
}

// The questions before a save stand alone: the progress panel comes only once the work begins,
// never as a blank strip behind the box.
TEST_F(EditorTest, NoProgressPanelStandsBehindTheQuestionsOfASave) {
    const struct {
        const char* name;
        bool saveInPlace;
        QString question;
    } cases[] = {
        {"altered", true, "The Image has been altered.\r\nDo you want to replace it?"},
        {"not writable", false,
         "Writing of this image type is not supported.\r\nDo you wish to save the edits to "
         "another file?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Catalogue& catalogue = fresh();
        catalogue.addEmbedded(1, gradient(40, 20), "BMP", QStringLiteral("BMP"));
        qv::ui::ScriptedUi ui;
        open(1);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        // Forcing SaveInPlace off gives the question about saving to another file instead of the
        // replace question.
        form->SaveInPlace = c.saveInPlace;
        form->N901Click();
        bool panelShown = true;
        // Notes whether the progress panel is visible at the moment the box is asked, then
        // cancels.
        ui.answerWith([&](const qv::ui::MessageRequest&) {
            panelShown = form->Panel1->isVisible();
            return MsgResult::Cancel;
        });
        form->CloseButnClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(ui.texts(), QStringList{c.question});
        EXPECT_FALSE(panelShown);
        if (form)
            closeForm();
    }
}

TEST_F(EditorTest, ReferencedFileIsRewrittenInItsOwnFormat) {
    const QString native = cat->addReferenced(1, QStringLiteral("R.BMP"), gradient(40, 20), "BMP");
    qv::ui::ScriptedUi ui;
    open(1);
    // A mirror and a 90-degree turn leave a 20 by 40 picture, written back to its own file as a
    // BMP.
    form->Mirror1Click();
    form->N901Click();
    form->SaveFile1Click();
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
    const QImage written(native, "BMP");
    EXPECT_EQ(written.size(), QSize(20, 40));
    const QVariantMap r = cat->record(1);
    EXPECT_EQ(r.value("Image Type").toString(), QStringLiteral("BMP"));
    // The recorded size is the size of the rewritten file, and the record now has a thumbnail.
    EXPECT_EQ(r.value("Image Size").toLongLong(), QFileInfo(native).size());
    EXPECT_EQ(r.value("Image Compression").toString(), QStringLiteral("NONE"));
    EXPECT_FALSE(r.value("Thumbnail").isNull());
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(QFileInfo(native).path()).entryList(QDir::Files), QStringList{"R.BMP"});
}

TEST_F(EditorTest, FailedWriteOfAReferencedFileKeepsFileAndRecord) {
    // A null image cannot be saved, so only the record is added here and the block below writes
    // the GIF itself.
    const QString native = cat->addReferenced(1, QStringLiteral("G.GIF"), QImage(), "GIF");
    qv::ui::ScriptedUi ui;
    create();
    {
        // A GIF made by the kit: 8 bits per pixel.
        const QString bmp = cat->d + QStringLiteral("/PICS/SRC.BMP");
        gradient(30, 20).save(bmp, "BMP");
        HIGEAR source = 0;
        ASSERT_EQ(gear::IG_load_file("D:\\PICS\\SRC.BMP", &source), 0);
        gear::IG_IP_color_reduce_median_cut(source, 0, 256);
        ASSERT_EQ(gear::IG_save_file(source, "D:\\PICS\\G.GIF", IG_FORMAT_GIF), 0);
        gear::IG_image_delete(source);
        QFile::remove(bmp);
    }
    LoadEditImage(form, true, PictureTable, AlbumId, 1, false);
    ASSERT_TRUE(form->LoadOK) << ui.texts().join("|").toStdString();
    QFile f(native);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const QVariantMap recordBefore = cat->record(1);

    // Promoting to 24 bits makes a picture the GIF cannot hold, so the write on close must fail.
    form->N16MillionColours24bit1Click(); // a GIF cannot hold 24 bits
    ui.answer(MsgResult::Yes);
    form->CloseButnClick();
    EXPECT_FALSE(form.isNull());
    // After the close question come the failure box and a box with the file's path; the last has
    // no beep.
    EXPECT_EQ(ui.texts().mid(1),
              (QStringList{QStringLiteral("Problem with file type. The Image did not save."),
                           QStringLiteral("D:\\PICS\\G.GIF")}));
    EXPECT_FALSE(ui.messages().last().beep);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's bytes and the record are as they were before the close, and no other file is left
    // beside it.
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(cat->record(1), recordBefore);
    EXPECT_EQ(QDir(QFileInfo(native).path()).entryList(QDir::Files), QStringList{"G.GIF"});
    EXPECT_TRUE(form->Altered);
}

TEST_F(EditorTest, SaveAsWritesTheChosenFormatUnderTheFileNameRule) {
    cat->addEmbedded(1, gradient(24, 16), "BMP", QStringLiteral("BMP"));
    // The folder's name has a dot in it, so the file-name rule must look only at the file's own
    // name.
    const QString out = qv::win::driveRoot(QLatin1Char('C')) + QStringLiteral("/MY.DIR");
    QDir().mkpath(out);
    qv::ui::ScriptedUi ui;
    open(1, false);
    // "photo.jpg" with the BMP filter has its extension replaced, "photo.jpeg" keeps its name and
    // gains ".bmp", and a name without extension gains the chosen format's.
    struct Case {
        const char* chosen;
        int filterIndex;
        const char* file;
        const char* format;
    } cases[] = {
        {"C:\\MY.DIR\\photo.jpg", 1, "photo.bmp", "BMP"},
        {"C:\\MY.DIR\\photo.jpeg", 1, "photo.jpeg.bmp", "BMP"},
        {"C:\\MY.DIR\\photo", 19, "photo.jpg", "JPG"},
        {"C:\\MY.DIR\\pic", 28, "pic.png", "PNG"},
    };
    int lastIndex = 1;
    for (const Case& c : cases) {
        ui.fileAnswer({true, {QString::fromLatin1(c.chosen)}, c.filterIndex});
        form->SaveAs1Click();
        // Each dialog opens at the filter chosen the time before, starting from 1.
        EXPECT_EQ(ui.fileRequests().last().filterIndex, lastIndex);
        lastIndex = c.filterIndex;
        const QString written = out + QLatin1Char('/') + QString::fromLatin1(c.file);
        EXPECT_EQ(QImage(written, c.format).size(), QSize(24, 16)) << c.chosen;
    }
    const auto& request = ui.fileRequests().first();
    EXPECT_EQ(request.mode, qv::ui::FileDialogMode::Save);
    EXPECT_TRUE(request.overwritePrompt);
    EXPECT_TRUE(request.pathMustExist);
    ASSERT_EQ(request.filters.size(), 44);
    // Filter 19 in the dialog's numbering is item 18 of the list.
    EXPECT_EQ(request.filters[18].text, QStringLiteral("JPG - JPEG-JFIF"));
    // A cancelled dialog writes nothing; Save As never marks or writes the record.
    form->SaveAs1Click();
    // With no answer queued, the dialog is not accepted, so nothing is written and no box is
    // shown; Save As writes four files and leaves the record's image type as BMP.
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
    EXPECT_TRUE(cat->record(1).value("Image Type").toString() == QStringLiteral("BMP"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 4);
}

TEST_F(EditorTest, SaveAsFailureBoxFollowsThisWritesOwnError) {
    cat->addEmbedded(1, gradient(24, 16), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    open(1);
    struct Case {
        const char* chosen;
        int filterIndex;
        MsgKind kind;
        QString text;
    } cases[] = {
        {"C:\\QVTEMP\\x", 14, MsgKind::Information,
         QStringLiteral("The image to be saved does not have a bit count, bit depth, or "
                        "compression suitable for saving in the specified format.")},
        // A row of the table that no codec here writes.
        {"C:\\QVTEMP\\y", 3, MsgKind::Information,
         QStringLiteral("This image format cannot be written by Quorvella.")},
        {"C:\\NOWHERE\\z", 1, MsgKind::Error, QStringLiteral("File cannot be written to disk.")},
    };
    for (const Case& c : cases) {
        ui.clear();
        // An error left over from before must not choose the box.
        gear::IG_image_delete(0x7fffff);
        ui.fileAnswer({true, {QString::fromLatin1(c.chosen)}, c.filterIndex});
        form->SaveAs1Click();
        ASSERT_EQ(ui.messages().size(), 1) << c.chosen;
        EXPECT_EQ(ui.messages()[0].text, c.text) << c.chosen;
        EXPECT_EQ(ui.messages()[0].kind, c.kind);
        // The kit's error list is empty again after each box.
        EXPECT_EQ(gear::IG_error_check(), 0); // the list is emptied after the box
    }
    EXPECT_FALSE(form->Altered);
    // The failed writes leave no file beginning "x" or "y" in the work directory.
    EXPECT_EQ(QDir(cat->work(QString())).entryList({"x*", "y*"}, QDir::Files), QStringList());
}

TEST_F(EditorTest, CloseOfAnImageThatCannotBeWrittenInPlaceKeepsEditsUnlessSaved) {
    struct Case {
        const char* name;
        MsgResult answer;
        std::optional<qv::ui::FileDialogResult> dialog;
        bool closes;
    };
    // Each row gives the answer to the question, the dialog result if Save As follows, and whether
    // the editor closes; a cancelled or failed Save As keeps it open with the edits.
    const Case cases[] = {
        {"No drops the edits", MsgResult::No, std::nullopt, true},
        {"cancelled Save As", MsgResult::Yes, qv::ui::FileDialogResult{false, {}, 1}, false},
        {"failed Save As", MsgResult::Yes,
         qv::ui::FileDialogResult{true, {QStringLiteral("C:\\NOWHERE\\a")}, 1}, false},
        {"Save As written", MsgResult::Yes,
         qv::ui::FileDialogResult{true, {QStringLiteral("C:\\QVTEMP\\kept")}, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh().addReferenced(1, QStringLiteral("P.PPM"), gradient(12, 9), "PPM");
        qv::ui::ScriptedUi ui;
        open(1);
        ASSERT_FALSE(form->SaveInPlace);
        form->Flip1Click();
        // The question's answer, the optional dialog result and an Ok for any following box are
        // queued in the order they are asked.
        ui.answer(c.answer);
        if (c.dialog)
            ui.fileAnswer(*c.dialog);
        ui.answer(MsgResult::Ok);
        form->CloseButnClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(ui.messages()[0].text,
                  QStringLiteral("Writing of this image type is not supported.\r\nDo you wish "
                                 "to save the edits to another file?"));
        EXPECT_EQ(form.isNull(), c.closes);
        if (form) {
            EXPECT_TRUE(form->Altered);
            closeForm();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Ownership of kit images

TEST_F(EditorTest, EveryKitImageIsReleasedExactlyOnce) {
    cat->addEmbedded(1, gradient(40, 30), "BMP", QStringLiteral("BMP"));
    qv::ui::ScriptedUi ui;
    // Edit mode, view mode, then edit mode again, each with a freshly installed ledger.
    for (bool editMode : {true, false, true}) {
        create();
        ImageLedger::install();
        LoadEditImage(form, editMode, PictureTable, AlbumId, 1, false);
        if (editMode) {
            QApplication::clipboard()->setImage(gradient(9, 9));
            form->NewImage1Click();
            form->NewImage1Click();
            form->UndoBtnClick();
            form->N901Click();
            form->SaveFile1Click(); // makes and releases a thumbnail
        }
        closeForm();
        EXPECT_TRUE(form.isNull());
        // In edit mode the load, the undo copy, two pastes, the Undo and the save's thumbnail make
        // at least six images; each must be released as often as it was made, and nothing else.
        EXPECT_GE(ImageLedger::made.size(), editMode ? 6u : 1u);
        for (const auto& [image, count] : ImageLedger::made)
            EXPECT_EQ(ImageLedger::released[image], count) << "image " << image;
        EXPECT_EQ(ImageLedger::strangers, 0);
    }
    EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
}

// ---------------------------------------------------------------------------------------------
// The loaded picture and its work file

namespace {

// djpeg's decode of JPEG bytes, in the work directory under the name given.
QImage djpegOf(const QByteArray& jpeg, const QString& name) {
    // Writes the bytes as a .jpg, decodes them to a .ppm with djpeg, and waits up to a minute for
    // it to finish.
    QFile file(name + QStringLiteral(".jpg"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    file.close();
    QProcess djpeg;
    djpeg.start(QStringLiteral("djpeg"),
                {QStringLiteral("-outfile"), name + QStringLiteral(".ppm"), file.fileName()});
    EXPECT_TRUE(djpeg.waitForFinished(60000) && djpeg.exitCode() == 0);
    return QImage(name + QStringLiteral(".ppm"));
}

// A picture's pixels alone, whatever colour space its file named.
QImage pixelsOf(QImage image) {
    // Drops the colour space and converts to RGB32, so two pictures compare by pixels alone.
    image.setColorSpace(QColorSpace());
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// A large embedded photograph stays whole in the editor whatever becomes of its work file once
// it is loaded (written over in place with another picture, as the next one opened is; cut
// short; cleaned away): the view at 50% is the stored picture's resize, and Save As writes the
// picture as it was stored.
TEST_F(EditorTest, AnEmbeddedPhotographOutlivesItsWorkFile) {
    QImage photograph = gradient(1600, 1200);
    // Near-white dots every 5 pixels on every third row give fine detail that a poor decode or
    // resize would blur.
    for (int y = 0; y < 1200; y += 3)
        for (int x = (y * 7) % 5; x < 1600; x += 5)
            photograph.setPixel(x, y, qRgb(250, 250, 250)); // detail every decode must keep
    const QByteArray stored = encode(photograph, "JPG");
    const QByteArray other = encode(gradient(900, 700).mirrored(true, false), "JPG");
    // djpeg's decode of the stored bytes is the reference the view and the saved file are measured
    // against.
    const QImage whole = djpegOf(stored, cat->work(QStringLiteral("whole")));
    using qvtest::Fate;
    qv::ui::ScriptedUi ui;
    int picture = 0;
    for (Fate fate : {Fate::RewrittenInPlace, Fate::CutShort, Fate::Removed}) {
        SCOPED_TRACE(qvtest::nameOf(fate));
        // A new record for each fate, so every load writes the work file anew.
        cat->addEmbedded(++picture, photograph, "JPG", QStringLiteral("JPG"));
        ASSERT_EQ(cat->pictureRow(picture), stored);
        open(picture);
        ASSERT_TRUE(form->LoadOK);
        form->show();
        // The fate hits the work file only after the load, while the editor is showing the
        // picture.
        ASSERT_TRUE(qvtest::befall(cat->work(QStringLiteral("~~__rft.JPG")), fate, other));
        form->N501Click();
        const QString shown = cat->work(QStringLiteral("shown.png"));
        ASSERT_TRUE(form->Image1->grab().toImage().save(shown));
        // The 50% view must stay within an RMSE of 0.004 of a resize of djpeg's decode.
        const double rmse = qvtest::rmseAgainstResize(shown, cat->work(QStringLiteral("whole.ppm")),
                                                      cat->work(QStringLiteral("resized.png")));
        EXPECT_GE(rmse, 0);
        EXPECT_LT(rmse, 0.004);
        // Filter 28 writes PNG, whose pixels must equal djpeg's decode of the stored bytes.
        ui.fileAnswer({true, {QStringLiteral("C:\\QVTEMP\\saved%1").arg(picture)}, 28});
        form->SaveAs1->trigger();
        EXPECT_TRUE(ui.messages().isEmpty()) << ui.texts().join("|").toStdString();
        EXPECT_EQ(pixelsOf(QImage(cat->work(QStringLiteral("saved%1.png").arg(picture)))),
                  pixelsOf(whole));
        closeForm();
    }
}

// ---------------------------------------------------------------------------------------------
// The main window opens the image window

TEST(ImageWindowInMainWindow, ViewerAndEditorOpenAsTheWorkingWindowAndReturnToTheBrowser) {
    useBuiltKit();
    qv::test::BrowserWorld world;
    qv::ui::ScriptedUi ui;
    // WindowState "0" is written before the main window starts.
    qv::win::writeSetting("Main", "WindowState", "0");
    world.addAlbum(AlbumId, QStringLiteral("ALBUM"));
    world.addImage(AlbumId, 1, 1, {{"Image Reference", false}, {"Image Type", "BMP"}});
    const QString table = world.table(QStringLiteral("ALB00001.DB"));
    // The picture table gets a single "IMAGE" row holding a 30 by 20 BMP.
    qv::db::createTable(table, AlbumPictureTableLayout(AlbumId).definition);
    {
        qv::db::Cursor rows(table);
        rows.append();
        rows.setValue(QStringLiteral("Picture Number"), 1);
        rows.setValue(QStringLiteral("Picture Type"), QStringLiteral("IMAGE"));
        rows.setValue(QStringLiteral("Picture"), encode(gradient(30, 20), "BMP"));
        rows.post();
    }
    std::unique_ptr<TMainForm> main = world.start();
    ASSERT_TRUE(main->StartupSucceeded());
    main->show();
    QCoreApplication::processEvents();
    auto titles = [&main] {
        QStringList result;
        for (QMenu* menu : main->menuBarMenus())
            if (menu->menuAction()->isVisible())
                result << menu->title();
        return result;
    };
    // Processes events and deferred deletes three times, so windows replaced or closed in turn
    // have gone.
    auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };

    main->RememberContext(AlbumId, QStringLiteral("ALBUM"), 1, false);
    main->OpenViewer(table, AlbumId, 1, false);
    settle();
    QPointer<TEditForm> viewer = qobject_cast<TEditForm*>(main->workingWindow());
    ASSERT_FALSE(viewer.isNull());
    EXPECT_TRUE(viewer->LoadOK) << ui.texts().join("|").toStdString();
    EXPECT_FALSE(viewer->EditMode);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("View Image"));
    EXPECT_FALSE(main->panelShown());
    // The viewer shows only the File, View and Help menus on the main window.
    EXPECT_EQ(titles(), (QStringList{"&File", "&View", "&Help"}));

    main->OpenEditor(table, AlbumId, 1);
    settle();
    // Opening the editor replaces the viewer, which is deleted.
    EXPECT_TRUE(viewer.isNull());
    QPointer<TEditForm> editor = qobject_cast<TEditForm*>(main->workingWindow());
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->EditMode);
    EXPECT_EQ(titles(), (QStringList{"&File", "&Edit", "&View", "&Colours", "&Image", "&Help"}));

    // Closing goes back to the browser.
    editor->Close1->trigger();
    settle();
    EXPECT_TRUE(editor.isNull());
    EXPECT_NE(qobject_cast<TShowForm*>(main->workingWindow()), nullptr);

    // A failed load is shown once, the window goes and the browser comes back.
    ui.clear();
    // Picture 99 has no record, so one box is shown and the browser becomes the working window
    // again.
    main->OpenEditor(table, AlbumId, 99);
    settle();
    EXPECT_EQ(ui.texts(), QStringList{QStringLiteral("Cannot locate the Image for Editing.")});
    EXPECT_NE(qobject_cast<TShowForm*>(main->workingWindow()), nullptr);
    main->closeWorkingWindow();
    settle();
}

} // namespace
