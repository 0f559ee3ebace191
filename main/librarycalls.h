#pragma once
// The program's calls into the acquisition library, with the buffers its exports expect.
#include <QChar>
#include <QString>

// The volume and media label dialog for the drive: true after OK, with the drive's new volume
// label and the recorded media label. The volume label passed in is the one the dialog shows.
bool CallGetLabels(QChar driveLetter, QString& volumeLabel, QString& mediaLabel);
