// AlbumLookupDlg: the "Select Album" dialog with which a move chooses its destination album.
#pragma once

#include <QDialog>
#include <QString>

class QListWidget;

class TAlbumLookupDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAlbumLookupDlg(QWidget* parent = nullptr);

    QListWidget* AlbumList;
    // The chosen album's id; empty when none is chosen.
    QString SelectedAlbumID() const;
};

// Shows the dialog over LKALBUM.DB; true after OK with an album chosen.
bool ShowAlbumLookup(QString& albumId);
