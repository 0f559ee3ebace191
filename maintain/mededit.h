#pragma once
// The volume and media register: carrying a disk's new volume label into the catalogue, and
// the register editor with its purge of volumes that nothing refers to.
#include "platform/db/cursor.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;
class QTableWidget;
namespace qv::ui {
class WindowSetup;
}

// Shows a progress text ("Albums - Record 3 of 10"); may be empty.
using ProgressText = std::function<void(const QString&)>;

// Rewrites one table's references to oldLabel in field to newLabel, walking the table from its
// first row once; what names the table in the progress texts.
void ReReferenceTable(qv::db::Cursor& table, const QString& field, const QString& oldLabel,
                      const QString& newLabel, const QString& what, const ProgressText& progress);

// Rewrites every reference to oldLabel: the albums' volume labels, the referenced images'
// volume labels and (with includeRegister) the register row's key. An empty oldLabel names no
// volume and rewrites nothing. Database errors reach the caller.
void ReReferenceVolumeLabel(const QString& oldLabel, const QString& newLabel,
                            const ProgressText& progress, bool includeRegister = true);

class TMediaForm : public QDialog {
    Q_OBJECT
public:
    explicit TMediaForm(QWidget* parent = nullptr);
    ~TMediaForm() override;

    QTableWidget* wwDBGrid1;
    QLineEdit* VolLabel;
    QLineEdit* MediaLabel;
    QPushButton* ApplyButton;
    QPushButton* PurgeButton;
    QPushButton* CloseButton;

    bool setUpOk() const;
    // Moves the grid to the register row of the label; false when there is none.
    bool selectVolume(const QString& label);

    void FormCreate();
    void wwDataSource1DataChange();
    void ApplyButtonClick();
    void PurgeButtonClick();
    void CloseButtonClick();
    void FormClose();

protected:
    void done(int result) override;

private:
    void refreshGrid(const QString& keepLabel);
    void applyChanges();
    void reReferenceWithoutRegister(const QString& oldLabel, const QString& newLabel);
    bool purge();

    qv::ui::WindowSetup* setup_;
    qv::db::Cursor VolTable;
    QString rowLabel_;
    QString rowMedia_;
    QString rowDrive_;
};
