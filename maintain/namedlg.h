#pragma once
// The name prompt of the save dialogs: a caption, a label and one edit of at most 30
// characters that must not be left empty.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TNameForm : public QDialog {
    Q_OBJECT
public:
    explicit TNameForm(QWidget* parent = nullptr);

    QLabel* NameLabel = nullptr;
    QLineEdit* NewNameEdit = nullptr;
    QPushButton* OKButn = nullptr;
    QPushButton* CancelButn = nullptr;

    // Closes with OK unless the name is empty.
    void OKButnClick();
};

// Shows the prompt with the caption and label, the name as its initial text when it is not
// empty. After OK the name is the text entered and the result true; otherwise the name is
// empty and the result false.
bool AskNewName(const QString& caption, const QString& labelText, QString& name);

// Answers the prompt instead of the screen (tests); an empty function restores the screen.
// The responder gets the caption, the label and the initial name, and returns whether OK was
// pressed, with the name entered.
using NamePromptResponder =
    std::function<bool(const QString& caption, const QString& labelText, QString& name)>;
NamePromptResponder SetNamePromptResponder(NamePromptResponder responder);
