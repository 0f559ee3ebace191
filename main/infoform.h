// TInfoForm: the album information dialog. It shows where an album's picture table lives and
// on which medium: the album's name, the picture table's file name, its location, the volume
// label and the media label registered for that volume. It only reads the tables.
#pragma once

#include "platform/data/controls.h"
#include "platform/data/dataset.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace qv::ui {
class WindowSetup;
}

extern QString AlbumInfoAlbumId; // the album the dialog shows
extern bool AlbumInfoReady;      // the dialog's set-up succeeded

class TInfoForm : public QDialog {
    Q_OBJECT
public:
    // Sets the dialog up for AlbumInfoAlbumId; a failure closes it at its first show.
    explicit TInfoForm(QWidget* parent = nullptr);
    ~TInfoForm() override;

    qv::data::Dataset* Table1; // LKALBUM.DB by key, with RealTableName
    qv::data::Dataset* Table2; // VOLLABEL.DB, the register row of the album's volume
    qv::data::DbLabel* AlbumText;
    QLabel* Label2; // "Table Name:"
    qv::data::DbLabel* DBText2;
    qv::data::DbLabel* LocationText;
    qv::data::DbLabel* VolumeText;
    qv::data::DbLabel* MediaText;
    QPushButton* Button1;

private:
    void FormCreate();
    void DataSource1DataChange();

    qv::ui::WindowSetup* FSetup;
};

// Shows the dialog for the album modally.
void ShowAlbumInformation(const QString& albumId);
