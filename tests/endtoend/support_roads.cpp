/*
 * Walks the program's album and image dialogs as a user does, for tests that need albums and
 * images made the real way. newAlbum and inAddDialog first queue the answers for a modal dialog
 * with onModal, then trigger the browser action that opens it and wait for modalStepsDone.
 * addFiles goes through addFilesChoosing, which fills the add dialog's batch through Qt's file
 * dialog, checks the batch size, applies a By Reference choice and presses OK. albumOfPhotos
 * chains these steps together. albumIdByName and imagesOf read the catalogue tables directly to
 * find out what was stored.
 */
#include "support_roads.h"

#include "core/catalogtables.h"
#include "main/mainform.h"
#include "main/showform.h"
#include "maintain/maintwidgets.h"
#include "maintain/newalbm.h"
#include "platform/win/uppercase.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>

namespace qv::e2e {

namespace {

// The host directory of a drive directory that may not exist yet: the drive's root and the
// rest of the path below it.
QString hostDirectoryOf(const QString& driveDir) {
    // The first three characters are the drive root, mapped by hostPath, and the rest is appended
    // with slashes. For example, "C:\ALBUMS\KITE\" gives hostPath("C:\") + "/ALBUMS/KITE/", which
    // cleanPath tidies.
    const QString root = hostPath(driveDir.left(3));
    QString rest = driveDir.mid(3);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(root + QLatin1Char('/') + rest);
}

QString withoutTrailingBackslash(const QString& path) {
    // A bare root such as "C:\" keeps its backslash, while "C:\ALBUMS\" becomes "C:\ALBUMS".
    return path.size() > 3 && path.endsWith(QLatin1Char('\\')) ? path.chopped(1) : path;
}

// Walks the album dialog's drive box and directory list to the directory, as a user does: the
// drive's letter typed into the drive box, then each directory from the root double-clicked.
bool walkToDirectory(TAlbLocnDialog* dialog, const QString& target) {
    const QString wanted = withoutTrailingBackslash(qv::win::upperCased(target));
    const QChar drive = wanted.at(0);
    const QString shown = dialog->SelectedDir->text();
    // The drive is switched only when the dialog shows nothing or shows another drive; the
    // lowercase letter picks the drive by keyboard search in the box.
    if (shown.isEmpty() || shown.at(0).toUpper() != drive) {
        dialog->DriveComboBox1->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(dialog->DriveComboBox1, QString(drive.toLower()));
        settle(20);
    }
    // The walk starts at the root entry and enters each level in turn. For "C:\ALBUMS\KITE" it
    // enters "C:\", then "C:\ALBUMS", then "C:\ALBUMS\KITE"; the test on the next lines keeps the
    // root's backslash from doubling.
    QString path = wanted.left(3);
    if (!enterListedDirectory(dialog->DirectoryListBox1, path))
        return false;
    for (const QString& part : wanted.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        path = (path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\')) + part;
        if (!enterListedDirectory(dialog->DirectoryListBox1, path))
            return false;
    }
    // The walk succeeds only when the dialog ends up showing the wanted directory, ignoring case.
    return qv::win::sameButForCase(dialog->SelectedDir->text(), wanted);
}

// The add dialog's two pairs of All/None buttons: the first pair sets By Reference.
QAbstractButton* byReferenceButton(QWidget* dialog, bool all) {
    const QString text = all ? QStringLiteral("All") : QStringLiteral("None");
    // The first visible button with the label, in findChildren's order, is taken to belong to the
    // By Reference pair.
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text() == text)
            return b;
    return nullptr;
}

// The rows of the add dialog's batch grid.
int batchRows(QWidget* form) {
    auto* grid = form->findChild<QAbstractItemView*>(QStringLiteral("FileGrid"));
    if (!grid || !grid->model())
        return -1;
    QAbstractItemModel* model = grid->model();
    // Fetches every lazily loaded chunk so that rowCount gives the whole batch; returns -1 when
    // the grid or its model is missing.
    while (model->canFetchMore({}))
        model->fetchMore({});
    return model->rowCount();
}

void rejectDialog(QWidget* dialog) {
    if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
}

QString albumIdByName(const QString& name) {
    // Reads the album table straight from disk; the first album with the name wins, and an empty
    // string means there is none.
    for (const QVariantMap& album : rows(programDir() + LkAlbumTableName))
        if (album.value(QStringLiteral("Album")).toString() == name)
            return album.value(QStringLiteral("Album ID")).toString();
    return {};
}

} // namespace

bool enterListedDirectory(DirectoryListBox* list, const QString& drivePath) {
    // Entries are matched by the drive path stored under UserRole, ignoring case, rather than by
    // the text shown. The entry is scrolled into view so the clicks at its centre land on it.
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        if (!qv::win::sameButForCase(item->data(Qt::UserRole).toString(), drivePath))
            continue;
        list->scrollToItem(item);
        const QPoint centre = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
        return true;
    }
    return false;
}

TShowForm* openBrowser(Program& program) {
    if (auto* browser = findVisible<TShowForm>())
        return browser;
    trigger(program.main(), QStringLiteral("AlbumsImages1"));
    TShowForm* browser = nullptr;
    // The predicate assigns browser as it polls. A failure leaves browser null, which callers
    // test.
    waitFor([&] { return (browser = findVisible<TShowForm>()) != nullptr; });
    EXPECT_NE(browser, nullptr) << "the browser did not open; boxes: "
                                << program.boxes().toStdString();
    settle(50);
    return browser;
}

QString newAlbum(Program& program, const QString& name, const QString& location) {
    TShowForm* browser = openBrowser(program);
    if (!browser)
        return {};
    // The directory is made on disk first so that the dialog's list can show it and
    // walkToDirectory can enter it.
    QDir().mkpath(hostDirectoryOf(location));
    QString id;
    bool walked = false;
    // The dialogs live in the libraries: they are met by class name, and only their public
    // controls are used.
    onModal(QStringLiteral("TAlbLocnDialog"), QString(), [&](QWidget* window) {
        auto* dialog = static_cast<TAlbLocnDialog*>(window);
        walked = walkToDirectory(dialog, location);
        if (!walked) {
            ADD_FAILURE() << "the album dialog did not reach " << location.toStdString()
                          << "; it shows " << dialog->SelectedDir->text().toStdString();
            rejectDialog(dialog);
            return;
        }
        typeInto(dialog->AlbumName, name);
        // A labelled disk without a media label brings the question whether to give one.
        if (!dialog->VolLabel->text().isEmpty() && dialog->MediaLabel->text().isEmpty())
            program.ui().answer(qv::ui::MsgResult::No);
        click(dialog->OKButton);
        // When the dialog reports no id, the album table is searched by name further down.
        id = dialog->newAlbumId();
        // A dialog that is still open and not accepted refused OK; rejecting it lets
        // modalStepsDone finish.
        if (dialog->isVisible() && dialog->result() != QDialog::Accepted) {
            ADD_FAILURE() << "the album dialog refused OK: " << program.boxes().toStdString();
            rejectDialog(dialog);
        }
    });
    // Opens the dialog for the steps queued above.
    trigger(browser, QStringLiteral("NewAlbum1"));
    EXPECT_TRUE(waitFor(&modalStepsDone, 5000));
    settle(50);
    if (id.isEmpty())
        id = albumIdByName(name);
    EXPECT_FALSE(id.isEmpty()) << "no album " << name.toStdString();
    EXPECT_EQ(browser->albumId(), id) << "the new album is not the browser's current album";
    return id;
}

namespace {

// The add dialog's road with the batch's rows chosen by the step given, between the file
// dialog and OK.
void addFilesChoosing(Program& program, const QString& folder, const QStringList& names,
                      const std::function<void(QWidget*)>& choose) {
    bool stored = false;
    inAddDialog(program, [&](QWidget* form) {
        // The guard becomes null if the form is destroyed while the file dialog is answered, and
        // the remaining steps are then skipped.
        QPointer<QWidget> guard(form);
        selectFiles(form, folder, names);
        if (!guard)
            return;
        const qint64 batch = batchRows(form);
        // A missing grid gives -1 and fails here as well.
        if (batch != names.size()) {
            ADD_FAILURE() << "the batch holds " << batch << " rows, not " << names.size();
            rejectDialog(form);
            return;
        }
        choose(form);
        click(form, QStringLiteral("OK"));
        if (guard && guard->isVisible()) {
            ADD_FAILURE() << "the add dialog stayed open after OK: "
                          << program.boxes().toStdString();
            rejectDialog(guard);
            return;
        }
        // stored is set only once OK has closed the dialog, so the check below also catches steps
        // that returned early or never ran.
        stored = true;
    });
    EXPECT_TRUE(stored);
}

// The column of the batch grid with that title.
int gridColumn(QAbstractItemView* grid, const QString& title) {
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (grid->model()->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    // Returns -1 when no header has the title.
    return -1;
}

} // namespace

void inAddDialog(Program& program, const std::function<void(QWidget*)>& steps) {
    TShowForm* browser = openBrowser(program);
    ASSERT_NE(browser, nullptr);
    // The steps are queued before the trigger that opens the dialog.
    onModal(QStringLiteral("TAddEditForm"), QString(), steps);
    trigger(browser, QStringLiteral("NewImageFromFile1"));
    EXPECT_TRUE(waitFor(&modalStepsDone, 5000));
    settle(50);
}

void selectFiles(QWidget* form, const QString& folder, const QStringList& names) {
    // Each file by its drive path, in double quotes, as the name box takes several.
    QStringList quoted;
    // With folder "C:\PICS\" and names A.JPG and B.JPG, the typed text is "C:\PICS\A.JPG"
    // "C:\PICS\B.JPG", each in double quotes.
    for (const QString& name : names)
        quoted << QLatin1Char('"') + folder + name + QLatin1Char('"');
    const QString typed = quoted.join(QLatin1Char(' '));
    onModal<QFileDialog>([&](QFileDialog* dialog) {
        // Enter takes the names at once: no completion list drops down to take it first.
        answerFileDialog(dialog, typed);
        settle(20);
        // A file dialog that is still open did not take the names; the report describes its state,
        // and the dialog is then rejected.
        if (dialog->isVisible()) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            ADD_FAILURE() << "the file dialog did not take " << typed.toStdString()
                          << "; its name box holds \"" << name->text().toStdString()
                          << "\", its files are \""
                          << dialog->selectedFiles().join(" | ").toStdString() << "\", Open is "
                          << (box && box->buttons().first()->isEnabled() ? "enabled" : "disabled")
                          << ", the name box has " << (name->hasFocus() ? "the focus" : "no focus");
            dialog->reject();
        }
    });
    // Select is clicked after its file dialog's answer has been queued, because Select opens that
    // dialog.
    click(form, QStringLiteral("Select"));
}

void dropFiles(QWidget* target, const QStringList& hostPaths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : hostPaths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    const QPointF centre = QPointF(target->rect().center());
    // The enter event goes first so the target can accept the drag before the drop arrives; both
    // events share one QMimeData.
    QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // The events do not own the data, so it is freed after both have been sent.
    delete data;
    settle(20);
}

int addDialogRows(QWidget* form) {
    return batchRows(form);
}

void addFiles(Program& program, const QString& folder, const QStringList& names, bool byReference) {
    addFilesChoosing(program, folder, names, [byReference](QWidget* form) {
        // true presses All and false presses None.
        if (QAbstractButton* setAll = byReferenceButton(form, byReference))
            click(setAll);
        else
            ADD_FAILURE() << "no By Reference All/None button";
    });
}

void addFiles(Program& program, const QString& folder, const QStringList& names,
              const QList<bool>& byReference) {
    // One flag is needed per name; a mismatch stops here before any dialog opens.
    ASSERT_EQ(names.size(), byReference.size());
    addFilesChoosing(program, folder, names, [&](QWidget* form) {
        auto* grid = form->findChild<QAbstractItemView*>(QStringLiteral("FileGrid"));
        ASSERT_NE(grid, nullptr);
        const int column = gridColumn(grid, QStringLiteral("By Reference"));
        ASSERT_GE(column, 0) << "no By Reference column";
        for (int row = 0; row < byReference.size(); ++row) {
            const QModelIndex cell = grid->model()->index(row, column);
            // Only cells whose state differs from the wanted flag are clicked. For example, flags
            // {true, false} over two unchecked cells click row 0 alone.
            const bool checked = cell.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            if (checked == byReference.at(row))
                continue;
            grid->scrollTo(cell);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(cell).center());
            settle(20);
        }
    });
}

QString albumOfPhotos(Program& program, const QString& name, const QString& folder,
                      const QStringList& wallpapers) {
    QStringList files;
    for (const QString& wallpaper : wallpapers) {
        // Names are cut to eight upper-case letters, so "FallenLeaf" becomes FALLENLE.JPG and
        // "Kite" becomes KITE.JPG.
        const QString file = wallpaper.toUpper().left(8) + QStringLiteral(".JPG");
        copyPhoto(wallpaper, folder + file);
        files << file;
    }
    const QString id = newAlbum(
        program, name, QStringLiteral("C:\\ALBUMS\\") + name.toUpper().remove(' ').left(8) + '\\');
    addFiles(program, folder, files, false);
    return id;
}

QList<QVariantMap> imagesOf(const QString& albumId) {
    QList<QVariantMap> found;
    for (const QVariantMap& image : rows(programDir() + FotoInfoTableName))
        if (image.value(QStringLiteral("Album ID")).toString() == albumId)
            found << image;
    // Sorted by Position as integers, in ascending order.
    std::sort(found.begin(), found.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a.value(QStringLiteral("Position")).toInt() <
               b.value(QStringLiteral("Position")).toInt();
    });
    return found;
}

} // namespace qv::e2e
