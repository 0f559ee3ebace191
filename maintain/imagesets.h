#pragma once
// Image sets: saving the images of a table (its "Album ID" and "Picture Number") under a name,
// as a new set, in place of a set of that name, or added to a set.
#include "maintain/namedlists.h"

class QPushButton;

// Saves the images of the source table (a full path) into the set of that name. A new name
// makes a new set with the next number. An existing name asks whether to replace it in replace
// mode (No gives false) and keeps its number; its members are replaced only once the source
// table has been opened, so a source that cannot be read leaves the set as it was. In add-to
// mode the images the set lacks are added. An image is never added twice. False after a box.
// The writes are one unit of work: a store error on the way (thrown) leaves the set, and the
// list of names, as they were.
bool SaveImageSet(bool replace, const QString& name, const QString& sourceTablePath);

// Removes every member of the set, as one unit of work (joining an open one): a store error on
// the way (thrown) leaves every member there. False after the box of a table that cannot be
// opened.
bool DeleteSetMembers(int setNumber);

class TSetForm : public TNamedListForm {
    Q_OBJECT
public:
    explicit TSetForm(const QString& sourceTablePath, QWidget* parent = nullptr);

    QPushButton* SaveButn = nullptr;
    QPushButton* Button1 = nullptr; // Add To
    QPushButton* Button2 = nullptr; // Rename
    QPushButton* DeleteButn = nullptr;
    QPushButton* BitBtn1 = nullptr; // Cancel

    void SaveButnClick();
    void Button1Click();
    void Button2Click();
    void DeleteButnClick();

protected:
    bool deleteSavedRows(int number) override;

private:
    bool save(bool replace, const QString& name);

    QString sourceTablePath_;
    bool membersKept_ = false; // a delete whose members could not be removed
};
