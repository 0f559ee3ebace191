/*
 * Provides a top-level help window: a text browser showing an HTML help file, with Contents, Back
 * and Forward buttons tied to the browser's history and a find box. ShowHelp keeps one window in a
 * guarded pointer. It makes the window on first use, and later calls only bring it to the front. A
 * find that reaches the end wraps to the top once before it beeps.
 */
#include "main/helpform.h"

#include "platform/ui/messagebox.h"
#include "platform/win/drivemap.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// QPointer turns null once the form is deleted on close (WA_DeleteOnClose), so the next ShowHelp
// builds a new window.
QPointer<THelpForm> helpWindow;
// A help file larger than this is no help file of ours.
constexpr qint64 MaxHelpFileSize = 4 * 1024 * 1024;
} // namespace

THelpForm::THelpForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Quorvella Help"));
    Browser = new QTextBrowser(this);
    // Links are followed inside the browser rather than handed to the system.
    Browser->setOpenExternalLinks(false);
    Browser->setOpenLinks(true);
    ContentsBtn = new QPushButton(QStringLiteral("&Contents"), this);
    BackBtn = new QPushButton(QStringLiteral("&Back"), this);
    ForwardBtn = new QPushButton(QStringLiteral("&Forward"), this);
    FindEdit = new QLineEdit(this);
    FindBtn = new QPushButton(QStringLiteral("Find &Next"), this);
    auto* findLabel = new QLabel(QStringLiteral("F&ind:"), this);
    findLabel->setBuddy(FindEdit);

    auto* bar = new QHBoxLayout;
    bar->addWidget(ContentsBtn);
    bar->addWidget(BackBtn);
    bar->addWidget(ForwardBtn);
    bar->addStretch();
    bar->addWidget(findLabel);
    bar->addWidget(FindEdit);
    bar->addWidget(FindBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Browser, 1);
    resize(640, 560);

    BackBtn->setEnabled(false);
    ForwardBtn->setEnabled(false);
    // Back and Forward start disabled and then follow the browser's history signals.
    connect(Browser, &QTextBrowser::backwardAvailable, BackBtn, &QPushButton::setEnabled);
    connect(Browser, &QTextBrowser::forwardAvailable, ForwardBtn, &QPushButton::setEnabled);
    // home() returns to the source set by LoadHelpFile.
    connect(ContentsBtn, &QPushButton::clicked, Browser, &QTextBrowser::home);
    connect(BackBtn, &QPushButton::clicked, Browser, &QTextBrowser::backward);
    connect(ForwardBtn, &QPushButton::clicked, Browser, &QTextBrowser::forward);
    connect(FindBtn, &QPushButton::clicked, this, &THelpForm::FindNext);
    connect(FindEdit, &QLineEdit::returnPressed, this, &THelpForm::FindNext);
}

bool THelpForm::LoadHelpFile(const QString& drivePath) {
    // An empty native path means the drive path could not be mapped.
    const QString native = qv::win::toNativePath(drivePath);
    if (native.isEmpty())
        return false;
    QFile file(native);
    // The file is opened only to prove it is readable and to check its size; the browser then
    // reads it itself.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxHelpFileSize)
        return false;
    file.close();
    // The help file's name does not say it is HTML; the browser is told.
    Browser->setSource(QUrl::fromLocalFile(native), QTextDocument::HtmlResource);
    // Clearing the history keeps Back from leading to pages of an earlier file.
    Browser->clearHistory();
    // Uses the page's own title when it has one, otherwise the fixed title.
    setWindowTitle(Browser->documentTitle().isEmpty() ? QStringLiteral("Quorvella Help")
                                                      : Browser->documentTitle());
    return true;
}

void THelpForm::FindNext() {
    const QString text = FindEdit->text();
    if (text.isEmpty())
        return;
    if (Browser->find(text))
        return;
    // Past the last occurrence: start again from the top.
    Browser->moveCursor(QTextCursor::Start);
    // The second search runs from the start. Failing again means the text is nowhere in the page.
    if (!Browser->find(text))
        qv::ui::beep();
}

void ShowHelp(const QString& helpFile) {
    if (!helpWindow) {
        // No parent, so it is a top-level window and lives apart from any form.
        auto* form = new THelpForm;
        form->setAttribute(Qt::WA_DeleteOnClose);
        if (!form->LoadHelpFile(helpFile)) {
            // The unshown form is deleted directly. helpWindow stays null, so the next call tries
            // to load the file again.
            delete form;
            qv::ui::showError(QStringLiteral("Cannot open the help file ") + helpFile +
                              QStringLiteral("."));
            return;
        }
        helpWindow = form;
    }
    // An existing window is only shown and raised; the helpFile argument is not reloaded.
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
}
