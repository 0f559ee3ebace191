/*
 * Declares the album edit dialog, whose cursor stays open from FormCreate until FormClose.
 */
#pragma once
// The album edit dialog: the album's name and its title-page text.
#include "platform/db/cursor.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace qv::ui {
class WindowSetup;
}

class TAlbEditForm : public QDialog {
    Q_OBJECT
public:
    explicit TAlbEditForm(const QString& albumId, QWidget* parent = nullptr);
    ~TAlbEditForm() override;

    QLineEdit* Edit1;
    QPlainTextEdit* DBMemo1; // the album's "Comments"
    QPushButton* OKButton;
    QPushButton* Button1; // Cancel

    bool setUpOk() const;

    void FormCreate();
    void OKButtonClick();
    void FormClose();

protected:
    void done(int result) override;

private:
    bool nameTaken(const QString& name);

    // A child object created in the constructor that records whether FormCreate succeeded.
    qv::ui::WindowSetup* setup_;
    // The album table, positioned on the edited album between operations.
    qv::db::Cursor albums_;
    QString albumId_;
    // Values read by FormCreate; OKButtonClick compares against them and updates the comments
    // value.
    QString nameAtStart_;
    QString commentsAtStart_;
};
