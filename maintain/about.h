#pragma once
// The about box, its technical-support box and the list of the features of version 2.0.
#include <QDialog>

class QPushButton;
class QTreeWidget;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QPushButton* OKBtn;
    QPushButton* Button2; // "&Tech Support..."

    void Button2Click();
};

class TTechForm : public QDialog {
    Q_OBJECT
public:
    explicit TTechForm(QWidget* parent = nullptr);

    QPushButton* OKButn;
};

class TV2InfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TV2InfoForm(QWidget* parent = nullptr);

    QTreeWidget* TreeView1;
    QPushButton* Button1; // "&Close"

    void Button1Click();
};
