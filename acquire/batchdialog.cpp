/*
 * Implements the shared base of the batch dialogs: an Album box bound to AlbumTable, the image
 * record in FotoTable that a saved batch row becomes, the kit image held in currentImage_, and the
 * busy state of a save. A save calls setBusy(true, ...) and then stopCheck between its steps, so
 * Stop can end it. It calls startImageRecord before the fields it writes and postImageRecord after
 * them, and ends with finishSave or failSave. While busy_ is set, done() refuses to close, so
 * FormClose cannot close the tables or unload the kit under a running save.
 */
#include "acquire/batchdialog.h"

#include "acquire/acquirecall.h"
#include "acquire/texts.h"
#include "core/fieldnames.h"
#include "core/modgear.h"
#include "platform/ui/messagebox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using qv::db::EditState;

BatchDialog::BatchDialog(AcquirePath path, QWidget* parent) : QDialog(parent), path_(path) {}

void BatchDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // setUpOk is cleared by a failed setup such as locateUpdatedImage. The reject is queued with a
    // zero-delay timer so it runs after the show has completed, not inside showEvent.
    if (!setUpOk)
        QTimer::singleShot(0, this, &QDialog::reject);
}

void BatchDialog::done(int result) {
    // Escape and the close button also reach done() through reject(), so they are ignored too
    // while busy.
    if (busy_)
        return;
    // FormClose runs before QDialog::done, while the dialog and its widgets still exist.
    FormClose();
    QDialog::done(result);
}

QPushButton* BatchDialog::commandButton(const QString& text, const std::function<void()>& onClick) {
    auto* button = new QPushButton(text, this);
    // The lambda holds its own copy of onClick, so the caller's function object need not outlive
    // this call.
    connect(button, &QPushButton::clicked, this, [onClick] { onClick(); });
    commands_ << button;
    return button;
}

void BatchDialog::setBusy(bool busy, bool stopVisible) {
    busy_ = busy;
    for (QWidget* w : commands_)
        w->setEnabled(!busy && (adding_ || !addingOnly_.contains(w)));
    stopButton_->setVisible(busy && stopVisible);
    status_->setVisible(busy);
    if (!busy)
        status_->clear();
}

void BatchDialog::endStatus() {
    status_->clear();
    status_->hide();
    stopButton_->hide();
}

bool BatchDialog::commandsEnabled() const {
    // A disabled adding-only command counts as enabled while updating, so the answer reflects only
    // the busy state.
    return std::all_of(commands_.begin(), commands_.end(), [this](QWidget* w) {
        return w->isEnabled() || (!adding_ && addingOnly_.contains(w));
    });
}

bool BatchDialog::chooseAlbum(const QString& albumId) {
    // findKey also moves AlbumTable onto that album's row.
    if (!AlbumTable.isOpen() || !AlbumTable.findKey({albumId}))
        return false;
    // Only a record being inserted takes the new album. A record that already exists keeps its own
    // album.
    if (FotoTable.state() == EditState::Insert)
        FotoTable.setValue(AlbumIdField, albumId);
    const int index = albumBox_->findData(albumId);
    if (index != albumBox_->currentIndex())
        albumBox_->setCurrentIndex(index);
    return true;
}

QString BatchDialog::chosenAlbumId() const {
    return albumBox_->currentIndex() < 0 ? QString() : albumBox_->currentData().toString();
}

void BatchDialog::fillAlbumBox() {
    for (AlbumTable.first(); AlbumTable.hasRecord() && !AlbumTable.eof(); AlbumTable.next())
        albumBox_->addItem(AlbumTable.value(AlbumField).toString(),
                           AlbumTable.value(AlbumIdField).toString());
    // Connected only after filling, because adding the first item to an empty box emits
    // currentIndexChanged and would otherwise run chooseAlbum.
    connect(albumBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            chooseAlbum(albumBox_->itemData(index).toString());
    });
}

bool BatchDialog::locateUpdatedImage(const AcquireCall& call) {
    // The adding-only commands are disabled first, even when locating fails below.
    for (QWidget* w : addingOnly_)
        w->setEnabled(false);
    if (!AlbumTable.findKey({call.albumId})) {
        qv::ui::showInformation(QStringLiteral("Cannot locate the Album."), true);
        // The cleared flag makes showEvent reject the dialog once it is shown.
        setUpOk = false;
        return false;
    }
    // Through the box's signal, this also runs chooseAlbum for the call's album.
    albumBox_->setCurrentIndex(albumBox_->findData(call.albumId));
    if (!FotoTable.findKey({call.albumId, call.pictureNumber})) {
        qv::ui::showInformation(ImageNotFoundForUpdateText(), true);
        setUpOk = false;
        return false;
    }
    return true;
}

bool BatchDialog::albumNominated() {
    if (!chosenAlbumId().isEmpty())
        return true;
    qv::ui::showInformation(QStringLiteral("An Album has not been nominated for this Image(s)."),
                            true);
    // Focus moves to the box so the user can choose an album at once.
    albumBox_->setFocus();
    return false;
}

void BatchDialog::finishSave(bool saved) {
    if (saved) {
        // accept() reaches the overridden done(), which ignores it while busy_ is set, so the
        // caller must clear busy first.
        accept();
        return;
    }
    releaseCurrentImage();
    // Cleared so that the next try is not stopped at its first stopCheck.
    stopRequest = false;
    refreshGrid();
}

void BatchDialog::releaseCurrentImage() {
    if (currentImage_ != 0)
        gear::IG_image_delete(currentImage_);
    // Zero marks "no image". Resetting it keeps a second call from deleting the same image twice.
    currentImage_ = 0;
}

void BatchDialog::unloadKit() {
    releaseCurrentImage();
    if (kitLoaded_)
        UnloadImageGear();
    // Cleared so that a repeated call does not unload the kit again.
    kitLoaded_ = false;
}

void BatchDialog::discardPendingRecord() {
    // Only adding starts a record. An update's edit of an existing record is left alone here.
    if (adding_ && FotoTable.state() == EditState::Insert)
        FotoTable.cancel();
}

bool BatchDialog::stopCheck(const QString& text) {
    status_->setText(text);
    // Lets a pending Stop click be delivered; StopButnClick sets stopRequest.
    QCoreApplication::processEvents();
    if (!stopRequest)
        return true;
    discardPendingRecord();
    return false;
}

bool BatchDialog::createPreview(qv::db::Cursor& batch) {
    if (CreateThumbnail(currentImage_, CurrentAcquireCall().workDir, path_, batch))
        return true;
    showPreviewFailure();
    return false;
}

void BatchDialog::showPreviewFailure() {
    qv::ui::showError(QStringLiteral("Cannot load file to be displayed."), true);
}

int BatchDialog::startImageRecord(AlbumNumbers& numbers, int updatedPicture) {
    if (!adding_)
        return updatedPicture;
    // For example, highestPicture 41 and highestPosition 12 give picture 42 at position 13. The
    // numbers are changed in place, so the next image gets 43 and 14.
    ++numbers.highestPicture;
    ++numbers.highestPosition;
    // An insert that is already pending is reused rather than appended again.
    if (FotoTable.state() != EditState::Insert)
        FotoTable.append();
    return numbers.highestPicture;
}

void BatchDialog::postImageRecord(const QString& albumId, const AlbumNumbers& numbers, bool noImage,
                                  bool substitute, bool reference) {
    FotoTable.setValue(NoImageField, noImage);
    FotoTable.setValue(SubstituteImageField, substitute);
    FotoTable.setValue(DateEnteredField, QDate::currentDate());
    FotoTable.setValue(ImageReferenceField, reference);
    // Only a new record takes the album and numbers; an updated one keeps its own.
    if (adding_) {
        FotoTable.setValue(AlbumIdField, albumId);
        FotoTable.setValue(PictureNumberField, numbers.highestPicture);
        FotoTable.setValue(PositionField, numbers.highestPosition);
    }
    FotoTable.post();
    releaseCurrentImage();
}

void BatchDialog::failSave(const std::exception& error, qv::db::Cursor& batch) {
    discardPendingRecord();
    failRowEdit(error, batch);
}

void BatchDialog::failRowEdit(const std::exception& error, qv::db::Cursor& batch) {
    // A batch in Browse has no edit to undo; a closed one is not touched.
    if (batch.isOpen() && batch.state() != EditState::Browse)
        batch.cancel();
    qv::ui::showError(QString::fromUtf8(error.what()));
}
