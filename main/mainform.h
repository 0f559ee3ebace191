// TMainForm: the frame of every working window. Its creation starts the program up (database
// alias, settings, image pool, sample album, work directory, clean-up); its commands open the
// working windows and the library dialogs; its services serve the working windows.
#pragma once

#include "platform/ui/frame.h"

#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class TArrowButton;
class TOpeningForm;

namespace qv::ui {
class WindowSetup;
}

// Where the browser reopens after the image window or the move/copy window closes.
struct TBrowsingContext {
    QString AlbumID;
    QString Album;
    int Position = 0;
    bool EditMode = false;
};

class TMainForm : public qv::ui::Frame {
    Q_OBJECT
public:
    // programFileDir: the native directory that holds the program file (the application's
    // directory when empty). Creating the window runs the start-up.
    explicit TMainForm(const QString& programFileDir = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    // --- state kept for the working windows ---
    bool StartupSucceeded() const;
    QString ProgramDir() const { return FProgramDir; } // drive path, trailing backslash
    QString WorkDir() const { return FWorkDir; }       // drive path, trailing backslash
    QString HelpFile() const { return FHelpFile; }
    bool Metric() const { return FMetric; }
    bool AlwaysPrompt() const { return FAlwaysPrompt; }
    bool EditorMode() const { return FEditorMode; }
    const TBrowsingContext& RememberedContext() const { return FContext; }
    QString CurrentAlbumTable;
    QString CurrentImageTable;

    // --- services for the working windows ---
    void ShowStatus(const QString& text);
    QString StatusText() const { return statusText(); }
    void HideMainPanel();
    void ShowMainPanel();
    void RememberContext(const QString& albumId, const QString& albumName, int position,
                         bool editMode);

    // --- opening the working windows, one operation per window ---
    void OpenBrowser(const QString& albumId, const QString& albumName, int position);
    void OpenSubSet(const QString& albumId, const QString& albumName, int position);
    void OpenEditor(const QString& pictureTablePath, const QString& albumId, int pictureNumber);
    void OpenViewer(const QString& pictureTablePath, const QString& albumId, int pictureNumber,
                    bool fromSubSet);
    bool OpenMoveFiles(const QString& albumId, const QString& imageTablePath, bool move,
                       bool fromSubSet);

    // Makes sure the drive carries a volume label and a registered media label, asking the
    // user when they are missing; volumeLabel receives the label to record for what is written
    // to the drive.
    void EnsureDriveLabels(QChar driveLetter, QString& volumeLabel);
    // The volume and media label dialog of the acquisition library: true after OK with the
    // label put on the drive in volumeLabel. While it is not set the user is not asked.
    std::function<bool(QChar driveLetter, QString& volumeLabel, QString& mediaLabel)> GetLabels;

    // --- components ---
    QWidget* MainPanel = nullptr;
    TArrowButton* ArrowButton1 = nullptr;
    TArrowButton* ArrowButton2 = nullptr;
    TArrowButton* ArrowButton3 = nullptr;
    TArrowButton* ArrowButton4 = nullptr;
    QMenu* PopupMenu1 = nullptr; // lookups
    QMenu* PopupMenu2 = nullptr; // selecting images

    QMenu* File1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* Utilities1 = nullptr;
    QMenu* ComingSoon1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* AlbumsImages1 = nullptr;
    QAction* SelectionCriteria1 = nullptr;
    QAction* ImageSets1 = nullptr;
    QAction* FileExitItem = nullptr;
    QAction* Categories2 = nullptr;
    QAction* CopyrightInformation2 = nullptr;
    QAction* MediaLabels1 = nullptr;
    QAction* Metric1 = nullptr;
    QAction* Imperial1 = nullptr;
    QAction* AlwaysPrompt1 = nullptr;
    QAction* DontPromptifFixedDrive1 = nullptr;
    QAction* Help2 = nullptr;
    QAction* PackTables1 = nullptr;
    QAction* HelpTopics1 = nullptr;
    QAction* About1 = nullptr;
    QAction* PopCategories = nullptr;
    QAction* PopCopyrightInformation = nullptr;
    QAction* PopMediaLabels = nullptr;
    QAction* PopSelectionCriteria = nullptr;
    QAction* PopImageSets = nullptr;

public slots:
    void AlbumsImagesClick();
    void SelectImages1Click();
    void ImageSets1Click();
    void FileExitItemClick();
    void Categories2Click();
    void CopyrightInformation1Click();
    void CopyrightInformation2Click();
    void MediaLabels1Click();
    void Metric1Click();
    void Imperial1Click();
    void AlwaysPrompt1Click();
    void DontPromptifFixedDrive1Click();
    void Help2Click();
    void PackTables1Click();
    void ComingSoon1Click();
    void HelpTopics1Click();
    void About1Click();
    void ArrowButton2Click();
    void ArrowButton3Click();

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

    void FormCreate();
    void FormShow();
    void FormActivate();
    // False when the close was refused (the open working window would not close).
    bool FormClose();

private:
    void BuildMenus();
    void BuildMainPanel();
    bool PrepareStartup();
    bool PrepareImagePool();
    bool PrepareSampleAlbum(const QString& programLabel);
    void FailStartup(const QString& message);
    void CheckOptionItems();
    void WritePlacement();

    QString FProgramFileDir;
    QString FProgramDir;
    QString FWorkDir;
    QString FHelpFile;
    bool FMetric = true;
    bool FAlwaysPrompt = false;
    bool FEditorMode = false;
    TBrowsingContext FContext;
    qv::ui::WindowSetup* FSetup = nullptr;
    QPointer<TOpeningForm> FSplash;
    bool FShown = false;
};

// What quorv's main does once its QApplication exists and before its first window: the
// application's titles and the platform's start-up. The end-to-end tests call it too.
void PrepareProgram();

// The one main window of the run, for the working windows that serve it.
extern TMainForm* MainForm;

// The marker file in the program directory that the first start leaves behind.
extern const char* const FirstStartMarkerName;
