#pragma once
// The lookup-list editors: the category list LKCATS.DB (TCategoryForm) and the copyright-notice
// list LKCOPY.DB (TCopyrightForm). Both are one design: a value is inserted, changed or deleted,
// and a change or deletion is carried at once into the image table, the saved selection criteria
// and the current selection criteria of the work directory.
#include "maintain/modalresult.h"
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/ui/windowsetup.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// What differs between the two editors: their tables and their texts.
struct LookupListDef {
    QString lookupTable; // in the program directory, through the alias
    QString field;       // the lookup field, the same name in every table below
    int valueLength = 30;
    QString imageTable;
    bool imageRowsDeleted = true; // false: a deleted value is cleared from the image rows
    QString savedTable;           // saved selection criteria, through the alias
    QString currentTable;         // current selection criteria, in the work directory

    QString caption;
    QString fieldLabel;
    QString openError;
    QString duplicateText;
    QString blankChangeText; // empty: a blank change only beeps
    QString insertHint;
    QString changeHint;
    QString changeQuestion; // %1 the old value, %2 the new one
    QString deleteQuestion; // %1 the value
    // Error boxes of a table that cannot be opened: image, saved, current; change then delete.
    QString changeErrors[3];
    QString deleteErrors[3];
};

const LookupListDef& CategoryListDef();
const LookupListDef& CopyrightListDef();

// A change or deletion of a value is one unit of work: it reaches the image table, the saved
// criteria and (when its file exists) the current criteria in workDir, in that order, and then
// the lookup row itself, all kept or none. When one of the three tables cannot be opened the
// unit is undone and the result is the error box text of that table (shown by the caller);
// other failures undo the unit and throw. Empty after success.
//
// A change rewrites every row that holds the old value; a row of a table keyed on the value that
// already holds the new value under the same key is merged into it. A deletion removes the rows
// (image rows of the copyright list keep their record and lose the value) and the lookup row.
QString ChangeLookupValue(const LookupListDef& list, const QString& workDir,
                          const QString& oldValue, const QString& newValue);
QString DeleteLookupValue(const LookupListDef& list, const QString& workDir, const QString& value);

class TLookupEditForm : public QDialog {
    Q_OBJECT
public:
    TLookupEditForm(const LookupListDef& list, const QString& workDir, QWidget* parent = nullptr);
    ~TLookupEditForm() override;

    QLabel* FieldLabel = nullptr;
    QLineEdit* Edit1 = nullptr;
    qv::data::DataGrid* wwDBGrid1 = nullptr;
    QPushButton* InsertButn = nullptr;
    QPushButton* OverButn = nullptr;
    QPushButton* DeleteButn = nullptr;
    QPushButton* CloseButn = nullptr;
    QMenu* PopupMenu1 = nullptr;
    qv::data::Dataset Table1;

    bool setUpOk() const { return setup_.ready(); }

    void FormCreate();
    void FormActivate();
    void wwDataSource1DataChange();
    void wwDBGrid1MouseDown(const QPoint& position);
    void InsertButnClick();
    void OverButnClick();
    void DeleteButnClick();
    void CloseButnClick();

protected:
    // The dialog's result: OK after a set-up that succeeded, however it was closed; Abort
    // after a failed one.
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    // Runs a change or deletion under the hourglass, the list read again in the same unit with
    // landOn (or the row after it) selected. After a failure the list shows the rows as they
    // are, the selected one as before; a table that could not be opened is reported then.
    void runPropagation(const qv::db::Bookmark& selected, const QString& landOn,
                        const std::function<QString()>& propagate);
    void showListAgain(const qv::db::Bookmark& selected);

    const LookupListDef& list_;
    QString workDir_;
    qv::ui::WindowSetup setup_{this};
    bool activated_ = false;
};

class TCategoryForm : public TLookupEditForm {
    Q_OBJECT
public:
    explicit TCategoryForm(const QString& workDir, QWidget* parent = nullptr)
        : TLookupEditForm(CategoryListDef(), workDir, parent) {}
};

class TCopyrightForm : public TLookupEditForm {
    Q_OBJECT
public:
    explicit TCopyrightForm(const QString& workDir, QWidget* parent = nullptr)
        : TLookupEditForm(CopyrightListDef(), workDir, parent) {}
};
