#pragma once
// The end-to-end world: the program started as quorv starts it, over a copy of the build's
// program directory at C:\QUORV\ in this run's own home (drive C), with real photographs in
// C:\PICS\. A test drives it as a user does: menus triggered, keys typed into the focused
// control, buttons clicked, and Qt's own file and directory dialogs answered through their
// widgets. Only message boxes are answered by a script (their texts are the system's own).
//
// The seams that the unit tests fill, and the end-to-end tests that walk the real path behind
// each instead:
// - message boxes and beeps (qv::ui::setMessageResponder, setBeepResponder; ScriptedUi): the
//   one seam kept here, standing for the person who answers.
// - file dialogs (setFileDialogResponder; ScriptedUi::fileAnswer): Qt's own dialog in
//   FirstDay.PhotographsAddedThroughTheFileDialogAreStoredOrReferencedByTheirDrivePaths (open,
//   several files), Imaging.AnImageRotatedAndReducedTo256ColoursIsSavedAsAPngWhereverTheUserTypes
//   (Save As with its file type), Imaging CopyToFile (Copy to File).
// - directory dialogs (setDirectoryDialogResponder): no command of the catalogue opens Qt's
//   directory dialog; the program's own directory dialogs are below.
// - the move window's directory dialog (SetDiryDialogRunner): Maintenance.
//   TheMoveAndCopyWindowPutsTheSelectedFilesThereAndRepointsTheirRecords and
//   TheBrowserMovesTheCurrentImagesFileToATypedDirectory.
// - the acquisition library's calls (setAcquireCaller): every FirstDay test and every road
//   through addFiles().
// - the maintenance library's calls (setExportDirCaller, setSaveImageSetCaller,
//   setPickImageSetCaller, SetNamePromptResponder): Imaging.
//   AnAlbumIsExportedIntoTheDirectoryChosenWithAListOfItsImages (the export directory dialog),
//   Selection.TaggedImagesBecomeAnImageSetThatOpensAgain and
//   ACaptionSearchOpensTheSubSetAndItsResultIsKeptAsASet (saving, naming and picking sets);
//   the new-album and find dialogs in FirstDay and Maintenance.
//   FindImageFileSearchesTheDriveAndStoresOnlyTheSameImagesNewPlace.
// - the report library's calls and the report engine's presenters (setReportCaller,
//   setPreviewPresenter, setReportSetupPresenter, setPrinterSetupFunction, the printer dialog
//   responder): Selection.AnAlbumPrintsToPdfAsThumbnailsAndOneImagePerPage and
//   AnAlbumCriterionAndItsImageNumbersSelectTheirImages print through the report dialogs and
//   Qt's print dialog to PDF files, and Barrier.
//   AReportOverADamagedPictureTableShowsAnErrorAndTheProgramGoesOn prints an album whose
//   picture table is damaged on disk.
// - the pack window's step hook (SetPackStepHook): Maintenance.
//   PackingKeepsEveryRecordAndPacksOnlyWhatIsChosen.
// - the drive map's mount table and settings directory (setMountSources, setSettingsDirectory,
//   DriveSandbox) and the table store's path translator (setPathTranslator): every test here
//   runs on the host's own mounts and the user's settings file, with the start-up's
//   translation (PrepareProgram).
// - the kit's library path (SetImageGearLibraryPath, the fake kit): every test here loads the
//   real kit.
// Not walked here: the criteria window's saved-criteria callers (setCatalogueNumberCaller,
// setSaveCatalogueCaller) and Reset Active Drive (setResetDriveCaller); the saved criteria are
// proven by the maintenance library's round-trip test through its real dialogs. The desktop's
// opener has no seam: it runs xdg-open, which the acquisition tests point at a desktop program
// of their own (FakeDesktop), succeeding and failing.
#include "platform/ui/scriptedui.h"

#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <ostream>

// Texts in the failure messages of gtest as text.
void PrintTo(const QString& text, std::ostream* out);

class QAbstractButton;
class QAbstractItemView;
class QModelIndex;
class QTimer;
class TMainForm;

namespace qv::e2e {

// --- the home and the program directory ---
QString home();                             // this run's home: drive C
QString hostPath(const QString& drivePath); // the host path of a drive path (which must exist)
QString programHostDir();                   // the copied program directory
inline QString programDir() {
    return QStringLiteral("C:\\QUORV\\");
}

// Copies a real photograph (one of Debian's wallpapers, by its name: "Autumn", "Kite", ...;
// 2560 x 1600 JPEGs) to the drive path given ("C:\\PICS\\AUTUMN.JPG"). Returns its bytes.
QByteArray copyPhoto(const QString& wallpaper, const QString& drivePath);
// The wallpapers that are there to copy, by name.
QStringList wallpaperNames();
// Writes a PNG made here (width x height, a gradient) to the drive path. Returns its bytes.
QByteArray writePng(const QString& drivePath, int width, int height);
QByteArray readFile(const QString& drivePath);

// --- the program ---
class Program {
public:
    // Starts the program from programDir() (copying the program directory on the first start
    // of the run) and waits until its start-up has ended.
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    TMainForm* main() const { return form_; }
    // Ends the program as a user does (File, Exit) and starts it again over the same home.
    void restart();
    // The script of message-box answers and the boxes shown.
    qv::ui::ScriptedUi& ui() { return *ui_; }
    // The texts of the boxes shown so far, joined, for the failure messages of a test.
    QString boxes() const;

private:
    void start();
    void stop();
    std::unique_ptr<qv::ui::ScriptedUi> ui_;
    TMainForm* form_ = nullptr;
    QTimer* watchdog_ = nullptr;
};

// --- driving windows ---
// Lets events run until the condition holds or the time is up; returns the condition.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000);
// Lets queued work run for a moment.
void settle(int ms = 50);
// The action of that object name anywhere in the window's menus; null when there is none.
QAction* findAction(QWidget* window, const QString& objectName);
// Triggers it (it must exist and be enabled) as a click on the menu item does.
void trigger(QWidget* window, const QString& objectName);
// The visible button whose text, without its '&', is the text given; null when none.
QAbstractButton* findButton(QWidget* parent, const QString& text);
// Clicks the button with the mouse.
void click(QAbstractButton* button);
void click(QWidget* parent, const QString& buttonText);
// Clicks an item of a list, tree or grid as the user does (with Ctrl for a multi-selection).
void clickIndex(QAbstractItemView* view, const QModelIndex& index,
                Qt::KeyboardModifiers modifiers = {});
// Clicks the first cell of the row, as a user picks a thumbnail or a name.
void clickRow(QAbstractItemView* view, int row, Qt::KeyboardModifiers modifiers = {});
// The rows of the grid, every row fetched.
int allRows(QAbstractItemView* view);
// The row of the grid whose cells show the text (spaces around it aside); -1 when none does.
int rowShowing(QAbstractItemView* view, const QString& text);
// Gives the widget the keyboard focus in its active window and types the text into it.
void typeInto(QWidget* widget, const QString& text, bool replace = true);
// A visible widget of that type (a top-level window, a working window inside the main window or
// a control), the newest first; null when none.
template <typename T> T* findVisible();
QWidget* activeModal();

// A modal dialog that will open: when the next modal widget of type T (with that title when one
// is given) becomes active, act runs on it. Steps queue up and run in order, each on its own
// dialog; a step whose dialog does not come within the timeout fails the test and the modal
// widget then active is rejected, so a test never hangs. Call before the command that opens it.
void onModal(const QString& className, const QString& title,
             const std::function<void(QWidget*)>& act, int timeoutMs = 30000);
template <typename T>
void onModal(const std::function<void(T*)>& act, const QString& title = QString()) {
    onModal(QString::fromLatin1(T::staticMetaObject.className()), title,
            [act](QWidget* w) { act(static_cast<T*>(w)); });
}
// True when every queued step has run.
bool modalStepsDone();
// While a program runs, a modal window that no step drives and no step waits for (one the test
// did not expect, or one a step left open) fails the test, named, and is closed within half a
// minute: nobody would answer it.

// Qt's own file dialog, answered as a user does: types into its name box (a name, several
// quoted names, or a drive path) and presses Enter.
void answerFileDialog(QFileDialog* dialog, const QString& typed);

// --- the catalogue ---
// Every record of a table (drive path or ":QUORVELLA:NAME.DB"), in key order.
QList<QVariantMap> rows(const QString& table);

// --- implementation of the templates ---
QList<QWidget*> visibleWidgets();
template <typename T> T* findVisible() {
    const QList<QWidget*> widgets = visibleWidgets();
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
        if (auto* w = qobject_cast<T*>(*it))
            return w;
    return nullptr;
}

} // namespace qv::e2e
