#pragma once
// The named lists of the catalogue: image sets (IMGSETNM.DB) and saved selection criteria
// (CATALOG.DB). Each entry has a name (the key) and a number that ties its saved rows
// together. Here: the numbering, the save dialogs' shared frame (the list of names with Rename
// and Delete) and the pickers that return an entry's number.
#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"
#include "platform/db/cursor.h"
#include "platform/ui/windowsetup.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <initializer_list>

class QLineEdit;
class QPushButton;

struct NamedListDef {
    QString table;       // names table, through the alias
    QString nameField;   // its key
    QString numberField; // the entry's number
    QString numberIndex; // the index on the number
    QString openError;   // set-up failure of a dialog over the list
};

const NamedListDef& ImageSetListDef();
const NamedListDef& CriteriaListDef();

// The number a new entry gets: the highest number present plus 1, or 1 when the list is empty.
// The cursor is any open cursor on the names table; its index is left as it was.
int NextListNumber(qv::db::Cursor& names, const NamedListDef& list);

// Deletes every row of the table (open on a key that leads with the number) that belongs to
// the number.
void DeleteRowsOfNumber(qv::db::Cursor& table, int number);

// The frame of the two save dialogs: a grid over the names, and Rename and Delete.
class TNamedListForm : public QDialog {
    Q_OBJECT
public:
    qv::data::Dataset Table1;
    qv::data::DataGrid* wwDBGrid1 = nullptr;

    bool setUpOk() const { return setup_.ready(); }
    // The selected entry's name and number; empty and 0 without one.
    QString selectedName() const;
    int selectedNumber() const;

protected:
    TNamedListForm(const NamedListDef& list, const QString& gridTitle, QWidget* parent);
    ~TNamedListForm() override;

    void FormCreate();
    // Asks for the new name and renames the selected entry unless the name is taken.
    void RenameSelected(const QString& caption, const QString& takenText);
    // Asks the question (%1 the name) and deletes the selected entry after its saved rows.
    void DeleteSelected(const QString& question);
    virtual bool deleteSavedRows(int number) = 0;
    // Lays the grid out beside a column of the command buttons, Cancel at its foot.
    void placeButtons(std::initializer_list<QPushButton*> commands, QPushButton* cancel);
    // Runs a save with the list's display suspended; after a save that failed, shows the names
    // again (one that worked closes the form).
    bool saveFrozen(const std::function<bool()>& save);
    void done(int result) override;

    const NamedListDef& list_;
    QString gridTitle_;
    qv::ui::WindowSetup setup_{this};
};

// A picker: a grid of the names; Load closes with OK and remembers the entry's number.
class TLoadListForm : public QDialog {
    Q_OBJECT
public:
    qv::data::Dataset Table1;
    qv::data::DataGrid* wwDBGrid1 = nullptr;
    QLineEdit* Edit1 = nullptr; // hidden: the selected name
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    int chosenNumber = -999;

    void FormCreate();
    void wwDataSource1DataChange();
    void OKBtnClick();

protected:
    TLoadListForm(const NamedListDef& list, const QString& caption, const QString& gridTitle,
                  const QString& notFoundText, QWidget* parent);
    ~TLoadListForm() override;

private:
    const NamedListDef& list_;
    QString gridTitle_;
    QString notFoundText_;
    qv::ui::WindowSetup setup_{this};
};

class TLoadSetform : public TLoadListForm {
    Q_OBJECT
public:
    explicit TLoadSetform(QWidget* parent = nullptr);
};

class TLoadCatForm : public TLoadListForm {
    Q_OBJECT
public:
    explicit TLoadCatForm(QWidget* parent = nullptr);
};
