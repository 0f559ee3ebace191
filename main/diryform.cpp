/*
 * Builds and runs the directory dialog: a drive combo box filled from the drive map, a directory
 * tree over a file-system model, and an editable directory text. FormCreate picks a start
 * directory and SetListDirectory shows it, with FFilling keeping the change handlers from
 * rewriting the text. After that, drive and tree changes copy the chosen directory into the text.
 * ChooseDirectory stores the caller's start in LastDirectory before it builds the form, because
 * the constructor reads it, then returns the accepted text with a trailing backslash. A runner set
 * through SetDiryDialogRunner takes the place of exec().
 */
#include "main/diryform.h"

#include "core/tools.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Shared by ChooseDirectory and FormCreate. It must be set before a form is built, because the
// constructor's FormCreate tries it first among the start candidates.
QString LastDirectory;
// Empty until SetDiryDialogRunner installs a function, so ChooseDirectory falls back to exec().
DiryDialogRunner runner;

// Drops trailing backslashes but keeps at least three characters. A drive root such as "C:\" keeps
// its backslash, while "D:\PHOTOS\" becomes "D:\PHOTOS".
QString withoutTrailingBackslash(QString path) {
    while (path.size() > 3 && path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

} // namespace

TDiryForm::TDiryForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select the Directory"));
    Edit1 = new QLineEdit;
    Edit1->setMaxLength(259);
    DirectoryListBox1 = new QTreeView;
    FModel = new QFileSystemModel(this);
    // Only directories are listed, without the "." and ".." entries.
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    DirectoryListBox1->setModel(FModel);
    // Every column after the name column is hidden, so the tree shows bare directory names.
    for (int column = 1; column < FModel->columnCount(); ++column)
        DirectoryListBox1->hideColumn(column);
    DirectoryListBox1->header()->hide();
    DriveComboBox1 = new QComboBox;
    OKBtn = new QPushButton(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));

    auto* directoryLabel = new QLabel(QStringLiteral("Directory"));
    directoryLabel->setBuddy(Edit1);
    auto* listLabel = new QLabel(QStringLiteral("&Directories:"));
    listLabel->setBuddy(DirectoryListBox1);
    auto* driveLabel = new QLabel(QStringLiteral("Dri&ves:"));
    driveLabel->setBuddy(DriveComboBox1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(directoryLabel);
    layout->addWidget(Edit1);
    layout->addWidget(listLabel);
    layout->addWidget(DirectoryListBox1, 1);
    layout->addWidget(driveLabel);
    layout->addWidget(DriveComboBox1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    resize(360, 420);

    // Each item keeps its letter as data: SetListDirectory finds the item with findData and
    // DriveChanged reads the letter back.
    for (QChar letter : qv::win::driveLetters())
        DriveComboBox1->addItem(QString(letter) + QStringLiteral(":"), QVariant(letter));

    connect(OKBtn, &QPushButton::clicked, this, &TDiryForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DriveComboBox1, &QComboBox::currentIndexChanged, this, &TDiryForm::DriveChanged);
    connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TDiryForm::DirectoryListBox1Change);
    // Runs after the signals are connected; FFilling inside SetListDirectory keeps them from
    // acting while the start is shown.
    FormCreate();
}

void TDiryForm::FormCreate() {
    // The directory asked for, else the folder a dialog was last left in, else drive C: never
    // the process's working directory, which means nothing to the user. The directory box
    // names the directory the list shows.
    for (const QString& start :
         {LastDirectory, qv::ui::lastDialogFolder(), qv::win::windowsDirectory()}) {
        // A candidate is passed over when it is empty or not a full drive path. It is also passed
        // over when the list then shows no directory, and the next candidate is tried.
        if (start.isEmpty() || !IsFullDrivePath(start))
            continue;
        SetListDirectory(start);
        const QString shown = ListDirectory();
        if (!shown.isEmpty()) {
            // The start text gets a trailing backslash, while DirectoryListBox1Change copies the
            // list's path without one.
            Edit1->setText(AddBackslash(shown));
            return;
        }
    }
}

QString TDiryForm::ListDirectory() const {
    const QModelIndex index = DirectoryListBox1->currentIndex();
    if (!index.isValid())
        return {};
    // The model gives a native path, which is turned back into drive form, as in "D:\PHOTOS".
    return qv::win::toDrivePath(FModel->filePath(index));
}

void TDiryForm::SetListDirectory(const QString& drivePath) {
    const QChar letter = qv::win::driveLetterOf(drivePath);
    // A path without a drive letter leaves the list as it was.
    if (letter.isNull())
        return;
    const QString native = qv::win::toNativePath(withoutTrailingBackslash(drivePath));
    if (native.isEmpty() || !QFileInfo(native).isDir())
        return;
    // Selecting the combo item and the tree index fires DriveChanged and DirectoryListBox1Change.
    // With the flag set they return at once, so the drive change does not reset the tree to the
    // root and the text is not overwritten.
    FFilling = true;
    // The lookup uses the upper-cased letter; when no item matches, the combo box keeps its
    // current item.
    const int item = DriveComboBox1->findData(QVariant(letter.toUpper()));
    if (item >= 0)
        DriveComboBox1->setCurrentIndex(item);
    const QString root = qv::win::driveRoot(letter);
    DirectoryListBox1->setRootIndex(FModel->setRootPath(root));
    const QModelIndex index = FModel->index(native);
    DirectoryListBox1->setCurrentIndex(index);
    DirectoryListBox1->scrollTo(index);
    FFilling = false;
}

void TDiryForm::DriveChanged() {
    if (FFilling)
        return;
    const QChar letter = DriveComboBox1->currentData().toChar();
    const QString root = qv::win::driveRoot(letter);
    // An empty root leaves the tree and the text unchanged, although the combo box already shows
    // the new letter.
    if (root.isEmpty()) {
        qv::ui::showInformation(QStringLiteral("Drive unavailable."), true);
        return;
    }
    DirectoryListBox1->setRootIndex(FModel->setRootPath(root));
    DirectoryListBox1->setCurrentIndex(FModel->index(root));
    // The text becomes the drive root, for example "D:\".
    Edit1->setText(QString(letter) + QStringLiteral(":\\"));
}

void TDiryForm::DirectoryListBox1Change() {
    if (FFilling)
        return;
    const QString directory = ListDirectory();
    if (!directory.isEmpty())
        Edit1->setText(directory);
}

void TDiryForm::OKBtnClick() {
    const QString text = Edit1->text().trimmed();
    if (text.isEmpty())
        return;
    // Only a full drive path names one directory whatever the current directory is.
    const QString native = IsFullDrivePath(text) ? qv::win::toNativePath(text) : QString();
    if (native.isEmpty() || !QFileInfo(native).isDir()) {
        qv::ui::showWarning(QStringLiteral("Directory does not exist."), true);
        return;
    }
    accept();
}

DiryDialogRunner SetDiryDialogRunner(DiryDialogRunner newRunner) {
    // The previous runner is handed back so a test can restore it.
    DiryDialogRunner old = std::move(runner);
    runner = std::move(newRunner);
    return old;
}

bool ChooseDirectory(QString& Dir) {
    LastDirectory = Dir;
    TDiryForm form;
    const int result = runner ? runner(form) : form.exec();
    if (result != QDialog::Accepted)
        return false;
    // Read only after accept, which OKBtnClick grants only for an existing full drive path;
    // "D:\PHOTOS" is returned as "D:\PHOTOS\".
    LastDirectory = AddBackslash(form.Edit1->text().trimmed());
    Dir = LastDirectory;
    // Also kept as the last dialog folder, which FormCreate tries second next time.
    qv::ui::setLastDialogFolder(LastDirectory);
    return true;
}
