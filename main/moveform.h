#pragma once
// TMoveForm: moves or copies the referenced files of one album to a directory and re-points
// each record at the file's new place.

#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::data {
class Dataset;
class DataGrid;
class DbLineEdit;
} // namespace qv::data
namespace qv::ui {
class WindowSetup;
}

enum class MoveAnswer { No, Yes, Cancel, All };

class TMoveForm : public QWidget {
    Q_OBJECT
public:
    explicit TMoveForm(QWidget* parent = nullptr);
    ~TMoveForm() override;

    qv::data::Dataset* FotoTable = nullptr;
    qv::data::DataGrid* wwDBGrid1 = nullptr;
    qv::data::DbLineEdit* wwDBEdit1 = nullptr;
    QPushButton* AllButn = nullptr;
    QPushButton* NoneButn = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* MoveButn = nullptr;
    QPushButton* CloseButn = nullptr;

    bool MoveWindowReady() const;
    bool MoveMode = false;
    bool MoveFromSubSet = false;
    bool RelocateThis = false;
    bool RelocateAll = false;
    bool ContinueRun = false;
    MoveAnswer LastAnswer = MoveAnswer::No;
    // The file in hand once MoveOneFile has put it in its new place: a moved file's source
    // (native), removed only once the record has followed, and whether the new place is a
    // file made anew, removed again when the record cannot follow.
    QString PendingSource;
    bool TargetMadeAnew = false;

    // Selects the list's rows by their numbers, counted from 0, in that order.
    void SelectRows(const QList<int>& rows);

public slots:
    void MoveButnClick();
    void CloseButnClick();
    void AllButnClick();
    void NoneButnClick();
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend bool InitMoveFiles(TMoveForm*, const QString&, const QString&, bool, bool);
    qv::ui::WindowSetup* FSetup = nullptr;
    bool FRunning = false;
};

// Fills the window for the album's referenced images of the image table; false (after its
// message) when the table cannot be opened or holds no reference of the album.
bool InitMoveFiles(TMoveForm* form, const QString& AlbumID, const QString& ImageTablePath,
                   bool Move, bool FromSubSet);

// One file of a run: true when the file is in its new place (NewFile) and its record is to be
// re-pointed.
bool MoveOneFile(TMoveForm* form, bool Move, const QString& OldFile, const QString& OldVolume,
                 const QString& DestDir, QString& NewFile);

// Moves the referenced file of the image dataset's current record to a directory the user
// chooses and re-points the record, which is posted at once. True when the file moved.
bool MoveImageFile(qv::data::Dataset* images);
