#pragma once
// Field and index names of the catalogue's tables, and the sizes of the labels, as the
// maintenance dialogs use them (the field names every part shares are in core/fieldnames.h).
#include <QString>

inline const QString F_LastAlbum = QStringLiteral("Last Album");
inline const QString MediaIndex = QStringLiteral("MediaIndex");

inline constexpr int AlbumNameLength = 30;
inline constexpr int VolumeLabelLength = 11;
inline constexpr int MediaLabelLength = 30;
