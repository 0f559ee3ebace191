#pragma once
// Pieces that several dialogs of the maintenance library share: the catalogue's tables by
// alias, the volume label writer, an upper-case edit, and the drive list with its directory
// list (drive paths throughout).
#include "platform/db/cursor.h"
#include "platform/win/uppercase.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QString>
#include <QValidator>
#include <QWidget>

// A table of the program directory, named through the alias ("LKALBUM.DB" gives
// ":QUORVELLA:LKALBUM.DB").
QString AliasTable(const QString& fileName);
// The program directory behind the alias, with its trailing backslash; empty without alias.
QString AliasDirectory();

// Writes the volume label of the drive named by the path's first character; false when it
// cannot be written (read-only medium, drive not ready, no drive letter).
bool WriteVolumeLabel(const QString& drive, const QString& label);

// Lets the window messages that are waiting run (progress texts paint, Cancel is seen).
void LetPendingMessagesRun();

// The texts "Albums - Record 3 of 10" that long walks show.
QString RecordProgress(const QString& what, qint64 n, qint64 m);

// A field of the cursor's current record as text (empty when blank).
QString FieldText(const qv::db::Cursor& cursor, const QString& field);
// An information box with OK and no sound.
void Inform(const QString& text);
// A question with Yes and No; true for Yes.
bool AskYes(const QString& text);
void CentreOnScreen(QWidget* window);
// A label whose text wraps.
QLabel* WrappedLabel(QWidget* parent, const char* text);
// A hidden panel for progress texts in bold, shown over the dialog while a long run lasts;
// a title, when given, stands above the texts.
QFrame* MakeStatusPanel(QWidget* parent, QLabel** textLabel, const QString& title = {});

// Turns whatever is typed into upper case.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        input = qv::win::upperCased(input);
        return Acceptable;
    }
};

// The drives of the drive map, each as "d:" with its volume label ("c: [WORK]").
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr, bool upperCase = false);
    // Fills the list again from the drive map, keeping the chosen drive when it is still there.
    void refill();
    // The chosen drive's letter as the list shows it; a null QChar when none.
    QChar drive() const;
    // Chooses the drive; false when the list has no such drive.
    bool setDrive(QChar letter);

private:
    bool upperCase_;
};

// A directory list of the chosen drive: the directories from the root down to the current
// one, then the current one's subdirectories. A double click (or setDirectory) enters a
// directory; the label given shows the current directory.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);
    // Goes to a drive path ("D:\PICS" or "D:\PICS\"); false when it does not exist.
    bool setDirectory(const QString& drivePath);
    // Goes to the first of the directories that exists, else to the folder a dialog last
    // left from, else to drive C, the user's own; never to the process's working directory.
    void openAtFirstOf(const QStringList& drivePaths);
    // The current directory as a drive path without a trailing backslash except at the root
    // ("D:\PICS", "D:\"); empty when none.
    QString directory() const { return directory_; }
    void setDirLabel(QLabel* label) { dirLabel_ = label; }

signals:
    void directoryChanged(const QString& drivePath);

private:
    void fill();
    void enterItem(QListWidgetItem* item);

    QString directory_;
    QLabel* dirLabel_ = nullptr;
};
