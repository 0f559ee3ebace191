#pragma once
// Field and index names of the catalogue's tables, and the sizes of the labels, as the
// maintenance dialogs use them.
#include <QString>

inline const QString F_AlbumId = QStringLiteral("Album ID");
inline const QString F_Album = QStringLiteral("Album");
inline const QString F_Location = QStringLiteral("Location");
inline const QString F_TableName = QStringLiteral("Table Name");
inline const QString F_TableCreated = QStringLiteral("Table Created");
inline const QString F_Comments = QStringLiteral("Comments");
inline const QString F_VolumeLabel = QStringLiteral("Volume Label");
inline const QString F_Media = QStringLiteral("Media Description");
inline const QString F_Drive = QStringLiteral("Drive");
inline const QString F_FileName = QStringLiteral("Actual File Name");
inline const QString F_ImageReference = QStringLiteral("Image Reference");
inline const QString F_ReferenceVolume = QStringLiteral("Reference Volume Label");
inline const QString F_LastAlbum = QStringLiteral("Last Album");
inline const QString MediaIndex = QStringLiteral("MediaIndex");

inline constexpr int AlbumNameLength = 30;
inline constexpr int VolumeLabelLength = 11;
inline constexpr int MediaLabelLength = 30;
