#pragma once
// TPackForm: packs the shared catalogue tables, the image-set and saved-criteria tables and the
// album picture tables. Each table is rebuilt record by record into a fresh copy beside it; the
// copy takes the table's place only once it is complete, so a failure at any step leaves the
// table (or, at the very end, its complete packed copy) in place. A pack stopped between moving
// the table aside and moving the copy in leaves the table under its set-aside name, from where
// the next start or the next pack of it puts it back.

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qv::data {
class Dataset;
class DataGrid;
} // namespace qv::data
namespace qv::ui {
class WindowSetup;
}

class TPackForm : public QWidget {
    Q_OBJECT
public:
    explicit TPackForm(QWidget* parent = nullptr);
    ~TPackForm() override;

    QCheckBox* MainButn = nullptr;
    QCheckBox* SetsButn = nullptr;
    QCheckBox* ATButn = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* AllButn = nullptr;
    QRadioButton* SelectButn = nullptr;
    qv::data::DataGrid* DBGrid1 = nullptr;
    qv::data::Dataset* LkATable = nullptr;
    QPushButton* PackButn = nullptr;
    QPushButton* CloseButn = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;

    bool PackWindowReady() const;
    bool Packing() const { return FPacking; }

public slots:
    void PackButnClick();
    void AllButnClick();
    void SelectButnClick();
    void ATButnClick();
    void CloseButnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend void InitPackTables(TPackForm* form);
    bool PackGroup(const QStringList& tables, const QStringList& texts);
    bool PackAlbum();
    void EndCommand();

    qv::ui::WindowSetup* FSetup = nullptr;
    bool FPacking = false;
};

// Opens the album list; a failure marks the window to close at its first show.
void InitPackTables(TPackForm* form);

// Packs one table: TableDir is its directory with a trailing backslash, TableName its file name
// with ".DB". WorkDrive and WorkDir name the work directory, where nothing of the table is put
// any more (the packed copy is built beside the table). True when the table is packed.
bool PackTable(TPackForm* form, const QString& WorkDrive, const QString& TableDir,
               const QString& TableName, const QString& WorkDir, const QString& ProgressText);

// The free bytes a pack of the table needs beside it: 1.2 times its blob file ("BASE.MB") when
// there is one, else 1.5 times the table file; -1 when the table file cannot be read.
qint64 PackSpaceNeeded(const QString& TableDir, const QString& TableName);

// The steps of one table's pack, in their order.
enum class PackStep { CreateCopy, CopyRecord, SetAside, PutInPlace, RemoveOld };
// Called before each step (CopyRecord before each record); an exception thrown from it makes
// the step fail. For exercising the recovery of each step; empty in the program.
void SetPackStepHook(std::function<void(PackStep)> hook);

// The packed copy beside the table ("FOTOINFO.DB" gives "FOTOINFO_PACK.DB"), and the name under
// which the table waits while its copy is moved into place ("FOTOINFO_OLD.DB"). The pack's file
// steps are recorded like a unit of work's: a pack stopped part-way is undone by the pack
// itself, or by the next start after a kill (qv::db::recoverUnits), and once the copy is in
// place the set-aside table goes.
QString PackCopyName(const QString& TableName);
QString PackAsideName(const QString& TableName);
