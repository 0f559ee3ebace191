#pragma once
// The volume and media register: carrying a disk's new volume label into the catalogue, and
// the register editor with its purge of volumes that nothing refers to.
#include "maintain/bulkupdate.h"
#include "platform/db/cursor.h"

#include <QDialog>
#include <QString>
#include <functional>

namespace qv::db {
class Connection;
}
class QLineEdit;
class QPushButton;
class QTableWidget;
namespace qv::ui {
class WindowSetup;
}

// Rewrites one attached table's references to oldLabel in field to newLabel, every row once,
// with the table's progress texts.
void ReReferenceTable(const BulkTable& table, const QString& field, const QString& oldLabel,
                      const QString& newLabel, const ProgressText& progress);

// Rewrites every reference to oldLabel: the albums' volume labels, the referenced images'
// volume labels and (with includeRegister) the register row's key, as one unit of work (the
// caller's when one is open). An empty oldLabel names no volume and rewrites nothing. Database
// errors reach the caller, every table as before.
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
    void relabelVolume(const QString& rowLabel, const QString& rowDrive, const QString& newLabel,
                       bool mediaChanged, const QString& newMedia);
    QString attachReferences(qv::db::Connection& c, QString* albums, QString* images);
    bool purge();

    qv::ui::WindowSetup* setup_;
    qv::db::Cursor VolTable;
    QString rowLabel_;
    QString rowMedia_;
    QString rowDrive_;
};
