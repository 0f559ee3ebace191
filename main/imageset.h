// Loading a saved image set as the sub-set tables: the set's members (IMGSETS.DB) become
// ANSWER.DB in the work directory, from which QRYALBUM.DB and QRYFOTO.DB are built.
#pragma once

#include <QString>

class TResultForm;

// Rebuilds the work directory's sub-set tables for the set. On true albumTablePath and
// imageTablePath name QRYALBUM.DB and QRYFOTO.DB. A member whose image is gone adds no image
// row; its album is listed while the album exists. False after the failure's own box.
bool LoadImageSet(TResultForm* form, int setNumber, QString& albumTablePath,
                  QString& imageTablePath);

// The same with the work directory (a drive path with a trailing backslash) given.
bool LoadImageSetInto(const QString& workDir, int setNumber, QString& albumTablePath,
                      QString& imageTablePath);
