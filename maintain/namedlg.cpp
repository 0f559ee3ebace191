/*
 * Shows a one-line name prompt as a modal dialog, or passes the question to a responder installed
 * through SetNamePromptResponder. The responder lives in a function-local static, so every call
 * shares it. AskNewName builds a new form for each call, fills in the caption, label and initial
 * name, and reads the edit back only after OK. The form's OK handler does not close it while the
 * edit is empty.
 */
#include "maintain/namedlg.h"

#include "platform/ui/messagebox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// The edit's maximum length. A responder's answer is cut to the same length, so both paths give at
// most 30 characters.
constexpr int NameLength = 30;

// Created on first call and empty until a responder is set. An empty function means the screen
// form is used.
NamePromptResponder& responder() {
    static NamePromptResponder current;
    return current;
}

} // namespace

TNameForm::TNameForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("New"));
    NameLabel = new QLabel(this);
    NewNameEdit = new QLineEdit(this);
    NewNameEdit->setObjectName(QStringLiteral("NewNameEdit"));
    NewNameEdit->setMaxLength(NameLength);
    NameLabel->setBuddy(NewNameEdit);
    OKButn = new QPushButton(QStringLiteral("&OK"), this);
    OKButn->setDefault(true);
    CancelButn = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(OKButn, &QPushButton::clicked, this, &TNameForm::OKButnClick);
    connect(CancelButn, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButn);
    buttons->addWidget(CancelButn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NameLabel);
    layout->addWidget(NewNameEdit);
    layout->addLayout(buttons);
    resize(320, 120);
}

// Returning without accept leaves the dialog open, so an empty name can end only through Cancel.
void TNameForm::OKButnClick() {
    if (NewNameEdit->text().isEmpty())
        return;
    accept();
}

bool AskNewName(const QString& caption, const QString& labelText, QString& name) {
    // With a responder set, no form is shown. Its answer is cut to NameLength, and an OK with an
    // empty name still gives false, as the form gives none on an empty edit.
    if (responder()) {
        QString entered = name;
        const bool ok = responder()(caption, labelText, entered);
        name = ok ? entered.left(NameLength) : QString();
        return ok && !name.isEmpty();
    }
    std::unique_ptr<TNameForm> form;
    // If the form cannot be built, an error is shown and the call reports Cancel with an empty
    // name instead of throwing.
    try {
        form = std::make_unique<TNameForm>(QApplication::activeWindow());
    } catch (...) {
        qv::ui::showError(QStringLiteral("Cannot open the New Name dialog."), true);
        name.clear();
        return false;
    }
    form->setWindowTitle(caption);
    form->NameLabel->setText(labelText);
    if (!name.isEmpty())
        form->NewNameEdit->setText(name);
    if (form->exec() == QDialog::Accepted) {
        name = form->NewNameEdit->text();
        return true;
    }
    name.clear();
    return false;
}

NamePromptResponder SetNamePromptResponder(NamePromptResponder responder_) {
    // The old responder is moved out and returned, so a test can put it back later; the slot is
    // then given the new one.
    NamePromptResponder previous = std::move(responder());
    responder() = std::move(responder_);
    return previous;
}
