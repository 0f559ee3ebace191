#include "maintain/filefind.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/modgear.h"
#include "core/texts.h"
#include "core/tools.h"
#include "maintain/handlerguard.h"
#include "maintain/maintwidgets.h"
#include "maintain/mededit.h"
#include "maintain/modalresult.h"
#include "maintain/texts.h"
#include "platform/db/dberror.h"
#include "platform/db/session.h"
#include "platform/db/unit.h"
#include "platform/ui/cursor.h"
#include "platform/ui/elidedlabel.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"
#include "platform/win/regularfile.h"
#include "platform/win/uppercase.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace db = qv::db;
using qv::ui::MsgResult;

namespace {

QString imageRecordNotFoundText() {
    return QStringLiteral("Could not open locate image in Image Info table.");
}

QString albumNotFoundText() {
    return QStringLiteral("Could not locate album in Album table.");
}

const QString Alias = QStringLiteral("QUORVELLA");
constexpr int VolumeLabelLength = 11;
constexpr int MediaLabelLength = 30;

QString directoryPart(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

} // namespace

bool walkEntersDirectory(const QString& native, const QString& walkRoot) {
    // The host's kernel and device trees hold no files of the catalogue and are endless to
    // walk; a drive whose root lies inside one (a RAM disk under /dev/shm) is searched all the
    // same.
    for (const char* tree : {"/proc", "/sys", "/dev"}) {
        const QString root = QString::fromLatin1(tree);
        const auto inside = [&root](const QString& path) {
            return path == root || path.startsWith(root + QLatin1Char('/'));
        };
        if (inside(native) && !inside(walkRoot))
            return false;
    }
    return true;
}

TFindFileForm::TFindFileForm(const QString& albumId, const QString& targetName,
                             const QString& albumTitle, int pictureNumber, QWidget* parent)
    : QDialog(parent), albumId_(albumId), pictureNumber_(pictureNumber),
      albumMode_(!albumTitle.isEmpty()) {
    setWindowTitle(QStringLiteral("Find and Update Location Details"));
    FileSpec = new QLineEdit(targetName, this);
    FileSpec->setReadOnly(true);
    AlbumName = new QLabel(albumTitle, this);
    DriveComboBox1 = new QComboBox(this);
    for (QChar letter : qv::win::driveLetters())
        DriveComboBox1->addItem(QString(letter.toUpper()) + QStringLiteral(":"));
    SeachSelectButton = new QPushButton(QStringLiteral("Search &Selected Drive"), this);
    SearchAllButton = new QPushButton(QStringLiteral("Search &Drives C-Z"), this);
    StopButton = new QPushButton(QStringLiteral("S&top"), this);
    StopButton->setEnabled(false);
    StatusBox = new QGroupBox(QStringLiteral("Searching..."), this);
    // Paths of any length show in the room the dialog has: it never grows off the screen.
    CurrentPath = new qv::ui::ElidedLabel(StatusBox);
    CurrentPath->setObjectName(QStringLiteral("CurrentPath"));
    (new QVBoxLayout(StatusBox))->addWidget(CurrentPath);
    StatusBox->hide();
    ResultBox = new QGroupBox(QStringLiteral("Search Result"), this);
    FileFound = new qv::ui::ElidedLabel(ResultBox);
    FileFound->setObjectName(QStringLiteral("FileFound"));
    (new QVBoxLayout(ResultBox))->addWidget(FileFound);
    ResultBox->hide();
    VolLabel = new QLineEdit(this);
    VolLabel->setObjectName(QStringLiteral("VolLabel"));
    // A disk holds 11 characters of label and so do the tables that refer to it.
    VolLabel->setMaxLength(VolumeLabelLength);
    VolLabel->setValidator(new UpperCaseValidator(VolLabel));
    MediaLabel = new QLineEdit(this);
    MediaLabel->setObjectName(QStringLiteral("MediaLabel"));
    MediaLabel->setMaxLength(MediaLabelLength);
    ResyncButton = new QPushButton(QStringLiteral("&OK"), this);
    ResyncButton->setToolTip(QStringLiteral("Update Quorvella location details"));
    CancelButton = new QPushButton(QStringLiteral("&Cancel"), this);

    auto* explain1 = new QLabel(
        QStringLiteral("Quorvella uses the Volume Label to determine whether the correct media is "
                       "available. It also allows for removable media to be identified by the "
                       "label on the media case."),
        this);
    auto* explain2 = new QLabel(
        QStringLiteral("This is a good opportunity to write a Volume Label to an unlabelled disk "
                       "and record the Media Label on the media case if the media is removable "
                       "(or clear it otherwise)."),
        this);
    for (QLabel* l : {explain1, explain2})
        l->setWordWrap(true);

    ConnectHandler(SeachSelectButton, &QPushButton::clicked, this, &TFindFileForm::SearchDrive);
    ConnectHandler(SearchAllButton, &QPushButton::clicked, this, &TFindFileForm::SearchAll);
    ConnectHandler(StopButton, &QPushButton::clicked, this, &TFindFileForm::StopClick);
    ConnectHandler(ResyncButton, &QPushButton::clicked, this, &TFindFileForm::SaveLocn);
    ConnectHandler(CancelButton, &QPushButton::clicked, this, &TFindFileForm::DoCancel);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("File"), this), 0, 0);
    grid->addWidget(FileSpec, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Album"), this), 1, 0);
    grid->addWidget(AlbumName, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Drive"), this), 2, 0);
    grid->addWidget(DriveComboBox1, 2, 1);
    auto* searchButtons = new QHBoxLayout;
    searchButtons->addWidget(SeachSelectButton);
    searchButtons->addWidget(SearchAllButton);
    searchButtons->addWidget(StopButton);
    grid->addLayout(searchButtons, 2, 2);
    grid->addWidget(StatusBox, 3, 0, 1, 3);
    grid->addWidget(ResultBox, 4, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Volume Label"), this), 5, 0);
    grid->addWidget(VolLabel, 5, 1);
    grid->addWidget(explain1, 5, 2);
    grid->addWidget(new QLabel(QStringLiteral("Media Label"), this), 6, 0);
    grid->addWidget(MediaLabel, 6, 1);
    grid->addWidget(explain2, 6, 2);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ResyncButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    StatusPanel = MakeStatusPanel(this, &StatusText, QStringLiteral("Re-referencing Volume Label"));
    resize(640, 380);
    FormCreate();
}

TFindFileForm::~TFindFileForm() {
    stopRequested_ = true;
    if (kitLoaded_)
        UnloadImageGear();
}

void TFindFileForm::FormCreate() {
    setup_.begin();
    kitLoaded_ = true;
    LoadImageGear();
    try {
        AlbumTable.open(db::tablePath(Alias, LkAlbumTableName));
        if (!AlbumTable.findKey({albumId_})) {
            qv::ui::showError(albumNotFoundText());
            setup_.fail();
            return;
        }
    } catch (const db::DbError&) {
        qv::ui::showError(QStringLiteral("Cannot access Album table."));
        setup_.fail();
        return;
    }
    if (albumMode_ && !AlbumTable.value(TableCreatedField).toBool()) {
        qv::ui::showInformation(QStringLiteral(
            "The Album table has not been created yet.\r\n\r\nThere is no need to locate it."));
        setup_.fail();
        return;
    }
    try {
        InfoTable.open(db::tablePath(Alias, FotoInfoTableName));
    } catch (const db::DbError&) {
        qv::ui::showError(QStringLiteral("Could not initialise the table ") + FotoInfoTableName +
                          QStringLiteral("."));
        setup_.fail();
    }
    try {
        VolTable.open(db::tablePath(Alias, VolLabelTableName));
    } catch (const db::DbError&) {
        qv::ui::showError(QStringLiteral("Could not open Volume/Media Label table."));
        setup_.fail();
    }
}

void TFindFileForm::setSearching(bool on) {
    searching_ = on;
    stopRequested_ = false;
    // The dialog's commands wait while a search runs; only Stop and Cancel answer.
    for (QWidget* w : std::initializer_list<QWidget*>{SeachSelectButton, SearchAllButton,
                                                      ResyncButton, DriveComboBox1})
        w->setEnabled(!on);
    StopButton->setEnabled(on);
}

void TFindFileForm::SearchAll() {
    if (searching_)
        return;
    CurrentPath->show();
    QCoreApplication::processEvents();
    FileFind(3, 26);
    CurrentPath->hide();
    QCoreApplication::processEvents();
}

void TFindFileForm::SearchDrive() {
    if (searching_ || DriveComboBox1->currentText().isEmpty())
        return;
    const int drive = DriveComboBox1->currentText().at(0).toUpper().unicode() - 'A' + 1;
    CurrentPath->show();
    QCoreApplication::processEvents();
    FileFind(drive, drive);
    CurrentPath->hide();
    QCoreApplication::processEvents();
}

void TFindFileForm::StopClick() {
    stopRequested_ = true;
}

bool TFindFileForm::FileFind(int firstDrive, int lastDrive) {
    VolLabel->clear();
    MediaLabel->clear();
    StatusBox->show();
    ResultBox->hide();
    setSearching(true);
    visited_.clear();
    bool found = false;
    for (int d = firstDrive; d <= lastDrive && !found && !stopRequested_; ++d) {
        const QChar letter(char16_t(64 + d));
        if (qv::win::driveType(letter) == qv::win::DriveUnknown || qv::win::diskSize(letter) < 0)
            continue;
        found = SearchDir(QString(letter) + QLatin1Char(':'), FileSpec->text());
    }
    const bool stopped = stopRequested_;
    setSearching(false);
    StatusBox->hide();
    if (found) {
        ResultBox->show();
        VolMediaUpdate();
    } else if (!stopped) {
        qv::ui::showError(QStringLiteral("File not found."));
    }
    return found;
}

bool TFindFileForm::SearchDir(const QString& directory, const QString& fileName) {
    if (directory.isEmpty())
        return false;
    QString native;
    if (directory.size() == 2) {
        native = qv::win::driveRoot(directory.at(0));
        const QString canonical = QFileInfo(native).canonicalFilePath();
        if (!canonical.isEmpty())
            native = canonical;
    } else {
        native = qv::win::toNativePath(directory);
    }
    if (native.isEmpty())
        return false;
    walkRoot_ = native;
    return searchNative(directory, native, fileName);
}

bool TFindFileForm::searchNative(const QString& directory, const QString& native,
                                 const QString& fileName) {
    if (stopRequested_ || !walkEntersDirectory(native, walkRoot_))
        return false;
    // A directory reached twice (a mount that shows a tree inside itself) is walked once.
    struct stat info {};
    if (::stat(QFile::encodeName(native).constData(), &info) != 0)
        return false;
    const QPair<quint64, quint64> id{quint64(info.st_dev), quint64(info.st_ino)};
    if (visited_.contains(id))
        return false;
    visited_.insert(id);

    CurrentPath->setText(directory);
    QCoreApplication::processEvents();
    if (stopRequested_)
        return false;

    DIR* dir = ::opendir(QFile::encodeName(native).constData());
    // The sought name, in any letter case, as a file or anything else.
    const QString candidate = directory + QLatin1Char('\\') + fileName;
    bool present = QFileInfo::exists(native + QLatin1Char('/') + fileName);
    QStringList subdirectories;
    bool ioError = false;
    if (dir) {
        const QString dirPrefix =
            native.endsWith(QLatin1Char('/')) ? native : native + QLatin1Char('/');
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                ioError = errno != 0;
                break;
            }
            const QString name = QFile::decodeName(entry->d_name);
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            if (!present && qv::win::sameButForCase(name, fileName))
                present = true;
            // Only plain directories are entered: hidden ones and links are passed by.
            if (name.startsWith(QLatin1Char('.')))
                continue;
            bool isDirectory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat entryInfo {};
                isDirectory =
                    ::lstat(QFile::encodeName(dirPrefix + name).constData(), &entryInfo) == 0 &&
                    S_ISDIR(entryInfo.st_mode);
            }
            if (isDirectory)
                subdirectories << name;
        }
        ::closedir(dir);
    }
    if (present) {
        FileFound->setText(candidate);
        if (qv::ui::ask(QStringLiteral("FOUND: ") + candidate +
                        QStringLiteral(". Stop searching? (Select \"No\" to keep searching).")) ==
            MsgResult::Yes)
            return true;
    }
    if (!dir)
        return false;
    const QString dirPrefix =
        native.endsWith(QLatin1Char('/')) ? native : native + QLatin1Char('/');
    for (const QString& name : subdirectories) {
        if (searchNative(directory + QLatin1Char('\\') + name, dirPrefix + name, fileName))
            return true;
        if (stopRequested_)
            return false;
    }
    if (ioError) {
        // The entry that failed cannot be read again: the rest of this directory is passed by.
        qv::ui::showError(QStringLiteral("I/O ERROR: ") + directory);
    }
    return false;
}

void TFindFileForm::VolMediaUpdate() {
    foundLabel_ = ReadVolumeLabel(FileFound->text());
    VolLabel->setText(foundLabel_);
    foundMedia_.clear();
    if (!foundLabel_.isEmpty() && VolTable.isOpen() && VolTable.findKey({foundLabel_}))
        foundMedia_ = VolTable.value(MediaDescriptionField).toString();
    MediaLabel->setText(foundMedia_);
}

bool TFindFileForm::checkFoundImage(const QString& found) {
    try {
        qint64 size = -1;
        // Measured without opening it: a pipe found under the name would never answer.
        const QString native = qv::win::toNativePath(found);
        if (qv::win::fileKind(native) == qv::win::FileKind::Regular)
            size = QFileInfo(native).size();
        if (!InfoTable.findKey({albumId_, pictureNumber_})) {
            qv::ui::showError(imageRecordNotFoundText());
            return false;
        }
        if (size != InfoTable.value(ImageSizeField).toLongLong()) {
            qv::ui::showInformation(QStringLiteral(
                "The file found is not the same size as the one sought.\r\n\r\nYou should choose "
                "\"Update\" rather than \"Find\" from the Image Options to reference a different "
                "file."));
            return false;
        }
        if (InfoTable.value(NoImageField).toBool())
            return true;
        AT_MODE fileType = 0, compression = 0;
        AT_INFO_RECORD header{};
        const AT_ERRCOUNT errors =
            gear::IG_info_get(found.toUtf8().constData(), &fileType, &compression, &header);
        gear::IG_error_clear();
        if (errors != 0) {
            qv::ui::showInformation(QStringLiteral("The file should contain a recognisable image "
                                                   "but does not. It is not the right file."));
            return false;
        }
        if (header.width != InfoTable.value(ImageWidthField).toInt() ||
            header.height != InfoTable.value(ImageHeightField).toInt()) {
            qv::ui::showInformation(QStringLiteral(
                "The file found has a different image size to the one sought.\r\n\r\nYou should "
                "choose \"Update\" rather than \"Find\" from the Image Options to reference a "
                "different file."));
            return false;
        }
    } catch (const std::exception&) {
        qv::ui::showError(QStringLiteral("Could not comfirm image information."));
        return false;
    }
    return true;
}

bool TFindFileForm::checkLabels(const QString& found) {
    const QString volume = VolLabel->text();
    const QString media = MediaLabel->text();
    if (volume != foundLabel_) {
        if (!volume.isEmpty() && VolTable.findKey({volume})) {
            const QString drive = VolTable.value(DriveField).toString();
            VolLabel->setText(foundLabel_);
            qv::ui::showInformation(
                QStringLiteral(
                    "A Volume with the specified Volume Label aready exists for drive ") +
                drive + QStringLiteral("\r\n\r\nResetting Volume Label to original value."));
            return false;
        }
        if (!volume.isEmpty()) {
            if (qv::ui::ask(QStringLiteral("Do you wish to commit the Volume Label change?")) !=
                MsgResult::Yes) {
                VolLabel->setText(foundLabel_);
                qv::ui::showInformation(
                    QStringLiteral("Resetting Volume Label to original value."));
                return false;
            }
        } else if (qv::ui::ask(QStringLiteral(
                       "Quorvella cannot assist in locating media that has not been identified "
                       "with a Volume Label.\r\n\r\nDo you really want to blank the Volume "
                       "Label?")) != MsgResult::Yes) {
            return false;
        }
    }
    if (volume.isEmpty() && !media.isEmpty() &&
        qv::ui::ask(MediaLabelWithoutVolumeQuestion()) == MsgResult::Yes)
        return false;
    const QChar letter = found.at(0).toUpper();
    const int type = qv::win::driveType(letter);
    if ((type == qv::win::DriveRemovable || type == qv::win::DriveRemote) && !volume.isEmpty() &&
        media.isEmpty() && qv::win::diskFree(letter) > 0 &&
        qv::ui::ask(QStringLiteral("A Media Label is required if the media is removable in order "
                                   "to allow Quorvella to prompt for the correct media when "
                                   "locating images.\r\n\r\nDo you want to specify a Media "
                                   "Label?")) == MsgResult::Yes)
        return false;
    if (!volume.isEmpty() && media.isEmpty() && !foundMedia_.isEmpty() &&
        qv::ui::ask(QStringLiteral("The original Media Label was \"") + foundMedia_ +
                    QStringLiteral(". Do you really want to blank out this Media Label?")) !=
            MsgResult::Yes)
        return false;
    if (!media.isEmpty() && media != foundMedia_) {
        VolTable.setIndex(QStringLiteral("MediaIndex"));
        const bool used = VolTable.findKey({media});
        const QString usedBy = used ? VolTable.value(VolumeLabelField).toString() : QString();
        VolTable.setIndex(QString());
        if (used) {
            qv::ui::showInformation(MediaLabelUsedText(media, usedBy));
            return false;
        }
    }
    return true;
}

void TFindFileForm::writeRegisterRow(const QString& found) {
    const QString volume = VolLabel->text();
    if (volume.isEmpty())
        return;
    VolTable.refresh();
    if (VolTable.findKey({volume})) {
        VolTable.edit();
    } else {
        VolTable.append();
        VolTable.setValue(VolumeLabelField, volume);
    }
    VolTable.setValue(DriveField, QString(found.at(0).toUpper()));
    VolTable.setValue(MediaDescriptionField, MediaLabel->text());
    VolTable.post();
}

// The references, the register row and the new location are one unit, stored before the disk
// takes its new label; a unit that does not commit puts the old label back on the disk.
bool TFindFileForm::storeFoundLocation(const QString& found) {
    const QString volume = VolLabel->text();
    const bool relabel = volume != foundLabel_;
    QString refusal;
    {
        qv::db::UnitOfWork unit;
        if (relabel)
            reReference(volume);
        writeRegisterRow(found);
        refusal = storeLocation(found);
        if (refusal.isEmpty() && relabel && !WriteVolumeLabel(found, volume)) {
            unit.rollback();
            qv::ui::showInformation(
                QStringLiteral("The Volume Label could not be changed. You may not have "
                               "sufficient access rights or the drive is read-only."));
            VolLabel->setText(foundLabel_);
            return false;
        }
        if (refusal.isEmpty()) {
            if (relabel) {
                const QString old = foundLabel_;
                qv::db::UnitOfWork::onRollback([found, old] { WriteVolumeLabel(found, old); });
            }
            unit.commit();
            foundLabel_ = volume;
            return true;
        }
    }
    qv::ui::showError(refusal);
    return false;
}

void TFindFileForm::reReference(const QString& volume) {
    StatusPanel->setGeometry(rect());
    StatusPanel->raise();
    StatusPanel->show();
    const qv::ui::HourglassCursor hourglass;
    const auto hidePanel = qScopeGuard([this] { StatusPanel->hide(); });
    ReReferenceVolumeLabel(foundLabel_, volume,
                           [this](const QString& text) { StatusText->setText(text); });
}

QString TFindFileForm::storeLocation(const QString& found) {
    if (albumMode_) {
        AlbumTable.refresh();
        if (!AlbumTable.findKey({albumId_}))
            return albumNotFoundText();
        try {
            AlbumTable.edit();
            AlbumTable.setValue(LocationField, directoryPart(found));
            AlbumTable.setValue(TableCreatedField, true);
            AlbumTable.setValue(VolumeLabelField, VolLabel->text());
            AlbumTable.post();
        } catch (const db::DbError&) {
            AlbumTable.cancel();
            return QStringLiteral("Could set information in the table ") + LkAlbumTableName +
                   QStringLiteral(".");
        }
        return {};
    }
    InfoTable.refresh();
    if (!InfoTable.findKey({albumId_, pictureNumber_}))
        return imageRecordNotFoundText();
    InfoTable.edit();
    InfoTable.setValue(ActualFileNameField, found);
    InfoTable.setValue(ReferenceVolumeLabelField, VolLabel->text());
    try {
        InfoTable.post();
    } catch (...) {
        InfoTable.cancel();
        throw;
    }
    return {};
}

void TFindFileForm::SaveLocn() {
    if (searching_)
        return;
    const QString found = FileFound->text();
    if (found.isEmpty()) {
        qv::ui::showInformation(QStringLiteral(
            "The file has not been located. Either a search has not been started or the file was "
            "not found at the location(s) searched."));
        return;
    }
    if (!albumMode_ && !checkFoundImage(found))
        return;
    if (!checkLabels(found) || !storeFoundLocation(found))
        return;
    accept();
}

void TFindFileForm::DoCancel() {
    stopRequested_ = true;
    done(ModalAbort);
}

void TFindFileForm::done(int result) {
    stopRequested_ = true;
    if (!setup_.ready())
        result = ModalAbort;
    else if (result != QDialog::Accepted)
        result = ModalAbort;
    AlbumTable.close();
    InfoTable.close();
    VolTable.close();
    QDialog::done(result);
}
