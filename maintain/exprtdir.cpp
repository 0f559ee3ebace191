#include "maintain/exprtdir.h"

#include "core/tools.h"
#include "maintain/callcontract.h"
#include "maintain/maintwidgets.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/textwidth.h"
#include "platform/win/drivemap.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TExportForm::TExportForm(const QString& startDir, int maxLength, QWidget* parent)
    : QDialog(parent), startDir_(startDir), maxLength_(maxLength) {
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(QStringLiteral("Export Information"));

    auto* group = new QGroupBox(QStringLiteral("Directory"), this);
    DriveComboBox1 = new DriveComboBox(group);
    DirectoryListBox1 = new DirectoryListBox(group);
    Label2 = new QLabel(group);
    DirectoryListBox1->setDirLabel(Label2);
    auto* drivesLabel = new QLabel(QStringLiteral("Dri&ves:"), group);
    drivesLabel->setBuddy(DriveComboBox1);
    auto* dirsLabel = new QLabel(QStringLiteral("&Directories:"), group);
    dirsLabel->setBuddy(DirectoryListBox1);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(dirsLabel);
    groupLayout->addWidget(Label2);
    groupLayout->addWidget(DirectoryListBox1);
    groupLayout->addWidget(drivesLabel);
    groupLayout->addWidget(DriveComboBox1);

    CheckBox1 = new QCheckBox(QStringLiteral("Include Image File References"), this);
    CheckBox1->setChecked(true);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(CheckBox1);
    for (const char* t :
         {"Image files will be created in the specified directory. A text file will "
          "cross-reference the image file names to the image numbers in Quorvella.",
          "To obtain textual information (eg captions, sizes, comments) print an Image "
          "Information Report."}) {
        auto* label = new QLabel(QString::fromLatin1(t), this);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(DriveComboBox1, &QComboBox::activated, this, [this] {
        const QChar letter = DriveComboBox1->drive();
        if (!letter.isNull())
            DirectoryListBox1->setDirectory(qv::win::currentDirectoryOn(letter.toUpper()));
    });
    connect(DirectoryListBox1, &DirectoryListBox::directoryChanged, this,
            [this](const QString& dir) { DriveComboBox1->setDrive(dir.at(0)); });
    connect(OKBtn, &QPushButton::clicked, this, &TExportForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();
    qv::ui::fitToTitle(this);
    adjustSize();
    CentreOnScreen(this);
}

void TExportForm::FormCreate() {
    // The caller's directory, else the folder a dialog last left from, else drive C; the
    // process's working directory means nothing to the user (the root drive when started
    // from /).
    DirectoryListBox1->openAtFirstOf({startDir_});
}

QString TExportForm::exportDirectory() const {
    const QString dir = Label2->text();
    return dir.isEmpty() ? QString() : AddBackslash(dir);
}

bool TExportForm::includeReferences() const {
    return CheckBox1->isChecked();
}

void TExportForm::OKBtnClick() {
    if (Label2->text().isEmpty())
        return;
    // The caller's buffer takes the whole path or nothing: a cut path would name another
    // directory.
    if (!FitsCallerBuffer(exportDirectory(), maxLength_ + 1)) {
        qv::ui::showInformation(QStringLiteral("The directory path is too long to be used for "
                                               "exporting. Please choose a shorter path."));
        return;
    }
    // The next dialog asked for no folder of its own opens here.
    qv::ui::setLastDialogFolder(exportDirectory());
    accept();
}
