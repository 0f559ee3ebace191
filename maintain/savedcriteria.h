#pragma once
// Saved selection criteria: the criteria tables of the work directory copied under a name into
// the five saved-criteria tables.
#include "maintain/namedlists.h"

class QPushButton;

// Saves the criteria tables of workDir under the name: a new name gets the next number; an
// existing one asks whether to replace it (No gives false) and keeps its number. Every criteria
// table and saved table is opened before anything is written, so a table that cannot be opened
// leaves the saved criteria as they were (false after its box); the writes are one unit of
// work, so a store error on the way (thrown) leaves them as they were too.
bool SaveCriteria(const QString& name, const QString& workDir);

// Removes the saved rows of the number from the five saved tables, as one unit of work; false
// after the box of a table that cannot be opened, every saved table as it was.
bool DeleteCriteriaRows(int catalogueNumber);

class TCatalForm : public TNamedListForm {
    Q_OBJECT
public:
    explicit TCatalForm(const QString& workDir, QWidget* parent = nullptr);

    QPushButton* SaveButn = nullptr;
    QPushButton* Button1 = nullptr; // Rename
    QPushButton* DeleteButn = nullptr;
    QPushButton* BitBtn1 = nullptr; // Cancel

    void SaveButnClick();
    void Button1Click();
    void DeleteButnClick();

protected:
    bool deleteSavedRows(int number) override;

private:
    QString workDir_;
    bool savedRowsKept_ = false; // a delete whose saved rows could not be removed
};
