/*
 * Holds the message texts that the program and its libraries both show, as inline functions so
 * that each deliverable builds the same strings.
 */
#pragma once
// Message texts that the program and its libraries both show, each written once here.
#include <QString>

inline QString NoVolumeOrMediaLabelQuestion() {
    // Lines are split with \r\n, as in the other texts here.
    return QStringLiteral("The drive does not have a Volume Label or a Media Label.\r\nDo you wish "
                          "to label the Volume and/or Media?");
}

inline QString NoMediaLabelQuestion() {
    return QStringLiteral(
        "The drive does not have a Media Label.\r\nDo you wish to label the Media?");
}

inline QString DataTableNotReadyText() {
    return QStringLiteral("Cannot initialise the data table.");
}

inline QString AlbumLocationBlankText() {
    return QStringLiteral("Error with the album location.\r\nThe location is blank.");
}

inline QString AlbumTableNotReadyText() {
    return QStringLiteral("Cannot initialise the Album Table.");
}

// Joins the labels verbatim: media "M1" and volume "V1" give "The Media Label M1 has already been
// used for Volume V1.".
inline QString MediaLabelUsedText(const QString& media, const QString& volume) {
    return QStringLiteral("The Media Label ") + media +
           QStringLiteral(" has already been used for Volume ") + volume + QStringLiteral(".");
}
