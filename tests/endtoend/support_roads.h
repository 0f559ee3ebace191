#pragma once
// Roads that many end-to-end tests walk first, each through the program's real windows and
// dialogs: opening the browser, making an album through its dialog, adding files through Qt's
// own file dialog.
#include "support_endtoend.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class DirectoryListBox;
class TShowForm;

namespace qv::e2e {

// Opens the browser (the main window's Albums and Images) unless it is open; returns it.
TShowForm* openBrowser(Program& program);

// Makes an album through the browser's New Album dialog, at the location given (a drive
// directory such as "C:\\ALBUMS\\"; made on disk when missing). Returns its Album ID and
// leaves it the browser's current album.
QString newAlbum(Program& program, const QString& name, const QString& location);

// Adds the files (names in the folder, a drive directory such as "C:\\PICS\\") to the
// browser's current album through New Image(s) > Image File(s)..., Select and Qt's file
// dialog with the names typed, every row embedded or every row by reference, and OK. Returns
// when the batch is stored and the add dialog has closed.
void addFiles(Program& program, const QString& folder, const QStringList& names, bool byReference);
// As above, each row's By Reference check box set as given (one per name, in order) by a
// click on it in the dialog's batch grid.
void addFiles(Program& program, const QString& folder, const QStringList& names,
              const QList<bool>& byReference);

// Opens the add dialog (New Image(s) > Image File(s)... of the browser) and runs the steps on
// it; returns when they have run. The steps close the dialog (OK or Cancel) themselves.
void inAddDialog(Program& program, const std::function<void(QWidget*)>& steps);
// In the add dialog: Select, and Qt's file dialog answered with the names typed, quoted, each
// in the folder (a drive directory such as "C:\\PICS\\").
void selectFiles(QWidget* form, const QString& folder, const QStringList& names);
// Drops host files and folders on the widget as the desktop's file manager does.
void dropFiles(QWidget* target, const QStringList& hostPaths);
// The rows of the add dialog's batch grid.
int addDialogRows(QWidget* form);

// An album of real photographs (wallpapers by name, see copyPhoto) copied into the folder and
// added through the browser's dialogs, embedded, into a new album of that name under
// C:\ALBUMS\; the browser is left on it. Returns its Album ID.
QString albumOfPhotos(Program& program, const QString& name, const QString& folder,
                      const QStringList& wallpapers);

// The images of an album in position order, from the catalogue.
QList<QVariantMap> imagesOf(const QString& albumId);

// Double-clicks the entry of a library dialog's directory list that stands for the drive
// path (as a user opens a directory there); false when the list has no such entry.
bool enterListedDirectory(DirectoryListBox* list, const QString& drivePath);

} // namespace qv::e2e
