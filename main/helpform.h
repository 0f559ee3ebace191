#pragma once
// THelpForm: the program's own help window over the HTML help file of the program directory:
// the page of topics, links between them, Back and Forward, and finding a word in the page.
// One window serves the whole run; asking for help again brings it to the front.

#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QTextBrowser;

class THelpForm : public QWidget {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent = nullptr);

    // Reads the help file (a drive path); false when it cannot be read.
    bool LoadHelpFile(const QString& drivePath);
    // Finds the next occurrence of the text in FindEdit, from the top once the end is passed.
    void FindNext();

    QTextBrowser* Browser = nullptr;
    QPushButton* ContentsBtn = nullptr;
    QPushButton* BackBtn = nullptr;
    QPushButton* ForwardBtn = nullptr;
    QLineEdit* FindEdit = nullptr;
    QPushButton* FindBtn = nullptr;
};

// Shows the help window on the help file; a file that cannot be read gives a message instead.
void ShowHelp(const QString& helpFile);
