/*
 * Each function returns one fixed message with "\r\n" line breaks, so every dialog that shows it
 * uses the same wording.
 */
#pragma once
// Message texts that more than one of the maintenance dialogs shows, each written
// once here.
#include <QString>

inline QString MediaLabelWithoutVolumeQuestion() {
    return QStringLiteral(
        "The Media Label is recorded against the Volume Label. The Volume Label has been left "
        "blank (either intentionally or because of access rights). Therefore the Media Label will "
        "not be recorded by Quorvella.\r\n\r\nDo you wish to try specifying a Volume Label?");
}

inline QString VolumeLabelNotAppliedText() {
    return QStringLiteral("Could not apply Volume Label. You do not have sufficient access rights "
                          "or the volume is read-only.");
}

// The name comes first and unquoted: for "a.jpg" the text begins "a.jpg already exists!".
inline QString ReplaceExistingQuestion(const QString& name) {
    return name + QStringLiteral(" already exists!\r\nDo you wish to replace it?");
}
