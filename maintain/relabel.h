#pragma once
// Writing a disk's volume label, and carrying a label change into the catalogue: the albums
// and referenced images on that disk, and its row in the media register.
#include <QString>
#include <functional>

// Relabels the drive named by the first character of drive with the label's first 11
// characters. True when the drive took the label.
bool WriteVolumeLabel(const QString& drive, const QString& label);

// Shows a progress text ("Albums - Record 3 of 40") and lets pending window messages run.
using RelabelProgress = std::function<void(const QString& text)>;

// Rewrites every reference to oldLabel as newLabel: LKALBUM.DB "Volume Label", FOTOINFO.DB
// "Reference Volume Label" and, when withRegister, the VOLLABEL.DB row of oldLabel (its key
// changes). An empty oldLabel identifies no volume and rewrites nothing. Database errors
// propagate.
void ReReferenceVolumeLabel(const QString& oldLabel, const QString& newLabel,
                            const RelabelProgress& progress = {}, bool withRegister = true);
