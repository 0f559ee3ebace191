#pragma once
// Message texts that more than one of the acquisition dialogs shows, each written once
// here.
#include <QString>

inline QString PictureNotFoundForUpdateText() {
    return QStringLiteral("Cannot locate the picture for updating.");
}

inline QString ImageNotFoundForUpdateText() {
    return QStringLiteral("Cannot locate the image for updating.");
}
