// TQueryForm: the selection-criteria window. The criteria live in six work tables in the work
// directory (QALBUM.DB, QPOSITN.DB, QFOTOINF.DB, QCATEGOR.DB, QIMGTYPE.DB, QCOPY.DB), which
// outlive the window; the window edits them through grids and edit fields, checks entries
// against the lookup lists, saves and loads named sets of criteria, and starts the selection
// run. A successful run hands over to the sub-set window.
#pragma once

#include "platform/data/controls.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class TMainForm;

namespace qv::ui {
class WindowSetup;
}

// The text that each validated field showed last; a validator checks only a value that
// differs from it. Empty at program start.
extern QString LastAlbumText;
extern QString LastCategoryText;
extern QString LastImageTypeText;
extern QString LastCopyrightText;

class TQueryForm : public QWidget {
    Q_OBJECT
public:
    explicit TQueryForm(TMainForm* mainForm, QWidget* parent = nullptr);
    ~TQueryForm() override;

    bool CriteriaWindowReady() const;
    // The window cannot go on (its criteria tables are gone): it closes at its next chance.
    void ClearCriteriaWindowReady();
    bool CriteriaHandOver = false;
    // True while a selection run is in progress: the window's commands wait, and a close is
    // put off until the run ends.
    bool Running() const { return FRunning; }

    // The maintenance library's dialogs for saved criteria and the active drive. A command
    // whose dialog is not there stays disabled.
    std::function<bool(const QString& workDir)> ShowSaveCatalogue;
    std::function<bool(int& catalogueNumber)> GetCatalNum;
    std::function<bool()> ResetDrive;

    TMainForm* MainForm() const { return FMainForm; }

    // --- components ---
    qv::data::Dataset QAlbumTable, QPositnTable, QFotoTable, QCatTable, QCopyTable, QImgTypeTable;
    qv::data::Dataset LkAlbumTable, LKCategoryTable, LkCopyTable, LkImgTypTable;
    QToolButton* DoItButton = nullptr;
    QToolButton* ClearButton = nullptr;
    QTabWidget* TabbedNotebook1 = nullptr;
    qv::data::DataGrid* wwDBGrid1 = nullptr; // albums
    qv::data::DataGrid* wwDBGrid2 = nullptr; // copyright notices
    qv::data::DataGrid* wwDBGrid3 = nullptr; // categories
    qv::data::DataGrid* wwDBGrid4 = nullptr; // image types
    qv::data::DbLineEdit* CaptionEdit = nullptr;
    // "From.." and "To.." edits by criteria field name ("Date Taken Min", ...).
    QList<qv::data::DbLineEdit*> RangeEdits;
    qv::data::DbRadioGroup* RadioGroup1 = nullptr; // image files
    qv::data::DbRadioGroup* RadioGroup2 = nullptr; // copyright restricted
    QLabel *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr;
    QLabel *Label16 = nullptr, *Label17 = nullptr, *Label18 = nullptr;

    QMenu* File1 = nullptr;
    QMenu* SearchMenu = nullptr;
    QAction* ClearSearch1 = nullptr;
    QAction* LoadSearchCriteria1 = nullptr;
    QAction* SaveSearchCriteria1 = nullptr;
    QAction* AlbumsandImages1 = nullptr;
    QAction* ResetActiveDrive1 = nullptr;
    QAction* Close1 = nullptr;
    QAction* Search1 = nullptr;
    QMenu* PopupMenu1 = nullptr; // albums
    QMenu* PopupMenu2 = nullptr; // categories
    QMenu* PopupMenu3 = nullptr; // image types
    QMenu* PopupMenu4 = nullptr; // copyright notices

    // --- operations ---
    void PrepareQueryTables();
    // False when a table refused its pending row (after its own message): the row stays in
    // edit, and the command that posted goes no further.
    bool PostCriteria();
    // False, with nothing deleted, when PostCriteria is refused.
    bool ClearCriteria();
    bool LoadCatalogue(int catalogueNumber);

public slots:
    void ClearSearch1Click();
    void LoadSearchCriteria1Click();
    void SaveSearchCriteria1Click();
    void AlbumsandImages1Click();
    void ResetActiveDrive1Click();
    void Close1Click();
    void Search1Click();
    void Inser1Click();
    void Delete1Click();
    void MenuItem1Click();
    void MenuItem2Click();
    void MenuItem3Click();
    void MenuItem4Click();
    void MenuItem5Click();
    void MenuItem6Click();
    void Label5Click();
    void Label6Click();
    void Label7Click();
    void Label16Click();
    void Label17Click();
    void Label18Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void BuildControls();
    void InstallFieldHandlers();
    void FormClose();
    void RefreshCriteria();
    void EnableCommands(bool on);
    // Delete from a grid's pop-up: cancels an insertion, else deletes the current row.
    static void DeleteRow(qv::data::Dataset& table);
    bool QAlbumTableAlbumValidate(const QVariant& value);
    bool LookupValidate(qv::data::Dataset& list, QString& lastText, const QVariant& value,
                        const QString& blankText, const QString& invalidText);
    qv::data::PostErrorAction QAlbumTablePostError(const qv::db::DbError& error);
    qv::data::BeforePostAction QAlbumTableBeforePost();

    TMainForm* FMainForm;
    qv::ui::WindowSetup* FSetup;
    bool FShown = false;
    bool FClosed = false;
    bool FRunning = false;
    bool FCloseWanted = false;
};

// Runs the selection over the window's criteria tables; on success the main window's
// CurrentAlbumTable and CurrentImageTable name QRYALBUM.DB and QRYFOTO.DB.
bool RunSelection(TQueryForm* window, const QString& workDir);
