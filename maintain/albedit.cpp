/*
 * Edits one album's name and title-page comments, found by its id. The constructor builds the
 * widgets and then calls FormCreate, which opens the album table, finds the row and keeps the
 * starting values; on failure it shows an error and marks the setup failed, which setUpOk reports.
 * OKButtonClick writes a changed comment and then a changed name inside one unit of work, refusing
 * a name another album already has. FormClose closes the cursor, and both done and the destructor
 * call it.
 */
#include "maintain/albedit.h"

#include "core/catalogtables.h"
#include "core/fieldnames.h"
#include "core/texts.h"
#include "maintain/catalogfields.h"
#include "maintain/maintwidgets.h"
#include "platform/db/unit.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/windowsetup.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TAlbEditForm::TAlbEditForm(const QString& albumId, QWidget* parent)
    : QDialog(parent), albumId_(albumId) {
    setObjectName(QStringLiteral("AlbEditForm"));
    setWindowTitle(QStringLiteral("Album Edit"));
    // begin runs before FormCreate, so a fail() inside FormCreate is recorded for setUpOk.
    setup_ = new qv::ui::WindowSetup(this);
    setup_->begin();

    Edit1 = new QLineEdit(this);
    // The edit accepts at most AlbumNameLength (30) characters.
    Edit1->setMaxLength(AlbumNameLength);
    DBMemo1 = new QPlainTextEdit(this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Album Name:"), this));
    layout->addWidget(Edit1);
    layout->addWidget(new QLabel(QStringLiteral("Title Page Text:"), this));
    layout->addWidget(DBMemo1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(Button1);
    layout->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this, &TAlbEditForm::OKButtonClick);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate runs after the widgets exist because it fills Edit1 and DBMemo1.
    FormCreate();
    resize(420, 320);
    CentreOnScreen(this);
}

// Closes the cursor when the dialog is destroyed without passing through done.
TAlbEditForm::~TAlbEditForm() {
    FormClose();
}

bool TAlbEditForm::setUpOk() const {
    return setup_->ready();
}

void TAlbEditForm::FormCreate() {
    try {
        albums_.open(AliasTable(LkAlbumTableName));
    } catch (const std::exception&) {
        qv::ui::showError(AlbumTableNotReadyText(), true);
        setup_->fail();
        return;
    }
    bool found = false;
    try {
        // An exception while searching counts as not found, so it leads to the same error box and
        // failed setup.
        found = albums_.findKey({albumId_});
    } catch (const std::exception&) {
    }
    if (!found) {
        qv::ui::showError(QStringLiteral("Cannot locate the Album for Editing."), true);
        setup_->fail();
        return;
    }
    // These start values are the baseline for OKButtonClick: a field left unchanged writes
    // nothing.
    nameAtStart_ = albums_.value(AlbumField).toString();
    commentsAtStart_ = albums_.value(CommentsField).toString();
    Edit1->setText(nameAtStart_);
    DBMemo1->setPlainText(commentsAtStart_);
}

// Walks the table from its first row and compares names exactly (case-sensitive), so it leaves the
// cursor on another row. Callers must find the album by id again afterwards. An empty table gives
// false.
bool TAlbEditForm::nameTaken(const QString& name) {
    for (albums_.first(); albums_.hasRecord() && !albums_.eof(); albums_.next()) {
        if (albums_.value(AlbumField).toString() == name)
            return true;
    }
    return false;
}

void TAlbEditForm::OKButtonClick() {
    // Kept so the catch block can restore the baseline and a later OK compares the memo again.
    const QString commentsBefore = commentsAtStart_;
    try {
        if (!albums_.isOpen())
            return;
        // The memo and the name are one unit of work: after a failure the row is as it was.
        qv::db::UnitOfWork unit;
        // The memo's change is posted first, as a data-aware memo would on leaving the record.
        if (DBMemo1->toPlainText() != commentsAtStart_ && albums_.findKey({albumId_})) {
            albums_.edit();
            albums_.setValue(CommentsField, DBMemo1->toPlainText());
            albums_.post();
            // The memo's new text becomes the baseline, so a second OK after a refused name does
            // not post it again.
            commentsAtStart_ = DBMemo1->toPlainText();
        }
        const QString name = Edit1->text();
        if (name != nameAtStart_) {
            // Only called when the name differs from the starting one, so the album's own row
            // cannot match. A match is always another album.
            if (nameTaken(name)) {
                // The memo stays posted; the dialog stays open for another name.
                unit.commit();
                qv::ui::showInformation(QStringLiteral("An Album with named ") + name +
                                            QStringLiteral(" already exists."),
                                        true);
                // nameTaken moved the cursor, so it is put back on this album before the user
                // tries another name.
                albums_.findKey({albumId_});
                return;
            }
            // If the album's row can no longer be found, the rename is skipped silently and the
            // dialog still accepts.
            if (albums_.findKey({albumId_})) {
                albums_.edit();
                albums_.setValue(AlbumField, name);
                albums_.post();
            }
        }
        unit.commit();
        accept();
    } catch (const std::exception& e) {
        // The catch also catches exceptions thrown by the table, and leaving the unit uncommitted
        // gives up its changes.
        commentsAtStart_ = commentsBefore;
        try {
            // Drops a half-made edit, rereads the table and puts the cursor back on the album.
            // Errors during this clean-up are swallowed so the original error is the one shown.
            albums_.cancel();
            albums_.refresh();
            albums_.findKey({albumId_});
        } catch (const std::exception&) {
        }
        qv::ui::showError(QString::fromUtf8(e.what()));
    }
}

void TAlbEditForm::FormClose() {
    albums_.close();
}

// Every way the dialog closes (OK, Cancel, the window's close button) comes through done, so the
// cursor is closed before the dialog finishes.
void TAlbEditForm::done(int result) {
    FormClose();
    QDialog::done(result);
}
