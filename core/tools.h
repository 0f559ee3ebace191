#pragma once
// Tools: small routines that the deliverables share, and the media check.
// Every path here is a drive path ("D:\PHOTOS\IMG0001.JPG").
#include <QString>
#include <QStringList>

// Creates an empty album picture table at the full path, replacing any table there; asks to
// retry when the drive is not ready. True when the table exists and could be opened.
bool CreatePictureTable(const QString& path);

// Makes the album picture table at the full path ready for storing when the album's "Table
// Created" says it was never made: a picture table already there that holds pictures (an album
// list restored from a copy older than its tables) is kept as it is, anything else is made anew
// by CreatePictureTable. True when the table exists and could be opened.
bool PreparePictureTable(const QString& path);

// The volume label of the drive named by the path's first character; empty when it cannot be
// read.
QString ReadVolumeLabel(const QString& path);

// Appends one field's four lines to a query-by-example text.
void AddQBEField(QStringList& lines, const QString& table, const QString& field,
                 const QString& prefix, const QString& example);

// Deletes the work tables and temporary files that a run leaves behind; ignores every failure.
void DeleteWorkFiles(const QString& programDir, const QString& workDir);

// The path with a trailing backslash.
QString AddBackslash(const QString& path);

// The file name of a drive path, without its drive and directory ("D:\PICS\A.JPG" gives "A.JPG").
QString DriveFileName(const QString& path);

// True for a full drive path: a letter, a colon and a backslash ("D:\" or "D:\PICS"). Only such
// a path names one place whatever the current directory is.
bool IsFullDrivePath(const QString& path);

// prefix + zeros + suffix, padded to width characters ("IMG", "42", 8 give "IMG00042").
QString ZeroPadJoin(const QString& prefix, const QString& suffix, int width);

// Moves the current directory to the root of the path's drive when the current drive is a
// floppy drive or does not answer. A failure to change directory raises qv::win::Error.
void LeaveUnsafeDrive(const QString& path);

// Makes sure that the medium with the volume label is in the path's drive and that the file
// is there, asking the user to insert it until it is or the user cancels. albumName is the
// album's name when the path is an album picture table, empty for an image file.
// True when the check passed, False when the user cancelled.
bool CheckMedia(const QString& fileName, const QString& volumeLabel, const QString& albumName);
