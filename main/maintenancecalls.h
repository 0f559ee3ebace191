#pragma once
// The program's calls into the maintenance library, with the buffers its exports expect. Each
// returns what the export returns; without the library in the build each does nothing and
// returns false.
#include <QString>

#include <functional>

bool CallEditMediaLabel();
bool CallEditCategory(const QString& workDir);
bool CallEditCopyright(const QString& workDir);
void CallShowAbout();
void CallShowV2Info();
bool CallResetDrive();
void CallSwitchLetter();
void CallSwitchRefLetter(const QString& albumId);
bool CallEditAlbum(const QString& albumId);
// True after OK or Cancel; after OK albumTitle is the new album's name, after Cancel it is
// left as it was. False when the dialog could not be run.
bool CallAddAlbum(QString& albumTitle);
// True after OK, with the chosen directory (trailing backslash) and the tick box; exportDir
// goes in as the directory used last. After Cancel both are left as they were.
bool CallGetExportDir(QString& exportDir, bool& includeReferences);
// The saved selection criteria the user picks: true after Load, with its number; false after
// Cancel or a failure, with catalogueNumber left as it was.
bool CallGetCatalNum(int& catalogueNumber);
// Saves the criteria tables of the work directory under a name the user gives; true after a
// save. A work directory too long for the library's buffer is refused with a message.
bool CallShowSaveCatalogue(const QString& workDir);

// Tests put their own functions in the library's place for the dialogs whose answers the
// program acts on. Each setter takes an empty function to go back to the library and returns
// the function it replaces.
using ExportDirCaller = std::function<bool(QString& exportDir, bool& includeReferences)>;
using CatalogueNumberCaller = std::function<bool(int& catalogueNumber)>;
using SaveCatalogueCaller = std::function<bool(const QString& workDir)>;
using ResetDriveCaller = std::function<bool()>;
ExportDirCaller setExportDirCaller(ExportDirCaller caller);
CatalogueNumberCaller setCatalogueNumberCaller(CatalogueNumberCaller caller);
SaveCatalogueCaller setSaveCatalogueCaller(SaveCatalogueCaller caller);
ResetDriveCaller setResetDriveCaller(ResetDriveCaller caller);
