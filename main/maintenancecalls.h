#pragma once
// The program's calls into the maintenance library, with the buffers its exports expect. Each
// returns what the export returns; without the library in the build each does nothing and
// returns false.
#include <QString>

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
// goes in as the directory used last.
bool CallGetExportDir(QString& exportDir, bool& includeReferences);
