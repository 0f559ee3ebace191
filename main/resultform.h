// TResultForm: the sub-set window. It browses the albums and images of a selection or an image
// set (the main window's CurrentAlbumTable and CurrentImageTable), shows the current image's
// information and categories, and offers viewing, copying, exporting and printing of the
// sub-set. It never edits catalogue records.
#pragma once

#include "kit/igear.h"
#include "platform/data/controls.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class TMainForm;

namespace qv::ui {
class WindowSetup;
}

class TResultForm : public QWidget {
    Q_OBJECT
public:
    explicit TResultForm(TMainForm* mainForm, QWidget* parent = nullptr);
    ~TResultForm() override;

    // Opens the window's tables on the main window's current sub-set tables (after loading an
    // image set when fromImageSet) and goes to the album and position when they are given.
    void InitSubSet(const QString& albumId, const QString& albumName, int position,
                    bool fromImageSet);
    bool SubSetReady() const;
    bool SubSetHandOver = false;

    // Builds a one-album album table in QRYALBUM.DB's structure (work directory + "ANS2.DB")
    // holding the current album, so that a report prints only that album. path receives it.
    bool MakeAlbumAnswer(QString& path);

    // The image-set loading of an image-set sub-set: picks the set (false when cancelled) and
    // rebuilds the sub-set tables. Until they are set the window cannot open on an image set.
    std::function<bool(int& setNumber)> GetImgSetNum;
    std::function<bool(TResultForm* form, int setNumber, QString& albumTable, QString& imageTable)>
        LoadImageSet;

    // The commands that other parts of the program bring: each stays disabled while its name
    // (the action's object name) is in this set.
    static const QSet<QString>& PendingCommands();
    // The pending commands of each area (printing, operations and the active drive, image
    // sets), kept in that area's file.
    static const QSet<QString>& PendingPrintCommands();
    static const QSet<QString>& PendingOperationCommands();
    static const QSet<QString>& PendingImageSetCommands();

    TMainForm* MainForm() const { return FMainForm; }

    // --- image operations (main/resultform_ops.cpp) ---
    // The kit image that the window's operation routine holds between its calls; none when
    // the window is created.
    HIGEAR OperationKitImage = 0;

    // --- image sets (main/resultform_sets.cpp) ---
    // Whether the window shows the shared LKALBUM.DB or FOTOINFO.DB, which its
    // removals never touch; and the reopening of its album and image tables under the names
    // given (false when one does not open).
    bool ShowsSharedTables() const;
    bool ReopenSubSetTables(const QString& albumTable, const QString& imageTable);
    // Asks the question before a removal from the sub-set; false without asking while the
    // window shows the shared tables.
    bool ConfirmRemoval(const QString& question) const;

    // --- components ---
    qv::data::Dataset Table1; // albums of the sub-set
    qv::data::Dataset Table2; // images of the current album
    qv::data::Dataset Table3; // categories of the current image
    qv::data::Dataset Table4; // the current album's picture table (image operations)
    qv::data::DataGrid* AlbumGrid = nullptr;
    qv::data::DataGrid* ThumbGrid = nullptr;
    qv::data::DataGrid* CatGrid = nullptr;
    QTabWidget* TabbedNotebook1 = nullptr;
    QLabel* Label3 = nullptr;  // "Date Entered"
    QLabel* Label16 = nullptr; // copyright information
    QLabel* Label18 = nullptr; // "File Name"
    qv::data::DbLineEdit* DBEdit1 = nullptr;
    qv::data::DbLabel* DBText6 = nullptr;
    QLabel* SubLabel = nullptr;

    QMenu* File1 = nullptr;
    QMenu* Print1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* PrintAlbum1 = nullptr;
    QAction* SelectImages1 = nullptr;
    QAction* LoadImageSet1 = nullptr;
    QAction* SaveasImageSet1 = nullptr;
    QAction* AlbumsandImages1 = nullptr;
    QAction* ResetActiveDrive1 = nullptr;
    QAction* Close1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* CurrentImage1 = nullptr;
    QAction* AsThumbnails1 = nullptr;
    QAction* Upto4page1 = nullptr;
    QAction* page1 = nullptr;
    QAction* ImageInformation2 = nullptr;
    QAction* AsThumbnails2 = nullptr;
    QAction* Upto4imagespage1 = nullptr;
    QAction* N1imagepage1 = nullptr;
    QAction* ImageInformation1 = nullptr;
    QAction* ViewImage1 = nullptr;
    QAction* PrintImage1 = nullptr;
    QAction* SavetoFile1 = nullptr;
    QAction* CopytoClipboard1 = nullptr;
    QAction* DeletefromSet2 = nullptr;
    // The album pop-up's print items, with the handlers of Print, Current Album.
    QAction* AsThumbnails3 = nullptr;
    QAction* Upto4page2 = nullptr;
    QAction* page2 = nullptr;
    QAction* ImageInformation3 = nullptr;
    QAction* CopyFiles1 = nullptr;
    QAction* ExporttoFiles1 = nullptr;
    QAction* DeletefromSet1 = nullptr;

public slots:
    void SelectImages1Click();
    void LoadImageSet1Click();
    void SaveasImageSet1Click();
    void AlbumsandImages1Click();
    void ResetActiveDrive1Click();
    void Close1Click();
    void Exit1Click();
    void CurrentImage1Click();
    void AsThumbnails1Click();
    void Upto4page1Click();
    void page1Click();
    void ImageInformation2Click();
    void AsThumbnails2Click();
    void Upto4imagespage1Click();
    void N1imagepage1Click();
    void ImageInformation1Click();
    void ViewImage1Click();
    void SavetoFile1Click();
    void CopytoClipboard1Click();
    void ExporttoFiles1Click();
    void CopyFiles1Click();
    void DeletefromSet1Click();
    void DeletefromSet2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void FormShow();
    void FormClose();
    void DataSource1DataChange();
    void DataSource2DataChange();

private:
    void BuildMenus();
    void BuildControls();
    // Enables a command when on, unless another part of the program has yet to bring it.
    void EnableCommand(QAction* action, bool on);

    TMainForm* FMainForm;
    qv::ui::WindowSetup* FSetup;
    bool FShown = false;
    bool FClosed = false;
};
