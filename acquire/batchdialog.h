#pragma once
// What the file and scan dialogs share around their batch: the Album box, the image record
// that a saved row becomes, the kit image being worked on, the busy state of a save with its
// Stop check, and the OK button's album check.
#include "acquire/storepipeline.h"
#include "platform/db/cursor.h"

#include <QDialog>
#include <QList>
#include <exception>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
struct AcquireCall;

class BatchDialog : public QDialog {
public:
    bool setUpOk = true;
    bool stopRequest = false;
    bool autoPreview = true;

    qv::db::Cursor FotoTable;
    qv::db::Cursor AlbumTable;

    // Chooses the destination album (the Album box); false when the id is not an album.
    bool chooseAlbum(const QString& albumId);
    QString chosenAlbumId() const;
    void StopButnClick() {
        stopRequest = true;
        stopped();
    }
    // Whether the commands take input now (updating leaves the adding-only ones disabled).
    bool commandsEnabled() const;

protected:
    BatchDialog(AcquirePath path, QWidget* parent);

    void showEvent(QShowEvent* event) override;
    // A save or an acquisition holds the tables and the kit: the dialog cannot close under it.
    void done(int result) override;
    // Closes the tables and unloads the kit; runs once.
    virtual void FormClose() = 0;
    // Shows the batch again, the batch cursor kept on its row.
    virtual void refreshGrid() = 0;
    // Stop was pressed: what a save has started beside it ends now.
    virtual void stopped() {}

    // A command button: disabled while the dialog is busy.
    QPushButton* commandButton(const QString& text, const std::function<void()>& onClick);
    // Commands that only adding offers; updating leaves them disabled.
    void addingOnly(QWidget* command) { addingOnly_ << command; }
    // While busy only Stop answers (when shown): nothing may start another run, re-enter the
    // save or close the dialog and unload the kit under it.
    void setBusy(bool busy, bool stopVisible);
    // The work of a save is over (its closing message follows): no step is shown any more.
    void endStatus();

    // Lists the albums in the Album box; choosing one makes it the destination.
    void fillAlbumBox();
    // Updating: puts the tables on the call's album and image, the Album box fixed. False
    // after the message.
    bool locateUpdatedImage(const AcquireCall& call);
    // The OK button's check of the destination; false after the message.
    bool albumNominated();
    // A finished save closes the dialog; any other leaves it open for another try.
    void finishSave(bool saved);

    void releaseCurrentImage();
    void unloadKit();
    // Drops the image record that adding started and did not post.
    void discardPendingRecord();
    // Shows the step of the save and lets events in; false when Stop was pressed.
    bool stopCheck(const QString& text);
    // Makes the batch row's preview from the current kit image; false after the message.
    bool createPreview(qv::db::Cursor& batch);
    static void showPreviewFailure();

    // Adding: the album's next numbers on a new record. The number of the picture stored.
    int startImageRecord(AlbumNumbers& numbers, int updatedPicture);
    // The fields of a saved image that both dialogs write, then the post.
    void postImageRecord(const QString& albumId, const AlbumNumbers& numbers, bool noImage,
                         bool substitute, bool reference);
    // A save broken by an error: the pending record and the batch row's edit go, the error is
    // shown.
    void failSave(const std::exception& error, qv::db::Cursor& batch);
    // An error while a batch row was edited: the edit goes, the error is shown.
    static void failRowEdit(const std::exception& error, qv::db::Cursor& batch);

    const AcquirePath path_;
    bool adding_ = true;
    bool busy_ = false;
    HIGEAR currentImage_ = 0;
    bool kitLoaded_ = false;
    bool closed_ = false;
    QComboBox* albumBox_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QList<QWidget*> commands_;

private:
    QList<QWidget*> addingOnly_;
};
